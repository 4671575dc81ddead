// np: 1 2 4
// Diagonal shift: zero shifts copy, other shifts (NaN included) give every
// row a diagonal entry, halo entries and the input stay as they were, under
// every partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "dist_fixture.h"
#include "psb_kernels.h"

using gspec_test::all_partitions;
using gspec_test::dist_matrix;
using gspec_test::name_of;
using gspec_test::partition;
using gspec_test::show;
using gspec_test::triplet;

namespace {

// A - sigma I for a non-zero sigma: every row gets a diagonal entry.
std::vector<triplet> reference_shift(int n, const std::vector<triplet>& a, double sigma) {
  std::map<std::pair<int, int>, double> b;
  for (const auto& e : a) b[{e.i, e.j}] = e.v;
  for (int i = 0; i < n; ++i) {
    auto it = b.find({i, i});
    if (it == b.end())
      b[{i, i}] = -sigma;
    else
      it->second += -sigma;
  }
  std::vector<triplet> t;
  for (const auto& [pos, v] : b) t.push_back({pos.first, pos.second, v});
  return t;
}

struct shifted {
  std::vector<triplet> a_before, a_after, b;
};

// Distributes A, shifts it into `b` and gathers everything back.
shifted shift(int n, const std::vector<triplet>& a, partition p, double sigma,
              psb::psb_dspmat_type& b) {
  dist_matrix m;
  gspec_test::make_dist(n, a, p, m);
  shifted r;
  r.a_before = gspec_test::gather_matrix(m.a, m.desc);
  psb::psb_d_csshift(m.a, b, sigma);
  gspec_test::expect_local_shape(b, m.desc);
  r.b = gspec_test::gather_matrix(b, m.desc);
  r.a_after = gspec_test::gather_matrix(m.a, m.desc);
  return r;
}

shifted shift(int n, const std::vector<triplet>& a, partition p, double sigma) {
  psb::psb_dspmat_type b;
  return shift(n, a, p, sigma, b);
}

// 40 rows: entries reaching far columns (halo entries under every
// partition), diagonals on every third row only, one empty row.
std::vector<triplet> banded() {
  std::map<std::pair<int, int>, double> e;
  for (int i = 0; i < 40; ++i) {
    if (i == 17) continue;
    if (i % 3 == 0) e[{i, i}] = 1.0 + i;
    e[{i, (i + 13) % 40}] = -2.0;
    if ((i * 7 + 1) % 40 != i) e.emplace(std::make_pair(i, (i * 7 + 1) % 40), 0.25 * i);
  }
  std::vector<triplet> t;
  for (const auto& [pos, v] : e) t.push_back({pos.first, pos.second, v});
  return t;
}

const double not_a_number = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(Csshift, ZeroShiftCopiesWithoutAddingDiagonals) {
  const std::vector<triplet> a = banded();
  psb::psb_dspmat_type b;  // reused: emptied on entry at every call
  for (double sigma : {0.0, -0.0}) {
    for (partition p : all_partitions) {
      shifted r = shift(40, a, p, sigma, b);
      EXPECT_EQ(r.b, r.a_before) << "sigma " << sigma << ", " << name_of(p);
      EXPECT_EQ(r.a_after, r.a_before) << name_of(p) << ": A changed";
    }
  }
}

TEST(Csshift, NonZeroShiftMatchesReference) {
  // Exactly representable sums, so the comparison is exact.  Off-diagonal
  // entries, halo columns included, are A's.
  const std::vector<triplet> a = banded();
  for (double sigma : {0.5, -3.0, 1e-300}) {
    const std::vector<triplet> want = reference_shift(40, a, sigma);
    for (partition p : all_partitions) {
      shifted r = shift(40, a, p, sigma);
      EXPECT_EQ(r.b, want) << "sigma " << sigma << ", " << name_of(p) << "\n" << show(r.b);
      EXPECT_EQ(r.a_after, r.a_before) << name_of(p) << ": A changed";
    }
  }
}

TEST(Csshift, SmallMatrices) {
  const struct {
    const char* name;
    int n;
    std::vector<triplet> a;
    double sigma;
    std::vector<triplet> b;
  } cases[] = {
      {"2x2, sigma 2",
       2,
       {{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}},
       2.0,
       {{0, 0, -1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, -2.0}}},
      {"stored diagonal equal to sigma",
       3,
       {{0, 0, 1.5}, {0, 2, 1.0}, {1, 1, 1.5}, {2, 0, 1.0}},
       1.5,
       {{0, 0, 0.0}, {0, 2, 1.0}, {1, 1, 0.0}, {2, 0, 1.0}, {2, 2, -1.5}}},
      {"no stored entries", 3, {}, 0.25, {{0, 0, -0.25}, {1, 1, -0.25}, {2, 2, -0.25}}},
      {"no stored entries, sigma 0", 3, {}, 0.0, {}},
  };
  // With 2 or 3 rows on 4 processes some processes own no rows.
  for (const auto& c : cases) {
    for (partition p : all_partitions) {
      shifted r = shift(c.n, c.a, p, c.sigma);
      EXPECT_EQ(r.b, c.b) << c.name << ", " << name_of(p) << "\n" << show(r.b);
    }
  }
}

TEST(Csshift, NaNShiftGivesEveryRowANaNDiagonal) {
  const std::vector<triplet> a = banded();
  for (partition p : all_partitions) {
    shifted r = shift(40, a, p, not_a_number);
    std::vector<triplet> off, want_off;
    std::vector<int> diag_rows;
    for (const auto& e : r.b) {
      if (e.i == e.j) {
        EXPECT_TRUE(std::isnan(e.v)) << name_of(p) << " row " << e.i;
        diag_rows.push_back(e.i);
      } else {
        off.push_back(e);
      }
    }
    for (const auto& e : a)
      if (e.i != e.j) want_off.push_back(e);
    EXPECT_EQ(off, want_off) << name_of(p);
    ASSERT_EQ(diag_rows.size(), 40u) << name_of(p);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(diag_rows[i], i) << name_of(p);
  }
}

TEST(Csshift, IsolatedVertexOfLaplacianGetsMinusSigma) {
  // Vertex 1 is isolated: its Laplacian row holds only the diagonal 0.0.
  const std::vector<triplet> a = {{0, 2, 1.0}, {2, 0, 1.0}};
  const std::vector<triplet> want = {
      {0, 0, 0.25}, {0, 2, -1.0}, {1, 1, -0.75}, {2, 0, -1.0}, {2, 2, 0.25}};
  for (partition p : all_partitions) {
    dist_matrix m;
    gspec_test::make_dist(3, a, p, m);
    psb::psb_dspmat_type l, b;
    psb::psb_d_laplacian(m.a, l);
    psb::psb_d_csshift(l, b, 0.75);
    EXPECT_EQ(gspec_test::gather_matrix(b, m.desc), want) << name_of(p);
  }
}
