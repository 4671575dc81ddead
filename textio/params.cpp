// Free-form reading of parameter values (see textio.h for the rules).
#include "textio.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace gspec::textio {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// A slash ends an unquoted item, so a value such as dir/file must be quoted or it is read as dir.
bool is_separator(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Maps ASCII letters alone and does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The end of the unquoted item that starts at pos.
std::size_t item_end(const std::string& line, std::size_t pos) {
  while (pos < line.size() && !is_separator(line[pos])) ++pos;
  return pos;
}

// An item as shown in a message: quoted, and shortened when very long.
std::string shown(std::string_view item) {
  constexpr std::size_t max_shown = 60;
  std::string s = "\"";
  if (item.size() > max_shown) {
    s.append(item.substr(0, max_shown - 3));
    s.append("...");
  } else {
    s.append(item);
  }
  s.push_back('"');
  return s;
}

// Parses an optional sign and decimal digits; false when the text has any
// other form.  A value outside the 32-bit range sets out_of_range.
bool parse_int32(std::string_view s, std::int32_t& value, bool& out_of_range) {
  out_of_range = false;
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = (s[i++] == '-');
  if (i == s.size()) return false;
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    if (magnitude <= limit) magnitude = magnitude * 10 + (s[i] - '0');
  }
  if (magnitude > limit || (magnitude == limit && !negative)) {
    out_of_range = true;
    return true;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

enum class real_parse { ok, malformed, too_large, not_finite };

// Parses a real value: optional sign, digits with or without a decimal point,
// optional exponent introduced by E, e, D or d.  Inf, Infinity and NaN (any
// case, optional sign) are recognised so that the message can say what they
// are, and are rejected: a tolerance or a shift that is not a finite number
// would end the iteration at once or spread NaN through every result.  A
// value whose magnitude is too large for a double is rejected; one too small
// for it becomes zero, as the nearest representable value.
real_parse parse_real(std::string_view s, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = (s[i++] == '-');
  const std::string_view body = s.substr(i);
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity") ||
      equals_ignoring_case(body, "nan")) {
    return real_parse::not_finite;
  }

  // The same number in the form std::from_chars reads.
  std::string text;
  if (negative) text.push_back('-');
  std::size_t int_digits = 0, frac_digits = 0;
  const std::size_t int_start = i;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  const std::string_view int_part = s.substr(int_start, int_digits);
  std::string_view frac_part;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac_start = ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    frac_part = s.substr(frac_start, frac_digits);
  }
  if (int_digits + frac_digits == 0) return real_parse::malformed;
  text.append(int_part);
  text.push_back('.');
  text.append(frac_part);

  long long exponent = 0;  // clamped; only used to tell overflow from underflow
  if (i < s.size()) {
    const char e = lower(s[i]);
    if (e != 'e' && e != 'd') return real_parse::malformed;
    text.push_back('e');
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = (s[i] == '-');
      text.push_back(s[i++]);
    }
    if (i == s.size()) return real_parse::malformed;
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return real_parse::malformed;
      text.push_back(s[i]);
      if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }

  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Decimal exponent of the leading non-zero digit, plus one.
    long long magnitude = exponent;
    const std::size_t lead = int_part.find_first_not_of('0');
    if (lead != std::string_view::npos) {
      magnitude += static_cast<long long>(int_part.size() - lead);
    } else {
      const std::size_t first = frac_part.find_first_not_of('0');
      magnitude -= static_cast<long long>(first);
    }
    if (magnitude > 0) return real_parse::too_large;
    value = negative ? -0.0 : 0.0;
    return real_parse::ok;
  }
  if (ec != std::errc() || end != text.data() + text.size()) return real_parse::malformed;
  value = v;
  return real_parse::ok;
}

const char* kind_phrase(bool integer, bool real) {
  return integer ? "an integer" : real ? "a real number" : "a character value";
}

}  // namespace

input_error::input_error(std::string source, std::size_t line, std::string name,
                         const std::string& detail)
    : std::runtime_error(source + (line > 0 ? ", line " + std::to_string(line) : std::string()) +
                         ": " + detail),
      source_(std::move(source)),
      line_(line),
      name_(std::move(name)) {}

param_reader::param_reader(std::istream& in, std::string source_name)
    : in_(in), source_(std::move(source_name)) {}

void param_reader::fail(std::string_view name, const std::string& detail) const {
  throw input_error(source_, line_number_, std::string(name), detail);
}

std::size_t param_reader::next_item(value_kind kind, std::string_view name) {
  const char* phrase = kind_phrase(kind == value_kind::integer, kind == value_kind::real);
  for (;;) {
    if (!std::getline(in_, line_)) {
      const char* what = in_.bad() ? "read error" : "end of input";
      const std::string where = line_number_ == 0 ? std::string(" with no line read")
                                                  : " after line " + std::to_string(line_number_);
      throw input_error(source_, 0, std::string(name),
                        std::string(what) + where + ", before " + std::string(name) + " (" +
                            phrase + " was expected)");
    }
    ++line_number_;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    std::size_t pos = 0;
    while (pos < line_.size() && is_blank(line_[pos])) ++pos;
    if (pos == line_.size()) continue;  // a blank line gives no value
    if (line_[pos] == ',' || line_[pos] == '/') {
      fail(name, std::string("expected ") + phrase + " for " + std::string(name) +
                     ", found an empty value (a " + (line_[pos] == ',' ? "comma" : "slash") +
                     " before any value)");
    }
    return pos;
  }
}

std::string param_reader::read_char(std::size_t width, std::string_view name) {
  const std::size_t pos = next_item(value_kind::character, name);
  const char quote = line_[pos];
  if (quote != '\'' && quote != '"')
    return pad(std::string_view(line_).substr(pos, item_end(line_, pos) - pos), width);

  std::string value;
  std::size_t i = pos + 1;
  bool closed = false;
  while (i < line_.size()) {
    if (line_[i] == quote) {
      if (i + 1 < line_.size() && line_[i + 1] == quote) {  // doubled quote
        value.push_back(quote);
        i += 2;
        continue;
      }
      closed = true;
      ++i;
      break;
    }
    value.push_back(line_[i++]);
  }
  if (!closed) {
    fail(name, "expected a character value for " + std::string(name) +
                   ", found an unterminated quoted value " +
                   shown(std::string_view(line_).substr(pos)) + " (the closing " + quote +
                   " must be on the same line)");
  }
  if (i < line_.size() && !is_separator(line_[i])) {
    fail(name, "expected a character value for " + std::string(name) + ", found " +
                   shown(std::string_view(line_).substr(pos, item_end(line_, i) - pos)) +
                   " (text right after the closing quote)");
  }
  return pad(value, width);
}

std::int32_t param_reader::read_int(std::string_view name) {
  const std::size_t pos = next_item(value_kind::integer, name);
  const std::string_view item = std::string_view(line_).substr(pos, item_end(line_, pos) - pos);
  std::int32_t value = 0;
  bool out_of_range = false;
  if (!parse_int32(item, value, out_of_range))
    fail(name, "expected an integer for " + std::string(name) + ", found " + shown(item));
  if (out_of_range) {
    fail(name, "expected an integer for " + std::string(name) + ", found " + shown(item) +
                   " (outside the range -2147483648 to 2147483647)");
  }
  return value;
}

double param_reader::read_real(std::string_view name) {
  const std::size_t pos = next_item(value_kind::real, name);
  const std::string_view item = std::string_view(line_).substr(pos, item_end(line_, pos) - pos);
  double value = 0.0;
  switch (parse_real(item, value)) {
    case real_parse::ok:
      break;
    case real_parse::malformed:
      fail(name, "expected a real number for " + std::string(name) + ", found " + shown(item));
    case real_parse::too_large:
      fail(name, "expected a real number for " + std::string(name) + ", found " + shown(item) +
                     " (too large for double precision)");
    case real_parse::not_finite:
      fail(name, "expected a real number for " + std::string(name) + ", found " + shown(item) +
                     " (not a finite number)");
  }
  return value;
}

}  // namespace gspec::textio
