// Formatted records, free-form messages and small character helpers.
#include "textio.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace gspec::textio {

namespace {

// One item of a parsed format string.
struct edit_item {
  enum class kind { literal, a, i, f, x };
  kind type = kind::literal;
  // For X this holds the number of blanks, so 2X is one item with repeat 2; literal text keeps the
  // default of 1.
  std::size_t repeat = 1;
  std::size_t width = 0;  // 0 for a written without width
  std::size_t decimals = 0;
  std::string text;  // literal text
};

constexpr std::size_t max_number = 1000000;  // widths, decimals and repeat counts

// Never returns, which lets callers use it as the end of a branch: the '(' and default cases in
// item() have no break after it.
[[noreturn]] void bad_format(std::string_view fmt, const std::string& why) {
  throw std::invalid_argument("invalid record format \"" + std::string(fmt) + "\": " + why);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Works in two stages: parse() copies the format into s_ without its meaningless blanks, then
// item() and the number readers move the shared cursor pos_ through that copy. parse() appends to
// s_, so each object serves one call. fmt_ is only a view and its text must outlive the parser.
class format_parser {
 public:
  explicit format_parser(std::string_view fmt) : fmt_(fmt) {}

  std::vector<edit_item> parse() {
    // Blanks outside literal text carry no meaning.
    char quote = 0;
    // A doubled quote needs no special case here: the first one closes the literal and the second
    // reopens it at once, so blanks after it are still kept.
    for (const char c : fmt_) {
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ' ' || c == '\t') {
        continue;
      }
      s_.push_back(c);
    }
    // The size test must come first, because front() and back() are undefined on an empty string.
    if (s_.size() < 2 || s_.front() != '(' || s_.back() != ')')
      bad_format(fmt_, "it must be a list of items in parentheses");
    pos_ = 1;
    // Index of the closing parenthesis, which bounds every item. In "('abc)" the literal therefore
    // runs into end_ and is reported as unterminated.
    end_ = s_.size() - 1;

    std::vector<edit_item> items;
    if (pos_ == end_) return items;  // "()": an empty record
    // After an item comes the end, a comma, or a neighbour that touches literal text. "('n='i5)"
    // passes because the previous item is a literal and "(i5'm')" because a quote follows, while
    // "(i5i5)" is rejected at its second i.
    for (;;) {
      items.push_back(item());
      if (pos_ == end_) break;
      if (s_[pos_] == ',') {
        ++pos_;
        if (pos_ == end_) bad_format(fmt_, "an item must follow the last comma");
      } else if (s_[pos_] != '\'' && s_[pos_] != '"' &&
                 items.back().type != edit_item::kind::literal) {
        bad_format(fmt_, std::string("unexpected character '") + s_[pos_] + "'");
      }
      // Literal text needs no comma next to it.
    }
    return items;
  }

 private:
  edit_item item() {
    edit_item e;
    const char c = s_[pos_];
    if (c == '\'' || c == '"') {
      e.type = edit_item::kind::literal;
      ++pos_;
      // A doubled quote adds one quote character and a single one ends the text, so '''' yields
      // one quote and '' yields empty text.
      for (;;) {
        if (pos_ >= end_) bad_format(fmt_, "unterminated literal text");
        if (s_[pos_] == c) {
          if (pos_ + 1 < end_ && s_[pos_ + 1] == c) {
            e.text.push_back(c);
            pos_ += 2;
            continue;
          }
          ++pos_;
          return e;
        }
        e.text.push_back(s_[pos_++]);
      }
    }
    if (c == ',') bad_format(fmt_, "an item is missing before a comma");
    // A count is accepted only before a letter item: 3'ab' reaches the switch with a quote and
    // fails as an unknown edit item.
    const bool has_repeat = is_digit(c);
    if (has_repeat) {
      e.repeat = number("a repeat count");
      if (e.repeat == 0) bad_format(fmt_, "a repeat count must be at least 1");
    }
    if (pos_ == end_) bad_format(fmt_, "an edit item must follow the repeat count");
    switch (upper(s_[pos_++])) {
      case 'A':
        e.type = edit_item::kind::a;
        // The width is optional only for this item. Since width() rejects 0, a stored 0 can only
        // mean that none was written.
        if (pos_ < end_ && is_digit(s_[pos_])) e.width = width("a");
        break;
      case 'I':
        e.type = edit_item::kind::i;
        e.width = width("i");
        break;
      case 'F':
        e.type = edit_item::kind::f;
        e.width = width("F");
        if (pos_ >= end_ || s_[pos_] != '.')
          bad_format(fmt_, "F needs a number of decimals, as in F20.6");
        ++pos_;
        e.decimals = number("the number of decimals of F");
        break;
      case 'X':
        if (!has_repeat) bad_format(fmt_, "X needs a count of blanks, as in 2X");
        e.type = edit_item::kind::x;
        break;
      case '(':
        bad_format(fmt_, "groups in parentheses are not supported");
      default:
        bad_format(fmt_, std::string("unknown edit item '") + s_[pos_ - 1] + "'");
    }
    return e;
  }

  std::size_t width(const char* item) {
    const std::size_t w = number((std::string("the width of ") + item).c_str());
    if (w == 0) bad_format(fmt_, std::string("the width of ") + item + " must be at least 1");
    return w;
  }

  std::size_t number(const char* what) {
    if (pos_ >= end_ || !is_digit(s_[pos_])) bad_format(fmt_, std::string(what) + " is missing");
    std::size_t n = 0;
    while (pos_ < end_ && is_digit(s_[pos_])) {
      // The limit is tested after every digit, so n is at most 1000000 before the multiplication
      // and cannot overflow however long the digit string is. It also keeps decimals small enough
      // for the cast to int in write_f.
      n = n * 10 + static_cast<std::size_t>(s_[pos_++] - '0');
      if (n > max_number) bad_format(fmt_, std::string(what) + " is too large");
    }
    return n;
  }

  std::string_view fmt_;
  std::string s_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

void stars(std::string& out, std::size_t width) { out.append(width, '*'); }

void right_aligned(std::string& out, std::string_view s, std::size_t width) {
  if (s.size() > width) {
    stars(out, width);
    return;
  }
  out.append(width - s.size(), ' ');
  out.append(s);
}

// Text that is too long loses its end instead of turning into asterisks as numbers do: "abcdef"
// under a4 gives "abcd", and "ab" gives two blanks and "ab".
void write_a(std::string& out, const std::string& s, std::size_t width) {
  if (width == 0) {
    out.append(s);
  } else if (s.size() >= width) {
    out.append(s, 0, width);
  } else {
    out.append(width - s.size(), ' ');
    out.append(s);
  }
}

void write_i(std::string& out, long long v, std::size_t width) {
  // The longest long long has 20 characters with its sign, so the conversion cannot run out of
  // room and its error code needs no check. to_chars writes no terminating null, hence the
  // explicit length.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  right_aligned(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), width);
}

// Fw.d as gfortran writes it: the exact binary value correctly rounded to d
// decimals (an exact tie goes to the even digit: 2.5 -> "2.", 0.125 -> "0.12");
// a minus sign for every value with the sign bit set, so -0.0 and negative
// values that round to zero give "-0.000000"; the 0 before the point is dropped
// when that alone makes the value fit (F7.6 of 0.5 gives ".500000") but kept
// when d is 0 ("0." needs both characters).  Infinity is written as
// "Infinity", or "Inf" in fields narrower than the word, with a minus sign when
// negative; NaN as "NaN" without a sign.  Too narrow: asterisks.
void write_f(std::string& out, double v, std::size_t width, std::size_t decimals) {
  // Tested before the sign is looked at, since a NaN may have its sign bit set.
  if (std::isnan(v)) {
    right_aligned(out, "NaN", width);
    return;
  }
  const bool negative = std::signbit(v);
  if (std::isinf(v)) {
    // The limits are the lengths of the words, sign included: negative infinity in 8 columns
    // becomes "-Inf" after four blanks, and in 3 columns three asterisks.
    if (negative)
      right_aligned(out, width >= 9 ? "-Infinity" : "-Inf", width);
    else
      right_aligned(out, width >= 8 ? "Infinity" : "Inf", width);
    return;
  }
  // Up to 309 digits before the point, the point, then the decimals.
  std::string digits(decimals + 320, '\0');
  // Slot 0 always holds the minus sign and the magnitude starts at slot 1; for values without a
  // sign the view simply skips slot 0.
  digits[0] = '-';
  const auto r = std::to_chars(digits.data() + 1, digits.data() + digits.size(), std::fabs(v),
                               std::chars_format::fixed, static_cast<int>(decimals));
  digits.resize(static_cast<std::size_t>(r.ptr - digits.data()));
  // With a precision of 0 to_chars writes no point, so it is added here and counts towards the
  // width.
  if (decimals == 0) digits.push_back('.');
  std::string_view body(digits);
  if (!negative) body.remove_prefix(1);
  if (body.size() > width && decimals > 0) {
    const std::size_t zero = negative ? 1 : 0;
    if (body.size() > zero + 1 && body[zero] == '0' && body[zero + 1] == '.') {
      // Index 1 is the leading zero whatever the sign, because digits always begins with '-'. For
      // -0.5 under F5.3, "-0.500" needs 6 columns and becomes "-.500", which fits. The erase
      // changes the string under body, so the view has to be taken again.
      digits.erase(1, 1);
      body = digits;
      if (!negative) body.remove_prefix(1);
    }
  }
  right_aligned(out, body, width);
}

const char* kind_name(record_item::kind k) {
  switch (k) {
    case record_item::kind::text:
      return "a character value";
    case record_item::kind::integer:
      return "an integer";
    case record_item::kind::real:
      return "a real value";
  }
  return "a value";
}

}  // namespace

std::string format_record(std::string_view fmt, std::initializer_list<record_item> items) {
  const std::vector<edit_item> edits = format_parser(fmt).parse();

  // Repeats count as separate values: "(a,3i20,2X)" wants 1 + 3 = 4. Checking the total before any
  // output is what allows take() to advance without a bounds test.
  std::size_t wanted = 0;
  for (const edit_item& e : edits)
    if (e.type != edit_item::kind::literal && e.type != edit_item::kind::x) wanted += e.repeat;
  if (wanted != items.size()) {
    throw std::invalid_argument("record format \"" + std::string(fmt) + "\" takes " +
                                std::to_string(wanted) + " values, " +
                                std::to_string(items.size()) + " given");
  }

  std::string out;
  const record_item* value = items.begin();
  // Hands out the values strictly left to right, checking the kind first, because record_item's
  // accessors do not check it themselves. The position in the message is 1-based.
  auto take = [&](record_item::kind expected, char letter) -> const record_item& {
    const record_item& v = *value;
    if (v.type() != expected) {
      throw std::invalid_argument("record format \"" + std::string(fmt) + "\": value " +
                                  std::to_string(value - items.begin() + 1) + " is " +
                                  kind_name(v.type()) + ", but its item " + letter + " needs " +
                                  kind_name(expected));
    }
    ++value;
    return v;
  };
  for (const edit_item& e : edits) {
    // Each pass takes a fresh value for a, i and F, or adds one blank for X.
    for (std::size_t k = 0; k < e.repeat; ++k) {
      switch (e.type) {
        case edit_item::kind::literal:
          out.append(e.text);
          break;
        case edit_item::kind::x:
          out.push_back(' ');
          break;
        case edit_item::kind::a:
          write_a(out, take(record_item::kind::text, 'a').text(), e.width);
          break;
        case edit_item::kind::i:
          write_i(out, take(record_item::kind::integer, 'i').integer(), e.width);
          break;
        case edit_item::kind::f:
          write_f(out, take(record_item::kind::real, 'F').real(), e.width, e.decimals);
          break;
      }
    }
  }
  out.push_back('\n');
  return out;
}

std::string free_form(std::initializer_list<std::string_view> items) {
  std::string out = " ";
  for (const std::string_view item : items) out.append(item);
  out.push_back('\n');
  return out;
}

// substr clamps to the length of s, so after the cut resize can only add blanks: "ab" with width 4
// gives "ab" and two blanks.
std::string pad(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Removes only blanks, not tabs. The result points into the caller's text and must not outlive it;
// text that is empty or all blanks gives an empty view.
std::string_view trim_right(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

std::string quoted(std::string_view s, std::string_view dropped) {
  // Applied after the dropped characters are gone, so they never cause the "..."; exactly 60
  // remaining characters are shown whole.
  constexpr std::size_t shown = 60;
  while (!s.empty() && dropped.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < shown; ++i) {
    // Where char is signed, bytes from 128 up would be negative and pass the c < 32 test; as
    // unsigned values they are copied unchanged.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    out += c == '\t' ? ' ' : (c < 32 || c == 127) ? '?' : static_cast<char>(c);
  }
  if (s.size() > shown) out += "...";
  out += '"';
  return out;
}

}  // namespace gspec::textio
