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

class domeig_program : public gspec::program {
 public:
  // No time is recorded, so no first time stamp is taken.
  domeig_program() : program({"gspec_domeig", 100, false}) {}

  void greeting(gspec::frame&) override {
    std::fputs("debut\n", stdout);
    std::fflush(stdout);
  }
  std::vector<gspec::param> params(gspec::frame& f) override {
    using namespace gspec;
    return concat(f.matrix_params(), {real_param("power_tol", power_tol_)});
  }
  void analyses(gspec::frame& f) override {
    psb::psb_barrier(f.ctxt);
    psb::psb_d_power_vect(f.a, x_col_, lambda_, power_tol_, iterations_, 500, f.desc_a, f.info);
    psb::psb_barrier(f.ctxt);
  }
  std::string records(gspec::frame& f) override {
    return gspec::textio::format_record("(a,F20.6,i20)", f.matrix_file, lambda_, iterations_);
  }
  void release_vectors(gspec::frame& f) override { psb::psb_dfree_vect(x_col_, f.desc_a, f.info); }
  // The global matrix stays with process 0 until the process ends.

 private:
  double power_tol_ = 0.0;
  psb::psb_d_vect_type x_col_;
  double lambda_ = 0.0;
  int iterations_ = 0;
};

}  // namespace

int main() { return gspec::run_frame<domeig_program>(); }
