// np: 1 2 4
// Power iteration: stopping rule, zero products, independence of the process
// count and partition, and agreement with a dense eigensolver.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dense_reference.h"
#include "dist_fixture.h"
#include "psb_kernels.h"

using gspec_test::all_partitions;
using gspec_test::dense;
using gspec_test::dist_matrix;
using gspec_test::lcg;
using gspec_test::name_of;
using gspec_test::partition;
using gspec_test::triplet;

namespace {

// The starting values of -1 are results no test here expects, so an output that the kernel leaves
// unset shows up as a mismatch instead of passing as 0.
struct power_result {
  double lambda = -1.0;
  int iter = -1;
  int info = -1;
  std::vector<double> x;  // file order
};

// The caller owns `x`, so one vector can go through several runs and carry the previous result
// into the next call. The gathered copy in `r.x` can then be compared entry by entry with values
// indexed by global row.
power_result run_power(const dist_matrix& m, double tol, int itmax, psb::psb_d_vect_type& x) {
  power_result r;
  psb::psb_d_power_vect(m.a, x, r.lambda, tol, r.iter, itmax, m.desc, r.info);
  r.x = gspec_test::gather_vector(x, m.desc);
  return r;
}

// Builds the matrix and an empty vector anew at each call, so no state passes from one run to the
// next.
power_result run_power(int n, const std::vector<triplet>& t, partition p, double tol, int itmax) {
  dist_matrix m;
  gspec_test::make_dist(n, t, p, m);
  psb::psb_d_vect_type x;
  return run_power(m, tol, itmax, x);
}

// The same matrix held whole by this process alone (a one-process run inside
// a run on any number of processes).
struct self_matrix {
  psb::psb_dspmat_type a;
  psb::psb_desc_type desc;
};

// Returns void because ASSERT_EQ leaves the function with a plain return.
void make_self(int n, const std::vector<triplet>& t, self_matrix& out) {
  psb::psb_d_coo_sparse_mat coo = gspec_test::coo_of(n, n, t);
  // The process holds all n rows, starting at row 0. The communicator here and the one in the
  // descriptor below must both be PETSC_COMM_SELF, or the run would not stay on this process.
  coo.local_rows = true;
  coo.first_row = 0;
  coo.comm = PETSC_COMM_SELF;
  psb::psb_d_mv_from(out.a, coo);
  int info = 0;
  psb::psb_d_cscnv_ip(out.a, info, "CSR");
  ASSERT_EQ(info, 0);
  out.desc.comm = PETSC_COMM_SELF;
  out.desc.n_global = n;
  out.desc.first_row = 0;
  out.desc.n_local = n;
  // Row boundaries for a single owner: it holds rows 0 up to, but not including, n.
  out.desc.ranges = {0, n};
  out.desc.valid = true;
}

// Undirected graph with both directions stored: an odd cycle (connected, not
// bipartite) plus `extra` random chords.
std::vector<triplet> undirected_graph(int n, int extra, std::uint64_t seed) {
  std::set<std::pair<int, int>> e;
  // minmax puts the smaller vertex first, so an edge has one key whichever way it is drawn; the
  // closing edge (n-1, 0) is stored as (0, n-1).
  for (int i = 0; i < n; ++i) e.insert(std::minmax(i, (i + 1) % n));
  lcg g(seed);
  // Self-loops and repeated edges do not grow the set, so the loop draws until exactly n + extra
  // distinct edges exist. That needs n + extra <= n(n-1)/2: for n = 41 and extra = 80, 121 of 820
  // possible edges. The fixed seed makes the graph repeatable.
  while (static_cast<int>(e.size()) < n + extra) {
    int i = g.below(n), j = g.below(n);
    if (i != j) e.insert(std::minmax(i, j));
  }
  std::vector<triplet> t;
  for (auto [i, j] : e) {
    t.push_back({i, j, 1.0});
    t.push_back({j, i, 1.0});
  }
  return t;
}

// Directed graph: the cycle 0 -> 1 -> ... -> n-1 -> 0 and the chord
// 0 -> 2 (cycles of lengths n and n - 1: strongly connected and aperiodic),
// plus `extra` random arcs.
std::vector<triplet> directed_graph(int n, int extra, std::uint64_t seed) {
  // Ordered pairs: i -> j and j -> i are different arcs here, so there is no minmax.
  std::set<std::pair<int, int>> e;
  for (int i = 0; i < n; ++i) e.insert({i, (i + 1) % n});
  e.insert({0, 2});
  lcg g(seed);
  // The 1 counts the chord 0 -> 2. With n = 40 and extra = 120 the loop ends at 161 arcs, out of
  // 1560 possible.
  while (static_cast<int>(e.size()) < n + 1 + extra) {
    int i = g.below(n), j = g.below(n);
    if (i != j) e.insert({i, j});
  }
  std::vector<triplet> t;
  for (auto [i, j] : e) t.push_back({i, j, 1.0});
  return t;
}

// A*1 / ||A*1||.
std::vector<double> normalised_row_sums(int n, const std::vector<triplet>& t) {
  // Multiplying by the all-ones vector sums each row. At least one sum must be non-zero, or the
  // division below yields NaN.
  std::vector<double> s(n, 0.0);
  for (const auto& e : t) s[e.i] += e.v;
  double nrm = 0.0;
  for (double v : s) nrm += v * v;
  nrm = std::sqrt(nrm);
  for (double& v : s) v /= nrm;
  return s;
}

void expect_vector_near(const std::vector<double>& got, const std::vector<double>& want, double tol,
                        const std::string& what) {
  // Checked first because the loop indexes `want` by the size of `got`. A NaN entry also fails,
  // since EXPECT_NEAR needs the difference to compare as within tol.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tol) << what << " i=" << i;
}

// Eigenvalues 3 and 1: each product shrinks the second component by a factor of 3 relative to the
// first, which gives closed forms for every estimate.
const std::vector<triplet> diag31 = {{0, 0, 3.0}, {1, 1, 1.0}};
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// After r iterations the estimate is 3 - 2/(9^r + 1): 2.8, 2.97561, 2.99726, 2.99970. The third
// change, about 0.022, exceeds 0.01 and the fourth, about 0.0024, does not, so the run ends at 4.
// By then x is (243, 1) normalised.
TEST(PowerVect, DiagonalExampleStopsAfterFourIterations) {
  for (partition p : all_partitions) {
    power_result r = run_power(2, diag31, p, 0.01, 500);
    EXPECT_EQ(r.iter, 4) << name_of(p);
    EXPECT_NEAR(r.lambda, 2.9996952, 1e-7) << name_of(p);
    expect_vector_near(r.x, {0.9999915, 0.0041152}, 1e-7, name_of(p));
    EXPECT_EQ(r.info, 0);
  }
}

TEST(PowerVect, NoIterationWhenTheFirstTestFails) {
  // Non-symmetric, with a negative entry and an empty column.
  const int n = 4;
  const std::vector<triplet> a = {{0, 1, 2.0}, {1, 2, -1.0}, {1, 0, 4.0},
                                  {2, 2, 3.0}, {3, 0, 1.0},  {3, 2, 0.5}};
  // With no iteration run, x must still hold the normalised product from the set-up, and lambda
  // must be 0.
  const std::vector<double> x1 = normalised_row_sums(n, a);
  const struct {
    double tol;
    // A NaN tolerance makes every comparison false, so it must stop the loop as a huge one does. A
    // cap of 0 or below stops it although 0.01 alone would let it run.
    int cap;
  } cases[] = {{1000.0, 500}, {1.0e300, 500}, {not_a_number, 500}, {0.01, 0}, {0.01, -3}};
  for (const auto& c : cases) {
    const std::string what = "tol " + std::to_string(c.tol) + " cap " + std::to_string(c.cap);
    power_result r = run_power(n, a, partition::block_function, c.tol, c.cap);
    EXPECT_EQ(r.iter, 0) << what;
    EXPECT_EQ(r.lambda, 0.0) << what;
    expect_vector_near(r.x, x1, 1e-15, what);
  }
}

TEST(PowerVect, NegativeToleranceRunsToTheCap) {
  // For diag(3, 1) after r iterations: lambda is the Rayleigh quotient of
  // A^r 1 = (3^r, 1) and x is A^(r+1) 1 normalised.
  for (int cap : {1, 2, 7, 30}) {
    // An absolute change is never below zero, so -1 cannot be met, even at cap 30 where the
    // estimate has settled at 3 in double precision.
    power_result r = run_power(2, diag31, partition::round_robin, -1.0, cap);
    const double p = std::pow(3.0, cap);
    EXPECT_EQ(r.iter, cap);
    EXPECT_NEAR(r.lambda, (3.0 * p * p + 1.0) / (p * p + 1.0), 1e-14) << "cap " << cap;
    // x is one product ahead of lambda: for cap 1, lambda = 28/10 = 2.8 while x is (9,
    // 1)/sqrt(82).
    const double q = 3.0 * p, nq = std::hypot(q, 1.0);
    expect_vector_near(r.x, {q / nq, 1.0 / nq}, 1e-14, "cap " + std::to_string(cap));
  }
}

TEST(PowerVect, FirstEstimateWithinToleranceOfZeroStopsAfterOneIteration) {
  // The set-up gives x along (1, -1), and A*x is along (-1, -1), orthogonal to it, so the first
  // estimate is 0. A change of 0 must stop the run even when the tolerance is 0.
  const std::vector<triplet> rotation = {{0, 1, 1.0}, {1, 0, -1.0}};
  const struct {
    const char* name;
    std::vector<triplet> a;
    double tol, lambda;
  } cases[] = {
      {"diag(3,1), first estimate 2.8", diag31, 3.0, 2.8},
      {"rotation, first estimate 0", rotation, 1e-3, 0.0},
      {"rotation, zero tolerance", rotation, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    power_result r = run_power(2, c.a, partition::block_vector, c.tol, 500);
    EXPECT_EQ(r.iter, 1) << c.name;
    EXPECT_NEAR(r.lambda, c.lambda, 1e-15) << c.name;
  }
  // Just below the first estimate, the second iteration runs.
  EXPECT_GT(run_power(2, diag31, partition::block_vector, 2.79, 500).iter, 1);
}

TEST(PowerVect, ZeroProductGivesZeroEstimateInsteadOfNaN) {
  // Each component of the unit vector along (1, 1, 1, 1, 1).
  const double r5 = 1.0 / std::sqrt(5.0);
  const struct {
    const char* name;
    int n;
    std::vector<triplet> a;
    double tol;
    int cap, iter;
    std::vector<double> x;
  } cases[] = {
      // A*1 = 0 already in the set-up: x stays along 1.
      {"no stored entries", 5, {}, 1e-6, 500, 1, {r5, r5, r5, r5, r5}},
      {"no stored entries, negative tolerance", 5, {}, -1.0, 6, 6, {r5, r5, r5, r5, r5}},
      // A*1 = (1, 0), then A*x = 0 in the first iteration: x stays (1, 0).
      {"nilpotent", 2, {{0, 1, 1.0}}, 1e-6, 500, 1, {1.0, 0.0}},
  };
  for (const auto& c : cases) {
    for (partition p : {partition::block_function, partition::round_robin}) {
      power_result r = run_power(c.n, c.a, p, c.tol, c.cap);
      EXPECT_EQ(r.iter, c.iter) << c.name;
      EXPECT_EQ(r.lambda, 0.0) << c.name;
      expect_vector_near(r.x, c.x, 1e-15, c.name);
    }
  }
}

TEST(PowerVect, SameResultOnAnyProcessCountAndPartition) {
  const int n = 3000;
  const std::vector<triplet> t = undirected_graph(n, 4 * n, 12345);

  self_matrix s;
  make_self(n, t, s);
  double lambda_ref = 0.0;
  int iter_ref = 0, info = 0;
  psb::psb_d_vect_type x_ref;
  psb::psb_d_power_vect(s.a, x_ref, lambda_ref, 1e-9, iter_ref, 500, s.desc, info);
  // This process owns every row, so its local values are the whole vector in global order.
  const std::vector<double> xr = psb::psb_d_local_values(x_ref);
  // Shows that the reference stopped by its tolerance after several steps, not at once or at the
  // cap; otherwise equal counts would prove little.
  ASSERT_GT(iter_ref, 2);
  ASSERT_LT(iter_ref, 500);

  psb::psb_d_vect_type x;  // passed again at every call, holding the last result
  for (partition p : all_partitions) {
    dist_matrix m;
    gspec_test::make_dist(n, t, p, m);
    power_result r = run_power(m, 1e-9, 500, x);
    // The count must agree exactly, while lambda and x get a margin because the distribution
    // changes the order in which sums are rounded.
    EXPECT_EQ(r.iter, iter_ref) << name_of(p);
    EXPECT_NEAR(r.lambda, lambda_ref, 1e-12 * lambda_ref) << name_of(p);
    expect_vector_near(r.x, xr, 1e-10, name_of(p));
  }
}

TEST(PowerVect, AgreesWithDenseEigensolver) {
  const struct {
    const char* name;
    int n;
    std::vector<triplet> a;
    bool symmetric;
  } cases[] = {
      {"undirected, 41 nodes", 41, undirected_graph(41, 80, 7), true},
      {"undirected, 64 nodes", 64, undirected_graph(64, 200, 99), true},
      {"directed, 40 nodes", 40, directed_graph(40, 120, 3), false},
      {"directed, 57 nodes", 57, directed_graph(57, 100, 11), false},
  };
  for (const auto& c : cases) {
    // LAPACK overwrites this array, so it is built afresh for each case. Row or column storage
    // makes no difference, as a matrix and its transpose share their eigenvalues.
    std::vector<double> a = dense(c.n, c.a);
    double dominant = 0.0;
    if (c.symmetric) {
      std::vector<double> w(c.n);
      ASSERT_EQ(LAPACKE_dsyev(LAPACK_COL_MAJOR, 'N', 'U', c.n, a.data(), c.n, w.data()), 0);
      // dsyev returns eigenvalues in ascending order. The largest must exceed the smallest in
      // magnitude, since a pair +w and -w, as in a bipartite graph, would keep the iteration from
      // settling.
      ASSERT_GT(w.back(), -w.front()) << c.name << ": no single dominant eigenvalue";
      dominant = w.back();
    } else {
      std::vector<double> wr(c.n), wi(c.n);
      ASSERT_EQ(LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', c.n, a.data(), c.n, wr.data(), wi.data(),
                              nullptr, 1, nullptr, 1),
                0);
      // dgeev returns eigenvalues in no useful order, so the one of largest modulus is searched
      // for.
      int k = 0;
      for (int i = 1; i < c.n; ++i)
        if (std::hypot(wr[i], wi[i]) > std::hypot(wr[k], wi[k])) k = i;
      ASSERT_EQ(wi[k], 0.0) << c.name << ": complex dominant eigenvalue";
      dominant = wr[k];
    }
    for (partition p : all_partitions) {
      // The tolerance bounds the change between two estimates, not the error, so it is set far
      // below the 1e-6 relative margin allowed for lambda.
      power_result r = run_power(c.n, c.a, p, 1e-13, 500);
      EXPECT_LT(r.iter, 500) << c.name << ", " << name_of(p);
      EXPECT_NEAR(r.lambda, dominant, 1e-6 * std::fabs(dominant)) << c.name << ", " << name_of(p);
    }
  }
}
