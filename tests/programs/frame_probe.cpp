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

class probe_program : public gspec::program {
 public:
  probe_program() : program({"frame_probe"}) {}

  void greeting(gspec::frame&) override { std::fputs(" probe\n", stdout); }
  std::vector<gspec::param> params(gspec::frame& f) override {
    using namespace gspec;
    return concat(f.matrix_params(),
                  {int_param("probe_int", probe_int_), real_param("probe_real", probe_real_)});
  }
  void analyses(gspec::frame& f) override {
    // Broadcast check: every process compares with process 0's values.
    std::string name = f.matrix_file;
    int i = probe_int_;
    double r = probe_real_;
    psb::psb_hbcasts(f.ctxt, name);
    psb::psb_ibcasts(f.ctxt, i);
    psb::psb_dbcasts(f.ctxt, r);
    int bad = (name != f.matrix_file || i != probe_int_ || !(r == probe_real_ || r != r)) ? 1 : 0;
    MPI_Allreduce(&bad, &mismatches_, 1, MPI_INT, MPI_SUM, f.ctxt.comm);

    psb::psb_d_vect_type ones, y;
    psb::psb_dalloc_vect(ones, f.desc_a, f.info);
    psb::psb_dalloc_vect(y, f.desc_a, f.info);
    psb::d_vect_set_scal(ones, 1.0);
    psb::psb_dspmv_vect(1.0, f.a, ones, 0.0, y, f.desc_a, f.info);
    entry_sum_ = psb::psb_ddot_vect(y, ones, f.desc_a, f.info);
    rhs_sum_ = psb::psb_ddot_vect(f.b_col, ones, f.desc_a, f.info);
    long long mine = psb::psb_d_get_nzeros(f.a);
    MPI_Allreduce(&mine, &global_nnz_, 1, MPI_LONG_LONG, MPI_SUM, f.ctxt.comm);
    rows_here_ = f.desc_a.n_local;
    psb::psb_dfree_vect(ones, f.desc_a, f.info);
    psb::psb_dfree_vect(y, f.desc_a, f.info);
  }
  std::string result_file() const override { return "probe.dat"; }
  std::string records(gspec::frame& f) override {
    return gspec::textio::format_record("(a,i10,i10,F20.6,F20.6,i10,i10,i10,F20.6)", f.matrix_file,
                                        f.m, global_nnz_, entry_sum_, rhs_sum_, rows_here_,
                                        mismatches_, probe_int_, probe_real_);
  }
  void release_matrices(gspec::frame& f) override { psb::psb_dspfree(f.aux_a, f.desc_a, f.info); }

 private:
  int probe_int_ = 0;
  double probe_real_ = 0.0;
  double entry_sum_ = 0.0, rhs_sum_ = 0.0;
  long long global_nnz_ = 0;
  int rows_here_ = 0;
  int mismatches_ = 0;
};

}  // namespace

int main() { return gspec::run_frame<probe_program>(); }
