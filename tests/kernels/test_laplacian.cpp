// np: 1 2 4
// Graph Laplacian: the stored entries of L for small graphs, a generated
// graph against a reference built here, weighted values, and the input left
// alone, under every partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "dense_reference.h"
#include "dist_fixture.h"
#include "psb_kernels.h"

using gspec_test::all_partitions;
using gspec_test::dist_matrix;
using gspec_test::expect_local_shape;
using gspec_test::name_of;
using gspec_test::partition;
using gspec_test::show;
using gspec_test::triplet;

namespace {

// L = D - A from the global triplets: off-diagonal entries negated, one
// diagonal per row holding the sum of the row's off-diagonal values.
std::vector<triplet> reference_laplacian(int n, const std::vector<triplet>& a) {
  std::vector<double> d(n, 0.0);
  std::map<std::pair<int, int>, double> off;
  for (const auto& e : a) {
    if (e.i == e.j) continue;
    d[e.i] += e.v;
    off[{e.i, e.j}] = -e.v;
  }
  std::vector<triplet> l;
  for (const auto& [pos, v] : off) l.push_back({pos.first, pos.second, v});
  for (int i = 0; i < n; ++i) l.push_back({i, i, d[i]});
  std::stable_sort(l.begin(), l.end());
  return l;
}

}  // namespace

TEST(Laplacian, SmallGraphs) {
  const struct {
    const char* name;
    int n;
    std::vector<triplet> a, l;
  } cases[] = {
      {"path 1-2-3",
       3,
       {{0, 1, 1.0}, {1, 0, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}},
       {{0, 0, 1.0},
        {0, 1, -1.0},
        {1, 0, -1.0},
        {1, 1, 2.0},
        {1, 2, -1.0},
        {2, 1, -1.0},
        {2, 2, 1.0}}},
      {"not symmetric",
       3,
       {{0, 1, 1.0}, {1, 2, 1.0}},
       {{0, 0, 1.0}, {0, 1, -1.0}, {1, 1, 1.0}, {1, 2, -1.0}, {2, 2, 0.0}}},
      {"self-loop has no effect",
       2,
       {{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}},
       {{0, 0, 1.0}, {0, 1, -1.0}, {1, 0, -1.0}, {1, 1, 1.0}}},
      {"isolated vertex",
       3,
       {{0, 2, 1.0}, {2, 0, 1.0}},
       {{0, 0, 1.0}, {0, 2, -1.0}, {1, 1, 0.0}, {2, 0, -1.0}, {2, 2, 1.0}}},
      {"no stored entries", 3, {}, {{0, 0, 0.0}, {1, 1, 0.0}, {2, 2, 0.0}}},
  };
  // With 2 or 3 rows on 4 processes some processes own no rows.
  for (const auto& c : cases) {
    ASSERT_EQ(reference_laplacian(c.n, c.a), c.l) << c.name;  // the table itself
    for (partition p : all_partitions) {
      const std::string what = std::string(c.name) + ", " + name_of(p);
      dist_matrix m;
      gspec_test::make_dist(c.n, c.a, p, m);
      psb::psb_dspmat_type l;
      psb::psb_d_laplacian(m.a, l);
      expect_local_shape(l, m.desc, what);
      const std::vector<triplet> got = gspec_test::gather_matrix(l, m.desc);
      EXPECT_EQ(got, c.l) << what << "\n" << show(got);
    }
  }
}

TEST(Laplacian, WeightedValuesAreSummedAsStored) {
  // Row 0: negative weight, negative diagonal.  Row 1: an explicit 0.0 and a
  // self-loop.  Row 2: weights cancel, zero diagonal.
  const std::vector<triplet> a = {{0, 1, 2.5}, {0, 2, -4.0}, {1, 0, 0.0},
                                  {1, 1, 3.0}, {2, 0, 1.5},  {2, 1, -1.5}};
  const std::vector<triplet> want = {{0, 0, -1.5}, {0, 1, -2.5}, {0, 2, 4.0}, {1, 0, -0.0},
                                     {1, 1, 0.0},  {2, 0, -1.5}, {2, 1, 1.5}, {2, 2, 0.0}};
  for (partition p : all_partitions) {
    dist_matrix m;
    gspec_test::make_dist(3, a, p, m);
    psb::psb_dspmat_type l;
    psb::psb_d_laplacian(m.a, l);
    const std::vector<triplet> got = gspec_test::gather_matrix(l, m.desc);
    ASSERT_EQ(got, want) << name_of(p) << "\n" << show(got);
    EXPECT_TRUE(std::signbit(got[3].v)) << name_of(p) << ": stored 0.0 not negated";
    EXPECT_FALSE(std::signbit(got[7].v)) << name_of(p);
  }
}

TEST(Laplacian, GeneratedGraphMatchesReferenceUnderEveryPartition) {
  // Directed, integer weights (so every sum is exact), self-loops, isolated
  // vertices and rows with entries only in distant columns.
  const int n = 500;
  std::vector<triplet> a;
  gspec_test::lcg g(2024);
  auto next = [&g]() { return static_cast<int>(g.next()); };
  std::map<std::pair<int, int>, double> e;
  for (int k = 0; k < 6 * n; ++k) {
    const int i = next() % n, j = next() % n;
    if (i % 37 == 5 || j % 37 == 5) continue;  // isolated vertices
    e[{i, j}] = static_cast<double>(next() % 9 - 3);
  }
  for (int i = 0; i < n; i += 11) e[{i, i}] = 2.0;
  for (const auto& [pos, v] : e) a.push_back({pos.first, pos.second, v});
  const std::vector<triplet> want = reference_laplacian(n, a);

  psb::psb_dspmat_type l;  // reused: emptied on entry at every call
  for (partition p : all_partitions) {
    dist_matrix m;
    gspec_test::make_dist(n, a, p, m);
    const std::vector<triplet> a_before = gspec_test::gather_matrix(m.a, m.desc);
    psb::psb_d_laplacian(m.a, l);
    expect_local_shape(l, m.desc, name_of(p));
    EXPECT_EQ(gspec_test::gather_matrix(l, m.desc), want) << name_of(p);
    EXPECT_EQ(gspec_test::gather_matrix(m.a, m.desc), a_before) << name_of(p) << ": A changed";
  }
}
