// bench_shift_invert.cpp - psb_d_shift_invert against bare PETSc solves.
//
// Builds a random connected graph (a path through all nodes plus random
// chords, about `edges` undirected edges in all), distributes its adjacency
// matrix by blocks, forms the Laplacian L and then times, between barriers:
//
//   kernel  psb_d_shift_invert(L, k, sigma, ...) with the given method and
//           preconditioner;
//   bare    what the kernel cannot do without: B = L - sigma I, one PETSc
//           preconditioner set-up on B, and k KSPSolve calls with the same
//           method, preconditioner, side, norm, tolerance and cap, each from
//           the zero vector: first the normalised ones vector, as the
//           kernel's first solve, then normalised pseudo-random vectors with
//           entries uniform in [-1, 1) (generic right-hand sides, like the
//           kernel's orthogonalised basis vectors).
//
// The ratio kernel / bare is the cost of the layer and of the Arnoldi
// process itself (the orthogonalisation, the breakdown tests, the dense
// eigenvalue problem); PETSc's own event log gives the time spent in the
// solves and the number of matrix products of each, so that a difference
// in the solvers' work shows as such.
//
// Both are run `reps` times, alternately; the fastest run of each counts.
//
// usage: bench_shift_invert [nodes [edges [k [sigma [method [prec [reps]]]]]]]
//        defaults 250000 1000000 20 -0.5 BICGSTAB BJAC 3
#include <petscksp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "psb_kernels.h"

using namespace psb;

namespace {

// Adjacency matrix of the graph in CSR, on process 0.
void build_graph(psb_int n, long long edges, psb_dspmat_type& g) {
  std::vector<std::pair<psb_int, psb_int>> e;
  e.reserve(static_cast<std::size_t>(edges));
  for (psb_int i = 0; i + 1 < n; ++i) e.emplace_back(i, i + 1);
  std::uint64_t x = 20240601;
  auto next = [&x, n] {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<psb_int>((x >> 33) % static_cast<std::uint64_t>(n));
  };
  while (static_cast<long long>(e.size()) < edges) {
    const psb_int i = next(), j = next();
    if (i != j) e.emplace_back(std::min(i, j), std::max(i, j));
    if (static_cast<long long>(e.size()) == edges) {
      std::sort(e.begin(), e.end());
      e.erase(std::unique(e.begin(), e.end()), e.end());
    }
  }
  psb_d_coo_sparse_mat coo;
  psb_d_coo_allocate_mnnz(n, n, coo, static_cast<psb_int>(2 * e.size()));
  psb_int k = 0;
  for (auto [i, j] : e) {
    coo.ia[k] = i, coo.ja[k] = j, coo.val[k++] = 1.0;
    coo.ia[k] = j, coo.ja[k] = i, coo.val[k++] = 1.0;
  }
  d_coo_set_nzeros(k, coo);
  psb_d_mv_from(g, coo);
  int info = 0;
  psb_d_cscnv_ip(g, info, "CSR");
}

struct ksp_choice {
  const char* name;
  KSPType type;
  PCSide side;
};
const ksp_choice methods[] = {
    {"BICG", KSPBICG, PC_LEFT}, {"BICGSTAB", KSPBCGS, PC_RIGHT}, {"BICGSTABL", KSPBCGSL, PC_RIGHT},
    {"CG", KSPCG, PC_LEFT},     {"CGS", KSPCGS, PC_RIGHT},       {"RGMRES", KSPGMRES, PC_RIGHT},
};

struct event_totals {
  double solve_time = 0.0;
  int solves = 0;
  int products = 0;
};

event_totals events() {
  static PetscLogEvent solve = -1, mult = -1;
  if (solve < 0) {
    PetscLogEventGetId("KSPSolve", &solve);
    PetscLogEventGetId("MatMult", &mult);
  }
  PetscEventPerfInfo s{}, m{};
  PetscLogEventGetPerfInfo(0, solve, &s);
  PetscLogEventGetPerfInfo(0, mult, &m);
  return {s.time, s.count, m.count};
}

// k solves with bare PETSc; returns the number that missed the tolerance.
int bare_solves(Mat l, double sigma, int k, const ksp_choice& m, const std::string& prec) {
  Mat b = nullptr;
  MatDuplicate(l, MAT_COPY_VALUES, &b);
  MatShift(b, -sigma);
  KSP ksp = nullptr;
  PC pc = nullptr;
  KSPCreate(PETSC_COMM_WORLD, &ksp);
  KSPSetOperators(ksp, b, b);
  KSPSetType(ksp, m.type);
  KSPGetPC(ksp, &pc);
  PCSetType(pc, prec == "DIAG" ? PCJACOBI : prec == "BJAC" ? PCBJACOBI : PCNONE);
  KSPSetPCSide(ksp, m.side);
  KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED);
  if (m.type == std::string(KSPGMRES)) KSPGMRESSetRestart(ksp, 2);
  if (m.type == std::string(KSPBCGSL)) KSPBCGSLSetEll(ksp, 2);
  KSPSetInitialGuessNonzero(ksp, PETSC_TRUE);
  KSPSetTolerances(ksp, 1.0e-9, 0.0, PETSC_MAX_REAL, 1000);
  PCSetUp(pc);
  if (prec == "BJAC") {
    PetscInt nlocal = 0, first = 0;
    KSP* sub = nullptr;
    PCBJacobiGetSubKSP(pc, &nlocal, &first, &sub);
    for (PetscInt i = 0; i < nlocal; ++i) {
      PC subpc = nullptr;
      KSPSetType(sub[i], KSPPREONLY);
      KSPGetPC(sub[i], &subpc);
      PCSetType(subpc, PCILU);
      PCFactorSetLevels(subpc, 0);
    }
    PCSetUpOnBlocks(pc);
  }
  Vec rhs = nullptr, x = nullptr;
  MatCreateVecs(b, &x, &rhs);
  PetscInt n = 0;
  VecGetSize(rhs, &n);
  VecSet(rhs, 1.0 / std::sqrt(static_cast<double>(n)));
  PetscRandom rnd = nullptr;
  PetscRandomCreate(PETSC_COMM_WORLD, &rnd);
  PetscRandomSetInterval(rnd, -1.0, 1.0);
  PetscRandomSetSeed(rnd, 12345);
  PetscRandomSeed(rnd);
  int missed = 0;
  for (int j = 0; j < k; ++j) {
    if (j > 0) {
      VecSetRandom(rhs, rnd);
      VecNormalize(rhs, nullptr);
    }
    VecSet(x, 0.0);
    KSPSolve(ksp, rhs, x);
    KSPConvergedReason why;
    KSPGetConvergedReason(ksp, &why);
    if (why <= 0) ++missed;
  }
  PetscRandomDestroy(&rnd);
  VecDestroy(&x);
  VecDestroy(&rhs);
  KSPDestroy(&ksp);
  MatDestroy(&b);
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  psb_ctxt_type ctxt;
  psb_init(ctxt);
  PetscLogDefaultBegin();
  int iam = 0, np = 1;
  psb_info(ctxt, iam, np);

  const psb_int n = argc > 1 ? std::atoi(argv[1]) : 250000;
  const long long edges = argc > 2 ? std::atoll(argv[2]) : 1000000;
  const int k = argc > 3 ? std::atoi(argv[3]) : 20;
  const double sigma = argc > 4 ? std::atof(argv[4]) : -0.5;
  const std::string method = argc > 5 ? argv[5] : "BICGSTAB";
  const std::string prec = argc > 6 ? argv[6] : "BJAC";
  const int reps = argc > 7 ? std::atoi(argv[7]) : 3;
  const ksp_choice* m = nullptr;
  for (const auto& c : methods)
    if (method == c.name) m = &c;
  if (!m || n < 2 || edges < n - 1 || k < 1 || reps < 1) {
    if (iam == 0)
      std::fprintf(stderr,
                   "usage: bench_shift_invert [nodes [edges >= nodes-1 [k [sigma [method "
                   "[prec [reps]]]]]]]\n");
    psb_exit(ctxt);
    return 1;
  }

  psb_dspmat_type g, a, l;
  psb_desc_type desc;
  psb_d_vect_type b_col;
  int info = 0;
  if (iam == 0) build_graph(n, edges, g);
  std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
  dmatdist(g, a, ctxt, desc, ones, b_col, info, part_block, nullptr);
  g.free();
  psb_d_laplacian(a, l);
  const psb_int nnz_local = psb_d_get_nzeros(l);
  psb_int nnz = 0;
  MPI_Allreduce(&nnz_local, &nnz, 1, MPIU_INT, MPI_SUM, ctxt.comm);

  std::string ptype = prec, mname = method;
  ptype.resize(40, ' ');
  mname.resize(40, ' ');

  ritz_list values;
  double kernel = 1e300, bare = 1e300;
  event_totals ek, eb;  // events of the fastest runs
  int missed = 0;
  for (int r = 0; r < reps; ++r) {
    values.clear();
    psb_barrier(ctxt);
    const event_totals e0 = events();
    const double t0 = psb_wtime();
    psb_d_shift_invert(l, k, sigma, values, ptype, mname, desc, ctxt, iam, info);
    psb_barrier(ctxt);
    const double t1 = psb_wtime();
    const event_totals e1 = events();
    missed = bare_solves(l.petsc(), sigma, k, *m, prec);
    psb_barrier(ctxt);
    const double t2 = psb_wtime();
    const event_totals e2 = events();
    if (t1 - t0 < kernel) {
      kernel = t1 - t0;
      ek = {e1.solve_time - e0.solve_time, e1.solves - e0.solves, e1.products - e0.products};
    }
    if (t2 - t1 < bare) {
      bare = t2 - t1;
      eb = {e2.solve_time - e1.solve_time, e2.solves - e1.solves, e2.products - e1.products};
    }
  }

  if (iam == 0) {
    std::printf("graph: %d nodes, %lld edges, Laplacian %d entries; %d processes\n",
                static_cast<int>(n), edges, static_cast<int>(nnz), np);
    std::printf("k = %d, sigma = %g, %s with %s; fastest of %d runs\n", k, sigma, method.c_str(),
                prec.c_str(), reps);
    std::printf("%-8s %10s %12s %8s %10s\n", "", "total [s]", "in KSPSolve", "solves", "products");
    std::printf("%-8s %10.3f %12.3f %8d %10d\n", "kernel", kernel, ek.solve_time, ek.solves,
                ek.products);
    std::printf("%-8s %10.3f %12.3f %8d %10d\n", "bare", bare, eb.solve_time, eb.solves,
                eb.products);
    std::printf("ratio kernel / bare: %.3f", kernel / bare);
    const double per_kernel = kernel / std::max(1, ek.products);
    const double per_bare = bare / std::max(1, eb.products);
    std::printf("  (per matrix product: %.3f)\n", per_kernel / per_bare);
    if (missed) std::printf("bare: %d of %d solves missed the tolerance\n", missed, k);
    std::printf("last entries: %.10g  %.10g\n", k >= 2 ? values[k - 2].real() : 0.0,
                values[k - 1].real());
  }
  int own = 0;
  psb_dfree_vect(b_col, desc, own);
  psb_dspfree(l, desc, own);
  psb_dspfree(a, desc, own);
  psb_cdfree(desc, own);
  psb_exit(ctxt);
  return 0;
}
