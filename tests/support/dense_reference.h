// dense_reference.h - generated graphs and dense LAPACK references for the
// kernel tests.
//
// Everything here is serial and deterministic: every process builds the same
// graph from the same seed and computes the same reference.
#pragma once

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "dist_fixture.h"

namespace gspec_test {

// Deterministic pseudo-random numbers, the same on every process.
struct lcg {
  std::uint64_t s;
  explicit lcg(std::uint64_t seed) : s(seed) {}
  std::uint64_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return s >> 33;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

using edge_list = std::vector<std::pair<int, int>>;

// L = D - A of an undirected graph with unit weights, sorted.
inline std::vector<triplet> laplacian(int n, const edge_list& edges) {
  std::vector<double> deg(n, 0.0);
  std::vector<triplet> t;
  for (auto [i, j] : edges) {
    t.push_back({i, j, -1.0});
    t.push_back({j, i, -1.0});
    deg[i] += 1.0;
    deg[j] += 1.0;
  }
  for (int i = 0; i < n; ++i) t.push_back({i, i, deg[i]});
  std::sort(t.begin(), t.end());
  return t;
}

// A connected graph: a path through the nodes plus `extra` random edges.
inline edge_list random_graph(int n, int extra, std::uint64_t seed) {
  std::set<std::pair<int, int>> s;
  for (int i = 0; i + 1 < n; ++i) s.emplace(i, i + 1);
  lcg g(seed);
  while (static_cast<int>(s.size()) < n - 1 + extra) {
    int i = g.below(n), j = g.below(n);
    if (i == j) continue;
    s.emplace(std::min(i, j), std::max(i, j));
  }
  return edge_list(s.begin(), s.end());
}

// The n x n matrix of the triplets, column-major, repeated entries summed.
inline std::vector<double> dense(int n, const std::vector<triplet>& t) {
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (const auto& e : t) a[e.i + static_cast<std::size_t>(e.j) * n] += e.v;
  return a;
}

// Eigenvalues of a symmetric matrix, ascending (LAPACK dsyev).
inline std::vector<double> dense_eigenvalues(int n, const std::vector<triplet>& t) {
  std::vector<double> a = dense(n, t), w(n);
  EXPECT_EQ(LAPACKE_dsyev(LAPACK_COL_MAJOR, 'N', 'U', n, a.data(), n, w.data()), 0);
  return w;
}

}  // namespace gspec_test
