// psb_hbio.cpp - Harwell-Boeing reader (assembled real or pattern matrices).
//
// Layout of the file (columns counted from 1):
//   line 1  title (1-72) and key (73-80), not interpreted;
//   line 2  TOTCRD PTRCRD INDCRD VALCRD RHSCRD, I14 each (a blank count is 0);
//   line 3  MXTYPE (1-3), NROW NCOL NNZERO NELTVL (15-28, 29-42, 43-56, 57-70);
//   line 4  PTRFMT (1-16) INDFMT (17-32) VALFMT (33-52) RHSFMT (53-72);
//   line 5  only when RHSCRD > 0: RHSTYP (1-3), NRHS (15-28), NRHSIX (29-42);
// then PTRCRD cards of NCOL + 1 column pointers, INDCRD cards of NNZERO row
// indices, VALCRD cards of NNZERO values (none for a pattern matrix) and
// RHSCRD cards of right-hand sides.  Storage is by columns, counted from 1.
//
// MXTYPE: first letter R (real) or P (pattern, every entry 1.0); second
// letter U or R (unsymmetric / rectangular) or S (symmetric: one triangle is
// stored, the off-diagonal entries are mirrored); third letter A (assembled).
// Letters are compared without regard to case.  Complex (C), Hermitian (H),
// skew-symmetric (Z) and elemental (E) matrices are rejected.
//
// The numeric cards are read by the widths of their Fortran formats, never
// by blanks between numbers: "(10I8)", "(1P,4D20.12)", "(1P5E16.8)" and the
// like, i.e. an optional scale factor kP (with or without a comma; it only
// matters on output and is ignored here), a repeat count, an edit letter I
// (pointers and indices) or E, D, F, G, ES, EN (values), a width and the
// optional .d and Ee parts.  A card holds `repeat` fields.  Real fields follow
// the Fortran input rules: blanks around the number are ignored, the exponent
// may be written with E, D or Q, or as a bare sign ("1.0-05"), and a mantissa
// without a decimal point takes d digits after an implied one (so "12345"
// read with E10.3 is 12.345).  A blank field where a number is due, blanks
// inside a number and any other character are errors.
//
// The counts must agree: TOTCRD is the sum of the other four, each section has
// as many cards as its format needs for its values, the pointers start at 1,
// never decrease and end at NNZERO + 1, the row indices lie in 1..NROW.
//
// Right-hand side: when RHSCRD > 0 and RHSTYP starts with F (full) with
// NRHS >= 1, the first right-hand side (NROW values, RHSFMT) is returned in
// b; any other kind of right-hand side is not read and b is left empty.
//
// Entries at one position: the last one in the file stays.  The columns are
// turned into rows by a counting pass (after a counting pass that completes
// the columns of a symmetric matrix), so the columns of each row come out in
// ascending order without sorting.
//
// Failures are reported on standard error as
//   dhb_read: FILE, line N: expected ..., found ...
// with a non-zero info, the matrix and b left empty.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "psb.h"
#include "psb_textfile.h"

namespace psb {
namespace {

constexpr const char* kRoutine = "dhb_read";

using detail::kInfoFormat;
using detail::kInfoMemory;

constexpr std::int64_t kMaxInt = std::numeric_limits<psb_int>::max();

using detail::LineReader;
using detail::Reporter;

// Fortran blanks: a tab counts as one.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\0' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Text of a line as it is shown in a message: quoted, trailing blanks (and
// NUL) dropped, control characters replaced, long text cut.
std::string quoted(std::string_view s) { return detail::quoted(s, std::string_view(" \t\0", 3)); }

// The padding of a file name: blanks and NUL, not tabs.
constexpr std::string_view kNamePadding(" \0", 2);

// Columns [first, first + width) of a line, counted from 0; what lies past the
// end of the line is blank.
std::string_view columns(std::string_view line, std::size_t first, std::size_t width) {
  if (first >= line.size()) return {};
  return line.substr(first, width);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string cols_text(std::size_t first, std::size_t width) {
  return "columns " + std::to_string(first + 1) + "-" + std::to_string(first + width);
}

// A Fortran integer field: optional sign and digits between blanks.  An
// all-blank field is `blank`.
bool parse_int_field(std::string_view field, std::int64_t& v, bool& blank) {
  std::string_view t = trim(field);
  blank = t.empty();
  if (blank) return false;
  if (t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+') return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size();
}

// A Fortran real field (E, D, F, G input): sign, digits with at most one
// decimal point, then an exponent written with E/D/Q and an optional sign, or
// with a sign alone.  Without a decimal point the last `decimals` digits are
// the fraction.
bool parse_real_field(std::string_view field, int decimals, double& v, bool& blank) {
  std::string_view t = trim(field);
  blank = t.empty();
  if (blank) return false;
  char buf[160];
  std::size_t n = 0;
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') {
    if (t[i] == '-') buf[n++] = '-';
    ++i;
  }
  std::size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    if (n + 1 >= sizeof buf / 2) return false;
    buf[n++] = c;
  }
  if (digits == 0) return false;
  long exponent = 0;
  if (i < t.size()) {
    char c = upper(t[i]);
    if (c == 'E' || c == 'D' || c == 'Q')
      ++i;
    else if (c != '+' && c != '-')
      return false;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (!point) exponent -= decimals;
  buf[n++] = 'e';
  n = static_cast<std::size_t>(std::to_chars(buf + n, buf + sizeof buf - 1, exponent).ptr - buf);
  auto [p, ec] = std::from_chars(buf, buf + n, v);
  if (ec == std::errc::result_out_of_range && p == buf + n) {
    buf[n] = '\0';
    v = std::strtod(buf, nullptr);  // infinity or (sub)zero, as the C library rounds it
    return true;
  }
  return ec == std::errc() && p == buf + n;
}

// A Fortran format of one repeated field, as the numeric sections use.
struct FortranFormat {
  int repeat = 1;
  char letter = 'I';  // I, E, D, F, G
  int width = 0;
  int decimals = 0;
  std::string text;  // as written, trimmed
};

bool read_digits(std::string_view s, std::size_t& i, int& v) {
  std::size_t start = i;
  long long x = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    x = x * 10 + (s[i] - '0');
    if (x > 100000) return false;
    ++i;
  }
  v = static_cast<int>(x);
  return i > start;
}

// `integer`: the field must be an I field; otherwise a real one.
bool parse_format(std::string_view text, bool integer, FortranFormat& f) {
  f = FortranFormat{};
  f.text = std::string(trim(text));
  std::string s;  // blanks are not significant in a format
  for (char c : f.text)
    if (!is_blank(c)) s += upper(c);
  if (s.size() < 3 || s.front() != '(' || s.back() != ')') return false;
  std::string_view in(s);
  in = in.substr(1, in.size() - 2);
  std::size_t i = 0;
  // Scale factor kP, possibly followed by a comma.
  {
    std::size_t j = i;
    if (j < in.size() && (in[j] == '+' || in[j] == '-')) ++j;
    int k = 0;
    if (read_digits(in, j, k) && j < in.size() && in[j] == 'P') {
      i = j + 1;
      if (i < in.size() && in[i] == ',') ++i;
    }
  }
  if (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    if (!read_digits(in, i, f.repeat) || f.repeat < 1) return false;
  }
  if (i >= in.size()) return false;
  char letter = in[i++];
  if (integer) {
    if (letter != 'I') return false;
  } else {
    if (letter != 'E' && letter != 'D' && letter != 'F' && letter != 'G') return false;
    if (letter == 'E' && i < in.size() && (in[i] == 'S' || in[i] == 'N')) ++i;
  }
  f.letter = letter;
  if (!read_digits(in, i, f.width) || f.width < 1) return false;
  if (i < in.size() && in[i] == '.') {
    ++i;
    if (!read_digits(in, i, f.decimals)) return false;
  }
  if (!integer && letter != 'F' && i < in.size() && in[i] == 'E') {
    ++i;
    int e = 0;
    if (!read_digits(in, i, e)) return false;
  }
  if (integer) f.decimals = 0;
  return i == in.size();
}

std::int64_t cards_for(std::int64_t count, const FortranFormat& f) {
  return (count + f.repeat - 1) / f.repeat;
}

// What a numeric section holds and how its values are checked.
struct Section {
  const char* what;  // "column pointers", ...
  const FortranFormat* fmt;
  std::int64_t count;
};

// Values of a section that `bytes` bytes of the file can hold: a card of q
// values takes at least (q - 1) * width + 1 characters and a line end.
std::int64_t values_that_fit(const FortranFormat& f, std::int64_t bytes) {
  const std::int64_t full_card = static_cast<std::int64_t>(f.repeat - 1) * f.width + 2;
  return static_cast<std::int64_t>(f.repeat) * (bytes / full_card + 1);
}

// The room of a section's values is set aside as they are read: at first no
// more than the rest of the file can hold, so that a header announcing more
// values than the file has ends in the end-of-file message without having
// asked for their memory; then doubled when the file holds more than it
// seemed to (a file that grows, or one that is not a regular file).
template <class T>
void start_room(const Section& s, const LineReader& rd, std::vector<T>& out) {
  std::int64_t room = s.count;
  const std::int64_t left = rd.bytes_left();
  room = std::min(room, left >= 0 ? values_that_fit(*s.fmt, left) : std::int64_t{1} << 16);
  out.clear();
  out.resize(static_cast<std::size_t>(room));
}

template <class T>
std::vector<T>& make_room(const Section& s, std::vector<T>& out, std::int64_t k) {
  if (static_cast<std::size_t>(k) >= out.size()) {
    const std::int64_t room = std::min(s.count, std::max<std::int64_t>(2 * k, k + 1));
    out.resize(static_cast<std::size_t>(room));
  }
  return out;
}

class HbReader {
 public:
  HbReader(LineReader& rd, const Reporter& rep) : rd_(rd), rep_(rep) {}

  int read(psb_dspmat_type& a, std::vector<double>& b);

 private:
  // The next line, or a message "expected <what>, found end of file".
  bool line(std::string_view& l, const std::string& what) {
    if (rd_.next(l)) return true;
    info_ = rep_.end_of_file(rd_, what);
    return false;
  }
  int fail(long line_no, const std::string& what, int info = kInfoFormat) {
    rep_.at(line_no, what);
    return info_ = info;
  }
  // An I14 header count at columns [first, first + 14): blank is 0.
  bool header_count(std::string_view l, std::size_t first, const char* name, std::int64_t& v);

  // Reads count values of a section card by card into out (pointers and
  // indices counted from 1 are stored counted from 0).
  bool read_ints(const Section& s, std::vector<psb_int>& out, std::int64_t lo, std::int64_t hi,
                 bool pointers);
  bool read_reals(const Section& s, std::vector<double>& out);
  bool skip_cards(std::int64_t cards, const char* what);
  template <class Parse>
  bool read_cards(const Section& s, Parse&& parse);

  LineReader& rd_;
  const Reporter& rep_;
  int info_ = 0;
};

bool HbReader::header_count(std::string_view l, std::size_t first, const char* name,
                            std::int64_t& v) {
  bool blank = false;
  std::string_view field = columns(l, first, 14);
  if (parse_int_field(field, v, blank) || blank) {
    if (blank) v = 0;
    if (v >= 0) return true;
  }
  fail(rd_.line_no(), std::string("expected ") + name + " as a count >= 0 (I14) in " +
                          cols_text(first, 14) + ", found " + quoted(trim(field)));
  return false;
}

// What a field that is not a number shows in a message.
std::string found_text(std::string_view field, bool beyond_end) {
  if (beyond_end) return "end of line";
  if (trim(field).empty()) return "blanks";
  return quoted(field);
}

template <class Parse>
bool HbReader::read_cards(const Section& s, Parse&& parse) {
  const FortranFormat& f = *s.fmt;
  const std::int64_t cards = cards_for(s.count, f);
  const auto width = static_cast<std::size_t>(f.width);
  std::int64_t k = 0;
  std::string_view l;
  for (std::int64_t card = 0; card < cards; ++card) {
    if (!line(l, "card " + std::to_string(card + 1) + " of " + std::to_string(cards) + " of the " +
                     s.what + " " + f.text)) {
      return false;
    }
    const std::int64_t here = std::min<std::int64_t>(f.repeat, s.count - k);
    for (std::int64_t q = 0; q < here; ++q, ++k) {
      const std::size_t first = static_cast<std::size_t>(q) * width;
      std::string problem = parse(k, columns(l, first, width), first >= l.size());
      if (!problem.empty()) {
        fail(rd_.line_no(),
             problem + " (" + cols_text(first, width) + ", " + s.what + " " + f.text + ")");
        return false;
      }
    }
  }
  return true;
}

// Column pointers (`pointers`: the first is lo, none is below the one before,
// the last is hi) or row indices (each in lo..hi).
bool HbReader::read_ints(const Section& s, std::vector<psb_int>& out, std::int64_t lo,
                         std::int64_t hi, bool pointers) {
  std::int64_t previous = lo;
  start_room(s, rd_, out);
  return read_cards(s, [&](std::int64_t k, std::string_view field, bool beyond_end) {
    std::int64_t v = 0;
    bool blank = false;
    if (!parse_int_field(field, v, blank)) {
      return "expected an integer, found " + found_text(field, beyond_end);
    }
    if (pointers) {
      if (k == 0 && v != lo) {
        return "expected the first column pointer to be " + std::to_string(lo) + ", found " +
               std::to_string(v);
      }
      if (k == s.count - 1 && v != hi) {
        return "expected the last column pointer to be NNZERO + 1 = " + std::to_string(hi) +
               ", found " + std::to_string(v);
      }
      if (v < previous) {
        return "expected a column pointer >= " + std::to_string(previous) +
               " (the one before), found " + std::to_string(v);
      }
      previous = v;
    } else if (v < lo || v > hi) {
      return "expected a row index in " + std::to_string(lo) + ".." + std::to_string(hi) +
             ", found " + std::to_string(v);
    }
    make_room(s, out, k)[k] = static_cast<psb_int>(v - 1);
    return std::string();
  });
}

bool HbReader::read_reals(const Section& s, std::vector<double>& out) {
  const int decimals = s.fmt->decimals;
  start_room(s, rd_, out);
  return read_cards(s, [&](std::int64_t k, std::string_view field, bool beyond_end) {
    bool blank = false;
    if (parse_real_field(field, decimals, make_room(s, out, k)[k], blank)) return std::string();
    return "expected a number, found " + found_text(field, beyond_end);
  });
}

bool HbReader::skip_cards(std::int64_t cards, const char* what) {
  std::string_view l;
  for (std::int64_t c = 0; c < cards; ++c)
    if (!line(l,
              "card " + std::to_string(c + 1) + " of " + std::to_string(cards) + " of the " + what))
      return false;
  return true;
}

// Compressed rows of the nrow x ncol matrix given by columns (colptr of
// ncol + 1 offsets, rowind counted from 0; val null for 1.0 everywhere).
// Scanning the columns in order puts ascending columns into each row; the
// entries of one position end up next to each other in their column order
// and the last of them stays.
psb_d_csr_sparse_mat columns_to_rows(psb_int nrow, psb_int ncol, const std::vector<psb_int>& colptr,
                                     const std::vector<psb_int>& rowind, const double* val) {
  psb_d_csr_sparse_mat csr;
  csr.m = nrow;
  csr.n = ncol;
  const psb_int nnz = colptr[static_cast<std::size_t>(ncol)];
  csr.irp.assign(static_cast<std::size_t>(nrow) + 1, 0);
  psb_int* irp = csr.irp.data();
  for (psb_int k = 0; k < nnz; ++k) ++irp[rowind[k] + 1];
  for (psb_int r = 0; r < nrow; ++r) irp[r + 1] += irp[r];
  csr.ja.resize(static_cast<std::size_t>(nnz));
  csr.val.resize(static_cast<std::size_t>(nnz));
  psb_int* ja = csr.ja.data();
  double* cv = csr.val.data();
  // irp[r] runs along row r as it fills, ending at the start of row r + 1.
  for (psb_int j = 0; j < ncol; ++j) {
    for (psb_int k = colptr[j]; k < colptr[j + 1]; ++k) {
      const psb_int p = irp[rowind[k]]++;
      ja[p] = j;
      cv[p] = val != nullptr ? val[k] : 1.0;
    }
  }
  for (psb_int r = nrow; r > 0; --r) irp[r] = irp[r - 1];
  irp[0] = 0;
  // Merge the entries of one position.
  psb_int w = 0, start = 0;
  for (psb_int r = 0; r < nrow; ++r) {
    const psb_int end = irp[r + 1];
    const psb_int row_start = w;
    for (psb_int p = start; p < end; ++p) {
      if (w > row_start && ja[w - 1] == ja[p]) {
        cv[w - 1] = cv[p];
      } else {
        ja[w] = ja[p];
        cv[w] = cv[p];
        ++w;
      }
    }
    irp[r] = row_start;
    start = end;
  }
  irp[nrow] = w;
  csr.ja.resize(static_cast<std::size_t>(w));
  csr.val.resize(static_cast<std::size_t>(w));
  return csr;
}

// The columns of a symmetric matrix from one stored triangle: every
// off-diagonal entry (i, j) also gives (j, i).  Within a column the entries
// keep the file order of the entries they come from.
void complete_symmetric(psb_int n, std::vector<psb_int>& colptr, std::vector<psb_int>& rowind,
                        std::vector<double>& val, bool pattern) {
  std::vector<psb_int> fp(static_cast<std::size_t>(n) + 1, 0);
  for (psb_int j = 0; j < n; ++j) {
    for (psb_int k = colptr[j]; k < colptr[j + 1]; ++k) {
      ++fp[j + 1];
      if (rowind[k] != j) ++fp[rowind[k] + 1];
    }
  }
  for (psb_int j = 0; j < n; ++j) fp[j + 1] += fp[j];
  const psb_int full = fp[n];
  std::vector<psb_int> frow(static_cast<std::size_t>(full));
  std::vector<double> fval(pattern ? 0 : static_cast<std::size_t>(full));
  for (psb_int j = 0; j < n; ++j) {
    for (psb_int k = colptr[j]; k < colptr[j + 1]; ++k) {
      const psb_int i = rowind[k];
      psb_int p = fp[j]++;
      frow[p] = i;
      if (!pattern) fval[p] = val[k];
      if (i != j) {
        p = fp[i]++;
        frow[p] = j;
        if (!pattern) fval[p] = val[k];
      }
    }
  }
  for (psb_int j = n; j > 0; --j) fp[j] = fp[j - 1];
  fp[0] = 0;
  colptr.swap(fp);
  rowind.swap(frow);
  val.swap(fval);
}

int HbReader::read(psb_dspmat_type& a, std::vector<double>& b) {
  std::string_view l;
  // Line 1: title and key.
  if (!line(l, "the title and key line")) return info_;

  // Line 2: card counts.
  if (!line(l, "the card counts TOTCRD PTRCRD INDCRD VALCRD RHSCRD (I14 each)")) return info_;
  const long counts_line = rd_.line_no();
  std::int64_t totcrd = 0, ptrcrd = 0, indcrd = 0, valcrd = 0, rhscrd = 0;
  if (!header_count(l, 0, "TOTCRD", totcrd) || !header_count(l, 14, "PTRCRD", ptrcrd) ||
      !header_count(l, 28, "INDCRD", indcrd) || !header_count(l, 42, "VALCRD", valcrd) ||
      !header_count(l, 56, "RHSCRD", rhscrd)) {
    return info_;
  }
  if (totcrd != ptrcrd + indcrd + valcrd + rhscrd) {
    return fail(counts_line, "expected TOTCRD = PTRCRD + INDCRD + VALCRD + RHSCRD = " +
                                 std::to_string(ptrcrd + indcrd + valcrd + rhscrd) + ", found " +
                                 std::to_string(totcrd));
  }

  // Line 3: matrix type and sizes.
  if (!line(l, "the matrix type and sizes MXTYPE NROW NCOL NNZERO NELTVL")) return info_;
  const long type_line = rd_.line_no();
  std::string mxtype(columns(l, 0, 3));
  mxtype.resize(3, ' ');
  mxtype = gspec::textio::to_upper(mxtype);
  {
    const std::string expected =
        "expected a matrix type R or P (real, pattern), then U, R or S (unsymmetric, "
        "rectangular, symmetric), then A (assembled) in columns 1-3, found " +
        quoted(mxtype);
    std::string why;
    if (mxtype[0] == 'C')
      why = "complex matrices are not supported";
    else if (mxtype[0] != 'R' && mxtype[0] != 'P')
      why = "unknown value type";
    else if (mxtype[1] == 'H')
      why = "Hermitian matrices are not supported";
    else if (mxtype[1] == 'Z')
      why = "skew-symmetric matrices are not supported";
    else if (mxtype[1] != 'U' && mxtype[1] != 'R' && mxtype[1] != 'S')
      why = "unknown structure";
    else if (mxtype[2] == 'E')
      why = "elemental matrices are not supported";
    else if (mxtype[2] != 'A')
      why = "unknown storage";
    if (!why.empty()) return fail(type_line, expected + ": " + why);
  }
  const bool pattern = mxtype[0] == 'P';
  const bool symmetric = mxtype[1] == 'S';
  std::int64_t nrow = 0, ncol = 0, nnzero = 0, neltvl = 0;
  if (!header_count(l, 14, "NROW", nrow) || !header_count(l, 28, "NCOL", ncol) ||
      !header_count(l, 42, "NNZERO", nnzero) || !header_count(l, 56, "NELTVL", neltvl)) {
    return info_;
  }
  if (nrow > kMaxInt || ncol >= kMaxInt || nnzero >= kMaxInt) {
    return fail(type_line, "expected sizes that fit 32-bit indices, found " + quoted(l),
                kInfoMemory);
  }
  if (symmetric && nrow != ncol) {
    return fail(type_line, "expected a square matrix for the symmetric type " + mxtype +
                               ", found " + std::to_string(nrow) + " rows and " +
                               std::to_string(ncol) + " columns");
  }

  // Line 4: formats.
  if (!line(l, "the formats PTRFMT INDFMT VALFMT RHSFMT")) return info_;
  const long fmt_line = rd_.line_no();
  FortranFormat ptrfmt, indfmt, valfmt, rhsfmt;
  const bool has_values = !pattern;
  if (!parse_format(columns(l, 0, 16), true, ptrfmt)) {
    return fail(fmt_line,
                "expected an integer format such as (10I8) for the column pointers in "
                "columns 1-16, found " +
                    quoted(columns(l, 0, 16)));
  }
  if (!parse_format(columns(l, 16, 16), true, indfmt)) {
    return fail(fmt_line,
                "expected an integer format such as (10I8) for the row indices in "
                "columns 17-32, found " +
                    quoted(columns(l, 16, 16)));
  }
  if (has_values && !parse_format(columns(l, 32, 20), false, valfmt)) {
    return fail(fmt_line,
                "expected a real format such as (4E20.12) for the values in "
                "columns 33-52, found " +
                    quoted(columns(l, 32, 20)));
  }
  const std::string rhsfmt_text(columns(l, 52, 20));

  // Line 5: right-hand side kind.
  bool want_rhs = false;
  if (rhscrd > 0) {
    if (!line(l, "the right-hand side line RHSTYP NRHS NRHSIX")) return info_;
    const char kind = upper(l.empty() ? ' ' : l[0]);
    if (kind == 'F') {
      std::int64_t nrhs = 0;
      if (!header_count(l, 14, "NRHS", nrhs)) return info_;
      want_rhs = nrhs >= 1 && nrow > 0;
    }
    if (want_rhs && !parse_format(rhsfmt_text, false, rhsfmt)) {
      return fail(fmt_line,
                  "expected a real format such as (4E20.12) for the right-hand sides "
                  "in columns 53-72, found " +
                      quoted(rhsfmt_text));
    }
  }

  // The card counts against the formats.
  auto check_cards = [&](const char* name, std::int64_t declared, std::int64_t count,
                         const FortranFormat& f, const char* what) {
    const std::int64_t need = cards_for(count, f);
    if (declared == need) return true;
    fail(counts_line, std::string("expected ") + name + " = " + std::to_string(need) +
                          " card(s) for " + std::to_string(count) + " " + what + " in " + f.text +
                          ", found " + std::to_string(declared));
    return false;
  };
  if (!check_cards("PTRCRD", ptrcrd, ncol + 1, ptrfmt, "column pointers") ||
      !check_cards("INDCRD", indcrd, nnzero, indfmt, "row indices") ||
      (has_values && !check_cards("VALCRD", valcrd, nnzero, valfmt, "values"))) {
    return info_;
  }
  if (want_rhs && rhscrd < cards_for(nrow, rhsfmt)) {
    return fail(counts_line, "expected RHSCRD >= " + std::to_string(cards_for(nrow, rhsfmt)) +
                                 " card(s) for " + std::to_string(nrow) +
                                 " right-hand side values in " + rhsfmt.text + ", found " +
                                 std::to_string(rhscrd));
  }
  if (symmetric && 2 * nnzero > kMaxInt) {
    return fail(type_line,
                "expected at most " + std::to_string(kMaxInt / 2) +
                    " stored entries of a symmetric matrix (32-bit indices), found " +
                    std::to_string(nnzero),
                kInfoMemory);
  }

  // The sections; each array is sized by what the file holds (see start_room).
  std::vector<psb_int> colptr, rowind;
  std::vector<double> val;
  if (!read_ints({"column pointers", &ptrfmt, ncol + 1}, colptr, 1, nnzero + 1, true) ||
      !read_ints({"row indices", &indfmt, nnzero}, rowind, 1, nrow, false)) {
    return info_;
  }
  if (has_values) {
    if (!read_reals({"values", &valfmt, nnzero}, val)) return info_;
  } else if (!skip_cards(valcrd, "values")) {
    return info_;
  }
  std::vector<double> rhs;
  if (want_rhs) {
    if (!read_reals({"right-hand side", &rhsfmt, nrow}, rhs)) return info_;
  }
  // Whatever follows is not read.

  if (symmetric) complete_symmetric(static_cast<psb_int>(ncol), colptr, rowind, val, pattern);
  psb_d_csr_sparse_mat csr = columns_to_rows(static_cast<psb_int>(nrow), static_cast<psb_int>(ncol),
                                             colptr, rowind, pattern ? nullptr : val.data());
  std::vector<psb_int>().swap(rowind);
  std::vector<double>().swap(val);
  a.set_csr(std::move(csr));
  b.assign(rhs.begin(), rhs.end());
  return 0;
}

}  // namespace

void dhb_read(psb_dspmat_type& a, int& info, int /*iunit*/, std::string_view filename,
              std::vector<double>& b) {
  a.free();
  b.clear();
  const Reporter rep{kRoutine, std::string(detail::drop_trailing(filename, kNamePadding))};
  info = detail::read_text_file(rep, [&](LineReader& rd) { return HbReader(rd, rep).read(a, b); });
  if (info != 0) {
    a.free();
    b.clear();
  }
}

}  // namespace psb
