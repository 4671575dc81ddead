// np: 1 2 4
// Shift-and-invert Arnoldi: the mapping 1/mu + sigma (Smith's division, bit
// for bit), sorting before the mapping, the exact k = 1 value on a Laplacian,
// the estimate nearest the shift for every Krylov method and preconditioner,
// the reports on standard error (unknown method, solves that miss their
// tolerance), and the matrix handed back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "arnoldi_process.h"
#include "dense_reference.h"
#include "dist_fixture.h"

using namespace psb;
using gspec_test::dense_eigenvalues;
using gspec_test::laplacian;
using gspec_test::partition;
using gspec_test::random_graph;
using gspec_test::triplet;

namespace {

using cplx = std::complex<double>;

int world_rank() { return gspec_test::rank_of(PETSC_COMM_WORLD); }

// The eigenvalues ordered by their distance to sigma, nearest first.
std::vector<double> by_distance(std::vector<double> ev, double sigma) {
  std::stable_sort(ev.begin(), ev.end(), [sigma](double a, double b) {
    return std::fabs(a - sigma) < std::fabs(b - sigma);
  });
  return ev;
}

struct run_result {
  ritz_list values;
  int info = -7;
  std::string err;  // what this process wrote on standard error
};

run_result run(const gspec_test::dist_matrix& m, int k, double sigma, const std::string& ptype,
               const std::string& method) {
  auto pad40 = [](std::string s) {
    s.resize(40, ' ');
    return s;
  };
  run_result r;
  const int iam = world_rank();
  ::testing::internal::CaptureStderr();
  psb_d_shift_invert(m.a, k, sigma, r.values, pad40(ptype), pad40(method), m.desc,
                     gspec_test::world(), iam, r.info);
  r.err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.info, 0);
  if (iam == 0) {
    EXPECT_EQ(static_cast<int>(r.values.size()), k);
  } else {
    EXPECT_TRUE(r.values.empty()) << "only process 0 holds a list";
    EXPECT_EQ(r.err, "");
  }
  return r;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------

// Smith's division of 1 by mu, then the shift, compared bit for bit (any NaN
// matches any NaN).  Besides ordinary values, the table holds values for
// which the result depends on how the division is done: the complex division
// of the C++ library (1.0 / mu + sigma) and the textbook (a - bi) / (a^2 +
// b^2) both differ from Smith's division there, in the sign of a zero, in
// NaN against a number, or in the last bits.
struct bits_case {
  const char* why;
  cplx mu;
  double sigma;
  double re, im;
};

bool same_bits(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  return std::memcmp(&x, &y, sizeof x) == 0;
}

TEST(ShiftInvertValue, SmithDivisionThenShiftBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const bits_case cases[] = {
      {"positive real", {2.0, 0.0}, 0.5, 1.0, 0.0},
      {"positive real, 0.25", {0.25, 0.0}, 1.0, 5.0, 0.0},
      {"imaginary", {0.0, 2.0}, 0.5, 0.5, -0.5},
      {"|b| = |a|: the second form", {1.0, 1.0}, 0.0, 0.5, -0.5},
      // A negative real mu: the division gives an imaginary part of -0.0,
      // which the added 0.0 turns into +0.0 (the library keeps -0.0).
      {"negative real", {-2.0, 0.0}, 0.0, -0.5, 0.0},
      {"negative real, -0.5", {-0.5, 0.0}, 1.0, -1.0, 0.0},
      {"negative real, shifted", {-2.0, 0.0}, 0.5, 0.0, 0.0},
      {"negative real, -1", {-1.0, 0.0}, 1.0, 0.0, 0.0},
      {"infinite imaginary part", {0.0, inf}, 0.5, 0.5, 0.0},
      // mu = 0: NaN in both parts, where the library gives an infinity.
      {"zero", {0.0, 0.0}, 0.0, nan, nan},
      {"negative zero", {-0.0, 0.0}, 0.5, nan, nan},
      {"NaN real part", {nan, 0.0}, 0.5, nan, nan},
      {"NaN imaginary part", {1.0, nan}, 0.5, nan, nan},
      // Both parts infinite: r = inf / inf is NaN (the library recovers 0).
      {"infinite", {inf, inf}, 0.0, nan, nan},
      // The smallest subnormal: 1 / mu overflows, while 0.0 * r stays 0
      // (the library gives a NaN imaginary part).
      {"smallest subnormal", {0x1p-1074, 0.0}, 0.0, inf, 0.0},
      // Huge: d = b * r + a overflows, so both parts are 0 (the library
      // scales and gives subnormals).
      {"huge", {0x1.1ccf385ebc8ap+1023, 0x1.1ccf385ebc8ap+1023}, 0.0, 0.0, 0.0},
      {"huge, shifted", {0x1.1ccf385ebc8ap+1023, 0x1.1ccf385ebc8ap+1023}, 0.5, 0.5, 0.0},
      // a^2 + b^2 underflows or overflows where Smith's ratio does not.
      {"tiny, |b| > |a|", {1e-200, 3e-200}, 0.0, 0x1.0b8e0acac4eafp+661, -0x1.9155103027606p+662},
      {"tiny, |b| < |a|", {3e-200, 1e-200}, 0.5, 0x1.9155103027606p+662, -0x1.0b8e0acac4eafp+661},
      {"large, |b| = |a|", {1e200, 1e200}, 0.0, 0x1.87e92154ef7acp-666, -0x1.87e92154ef7acp-666},
      // Ordinary values where the textbook formula rounds differently.
      {"ordinary, |b| > |a|", {0.1, 0.7}, 0.0, 0x1.999999999999cp-3, -0x1.6666666666667p+0},
      {"3 + 4i", {3.0, 4.0}, 0.0, 0x1.eb851eb851eb8p-4, -0x1.47ae147ae147bp-3},
  };
  for (const auto& c : cases) {
    const cplx v = shift_invert_value(c.mu, c.sigma);
    EXPECT_TRUE(same_bits(v.real(), c.re) && same_bits(v.imag(), c.im))
        << std::hexfloat << c.why << ": mu = " << c.mu << ", sigma = " << c.sigma << " gives " << v
        << ", expected (" << c.re << "," << c.im << ")";
  }
}

// The list is sorted on mu and then mapped: -0.5 and 0.25 stand as 0.25,
// -0.5 and become 5, -1.
TEST(ShiftInvertValue, SortedBeforeMapping) {
  hessenberg_matrix h{{-0.5, 0.0}, {0.0, 0.0}, {0.125, 0.0}, {0.25, 0.0}};
  ritz_list r;
  int info = -7;
  hessenberg_ritz_values(h, 2, r, info);
  for (auto& mu : r) mu = shift_invert_value(mu, 1.0);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], cplx(5.0, 0.0));
  EXPECT_EQ(r[1], cplx(-1.0, 0.0));
}

// The same through the kernel: A = diag(-1, 5), sigma = 1, so B^-1 has the
// eigenvalues -0.5 and 0.25; the last entry is -1, the eigenvalue nearest 1.
TEST(ShiftInvert, SortedBeforeMappingThroughTheKernel) {
  for (partition p : {partition::block_vector, partition::round_robin}) {
    gspec_test::dist_matrix m;
    gspec_test::make_dist(2, {{0, 0, -1.0}, {1, 1, 5.0}}, p, m);
    run_result r = run(m, 2, 1.0, "NONE", "BICGSTAB");
    if (world_rank() != 0) continue;
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_NEAR(r.values[0].real(), 5.0, 1e-6);
    EXPECT_NEAR(r.values[1].real(), -1.0, 1e-6);
    for (const cplx& x : r.values) EXPECT_EQ(x.imag(), 0.0);
    EXPECT_EQ(r.err, "");
  }
}

// k = 1 on an undirected unit-weight Laplacian with sigma = 1: B 1 = -1, so a
// solve that meets its tolerance returns -V(1), h rounds to -1 and the entry
// is exactly 0.  (Not every pair meets it here: PETSc's BiCGStab(l) breaks
// down when the right-hand side is an eigenvector and no preconditioner
// disturbs it, and GMRES restarted every 2 steps stalls on this indefinite B
// under the diagonal preconditioner.)
TEST(ShiftInvert, OneStepOnLaplacianIsExactlyZero) {
  const int n = 40;
  const auto t = laplacian(n, random_graph(n, 60, 7));
  const std::pair<const char*, const char*> solvers[] = {
      {"BICGSTAB", "NONE"}, {"BICGSTAB", "DIAG"}, {"CGS", "NONE"},       {"CGS", "DIAG"},
      {"BICG", "NONE"},     {"BICG", "DIAG"},     {"BICGSTABL", "DIAG"}, {"RGMRES", "NONE"}};
  for (partition p : {partition::block_vector, partition::graph}) {
    gspec_test::dist_matrix m;
    gspec_test::make_dist(n, t, p, m);
    for (auto [method, prec] : solvers) {
      SCOPED_TRACE(std::string(method) + " / " + prec);
      run_result r = run(m, 1, 1.0, prec, method);
      if (world_rank() != 0) continue;
      ASSERT_EQ(r.values.size(), 1u);
      EXPECT_EQ(r.values[0].real(), 0.0);
      EXPECT_EQ(r.values[0].imag(), 0.0);
      EXPECT_EQ(r.err, "");
    }
  }
}

// Where sigma lies: above the spectrum (B negative definite), below it (B
// positive definite, the case of CG), or between 0 and the smallest non-zero
// eigenvalue (B has one negative eigenvalue, along the all-ones vector).
enum class shift_at { above, below, bottom_gap };

struct solver_case {
  const char* method;
  const char* prec;
  shift_at where;
};

class ShiftInvertSolvers : public ::testing::TestWithParam<solver_case> {};

// A graph of a few hundred nodes, k = 30: the last entry is the eigenvalue of
// L nearest sigma, the one before it the next nearest.
TEST_P(ShiftInvertSolvers, LastEntriesAreEigenvaluesNearestShift) {
  const solver_case& c = GetParam();
  const int n = 300;
  const auto t = laplacian(n, random_graph(n, 2 * n, 99));
  const std::vector<double> ev = dense_eigenvalues(n, t);
  double sigma = -0.5;
  if (c.where == shift_at::above) sigma = ev[n - 1] + 0.5 * (ev[n - 1] - ev[n - 2]);
  if (c.where == shift_at::bottom_gap) sigma = 0.75 * ev[1];
  const std::vector<double> target = by_distance(ev, sigma);
  for (partition p : {partition::block_vector, partition::graph}) {
    gspec_test::dist_matrix m;
    gspec_test::make_dist(n, t, p, m);
    run_result r = run(m, 30, sigma, c.prec, c.method);
    if (world_rank() != 0) continue;
    ASSERT_EQ(r.values.size(), 30u);
    for (int e = 0; e < 2; ++e) {
      const cplx x = r.values[29 - e];
      const double tol = 1e-6 * std::max(1.0, std::fabs(target[e]));
      EXPECT_NEAR(x.real(), target[e], tol) << "entry " << 30 - e << ", sigma = " << sigma;
      EXPECT_NEAR(x.imag(), 0.0, tol);
    }
    EXPECT_EQ(count_of(r.err, "psb_d_shift_invert"), 0) << r.err;
  }
}

// PETSc's BiCGStab(l) without a preconditioner breaks down on the first
// right-hand side, the all-ones vector, which is an eigenvector of B; the
// solution it leaves (relative residual 1e-5 to 1e-2, depending on the
// rounding) spoils the estimates, and the kernel reports the solve.  The pair
// is left out.  On an indefinite B, GMRES(2) stalls, and so does CGS without
// a preconditioner.
std::vector<solver_case> solver_cases() {
  auto is = [](const char* a, const char* b) { return std::string(a) == b; };
  std::vector<solver_case> out;
  for (const char* prec : {"NONE", "DIAG", "BJAC"}) {
    for (const char* method : {"BICG", "BICGSTAB", "BICGSTABL", "CGS", "RGMRES", "CG"}) {
      if (is(method, "BICGSTABL") && is(prec, "NONE")) continue;
      if (!is(method, "CG")) out.push_back({method, prec, shift_at::above});
      out.push_back({method, prec, shift_at::below});
      if (!is(method, "RGMRES") && !is(method, "CG") && !(is(method, "CGS") && is(prec, "NONE")))
        out.push_back({method, prec, shift_at::bottom_gap});
    }
  }
  return out;
}

std::string solver_case_name(const ::testing::TestParamInfo<solver_case>& info) {
  static const char* const where[] = {"Above", "Below", "BottomGap"};
  return std::string(info.param.method) + "_" + info.param.prec + "_" +
         where[static_cast<int>(info.param.where)];
}

INSTANTIATE_TEST_SUITE_P(Methods, ShiftInvertSolvers, ::testing::ValuesIn(solver_cases()),
                         solver_case_name);

// An unknown method: the layer warns at every solve and uses BICGSTAB.
TEST(ShiftInvert, UnknownMethodWarnsAndSolvesWithBicgstab) {
  const int n = 300;
  const auto t = laplacian(n, random_graph(n, 2 * n, 99));
  const std::vector<double> ev = dense_eigenvalues(n, t);
  const double sigma = ev[n - 1] + 0.5 * (ev[n - 1] - ev[n - 2]);
  gspec_test::dist_matrix m;
  gspec_test::make_dist(n, t, partition::block_vector, m);
  const int k = 30;
  run_result r = run(m, k, sigma, "DIAG", "NOSUCHMETHOD");
  if (world_rank() != 0) return;
  EXPECT_EQ(count_of(r.err, "unknown Krylov method"), k) << r.err;
  EXPECT_EQ(count_of(r.err, "psb_d_shift_invert"), 0) << r.err;
  ASSERT_EQ(r.values.size(), static_cast<std::size_t>(k));
  EXPECT_NEAR(r.values.back().real(), ev[n - 1], 1e-6 * ev[n - 1]);
}

// sigma = 0: B = L is singular and V(1) spans its null space, so the solve
// cannot meet its tolerance; the list is still returned, and process 0 says
// so in one line.
TEST(ShiftInvert, SolveThatMissesItsToleranceIsReported) {
  const int n = 20;
  const auto t = laplacian(n, random_graph(n, 20, 3));
  gspec_test::dist_matrix m;
  gspec_test::make_dist(n, t, partition::block_vector, m);
  run_result r = run(m, 1, 0.0, "NONE", "BICGSTAB");
  if (world_rank() != 0) return;
  EXPECT_EQ(r.values.size(), 1u);
  const std::regex line(
      "psb_d_shift_invert: 1 of 1 BICGSTAB solves stopped before the tolerance 1e-09 "
      "\\(largest relative residual [0-9.e+-]+\\)\n");
  EXPECT_TRUE(std::regex_search(r.err, line)) << r.err;
  EXPECT_EQ(count_of(r.err, "psb_d_shift_invert"), 1) << r.err;
}

// The kernel may form B in the storage of A; A must come back bit for bit,
// and a second call on it must give the same list.  Weights that are no
// multiples of a power of two make (a_ii - sigma) + sigma differ from a_ii.
// Cases: every diagonal stored (B formed in A's storage), diagonals missing
// (B a copy), and sigma = 0 (B = A).
TEST(ShiftInvert, MatrixComesBackUnchanged) {
  const int n = 60;
  std::vector<triplet> weighted = laplacian(n, random_graph(n, 90, 11));
  for (auto& e : weighted) e.v *= 0.1 * (1 + (e.i + e.j) % 7) / 3.0;
  std::vector<triplet> hollow;  // no diagonal entries
  for (const auto& e : weighted)
    if (e.i != e.j) hollow.push_back(e);
  const struct {
    const char* name;
    const std::vector<triplet>* t;
    double sigma;
  } cases[] = {{"every diagonal", &weighted, 0.3},
               {"every diagonal, sigma 0", &weighted, 0.0},
               {"no diagonal", &hollow, 0.3}};
  for (const auto& c : cases) {
    for (partition p : {partition::block_vector, partition::graph}) {
      SCOPED_TRACE(std::string(c.name) + ", " + gspec_test::name_of(p));
      gspec_test::dist_matrix m;
      gspec_test::make_dist(n, *c.t, p, m);
      const std::vector<triplet> before = gspec_test::gather_matrix(m.a, m.desc);
      run_result first = run(m, 8, c.sigma, "DIAG", "BICGSTAB");
      const std::vector<triplet> after = gspec_test::gather_matrix(m.a, m.desc);
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t q = 0; q < before.size(); ++q) {
        EXPECT_EQ(after[q].i, before[q].i);
        EXPECT_EQ(after[q].j, before[q].j);
        EXPECT_EQ(std::memcmp(&after[q].v, &before[q].v, sizeof(double)), 0)
            << "entry (" << before[q].i << ", " << before[q].j << "): " << after[q].v
            << " instead of " << before[q].v;
      }
      run_result second = run(m, 8, c.sigma, "DIAG", "BICGSTAB");
      if (world_rank() != 0) continue;
      ASSERT_EQ(second.values.size(), first.values.size());
      for (std::size_t q = 0; q < first.values.size(); ++q)
        EXPECT_EQ(std::memcmp(&first.values[q], &second.values[q], sizeof(cplx)), 0)
            << "entry " << q + 1;
    }
  }
}

TEST(ShiftInvert, NoStepsDoNothing) {
  gspec_test::dist_matrix m;
  gspec_test::make_dist(2, {{0, 0, 1.0}, {1, 1, 2.0}}, partition::block_vector, m);
  for (int k : {0, -1}) {
    ritz_list v;
    int info = 0;
    psb_d_shift_invert(m.a, k, 0.5, v, "NONE", "BICGSTAB", m.desc, gspec_test::world(),
                       world_rank(), info);
    EXPECT_EQ(info, -1);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(psb_get_errstatus(), 0);
  }
}

}  // namespace
