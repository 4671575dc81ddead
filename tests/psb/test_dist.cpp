// np: 1 2 4
// Row distribution of a global matrix: the block partition rule, the graph
// partition, and dmatdist under every kind of owner assignment (blockwise or
// not), checked against the global matrix in file numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dist_fixture.h"
#include "psb.h"

using namespace psb;
using gspec_test::gather_matrix;
using gspec_test::gather_vector;
using gspec_test::triplet;

namespace {

int rank() {
  int iam = 0, np = 0;
  psb_info(gspec_test::world(), iam, np);
  return iam;
}

int nprocs() {
  int iam = 0, np = 0;
  psb_info(gspec_test::world(), iam, np);
  return np;
}

// ---------------------------------------------------------------------------
// part_block
// ---------------------------------------------------------------------------
struct block_case {
  int m, np;
  std::vector<int> owners;  // of rows 1..m
};

TEST(PartBlock, OwnersOfEveryRow) {
  const block_case cases[] = {
      {10, 4, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
      {9, 4, {0, 0, 0, 1, 1, 1, 2, 2, 2}},  // process 3 owns nothing
      {3, 4, {0, 1, 2}},
      {4, 4, {0, 1, 2, 3}},
      {5, 2, {0, 0, 0, 1, 1}},
      {6, 1, {0, 0, 0, 0, 0, 0}},
      {1, 4, {0}},
      {7, 3, {0, 0, 0, 1, 1, 1, 2}},
      {13, 5, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4}},
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    for (int row = 1; row <= c.m; ++row) {
      std::vector<int> pv(c.np, -1);
      int nv = -1;
      part_block(row, c.m, c.np, pv, nv);
      EXPECT_EQ(nv, 1) << c.m << " rows on " << c.np;
      got.push_back(pv[0]);
    }
    EXPECT_EQ(got, c.owners) << c.m << " rows on " << c.np;
  }
  // An empty owner list gets room for the one owner.
  std::vector<int> pv;
  int nv = 0;
  part_block(10, 10, 4, pv, nv);
  ASSERT_EQ(pv.size(), 1u);
  EXPECT_EQ(pv[0], 3);
  EXPECT_EQ(nv, 1);
}

// ---------------------------------------------------------------------------
// Fixture matrices.
// ---------------------------------------------------------------------------

// A nonsymmetric n x n matrix with distinct integer values, an explicitly
// stored zero and a row with no entries.
std::vector<triplet> fixture_matrix(int n) {
  std::map<std::pair<int, int>, double> e;
  const int empty_row = n / 2;
  for (int i = 0; i < n; ++i) {
    if (i == empty_row) continue;
    e[{i, i}] = 100 + i;
    e[{i, (i + 2) % n}] = -(i + 1);
    e[{i, (3 * i + 1) % n}] = 7 + 2 * i;
  }
  if (n > 1) e[{0, n - 1}] = 0.0;  // explicit zero
  if (n > 2) e[{n - 1, empty_row}] = 55;
  std::vector<triplet> out;
  for (const auto& [pos, v] : e) out.push_back({pos.first, pos.second, v});
  return out;  // sorted by (row, column)
}

// 5-point Laplacian pattern of an nx x ny grid (values distinct per row).
std::vector<triplet> grid_matrix(int nx, int ny) {
  std::vector<triplet> t;
  auto id = [nx](int x, int y) { return y * nx + x; };
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const int i = id(x, y);
      if (y > 0) t.push_back({i, id(x, y - 1), -1});
      if (x > 0) t.push_back({i, id(x - 1, y), -2});
      t.push_back({i, i, 4.0 + (i % 11)});
      if (x + 1 < nx) t.push_back({i, id(x + 1, y), -3});
      if (y + 1 < ny) t.push_back({i, id(x, y + 1), -4});
    }
  return t;
}

// Global matrix in CSR on process 0 (empty elsewhere), built the way the
// readers build it.
psb_dspmat_type global_csr(int n, const std::vector<triplet>& t) {
  psb_dspmat_type g;
  if (rank() != 0) return g;
  // Reversed, so that the conversion has to sort.
  psb_d_coo_sparse_mat coo = gspec_test::coo_of(n, n, std::vector<triplet>(t.rbegin(), t.rend()));
  psb_d_mv_from(g, coo);
  int info = 0;
  psb_d_cscnv_ip(g, info, "CSR");
  EXPECT_EQ(info, 0);
  EXPECT_EQ(g.state(), psb_dspmat_type::kind::csr);
  return g;
}

// A partition function that deals rows out from the last process backwards:
// owners descend, so the rows must be renumbered.
void part_reverse(psb_int row, psb_int m, int np, std::vector<int>& pv, int& nv) {
  part_block(row, m, np, pv, nv);
  pv[0] = np - 1 - pv[0];
}

enum class kind { block_vector, block_function, graph, round_robin, reverse_function };

const char* name_of(kind k) {
  switch (k) {
    case kind::block_vector:
      return "block owner vector";
    case kind::block_function:
      return "block partition function";
    case kind::graph:
      return "graph partition";
    case kind::round_robin:
      return "round-robin owner vector";
    case kind::reverse_function:
      return "reversed partition function";
  }
  return "?";
}

struct distributed {
  psb_dspmat_type a;
  psb_desc_type desc;
  psb_d_vect_type b;
  std::vector<int> owner;  // owner of every file row, as the partition chose it
};

// Distribute the global matrix with the right-hand side b_glob under `k`.
void distribute(int n, const std::vector<triplet>& t, kind k, const std::vector<double>& b_glob,
                distributed& out) {
  const int np = nprocs();
  psb_dspmat_type g = global_csr(n, t);
  auto ctxt = gspec_test::world();
  int info = -7;
  out.owner.assign(n, 0);
  std::vector<int> pv(np);
  int nv = 0;
  switch (k) {
    case kind::block_vector:
    case kind::block_function:
      for (int i = 0; i < n; ++i) {
        part_block(i + 1, n, np, pv, nv);
        out.owner[i] = pv[0];
      }
      break;
    case kind::reverse_function:
      for (int i = 0; i < n; ++i) {
        part_reverse(i + 1, n, np, pv, nv);
        out.owner[i] = pv[0];
      }
      break;
    case kind::round_robin:
      for (int i = 0; i < n; ++i) out.owner[i] = i % np;
      break;
    case kind::graph: {
      psb_mtpart part;
      if (rank() == 0) d_mat_build_mtpart(g, np, part);
      distr_mtpart(0, ctxt, part);
      std::vector<int> ivg;
      getv_mtpart(part, ivg);
      out.owner = ivg;
      break;
    }
  }
  if (k == kind::block_function)
    dmatdist(g, out.a, ctxt, out.desc, b_glob, out.b, info, part_block, nullptr, "CSR  ");
  else if (k == kind::reverse_function)
    dmatdist(g, out.a, ctxt, out.desc, b_glob, out.b, info, part_reverse, nullptr, "CSR  ");
  else
    dmatdist(g, out.a, ctxt, out.desc, b_glob, out.b, info, nullptr, &out.owner, "CSR  ");
  EXPECT_EQ(info, 0);
}

std::vector<double> distinct_rhs(int n) {
  std::vector<double> b(n);
  for (int i = 0; i < n; ++i) b[i] = (i % 2 ? -1.0 : 1.0) * (0.25 + 1.5 * i);
  return b;
}

// y = A x in file numbering (exact for the integer data used here).
std::vector<double> serial_product(int n, const std::vector<triplet>& t,
                                   const std::vector<double>& x) {
  std::vector<double> y(n, 0.0);
  for (const auto& e : t) y[e.i] += e.v * x[e.j];
  return y;
}

// x placed by file row: local row i holds xg[file row of i].
void place_by_file_row(psb_d_vect_type& x, const psb_desc_type& d, const std::vector<double>& xg) {
  std::vector<double> loc(d.n_local);
  for (psb_int i = 0; i < d.n_local; ++i) loc[i] = xg[d.file_row(d.first_row + i)];
  psb_d_set_local_values(x, loc);
}

std::vector<int> allgather_int(int v) {
  std::vector<int> all(nprocs());
  MPI_Allgather(&v, 1, MPI_INT, all.data(), 1, MPI_INT, PETSC_COMM_WORLD);
  return all;
}

// Everything a distribution must give, for one matrix and one partition.
void check_distribution(int n, const std::vector<triplet>& t, kind k) {
  SCOPED_TRACE(std::string(name_of(k)) + ", " + std::to_string(n) + " rows");
  const int iam = rank(), np = nprocs();
  const std::vector<double> b_glob = distinct_rhs(n);
  distributed d;
  distribute(n, t, k, b_glob, d);
  const psb_desc_type& desc = d.desc;

  // Descriptor: ranges cover 0..n, this process's share is its range.
  ASSERT_EQ(desc.ranges.size(), static_cast<std::size_t>(np + 1));
  EXPECT_EQ(desc.ranges.front(), 0);
  EXPECT_EQ(desc.ranges.back(), n);
  EXPECT_TRUE(std::is_sorted(desc.ranges.begin(), desc.ranges.end()));
  EXPECT_EQ(desc.n_global, n);
  EXPECT_EQ(desc.first_row, desc.ranges[iam]);
  EXPECT_EQ(desc.n_local, desc.ranges[iam + 1] - desc.ranges[iam]);
  const std::vector<int> shares = allgather_int(desc.n_local);
  int total = 0;
  for (int s : shares) total += s;
  EXPECT_EQ(total, n);
  EXPECT_EQ(psb_d_get_nrows(d.a), desc.n_local);
  EXPECT_EQ(psb_d_get_ncols(d.a), n);

  // The owner vector is the same everywhere, and every process holds
  // exactly the rows the partition gave it, in file order.
  std::vector<int> owner0 = d.owner;
  MPI_Bcast(owner0.data(), n, MPI_INT, 0, PETSC_COMM_WORLD);
  EXPECT_EQ(d.owner, owner0);
  std::vector<int> mine;
  for (int f = 0; f < n; ++f)
    if (d.owner[f] == iam) mine.push_back(f);
  std::vector<int> held;
  for (psb_int i = 0; i < desc.n_local; ++i) held.push_back(desc.file_row(desc.first_row + i));
  EXPECT_EQ(held, mine);
  if (!desc.to_petsc.empty()) {
    ASSERT_EQ(desc.to_petsc.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(desc.to_file.size(), static_cast<std::size_t>(n));
    for (int f = 0; f < n; ++f) EXPECT_EQ(desc.to_file[desc.to_petsc[f]], f);
  }

  // The matrix, entry for entry (explicit zero and empty row included).
  std::vector<triplet> expected = t;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(gather_matrix(d.a, desc), expected);

  // The right-hand side, by file row.
  EXPECT_EQ(gather_vector(d.b, desc), b_glob);

  // A x against the serial product in file numbering.
  std::vector<double> xg(n);
  for (int i = 0; i < n; ++i) xg[i] = 3 * i + 1 - (i % 3 == 0 ? 2 * n : 0);
  psb_d_vect_type x, y;
  int info = -1;
  psb_dalloc_vect(x, desc, info);
  ASSERT_EQ(info, 0);
  psb_dalloc_vect(y, desc, info);
  ASSERT_EQ(info, 0);
  place_by_file_row(x, desc, xg);
  psb_dspmv_vect(1.0, d.a, x, 0.0, y, desc, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(gather_vector(y, desc), serial_product(n, t, xg));
}

class Dmatdist : public ::testing::TestWithParam<kind> {};

TEST_P(Dmatdist, MatrixVectorAndProductMatchTheGlobalOnes) {
  for (int n : {1, 3, 9, 10, 23}) check_distribution(n, fixture_matrix(n), GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllPartitions, Dmatdist,
                         ::testing::Values(kind::block_vector, kind::block_function, kind::graph,
                                           kind::round_robin, kind::reverse_function),
                         [](const auto& info) {
                           switch (info.param) {
                             case kind::block_vector:
                               return std::string("BlockVector");
                             case kind::block_function:
                               return std::string("BlockFunction");
                             case kind::graph:
                               return std::string("Graph");
                             case kind::round_robin:
                               return std::string("RoundRobin");
                             case kind::reverse_function:
                               return std::string("ReverseFunction");
                           }
                           return std::string("Unknown");
                         });

// The shares the block rule must give (the edge cases of the partition).
TEST(Dmatdist, BlockSharesIncludingAnEmptyProcess) {
  const int iam = rank(), np = nprocs();
  for (int n : {3, 9, 10}) {
    SCOPED_TRACE(std::to_string(n) + " rows");
    distributed d;
    distribute(n, fixture_matrix(n), kind::block_function, distinct_rhs(n), d);
    const int nb = (n + np - 1) / np;
    const int expected = std::max(0, std::min(n, (iam + 1) * nb) - std::min(n, iam * nb));
    EXPECT_EQ(d.desc.n_local, expected);
    EXPECT_EQ(d.desc.first_row, std::min(n, iam * nb));
    EXPECT_TRUE(d.desc.to_petsc.empty()) << "block owners need no renumbering";
  }
  if (np == 4) {
    distributed d;
    distribute(9, fixture_matrix(9), kind::block_vector, distinct_rhs(9), d);
    EXPECT_EQ(d.desc.ranges, (std::vector<psb_int>{0, 3, 6, 9, 9}));
    distribute(3, fixture_matrix(3), kind::round_robin, distinct_rhs(3), d);
    EXPECT_EQ(d.desc.ranges, (std::vector<psb_int>{0, 1, 2, 3, 3}));
  }
}

// Distributing again into the same objects (as a staged run does) replaces
// the matrix, the descriptor and the vector.
TEST(Dmatdist, RedistributionReplacesEverything) {
  distributed d;
  distribute(23, fixture_matrix(23), kind::round_robin, distinct_rhs(23), d);
  const std::vector<triplet> t = fixture_matrix(10);
  const std::vector<double> b = distinct_rhs(10);
  distribute(10, t, kind::block_vector, b, d);
  EXPECT_EQ(d.desc.n_global, 10);
  EXPECT_TRUE(d.desc.to_petsc.empty());
  EXPECT_EQ(gather_matrix(d.a, d.desc), t);
  EXPECT_EQ(gather_vector(d.b, d.desc), b);
}

// Compressed rows are the one storage of a distributed matrix: the format is
// taken without regard to case and trailing blanks, and any other one is
// refused on every process alike, with nothing built.
TEST(Dmatdist, StorageFormat) {
  const std::vector<triplet> t = fixture_matrix(7);
  const std::vector<double> b = distinct_rhs(7);
  auto ctxt = gspec_test::world();
  for (const char* format : {"csr", "CSR  "}) {
    psb_dspmat_type g = global_csr(7, t), a;
    psb_desc_type desc;
    psb_d_vect_type v;
    int info = -7;
    dmatdist(g, a, ctxt, desc, b, v, info, part_block, nullptr, format);
    EXPECT_EQ(info, 0) << format;
    EXPECT_EQ(gather_matrix(a, desc), t) << format;
    psb_cdfree(desc, info);
  }
  psb_dspmat_type g = global_csr(7, t), a;
  psb_desc_type desc;
  psb_d_vect_type v;
  int info = 0;
  ::testing::internal::CaptureStderr();
  dmatdist(g, a, ctxt, desc, b, v, info, part_block, nullptr, "COO  ");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  EXPECT_FALSE(a.is_distributed());
  EXPECT_FALSE(v.allocated());
  EXPECT_NE(err.find("unknown storage format \"COO  \""), std::string::npos) << err;
  EXPECT_EQ(psb_get_errstatus(), 0);  // reported and dropped, nothing left pending
}

// METIS on a graph of a few thousand nodes: the same owner vector on every
// process, every process gets rows, and the distributed matrix is exact.
TEST(GraphPartition, LargeGridGivesEveryProcessRows) {
  const int nx = 60, ny = 50, n = nx * ny;
  const std::vector<triplet> t = grid_matrix(nx, ny);
  const int np = nprocs();
  distributed d;
  distribute(n, t, kind::graph, distinct_rhs(n), d);
  ASSERT_EQ(d.owner.size(), static_cast<std::size_t>(n));
  std::vector<int> owner0 = d.owner;
  MPI_Bcast(owner0.data(), n, MPI_INT, 0, PETSC_COMM_WORLD);
  EXPECT_EQ(d.owner, owner0) << "owner vectors differ between processes";
  std::vector<int> per(np, 0);
  for (int p : d.owner) {
    ASSERT_GE(p, 0);
    ASSERT_LT(p, np);
    ++per[p];
  }
  for (int p = 0; p < np; ++p) {
    EXPECT_GT(per[p], 0) << "process " << p << " got no rows";
    EXPECT_EQ(d.desc.ranges[p + 1] - d.desc.ranges[p], per[p]);
  }
  EXPECT_GT(allgather_int(d.desc.n_local)[0], 0);
  check_distribution(n, t, kind::graph);
}

}  // namespace
