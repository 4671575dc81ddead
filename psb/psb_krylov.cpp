// psb_krylov.cpp - named preconditioners and Krylov methods over PETSc.
//
//   NONE, NOPREC -> PCNONE      DIAG -> PCJACOBI
//   BJAC         -> PCBJACOBI, one block per process, ILU(0) in each block
//   BICG -> KSPBICG   BICGSTAB -> KSPBCGS   BICGSTABL -> KSPBCGSL (l = irst)
//   CG -> KSPCG       CGS -> KSPCGS         RGMRES -> KSPGMRES (restart irst)
//
// The preconditioner is set up once, by psb_dprecbld, on the matrix it is
// given; every solve then reuses it through one KSP kept with it (rebuilt
// only when the method changes).  The residual that stops a solve is the
// unpreconditioned one: right preconditioning for every method but CG and
// BICG, which take it on the left.
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>

#include "psb_petsc.h"
#include "textio.h"

namespace psb {
namespace {

// A solver or preconditioner name as compared: surrounding blanks (and the
// NUL padding of a C buffer) dropped, upper-cased.
std::string canon(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return gspec::textio::to_upper(name);
}

struct method_info {
  const char* name;
  KSPType type;
  PCSide side;
};

const method_info methods[] = {
    {"BICG", KSPBICG, PC_LEFT}, {"BICGSTAB", KSPBCGS, PC_RIGHT}, {"BICGSTABL", KSPBCGSL, PC_RIGHT},
    {"CG", KSPCG, PC_LEFT},     {"CGS", KSPCGS, PC_RIGHT},       {"RGMRES", KSPGMRES, PC_RIGHT},
};

const method_info* find_method(const std::string& name) {
  for (const auto& m : methods)
    if (name == m.name) return &m;
  return nullptr;
}

}  // namespace

void psb_dprecinit(psb_dprec_type& prec, std::string_view ptype, int& info) {
  const std::string t = canon(ptype);
  prec.ptype.clear();
  if (t == "NONE" || t == "NOPREC" || t == "DIAG" || t == "BJAC") {
    prec.ptype = t;
    info = 0;
    return;
  }
  std::fprintf(stderr,
               "psb_dprecinit: unknown preconditioner type \"%s\" (expected NONE, NOPREC, DIAG "
               "or BJAC)\n",
               t.c_str());
  info = -1;
}

namespace {

// The build on this process; returns why it failed, or nothing.
std::string build_local(const psb_dspmat_type& a, const psb_desc_type& desc, psb_dprec_type& prec) {
  static const char* me = "psb_dprecbld";
  if (prec.ptype.empty()) return "the preconditioner has no valid type";
  if (!a.is_distributed()) return "the matrix is not distributed";
  PC pc = nullptr;
  PSB_TRY(PCCreate(desc.comm, &pc), me, return "PCCreate failed");
  prec.pc = pc;
  prec.op = a.petsc();
  PSB_TRY(PCSetOperators(pc, a.petsc(), a.petsc()), me, return "PCSetOperators failed");
  const PCType type = (prec.ptype == "DIAG")   ? PCJACOBI
                      : (prec.ptype == "BJAC") ? PCBJACOBI
                                               : PCNONE;
  PSB_TRY(PCSetType(pc, type), me, return "PCSetType failed");
  PSB_TRY(PCSetUp(pc), me, return "PCSetUp failed");
  if (prec.ptype == "BJAC") {
    PetscInt nlocal = 0, first = 0;
    KSP* sub = nullptr;
    PSB_TRY(PCBJacobiGetSubKSP(pc, &nlocal, &first, &sub), me, return "no block solvers");
    for (PetscInt i = 0; i < nlocal; ++i) {
      PC subpc = nullptr;
      PSB_TRY(KSPSetType(sub[i], KSPPREONLY), me, return "block solver set-up failed");
      PSB_TRY(KSPGetPC(sub[i], &subpc), me, return "block solver set-up failed");
      PSB_TRY(PCSetType(subpc, PCILU), me, return "block ILU set-up failed");
      PSB_TRY(PCFactorSetLevels(subpc, 0), me, return "block ILU set-up failed");
      // A zero pivot (a shifted row whose diagonal vanishes, such as a leaf
      // of the graph at sigma = 1) is shifted off zero instead of ending the
      // factorisation.
      PSB_TRY(PCFactorSetShiftType(subpc, MAT_SHIFT_NONZERO), me, return "block ILU set-up failed");
    }
    // Factor the blocks now, so a failed factorisation is a failed build.
    PSB_TRY(PCSetUpOnBlocks(pc), me, return "the block factorisation failed");
    for (PetscInt i = 0; i < nlocal; ++i) {
      PC subpc = nullptr;
      PCFailedReason why = PC_NOERROR;
      PSB_TRY(KSPGetPC(sub[i], &subpc), me, return "block solver lost");
      PSB_TRY(PCGetFailedReason(subpc, &why), me, return "block ILU state unknown");
      if (why != PC_NOERROR)
        return std::string("ILU(0) of the local block failed: ") + PCFailedReasons[why];
    }
  }
  PCFailedReason why = PC_NOERROR;
  PSB_TRY(PCGetFailedReason(pc, &why), me, return "preconditioner state unknown");
  if (why != PC_NOERROR) return std::string("set-up failed: ") + PCFailedReasons[why];
  return {};
}

}  // namespace

// The outcome is made collective: when the build fails on one process it
// fails on all, so that no process goes on into collective work that the
// failed ones will not join.
void psb_dprecbld(const psb_dspmat_type& a, const psb_desc_type& desc, psb_dprec_type& prec,
                  int& info) {
  static const char* me = "psb_dprecbld";
  info = 0;
  // A new build replaces an earlier one, with the solver that used it.
  prec.release_solver();
  std::string why = build_local(a, desc, prec);
  if (desc.comm != MPI_COMM_NULL) {
    int bad = why.empty() ? 0 : 1, any = bad;
    MPI_Allreduce(&bad, &any, 1, MPI_INT, MPI_MAX, desc.comm);
    if (!bad && any) why = "the build failed on another process";
  }
  if (why.empty()) return;
  psb_errpush(psb_err_from_subroutine, me, why);
  psb_print_errstack_and_clear();
  prec.release_solver();
  info = -1;
}

void psb_dprec_type::release_solver() {
  // Called by the destructor too: a failure is printed, never thrown.
  if (detail::petsc_up()) {
    if (ksp) PSB_TRY_PRINT(KSPDestroy(&ksp), "psb_d_precfree");
    if (pc) PSB_TRY_PRINT(PCDestroy(&pc), "psb_d_precfree");
  }
  ksp = nullptr;
  pc = nullptr;
  op = nullptr;
  ksp_method.clear();
}

void psb_dprec_type::reset() {
  release_solver();
  ptype.clear();
}

void psb_d_precfree(psb_dprec_type& prec, int& info) {
  info = 0;
  prec.reset();
}

void psb_dkrylov_vect(std::string_view method, const psb_dspmat_type& a, psb_dprec_type& prec,
                      const psb_d_vect_type& b, psb_d_vect_type& x, double eps,
                      const psb_desc_type& desc, int& info, int itmax, int& iter, double& err,
                      int itrace, int irst, int istop, bool* converged) {
  static const char* me = "psb_dkrylov_vect";
  (void)itrace;  // no iteration log is written
  (void)istop;   // the relative-residual rule is the only one
  info = 0;
  iter = 0;
  err = 0.0;
  if (converged) *converged = false;
  if (psb_get_errstatus()) detail::psb_fatal(me);
  if (!prec.pc || !a.is_distributed() || !b.allocated() || !x.allocated()) {
    psb_errpush(psb_err_from_subroutine, me, "preconditioner, matrix or vectors not built");
    detail::psb_fatal(me);
  }
  std::string name = canon(method);
  const method_info* mi = find_method(name);
  if (!mi) {
    int iam = 0;
    MPI_Comm_rank(desc.comm, &iam);
    if (iam == 0) {
      std::fprintf(stderr,
                   "psb_dkrylov_vect: unknown Krylov method \"%s\"; solving with BICGSTAB\n",
                   name.c_str());
      std::fflush(stderr);
    }
    name = "BICGSTAB";
    mi = find_method(name);
  }
  if (!prec.ksp || prec.ksp_method != name) {
    if (prec.ksp) PSB_TRY_FATAL(KSPDestroy(&prec.ksp), me);
    KSP ksp = nullptr;
    PSB_TRY_FATAL(KSPCreate(desc.comm, &ksp), me);
    prec.ksp = ksp;
    prec.ksp_method = name;
    PSB_TRY_FATAL(KSPSetPC(ksp, prec.pc), me);
    PSB_TRY_FATAL(KSPSetOperators(ksp, a.petsc(), a.petsc()), me);
    PSB_TRY_FATAL(KSPSetType(ksp, mi->type), me);
    PSB_TRY_FATAL(KSPSetPCSide(ksp, mi->side), me);
    PSB_TRY_FATAL(KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED), me);
    PSB_TRY_FATAL(KSPSetInitialGuessNonzero(ksp, PETSC_TRUE), me);
    PSB_TRY_FATAL(KSPSetErrorIfNotConverged(ksp, PETSC_FALSE), me);
  }
  KSP ksp = prec.ksp;
  // Every solve takes its own restart length / l.
  if (name == "RGMRES") PSB_TRY_FATAL(KSPGMRESSetRestart(ksp, irst > 0 ? irst : 30), me);
  if (name == "BICGSTABL") PSB_TRY_FATAL(KSPBCGSLSetEll(ksp, irst > 0 ? irst : 2), me);
  PSB_TRY_FATAL(KSPSetTolerances(ksp, eps, 0.0, PETSC_MAX_REAL, itmax), me);
  // PETSc's BCGSL and CGS under right preconditioning keep the iterate in
  // the preconditioned variable: started from x0, BCGSL returns x0 + d and
  // CGS returns B (x0 + d) (B the preconditioner), while the solution whose
  // residual they track is x0 + B d.  Map their result back to it.
  const bool unwind = mi->side == PC_RIGHT && (name == "BICGSTABL" || name == "CGS") &&
                      prec.ptype != "NONE" && prec.ptype != "NOPREC";
  Vec x0 = nullptr, t = nullptr;
  if (unwind) {
    PSB_TRY_FATAL(VecDuplicate(x.petsc(), &x0), me);
    PSB_TRY_FATAL(VecDuplicate(x.petsc(), &t), me);
    PSB_TRY_FATAL(VecCopy(x.petsc(), x0), me);
  }
  PSB_TRY_FATAL(KSPSolve(ksp, b.petsc(), x.petsc()), me);
  PetscInt its = 0;
  PSB_TRY_FATAL(KSPGetIterationNumber(ksp, &its), me);
  if (unwind) {
    if (name == "BICGSTABL") {  // x := x0 + B (x - x0)
      PSB_TRY_FATAL(VecAXPY(x.petsc(), -1.0, x0), me);
      PSB_TRY_FATAL(PCApply(prec.pc, x.petsc(), t), me);
      PSB_TRY_FATAL(VecWAXPY(x.petsc(), 1.0, x0, t), me);
    } else if (its > 0) {  // CGS: x := x - B x0 + x0 (x0 comes back as is without a step)
      PSB_TRY_FATAL(PCApply(prec.pc, x0, t), me);
      PSB_TRY_FATAL(VecAXPY(x.petsc(), -1.0, t), me);
      PSB_TRY_FATAL(VecAXPY(x.petsc(), 1.0, x0), me);
    }
    PSB_TRY_FATAL(VecDestroy(&t), me);
    PSB_TRY_FATAL(VecDestroy(&x0), me);
  }
  KSPConvergedReason reason = KSP_CONVERGED_ITERATING;
  PSB_TRY_FATAL(KSPGetConvergedReason(ksp, &reason), me);
  // The residual a method tracks can go stale (BCGSL after a breakdown keeps
  // the figure of its last good step), so the residual reported is the true
  // one, ||b - A x|| / ||b||, at the cost of one product per solve.
  PetscReal rnorm = 0.0, bnorm = 0.0;
  Vec r = nullptr;
  PSB_TRY_FATAL(VecDuplicate(b.petsc(), &r), me);
  PSB_TRY_FATAL(MatMult(a.petsc(), x.petsc(), r), me);
  PSB_TRY_FATAL(VecAYPX(r, -1.0, b.petsc()), me);
  PSB_TRY_FATAL(VecNorm(r, NORM_2, &rnorm), me);
  PSB_TRY_FATAL(VecDestroy(&r), me);
  PSB_TRY_FATAL(VecNorm(b.petsc(), NORM_2, &bnorm), me);
  iter = static_cast<int>(its);
  err = (bnorm > 0.0) ? rnorm / bnorm : rnorm;
  if (std::isnan(err)) err = std::numeric_limits<double>::infinity();
  // Met when the true residual is within the tolerance, or when the method
  // converged and the true residual differs from its own figure by rounding.
  if (converged) *converged = err <= eps || (reason > 0 && err <= 10.0 * eps);
}

}  // namespace psb
