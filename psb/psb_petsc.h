// psb_petsc.h - how the layer calls PETSc (private to psb/).
//
// Every PETSc call of the layer goes through PSB_TRY or one of its two
// forms below: a non-zero error code pushes an entry on the error stack
// naming the calling routine, the call and PETSc's own text, and the caller
// says what a failure means:
//   PSB_TRY_FATAL  a distributed (or collective) operation: the stack is
//                  printed and every process is aborted, so that no process
//                  waits for one that has failed;
//   PSB_TRY_PRINT  a release in a destructor or at shut-down: the entry is
//                  printed on standard error at once and dropped, and the
//                  caller goes on (it must not throw, nor abort a group that
//                  may be ending normally);
//   PSB_TRY        anything else the caller does with `on_fail` (a serial
//                  operation reports and returns a non-zero status; the
//                  preconditioner build makes its outcome collective).
#pragma once

#include "psb.h"

namespace psb::detail {

// Push PETSc's message for `ierr` under `routine`; returns ierr.
PetscErrorCode push_petsc_error(PetscErrorCode ierr, const char* routine, const char* call);

// Print the stack on standard error and abort every process.
[[noreturn]] void psb_fatal(const char* routine);

// Print the newest entry of the stack on standard error and drop it; the
// entries below it stay pending.
void print_and_drop_newest();

// Whether PETSc is running (false when it cannot even say).
inline bool petsc_up() {
  PetscBool up = PETSC_FALSE;
  return PetscInitialized(&up) == 0 && up == PETSC_TRUE;
}

}  // namespace psb::detail

// Evaluate a PETSc call; on failure push the error and run `on_fail`.
#define PSB_TRY(call, routine, on_fail)                           \
  do {                                                            \
    PetscErrorCode psb_ierr_ = (call);                            \
    if (psb_ierr_ != 0) {                                         \
      ::psb::detail::push_petsc_error(psb_ierr_, routine, #call); \
      on_fail;                                                    \
    }                                                             \
  } while (0)

// A distributed operation: failure prints the stack and aborts the group.
#define PSB_TRY_FATAL(call, routine) PSB_TRY(call, routine, ::psb::detail::psb_fatal(routine))

// A release that must not fail loudly: failure is printed at once and the
// caller goes on.  Evaluates to true when the call succeeded.
#define PSB_TRY_PRINT(call, routine)                            \
  ([&]() -> bool {                                              \
    PetscErrorCode psb_ierr_ = (call);                          \
    if (psb_ierr_ == 0) return true;                            \
    ::psb::detail::push_petsc_error(psb_ierr_, routine, #call); \
    ::psb::detail::print_and_drop_newest();                     \
    return false;                                               \
  }())
