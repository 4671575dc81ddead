// np: 1 2 4
// Distributed vectors: reductions, updates, the matrix-vector product with
// general alpha and beta, copies, and the early return while an error is
// pending.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dist_fixture.h"
#include "psb.h"

using namespace psb;
using gspec_test::gather_vector;
using gspec_test::partition;
using gspec_test::triplet;

namespace {

constexpr int n = 11;

// A small nonsymmetric matrix with integer entries and an empty row.
std::vector<triplet> small_matrix() {
  std::vector<triplet> t;
  for (int i = 0; i < n; ++i) {
    if (i == 4) continue;
    t.push_back({i, i, 2.0 + i});
    if (i + 1 < n) t.push_back({i, i + 1, -1.0});
    if (i >= 3) t.push_back({i, i - 3, 0.5 * i});
  }
  return t;
}

// Integer-valued (exactly representable) global vectors.
std::vector<double> xs() {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = 2 * i - 7;
  return v;
}
std::vector<double> ys() {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = (i % 3) * 4 - i;
  return v;
}

// Run each test on a blockwise and on a renumbered distribution.
class Vectors : public ::testing::TestWithParam<partition> {
 protected:
  void SetUp() override {
    gspec_test::make_dist(n, small_matrix(), GetParam(), m_);
    int info = -1;
    psb_dalloc_vect(x_, m_.desc, info);
    ASSERT_EQ(info, 0);
    psb_dalloc_vect(y_, m_.desc, info);
    ASSERT_EQ(info, 0);
    set(x_, xs());
    set(y_, ys());
  }
  void TearDown() override { psb_errclear(); }

  // Place a global vector (file order) into a distributed one.
  void set(psb_d_vect_type& v, const std::vector<double>& g) {
    std::vector<double> loc(m_.desc.n_local);
    for (psb_int i = 0; i < m_.desc.n_local; ++i)
      loc[i] = g[m_.desc.file_row(m_.desc.first_row + i)];
    psb_d_set_local_values(v, loc);
  }
  std::vector<double> get(const psb_d_vect_type& v) { return gather_vector(v, m_.desc); }

  gspec_test::dist_matrix m_;
  psb_d_vect_type x_, y_;
};

TEST_P(Vectors, AllocationGivesZerosOfTheLocalSize) {
  psb_d_vect_type z;
  int info = -1;
  psb_dalloc_vect(z, m_.desc, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(psb_d_local_values(z), std::vector<double>(m_.desc.n_local, 0.0));
  psb_dasb_vect(z, m_.desc, info);
  EXPECT_EQ(info, 0);
  psb_dfree_vect(z, m_.desc, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(z.allocated());
}

TEST_P(Vectors, DotAndNorm) {
  const auto x = xs(), y = ys();
  double dot = 0, sq = 0;
  for (int i = 0; i < n; ++i) {
    dot += x[i] * y[i];
    sq += x[i] * x[i];
  }
  int info = -1;
  EXPECT_EQ(psb_ddot_vect(x_, y_, m_.desc, info), dot);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(psb_ddot_vect(x_, x_, m_.desc, info), sq);
  EXPECT_DOUBLE_EQ(psb_dnrm2_vect(x_, m_.desc, info), std::sqrt(sq));
  EXPECT_EQ(info, 0);
  // The reductions leave their operands alone.
  EXPECT_EQ(get(x_), x);
  EXPECT_EQ(get(y_), y);
}

struct ab {
  double alpha, beta;
};
const ab coefficient_cases[] = {{2, 3}, {1, 0}, {0, 1}, {-1, 0.5}, {0, 0}, {1, 1}, {0.5, -2}};

// y := alpha*x + beta*y, with x another vector and with x the same vector
// as y (y := alpha*y + beta*y).
TEST_P(Vectors, AxpbyOfTwoVectorsAndOfTheSameVectorTwice) {
  const auto x = xs(), y = ys();
  for (bool same : {false, true}) {
    const psb_d_vect_type& src = same ? y_ : x_;
    const std::vector<double>& xv = same ? y : x;
    for (const ab& c : coefficient_cases) {
      set(y_, y);
      int info = -1;
      psb_daxpby_vect(c.alpha, src, c.beta, y_, m_.desc, info);
      EXPECT_EQ(info, 0);
      std::vector<double> expected(n);
      for (int i = 0; i < n; ++i) expected[i] = c.alpha * xv[i] + c.beta * y[i];
      EXPECT_EQ(get(y_), expected)
          << (same ? "same vector, " : "") << "alpha " << c.alpha << ", beta " << c.beta;
      if (!same) {
        EXPECT_EQ(get(x_), x);
      }
    }
  }
}

// beta = 0 overwrites y, even where y held NaN.
TEST_P(Vectors, AxpbyWithZeroBetaIgnoresOldValues) {
  const auto x = xs();
  set(y_, std::vector<double>(n, std::numeric_limits<double>::quiet_NaN()));
  int info = -1;
  psb_daxpby_vect(-3.0, x_, 0.0, y_, m_.desc, info);
  std::vector<double> expected(n);
  for (int i = 0; i < n; ++i) expected[i] = -3.0 * x[i];
  EXPECT_EQ(get(y_), expected);
}

// y := alpha*A*x + beta*y against the serial product in file numbering.
TEST_P(Vectors, ProductWithGeneralAlphaAndBeta) {
  const auto x = xs(), y = ys();
  std::vector<double> ax(n, 0.0);
  for (const auto& e : small_matrix()) ax[e.i] += e.v * x[e.j];
  for (const ab& c : coefficient_cases) {
    set(y_, y);
    int info = -1;
    psb_dspmv_vect(c.alpha, m_.a, x_, c.beta, y_, m_.desc, info);
    EXPECT_EQ(info, 0);
    std::vector<double> expected(n);
    for (int i = 0; i < n; ++i) expected[i] = c.alpha * ax[i] + c.beta * y[i];
    EXPECT_EQ(get(y_), expected) << "alpha " << c.alpha << ", beta " << c.beta;
    EXPECT_EQ(get(x_), x) << "x changed";
  }
  // The operation code may be given in lower case.
  set(y_, y);
  int info = -1;
  psb_dspmv_vect(1.0, m_.a, x_, 0.0, y_, m_.desc, info, 'n');
  EXPECT_EQ(info, 0);
  EXPECT_EQ(get(y_), ax);
  // beta = 0: whatever y held is not read.
  for (double alpha : {1.0, 2.5}) {
    set(y_, std::vector<double>(n, std::numeric_limits<double>::quiet_NaN()));
    int info = -1;
    psb_dspmv_vect(alpha, m_.a, x_, 0.0, y_, m_.desc, info);
    std::vector<double> expected(n);
    for (int i = 0; i < n; ++i) expected[i] = alpha * ax[i];
    EXPECT_EQ(get(y_), expected) << "alpha " << alpha;
  }
}

TEST_P(Vectors, CopyAndFill) {
  psb_dcopy_vect(x_, y_);
  EXPECT_EQ(get(y_), xs());
  // The copy is a copy: changing it leaves the source alone.
  d_vect_set_scal(y_, -1.25);
  EXPECT_EQ(get(y_), std::vector<double>(n, -1.25));
  EXPECT_EQ(get(x_), xs());
}

// While an error is pending every operation returns at once, with a non-zero
// status where it has one, and leaves its output untouched.
TEST_P(Vectors, PendingErrorMakesOperationsReturnAtOnce) {
  const auto x = xs(), y = ys();
  // Every process pushes, so every process skips the collective calls.
  psb_errpush(psb_err_alloc_request, "test_vect");
  int info = 0;

  (void)psb_ddot_vect(x_, y_, m_.desc, info);
  EXPECT_NE(info, 0) << "dot";
  info = 0;
  (void)psb_dnrm2_vect(x_, m_.desc, info);
  EXPECT_NE(info, 0) << "nrm2";
  info = 0;
  psb_daxpby_vect(2.0, x_, 3.0, y_, m_.desc, info);
  EXPECT_NE(info, 0) << "axpby";
  info = 0;
  psb_daxpby_vect(2.0, y_, 3.0, y_, m_.desc, info);
  EXPECT_NE(info, 0) << "axpby with one vector";
  info = 0;
  psb_dspmv_vect(1.0, m_.a, x_, 0.0, y_, m_.desc, info);
  EXPECT_NE(info, 0) << "spmv";
  info = 0;
  psb_dspmv_vect(2.0, m_.a, x_, 1.0, y_, m_.desc, info);
  EXPECT_NE(info, 0) << "spmv with alpha, beta";
  info = 0;
  Vec before = y_.petsc();
  psb_dalloc_vect(y_, m_.desc, info);
  EXPECT_NE(info, 0) << "alloc";
  EXPECT_EQ(y_.petsc(), before) << "alloc replaced the vector";
  info = 0;
  psb_dasb_vect(y_, m_.desc, info);
  EXPECT_NE(info, 0) << "asb";
  psb_dcopy_vect(x_, y_);
  d_vect_set_scal(y_, 99.0);
  EXPECT_NE(psb_get_errstatus(), 0) << "the error is still pending";

  psb_errclear();
  // The vectors are as they were, and the operations work again.
  EXPECT_EQ(get(y_), y);
  EXPECT_EQ(get(x_), x);
  psb_daxpby_vect(1.0, x_, 1.0, y_, m_.desc, info);
  EXPECT_EQ(info, 0);
  std::vector<double> expected(n);
  for (int i = 0; i < n; ++i) expected[i] = x[i] + y[i];
  EXPECT_EQ(get(y_), expected);
}

INSTANTIATE_TEST_SUITE_P(Partitions, Vectors,
                         ::testing::Values(partition::block_vector, partition::round_robin),
                         [](const auto& info) {
                           return std::string(info.param == partition::block_vector ? "Block"
                                                                                    : "RoundRobin");
                         });

}  // namespace
