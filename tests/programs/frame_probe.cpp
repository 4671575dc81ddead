// frame_probe - a program on the shared frame, for the frame's own tests.
//
// Parameter lines: matrix file, format code, partition choice, one integer
// and one real (to show they are broadcast).  Every process checks that it
// holds process 0's values; the record shows the row count, the global entry
// count, the sum of all entries (1^T A 1), the sum of the right-hand side,
// the rows process 0 owns and the broadcast values, so that runs on 1, 2 and
// 4 processes can be compared.
#include <cstdio>

#include "frame.h"
#include "psb_kernels.h"

namespace {
int probe_int = 0;
double probe_real = 0.0;
double entry_sum = 0.0, rhs_sum = 0.0;
long long global_nnz = 0;
int rows_here = 0;
int mismatches = 0;
}  // namespace

int main() {
  using namespace gspec;
  program_hooks h;
  h.self_name = "frame_probe";
  h.result_file = "probe.dat";
  h.greeting = [](frame_state&) { std::fputs(" probe\n", stdout); };
  h.params = [](frame_state& st) {
    return std::vector<param>{char_param("matrix_file", st.matrix_file, 100),
                              char_param("file_format", st.file_format, 2),
                              int_param("partition_kind", st.partition_kind),
                              int_param("probe_int", probe_int),
                              real_param("probe_real", probe_real)};
  };
  h.read_edge_list = [](frame_state& st) {
    psb::psb_d_adj_read(st.aux_a, st.matrix_file, 1, 12, st.info);
  };
  h.analyses = [](frame_state& st) {
    // Broadcast check: every process compares with process 0's values.
    std::string f = st.matrix_file;
    int i = probe_int;
    double r = probe_real;
    psb::psb_hbcasts(st.ctxt, f);
    psb::psb_ibcasts(st.ctxt, i);
    psb::psb_dbcasts(st.ctxt, r);
    int bad = (f != st.matrix_file || i != probe_int || !(r == probe_real || r != r)) ? 1 : 0;
    MPI_Allreduce(&bad, &mismatches, 1, MPI_INT, MPI_SUM, st.ctxt.comm);

    psb::psb_d_vect_type ones, y;
    psb::psb_dalloc_vect(ones, st.desc_a, st.info);
    psb::psb_dalloc_vect(y, st.desc_a, st.info);
    psb::d_vect_set_scal(ones, 1.0);
    psb::psb_dspmv_vect(1.0, st.a, ones, 0.0, y, st.desc_a, st.info);
    entry_sum = psb::psb_ddot_vect(y, ones, st.desc_a, st.info);
    rhs_sum = psb::psb_ddot_vect(st.b_col, ones, st.desc_a, st.info);
    long long mine = psb::psb_d_get_nzeros(st.a);
    MPI_Allreduce(&mine, &global_nnz, 1, MPI_LONG_LONG, MPI_SUM, st.ctxt.comm);
    rows_here = st.desc_a.n_local;
    psb::psb_dfree_vect(ones, st.desc_a, st.info);
    psb::psb_dfree_vect(y, st.desc_a, st.info);
  };
  h.records = [](frame_state& st) {
    return textio::format_record("(a,i10,i10,F20.6,F20.6,i10,i10,i10,F20.6)", st.matrix_file, st.m,
                                 global_nnz, entry_sum, rhs_sum, rows_here, mismatches, probe_int,
                                 probe_real);
  };
  h.release_matrices = [](frame_state& st) { psb::psb_dspfree(st.aux_a, st.desc_a, st.info); };
  return run_frame(h);
}
