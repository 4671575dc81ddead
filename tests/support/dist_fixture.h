// dist_fixture.h - small distributed matrices for the MPI tests.
//
// A test states a global matrix as 0-based triplets (coo_fixture.h), known on
// every process; make_dist builds it on process 0, distributes it with
// dmatdist under the chosen partition and returns the distributed matrix and
// its descriptor.  gather_* bring distributed results back, in the file's
// numbering, to every process so that tests can compare with a serial
// reference; expect_local_shape checks the rows a process holds of a
// distributed result.  all_partitions lists the partitions and name_of names
// one, for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "coo_fixture.h"
#include "psb.h"

namespace gspec_test {

enum class partition { block_vector = 0, block_function = 1, graph = 2, round_robin = 3 };

inline constexpr partition all_partitions[] = {partition::block_vector, partition::block_function,
                                               partition::graph, partition::round_robin};

inline std::string name_of(partition p) {
  switch (p) {
    case partition::block_vector:
      return "block_vector";
    case partition::block_function:
      return "block_function";
    case partition::graph:
      return "graph";
    case partition::round_robin:
      return "round_robin";
  }
  return "?";
}

struct dist_matrix {
  psb::psb_dspmat_type a;
  psb::psb_desc_type desc;
  psb::psb_d_vect_type b;
};

inline int rank_of(MPI_Comm c) {
  int r = 0;
  MPI_Comm_rank(c, &r);
  return r;
}

inline psb::psb_ctxt_type world() {
  psb::psb_ctxt_type c;
  c.comm = PETSC_COMM_WORLD;
  return c;
}

// make_dist on a given context: process 0 of the group builds the matrix and
// it is distributed over the group, so that one run can compare groups of
// different sizes.
inline void make_dist(const psb::psb_ctxt_type& ctxt, int n, const std::vector<triplet>& t,
                      partition kind, dist_matrix& out) {
  int iam = 0, np = 1;
  psb::psb_info(ctxt, iam, np);
  psb::psb_dspmat_type g;
  if (iam == 0) {
    psb::psb_d_coo_sparse_mat coo = coo_of(n, n, t);
    psb::psb_d_mv_from(g, coo);
    int info = 0;
    psb::psb_d_cscnv_ip(g, info, "CSR");
  }
  std::vector<double> ones(n, 1.0);
  std::vector<int> ivg(n, 0);
  int info = 0;
  switch (kind) {
    case partition::block_vector: {
      std::vector<int> pv(np);
      int nv = 0;
      for (int i = 0; i < n; ++i) {
        psb::part_block(i + 1, n, np, pv, nv);
        ivg[i] = pv[0];
      }
      psb::dmatdist(g, out.a, ctxt, out.desc, ones, out.b, info, nullptr, &ivg);
      break;
    }
    case partition::block_function:
      psb::dmatdist(g, out.a, ctxt, out.desc, ones, out.b, info, psb::part_block, nullptr);
      break;
    case partition::graph: {
      psb::psb_mtpart part;
      if (iam == 0) psb::d_mat_build_mtpart(g, np, part);
      psb::distr_mtpart(0, ctxt, part);
      psb::getv_mtpart(part, ivg);
      psb::dmatdist(g, out.a, ctxt, out.desc, ones, out.b, info, nullptr, &ivg);
      break;
    }
    case partition::round_robin:
      for (int i = 0; i < n; ++i) ivg[i] = i % np;
      psb::dmatdist(g, out.a, ctxt, out.desc, ones, out.b, info, nullptr, &ivg);
      break;
  }
}

inline void make_dist(int n, const std::vector<triplet>& t, partition kind, dist_matrix& out) {
  make_dist(world(), n, t, kind, out);
}

// Every process's values, concatenated in process order, on every process.
inline std::vector<double> allgatherv(const std::vector<double>& mine, MPI_Comm comm) {
  int np = 1;
  MPI_Comm_size(comm, &np);
  int cnt = static_cast<int>(mine.size());
  std::vector<int> counts(np), displs(np, 0);
  MPI_Allgather(&cnt, 1, MPI_INT, counts.data(), 1, MPI_INT, comm);
  for (int p = 1; p < np; ++p) displs[p] = displs[p - 1] + counts[p - 1];
  std::vector<double> all(displs[np - 1] + counts[np - 1]);
  MPI_Allgatherv(mine.data(), cnt, MPI_DOUBLE, all.data(), counts.data(), displs.data(), MPI_DOUBLE,
                 comm);
  return all;
}

// Checks that `l` is distributed over the rows `d` gives this process; on a
// process that owns no rows, that it holds nothing.
inline void expect_local_shape(const psb::psb_dspmat_type& l, const psb::psb_desc_type& d,
                               const std::string& what = "") {
  EXPECT_TRUE(l.is_distributed()) << what;
  EXPECT_EQ(psb::psb_d_get_nrows(l), d.n_local) << what;
  if (d.n_local == 0) {
    EXPECT_EQ(psb::psb_d_get_nzeros(l), 0) << what;
  }
}

// Every stored entry of a distributed matrix, in file numbering, sorted, on
// every process.
inline std::vector<triplet> gather_matrix(const psb::psb_dspmat_type& a,
                                          const psb::psb_desc_type& d) {
  psb::psb_d_coo_sparse_mat coo;
  psb::psb_d_cp_to(a, coo);
  std::vector<double> mine;  // i, j, v as doubles (exact for these sizes)
  for (int k = 0; k < coo.nnz; ++k) {
    mine.push_back(d.file_row(coo.first_row + coo.ia[k]));
    mine.push_back(d.file_row(coo.ja[k]));
    mine.push_back(coo.val[k]);
  }
  const std::vector<double> all = allgatherv(mine, d.comm);
  std::vector<triplet> out;
  for (std::size_t k = 0; k + 2 < all.size(); k += 3) {
    out.push_back({static_cast<int>(all[k]), static_cast<int>(all[k + 1]), all[k + 2]});
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

// A distributed vector in file order, on every process.
inline std::vector<double> gather_vector(const psb::psb_d_vect_type& x,
                                         const psb::psb_desc_type& d) {
  std::vector<double> local = psb::psb_d_local_values(x), mine;
  for (std::size_t i = 0; i < local.size(); ++i) {
    mine.push_back(d.file_row(d.first_row + static_cast<int>(i)));
    mine.push_back(local[i]);
  }
  const std::vector<double> all = allgatherv(mine, d.comm);
  std::vector<double> out(d.n_global, 0.0);
  for (std::size_t k = 0; k + 1 < all.size(); k += 2) out[static_cast<int>(all[k])] = all[k + 1];
  return out;
}

}  // namespace gspec_test
