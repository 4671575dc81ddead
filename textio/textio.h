// Text input and output of the gspec programs.
//
//  * param_reader reads run parameters, one value per read, under the
//    free-form input rules: each read starts on a new line and ignores the
//    rest of the line that held its value.
//  * format_record builds one result line from a Fortran-style format string
//    such as "(a,F20.6,i20,F20.4)".
//  * free_form builds one free-form message line: a blank, then the items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace gspec::textio {

// ---------------------------------------------------------------------------
// Parameter input
// ---------------------------------------------------------------------------

// A parameter line that is missing or does not hold a value of the expected
// form.  what() is a complete message for the user, such as
//   standard input, line 5: expected an integer for arnoldi_steps, found "2.0"
//   standard input: end of input before power_tol (a real number was expected)
class input_error : public std::runtime_error {
 public:
  // line is 1-based; 0 means "no line" (the input ended before the value).
  input_error(std::string source, std::size_t line, std::string name, const std::string& detail);

  const std::string& source() const noexcept { return source_; }
  std::size_t line() const noexcept { return line_; }
  const std::string& name() const noexcept { return name_; }

 private:
  std::string source_;
  std::size_t line_;
  std::string name_;
};

// Reads parameter values from a text stream, one value per read.
//
// Free-form input rules:
//  * every read starts on a new line, takes the first value on it and ignores
//    the rest of that line; lines holding only blanks are skipped;
//  * a tab counts as a blank; a carriage return ending a line is dropped;
//  * a value ends at a blank, a comma, a slash or the end of the line, and
//    blanks before it are skipped;
//  * a character value may be bare or quoted with ' or "; a quoted value may
//    hold blanks, commas and slashes, the quote character written twice
//    stands for itself, and the closing quote must be on the same line and be
//    followed by a separator or the end of the line;
//  * an integer is an optional sign followed by decimal digits, in the 32-bit
//    range;
//  * a real is an optional sign, digits with or without a decimal point, and
//    an optional exponent introduced by E, e, D or d; the value must be a
//    finite double: Inf, Infinity and NaN (any case, optional sign) and a
//    value too large for a double are rejected, one too small becomes zero
//    (or a subnormal);
//  * a line whose first item is an empty value (a leading comma) or a slash
//    supplies no value: the read fails.
// Repeat counts (3*7) are not part of these rules and are rejected.
// Every failure throws input_error naming the source, line and parameter.
class param_reader {
 public:
  explicit param_reader(std::istream& in, std::string source_name = "standard input");

  // The value blank-padded or cut to exactly width characters.
  std::string read_char(std::size_t width, std::string_view name);
  std::int32_t read_int(std::string_view name);
  double read_real(std::string_view name);

  // Number of lines consumed so far.
  std::size_t line_number() const noexcept { return line_number_; }
  const std::string& source_name() const noexcept { return source_; }

 private:
  enum class value_kind { character, integer, real };
  // Finds the next line holding an item; leaves it in line_ and returns the
  // position of its first non-blank character.
  std::size_t next_item(value_kind kind, std::string_view name);
  [[noreturn]] void fail(std::string_view name, const std::string& detail) const;

  std::istream& in_;
  std::string source_;
  std::string line_;
  std::size_t line_number_ = 0;
};

// ---------------------------------------------------------------------------
// Result records
// ---------------------------------------------------------------------------

// One value of a formatted write: a character value, an integer or a real.
// Implicitly built from strings, integer types (not bool or char) and
// floating-point types.
class record_item {
 public:
  enum class kind { text, integer, real };

  record_item(const char* s) : kind_(kind::text), text_(s) {}
  record_item(std::string_view s) : kind_(kind::text), text_(s) {}
  record_item(const std::string& s) : kind_(kind::text), text_(s) {}

  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                          !std::is_same_v<T, char>,
                                      int> = 0>
  record_item(T v) : kind_(kind::integer) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long)) {
      if (v > static_cast<T>(std::numeric_limits<long long>::max()))
        throw std::invalid_argument("record item: unsigned value too large");
    }
    integer_ = static_cast<long long>(v);
  }

  template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
  record_item(T v) : kind_(kind::real), real_(static_cast<double>(v)) {}

  record_item(bool) = delete;
  record_item(char) = delete;

  kind type() const noexcept { return kind_; }
  const std::string& text() const noexcept { return text_; }
  long long integer() const noexcept { return integer_; }
  double real() const noexcept { return real_; }

 private:
  kind kind_;
  std::string text_;
  long long integer_ = 0;
  double real_ = 0.0;
};

// Builds one record from a format string and its values; the result ends in
// '\n'.  The format is a parenthesised, comma-separated list of items applied
// left to right, written side by side with no separator:
//   a, aW    character value; a writes it at its full length (trailing blanks
//            kept); aW right-aligns a shorter value, keeps the first W
//            characters of a longer one
//   iW       integer, right-aligned in W columns
//   Fw.d     real, right-aligned in w columns, rounded to d decimals
//   nX       n blanks
//   'text' or "text"   literal text (quote doubled inside stands for itself)
// a, i and F take a repeat count (3i20).  Letters may be in either case,
// blanks outside literal text are ignored and the comma next to literal text
// may be left out.  "()" gives an empty line.
// A value that needs more columns than its field is written as asterisks.
// An invalid format, a value of the wrong kind for its item or a number of
// values different from the number of a/i/F items throws
// std::invalid_argument.
std::string format_record(std::string_view fmt, std::initializer_list<record_item> items);

template <class... Values>
std::string format_record(std::string_view fmt, const Values&... values) {
  return format_record(fmt, {record_item(values)...});
}

// ---------------------------------------------------------------------------
// Free-form messages and helpers
// ---------------------------------------------------------------------------

// One free-form message line: one blank, then the items side by side with no
// separator (their trailing blanks kept), then '\n'.
std::string free_form(std::initializer_list<std::string_view> items);

// s blank-padded on the right, or cut, to exactly width characters.
std::string pad(std::string_view s, std::size_t width);

// s without its trailing blanks.
std::string_view trim_right(std::string_view s);

// s with a-z turned into A-Z; every other character unchanged.
std::string to_upper(std::string_view s);

// Text of an input file as messages show it: in double quotes, without the
// characters of `dropped` at its end, a tab as a blank and every other
// control byte as '?', cut after 60 characters with "...".
std::string quoted(std::string_view s, std::string_view dropped = {});

}  // namespace gspec::textio
