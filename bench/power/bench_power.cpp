// bench_power.cpp - cost of one power iteration next to one bare PETSc
// MatMult on the same distributed matrix.
//
// Process 0 generates a pseudo-random undirected graph (both directions
// stored, unit weights) in memory, the matrix is distributed by block rows,
// and then, on every process count it is started on:
//   t_iter   time per iteration of psb_d_power_vect: the difference of two
//            runs with a negative tolerance (so the cap ends the loop) and
//            caps k0 and k0 + k, divided by k, which leaves the set-up out;
//   t_mult   time of one MatMult on the PETSc matrix with PETSc vectors.
// Each time is the smallest of `reps` repetitions of the slowest process;
// the two measurements alternate, so that both see the same machine load.
// An iteration does one product, a norm, a dot product, a scaling and a copy,
// so t_iter / t_mult measures what the kernel adds to the product.
//
// Usage: bench_power [nodes [edges_per_node [iterations [reps]]]]
// (defaults 1000000 5 20 25: 10^7 stored entries).
#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "psb_kernels.h"

namespace {

double slowest(double t, MPI_Comm comm) {
  double m = 0.0;
  MPI_Allreduce(&t, &m, 1, MPI_DOUBLE, MPI_MAX, comm);
  return m;
}

// Global matrix on process 0: `deg` random partners per node, mirrored.
void generate(int n, int deg, psb::psb_dspmat_type& g) {
  const std::int64_t ne = static_cast<std::int64_t>(n) * deg;
  psb::psb_d_coo_sparse_mat coo;
  psb::psb_d_coo_allocate_mnnz(n, n, coo, static_cast<psb::psb_int>(2 * ne));
  std::uint64_t s = 88172645463325252ULL;
  psb::psb_int k = 0;
  for (std::int64_t e = 0; e < ne; ++e) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    const int i = static_cast<int>(e / deg);
    int j = static_cast<int>(s % static_cast<std::uint64_t>(n));
    if (j == i) j = (j + 1) % n;
    coo.ia[k] = i;
    coo.ja[k] = j;
    coo.val[k++] = 1.0;
    coo.ia[k] = j;
    coo.ja[k] = i;
    coo.val[k++] = 1.0;
  }
  psb::d_coo_set_nzeros(k, coo);
  psb::psb_base_set_dupl(psb::psb_dupl_ovwrt, coo);  // repeated pairs collapse
  psb::psb_d_mv_from(g, coo);
  int info = 0;
  psb::psb_d_cscnv_ip(g, info, "CSR");
  if (info != 0) {
    std::fprintf(stderr, "bench_power: conversion of the generated graph failed\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  psb::psb_ctxt_type ctxt;
  psb::psb_init(ctxt);
  int iam = 0, np = 1;
  psb::psb_info(ctxt, iam, np);

  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int deg = argc > 2 ? std::atoi(argv[2]) : 5;
  const int iters = argc > 3 ? std::atoi(argv[3]) : 20;
  const int reps = argc > 4 ? std::atoi(argv[4]) : 25;
  const int k0 = 5;

  psb::psb_dspmat_type g, a;
  if (iam == 0) generate(n, deg, g);
  psb::psb_desc_type desc;
  psb::psb_d_vect_type b;
  int info = 0;
  psb::dmatdist(g, a, ctxt, desc, std::vector<double>(n, 1.0), b, info, psb::part_block, nullptr);
  g.free();
  long long nnz_local = psb::psb_d_get_nzeros(a), nnz = 0;
  MPI_Reduce(&nnz_local, &nnz, 1, MPI_LONG_LONG, MPI_SUM, 0, ctxt.comm);

  psb::psb_d_vect_type x;
  double lambda = 0.0, t_short = 1e300, t_long = 1e300, t_mult = 1e300;
  int it = 0;
  Vec px = nullptr, py = nullptr;
  MatCreateVecs(a.petsc(), &px, &py);
  VecSet(px, 1.0);
  psb::psb_d_power_vect(a, x, lambda, -1.0, it, k0, desc, info);  // warm-up
  MatMult(a.petsc(), px, py);
  for (int r = 0; r < reps; ++r) {
    // Power iteration: cap k0 + iters minus cap k0.
    psb::psb_barrier(ctxt);
    double t0 = psb::psb_wtime();
    psb::psb_d_power_vect(a, x, lambda, -1.0, it, k0, desc, info);
    t_short = std::min(t_short, slowest(psb::psb_wtime() - t0, ctxt.comm));
    psb::psb_barrier(ctxt);
    t0 = psb::psb_wtime();
    psb::psb_d_power_vect(a, x, lambda, -1.0, it, k0 + iters, desc, info);
    t_long = std::min(t_long, slowest(psb::psb_wtime() - t0, ctxt.comm));
    // Bare products on the same PETSc matrix.
    psb::psb_barrier(ctxt);
    t0 = psb::psb_wtime();
    for (int k = 0; k < iters; ++k) MatMult(a.petsc(), px, py);
    t_mult = std::min(t_mult, slowest(psb::psb_wtime() - t0, ctxt.comm) / iters);
  }
  VecDestroy(&px);
  VecDestroy(&py);
  const double t_iter = (t_long - t_short) / iters;

  if (iam == 0) {
    std::printf(
        "np %2d  rows %d  entries %lld  lambda %.6f  t_iter %.3e s  t_mult %.3e s  "
        "ratio %.3f\n",
        np, n, nnz, lambda, t_iter, t_mult, t_iter / t_mult);
    std::fflush(stdout);
  }
  psb::psb_dfree_vect(x, desc, info);
  psb::psb_dfree_vect(b, desc, info);
  psb::psb_dspfree(a, desc, info);
  psb::psb_cdfree(desc, info);
  psb::psb_exit(ctxt);
  return 0;
}
