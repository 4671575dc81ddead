// coo_fixture.h - coordinate matrices from (i, j, v) triplets, and back.
//
// Tests state a matrix as 0-based triplets; coo_of stores them, in their
// order, in an m x n coordinate matrix (duplicates and all, for the
// conversions to sort and merge), and entries_of lists what a coordinate
// matrix stores, in storage order.  Both work for any entry type with the
// members i, j and v, so that a test can bring its own comparison.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "psb.h"

namespace gspec_test {

struct triplet {
  int i, j;
  double v;
  bool operator==(const triplet& o) const { return i == o.i && j == o.j && v == o.v; }
  bool operator<(const triplet& o) const { return std::tie(i, j) < std::tie(o.i, o.j); }
};

// One line per entry, for failure messages.
inline std::string show(const std::vector<triplet>& t) {
  std::string s;
  for (const auto& e : t)
    s += "(" + std::to_string(e.i) + "," + std::to_string(e.j) + ") " + std::to_string(e.v) + "\n";
  return s;
}

template <class Entry>
psb::psb_d_coo_sparse_mat coo_of(psb::psb_int m, psb::psb_int n, const std::vector<Entry>& t) {
  psb::psb_d_coo_sparse_mat c;
  psb::psb_d_coo_allocate_mnnz(m, n, c, static_cast<psb::psb_int>(t.size()));
  for (std::size_t k = 0; k < t.size(); ++k) {
    c.ia[k] = t[k].i;
    c.ja[k] = t[k].j;
    c.val[k] = t[k].v;
  }
  psb::d_coo_set_nzeros(static_cast<psb::psb_int>(t.size()), c);
  return c;
}

// For a braced list of triplets.
inline psb::psb_d_coo_sparse_mat coo_of(psb::psb_int m, psb::psb_int n,
                                        const std::vector<triplet>& t) {
  return coo_of<triplet>(m, n, t);
}

template <class Entry = triplet>
std::vector<Entry> entries_of(const psb::psb_d_coo_sparse_mat& c) {
  std::vector<Entry> out;
  for (psb::psb_int k = 0; k < c.nnz; ++k) out.push_back({c.ia[k], c.ja[k], c.val[k]});
  return out;
}

}  // namespace gspec_test
