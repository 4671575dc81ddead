// gspec_domeig - dominant eigenvalue of one matrix by power iteration.
//
// Appends the file name, the eigenvalue estimate and the number of
// iterations (at most 500) to "resultats.dat", one 140-column record.
//
// Parameter lines: matrix file, format code (AD, MM, HB), partition choice,
// tolerance.  Edge lists number their nodes from 1.
#include <cstdio>

#include "frame.h"
#include "psb_kernels.h"

namespace {

struct domeig_run {
  double power_tol = 0.0;
  psb::psb_d_vect_type x_col;
  double lambda = 0.0;
  int iterations = 0;
};

domeig_run run;

}  // namespace

int main() {
  using namespace gspec;
  program_hooks h;
  h.self_name = "gspec_domeig";
  h.result_file = "resultats.dat";
  h.first_time_stamp = false;
  h.greeting = [](frame_state&) {
    std::fputs("debut\n", stdout);
    std::fflush(stdout);
  };
  h.params = [](frame_state& st) {
    return std::vector<param>{
        char_param("matrix_file", st.matrix_file, 100),
        char_param("file_format", st.file_format, 2),
        int_param("partition_kind", st.partition_kind),
        real_param("power_tol", run.power_tol),
    };
  };
  h.read_edge_list = [](frame_state& st) {
    psb::psb_d_adj_read(st.aux_a, st.matrix_file, 1, 12, st.info);
  };
  h.analyses = [](frame_state& st) {
    psb::psb_barrier(st.ctxt);
    psb::psb_d_power_vect(st.a, run.x_col, run.lambda, run.power_tol, run.iterations, 500,
                          st.desc_a, st.info);
    psb::psb_barrier(st.ctxt);
  };
  h.records = [](frame_state& st) {
    return textio::format_record("(a,F20.6,i20)", st.matrix_file, run.lambda, run.iterations);
  };
  h.release_vectors = [](frame_state& st) { psb::psb_dfree_vect(run.x_col, st.desc_a, st.info); };
  // The global matrix stays with process 0 until the process ends.
  return run_frame(h);
}
