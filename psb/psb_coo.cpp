// psb_coo.cpp - the coordinate working copy: allocation, sorting with
// duplicate merging, and conversion to compressed rows.
//
// psb_d_fix_coo sorts in linear time and keeps entries that share a position
// in their input order:
//   1. a sweep checks the indices and notes whether the entries are in order
//      already (then nothing moves) and whether all values are equal;
//   2. each entry gets a 32-bit key, its row within a block of consecutive
//      rows above its column, and a counting pass by block (a few thousand
//      output streams, so the memory traffic stays sequential) moves keys
//      and values to scratch;
//   3. each block is sorted by key where it stands, in cache:
//      least-significant-digit radix sort with digits sized to the block
//      (insertion sort for tiny blocks), O(d) for a block of d entries, so
//      O(nnz + m) in all;
//   4. the keys are unpacked into rows and columns, and runs of one position
//      are merged left to right.
// When all values are equal (an adjacency pattern) the values do not travel
// with the indices: the value array is the scratch room and the merge writes
// the values.
#include "psb.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace psb {

namespace {

// Codes pushed by a failing fix.
constexpr int err_bad_index = psb_err_bad_index;
constexpr int err_bad_size = psb_err_bad_size;

using upsb_int = std::make_unsigned_t<psb_int>;

// Uninitialised scratch storage: every element is written before it is
// read, so the zero fill of a std::vector would only cost time.
template <class T>
std::unique_ptr<T[]> scratch(std::size_t n) {
  return std::unique_ptr<T[]>(new T[n == 0 ? 1 : n]);
}

std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Collapses runs of equal (row, column) in sorted arrays, in place, and
// returns the number of distinct positions.  With Uniform every value is u
// (val is only written).
template <bool Uniform>
psb_int merge_sorted(psb_int nnz, psb_int* ia, psb_int* ja, double* val, int dupl, double u) {
  if (nnz == 0) return 0;
  const bool add = dupl == psb_dupl_add;
  psb_int w = 0;
  double acc = Uniform ? u : val[0];
  for (psb_int k = 1; k < nnz; ++k) {
    const double x = Uniform ? u : val[k];
    if (ia[k] == ia[w] && ja[k] == ja[w]) {
      // Overwrite: the last entry of the run stays; add: left to right.
      acc = add ? acc + x : x;
    } else {
      val[w] = acc;
      ++w;
      ia[w] = ia[k];
      ja[w] = ja[k];
      acc = x;
    }
  }
  val[w] = acc;
  return w + 1;
}

// Sorting engine.  Rows are grouped into blocks of 2^shift consecutive rows
// (at most 2^block_bits blocks), and each entry gets a 32-bit key: its row
// within the block above its column.  A counting pass by block moves keys
// (and values) to scratch; each block is then sorted by key where it stands,
// small enough to stay in cache; the keys are finally unpacked into rows and
// columns.
constexpr int block_bits = 11;
constexpr psb_int short_run = 24;  // blocks shorter than this: insertion sort

using sort_key = std::uint32_t;
static_assert(sizeof(sort_key) == sizeof(psb_int), "a key takes the room of an index");

int bit_width(std::uint64_t x) {
  int bits = 0;
  while (bits < 64 && (x >> bits) != 0) ++bits;
  return bits;
}

// Stable sort of d keys (and values, with Vals) in (k, v), using (bk, bv) as
// room for d more; returns true when the result ended in (bk, bv).  Least
// significant digit first over key - (smallest key), digits of about
// log2(d) bits (at most 11) so that every pass costs O(d); a pass whose digit
// is the same for all keys is skipped.
template <bool Vals>
bool sort_keys(psb_int d, sort_key* k, double* v, sort_key* bk, double* bv) {
  sort_key lo = k[0], hi = k[0];
  bool ordered = true;
  for (psb_int q = 1; q < d; ++q) {
    const sort_key x = k[q];
    ordered &= k[q - 1] <= x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  if (ordered) return false;
  if (d < short_run) {
    // An entry moves only past strictly larger keys.
    for (psb_int q = 1; q < d; ++q) {
      const sort_key x = k[q];
      double y = 0;
      if constexpr (Vals) y = v[q];
      psb_int p = q;
      for (; p > 0 && k[p - 1] > x; --p) {
        k[p] = k[p - 1];
        if constexpr (Vals) v[p] = v[p - 1];
      }
      k[p] = x;
      if constexpr (Vals) v[p] = y;
    }
    return false;
  }
  const int key_bits = bit_width(hi - lo);
  int dig = 4;
  while (dig < 11 && (psb_int(1) << (dig + 1)) <= d) ++dig;
  const int passes = (key_bits + dig - 1) / dig;
  const int width = (key_bits + passes - 1) / passes;  // bits spread evenly
  psb_int cnt[1 << 11];
  sort_key *fk = k, *tk = bk;
  double *fv = v, *tv = bv;
  for (int shift = 0; shift < key_bits; shift += width) {
    const sort_key mask = (sort_key(1) << std::min(width, key_bits - shift)) - 1;
    auto digit = [&](sort_key x) { return ((x - lo) >> shift) & mask; };
    std::fill(cnt, cnt + mask + 1, 0);
    for (psb_int q = 0; q < d; ++q) ++cnt[digit(fk[q])];
    if (cnt[digit(fk[0])] == d) continue;  // nothing would move
    psb_int sum = 0;
    for (sort_key b = 0; b <= mask; ++b) {
      const psb_int c = cnt[b];
      cnt[b] = sum;
      sum += c;
    }
    for (psb_int q = 0; q < d; ++q) {
      const sort_key x = fk[q];
      const psb_int t = cnt[digit(x)]++;
      tk[t] = x;
      if constexpr (Vals) tv[t] = fv[q];
    }
    std::swap(fk, tk);
    if constexpr (Vals) std::swap(fv, tv);
  }
  return fk != k;
}

// Sorts the nnz entries (m rows, n columns, indices checked) by row, then
// column, stably.  With Vals the values travel with the indices, through
// scratch arrays of one index and one value per entry; without, all values
// are equal, the value array itself is the scratch room (two keys fit in the
// room of one value) and the merge writes the values afterwards.
template <bool Vals>
void sort_entries(psb_int m, psb_int n, psb_int nnz, psb_int* ia, psb_int* ja, double* val) {
  static_assert(2 * sizeof(sort_key) <= sizeof(double) && alignof(sort_key) <= alignof(double),
                "two keys must fit in the room of one value");
  const int cbits = bit_width(static_cast<std::uint64_t>(n - 1));
  const int rbits = bit_width(static_cast<std::uint64_t>(m - 1));
  // Rows per block: as few as give at most 2^block_bits blocks, and no more
  // than leave room for the column in a key.
  const int shift = std::min(std::max(0, rbits - block_bits), 32 - cbits);
  const sort_key cmask = cbits == 32 ? ~sort_key(0) : (sort_key(1) << cbits) - 1;
  const sort_key rmask = (sort_key(1) << shift) - 1;
  const std::size_t nblk = (static_cast<std::size_t>(m - 1) >> shift) + 1;

  std::vector<psb_int> blk(nblk + 1, 0);  // block starts
  for (psb_int q = 0; q < nnz; ++q) ++blk[(static_cast<upsb_int>(ia[q]) >> shift) + 1];
  for (std::size_t b = 0; b < nblk; ++b) blk[b + 1] += blk[b];

  // Keys in (xk, xv); the other pair (yk, yv) is the radix sort's room.
  std::unique_ptr<sort_key[]> sk;
  std::unique_ptr<double[]> sv;
  sort_key *xk, *yk;
  double *xv = nullptr, *yv = nullptr;
  if constexpr (Vals) {
    sk = scratch<sort_key>(static_cast<std::size_t>(nnz));
    sv = scratch<double>(static_cast<std::size_t>(nnz));
    xk = sk.get();
    xv = sv.get();
    yk = reinterpret_cast<sort_key*>(ja);  // same object representation
    yv = val;
  } else {
    xk = new (val) sort_key[2 * static_cast<std::size_t>(nnz)];
    yk = xk + nnz;
  }
  {
    std::vector<psb_int> off(blk.begin(), blk.end() - 1);
    for (psb_int q = 0; q < nnz; ++q) {
      const upsb_int i = static_cast<upsb_int>(ia[q]);
      const psb_int t = off[i >> shift]++;
      xk[t] = (static_cast<sort_key>(i & rmask) << cbits) | static_cast<sort_key>(ja[q]);
      if constexpr (Vals) xv[t] = val[q];
    }
  }
  for (std::size_t b = 0; b < nblk; ++b) {
    const psb_int s = blk[b], d = blk[b + 1] - s;
    if (d == 0) continue;
    const bool in_y = d > 1 && sort_keys<Vals>(d, xk + s, Vals ? xv + s : nullptr, yk + s,
                                               Vals ? yv + s : nullptr);
    const sort_key* kk = (in_y ? yk : xk) + s;
    const psb_int r0 = static_cast<psb_int>(b << shift);
    // Unpack (for Vals the keys may sit in ja itself: element by element).
    for (psb_int q = 0; q < d; ++q) {
      const sort_key x = kk[q];
      ia[s + q] = r0 + static_cast<psb_int>(shift == 0 ? 0 : x >> cbits);
      ja[s + q] = static_cast<psb_int>(x & cmask);
    }
    if constexpr (Vals) {
      if (!in_y) std::memcpy(val + s, xv + s, sizeof(double) * static_cast<std::size_t>(d));
    }
  }
  if constexpr (!Vals) new (val) double[static_cast<std::size_t>(nnz)];  // values again
}

}  // namespace

void psb_d_coo_allocate_mnnz(psb_int m, psb_int n, psb_d_coo_sparse_mat& a, psb_int nz) {
  psb_d_coo_free(a);
  a.m = m;
  a.n = n;
  const std::size_t room = nz > 0 ? static_cast<std::size_t>(nz) : 0;
  a.ia.resize(room);
  a.ja.resize(room);
  a.val.resize(room);
  a.nnz = 0;
  a.dupl = psb_dupl_ovwrt;
  a.sorted = false;
  a.local_rows = false;
}

void psb_d_coo_reallocate_nz(psb_int nz, psb_d_coo_sparse_mat& a) {
  const std::size_t room = static_cast<std::size_t>(std::max<psb_int>({nz, a.nnz, 0}));
  // Never shrink: the arrays keep at least their current size.
  if (a.ia.size() < room) a.ia.resize(room);
  if (a.ja.size() < room) a.ja.resize(room);
  if (a.val.size() < room) a.val.resize(room);
}

void d_coo_set_nzeros(psb_int nz, psb_d_coo_sparse_mat& a) {
  if (nz < 0) nz = 0;
  psb_d_coo_reallocate_nz(nz, a);
  a.nnz = nz;
}

void psb_d_fix_coo(psb_d_coo_sparse_mat& a, int& info) {
  info = 0;
  static constexpr const char* name = "psb_d_fix_coo";
  const psb_int m = a.m, n = a.n, nnz = a.nnz;

  if (m < 0 || n < 0 || nnz < 0 || a.ia.size() < static_cast<std::size_t>(nnz) ||
      a.ja.size() < static_cast<std::size_t>(nnz) || a.val.size() < static_cast<std::size_t>(nnz)) {
    info = err_bad_size;
    psb_errpush(info, name,
                "inconsistent sizes: m = " + std::to_string(m) + ", n = " + std::to_string(n) +
                    ", nnz = " + std::to_string(nnz) + ", arrays " + std::to_string(a.ia.size()) +
                    "/" + std::to_string(a.ja.size()) + "/" + std::to_string(a.val.size()));
    psb_print_errstack_and_clear();
    return;
  }

  psb_int* ia = a.ia.data();
  psb_int* ja = a.ja.data();
  double* val = a.val.data();

  // Step 1 (branch-free sweeps).
  const upsb_int um = static_cast<upsb_int>(m), un = static_cast<upsb_int>(n);
  const std::uint64_t u_bits = nnz > 0 ? bits_of(val[0]) : 0;
  bool outside = false, unordered = false, mixed = false;
  for (psb_int k = 0; k < nnz; ++k) {
    const psb_int i = ia[k], j = ja[k];
    outside |= (static_cast<upsb_int>(i) >= um) | (static_cast<upsb_int>(j) >= un);
    mixed |= bits_of(val[k]) != u_bits;
  }
  for (psb_int k = 1; k < nnz; ++k)
    unordered |= (ia[k - 1] > ia[k]) | ((ia[k - 1] == ia[k]) & (ja[k - 1] > ja[k]));
  if (outside) {
    psb_int k = 0;
    while (static_cast<upsb_int>(ia[k]) < um && static_cast<upsb_int>(ja[k]) < un) ++k;
    info = err_bad_index;
    psb_errpush(info, name,
                "entry " + std::to_string(k) + " at (" + std::to_string(ia[k]) + ", " +
                    std::to_string(ja[k]) + ") lies outside the " + std::to_string(m) + " x " +
                    std::to_string(n) + " matrix");
    psb_print_errstack_and_clear();
    return;
  }
  const bool uniform = !mixed;
  const double u = nnz > 0 ? val[0] : 0.0;

  if (unordered) {
    if (uniform)
      sort_entries<false>(m, n, nnz, ia, ja, val);
    else
      sort_entries<true>(m, n, nnz, ia, ja, val);
  }

  a.nnz = uniform ? merge_sorted<true>(nnz, ia, ja, val, a.dupl, u)
                  : merge_sorted<false>(nnz, ia, ja, val, a.dupl, u);
  a.sorted = true;
}

// The growth fix: the head [0, h) is sorted and distinct, as a fix left it;
// only the tail [h, nnz) is new.
//   1. the tail is checked, sorted (as the full fix sorts) and merged within
//      itself under the policy;
//   2. it is copied to scratch, and the head and the tail are merged from the
//      back into the arrays, so the head moves at most once and nothing is
//      compared twice; a position in both keeps the tail's value (overwrite,
//      the later entry) or the sum head + tail (add);
//   3. positions found in both leave a gap below the merged part, which is
//      closed with one move.
// O(nnz) in all, O(nnz - h) scratch.  With the overwrite policy the result is
// the one psb_d_fix_coo gives on the same arrays.
void psb_d_fix_coo_tail(psb_d_coo_sparse_mat& a, psb_int first_new, int& info) {
  info = 0;
  static constexpr const char* name = "psb_d_fix_coo_tail";
  const psb_int m = a.m, n = a.n, nnz = a.nnz;
  const psb_int h = first_new;
  if (h <= 0 || h > nnz || m < 0 || n < 0 || a.ia.size() < static_cast<std::size_t>(nnz) ||
      a.ja.size() < static_cast<std::size_t>(nnz) || a.val.size() < static_cast<std::size_t>(nnz)) {
    // No head (or nothing that can be trusted): the full fix, with its checks.
    psb_d_fix_coo(a, info);
    return;
  }
  psb_int* ia = a.ia.data();
  psb_int* ja = a.ja.data();
  double* val = a.val.data();
  const upsb_int um = static_cast<upsb_int>(m), un = static_cast<upsb_int>(n);
  auto key = [&](psb_int k) {
    return (static_cast<std::uint64_t>(static_cast<upsb_int>(ia[k])) << 32) |
           static_cast<upsb_int>(ja[k]);
  };

  // The head must be as a fix left it: strictly ascending and inside.
  {
    bool bad = static_cast<upsb_int>(ia[0]) >= um || static_cast<upsb_int>(ia[h - 1]) >= um;
    std::uint64_t prev = key(0);
    bad |= static_cast<upsb_int>(ja[0]) >= un;
    for (psb_int k = 1; k < h; ++k) {
      const std::uint64_t x = key(k);
      bad |= (x <= prev) | (static_cast<upsb_int>(ja[k]) >= un);
      prev = x;
    }
    if (bad) {
      psb_d_fix_coo(a, info);
      return;
    }
  }
  if (h == nnz) {
    a.sorted = true;
    return;
  }

  // 1. The tail, fixed on its own.
  const psb_int t0 = nnz - h;
  psb_int* ti = ia + h;
  psb_int* tj = ja + h;
  double* tv = val + h;
  bool outside = false, unordered = false, mixed = false;
  const std::uint64_t u_bits = bits_of(tv[0]);
  for (psb_int k = 0; k < t0; ++k) {
    outside |= (static_cast<upsb_int>(ti[k]) >= um) | (static_cast<upsb_int>(tj[k]) >= un);
    mixed |= bits_of(tv[k]) != u_bits;
  }
  for (psb_int k = 1; k < t0; ++k)
    unordered |= (ti[k - 1] > ti[k]) | ((ti[k - 1] == ti[k]) & (tj[k - 1] > tj[k]));
  if (outside) {
    psb_int k = 0;
    while (static_cast<upsb_int>(ti[k]) < um && static_cast<upsb_int>(tj[k]) < un) ++k;
    info = err_bad_index;
    psb_errpush(info, name,
                "entry " + std::to_string(h + k) + " at (" + std::to_string(ti[k]) + ", " +
                    std::to_string(tj[k]) + ") lies outside the " + std::to_string(m) + " x " +
                    std::to_string(n) + " matrix");
    psb_print_errstack_and_clear();
    return;
  }
  const double u = tv[0];
  if (unordered) {
    if (mixed)
      sort_entries<true>(m, n, t0, ti, tj, tv);
    else
      sort_entries<false>(m, n, t0, ti, tj, tv);
  }
  const psb_int t = mixed ? merge_sorted<false>(t0, ti, tj, tv, a.dupl, u)
                          : merge_sorted<true>(t0, ti, tj, tv, a.dupl, u);

  // 2. Back merge.  A head entry moves up while it lies above the tail entry:
  // its row is larger, or the row is the same and its column larger.
  std::unique_ptr<psb_int[]> si = scratch<psb_int>(static_cast<std::size_t>(t));
  std::unique_ptr<psb_int[]> sj = scratch<psb_int>(static_cast<std::size_t>(t));
  std::unique_ptr<double[]> sv = scratch<double>(static_cast<std::size_t>(t));
  std::memcpy(si.get(), ti, sizeof(psb_int) * static_cast<std::size_t>(t));
  std::memcpy(sj.get(), tj, sizeof(psb_int) * static_cast<std::size_t>(t));
  std::memcpy(sv.get(), tv, sizeof(double) * static_cast<std::size_t>(t));
  const bool add = a.dupl == psb_dupl_add;
  psb_int i = h, w = h + t;  // exclusive ends of the head and of the output
  for (psb_int j = t; j > 0; --j) {
    const psb_int yi = si[j - 1], yj = sj[j - 1];
    double v = sv[j - 1];
    while (i > 0) {
      const psb_int hi = ia[i - 1];
      if (hi < yi) break;
      const psb_int hj = ja[i - 1];
      if (hi == yi && hj <= yj) {
        if (hj == yj) {  // the same position: one entry
          --i;
          if (add) v = val[i] + v;
        }
        break;
      }
      --i;
      --w;
      ia[w] = hi;
      ja[w] = hj;
      val[w] = val[i];
    }
    --w;
    ia[w] = yi;
    ja[w] = yj;
    val[w] = v;
  }
  // 3. Entries [0, i) stand where they were; the merged ones start at w.
  const psb_int top = h + t;
  if (w > i) {
    const std::size_t cnt = static_cast<std::size_t>(top - w);
    std::memmove(ia + i, ia + w, cnt * sizeof(psb_int));
    std::memmove(ja + i, ja + w, cnt * sizeof(psb_int));
    std::memmove(val + i, val + w, cnt * sizeof(double));
  }
  a.nnz = top - (w - i);
  a.sorted = true;
}

void psb_d_coo_free(psb_d_coo_sparse_mat& a) { a = psb_d_coo_sparse_mat{}; }

psb_d_csr_sparse_mat psb_d_coo_to_csr(psb_d_coo_sparse_mat&& coo, int& info) {
  info = 0;
  psb_d_csr_sparse_mat csr;
  if (!coo.sorted) {
    psb_d_fix_coo(coo, info);
    if (info != 0) {
      psb_d_coo_free(coo);
      return csr;
    }
  }
  const psb_int m = coo.m, nnz = coo.nnz;
  csr.m = m;
  csr.n = coo.n;
  csr.irp.assign(static_cast<std::size_t>(m) + 1, 0);
  {
    const psb_int* ia = coo.ia.data();
    psb_int k = 0;
    for (psb_int r = 0; r < m; ++r) {
      while (k < nnz && ia[k] == r) ++k;
      csr.irp[r + 1] = k;
    }
  }
  // Only the row indices go; columns and values move over.
  std::vector<psb_int>().swap(coo.ia);
  auto trim = [nnz](auto& v) {
    v.resize(static_cast<std::size_t>(nnz));
    // Give back the room of merged duplicates when it is worth a copy.
    if (v.capacity() - v.size() > v.capacity() / 4) v.shrink_to_fit();
  };
  trim(coo.ja);
  trim(coo.val);
  csr.ja = std::move(coo.ja);
  csr.val = std::move(coo.val);
  psb_d_coo_free(coo);
  return csr;
}

}  // namespace psb
