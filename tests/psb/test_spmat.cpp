// np: 1 2 4
// Sparse matrices: the coordinate working copy of a distributed matrix
// (local rows, global columns, first_row), changed and handed back to PETSc;
// and the serial storage round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dist_fixture.h"
#include "psb.h"

using namespace psb;
using gspec_test::coo_of;
using gspec_test::entries_of;
using gspec_test::gather_matrix;
using gspec_test::gather_vector;
using gspec_test::partition;
using gspec_test::triplet;

namespace {

int nprocs() {
  int np = 1;
  MPI_Comm_size(PETSC_COMM_WORLD, &np);
  return np;
}

// Distinct values, an explicit zero, rows with and without a diagonal entry,
// and a row with no entries.
std::vector<triplet> fixture(int n) {
  std::map<std::pair<int, int>, double> e;
  for (int i = 0; i < n; ++i) {
    if (i == n / 2) continue;              // empty row
    if (i % 3 != 1) e[{i, i}] = 10.0 + i;  // some rows keep a diagonal
    e[{i, (i + 1) % n}] = -(1.0 + i);
    e[{i, (n - 1 - i)}] = 0.5 * (i + 3);
  }
  if (n > 2) e[{n - 1, 0}] = 0.0;  // explicit zero
  std::vector<triplet> t;
  for (const auto& [p, v] : e) t.push_back({p.first, p.second, v});
  return t;
}

// The fixture plus the identity, merged.
std::vector<triplet> plus_identity(int n, const std::vector<triplet>& t) {
  std::map<std::pair<int, int>, double> e;
  for (const auto& x : t) e[{x.i, x.j}] += x.v;
  // Adds to a stored diagonal or creates a missing one, since a new map element starts at 0. For n
  // = 3 the diagonal becomes 11, 1 and 13, so the empty row gains an entry.
  for (int i = 0; i < n; ++i) e[{i, i}] += 1.0;
  std::vector<triplet> out;
  for (const auto& [p, v] : e) out.push_back({p.first, p.second, v});
  return out;
}

// Reference product computed on one process from the global triplets. Matrix values are multiples
// of 0.5 and the vectors hold small integers, so the sums are exact in any order and can be
// compared with ==.
std::vector<double> product(int n, const std::vector<triplet>& t, const std::vector<double>& x) {
  std::vector<double> y(n, 0.0);
  for (const auto& e : t) y[e.i] += e.v * x[e.j];
  return y;
}

class DistributedCopy : public ::testing::TestWithParam<partition> {};

// cp_to, append the diagonal, fix with the add policy, mv_from into a new
// matrix, cscnv: the new matrix is A + I, the original is still A.
TEST_P(DistributedCopy, AppendDiagonalAndConvertBack) {
  for (int n : {3, 10, 23}) {
    SCOPED_TRACE(std::to_string(n) + " rows");
    const std::vector<triplet> t = fixture(n);
    gspec_test::dist_matrix d;
    gspec_test::make_dist(n, t, GetParam(), d);
    const psb_desc_type& desc = d.desc;

    psb_d_coo_sparse_mat coo;
    psb_d_cp_to(d.a, coo);
    EXPECT_TRUE(coo.local_rows);
    EXPECT_EQ(coo.m, desc.n_local);
    EXPECT_EQ(coo.n, n);
    EXPECT_EQ(coo.first_row, desc.first_row);
    // Local rows, global (PETSc) columns.
    for (psb_int k = 0; k < coo.nnz; ++k) {
      ASSERT_GE(coo.ia[k], 0);
      ASSERT_LT(coo.ia[k], coo.m);
      ASSERT_GE(coo.ja[k], 0);
      ASSERT_LT(coo.ja[k], n);
    }
    // The copy says it is sorted, and its consumers (the Laplacian) rely on
    // that: rows in order, columns strictly increasing within a row, whatever
    // order the partition renumbered the columns into.
    EXPECT_TRUE(coo.sorted);
    for (psb_int k = 1; k < coo.nnz; ++k)
      EXPECT_TRUE(coo.ia[k - 1] < coo.ia[k] ||
                  (coo.ia[k - 1] == coo.ia[k] && coo.ja[k - 1] < coo.ja[k]))
          << "entries " << k - 1 << " and " << k << " out of order";
    long long local_nz = coo.nnz, total_nz = 0;
    MPI_Allreduce(&local_nz, &total_nz, 1, MPI_LONG_LONG, MPI_SUM, desc.comm);
    EXPECT_EQ(total_nz, static_cast<long long>(t.size())) << "the explicit zero must be kept";
    EXPECT_EQ(psb_d_get_nzeros(d.a), coo.nnz);

    const psb_int nz = coo.nnz;
    psb_d_coo_reallocate_nz(nz + coo.m, coo);
    for (psb_int i = 0; i < coo.m; ++i) {
      coo.ia[nz + i] = i;
      coo.ja[nz + i] = coo.diag_col(i);
      coo.val[nz + i] = 1.0;
    }
    d_coo_set_nzeros(nz + coo.m, coo);
    psb_base_set_dupl(psb_dupl_add, coo);
    int info = -1;
    psb_d_fix_coo(coo, info);
    EXPECT_EQ(info, 0);

    psb_dspmat_type b;
    psb_d_mv_from(b, coo);
    EXPECT_EQ(coo.nnz, 0) << "the working copy is left empty";
    psb_d_cscnv_ip(b, info, "csr  ");
    EXPECT_EQ(info, 0);
    ASSERT_TRUE(b.is_distributed());
    EXPECT_EQ(psb_d_get_nrows(b), desc.n_local);
    EXPECT_EQ(psb_d_get_ncols(b), n);

    const std::vector<triplet> expected = plus_identity(n, t);
    EXPECT_EQ(gather_matrix(b, desc), expected);
    std::vector<triplet> orig = t;
    std::sort(orig.begin(), orig.end());
    EXPECT_EQ(gather_matrix(d.a, desc), orig) << "the original changed";

    // Both matrices multiply as they should, in the same layout.
    std::vector<double> xg(n);
    for (int i = 0; i < n; ++i) xg[i] = 1.0 + 2 * i - (i % 2) * 3 * n;
    psb_d_vect_type x, y;
    psb_dalloc_vect(x, desc, info);
    psb_dalloc_vect(y, desc, info);
    std::vector<double> loc(desc.n_local);
    for (psb_int i = 0; i < desc.n_local; ++i) loc[i] = xg[desc.file_row(desc.first_row + i)];
    psb_d_set_local_values(x, loc);
    psb_dspmv_vect(1.0, b, x, 0.0, y, desc, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(gather_vector(y, desc), product(n, expected, xg));
    psb_dspmv_vect(1.0, d.a, x, 0.0, y, desc, info);
    EXPECT_EQ(gather_vector(y, desc), product(n, t, xg));
  }
}

// Moving the changed copy back into the matrix it came from.
TEST_P(DistributedCopy, MoveBackIntoTheSameMatrix) {
  const int n = 10;
  const std::vector<triplet> t = fixture(n);
  gspec_test::dist_matrix d;
  gspec_test::make_dist(n, t, GetParam(), d);
  psb_d_coo_sparse_mat coo;
  psb_d_cp_to(d.a, coo);
  // Only values change. Positions stay unique, so no duplicate policy or fix is needed before
  // moving back.
  for (psb_int k = 0; k < coo.nnz; ++k) coo.val[k] *= 2.0;
  // The target still holds the matrix the copy came from, so the move has to replace it, not add
  // to it.
  psb_d_mv_from(d.a, coo);
  int info = -1;
  psb_d_cscnv_ip(d.a, info, "CSR");
  EXPECT_EQ(info, 0);
  std::vector<triplet> expected = t;
  for (auto& e : expected) e.v *= 2.0;
  // The fixture is already sorted by row and column, so it can be compared without sorting.
  EXPECT_EQ(gather_matrix(d.a, d.desc), expected);
}

INSTANTIATE_TEST_SUITE_P(Partitions, DistributedCopy,
                         ::testing::Values(partition::block_vector, partition::block_function,
                                           partition::graph, partition::round_robin),
                         [](const auto& info) {
                           switch (info.param) {
                             case partition::block_vector:
                               return std::string("BlockVector");
                             case partition::block_function:
                               return std::string("BlockFunction");
                             case partition::graph:
                               return std::string("Graph");
                             case partition::round_robin:
                               return std::string("RoundRobin");
                           }
                           return std::string("Unknown");
                         });

// A process that owns no rows (3 rows on 4 processes) takes part in the
// round trip with an empty copy.
TEST(DistributedCopyEdge, ProcessWithoutRows) {
  const int n = 3;
  const std::vector<triplet> t = fixture(n);
  gspec_test::dist_matrix d;
  gspec_test::make_dist(n, t, partition::block_function, d);
  psb_d_coo_sparse_mat coo;
  psb_d_cp_to(d.a, coo);
  // The last process is without rows only in the run with 4 processes. With 1 or 2 the check is
  // skipped and the round trip still runs.
  if (nprocs() == 4) {
    int iam = 0;
    MPI_Comm_rank(PETSC_COMM_WORLD, &iam);
    if (iam == 3) {
      EXPECT_EQ(coo.m, 0);
      EXPECT_EQ(coo.nnz, 0);
    }
  }
  psb_dspmat_type b;
  // From here on every process makes the same calls, including one without rows, since gathering
  // the matrix needs all of them.
  psb_d_mv_from(b, coo);
  int info = -1;
  psb_d_cscnv_ip(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(gather_matrix(b, d.desc), t);
}

// ---------------------------------------------------------------------------
// Serial storage (every process on its own).
// ---------------------------------------------------------------------------
TEST(SerialMatrix, CoordinateToCsrAndBack) {
  // 4 x 5, unsorted, a duplicate (overwrite: the later one stays), an empty
  // row and an explicit zero.
  const std::vector<triplet> in = {{2, 4, 1.0}, {0, 1, 2.0}, {2, 0, 0.0},
                                   {0, 1, 3.0}, {3, 3, 4.0}, {0, 0, 5.0}};
  psb_dspmat_type a;
  psb_d_coo_sparse_mat c = coo_of(4, 5, in);
  psb_d_mv_from(a, c);
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::coo);
  int info = -1;
  psb_d_cscnv_ip(a, info, "Csr");
  EXPECT_EQ(info, 0);
  ASSERT_EQ(a.state(), psb_dspmat_type::kind::csr);
  const auto& s = a.csr();
  EXPECT_EQ(s.m, 4);
  EXPECT_EQ(s.n, 5);
  EXPECT_EQ(s.irp, (std::vector<psb_int>{0, 2, 2, 4, 5}));
  EXPECT_EQ(std::vector<psb_int>(s.ja.begin(), s.ja.begin() + s.nnz()),
            (std::vector<psb_int>{0, 1, 0, 4, 3}));
  EXPECT_EQ(std::vector<double>(s.val.begin(), s.val.begin() + s.nnz()),
            (std::vector<double>{5.0, 3.0, 0.0, 1.0, 4.0}));
  EXPECT_EQ(psb_d_get_nrows(a), 4);
  EXPECT_EQ(psb_d_get_ncols(a), 5);
  EXPECT_EQ(psb_d_get_nzeros(a), 5);

  // Back to coordinates: sorted, a unchanged.
  psb_d_coo_sparse_mat back;
  psb_d_cp_to(a, back);
  EXPECT_FALSE(back.local_rows);
  EXPECT_EQ(back.m, 4);
  EXPECT_EQ(back.n, 5);
  const std::vector<triplet> sorted = {
      {0, 0, 5.0}, {0, 1, 3.0}, {2, 0, 0.0}, {2, 4, 1.0}, {3, 3, 4.0}};
  EXPECT_EQ(entries_of(back), sorted);
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::csr);
  EXPECT_EQ(psb_d_get_nzeros(a), 5);

  // Converting again is a no-op.
  psb_d_cscnv_ip(a, info, "CSR");
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.csr().irp, (std::vector<psb_int>{0, 2, 2, 4, 5}));
}

TEST(SerialMatrix, CopyFromKeepsTheSource) {
  const std::vector<triplet> in = {{1, 1, 2.0}, {0, 2, -1.0}};
  psb_d_coo_sparse_mat c = coo_of(3, 3, in);
  psb_dspmat_type a;
  psb_d_cp_from(a, c);
  EXPECT_EQ(entries_of(c), in);
  int info = -1;
  psb_d_cscnv_ip(a, info);
  EXPECT_EQ(info, 0);
  psb_d_coo_sparse_mat back;
  psb_d_cp_to(a, back);
  EXPECT_EQ(entries_of(back), (std::vector<triplet>{{0, 2, -1.0}, {1, 1, 2.0}}));

  // cp_to of a coordinate matrix copies exactly its entries.
  psb_dspmat_type k;
  psb_d_cp_from(k, c);
  psb_d_coo_sparse_mat again;
  psb_d_cp_to(k, again);
  EXPECT_EQ(entries_of(again), in);
  EXPECT_EQ(again.m, 3);
}

TEST(SerialMatrix, UnknownStorageTypeIsRefused) {
  psb_d_coo_sparse_mat c = coo_of(2, 2, {{0, 0, 1.0}});
  psb_dspmat_type a;
  psb_d_mv_from(a, c);
  // Starts at success, so the refusal has to set it.
  int info = 0;
  ::testing::internal::CaptureStderr();
  psb_d_cscnv_ip(a, info, "COO");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  // The message must repeat the storage type that was refused.
  EXPECT_NE(err.find("COO"), std::string::npos) << err;
  EXPECT_EQ(psb_get_errstatus(), 0) << "a serial failure reports and clears";
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::coo) << "the matrix is left as it was";
}

TEST(SerialMatrix, MoveKeepsTheStorage) {
  psb_d_coo_sparse_mat c = coo_of(2, 3, {{1, 2, 4.0}});
  psb_dspmat_type a;
  psb_d_mv_from(a, c);
  int info = -1;
  psb_d_cscnv_ip(a, info);
  // The moved-from matrix is examined afterwards, so it must be left in the empty state and not
  // merely unspecified.
  psb_dspmat_type b(std::move(a));
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::empty);
  ASSERT_EQ(b.state(), psb_dspmat_type::kind::csr);
  // Two rows need three offsets: row 0 is empty and row 1 holds the single entry.
  EXPECT_EQ(b.csr().irp, (std::vector<psb_int>{0, 0, 1}));
  // A default descriptor is enough to free a serial matrix.
  psb_desc_type none;
  psb_dspfree(b, none, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(b.state(), psb_dspmat_type::kind::empty);
  // An empty matrix can still be asked for its size and answers 0.
  EXPECT_EQ(psb_d_get_nrows(b), 0);
}

}  // namespace

namespace {

// The infinity norm (largest absolute row sum) of the fixture, by hand.
double row_sum_norm(int n, const std::vector<triplet>& t) {
  std::vector<double> s(n, 0.0);
  for (const auto& e : t) s[e.i] += std::fabs(e.v);
  return *std::max_element(s.begin(), s.end());
}

}  // namespace

// The norm the Arnoldi breakdown threshold is scaled by: the same value on
// every process and under every partition (renumbered rows included), and
// the same for the serial global matrix it came from.
TEST(SparseNorm, InfinityNormOfDistributedAndSerialMatrices) {
  const int n = 11;
  std::vector<triplet> t = fixture(n);
  for (auto& e : t)
    if (e.i == 3 && e.j == 3) e.v = -40.0;  // the largest row, through a negative entry
  const double want = row_sum_norm(n, t);
  for (partition p : gspec_test::all_partitions) {
    SCOPED_TRACE(gspec_test::name_of(p));
    gspec_test::dist_matrix d;
    gspec_test::make_dist(n, t, p, d);
    int info = -1;
    EXPECT_DOUBLE_EQ(psb_d_spnrmi(d.a, d.desc, info), want);
    EXPECT_EQ(info, 0);
  }
  psb_d_coo_sparse_mat coo = gspec_test::coo_of(n, n, t);
  psb_dspmat_type g;
  psb_d_mv_from(g, coo);
  psb_desc_type none;
  int info = -1;
  EXPECT_DOUBLE_EQ(psb_d_spnrmi(g, none, info), want);  // coordinate storage
  psb_d_cscnv_ip(g, info, "CSR");
  EXPECT_DOUBLE_EQ(psb_d_spnrmi(g, none, info), want);  // compressed rows
  EXPECT_EQ(info, 0);
}
