// psb_petsc.h - how the layer calls PETSc (private to psb/).
//
// Every PETSc call goes through PSB_TRY: a non-zero error code pushes an
// entry on the error stack naming the calling routine and PETSc's own text,
// and the caller decides what a failure means (a distributed operation ends
// the group with psb_fatal, a serial one reports and returns).
#pragma once

#include "psb.h"

namespace psb::detail {

// Push PETSc's message for `ierr` under `routine`; returns ierr.
PetscErrorCode push_petsc_error(PetscErrorCode ierr, const char* routine, const char* call);

// Print the stack on standard error and abort every process.
[[noreturn]] void psb_fatal(const char* routine);

}  // namespace psb::detail

// Evaluate a PETSc call; on failure push the error and run `on_fail`.
#define PSB_TRY(call, routine, on_fail)                                      \
  do {                                                                       \
    PetscErrorCode psb_ierr_ = (call);                                       \
    if (psb_ierr_ != 0) {                                                    \
      ::psb::detail::push_petsc_error(psb_ierr_, routine, #call);            \
      on_fail;                                                               \
    }                                                                        \
  } while (0)

// A distributed operation: failure prints the stack and aborts the group.
#define PSB_TRY_FATAL(call, routine) PSB_TRY(call, routine, ::psb::detail::psb_fatal(routine))
