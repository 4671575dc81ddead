// gen_edges - writes an edge-list file for the reader benchmark.
//
//   gen_edges OUTPUT EDGES [NODES] [--uniform] [--seed S] [--base B]
//
// The header is "NODES EDGES"; each following line is one edge "i j" with
// node numbers counted from B (default 1).  Edges are R-MAT pairs
// (a, b, c, d = 0.57, 0.19, 0.19, 0.05) with the node numbers scrambled by a
// random permutation, or uniform pairs with --uniform.  NODES defaults to
// EDGES / 8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The whole state is one 64-bit counter that steps by an odd constant, so any seed works, zero
// included, and a given seed and arguments reproduce the same file.
struct splitmix64 {
  std::uint64_t s;
  std::uint64_t operator()() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in 0 .. n-1 (n > 0), by multiply-shift.
  std::uint32_t below(std::uint32_t n) {
    // The top 32 bits of the draw, read as a fraction of 2^32, are scaled by n in 64-bit
    // arithmetic: a draw of 0x80000000 with n = 10 gives 5.
    return static_cast<std::uint32_t>(((*this)() >> 32) * n >> 32);
  }
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: gen_edges OUTPUT EDGES [NODES] [--uniform] [--seed S] [--base B]\n");
  std::exit(2);
}

// Digits come out lowest first, so they are collected in tmp and copied back reversed. Returns the
// new end and writes no terminator; the do-while makes 0 print as one digit.
char* put_uint(char* p, std::uint64_t v) {
  char tmp[24];
  int k = 0;
  do {
    tmp[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (k > 0) *p++ = tmp[--k];
  return p;
}

char* put_int(char* p, std::int64_t v) {
  if (v < 0) {
    *p++ = '-';
    return put_uint(p, static_cast<std::uint64_t>(-v));
  }
  return put_uint(p, static_cast<std::uint64_t>(v));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pos;
  bool uniform = false;
  std::uint64_t seed = 1;
  long long base = 1;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--uniform") == 0)
      uniform = true;
    else if (std::strcmp(argv[k], "--seed") == 0 && k + 1 < argc)
      seed = std::strtoull(argv[++k], nullptr, 10);
    else if (std::strcmp(argv[k], "--base") == 0 && k + 1 < argc)
      base = std::strtoll(argv[++k], nullptr, 10);
    else if (argv[k][0] == '-')
      usage();
    else
      pos.emplace_back(argv[k]);
  }
  if (pos.size() < 2 || pos.size() > 3) usage();
  const long long edges = std::strtoll(pos[1].c_str(), nullptr, 10);
  long long nodes = pos.size() > 2 ? std::strtoll(pos[2].c_str(), nullptr, 10) : edges / 8;
  if (nodes < 1) nodes = 1;
  // These limits keep both header counts within a signed 32-bit int and make the later cast of
  // nodes to 32 bits lossless.
  if (edges < 0 || edges > 0x7fffffffLL || nodes > 0x7fffffffLL) usage();

  std::FILE* out = std::fopen(pos[0].c_str(), "wb");
  if (!out) {
    std::perror(pos[0].c_str());
    return 1;
  }

  splitmix64 rng{seed};
  const std::uint32_t n = static_cast<std::uint32_t>(nodes);
  // Smallest scale with 2^scale >= n: 1000 nodes give 10, one node gives 0.
  int scale = 0;
  while ((std::uint64_t(1) << scale) < n) ++scale;
  std::vector<std::uint32_t> perm;
  if (!uniform) {
    perm.resize(n);
    for (std::uint32_t k = 0; k < n; ++k) perm[k] = k;
    // Fisher-Yates shuffle; n is at least 1 here, so n - 1 cannot wrap.
    for (std::uint32_t k = n - 1; k > 0; --k) std::swap(perm[k], perm[rng.below(k + 1)]);
  }
  // R-MAT quadrant thresholds on 16-bit draws.
  const std::uint32_t ta = 37355, tb = 37355 + 12452, tc = 37355 + 2 * 12452;
  auto rmat = [&](std::uint32_t& i, std::uint32_t& j) {
    for (;;) {
      std::uint32_t r = 0, c = 0;
      std::uint64_t bits = 0;
      for (int l = 0; l < scale; ++l) {
        // One 64-bit draw serves four levels, 16 bits each.
        if (l % 4 == 0) bits = rng();
        const std::uint32_t u = static_cast<std::uint32_t>(bits & 0xffff);
        bits >>= 16;
        r <<= 1;
        c <<= 1;
        if (u >= tc) {
          r |= 1;
          c |= 1;
        } else if (u >= tb)
          r |= 1;
        else if (u >= ta)
          c |= 1;
      }
      // With n = 1000, indices 1000 to 1023 can occur and lie outside perm; the whole pair is then
      // drawn again.
      if (r < n && c < n) {
        i = perm[r];
        j = perm[c];
        return;
      }
    }
  };

  std::vector<char> buf(std::size_t(1) << 20);
  char* p = buf.data();
  // The test runs after each full line, so 64 bytes must hold one: two numbers of at most 20
  // characters plus two separators.
  char* const flush_at = buf.data() + buf.size() - 64;
  p = put_int(p, nodes);
  *p++ = ' ';
  p = put_int(p, edges);
  *p++ = '\n';
  // Self-loops and repeated pairs are kept, so the line count matches the header.
  for (long long k = 0; k < edges; ++k) {
    std::uint32_t i, j;
    if (uniform) {
      i = rng.below(n);
      j = rng.below(n);
    } else {
      rmat(i, j);
    }
    p = put_int(p, static_cast<long long>(i) + base);
    *p++ = ' ';
    p = put_int(p, static_cast<long long>(j) + base);
    *p++ = '\n';
    if (p >= flush_at) {
      std::fwrite(buf.data(), 1, static_cast<std::size_t>(p - buf.data()), out);
      p = buf.data();
    }
  }
  // Writes the unflushed tail, which is just the header when edges is 0.
  std::fwrite(buf.data(), 1, static_cast<std::size_t>(p - buf.data()), out);
  if (std::fclose(out) != 0) {
    std::perror(pos[0].c_str());
    return 1;
  }
  return 0;
}
