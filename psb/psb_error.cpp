// psb_error.cpp - the error stack.
//
// Each process keeps its own stack of (code, routine, text) entries.  An
// entry stays pending until it is printed and cleared: by psb_perror at the
// end of a run, by a failing serial operation that reports it at once, or by
// a failing distributed operation just before it aborts the group.
#include <cstdio>
#include <string>
#include <vector>

#include "psb_petsc.h"

namespace psb {
namespace {

struct err_entry {
  int code;
  std::string routine;
  std::string text;
};

std::vector<err_entry> g_stack;
int g_verbosity = 1;

const char* code_text(int code) {
  switch (code) {
    case psb_err_alloc_request:
      return "allocation request failed";
    case psb_err_from_subroutine:
      return "error from call to a subroutine";
    case psb_err_bad_index:
      return "entry outside the matrix";
    case psb_err_bad_size:
      return "sizes that disagree";
    default:
      return "error";
  }
}

int my_rank() {
  int init = 0, rank = 0;
  MPI_Initialized(&init);
  if (init) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

}  // namespace

void psb_errpush(int code, std::string_view routine, std::string_view text) {
  g_stack.push_back({code, std::string(routine), std::string(text)});
}

int psb_get_errstatus() { return g_stack.empty() ? 0 : 1; }

void psb_set_errverbosity(int level) { g_verbosity = level; }

void psb_errclear() { g_stack.clear(); }

std::string psb_errstack_text() {
  std::string out;
  const int rank = my_rank();
  // Verbosity 2 and above prints every entry, newest first; lower verbosity
  // prints the newest only.
  std::size_t shown = 0;
  for (auto it = g_stack.rbegin(); it != g_stack.rend(); ++it) {
    if (g_verbosity < 2 && shown == 1) break;
    std::string routine = it->routine;
    while (!routine.empty() && routine.back() == ' ') routine.pop_back();
    std::string text = it->text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += "process " + std::to_string(rank) + ": error " + std::to_string(it->code) + " in " +
           routine + ": " + code_text(it->code);
    if (!text.empty()) out += ": " + text;
    out += '\n';
    ++shown;
  }
  return out;
}

void psb_print_errstack_and_clear() {
  std::string text = psb_errstack_text();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  g_stack.clear();
}

namespace detail {

PetscErrorCode push_petsc_error(PetscErrorCode ierr, const char* routine, const char* call) {
  const char* text = nullptr;
  char* specific = nullptr;
  if (PetscErrorMessage(ierr, &text, &specific) != 0) {  // no text to add
    text = nullptr;
    specific = nullptr;
  }
  std::string msg = std::string("PETSc call ") + call + " failed";
  if (text && *text)
    msg += std::string(": ") + text;
  else if (ierr == PETSC_ERR_MEM)
    msg += ": out of memory";
  else
    msg += ": PETSc error code " + std::to_string(static_cast<int>(ierr));
  if (specific && *specific) msg += std::string(" (") + specific + ")";
  // Running out of memory is an allocation failure, whatever call met it.
  psb_errpush(ierr == PETSC_ERR_MEM ? psb_err_alloc_request : psb_err_from_subroutine, routine,
              msg);
  return ierr;
}

void print_and_drop_newest() {
  if (g_stack.empty()) return;
  std::vector<err_entry> below;
  below.swap(g_stack);
  g_stack.push_back(below.back());
  below.pop_back();
  const std::string text = psb_errstack_text();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  g_stack.swap(below);
}

[[noreturn]] void psb_fatal(const char* routine) {
  psb_errpush(psb_err_from_subroutine, routine, "fatal error in a parallel operation");
  std::string text = psb_errstack_text();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::abort();
}

}  // namespace detail
psb_alloc_error::psb_alloc_error(const std::string& what_for, double bytes)
    : text_(psb_bytes_text(bytes) + " for " + what_for) {}

}  // namespace psb
