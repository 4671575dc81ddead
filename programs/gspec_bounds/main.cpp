// gspec_bounds - extreme spectrum of one graph.
//
// The dominant eigenvalue of the adjacency matrix A by power iteration, the
// two Ritz values of largest absolute real part of the graph Laplacian
// L = D - A from an Arnoldi process, and the two estimates of L next to a
// shift from shift-and-invert Arnoldi, each with the wall-clock time it took.
// Three lines are appended to "resultats.dat".
//
// Parameter lines: matrix file, format code (AD, MM, HB), partition choice,
// power-iteration tolerance, Arnoldi steps (at least 2), shift,
// preconditioner (NONE, DIAG, BJAC), Krylov method (BICG, BICGSTAB,
// BICGSTABL, CG, CGS, RGMRES).
#include <cstdio>

#include "frame.h"
#include "psb_kernels.h"

namespace {

struct bounds_run {
  double power_tol = 0.0;
  int arnoldi_steps = 0;
  double spectral_shift = 0.0;
  std::string precond_type = std::string(40, ' ');
  std::string krylov_method = std::string(40, ' ');

  psb::psb_d_vect_type x_col;
  psb::psb_dspmat_type b;
  double lambda = 0.0;
  int iterations = 0;
  psb::ritz_list ritz_values, shift_values;
  double t_power = 0.0, t_arnoldi = 0.0, t_shift = 0.0;
};

bounds_run run;

}  // namespace

int main() {
  using namespace gspec;
  program_hooks h;
  h.self_name = "gspec_domeig";
  h.result_file = "resultats.dat";
  h.greeting = [](frame_state& st) {
    const std::string line = textio::free_form(
        {"This is the ", textio::trim_right(st.self_name), " sample program"});
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  };
  h.params = [](frame_state& st) {
    return std::vector<param>{
        char_param("matrix_file", st.matrix_file, 100),
        char_param("file_format", st.file_format, 2),
        int_param("partition_kind", st.partition_kind),
        real_param("power_tol", run.power_tol),
        int_param("arnoldi_steps", run.arnoldi_steps),
        real_param("spectral_shift", run.spectral_shift),
        char_param("precond_type", run.precond_type, 40),
        char_param("krylov_method", run.krylov_method, 40),
    };
  };
  h.check_params = [](frame_state& st) {
    if (run.arnoldi_steps < 2)
      throw textio::input_error(
          "standard input", st.param_line("arnoldi_steps"), "arnoldi_steps",
          "arnoldi_steps is " + std::to_string(run.arnoldi_steps) +
              ", but at least 2 Arnoldi steps are needed for the two Ritz values of each record");
  };
  h.read_edge_list = [](frame_state& st) {
    psb::psb_d_adj_read(st.aux_a, st.matrix_file, 1, 12, st.info);
  };
  h.analyses = [](frame_state& st) {
    psb::psb_barrier(st.ctxt);
    psb::psb_d_power_vect(st.a, run.x_col, run.lambda, run.power_tol, run.iterations, 500,
                          st.desc_a, st.info);
    run.t_power = psb::psb_wtime() - st.t0;
    const double t2 = psb::psb_wtime();
    psb::psb_d_laplacian(st.a, run.b);
    run.ritz_values.clear();
    psb::psb_d_arnoldi(run.b, run.arnoldi_steps, run.ritz_values, st.desc_a, st.ctxt, st.info);
    run.t_arnoldi = psb::psb_wtime() - t2;
    const double t3 = psb::psb_wtime();
    run.shift_values.clear();
    psb::psb_d_shift_invert(run.b, run.arnoldi_steps, run.spectral_shift, run.shift_values,
                            run.precond_type, run.krylov_method, st.desc_a, st.ctxt, st.iam,
                            st.info);
    psb::psb_barrier(st.ctxt);
    run.t_shift = psb::psb_wtime() - t3;
  };
  h.records = [](frame_state& st) {
    const int k = run.arnoldi_steps;
    return textio::format_record("(a,F20.6,i20,F20.4)", st.matrix_file, run.lambda,
                                 run.iterations, run.t_power) +
           textio::format_record("(F20.6,F20.6,F20.4)", run.ritz_values[k - 1].real(),
                                 run.ritz_values[k - 2].real(), run.t_arnoldi) +
           textio::format_record("(F20.6,F20.6,F20.4)", run.shift_values[k - 1].real(),
                                 run.shift_values[k - 2].real(), run.t_shift);
  };
  h.release_vectors = [](frame_state& st) { psb::psb_dfree_vect(run.x_col, st.desc_a, st.info); };
  h.release_matrices = [](frame_state& st) {
    psb::psb_dspfree(run.b, st.desc_a, st.info);
    psb::psb_dspfree(st.aux_a, st.desc_a, st.info);
  };
  return run_frame(h);
}
