// psb_d_shift_invert.cpp - eigenvalues of a distributed matrix next to a
// shift sigma, by an Arnoldi process on (A - sigma I)^-1.
//
// B = A - sigma I holds the entries psb_d_csshift forms; when A is
// distributed and stores every diagonal entry, B is A itself, shifted in
// place for the duration of the call (see shifted_matrix below).  One
// preconditioner of the named type is built on B and serves every solve.
// The Arnoldi process (arnoldi_process.h) runs from the normalised all-ones
// vector with one Krylov solve B x = V(j-1) of the named method per step
// (from the zero vector; tolerance 1e-9 on the relative residual, at most
// 1000 iterations, restart parameter 2).  Process 0 alone computes the
// eigenvalues mu of the k x k Hessenberg matrix (zhseqr), sorts them by
// zqsort direction 4 and then replaces each by 1/mu + sigma
// (shift_invert_value); the list is not sorted again.
//
// Callers may rely on:
//   - A holds on return exactly the entries it held on entry (A must not be
//     used by anything else during the call: its diagonal is shifted);
//   - process 0 (iam == 0) receives k entries; on every other process the
//     list is left as it came (empty);
//   - for real mu the last entries are the estimates nearest sigma, the last
//     one the nearest of all;
//   - a remainder of at most 1e-8 ||x||_2 (x the solution before it is
//     orthogonalised; ten times the solve tolerance, below which the
//     remainder is solver error) is deflated instead of divided by, as in
//     psb_d_arnoldi, so the list does not depend on the method's error (when
//     k exceeds the row count the spent columns give mu = 0, which maps to
//     NaN);
//   - a solve that stops before its tolerance is reported: after the last
//     step process 0 writes one line on standard error with the method, the
//     count of such solves and the largest relative residual reached; the
//     list is still returned;
//   - an unknown method name: the layer warns on process 0 at each solve and
//     solves with BICGSTAB;
//   - a failed preconditioner build (an unknown type name, for instance;
//     the outcome is collective): every process writes "on est la" on
//     standard output and pushes error 4010, then the error stack is printed
//     and every process aborted, so the kernel does not return;
//   - info = the status of the release of V(k+1) (0);
//   - k < 1: nothing is done, the list is left as it came (empty), info = -1
//     and no error is pushed.
// Collective over the descriptor's communicator; ctxt serves the barriers.
#include <algorithm>
#include <cstdio>
#include <string>

#include "arnoldi_process.h"
#include "psb_d_diag_rows.h"

namespace psb {
namespace {

constexpr double solve_tol = 1.0e-9;
constexpr int solve_itmax = 1000;
constexpr int solve_itrace = -1;
constexpr int solve_irst = 2;
constexpr int solve_istop = 2;

// Op(x) = B^-1 x, one Krylov solve from the zero vector y.
class solve_operator : public arnoldi_operator {
 public:
  solve_operator(const psb_dspmat_type& b, psb_dprec_type& prec, std::string_view method,
                 const psb_desc_type& desc)
      : b_(b), prec_(prec), method_(method), desc_(desc) {}

  void apply(const psb_d_vect_type& x, psb_d_vect_type& y, int& info) override {
    int iter = 0;
    double err = 0.0;
    bool converged = false;
    psb_dkrylov_vect(method_, b_, prec_, x, y, solve_tol, desc_, info, solve_itmax, iter, err,
                     solve_itrace, solve_irst, solve_istop, &converged);
    ++solves_;
    if (!converged) {
      ++unconverged_;
      worst_ = std::max(worst_, err);
    }
  }

  // The solution is only as good as its solve: a remainder within ten times
  // the solve tolerance of x is solver error, not a new direction, and is
  // deflated like an exact zero (for the Laplacian, B^-1 maps the all-ones
  // start vector onto itself up to that error).
  double breakdown_threshold(const psb_d_vect_type& y, int& info) override {
    return 10.0 * solve_tol * psb_dnrm2_vect(y, desc_, info);
  }

  // One line on standard error when a solve missed its tolerance.
  void report() const {
    if (unconverged_ == 0) return;
    std::string name = prec_.ksp_method;
    if (name.empty()) name = std::string(method_);
    std::fprintf(stderr,
                 "psb_d_shift_invert: %d of %d %s solves stopped before the tolerance %g "
                 "(largest relative residual %.2g)\n",
                 unconverged_, solves_, name.c_str(), solve_tol, worst_);
    std::fflush(stderr);
  }

 private:
  const psb_dspmat_type& b_;
  psb_dprec_type& prec_;
  std::string_view method_;
  const psb_desc_type& desc_;
  int solves_ = 0;
  int unconverged_ = 0;
  double worst_ = 0.0;
};

// The shifted matrix of one call.  When A is distributed and every row
// stores its diagonal (a Laplacian always does), B is A itself with -sigma
// added to each diagonal entry in place, and A's diagonal, saved first, is
// put back bit for bit when the call is done: the entries of B are those
// psb_d_csshift forms, without a second copy of A's values and structure,
// which would be as large as A.  Otherwise B is psb_d_csshift's own matrix.
class shifted_matrix {
 public:
  shifted_matrix(const psb_dspmat_type& a, double sigma) : a_(a) {
    static const char* me = "psb_d_shift_invert";
    if (!a.is_distributed() || !detail::stores_every_diagonal(a, me)) {
      psb_d_csshift(a, own_, sigma);
      return;
    }
    in_place_ = true;
    if (sigma == 0.0) return;  // B = A
    PSB_TRY_FATAL(MatCreateVecs(a.petsc(), nullptr, &diag_), me);
    PSB_TRY_FATAL(MatGetDiagonal(a.petsc(), diag_), me);
    PSB_TRY_FATAL(MatShift(a.petsc(), -sigma), me);
  }
  shifted_matrix(const shifted_matrix&) = delete;
  shifted_matrix& operator=(const shifted_matrix&) = delete;
  ~shifted_matrix() { release(); }

  const psb_dspmat_type& matrix() const { return in_place_ ? a_ : own_; }

  // Gives A its diagonal back, or releases B (psb_dspfree).
  void release() {
    static const char* me = "psb_d_shift_invert";
    if (diag_) {
      if (detail::petsc_up()) {
        PSB_TRY_PRINT(MatDiagonalSet(a_.petsc(), diag_, INSERT_VALUES), me);
        PSB_TRY_PRINT(VecDestroy(&diag_), me);
      }
      diag_ = nullptr;
    }
    own_.free();
  }

 private:
  const psb_dspmat_type& a_;
  psb_dspmat_type own_;
  bool in_place_ = false;
  Vec diag_ = nullptr;
};

}  // namespace

void psb_d_shift_invert(const psb_dspmat_type& a, int k, double sigma, ritz_list& values,
                        std::string_view ptype, std::string_view method, const psb_desc_type& desc,
                        const psb_ctxt_type& ctxt, int iam, int& info) {
  if (k < 1) {
    info = -1;
    return;
  }

  shifted_matrix shifted(a, sigma);
  const psb_dspmat_type& b = shifted.matrix();

  psb_dprec_type prec;
  psb_dprecinit(prec, ptype, info);
  psb_barrier(ctxt);
  psb_dprecbld(b, desc, prec, info);
  if (info != 0) {
    // No solve can run without the preconditioner: the run ends here, with
    // the error stack.  The build outcome is the same on every process.
    std::printf("on est la\n");
    std::fflush(stdout);
    info = psb_err_from_subroutine;
    psb_errpush(psb_err_from_subroutine, "psb_d_shift_invert", "psb_precbld");
    psb_barrier(ctxt);  // every process has written its line before the first abort
    psb_perror(ctxt);
  }

  solve_operator op(b, prec, method, desc);
  std::vector<psb_d_vect_type> v;
  hessenberg_matrix h;
  arnoldi_process(op, k, v, h, desc, ctxt, info);

  if (iam == 0) {
    // A solve that stopped short of its tolerance is not passed over in
    // silence: the estimates built on it may be off.
    op.report();
    hessenberg_ritz_values(h, k, values, info);
    for (auto& mu : values) mu = shift_invert_value(mu, sigma);
  }

  arnoldi_free_basis(v, desc, info);
  hessenberg_matrix().swap(h);
  int own = 0;  // the last two releases do not touch info
  psb_d_precfree(prec, own);
  shifted.release();
}

}  // namespace psb
