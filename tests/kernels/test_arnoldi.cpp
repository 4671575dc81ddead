// np: 1 2 4
// Ritz values from the Arnoldi process: the single-precision Hessenberg
// matrix, the sorted list, the deflation of vanishing remainders (graph
// Laplacians), the exhaustion of the space when k >= n, and agreement with a
// dense eigensolver across process counts and partitions, deflated runs
// included (the fresh directions follow the file numbering).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "arnoldi_process.h"
#include "dense_reference.h"
#include "dist_fixture.h"

using namespace psb;
using gspec_test::dense_eigenvalues;
using gspec_test::edge_list;
using gspec_test::laplacian;
using gspec_test::partition;
using gspec_test::random_graph;
using gspec_test::rank_of;
using gspec_test::triplet;

namespace {

using cplx = std::complex<double>;

std::vector<triplet> diagonal(const std::vector<double>& d) {
  std::vector<triplet> t;
  for (int i = 0; i < static_cast<int>(d.size()); ++i) t.push_back({i, i, d[i]});
  return t;
}

edge_list path(int n) {
  edge_list e;
  for (int i = 0; i + 1 < n; ++i) e.emplace_back(i, i + 1);
  return e;
}
edge_list cycle(int n) {
  edge_list e = path(n);
  e.emplace_back(n - 1, 0);
  return e;
}
edge_list star(int n) {
  edge_list e;
  for (int i = 1; i < n; ++i) e.emplace_back(0, i);
  return e;
}
edge_list complete(int n) {
  edge_list e;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) e.emplace_back(i, j);
  return e;
}
edge_list two_triangles() { return {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}}; }

double norm_inf(int n, const std::vector<triplet>& t) {
  std::vector<double> rows(n, 0.0);
  for (const auto& e : t) rows[e.i] += std::fabs(e.v);
  return *std::max_element(rows.begin(), rows.end());
}

// Every process of the group holds bit for bit the list of its process 0.
void expect_same_on_every_process(const ritz_list& r, MPI_Comm comm) {
  int n = static_cast<int>(r.size());
  MPI_Bcast(&n, 1, MPI_INT, 0, comm);
  ASSERT_EQ(static_cast<int>(r.size()), n);
  ritz_list root(r);
  MPI_Bcast(root.data(), 2 * n, MPI_DOUBLE, 0, comm);
  EXPECT_EQ(std::memcmp(root.data(), r.data(), sizeof(cplx) * n), 0)
      << "process " << rank_of(comm) << " holds another list";
}

ritz_list run_arnoldi(int n, const std::vector<triplet>& t, partition p, int k,
                      int* info_out = nullptr) {
  gspec_test::dist_matrix m;
  gspec_test::make_dist(n, t, p, m);
  ritz_list r;
  int info = -7;
  psb_d_arnoldi(m.a, k, r, m.desc, gspec_test::world(), info);
  if (info_out) *info_out = info;
  expect_same_on_every_process(r, PETSC_COMM_WORLD);
  return r;
}

const partition small_partitions[] = {partition::block_vector, partition::round_robin};

// ---------------------------------------------------------------------------

TEST(ArnoldiProcess, HessenbergHoldsSinglePrecisionValues) {
  const double s = static_cast<double>(static_cast<float>(std::sqrt(2.0 / 3.0)));
  ASSERT_NE(s, std::sqrt(2.0 / 3.0));
  EXPECT_NEAR(s, 0.81649661, 1e-8);
  for (partition p : small_partitions) {
    gspec_test::dist_matrix m;
    gspec_test::make_dist(3, diagonal({1, 2, 3}), p, m);
    arnoldi_matrix_operator op(m.a, m.desc);
    EXPECT_EQ(op.norm_inf(), 3.0);
    std::vector<psb_d_vect_type> v;
    hessenberg_matrix h;
    int info = -7;
    arnoldi_stats st = arnoldi_process(op, 2, v, h, m.desc, gspec_test::world(), info);
    ASSERT_EQ(h.size(), 4u);
    const double expected[] = {2.0, s, s, 2.0};  // by columns
    for (int e = 0; e < 4; ++e) {
      EXPECT_EQ(h[e].real(), expected[e]) << "entry " << e;
      EXPECT_EQ(h[e].imag(), 0.0);
      EXPECT_FALSE(std::signbit(h[e].imag()));
    }
    EXPECT_EQ(st.applications, 2);
    EXPECT_EQ(st.restarts, 0);
    EXPECT_FALSE(st.exhausted);
    ASSERT_EQ(v.size(), 3u);
    // The basis is orthonormal, built from the unrounded coefficients.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j)
        EXPECT_NEAR(psb_ddot_vect(v[i], v[j], m.desc, info), i == j ? 1.0 : 0.0, 1e-14);
    arnoldi_free_basis(v, m.desc, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(v.empty());
  }
}

struct list_case {
  const char* name;
  std::vector<double> diag;
  int k;
  std::vector<double> expected;  // real parts, in list order
  double tol;
};

class ArnoldiDiagonal : public ::testing::TestWithParam<list_case> {};

TEST_P(ArnoldiDiagonal, ListFromRoundedHessenberg) {
  const list_case& c = GetParam();
  for (partition p : small_partitions) {
    const int n = static_cast<int>(c.diag.size());
    int info = -7;
    ritz_list r = run_arnoldi(n, diagonal(c.diag), p, c.k, &info);
    EXPECT_EQ(info, 0);
    ASSERT_EQ(r.size(), c.expected.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_NEAR(r[i].real(), c.expected[i], c.tol) << "entry " << i + 1;
      EXPECT_EQ(r[i].imag(), 0.0) << "entry " << i + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArnoldiDiagonal,
    ::testing::Values(
        list_case{"Diag123K2", {1, 2, 3}, 2, {1.1835034, 2.8164966}, 1e-7},
        // Unrounded entries would give 1183.503419 and 2816.496581.
        list_case{"Diag1000K2", {1000, 2000, 3000}, 2, {1183.50341796875, 2816.49658203125}, 1e-9},
        list_case{"Diag1000K3", {1000, 2000, 3000}, 3, {999.9999924, 2000.0, 3000.0000076}, 1e-7},
        // k > n: the basis spans the space after three vectors; the last
        // two columns of the Hessenberg matrix are zero.
        list_case{"Diag123K5", {1, 2, 3}, 5, {0.0, 0.0, 1.0, 2.0, 3.0}, 1e-6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArnoldiProcess, SpaceExhaustedWhenKExceedsN) {
  gspec_test::dist_matrix m;
  gspec_test::make_dist(3, diagonal({1, 2, 3}), partition::block_vector, m);
  arnoldi_matrix_operator op(m.a, m.desc);
  std::vector<psb_d_vect_type> v;
  hessenberg_matrix h;
  int info = -7;
  const int k = 5;
  arnoldi_stats st = arnoldi_process(op, k, v, h, m.desc, gspec_test::world(), info);
  EXPECT_TRUE(st.exhausted);
  EXPECT_EQ(st.applications, 3);
  EXPECT_EQ(h[3 + 2 * k], cplx(0.0, 0.0));  // H(4, 3): the breakdown
  for (int c = 3; c < k; ++c)
    for (int i = 0; i < k; ++i) EXPECT_EQ(h[i + c * k], cplx(0.0, 0.0)) << i << "," << c;
  for (int j = 3; j <= k; ++j) EXPECT_EQ(psb_dnrm2_vect(v[j], m.desc, info), 0.0) << "V" << j + 1;
  arnoldi_free_basis(v, m.desc, info);
}

TEST(ArnoldiRitz, OneStepGivesMeanOfAllEntries) {
  // Entries sum to 7 over 3 rows: 7/3 is not a single-precision value.
  const std::vector<triplet> t{{0, 0, 2.0}, {0, 2, -1.0}, {1, 0, 0.5},
                               {1, 1, 4.0}, {2, 1, 3.0},  {2, 2, -1.5}};
  for (partition p : small_partitions) {
    ritz_list r = run_arnoldi(3, t, p, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].real(), static_cast<double>(static_cast<float>(7.0 / 3.0)));
    EXPECT_EQ(r[0].imag(), 0.0);
  }
}

// Triangular, so zhseqr returns the diagonal exactly and the ties of the
// sort keys are real ties: |-2| = |2 +- 1i| on the real part, then the
// imaginary part puts -2 first.
TEST(ArnoldiRitz, SortedByAbsoluteRealPartThenImaginary) {
  const int k = 5;
  const cplx diag[k] = {{2.0, 1.0}, {-5.0, 0.0}, {-2.0, 0.0}, {3.0, 0.0}, {2.0, -1.0}};
  hessenberg_matrix h(k * k, 0.0);
  for (int j = 0; j < k; ++j) {
    h[j + j * k] = diag[j];
    for (int i = 0; i < j; ++i) h[i + j * k] = cplx(0.25 * (i + 1), -0.5 * j);
  }
  ritz_list r;
  int info = -7;
  hessenberg_ritz_values(h, k, r, info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], cplx(-2.0, 0.0));
  EXPECT_EQ(r[1].real(), 2.0);
  EXPECT_EQ(r[2].real(), 2.0);
  EXPECT_EQ(std::fabs(r[1].imag()), 1.0);
  EXPECT_EQ(r[1].imag(), -r[2].imag());
  EXPECT_EQ(r[3], cplx(3.0, 0.0));
  EXPECT_EQ(r[4], cplx(-5.0, 0.0));
}

// The same values from a real Hessenberg matrix (the kind the process
// builds): a 2 x 2 block carries the conjugate pair.  Rounding may move 2 +-
// 1i to either side of -2; entries k and k-1 are -5 and 3.
TEST(ArnoldiRitz, RealHessenbergWithComplexPair) {
  const int k = 5;
  hessenberg_matrix h(k * k, 0.0);
  auto at = [&](int i, int j) -> cplx& { return h[i + j * k]; };
  at(0, 0) = -2.0;
  at(1, 1) = 2.0;
  at(1, 2) = 1.0;
  at(2, 1) = -1.0;
  at(2, 2) = 2.0;
  at(3, 3) = 3.0;
  at(4, 3) = 0.0;
  at(4, 4) = -5.0;
  at(0, 1) = 0.5;
  at(1, 3) = -0.25;
  at(0, 4) = 1.5;
  ritz_list r;
  int info = -7;
  hessenberg_ritz_values(h, k, r, info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(r.size(), 5u);
  const double tol = 1e-12;
  EXPECT_NEAR(r[4].real(), -5.0, tol);
  EXPECT_NEAR(r[3].real(), 3.0, tol);
  int pair = 0, minus_two = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(std::fabs(r[i].real()), 2.0, tol);
    if (std::fabs(r[i].imag()) > 0.5) {
      ++pair;
      EXPECT_NEAR(r[i].real(), 2.0, tol);
      EXPECT_NEAR(std::fabs(r[i].imag()), 1.0, tol);
    } else {
      ++minus_two;
      EXPECT_NEAR(r[i].real(), -2.0, tol);
    }
  }
  EXPECT_EQ(pair, 2);
  EXPECT_EQ(minus_two, 1);
  for (int i : {3, 4}) EXPECT_NEAR(r[i].imag(), 0.0, tol);
}

struct graph_case {
  const char* name;
  int n;
  edge_list edges;
  bool exact_null;  // every row has at most two off-diagonal entries: L 1 = 0 exactly
};

class ArnoldiLaplacian : public ::testing::TestWithParam<graph_case> {};

// The ones vector is in the null space of every Laplacian: the first
// remainder vanishes and the process must deflate rather than divide by it.
TEST_P(ArnoldiLaplacian, NullSpaceOfStartVectorIsDeflated) {
  const graph_case& c = GetParam();
  const auto t = laplacian(c.n, c.edges);
  const std::vector<double> ev = dense_eigenvalues(c.n, t);
  const double scale = norm_inf(c.n, t);
  for (partition p : small_partitions) {
    for (int k : {2, 3, c.n}) {
      SCOPED_TRACE("k = " + std::to_string(k));
      int info = -7;
      ritz_list r = run_arnoldi(c.n, t, p, k, &info);
      EXPECT_EQ(info, 0);
      ASSERT_EQ(static_cast<int>(r.size()), k);
      for (const cplx& x : r) EXPECT_TRUE(std::isfinite(x.real()) && std::isfinite(x.imag())) << x;
      if (c.exact_null) {
        EXPECT_EQ(r[0], cplx(0.0, 0.0));
      } else {
        EXPECT_LE(std::abs(r[0]), 1e-12 * scale);
      }
      if (k == c.n) {
        // The whole space: the list is the spectrum, multiplicities included.
        std::vector<double> re;
        for (const cplx& x : r) {
          re.push_back(x.real());
          EXPECT_NEAR(x.imag(), 0.0, 1e-6 * scale);
        }
        std::sort(re.begin(), re.end());
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(re[i], ev[i], 1e-6 * scale) << "eigenvalue " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Graphs, ArnoldiLaplacian,
                         ::testing::Values(graph_case{"Path7", 7, path(7), true},
                                           graph_case{"Cycle8", 8, cycle(8), true},
                                           graph_case{"TwoTriangles", 6, two_triangles(), true},
                                           graph_case{"Star9", 9, star(9), false},
                                           graph_case{"Complete6", 6, complete(6), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// LAPACKE refuses a Hessenberg matrix holding NaN; the list then holds NaN
// rather than values zhseqr never computed.
TEST(ArnoldiRitz, NaNInMatrixGivesNaNList) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ritz_list r = run_arnoldi(3, {{0, 0, 1.0}, {1, 1, nan}, {2, 2, 3.0}}, partition::block_vector, 2);
  ASSERT_EQ(r.size(), 2u);
  for (const cplx& x : r) EXPECT_TRUE(std::isnan(x.real()) && std::isnan(x.imag())) << x;
}

TEST(ArnoldiRitz, NoStepsGiveNoList) {
  for (int k : {0, -3}) {
    int info = 0;
    ritz_list r = run_arnoldi(3, diagonal({1, 2, 3}), partition::block_vector, k, &info);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(info, -1);
    EXPECT_EQ(psb_get_errstatus(), 0);
  }
}

// A graph of a few hundred nodes with k = n: the two entries of largest
// absolute real part are the two largest eigenvalues of L, the same on every
// process and for every group size and partition.
TEST(ArnoldiRitz, LargestEigenvaluesAgreeAcrossGroupsAndPartitions) {
  const int n = 240;
  const auto t = laplacian(n, random_graph(n, 3 * n, 12345));
  const std::vector<double> ev = dense_eigenvalues(n, t);
  const double top[2] = {ev[n - 1], ev[n - 2]};
  ASSERT_GT(top[0] - top[1], 1e-3 * top[0]);

  int world_rank = 0, world_size = 1;
  MPI_Comm_rank(PETSC_COMM_WORLD, &world_rank);
  MPI_Comm_size(PETSC_COMM_WORLD, &world_size);
  std::vector<double> mine;  // entries k and k-1 of every run of this process
  for (int group : {1, 2, 4}) {
    if (group > world_size) break;
    psb_ctxt_type sub;
    MPI_Comm_split(PETSC_COMM_WORLD, world_rank / group, world_rank, &sub.comm);
    for (partition p : {partition::block_vector, partition::graph, partition::round_robin}) {
      SCOPED_TRACE("group of " + std::to_string(group) + ", partition " +
                   std::to_string(static_cast<int>(p)));
      ritz_list r;
      {
        gspec_test::dist_matrix m;
        gspec_test::make_dist(sub, n, t, p, m);
        int info = -7;
        psb_d_arnoldi(m.a, n, r, m.desc, sub, info);
        EXPECT_EQ(info, 0);
      }
      ASSERT_EQ(static_cast<int>(r.size()), n);
      expect_same_on_every_process(r, sub.comm);
      for (int e = 0; e < 2; ++e) {
        const cplx x = r[n - 1 - e];
        EXPECT_NEAR(x.real(), top[e], 1e-5 * top[e]) << "entry " << n - e;
        EXPECT_NEAR(x.imag(), 0.0, 1e-5 * top[e]);
        mine.push_back(x.real());
      }
    }
    MPI_Comm_free(&sub.comm);
  }
  std::vector<double> all(mine.size() * world_size);
  MPI_Allgather(mine.data(), static_cast<int>(mine.size()), MPI_DOUBLE, all.data(),
                static_cast<int>(mine.size()), MPI_DOUBLE, PETSC_COMM_WORLD);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const double ref = all[i % 2];  // first run of process 0
    EXPECT_NEAR(all[i], ref, 1e-6 * std::fabs(ref)) << "run " << i / 2;
  }
}

// Complete graphs K2, K3, K4 and K5 on 14 nodes, numbered round the
// components in turn (node 0 in K2, node 1 in K3, ...), so that no partition
// keeps a component together.  The spectrum of L is 0 (x4), 2, 3 (x2), 4 (x3)
// and 5 (x4): five distinct values.
std::vector<triplet> four_cliques(int& n) {
  const int sizes[] = {2, 3, 4, 5};
  std::vector<std::vector<int>> comp(4);
  n = 14;
  for (int c = 0, i = 0; i < n; c = (c + 1) % 4)
    if (static_cast<int>(comp[c].size()) < sizes[c]) comp[c].push_back(i++);
  edge_list e;
  for (const auto& c : comp)
    for (std::size_t a = 0; a < c.size(); ++a)
      for (std::size_t b = a + 1; b < c.size(); ++b) e.emplace_back(c[a], c[b]);
  return laplacian(n, e);
}

// Several deflations, each from a fresh direction that must be the same
// vector in the file's numbering whatever the process count and partition.
// The process runs in blocks: the start vector alone (L 1 = 0), then the
// Krylov space of the first fresh vector (one vector per distinct
// eigenvalue: 5 steps), then that of the second fresh vector (the
// multiplicities left: 0, 3, 4 and 5, 4 steps), and so on.  A closed block
// gives exact eigenvalues whatever its fresh vector; the values of the last,
// unfinished block depend on it.  With k = 9 and k = 12 the last block is
// unfinished, so a fresh vector taken in the PETSc numbering (which differs
// from the file's under a non-blockwise owner vector) moves those values far
// beyond rounding.
TEST(ArnoldiDeflation, FreshDirectionsFollowTheFileNumbering) {
  int n = 0;
  const auto t = four_cliques(n);
  const double scale = norm_inf(n, t);
  std::vector<double> distinct = dense_eigenvalues(n, t);
  for (double& x : distinct) x = std::round(x * 1e6) / 1e6;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  ASSERT_EQ(distinct, (std::vector<double>{0.0, 2.0, 3.0, 4.0, 5.0}));

  struct step_case {
    int k, restarts;
  };
  const step_case cases[] = {{9, 2}, {12, 3}};

  int world_rank = 0, world_size = 1;
  MPI_Comm_rank(PETSC_COMM_WORLD, &world_rank);
  MPI_Comm_size(PETSC_COMM_WORLD, &world_size);
  std::vector<double> mine;  // every list of this process, re and im in turn
  int runs = 0;
  for (const step_case& c : cases) {
    for (int group : {1, 2, 4}) {
      if (group > world_size) break;
      psb_ctxt_type sub;
      MPI_Comm_split(PETSC_COMM_WORLD, world_rank / group, world_rank, &sub.comm);
      for (partition p : {partition::block_vector, partition::round_robin, partition::graph}) {
        SCOPED_TRACE("k = " + std::to_string(c.k) + ", group of " + std::to_string(group) +
                     ", partition " + gspec_test::name_of(p));
        gspec_test::dist_matrix m;
        gspec_test::make_dist(sub, n, t, p, m);
        int info = -7;
        {
          arnoldi_matrix_operator op(m.a, m.desc);
          std::vector<psb_d_vect_type> v;
          hessenberg_matrix h;
          const arnoldi_stats st = arnoldi_process(op, c.k, v, h, m.desc, sub, info);
          EXPECT_EQ(st.restarts, c.restarts);
          EXPECT_FALSE(st.exhausted);
          arnoldi_free_basis(v, m.desc, info);
        }
        ritz_list r;
        psb_d_arnoldi(m.a, c.k, r, m.desc, sub, info);
        EXPECT_EQ(info, 0);
        // No early return: every process must reach the collective calls.
        EXPECT_EQ(static_cast<int>(r.size()), c.k);
        r.resize(c.k, cplx(std::numeric_limits<double>::quiet_NaN(), 0.0));
        expect_same_on_every_process(r, sub.comm);
        // The closed blocks: every distinct eigenvalue is in the list (up to
        // the single-precision Hessenberg matrix), and nothing lies outside
        // the spectrum.
        for (double ev : distinct) {
          bool found = false;
          for (const cplx& x : r) found = found || std::abs(x - ev) <= 1e-6 * scale;
          EXPECT_TRUE(found) << "eigenvalue " << ev << " missing";
        }
        for (const cplx& x : r) {
          EXPECT_GE(x.real(), -1e-6 * scale) << x;
          EXPECT_LE(x.real(), 5.0 + 1e-6 * scale) << x;
          EXPECT_NEAR(x.imag(), 0.0, 1e-12 * scale) << x;
        }
        for (const cplx& x : r) {
          mine.push_back(x.real());
          mine.push_back(x.imag());
        }
        ++runs;
      }
      MPI_Comm_free(&sub.comm);
    }
  }
  // Every run of every process against the same run of process 0 in a
  // group of its own under the block partition (the first run of each k).
  std::vector<double> all(mine.size() * world_size);
  MPI_Allgather(mine.data(), static_cast<int>(mine.size()), MPI_DOUBLE, all.data(),
                static_cast<int>(mine.size()), MPI_DOUBLE, PETSC_COMM_WORLD);
  const int per_k = runs / static_cast<int>(std::size(cases));
  for (int proc = 0; proc < world_size; ++proc) {
    std::size_t at = proc * mine.size(), ref = 0;
    for (const step_case& c : cases) {
      for (int run = 0; run < per_k; ++run) {
        double worst = 0.0;
        int worst_entry = 0;
        for (int e = 0; e < 2 * c.k; ++e) {
          const double d = std::fabs(all[at + run * 2 * c.k + e] - all[ref + e]);
          if (!(d <= worst)) worst = d, worst_entry = e / 2 + 1;
        }
        EXPECT_LE(worst, 1e-12 * scale) << "k = " << c.k << ", process " << proc << ", run " << run
                                        << " (group and partition in the order above), "
                                        << "entry " << worst_entry;
      }
      at += per_k * 2 * c.k;
      ref += per_k * 2 * c.k;
    }
  }
}

}  // namespace
