// edge_stream.h - streaming reader of edge-list ("AD") files.
//
// File format: free-form integer records.  The header record holds the node
// count n and, in the common form, the edge count e; the edge records that
// follow hold two node numbers "i j".  Values are 32-bit integers (optional
// sign, decimal digits) separated by blanks, tabs or one comma.  Every record
// starts on a new line; blank lines give no value; a record short of values
// continues on the following lines; once a record has its values the rest of
// its line is skipped.  Nothing after the last record asked for is looked at,
// so a stream can stop after any record and go on later from there.
//
// The file is read in large blocks and scanned in place: every block the
// scanner works on ends at a line end, and the partial line after the last
// one is carried into the next block, so no record is ever split.  Records go
// one at a time to a sink (any callable taking the two shifted node numbers),
// which the scan loop calls inline.
//
// Every failure throws input_error naming the file, the line and what was
// expected: a file that cannot be opened, the end of the file before a record,
// a malformed value, and a node number outside 1..n once the numbering check
// is on.  Text from the file is shown quoted, with control bytes as '?'.
//
// No MPI and no PETSc: the serial converter links this alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "textio.h"

namespace gspec::textio {

namespace edge_detail {
// Character classes of the scanner.
enum : unsigned char { c_other = 0, c_blank, c_newline, c_comma, c_slash, c_digit, c_sign };
struct char_table {
  unsigned char cls[256];
  constexpr char_table() : cls() {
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
inline constexpr char_table classes{};
}  // namespace edge_detail

class edge_stream {
 public:
  // Opens the file for reading; throws input_error when it cannot be opened
  // (or is a directory).
  explicit edge_stream(std::string path);
  ~edge_stream();
  edge_stream(const edge_stream&) = delete;
  edge_stream& operator=(const edge_stream&) = delete;

  struct header {
    std::int32_t nodes = 0;
    std::int32_t edges = 0;  // 0 when the header form has no edge count
    std::size_t line = 0;    // the line that completed the header
  };
  // Reads the header record: the node count, then (with_edge_count) the edge
  // count.  The rest of the header's line is skipped.  The edge count also
  // becomes the record count that messages speak of (see expect_records).
  header read_header(bool with_edge_count = true);

  // Node numbers handed to the sink are the numbers read plus 1 - index_base.
  // With check_nodes >= 0 every shifted number must lie in 1..check_nodes.
  void set_numbering(int index_base, std::int64_t check_nodes);

  // The record count that messages give as the total ("2 of 3 edge records").
  void expect_records(std::int64_t total) { expected_ = total; }

  // Reads the next `count` edge records (none when count <= 0), calling
  // sink(i, j) for each with the shifted node numbers, in file order.
  template <class Sink>
  void read_edges(std::int64_t count, Sink&& sink);

  const std::string& name() const { return name_; }
  int index_base() const { return base_; }
  std::size_t line() const { return line_; }
  std::int64_t records_read() const { return records_; }
  // Bytes of the file not yet scanned (-1 when the size is unknown).
  std::int64_t bytes_left() const;
  // Releases the file and the buffer; the stream reads nothing more.
  void close();

 private:
  enum class bad { none, eof, malformed, out_of_range, empty_value, slash };
  static constexpr unsigned char c_blank = edge_detail::c_blank, c_newline = edge_detail::c_newline,
                                 c_comma = edge_detail::c_comma, c_slash = edge_detail::c_slash,
                                 c_digit = edge_detail::c_digit, c_sign = edge_detail::c_sign;
  static unsigned char cls_of(char c) {
    return edge_detail::classes.cls[static_cast<unsigned char>(c)];
  }
  static bool ends_value(char c) {
    const unsigned char k = cls_of(c);
    return k == c_blank || k == c_newline || k == c_comma || k == c_slash;
  }

  // The rest of the line that completed a record is skipped when the next
  // record is read: at once inside one read, and at the start of the next
  // read for the last record of a read, so that nothing after the last
  // record asked for is ever looked at.
  void skip_rest_of_line() {
    if (*p_ != '\n') p_ = static_cast<char*>(std::memchr(p_, '\n', lim_ - p_));
    next_line();
  }
  void begin_record() {
    if (skip_pending_) {
      skip_pending_ = false;
      skip_rest_of_line();
    }
    comma_ok_ = false;
  }
  void end_record() { skip_pending_ = true; }

  __attribute__((always_inline)) inline bad value(std::int32_t& v);
  __attribute__((always_inline)) inline bad number(std::int32_t& v);
  static inline std::uint64_t eight_digits(std::uint64_t w);
  void next_line() {
    ++p_;
    ++line_;
    line_begin_ = p_;
  }
  bool refill();
  void grow();
  template <bool Check, class Sink>
  void scan_edges(std::int64_t count, Sink& sink);

  std::string current_line() const;
  static const char* reason(bad b);
  [[noreturn]] void fail_header(bad b, int got, bool with_edge_count) const;
  [[noreturn]] void fail_edge(bad b) const;
  [[noreturn]] void fail_range(std::int32_t i, std::int32_t j, std::int64_t r) const;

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
  bool skip_pending_ = false;

  std::int64_t shift_ = 0;
  int base_ = 1;
  std::int64_t check_nodes_ = -1;
  std::int64_t expected_ = 0;
  std::int64_t records_ = 0;
};

// ---------------------------------------------------------------------------
// The scan loop, inline so that the sink is called without indirection.
// ---------------------------------------------------------------------------

inline edge_stream::bad edge_stream::value(std::int32_t& v) {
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
      // One comma may follow a value; a second one (or one before the first
      // value of the record) stands for an empty value.
      if (!comma_ok_) return bad::empty_value;
      comma_ok_ = false;
      ++p_;
      continue;
    }
    return k == c_slash ? bad::slash : bad::malformed;
  }
}

inline edge_stream::bad edge_stream::number(std::int32_t& v) {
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
  const std::uint64_t nd =
      ((w & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
      (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull);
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
  if (x > (neg ? std::uint64_t(2147483648u) : std::uint64_t(2147483647u))) return bad::out_of_range;
  v = neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(x)) : static_cast<std::int32_t>(x);
  p_ = const_cast<char*>(q);
  comma_ok_ = true;
  return bad::none;
}

// The value of eight ASCII digits, the first in the lowest byte.
inline std::uint64_t edge_stream::eight_digits(std::uint64_t w) {
  w -= 0x3030303030303030ull;
  w = (w * 10) + (w >> 8);
  return (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

template <class Sink>
void edge_stream::read_edges(std::int64_t count, Sink&& sink) {
  if (check_nodes_ >= 0)
    scan_edges<true>(count, sink);
  else
    scan_edges<false>(count, sink);
}

template <bool Check, class Sink>
void edge_stream::scan_edges(std::int64_t count, Sink& sink) {
  // Numbers shifted to count from 0 (r0 = v + shift - 1) must lie below n.
  const std::int64_t off = shift_ - 1;
  const std::uint64_t un = static_cast<std::uint64_t>(check_nodes_);
  const std::int64_t first = records_;
  if (count > 0) begin_record();
  for (std::int64_t k = 0; k < count; ++k) {
    std::int32_t i, j;
    if (k > 0) {
      skip_rest_of_line();
      comma_ok_ = false;
    }
    bad b = value(i);
    if (b == bad::none) b = value(j);
    if (b != bad::none) {
      records_ = first + k;
      fail_edge(b);
    }
    const std::int64_t r0 = static_cast<std::int64_t>(i) + off;
    const std::int64_t c0 = static_cast<std::int64_t>(j) + off;
    if (Check && (static_cast<std::uint64_t>(r0) >= un || static_cast<std::uint64_t>(c0) >= un)) {
      records_ = first + k;
      fail_range(i, j, r0 + 1);
    }
    sink(r0 + 1, c0 + 1);
  }
  if (count > 0) end_record();
  records_ = first + (count > 0 ? count : 0);
}

}  // namespace gspec::textio
