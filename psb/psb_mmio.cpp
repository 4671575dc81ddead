// psb_mmio.cpp - Matrix Market coordinate reader.
//
// The file is read once, in large blocks, line by line.  The banner fixes the
// kind of entries; the size line announces how many there are (twice as many
// are stored for symmetric files, whose off-diagonal entries are mirrored).
// The room set aside for them is what the announced count needs, but never
// more than the rest of the file can hold, so a size line that promises more
// entries than the file has costs no memory for them; the room grows only
// when the file holds more than it seemed to.  Entries at one position: the
// last one read stays.
//
// Accepted:
//   %%MatrixMarket matrix coordinate {real|integer|pattern} {general|symmetric}
// (words compared without regard to case), then any number of comment lines
// (first non-blank character '%') and blank lines, the size line "M N NNZ",
// and NNZ entry lines "i j v" (v absent for pattern files, which give 1.0),
// indices counted from 1.  Comment and blank lines between entries are
// skipped; whatever follows the last entry is not read.  Real values take
// the C forms (strtod's decimal syntax, an optional leading '+'), and a
// Fortran D exponent ("1.5D+02") is read as E.  Integer values must be
// integers.  Extra fields after the value are ignored.
//
// Everything else (array format, complex or Hermitian or skew-symmetric
// entries, a missing banner, a short or malformed line, an index out of range,
// fewer entries than announced) is reported on standard error as
//   dmm_mat_read: FILE, line N: expected ..., found ...
// and returns a non-zero info with the matrix left empty.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "psb.h"
#include "psb_textfile.h"

namespace psb {
namespace {

constexpr const char* kRoutine = "dmm_mat_read";

using detail::kInfoFormat;
using detail::kInfoIo;
using detail::kInfoMemory;
constexpr int kInfoConvert = 4;  // conversion to compressed rows failed

constexpr std::int64_t kMaxInt = std::numeric_limits<psb_int>::max();

using detail::LineReader;
using detail::Reporter;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// What is not shown at the end of a line or a file name: the blanks above and NUL.
constexpr std::string_view kTrailing(" \t\r\v\f\0", 6);

// A line as it is shown in a message: quoted, trailing blanks dropped, control
// characters replaced, long lines cut.
std::string quoted(std::string_view s) { return detail::quoted(s, kTrailing); }

// Next blank-separated token of `line` from `pos` (empty at the end).
std::string_view next_token(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  std::size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A whole token as a decimal integer (optional sign).
bool parse_integer(std::string_view t, std::int64_t& v) {
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size();
}

// A whole token as a real number: the C decimal forms, an optional leading
// '+', a D exponent taken as E.  Values beyond the double range become
// infinities or zero as strtod gives them.
bool parse_real(std::string_view t, double& v) {
  char tmp[128];
  if (t.empty() || t.size() >= sizeof tmp) return false;
  if (t[0] == '+') {
    t.remove_prefix(1);
    if (t.empty() || t[0] == '+' || t[0] == '-') return false;
  }
  const char* first = t.data();
  std::size_t d = t.find_first_of("dD");
  if (d != std::string_view::npos) {
    std::memcpy(tmp, t.data(), t.size());
    tmp[d] = 'e';
    first = tmp;
  }
  const char* last = first + t.size();
  auto [p, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range && p == last) {
    if (first != tmp) std::memcpy(tmp, first, t.size());
    tmp[t.size()] = '\0';
    v = std::strtod(tmp, nullptr);
    return true;
  }
  return ec == std::errc() && p == last;
}

enum class Field { real, integer, pattern };

const char* entry_shape(Field f) {
  return f == Field::pattern ? "\"row column\"" : "\"row column value\"";
}

// The banner on line 1.  Returns 0 or an info value (message written).
int read_banner(LineReader& rd, const Reporter& rep, Field& field, bool& symmetric) {
  static const std::string kBanner =
      "\"%%MatrixMarket matrix coordinate <real|integer|pattern> <general|symmetric>\"";
  std::string_view line;
  if (!rd.next(line)) {
    if (rd.error() != 0) {
      rep.plain(std::string("cannot read: ") + std::strerror(rd.error()));
      return kInfoIo;
    }
    rep.at(1, "expected " + kBanner + ", found end of file");
    return kInfoFormat;
  }
  std::size_t pos = 0;
  std::string_view tag = next_token(line, pos);
  std::string_view object = next_token(line, pos);
  std::string_view format = next_token(line, pos);
  std::string_view fieldw = next_token(line, pos);
  std::string_view symw = next_token(line, pos);
  if (!iequals(tag, "%%MatrixMarket") || symw.empty()) {
    rep.at(1, "expected " + kBanner + ", found " + quoted(line));
    return kInfoFormat;
  }
  // Words of the format this reader knows but does not read.
  auto unsupported = [](std::string_view word, const char* known) {
    return iequals(word, known) ? std::string(" (not supported)") : std::string();
  };
  if (!iequals(object, "matrix")) {
    rep.at(1,
           "expected object \"matrix\", found " + quoted(object) + unsupported(object, "vector"));
    return kInfoFormat;
  }
  if (!iequals(format, "coordinate")) {
    std::string why = iequals(format, "array") ? " (dense array files are not supported)" : "";
    rep.at(1, "expected format \"coordinate\", found " + quoted(format) + why);
    return kInfoFormat;
  }
  if (iequals(fieldw, "real")) {
    field = Field::real;
  } else if (iequals(fieldw, "integer")) {
    field = Field::integer;
  } else if (iequals(fieldw, "pattern")) {
    field = Field::pattern;
  } else {
    rep.at(1, "expected field \"real\", \"integer\" or \"pattern\", found " + quoted(fieldw) +
                  unsupported(fieldw, "complex"));
    return kInfoFormat;
  }
  if (iequals(symw, "general")) {
    symmetric = false;
  } else if (iequals(symw, "symmetric")) {
    symmetric = true;
  } else {
    rep.at(1, "expected symmetry \"general\" or \"symmetric\", found " + quoted(symw) +
                  unsupported(symw, "hermitian") + unsupported(symw, "skew-symmetric"));
    return kInfoFormat;
  }
  return 0;
}

// Blank lines and comment lines carry nothing.
bool is_filler(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  return i == line.size() || line[i] == '%';
}

int read_matrix(LineReader& rd, const Reporter& rep, psb_dspmat_type& a) {
  Field field = Field::real;
  bool symmetric = false;
  if (int rc = read_banner(rd, rep, field, symmetric); rc != 0) return rc;

  auto end_of_file = [&](const std::string& expected) { return rep.end_of_file(rd, expected); };

  // Size line.
  static const std::string kSize = "the size line \"rows columns entries\"";
  std::string_view line;
  do {
    if (!rd.next(line)) return end_of_file(kSize);
  } while (is_filler(line));
  std::int64_t m = 0, n = 0, nnz = 0;
  {
    std::size_t pos = 0;
    std::string_view t1 = next_token(line, pos), t2 = next_token(line, pos),
                     t3 = next_token(line, pos), t4 = next_token(line, pos);
    if (!parse_integer(t1, m) || !parse_integer(t2, n) || !parse_integer(t3, nnz) || !t4.empty() ||
        m < 0 || n < 0 || nnz < 0) {
      rep.at(rd.line_no(), "expected " + kSize + " with three counts >= 0, found " + quoted(line));
      return kInfoFormat;
    }
  }
  if (m > kMaxInt || n > kMaxInt || nnz > kMaxInt) {
    rep.at(rd.line_no(), "expected counts up to " + std::to_string(kMaxInt) +
                             " (32-bit indices), found " + quoted(line));
    return kInfoMemory;
  }
  if (symmetric && m != n) {
    rep.at(rd.line_no(), "expected a square matrix for symmetric storage, found " +
                             std::to_string(m) + " rows and " + std::to_string(n) + " columns");
    return kInfoFormat;
  }

  // Room for the entries: no more than the rest of the file can hold (an
  // entry line takes at least "i j\n" or "i j v\n"), grown as entries come,
  // so that a header announcing more entries than the file has ends in the
  // end-of-file message below without having asked for their memory first.
  const std::int64_t cap = symmetric ? std::min(2 * nnz, kMaxInt) : nnz;
  const std::int64_t min_entry_bytes = field == Field::pattern ? 4 : 6;
  std::int64_t room =
      std::min(cap, (symmetric ? 2 : 1) * detail::initial_room(nnz, rd, min_entry_bytes));
  psb_d_coo_sparse_mat coo;
  psb_int* ia = nullptr;
  psb_int* ja = nullptr;
  double* val = nullptr;
  auto grow_room = [&](std::int64_t want) {
    try {
      psb_d_coo_reallocate_nz(static_cast<psb_int>(want), coo);
    } catch (const std::bad_alloc&) {
      return false;
    }
    ia = coo.ia.data();
    ja = coo.ja.data();
    val = coo.val.data();
    return true;
  };
  psb_d_coo_allocate_mnnz(static_cast<psb_int>(m), static_cast<psb_int>(n), coo, 0);
  if (!grow_room(room)) {
    rep.at(rd.line_no(), "cannot allocate room for " + std::to_string(room) + " entries");
    return kInfoMemory;
  }

  // Entries.
  std::int64_t stored = 0;
  for (std::int64_t k = 0; k < nnz;) {
    if (!rd.next(line)) {
      return end_of_file(std::string(entry_shape(field)) + " (entry " + std::to_string(k + 1) +
                         " of " + std::to_string(nnz) + ")");
    }
    std::size_t pos = 0;
    std::string_view ti = next_token(line, pos);
    if (ti.empty() || ti[0] == '%') continue;
    std::string_view tj = next_token(line, pos);
    std::int64_t i = 0, j = 0;
    double v = 1.0;
    bool ok = parse_integer(ti, i) && parse_integer(tj, j);
    if (ok && field != Field::pattern) {
      std::string_view tv = next_token(line, pos);
      if (field == Field::real) {
        ok = parse_real(tv, v);
      } else {
        std::int64_t iv = 0;
        ok = parse_integer(tv, iv);
        v = static_cast<double>(iv);
      }
    }
    if (!ok) {
      rep.at(rd.line_no(),
             std::string("expected ") + entry_shape(field) + ", found " + quoted(line));
      return kInfoFormat;
    }
    if (i < 1 || i > m) {
      rep.at(rd.line_no(),
             "expected a row index in 1.." + std::to_string(m) + ", found " + std::to_string(i));
      return kInfoFormat;
    }
    if (j < 1 || j > n) {
      rep.at(rd.line_no(),
             "expected a column index in 1.." + std::to_string(n) + ", found " + std::to_string(j));
      return kInfoFormat;
    }
    const int mirrored = symmetric && i != j ? 2 : 1;
    if (stored + mirrored > cap) {
      rep.at(rd.line_no(), "expected at most " + std::to_string(kMaxInt) +
                               " stored entries (32-bit indices), found more");
      return kInfoMemory;
    }
    if (stored + mirrored > room) {  // the file is longer than it was, or not a regular file
      room = std::min(cap, std::max(2 * room, stored + mirrored));
      if (!grow_room(room)) {
        rep.at(rd.line_no(), "cannot allocate room for " + std::to_string(room) + " entries");
        return kInfoMemory;
      }
    }
    ia[stored] = static_cast<psb_int>(i - 1);
    ja[stored] = static_cast<psb_int>(j - 1);
    val[stored] = v;
    ++stored;
    if (mirrored == 2) {
      ia[stored] = static_cast<psb_int>(j - 1);
      ja[stored] = static_cast<psb_int>(i - 1);
      val[stored] = v;
      ++stored;
    }
    ++k;
  }

  coo.nnz = static_cast<psb_int>(stored);
  coo.dupl = psb_dupl_ovwrt;
  coo.sorted = false;
  int cinfo = 0;
  psb_d_csr_sparse_mat csr = psb_d_coo_to_csr(std::move(coo), cinfo);
  if (cinfo != 0) {
    rep.plain("cannot convert the " + std::to_string(stored) +
              " entries to compressed rows (info " + std::to_string(cinfo) + ")");
    return kInfoConvert;
  }
  a.set_csr(std::move(csr));
  return 0;
}

}  // namespace

void dmm_mat_read(psb_dspmat_type& a, int& info, int /*iunit*/, std::string_view filename) {
  a.free();
  const Reporter rep{kRoutine, std::string(detail::drop_trailing(filename, kTrailing))};
  info = detail::read_text_file(rep, [&](LineReader& rd) {
    try {
      return read_matrix(rd, rep, a);
    } catch (const std::bad_alloc&) {
      throw;  // reported by read_text_file
    } catch (const std::exception& e) {
      rep.plain(std::string("failed: ") + e.what());
      return kInfoConvert;
    }
  });
  if (info != 0) a.free();
}

}  // namespace psb
