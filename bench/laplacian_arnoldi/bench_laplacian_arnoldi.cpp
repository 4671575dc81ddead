// bench_laplacian_arnoldi.cpp - psb_d_laplacian + psb_d_arnoldi next to the
// same work written directly on PETSc calls.
//
// Process 0 reads an edge list ("AD", numbered from 1) with psb_d_adj_read,
// the adjacency matrix A is distributed by block rows with dmatdist, and
// then, between barriers, `reps` times each and alternately:
//
//   kernel  psb_d_laplacian(A, L) and psb_d_arnoldi(L, k, ...);
//   bare    L built once from A's rows (MatGetRow: the row negated, the row
//           sum merged into the diagonal, MatCreateMPIAIJWithArrays), then
//           a k-step Arnoldi process from the normalised ones vector with
//           modified Gram-Schmidt in the same order (one MatMult, j VecDot
//           and j VecAXPY, one VecNorm and one VecScale per step), a
//           vanishing remainder replaced by a random direction
//           orthogonalised twice, and zhseqr on the rounded Hessenberg
//           matrix.
//
// The fastest run of each counts; the ratio kernel / bare is what the layer
// costs.  The two largest Ritz values of both are printed: they agree to
// the digits shown unless a fresh direction was needed (its entries differ).
//
// usage: bench_laplacian_arnoldi graph.ad [k [reps]]   (defaults 20 3)
#include <petscmat.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

#include "psb_kernels.h"

using namespace psb;

namespace {

double slowest(double t, MPI_Comm comm) {
  double m = 0.0;
  MPI_Allreduce(&t, &m, 1, MPI_DOUBLE, MPI_MAX, comm);
  return m;
}

// L = D - A from the local rows of A, and ||L||_inf on the side.
Mat bare_laplacian(Mat a, double& norm_inf) {
  PetscInt r0 = 0, r1 = 0, mg = 0, ng = 0;
  MatGetOwnershipRange(a, &r0, &r1);
  MatGetSize(a, &mg, &ng);
  MatInfo info;
  MatGetInfo(a, MAT_LOCAL, &info);
  const PetscInt nr = r1 - r0;
  const std::size_t room = static_cast<std::size_t>(info.nz_used) + static_cast<std::size_t>(nr);
  std::vector<PetscInt> irp(static_cast<std::size_t>(nr) + 1, 0), ja(room);
  std::vector<PetscScalar> val(room);
  PetscInt k = 0;
  double local_norm = 0.0;
  for (PetscInt r = r0; r < r1; ++r) {
    PetscInt nc = 0;
    const PetscInt* c = nullptr;
    const PetscScalar* v = nullptr;
    MatGetRow(a, r, &nc, &c, &v);
    double d = 0.0;
    for (PetscInt q = 0; q < nc; ++q) d += v[q];
    double abs_sum = 0.0;
    bool diag = false;
    for (PetscInt q = 0; q < nc; ++q) {
      if (!diag && c[q] >= r) {
        diag = true;
        ja[k] = r;
        val[k] = c[q] == r ? -v[q] + d : d;
        abs_sum += std::fabs(val[k++]);
        if (c[q] == r) continue;
      }
      ja[k] = c[q];
      val[k] = -v[q];
      abs_sum += std::fabs(val[k++]);
    }
    if (!diag) {
      ja[k] = r;
      val[k] = d;
      abs_sum += std::fabs(val[k++]);
    }
    MatRestoreRow(a, r, &nc, &c, &v);
    irp[r - r0 + 1] = k;
    local_norm = std::max(local_norm, abs_sum);
  }
  Mat l = nullptr;
  MatCreateMPIAIJWithArrays(PETSC_COMM_WORLD, nr, nr, PETSC_DETERMINE, ng, irp.data(), ja.data(),
                            val.data(), &l);
  MPI_Allreduce(&local_norm, &norm_inf, 1, MPI_DOUBLE, MPI_MAX, PETSC_COMM_WORLD);
  return l;
}

double rounded(double h) { return static_cast<double>(static_cast<float>(h)); }

void mgs(std::vector<Vec>& v, int j, Vec y, std::complex<double>* col) {
  for (int i = 0; i < j; ++i) {
    PetscScalar h = 0.0;
    VecDot(y, v[i], &h);
    VecAXPY(y, -h, v[i]);
    if (col) col[i] = rounded(h);
  }
}

// The whole bare process; returns the sorted Ritz values.
std::vector<std::complex<double>> bare(Mat a, int k, PetscRandom rnd) {
  double norm_inf = 0.0;
  Mat l = bare_laplacian(a, norm_inf);
  const std::size_t kk = static_cast<std::size_t>(k);
  std::vector<std::complex<double>> h(kk * kk, 0.0);
  Vec proto = nullptr;
  MatCreateVecs(l, &proto, nullptr);
  std::vector<Vec> v(kk + 1);
  for (auto& x : v) {
    VecDuplicate(proto, &x);
    VecSet(x, 0.0);
  }
  VecDestroy(&proto);
  VecSet(v[0], 1.0);
  PetscReal nu = 0.0;
  VecNorm(v[0], NORM_2, &nu);
  VecScale(v[0], 1.0 / nu);
  for (int j = 1; j <= k; ++j) {
    std::complex<double>* col = h.data() + static_cast<std::size_t>(j - 1) * kk;
    MatMult(l, v[j - 1], v[j]);
    mgs(v, j, v[j], col);
    VecNorm(v[j], NORM_2, &nu);
    if (nu > 1.0e-12 * norm_inf && nu != 0.0) {
      if (j < k) col[j] = rounded(nu);
      VecScale(v[j], 1.0 / nu);
      continue;
    }
    if (j == k) break;
    VecSetRandom(v[j], rnd);
    mgs(v, j, v[j], nullptr);
    mgs(v, j, v[j], nullptr);
    VecNorm(v[j], NORM_2, &nu);
    VecScale(v[j], 1.0 / nu);
  }
  std::vector<std::complex<double>> w(kk), z(kk * kk);
  LAPACKE_zhseqr(LAPACK_COL_MAJOR, 'E', 'N', k, 1, k, h.data(), k, w.data(), z.data(), k);
  std::sort(w.begin(), w.end(),
            [](const auto& x, const auto& y) { return std::fabs(x.real()) < std::fabs(y.real()); });
  for (auto& x : v) VecDestroy(&x);
  MatDestroy(&l);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  psb_ctxt_type ctxt;
  psb_init(ctxt);
  int iam = 0, np = 1;
  psb_info(ctxt, iam, np);
  if (argc < 2) {
    if (iam == 0) std::fprintf(stderr, "usage: bench_laplacian_arnoldi graph.ad [k [reps]]\n");
    psb_exit(ctxt);
    return 1;
  }
  const std::string file = argv[1];
  const int k = argc > 2 ? std::atoi(argv[2]) : 20;
  const int reps = argc > 3 ? std::atoi(argv[3]) : 3;
  if (k < 2 || reps < 1) {
    if (iam == 0) std::fprintf(stderr, "bench_laplacian_arnoldi: k >= 2 and reps >= 1\n");
    psb_exit(ctxt);
    return 1;
  }

  psb_dspmat_type g, a;
  psb_desc_type desc;
  psb_d_vect_type b_col;
  int info = 0;
  int m = 0;
  if (iam == 0) {
    psb_d_adj_read(g, file, 1, 12, info);
    if (info != 0) psb_abort(ctxt);
    m = psb_d_get_nrows(g);
  }
  MPI_Bcast(&m, 1, MPI_INT, 0, ctxt.comm);
  std::vector<double> ones(static_cast<std::size_t>(m), 1.0);
  dmatdist(g, a, ctxt, desc, ones, b_col, info, part_block, nullptr);
  g.free();
  b_col.reset();
  std::vector<double>().swap(ones);

  PetscRandom rnd = nullptr;
  PetscRandomCreate(PETSC_COMM_WORLD, &rnd);
  PetscRandomSetInterval(rnd, -1.0, 1.0);

  double t_kernel = 1e300, t_bare = 1e300;
  ritz_list kv;
  std::vector<std::complex<double>> bv;
  for (int r = 0; r < reps; ++r) {
    psb_dspmat_type l;
    kv.clear();
    psb_barrier(ctxt);
    double t0 = psb_wtime();
    psb_d_laplacian(a, l);
    psb_d_arnoldi(l, k, kv, desc, ctxt, info);
    psb_barrier(ctxt);
    t_kernel = std::min(t_kernel, slowest(psb_wtime() - t0, ctxt.comm));
    l.free();

    PetscRandomSetSeed(rnd, 12345);
    PetscRandomSeed(rnd);
    psb_barrier(ctxt);
    t0 = psb_wtime();
    bv = bare(a.petsc(), k, rnd);
    psb_barrier(ctxt);
    t_bare = std::min(t_bare, slowest(psb_wtime() - t0, ctxt.comm));
  }
  PetscRandomDestroy(&rnd);

  if (iam == 0) {
    std::printf("%s: %d rows, k = %d, %d processes, fastest of %d runs\n", file.c_str(), m, k, np,
                reps);
    std::printf("  kernel (psb_d_laplacian + psb_d_arnoldi) %8.3f s   Ritz %.6f %.6f\n", t_kernel,
                kv[k - 1].real(), kv[k - 2].real());
    std::printf("  bare PETSc (L from rows + MGS Arnoldi)   %8.3f s   Ritz %.6f %.6f\n", t_bare,
                bv[k - 1].real(), bv[k - 2].real());
    std::printf("  ratio kernel / bare: %.3f\n", t_kernel / t_bare);
  }
  int own = 0;
  psb_dspfree(a, desc, own);
  psb_cdfree(desc, own);
  psb_exit(ctxt);
  return 0;
}
