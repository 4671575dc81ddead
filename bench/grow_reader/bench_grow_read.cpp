// bench_grow_read - times the staged reading of gspec_grow on one file.
//
//   bench_grow_read FILE [STAGES] [REPEATS]
//   bench_grow_read FILE STAGES --staged-only   (one staged read, for a profiler)
//
// Reads the header's edge count of FILE in STAGES stages (default 20) of
// equal size with the growth reader (each stage reads its own records and
// merges them into the fixed entries), and reads the whole file once with
// psb_d_adj_read.  Prints the best of REPEATS (default 3) for each: the
// total reading + fixing time of all stages, its ratio to the single read,
// and the copy into a global CSR matrix that the program makes at every
// stage (not part of the ratio).  For comparison it also times the same
// stages with a full re-sort of all entries at every stage.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edge_growth.h"
#include "edge_stream.h"
#include "psb_kernels.h"
#include "textio.h"

namespace {

double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

struct growth_times {
  double read_fix = 0, copy = 0;
  long long nnz = 0;
};

// The stage sizes: the first stage takes what the equal stages leave.
std::vector<long long> stage_sizes(long long e, int stages) {
  const long long s = e / stages;
  std::vector<long long> v(stages, s);
  v[0] = e - s * (stages - 1);
  return v;
}

growth_times grow(const std::string& file, const std::vector<long long>& sizes, bool with_copy) {
  growth_times t;
  const double t0 = now();
  gspec::edge_growth g(file);
  double copy = 0;
  for (long long s : sizes) {
    int info = -1;
    g.read(s, info);
    if (info != 0) {
      std::fprintf(stderr, "growth fix: info = %d\n", info);
      std::exit(1);
    }
    if (with_copy) {
      const double c0 = now();
      psb::psb_dspmat_type aux;
      psb::psb_d_cp_from(aux, g.coo());
      psb::psb_d_cscnv_ip(aux, info, "csr");
      copy += now() - c0;
    }
  }
  t.read_fix = now() - t0 - copy;
  t.copy = copy;
  t.nnz = g.coo().nnz;
  return t;
}

// The same stages with every entry sorted again at every stage.
double grow_full_fix(const std::string& file, const std::vector<long long>& sizes) {
  const double t0 = now();
  gspec::textio::edge_stream in(file);
  const auto hd = in.read_header(true);
  in.set_numbering(1, hd.nodes);
  psb::psb_d_coo_sparse_mat coo;
  psb::psb_d_coo_allocate_mnnz(hd.nodes, hd.nodes, coo, 0);
  for (long long s : sizes) {
    const psb::psb_int first = coo.nnz;
    psb::psb_d_coo_reallocate_nz(first + static_cast<psb::psb_int>(s), coo);
    long long k = first;
    in.read_edges(s, [&](std::int64_t i, std::int64_t j) {
      coo.ia[k] = static_cast<psb::psb_int>(i - 1);
      coo.ja[k] = static_cast<psb::psb_int>(j - 1);
      coo.val[k] = 1.0;
      ++k;
    });
    psb::d_coo_set_nzeros(static_cast<psb::psb_int>(k), coo);
    int info = -1;
    psb::psb_d_fix_coo(coo, info);
  }
  return now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: bench_grow_read FILE [STAGES] [REPEATS]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int stages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const bool staged_only = argc > 3 && std::string(argv[3]) == "--staged-only";
  const int reps = argc > 3 && !staged_only ? std::max(1, std::atoi(argv[3])) : 3;
  if (file.size() > 40) {
    std::fprintf(stderr,
                 "bench_grow_read: psb_d_adj_read takes the first 40 characters of a "
                 "file name; give a shorter (relative) name than %s\n",
                 file.c_str());
    return 2;
  }
  try {
    long long e = 0;
    {
      gspec::textio::edge_stream in(file);
      e = in.read_header(true).edges;
    }
    const std::vector<long long> sizes = stage_sizes(e, stages);
    if (staged_only) {
      const growth_times g = grow(file, sizes, false);
      std::printf("staged read+fix  %.3f s\n", g.read_fix);
      return 0;
    }

    double once = 1e300;
    long long nnz_once = 0;
    growth_times best{1e300, 1e300, 0};
    double full = 1e300;
    for (int r = 0; r < reps; ++r) {
      {
        psb::psb_dspmat_type a;
        int info = -1;
        const double t0 = now();
        psb::psb_d_adj_read(a, file, 1, 12, info);
        once = std::min(once, now() - t0);
        nnz_once = psb::psb_d_get_nzeros(a);
      }
      const growth_times g = grow(file, sizes, false);
      best.read_fix = std::min(best.read_fix, g.read_fix);
      best.nnz = g.nnz;
      best.copy = std::min(best.copy, grow(file, sizes, true).copy);
      if (r == 0) full = grow_full_fix(file, sizes);
    }
    if (best.nnz != nnz_once) {
      std::fprintf(stderr, "entries differ: %lld staged, %lld read at once\n", best.nnz, nnz_once);
      return 1;
    }
    std::printf("file             %s, e = %lld, distinct entries = %lld\n", file.c_str(), e,
                nnz_once);
    std::printf("stages           %d (first %lld, then %lld each)\n", stages, sizes[0],
                stages > 1 ? sizes[1] : 0LL);
    std::printf("read at once     %.3f s  (psb_d_adj_read: parse, fix, CSR)\n", once);
    std::printf("staged read+fix  %.3f s  ratio %.2f  (target at most 3)\n", best.read_fix,
                best.read_fix / once);
    std::printf(
        "  copy to CSR    %.3f s  over all stages (the program's aux_a, not in the "
        "ratio)\n",
        best.copy);
    std::printf("full re-sort     %.3f s  ratio %.2f  (every stage sorting all entries again)\n",
                full, full / once);
  } catch (const gspec::textio::input_error& ex) {
    std::fprintf(stderr, "%s\n", ex.what());
    return 1;
  }
  return 0;
}
