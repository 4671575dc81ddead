// bench_adj_read - times the edge-list reader on one file.
//
//   bench_adj_read FILE [REPEATS] [BASE]
//
// Reads FILE REPEATS times (default 5) with psb_d_adj_read and prints the
// best and median times with the throughput in MB/s of file text (10^6
// bytes) and in edges per second (the header's edge count).  It then times
// psb_d_fix_coo alone on the same number of entries in random order, which
// is the sorting share of a read.  The file is read from the page cache after
// the first repeat; drop the cache beforehand to include the disk.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "psb_kernels.h"
#include "textio.h"

namespace {

double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: bench_adj_read FILE [REPEATS] [BASE]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int base = argc > 3 ? std::atoi(argv[3]) : 1;

  if (file.size() > 40) {
    std::fprintf(stderr,
                 "bench_adj_read: the reader uses the first 40 characters of a file name;"
                 " give a shorter (relative) name than %s\n",
                 file.c_str());
    return 2;
  }
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    std::perror(file.c_str());
    return 1;
  }
  const double mb = static_cast<double>(st.st_size) / 1e6;
  long long n = 0, e = 0;
  std::ifstream(file) >> n >> e;

  std::vector<double> t;
  long long nnz = 0;
  try {
    for (int r = 0; r < reps; ++r) {
      psb::psb_dspmat_type a;
      int info = -1;
      const double t0 = now();
      psb::psb_d_adj_read(a, file, base, 12, info);
      const double t1 = now();
      if (info != 0) {
        std::fprintf(stderr, "psb_d_adj_read: info = %d\n", info);
        return 1;
      }
      nnz = psb::psb_d_get_nzeros(a);
      t.push_back(t1 - t0);
    }
  } catch (const gspec::textio::input_error& ex) {
    std::fprintf(stderr, "%s\n", ex.what());
    return 1;
  }
  const double best = *std::min_element(t.begin(), t.end()), med = median(t);
  std::printf("file          %s\n", file.c_str());
  std::printf("size          %.1f MB, n = %lld, e = %lld, distinct entries = %lld\n", mb, n, e,
              nnz);
  std::printf("read (best)   %.3f s  %8.1f MB/s  %7.2f Medges/s\n", best, mb / best,
              e / best / 1e6);
  std::printf("read (median) %.3f s  %8.1f MB/s  %7.2f Medges/s  (%d repeats)\n", med, mb / med,
              e / med / 1e6, reps);

  // The sort alone, on e entries in random order.
  if (n > 0 && e > 0) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> node(0, static_cast<int>(n - 1));
    std::vector<double> tf;
    for (int r = 0; r < std::min(reps, 3); ++r) {
      psb::psb_d_coo_sparse_mat coo;
      psb::psb_d_coo_allocate_mnnz(static_cast<psb::psb_int>(n), static_cast<psb::psb_int>(n), coo,
                                   static_cast<psb::psb_int>(e));
      for (long long k = 0; k < e; ++k) {
        coo.ia[k] = node(gen);
        coo.ja[k] = node(gen);
        coo.val[k] = 1.0;
      }
      psb::d_coo_set_nzeros(static_cast<psb::psb_int>(e), coo);
      int info = -1;
      const double t0 = now();
      psb::psb_d_fix_coo(coo, info);
      tf.push_back(now() - t0);
    }
    const double fbest = *std::min_element(tf.begin(), tf.end());
    std::printf("fix alone     %.3f s  %7.2f Mentries/s (random order, best of %zu)\n", fbest,
                e / fbest / 1e6, tf.size());
  }
  return 0;
}
