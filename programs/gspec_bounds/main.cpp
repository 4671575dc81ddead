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
#include "frame.h"
#include "psb_kernels.h"
#include "spectral_run.h"

namespace {

class bounds_program : public gspec::program {
 public:
  bounds_program() : program({"gspec_domeig"}) {}

  void greeting(gspec::frame& f) override { gspec::sample_program_greeting(f); }
  std::vector<gspec::param> params(gspec::frame& f) override {
    return gspec::concat(f.matrix_params(), s_.params());
  }
  void check_params(gspec::frame& f) override { s_.check_arnoldi_steps(f); }
  void after_row_count(gspec::frame& f) override { s_.check_memory(f); }
  void analyses(gspec::frame& f) override { s_.analyses(f); }
  std::string records(gspec::frame& f) override {
    const int k = s_.arnoldi_steps;
    return gspec::textio::format_record("(a,F20.6,i20,F20.4)", f.matrix_file, s_.lambda,
                                        s_.iterations, s_.t_power) +
           s_.ritz_record(k) + s_.shift_record(k);
  }
  void release_vectors(gspec::frame& f) override { s_.release_vectors(f); }
  void release_matrices(gspec::frame& f) override {
    s_.release_laplacian(f);
    psb::psb_dspfree(f.aux_a, f.desc_a, f.info);
  }

 private:
  gspec::spectral_run s_;
};

}  // namespace

int main() { return gspec::run_frame<bounds_program>(); }
