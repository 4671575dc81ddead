// psb_d_adj_read.cpp - the edge-list ("AD") reader.
//
// File format: free-form integer records.  Record 1 is the header "n e"
// (node count, edge count); records 2 .. e+1 are edges "i j".  Values are
// 32-bit integers (optional sign, decimal digits) separated by blanks, tabs or
// one comma.  Every record starts on a new line; blank lines give no value; a
// record short of values continues on the following lines; once a record has
// its values the rest of its line is skipped, and nothing after the e-th edge
// record is looked at.
//
// The file is read in large blocks and scanned in place: every block the
// scanner works on ends at a line end, and the partial line after the last
// one is carried into the next block, so no record is ever split.  Edges go
// straight into the coordinate working copy, which is sized once from the
// header.
//
// A missing file or a malformed record throws gspec::textio::input_error.  A
// negative count in the header or a node number outside 1..n (after the shift
// by 1 - base) is reported on standard error and returned as a non-zero
// status, with the matrix left empty.
#include "psb_kernels.h"
#include "textio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace psb {

namespace {

constexpr std::size_t name_width = 40;
constexpr std::size_t block_size = std::size_t(4) << 20;
constexpr std::size_t slack = 16;
constexpr int status_bad_input = 1;

// Character classes of the scanner.
enum : unsigned char { c_other = 0, c_blank, c_newline, c_comma, c_slash, c_digit, c_sign };

struct char_table {
  unsigned char cls[256];
  constexpr char_table() : cls() {
    for (int c = 0; c < 256; ++c) cls[c] = c_other;
    cls[static_cast<unsigned char>(' ')] = c_blank;
    cls[static_cast<unsigned char>('\t')] = c_blank;
    cls[static_cast<unsigned char>('\r')] = c_blank;  // CR of a CRLF line end
    cls[static_cast<unsigned char>('\n')] = c_newline;
    cls[static_cast<unsigned char>(',')] = c_comma;
    cls[static_cast<unsigned char>('/')] = c_slash;
    for (int c = '0'; c <= '9'; ++c) cls[c] = c_digit;
    cls[static_cast<unsigned char>('+')] = c_sign;
    cls[static_cast<unsigned char>('-')] = c_sign;
  }
};
constexpr char_table chars{};

inline unsigned char cls_of(char c) { return chars.cls[static_cast<unsigned char>(c)]; }

// What ends a value: a blank, the line end, a comma or a slash.
inline bool ends_value(char c) {
  const unsigned char k = cls_of(c);
  return k == c_blank || k == c_newline || k == c_comma || k == c_slash;
}

// Why a value could not be taken.
enum class bad { none, eof, malformed, out_of_range, empty_value, slash };

class edge_scanner {
 public:
  explicit edge_scanner(std::string name) : name_(std::move(name)) {}
  ~edge_scanner() {
    if (fd_ >= 0) ::close(fd_);
  }
  edge_scanner(const edge_scanner&) = delete;
  edge_scanner& operator=(const edge_scanner&) = delete;

  void open() {
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail_open(errno);
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
      if (S_ISDIR(st.st_mode)) fail_open(EISDIR);
      if (S_ISREG(st.st_mode)) file_size_ = static_cast<std::int64_t>(st.st_size);
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    cap_ = block_size;
    // Slack: a line end after a last unterminated line, and the bytes that
    // the word-at-a-time digit scan may look at past the data.
    buf_.reset(new char[cap_ + slack]());
    p_ = lim_ = end_ = line_begin_ = buf_.get();
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buf_.reset();
  }

  const std::string& name() const { return name_; }
  std::size_t line() const { return line_; }

  // Bytes of the file not yet scanned (-1 when the size is unknown).
  std::int64_t bytes_left() const {
    if (file_size_ < 0) return -1;
    return file_size_ - (consumed_ + (p_ - buf_.get()));
  }

  // Called at the start of every record.
  void begin_record() { comma_ok_ = false; }

  // Takes the next value of the current record into v.
  __attribute__((always_inline)) inline bad value(std::int32_t& v) {
    for (;;) {
      if (p_ == lim_) {
        if (!refill()) return bad::eof;
      }
      const unsigned char k = cls_of(*p_);
      if (k >= c_digit) return number(v);  // a digit or a sign
      if (k == c_blank) {
        ++p_;
        continue;
      }
      if (k == c_newline) {
        next_line();
        continue;
      }
      if (k == c_comma) {
        // One comma may follow a value; a second one (or one before the
        // first value of the record) stands for an empty value.
        if (!comma_ok_) return bad::empty_value;
        comma_ok_ = false;
        ++p_;
        continue;
      }
      return k == c_slash ? bad::slash : bad::malformed;
    }
  }

  // Skips the rest of the line that completed a record.
  inline void end_record() {
    if (*p_ != '\n') p_ = static_cast<char*>(std::memchr(p_, '\n', lim_ - p_));
    next_line();
  }

  // The line the scanner stands in, as written (at most 60 characters).
  std::string current_line() const {
    const char* q = line_begin_;
    const char* e = q;
    while (e < end_ && *e != '\n') ++e;
    while (e > q && (e[-1] == '\r')) --e;
    std::string s(q, std::min<std::size_t>(e - q, 60));
    if (static_cast<std::size_t>(e - q) > 60) s += "...";
    return s;
  }

 private:
  inline void next_line() {
    ++p_;
    ++line_;
    line_begin_ = p_;
  }

  __attribute__((always_inline)) inline bad number(std::int32_t& v) {
    const char* q = p_;
    bool neg = false;
    if (cls_of(*q) == c_sign) {
      neg = *q == '-';
      ++q;
    }
    const char* d0 = q;
    std::uint64_t x;
    // Up to eight digits at once: the bytes are looked at as one word (the
    // buffer has slack after its data, and a line end comes first anyway).
    std::uint64_t w;
    std::memcpy(&w, q, sizeof w);
    const std::uint64_t nd = ((w & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
                             (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^
                              0x3030303030303030ull);
    if (nd != 0 && (nd & 0xFF) != 0) return bad::malformed;  // no digit at all
    if (nd != 0) {
      // len digits, then a non-digit: right-align them behind '0' bytes.
      const int len = __builtin_ctzll(nd) >> 3;
      const int drop = 64 - 8 * len;
      w = (w << drop) | (0x3030303030303030ull >> (8 * len));
      x = eight_digits(w);
      q += len;
    } else {
      x = eight_digits(w);
      q += 8;
      constexpr std::uint64_t big = std::uint64_t(1) << 32;
      while (cls_of(*q) == c_digit) {
        x = x * 10 + static_cast<unsigned>(*q - '0');
        x = x > big ? big : x;  // saturate: only "too large" matters
        ++q;
      }
    }
    if (q == d0 || !ends_value(*q)) return bad::malformed;
    if (x > (neg ? std::uint64_t(2147483648u) : std::uint64_t(2147483647u)))
      return bad::out_of_range;
    v = neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(x))
            : static_cast<std::int32_t>(x);
    p_ = const_cast<char*>(q);
    comma_ok_ = true;
    return bad::none;
  }

  // The value of eight ASCII digits, the first in the lowest byte.
  static inline std::uint64_t eight_digits(std::uint64_t w) {
    w -= 0x3030303030303030ull;
    w = (w * 10) + (w >> 8);
    return (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
           32;
  }

  // Makes [p_, lim_) a non-empty run of whole lines; false at end of file.
  // Called only at a line start (p_ == lim_).
  bool refill() {
    char* b = buf_.get();
    const std::size_t keep = static_cast<std::size_t>(end_ - lim_);
    consumed_ += lim_ - b;
    if (keep > 0) std::memmove(b, lim_, keep);
    p_ = lim_ = line_begin_ = b;
    end_ = b + keep;
    for (;;) {
      if (eof_) {
        if (end_ == b) return false;
        *end_++ = '\n';  // the last line has no line end of its own
        lim_ = end_;
        return true;
      }
      if (static_cast<std::size_t>(end_ - b) + block_size / 2 > cap_) grow();
      b = buf_.get();
      const std::size_t room = cap_ - static_cast<std::size_t>(end_ - b);
      const ssize_t r = ::read(fd_, end_, room);
      if (r < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        throw gspec::textio::input_error(name_, line_, "edge-list file",
                                         std::string("read error: ") + std::strerror(err));
      }
      if (r == 0) {
        eof_ = true;
        continue;
      }
      char* fresh = end_;
      end_ += r;
      char* nl = static_cast<char*>(::memrchr(fresh, '\n', static_cast<std::size_t>(r)));
      if (nl != nullptr) {
        lim_ = nl + 1;
        return true;
      }
    }
  }

  // A line longer than the buffer: double it, keeping what it holds.
  void grow() {
    char* b = buf_.get();
    const std::size_t used = static_cast<std::size_t>(end_ - b);
    const std::size_t ncap = std::max(cap_ * 2, used + block_size);
    std::unique_ptr<char[]> nb(new char[ncap + slack]());
    std::memcpy(nb.get(), b, used);
    p_ = nb.get() + (p_ - b);
    lim_ = nb.get() + (lim_ - b);
    line_begin_ = nb.get() + (line_begin_ - b);
    end_ = nb.get() + used;
    buf_ = std::move(nb);
    cap_ = ncap;
  }

  [[noreturn]] void fail_open(int err) {
    throw gspec::textio::input_error(name_, 0, "edge-list file",
                                     std::string("cannot open the edge-list file: ") +
                                         std::strerror(err));
  }

  std::string name_;
  int fd_ = -1;
  std::int64_t file_size_ = -1;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0;
  char* p_ = nullptr;           // scan position
  char* lim_ = nullptr;         // end of the whole lines in the buffer
  char* end_ = nullptr;         // end of the data in the buffer
  char* line_begin_ = nullptr;  // start of the current line
  std::int64_t consumed_ = 0;   // file bytes before the buffer start
  std::size_t line_ = 1;
  bool eof_ = false;
  bool comma_ok_ = false;
};

const char* reason(bad b) {
  switch (b) {
    case bad::out_of_range: return " (value outside the 32-bit integer range)";
    case bad::empty_value: return " (empty value)";
    case bad::slash: return " (record ended by a slash)";
    default: return "";
  }
}

// `got`: how many of the two header values were read.
[[noreturn]] void fail_header(const edge_scanner& s, bad b, int got) {
  if (b == bad::eof)
    throw gspec::textio::input_error(
        s.name(), 0, "header",
        got == 0 ? "end of file before the header (node count and edge count)"
                 : "end of file in the header: the edge count is missing");
  throw gspec::textio::input_error(
      s.name(), s.line(), "header",
      "expected the header \"n e\" (integer node count and edge count), found \"" +
          s.current_line() + "\"" + reason(b));
}

[[noreturn]] void fail_edge(const edge_scanner& s, bad b, std::int64_t k, std::int64_t e) {
  const std::string rec = "edge record " + std::to_string(k + 1);
  if (b == bad::eof)
    throw gspec::textio::input_error(s.name(), 0, rec,
                                     "end of file after line " + std::to_string(s.line() - 1) +
                                         ": " + std::to_string(k) + " of " +
                                         std::to_string(e) + " edge records read");
  throw gspec::textio::input_error(s.name(), s.line(), rec,
                                   "expected two integer node numbers for " + rec + " of " +
                                       std::to_string(e) + ", found \"" + s.current_line() +
                                       "\"" + reason(b));
}

void reject(const std::string& text, psb_dspmat_type& a, int& info) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  a.free();
  info = status_bad_input;
}

}  // namespace

void psb_d_adj_read(psb_dspmat_type& a, std::string_view filename, int base, int iunit,
                    int& info) {
  (void)iunit;  // the file is identified by its descriptor, not by a unit number
  info = 0;
  std::string_view nm = filename.substr(0, std::min(filename.size(), name_width));
  while (!nm.empty() && nm.back() == ' ') nm.remove_suffix(1);

  edge_scanner in{std::string(nm)};
  in.open();

  // Header.
  std::int32_t n = 0, e = 0;
  in.begin_record();
  if (bad b = in.value(n); b != bad::none) fail_header(in, b, 0);
  if (bad b = in.value(e); b != bad::none) fail_header(in, b, 1);
  const std::size_t header_line = in.line();
  if (n < 0 || e < 0) {
    const bool bad_n = n < 0;
    reject(in.name() + ", line " + std::to_string(header_line) + ": negative " +
               (bad_n ? "node count " + std::to_string(n) : "edge count " + std::to_string(e)) +
               " in the header (it must be 0 or more)",
           a, info);
    return;
  }

  // Every edge record takes at least four bytes (a line end and "i j"), so a
  // regular file bounds the room worth allocating; a header that promises more
  // records than fit ends in the end-of-file error below.
  std::int64_t room = e;
  const std::int64_t left = in.bytes_left();
  if (left >= 0) room = std::min<std::int64_t>(room, left / 4 + 1);
  else room = std::min<std::int64_t>(room, std::int64_t(1) << 20);

  psb_d_coo_sparse_mat coo;
  psb_d_coo_allocate_mnnz(n, n, coo, static_cast<psb_int>(room));
  if (e > 0) in.end_record();

  // Edge records: node number v becomes the 0-based index v - base, which
  // must lie in 0 .. n-1.
  const std::uint64_t un = static_cast<std::uint64_t>(n);
  psb_int* ia = coo.ia.data();
  psb_int* ja = coo.ja.data();
  double* val = coo.val.data();
  for (std::int64_t k = 0; k < e; ++k) {
    if (k == room) {  // only when the file grows or is not a regular file
      room = std::min<std::int64_t>(e, 2 * room);
      psb_d_coo_reallocate_nz(static_cast<psb_int>(room), coo);
      ia = coo.ia.data();
      ja = coo.ja.data();
      val = coo.val.data();
    }
    std::int32_t i, j;
    in.begin_record();
    if (bad b = in.value(i); b != bad::none) fail_edge(in, b, k, e);
    if (bad b = in.value(j); b != bad::none) fail_edge(in, b, k, e);
    const std::int64_t r = static_cast<std::int64_t>(i) - base;
    const std::int64_t c = static_cast<std::int64_t>(j) - base;
    if (static_cast<std::uint64_t>(r) >= un || static_cast<std::uint64_t>(c) >= un) {
      const std::int32_t v = static_cast<std::uint64_t>(r) >= un ? i : j;
      const std::string range =
          n == 0 ? std::string("no node numbers are valid (n = 0)")
                 : "the valid range is " + std::to_string(static_cast<std::int64_t>(base)) +
                       " to " + std::to_string(static_cast<std::int64_t>(base) + n - 1) +
                       " (n = " + std::to_string(n) + ", index base " + std::to_string(base) +
                       ")";
      reject(in.name() + ", line " + std::to_string(in.line()) + ": node number " +
                 std::to_string(v) + " in edge record " + std::to_string(k + 1) + " of " +
                 std::to_string(e) + " is out of range; " + range,
             a, info);
      return;
    }
    ia[k] = static_cast<psb_int>(r);
    ja[k] = static_cast<psb_int>(c);
    val[k] = 1.0;
    if (k + 1 < e) in.end_record();
  }
  in.close();

  d_coo_set_nzeros(static_cast<psb_int>(e), coo);
  psb_d_fix_coo(coo, info);  // overwrite policy: repeated edges give one entry 1.0
  if (info != 0) {
    a.free();
    return;
  }
  psb_d_mv_from(a, coo);
  psb_d_cscnv_ip(a, info, "csr");
  psb_d_coo_free(coo);
}

}  // namespace psb
