// psb_env.cpp - parallel context, broadcasts and reductions.
//
// The context is PETSc's world communicator.  PETSc is started without
// arguments and told to skip its resource files, so a run depends only on its
// parameter lines; PETSc errors are returned to the layer (which reports them
// on its own stack) instead of being printed by PETSc's default handler.
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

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

void psb_ibcasts(const psb_ctxt_type& ctxt, int& val) { MPI_Bcast(&val, 1, MPI_INT, 0, ctxt.comm); }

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

namespace {

constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::max();

// "Key:   123 kB" of a /proc file, in bytes; kUnknown when absent.
std::int64_t proc_kb(const char* path, const std::string& key) {
  std::ifstream in(path);
  std::string k;
  std::int64_t v = 0;
  std::string unit;
  while (in >> k) {
    if (k == key && in >> v) return v * 1024;
    std::getline(in, unit);
  }
  return kUnknown;
}

// A number alone in a file (cgroup files); kUnknown when absent or "max".
std::int64_t file_number(const char* path) {
  std::ifstream in(path);
  std::int64_t v = 0;
  if (in >> v) return v;
  return kUnknown;
}

// Memory the processes of this node can still have: what the system reports
// available, and what the control group's limit leaves.
std::int64_t node_available() {
  std::int64_t avail = proc_kb("/proc/meminfo", "MemAvailable:");
  const std::int64_t max = file_number("/sys/fs/cgroup/memory.max");
  const std::int64_t cur = file_number("/sys/fs/cgroup/memory.current");
  if (max != kUnknown && cur != kUnknown) avail = std::min(avail, max > cur ? max - cur : 0);
  return avail;
}

// Address space this process can still map under its limit.
std::int64_t own_headroom() {
  struct rlimit lim;
  if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kUnknown;
  const std::int64_t used = proc_kb("/proc/self/status", "VmSize:");
  if (used == kUnknown) return kUnknown;
  const auto cap = static_cast<std::int64_t>(lim.rlim_cur);
  return cap > used ? cap - used : 0;
}

}  // namespace

std::string psb_bytes_text(double bytes) {
  char buf[64];
  if (bytes < 1024.0) {
    std::snprintf(buf, sizeof buf, "%.0f bytes", bytes);
  } else if (bytes < 1024.0 * 1024.0) {
    std::snprintf(buf, sizeof buf, "%.1f KiB", bytes / 1024.0);
  } else if (bytes < 1024.0 * 1024.0 * 1024.0) {
    std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / (1024.0 * 1024.0));
  } else if (bytes < 1024.0 * 1024.0 * 1024.0 * 1024.0) {
    std::snprintf(buf, sizeof buf, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
  } else {
    std::snprintf(buf, sizeof buf, "%.3g TiB", bytes / (1024.0 * 1024.0 * 1024.0 * 1024.0));
  }
  return buf;
}

bool psb_memory_fits(const psb_ctxt_type& ctxt, std::int64_t bytes, std::string* why) {
  if (bytes < 0) bytes = 0;
  // The processes of this node share its memory.
  MPI_Comm node = MPI_COMM_NULL;
  MPI_Comm_split_type(ctxt.comm, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  // Summed as doubles, so that huge requests cannot overflow the sum.
  const double mine = static_cast<double>(bytes);
  double on_node_d = 0.0;
  int node_procs = 1;
  MPI_Allreduce(&mine, &on_node_d, 1, MPI_DOUBLE, MPI_SUM, node);
  const std::int64_t on_node = on_node_d >= 9.0e18 ? std::numeric_limits<std::int64_t>::max()
                                                   : static_cast<std::int64_t>(on_node_d);
  MPI_Comm_size(node, &node_procs);
  MPI_Comm_free(&node);
  const std::int64_t avail = node_available();
  const std::int64_t room = own_headroom();
  // 0: fits; 1: this process's limit; 2: the node's memory.  The worst case
  // of the group, with its figures, goes to every process.
  struct {
    double shortfall;
    int rank;
  } local{0.0, 0}, worst{0.0, 0};
  int kind = 0;
  if (room != kUnknown && bytes > room) {
    kind = 1;
    local.shortfall = static_cast<double>(bytes - room);
  }
  if (avail != kUnknown && on_node > avail) {
    const double s = static_cast<double>(on_node - avail);
    if (s > local.shortfall) {
      kind = 2;
      local.shortfall = s;
    }
  }
  MPI_Comm_rank(ctxt.comm, &local.rank);
  MPI_Allreduce(&local, &worst, 1, MPI_DOUBLE_INT, MPI_MAXLOC, ctxt.comm);
  if (worst.shortfall <= 0.0) return true;
  std::string text;
  if (kind == 1) {
    text = "about " + psb_bytes_text(static_cast<double>(bytes)) + " on process " +
           std::to_string(local.rank) + ", whose address-space limit leaves " +
           psb_bytes_text(static_cast<double>(room));
  } else if (kind == 2) {
    text = "about " + psb_bytes_text(static_cast<double>(on_node)) + " for the " +
           std::to_string(node_procs) + " process" + (node_procs == 1 ? "" : "es") +
           " of one node, where " + psb_bytes_text(static_cast<double>(avail)) + " is available";
  }
  // The figures of the worst process travel to every process.
  int len = static_cast<int>(text.size());
  MPI_Bcast(&len, 1, MPI_INT, worst.rank, ctxt.comm);
  text.resize(static_cast<std::size_t>(len));
  MPI_Bcast(text.data(), len, MPI_CHAR, worst.rank, ctxt.comm);
  if (why) *why = text;
  return false;
}

}  // namespace psb
