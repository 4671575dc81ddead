// np: 1 2 4
// Named preconditioners and Krylov methods: every method with every
// preconditioner solves a small SPD system, one built preconditioner serves
// several solves, an unknown method warns and still solves, an unknown
// preconditioner fails its build without ending the run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dist_fixture.h"
#include "psb.h"

using namespace psb;
using gspec_test::partition;
using gspec_test::triplet;

namespace {

constexpr int n = 200;
constexpr double eps = 1e-9;

int rank() {
  int iam = 0;
  MPI_Comm_rank(PETSC_COMM_WORLD, &iam);
  return iam;
}

// 1-D Laplacian + 0.5 I.
std::vector<triplet> laplacian_1d(int m) {
  std::vector<triplet> t;
  for (int i = 0; i < m; ++i) {
    if (i > 0) t.push_back({i, i - 1, -1.0});
    t.push_back({i, i, 2.5});
    if (i + 1 < m) t.push_back({i, i + 1, -1.0});
  }
  return t;
}

// Blank-padded to 40 characters, as the programs hand the names on.
std::string padded(const std::string& s) { return s + std::string(40 - s.size(), ' '); }

class Krylov : public ::testing::TestWithParam<partition> {
 protected:
  void SetUp() override {
    gspec_test::make_dist(n, laplacian_1d(n), GetParam(), m_);
    int info = -1;
    psb_dalloc_vect(b_, m_.desc, info);
    ASSERT_EQ(info, 0);
    set_rhs(0);
  }

  // A right-hand side that depends on `which`, by file row.
  void set_rhs(int which) {
    std::vector<double> loc(m_.desc.n_local);
    for (psb_int i = 0; i < m_.desc.n_local; ++i) {
      const int f = m_.desc.file_row(m_.desc.first_row + i);
      loc[i] = which == 0 ? 1.0 + std::sin(0.1 * f) : (f % 7) - 3.0 + which;
    }
    psb_d_set_local_values(b_, loc);
  }

  // ||b - A x|| / ||b||, computed here.
  double true_residual(const psb_d_vect_type& x) {
    psb_d_vect_type r;
    int info = -1;
    psb_dalloc_vect(r, m_.desc, info);
    psb_dcopy_vect(b_, r);
    psb_dspmv_vect(-1.0, m_.a, x, 1.0, r, m_.desc, info);
    EXPECT_EQ(info, 0);
    return psb_dnrm2_vect(r, m_.desc, info) / psb_dnrm2_vect(b_, m_.desc, info);
  }

  // One solve from a zero initial guess; returns the true relative residual.
  double solve(const std::string& method, psb_dprec_type& prec, int irst = 10) {
    psb_d_vect_type x;
    int info = -1, iter = -1;
    double err = -1;
    bool converged = false;
    psb_dalloc_vect(x, m_.desc, info);
    psb_dkrylov_vect(method, m_.a, prec, b_, x, eps, m_.desc, info, 1000, iter, err, -1, irst, 2,
                     &converged);
    EXPECT_EQ(info, 0) << method;
    EXPECT_TRUE(converged) << method << " after " << iter << " iterations, residual " << err;
    EXPECT_GT(iter, 0) << method;
    EXPECT_LE(err, eps) << method << ": reported residual";
    return true_residual(x);
  }

  gspec_test::dist_matrix m_;
  psb_d_vect_type b_;
};

const char* const method_names[] = {"BICG", "bicgstab   ", "BiCGStabL", "cg", "CGS     ", "rgmres"};

TEST_P(Krylov, EveryMethodWithEveryPreconditioner) {
  for (const char* pname : {"NONE", "noprec  ", "Diag", "bjac      "}) {
    SCOPED_TRACE(pname);
    psb_dprec_type prec;
    int info = -1;
    psb_dprecinit(prec, padded(pname), info);
    ASSERT_EQ(info, 0) << pname;
    psb_dprecbld(m_.a, m_.desc, prec, info);
    ASSERT_EQ(info, 0) << pname;
    // One build serves every method, each solve starting from zero.
    for (const char* method : method_names) {
      const double res = solve(padded(method), prec);
      EXPECT_LE(res, eps) << method << " with " << pname;
    }
    psb_d_precfree(prec, info);
    EXPECT_EQ(info, 0);
  }
}

// The same method again with another right-hand side, then another method,
// then the first one once more: every solve is of the current system.
TEST_P(Krylov, OnePreconditionerForSeveralSolves) {
  psb_dprec_type prec;
  int info = -1;
  psb_dprecinit(prec, "BJAC", info);
  psb_dprecbld(m_.a, m_.desc, prec, info);
  ASSERT_EQ(info, 0);
  int k = 0;
  for (const char* method : {"RGMRES", "RGMRES", "CG", "BICGSTAB", "RGMRES", "CG"}) {
    set_rhs(k++);
    EXPECT_LE(solve(method, prec, 5), eps) << method << ", solve " << k;
  }
  psb_d_precfree(prec, info);
}

// Restart lengths (RGMRES) and l (BICGSTABL) other than the default, each
// taken by its own solve even when the method stays the same.
TEST_P(Krylov, RestartAndDegreeParameters) {
  psb_dprec_type prec;
  int info = -1;
  psb_dprecinit(prec, "DIAG", info);
  psb_dprecbld(m_.a, m_.desc, prec, info);
  for (int irst : {1, 2, 5, 30}) EXPECT_LE(solve("RGMRES", prec, irst), eps) << "restart " << irst;
  // BiCGStab(l) counts its iterations in whole cycles of l steps.
  for (int l : {3, 2, 5, 1, 4}) {
    psb_d_vect_type x;
    psb_dalloc_vect(x, m_.desc, info);
    int iter = 0;
    double err = 0;
    bool converged = false;
    psb_dkrylov_vect("BICGSTABL", m_.a, prec, b_, x, eps, m_.desc, info, 1000, iter, err, -1, l, 2,
                     &converged);
    EXPECT_TRUE(converged) << "l = " << l;
    EXPECT_EQ(iter % l, 0) << "l = " << l << " not used: " << iter << " iterations";
    EXPECT_LE(true_residual(x), eps) << "l = " << l;
  }
  psb_d_precfree(prec, info);
}

// A good initial guess is used, and the stopping rule is relative to ||b||.
TEST_P(Krylov, NonzeroInitialGuess) {
  psb_dprec_type prec;
  int info = -1;
  psb_dprecinit(prec, "DIAG", info);
  psb_dprecbld(m_.a, m_.desc, prec, info);
  for (const char* method : method_names) {
    psb_d_vect_type x;
    psb_dalloc_vect(x, m_.desc, info);
    int iter = -1;
    double err = 0;
    bool converged = false;
    // First a solve from zero, then again from its own solution.
    psb_dkrylov_vect(method, m_.a, prec, b_, x, eps, m_.desc, info, 1000, iter, err, -1, 10, 2,
                     &converged);
    const int first = iter;
    psb_dkrylov_vect(method, m_.a, prec, b_, x, eps, m_.desc, info, 1000, iter, err, -1, 10, 2,
                     &converged);
    EXPECT_TRUE(converged) << method;
    EXPECT_LE(iter, first / 2 + 1) << method << ": the initial guess was not used";
    EXPECT_LE(true_residual(x), eps) << method;

    // A far-off initial guess: the solve goes on until the residual is below
    // eps ||b|| (not eps times the initial residual).  The residual the
    // methods track drifts from the true one by rounding, more so from a
    // large start, hence the margin.
    d_vect_set_scal(x, 1.0e4);
    psb_dkrylov_vect(method, m_.a, prec, b_, x, eps, m_.desc, info, 5000, iter, err, -1, 10, 2,
                     &converged);
    EXPECT_TRUE(converged) << method;
    EXPECT_LE(true_residual(x), 10 * eps) << method << " from a far-off guess";
    EXPECT_NEAR(err, true_residual(x), 1e-3 * eps) << method << ": err is the true residual";
  }
  psb_d_precfree(prec, info);
}

TEST_P(Krylov, UnknownMethodWarnsOnProcessZeroAndSolves) {
  psb_dprec_type prec;
  int info = -1;
  psb_dprecinit(prec, "DIAG", info);
  psb_dprecbld(m_.a, m_.desc, prec, info);
  ::testing::internal::CaptureStderr();
  const double res = solve(padded("GMRESX"), prec);
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (rank() == 0) {
    EXPECT_NE(err.find("GMRESX"), std::string::npos) << "no warning naming the method: " << err;
  } else {
    EXPECT_EQ(err, "") << "only process 0 warns";
  }
  EXPECT_LE(res, eps);
  psb_d_precfree(prec, info);
}

TEST_P(Krylov, UnknownPreconditionerFailsItsBuild) {
  psb_dprec_type prec;
  int info = 0;
  ::testing::internal::CaptureStderr();
  psb_dprecinit(prec, padded("ILUX"), info);
  EXPECT_NE(info, 0);
  info = 0;
  psb_dprecbld(m_.a, m_.desc, prec, info);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0) << "the build of an unknown preconditioner must fail";
  EXPECT_NE(err.find("ILUX"), std::string::npos) << err;
  psb_d_precfree(prec, info);
  EXPECT_EQ(info, 0);
  psb_errclear();

  // A valid initialisation of the same object afterwards works.
  psb_dprecinit(prec, "diag", info);
  EXPECT_EQ(info, 0);
  psb_dprecbld(m_.a, m_.desc, prec, info);
  EXPECT_EQ(info, 0);
  EXPECT_LE(solve("CG", prec), eps);
  psb_d_precfree(prec, info);
}

// Building a preconditioner again on another matrix replaces the old one:
// the next solve is of the new system.
TEST_P(Krylov, RebuildOnAnotherMatrix) {
  psb_dprec_type prec;
  int info = -1;
  psb_dprecinit(prec, "BJAC", info);
  psb_dprecbld(m_.a, m_.desc, prec, info);
  EXPECT_LE(solve("CG", prec), eps);

  // Same layout, every entry doubled: A2 = 2 A.
  std::vector<triplet> t2 = laplacian_1d(n);
  for (auto& e : t2) e.v *= 2.0;
  gspec_test::dist_matrix m2;
  gspec_test::make_dist(n, t2, GetParam(), m2);
  psb_dprecbld(m2.a, m2.desc, prec, info);
  ASSERT_EQ(info, 0);
  psb_d_vect_type x;
  psb_dalloc_vect(x, m_.desc, info);
  int iter = 0;
  double err = 0;
  psb_dkrylov_vect("CG", m2.a, prec, b_, x, eps, m2.desc, info, 1000, iter, err, -1, 10, 2);
  // x solves 2 A x = b, so A x = b / 2.
  psb_d_vect_type half;
  psb_dalloc_vect(half, m_.desc, info);
  psb_dspmv_vect(2.0, m_.a, x, 0.0, half, m_.desc, info);
  psb_daxpby_vect(-1.0, b_, 1.0, half, m_.desc, info);
  EXPECT_LE(psb_dnrm2_vect(half, m_.desc, info) / psb_dnrm2_vect(b_, m_.desc, info), eps)
      << "the solve used the old matrix";
  psb_d_precfree(prec, info);
}

// A system smaller than the process group: on 4 processes one owns no row
// (and has an empty block for BJAC).
TEST(KrylovSmall, ProcessWithoutRows) {
  const int m = 3;
  gspec_test::dist_matrix d;
  gspec_test::make_dist(m, laplacian_1d(m), partition::block_function, d);
  for (const char* pname : {"NONE", "DIAG", "BJAC"}) {
    psb_dprec_type prec;
    int info = -1;
    psb_dprecinit(prec, pname, info);
    psb_dprecbld(d.a, d.desc, prec, info);
    ASSERT_EQ(info, 0) << pname;
    for (const char* method : method_names) {
      psb_d_vect_type x, r;
      psb_dalloc_vect(x, d.desc, info);
      psb_dalloc_vect(r, d.desc, info);
      int iter = 0;
      double err = 0;
      psb_dkrylov_vect(method, d.a, prec, d.b, x, eps, d.desc, info, 100, iter, err, -1, 2, 2);
      EXPECT_EQ(info, 0);
      psb_dcopy_vect(d.b, r);
      psb_dspmv_vect(-1.0, d.a, x, 1.0, r, d.desc, info);
      EXPECT_LE(psb_dnrm2_vect(r, d.desc, info) / psb_dnrm2_vect(d.b, d.desc, info), eps)
          << method << " with " << pname;
    }
    psb_d_precfree(prec, info);
  }
}

INSTANTIATE_TEST_SUITE_P(Partitions, Krylov,
                         ::testing::Values(partition::block_function, partition::round_robin),
                         [](const auto& info) {
                           return std::string(
                               info.param == partition::block_function ? "Block" : "RoundRobin");
                         });

}  // namespace
