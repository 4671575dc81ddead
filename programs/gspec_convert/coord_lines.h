// coord_lines.h - the fixed-width lines of the coordinate-list output.
//
//   size line   "(i20,i20,i20)"    rows, columns, entries
//   entry line  "(i20,i20,F20.3)"  row, column, 1.000
//
// Each line is 60 columns and a newline.  The integers are right-aligned in
// their 20 columns with a minus sign when negative; every 64-bit value fits
// (at most 19 digits and a sign), so no field ever overflows.  Lines are
// built in place in the caller's buffer from a blank template and a
// formatter that makes eight digits at once: no printf per line.  The code
// assumes a little-endian machine.
#pragma once

#include <cstdint>
#include <cstring>

namespace gspec::convert {

constexpr std::size_t line_length = 61;  // 60 columns and the newline

namespace detail {

struct digit_pairs {
  char d[200];
  constexpr digit_pairs() : d() {
    for (int k = 0; k < 100; ++k) {
      d[2 * k] = static_cast<char>('0' + k / 10);
      d[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
  }
};
inline constexpr digit_pairs pairs{};

// The entry line with blank integer fields; 64 bytes so that it is copied in
// whole vector stores (the 3 bytes past the line are overwritten next).
inline constexpr char entry_template[65] =
    "                                                       1.000\n   ";

}  // namespace detail

// The eight decimal digits of x < 10^8 as ASCII, the first digit in the
// lowest byte (memory order), computed lane-parallel in one word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit words are little-endian");
inline std::uint64_t eight_digits_ascii(std::uint32_t x) {
  const std::uint64_t halves = (x / 10000) | (std::uint64_t(x % 10000) << 32);
  const std::uint64_t hi100 = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  const std::uint64_t quarters = hi100 | ((halves - hi100 * 100) << 16);
  const std::uint64_t hi10 = ((quarters * 103) >> 10) & 0x000F000F000F000Full;
  const std::uint64_t digits = hi10 | ((quarters - hi10 * 10) << 8);
  return digits + 0x3030303030303030ull;
}

// Writes v so that its last digit is at end[-1], with a minus sign before
// the first digit when negative; the columns before it must be blanks
// already, and at least 8 columns must lie before end.
inline void put_i(char* end, std::int64_t v) {
  std::uint64_t u =
      v < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char* p;
  if (u < 100000000u) {
    // Eight digits at once, the leading zeros turned into blanks (the last
    // digit is kept, so 0 is written as 0).
    const std::uint64_t ascii = eight_digits_ascii(static_cast<std::uint32_t>(u));
    const std::uint64_t nonzero = (ascii ^ 0x3030303030303030ull) | (std::uint64_t(1) << 63);
    const int lead = __builtin_ctzll(nonzero) >> 3;  // leading zero digits, 0..7
    const std::uint64_t mask = lead == 0 ? 0 : ~std::uint64_t(0) >> (64 - 8 * lead);
    const std::uint64_t field = (ascii & ~mask) | (0x2020202020202020ull & mask);
    std::memcpy(end - 8, &field, 8);
    p = end - 8 + lead;
  } else {
    // Wider values (rare): two digits per step.
    p = end;
    while (u >= 100) {
      const unsigned r = static_cast<unsigned>(u % 100);
      u /= 100;
      p -= 2;
      std::memcpy(p, detail::pairs.d + 2 * r, 2);
    }
    if (u >= 10) {
      p -= 2;
      std::memcpy(p, detail::pairs.d + 2 * u, 2);
    } else {
      *--p = static_cast<char>('0' + u);
    }
  }
  if (v < 0) *--p = '-';
}

// An entry line at p (64 bytes are written; line_length are the line).
inline void put_entry(char* p, std::int64_t row, std::int64_t col) {
  static_assert(sizeof detail::entry_template == 65 && detail::entry_template[55] == '1' &&
                    detail::entry_template[60] == '\n',
                "entry template: 55 blanks, 1.000, newline, 3 spare bytes");
  std::memcpy(p, detail::entry_template, 64);
  put_i(p + 20, row);
  put_i(p + 40, col);
}

// The size line at p (line_length bytes).
inline void put_size(char* p, std::int64_t rows, std::int64_t cols, std::int64_t entries) {
  std::memset(p, ' ', 60);
  p[60] = '\n';
  put_i(p + 20, rows);
  put_i(p + 40, cols);
  put_i(p + 60, entries);
}

}  // namespace gspec::convert
