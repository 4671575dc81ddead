// psb_env.cpp - parallel context, broadcasts and reductions.
//
// The context is PETSc's world communicator.  PETSc is started without
// arguments and told to skip its resource files, so a run depends only on its
// parameter lines; PETSc errors are returned to the layer (which reports them
// on its own stack) instead of being printed by PETSc's default handler.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "psb_petsc.h"

namespace psb {

void psb_init(psb_ctxt_type& ctxt) {
  // Nothing is started yet, so a failure here can only be told and end this
  // process: the launcher then ends the others.
  auto cannot_start = [](const char* what) {
    std::fprintf(stderr, "psb_init: PETSc could not be started (%s failed)\n", what);
    std::fflush(stderr);
    std::exit(1);
  };
  if (PetscOptionsSetValue(nullptr, "-skip_petscrc", nullptr) != 0)
    cannot_start("PetscOptionsSetValue");
  if (PetscInitializeNoArguments() != 0) cannot_start("PetscInitializeNoArguments");
  if (PetscPushErrorHandler(PetscReturnErrorHandler, nullptr) != 0) {
    // Started, but errors would be printed by PETSc's own handler and end
    // the process: not what the layer's checks rely on.
    std::fprintf(stderr, "psb_init: PETSc's error handler could not be set\n");
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  ctxt.comm = PETSC_COMM_WORLD;
}

void psb_info(const psb_ctxt_type& ctxt, int& iam, int& np) {
  iam = -1;
  np = -1;
  if (ctxt.comm == MPI_COMM_NULL) return;
  MPI_Comm_rank(ctxt.comm, &iam);
  MPI_Comm_size(ctxt.comm, &np);
}

void psb_barrier(const psb_ctxt_type& ctxt) { MPI_Barrier(ctxt.comm); }

double psb_wtime() { return MPI_Wtime(); }

void psb_abort(const psb_ctxt_type& ctxt, int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  MPI_Abort(ctxt.comm == MPI_COMM_NULL ? MPI_COMM_WORLD : ctxt.comm, code);
  std::abort();
}

void psb_exit(psb_ctxt_type& ctxt) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (detail::petsc_up()) {
    // Shut-down goes on whatever fails; a failure is told on standard error.
    PSB_TRY_PRINT(PetscPopErrorHandler(), "psb_exit");
    PSB_TRY_PRINT(PetscFinalize(), "psb_exit");
  }
  ctxt.comm = MPI_COMM_NULL;
}

void psb_perror(const psb_ctxt_type& ctxt) {
  if (!psb_get_errstatus()) return;
  std::string text = psb_errstack_text();
  std::fputs(text.c_str(), stderr);
  psb_abort(ctxt, 1);
}

void psb_hbcasts(const psb_ctxt_type& ctxt, std::string& val) {
  // The width is part of the declaration and the same on every process.
  MPI_Bcast(val.data(), static_cast<int>(val.size()), MPI_CHAR, 0, ctxt.comm);
}

void psb_ibcasts(const psb_ctxt_type& ctxt, int& val) {
  MPI_Bcast(&val, 1, MPI_INT, 0, ctxt.comm);
}

void psb_dbcasts(const psb_ctxt_type& ctxt, double& val) {
  MPI_Bcast(&val, 1, MPI_DOUBLE, 0, ctxt.comm);
}

void psb_dbcastv(const psb_ctxt_type& ctxt, std::vector<double>& val) {
  MPI_Bcast(val.data(), static_cast<int>(val.size()), MPI_DOUBLE, 0, ctxt.comm);
}

void psb_damxs(const psb_ctxt_type& ctxt, double& val) {
  double local = std::fabs(val);
  MPI_Allreduce(&local, &val, 1, MPI_DOUBLE, MPI_MAX, ctxt.comm);
}

}  // namespace psb
