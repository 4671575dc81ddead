// Harwell-Boeing reader: the matrices and right-hand sides it builds,
// compared bit for bit with what the fixture script says the files hold; the
// Fortran field and format rules; the message and status of every kind of
// bad file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "psb.h"
#include "reader_fixture.h"

namespace {

using gspec_test::csr_entries;
using gspec_test::data_dir;
using gspec_test::entry_text;
using gspec_test::padded;
using gspec_test::read_expect;
using gspec_test::run_with_memory_limit;
using gspec_test::value_text;
using gspec_test::write_temp;
using psb::psb_dspmat_type;

// Checks dhb_read on fixture files and on small files put together here, comparing the matrix as a
// list of entry texts and the right-hand side as value texts. HbText starts as a valid 3 x 3 file;
// a test changes some of its members, text() renders the cards, write_temp puts them on disk and
// dhb_read reads them back. Files that must fail are rows of one table, each with the line and
// message expected on stderr. Outputs are filled with other values before many of the calls, so
// that a reader which leaves them alone is caught.
std::vector<std::string> values_text(const std::vector<double>& b) {
  std::vector<std::string> out;
  for (double v : b) out.push_back(value_text(v));
  return out;
}

// Opened in binary so that the text holds the bytes of the file, which the offsets computed from
// it rely on. A file that cannot be opened records a test failure and yields an empty string; the
// caller carries on.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// --------------------------------------------------------------------------
// A small Harwell-Boeing file put together in the test: cards given as lists
// of field texts, each right-aligned to the width of its section; the card
// counts follow from the cards unless set.
// --------------------------------------------------------------------------
using Cards = std::vector<std::vector<std::string>>;

// The format strings and the widths ptrw, indw, valw and rhsw are independent: text() lays the
// cards out by the widths and never looks into the formats. A test that changes a format to
// another field width has to change the width with it, unless the mismatch is what it wants.
struct HbText {
  std::string mxtype = "RUA";
  long nrow = 3, ncol = 3, nnz = 4;
  std::string ptrfmt = "(10I8)", indfmt = "(10I8)", valfmt = "(4E20.12)", rhsfmt;
  int ptrw = 8, indw = 8, valw = 20, rhsw = 20;
  // 1 . .
  // . . 3
  // 2 . 4
  Cards ptr = {{"1", "3", "3", "5"}};
  // Row indices, column after column. The pointers 1 3 3 5 give column 1 the entries 1 and 2 (rows
  // 1 and 3), column 2 none, and column 3 the entries 3 and 4 (rows 2 and 3).
  Cards ind = {{"1", "3", "2", "3"}};
  Cards val = {{"1.0E+00", "2.0E+00", "3.0E+00", "4.0E+00"}};
  Cards rhs;
  std::string rhsline;                    // line 5, written when rhs cards are given
  // Far from any count a test would set on purpose, so that 0 and -1 remain usable as deliberately
  // wrong counts.
  static constexpr long kAuto = -999999;  // count from the cards
  long totcrd = kAuto, ptrcrd = kAuto, indcrd = kAuto, valcrd = kAuto, rhscrd = kAuto;

  // Right-aligned in 14 columns. A number with more digits would not be cut but would push the
  // rest of the line to the right.
  static std::string i14(long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%14ld", v);
    return buf;
  }
  // Right-aligns each text and joins them without a separator, so "3x" in width 8 becomes six
  // blanks and "3x". The size is compared first because width - f.size() is unsigned and would
  // wrap for a text longer than the field; such a text is kept whole and shifts the ones after it.
  static std::string fields(const std::vector<std::string>& card, int width) {
    std::string s;
    for (const auto& f : card)
      s += std::string(f.size() < static_cast<std::size_t>(width) ? width - f.size() : 0, ' ') + f;
    return s;
  }
  // Pads with blanks on the right and never cuts: the max keeps a string that is already longer
  // than the width.
  static std::string left(std::string s, std::size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
  }
  std::string text() const {
    const long p = ptrcrd != kAuto ? ptrcrd : static_cast<long>(ptr.size());
    const long i = indcrd != kAuto ? indcrd : static_cast<long>(ind.size());
    const long v = valcrd != kAuto ? valcrd : static_cast<long>(val.size());
    const long r = rhscrd != kAuto ? rhscrd : static_cast<long>(rhs.size());
    // Sums the counts after any override, so a wrong single count still agrees with the total and
    // is reported for itself. The default file gives 1 + 1 + 1 + 0 = 3.
    const long t = totcrd != kAuto ? totcrd : p + i + v + r;
    std::string s = left("test matrix", 72) + "key     \n";
    s += i14(t) + i14(p) + i14(i) + i14(v) + i14(r) + "\n";
    s += left(mxtype, 14) + i14(nrow) + i14(ncol) + i14(nnz) + i14(0) + "\n";
    s += left(ptrfmt, 16) + left(indfmt, 16) + left(valfmt, 20) + left(rhsfmt, 20) + "\n";
    // The decision rests on the rhs cards, not on rhsline: a rhsline set without cards is not
    // written.
    if (!rhs.empty()) s += rhsline + "\n";
    for (const auto& c : ptr) s += fields(c, ptrw) + "\n";
    for (const auto& c : ind) s += fields(c, indw) + "\n";
    for (const auto& c : val) s += fields(c, valw) + "\n";
    for (const auto& c : rhs) s += fields(c, rhsw) + "\n";
    return s;
  }
};

// --------------------------------------------------------------------------
// Files that read.
// --------------------------------------------------------------------------
class HbFixture : public testing::TestWithParam<const char*> {};

// Every fixture has a companion .expect file with the entries it should give. The name is passed
// blank-padded, so the reader also has to strip it before opening.
TEST_P(HbFixture, ReadsWhatTheFileHolds) {
  const std::string path = data_dir() + GetParam();
  psb_dspmat_type a;
  std::vector<double> b{99.0};  // whatever b held goes
  int info = -1;
  psb::dhb_read(a, info, 7, padded(path), b);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(csr_entries(a), read_expect(path + ".expect"));
  // A fixture without a .rhs file leaves this stream failed, the loop below does not run, and b is
  // then expected to be empty.
  std::ifstream rhs(path + ".rhs");
  std::vector<double> want;
  for (std::string v; rhs >> v;) want.push_back(std::strtod(v.c_str(), nullptr));
  EXPECT_EQ(values_text(b), values_text(want));
}

// Written by SciPy (values rewritten at their declared width): unsymmetric
// rectangular, symmetric (lower triangle stored, the diagonal given once).
// Derived from those: pattern unsymmetric and symmetric; a full right-hand
// side in (1P,4D20.12).  By hand: D exponents and exponents without a letter
// in (1P3D26.18), rows of a column in descending order, a position given
// twice (the last stays).
INSTANTIATE_TEST_SUITE_P(Files, HbFixture,
                         testing::Values("hb_general.rua", "hb_symmetric.rsa", "hb_pattern.pua",
                                         "hb_pattern.psa", "hb_dexp.rua", "hb_rhs.rua"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           std::string s = p.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the prefix "hb_" is dropped and the dot replaced:
                           // "hb_general.rua" becomes "general_rua".
                           return s.substr(3, s.find('.') - 3) + "_" + s.substr(s.find('.') + 1);
                         });

// Only a full right-hand side is read: a sparse one ('M'), or a full one
// with no vectors, leaves b empty and the matrix as it is.
TEST(HbRead, RightHandSidesOtherThanFullAreNotRead) {
  const std::string full = read_file(data_dir() + "hb_rhs.rua");
  const std::size_t line5 = [&] {
    std::size_t p = 0;
    for (int k = 0; k < 4; ++k) p = full.find('\n', p) + 1;
    return p;
  }();
  // Makes sure the fixture really has a full right-hand side on this line; otherwise replacing it
  // below would prove nothing.
  ASSERT_EQ(full.compare(line5, 1, "F"), 0);
  struct Variant {
    const char* name;
    std::string rhsline;
  };
  // The type letter and 13 blanks fill the first 14 columns, and two numbers of 14 columns follow.
  const Variant variants[] = {
      {"sparse", "M" + std::string(13, ' ') + HbText::i14(1) + HbText::i14(6)},
      {"guess_only", "G" + std::string(13, ' ') + HbText::i14(1) + HbText::i14(0)},
      {"no_vectors", "F" + std::string(13, ' ') + HbText::i14(0) + HbText::i14(0)},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    std::string text = full;
    // Only the text up to the newline is exchanged. The card counts and all the cards stay,
    // including the right-hand side cards the reader now has to ignore.
    text.replace(line5, full.find('\n', line5) - line5, v.rhsline);
    const std::string path = write_temp(std::string("hb_rhs_") + v.name + ".rua", text);
    psb_dspmat_type a;
    // Not empty at the start, so the check below shows that the reader cleared it.
    std::vector<double> b{1.0, 2.0};
    int info = -1;
    psb::dhb_read(a, info, 7, path, b);
    ASSERT_EQ(info, 0);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(csr_entries(a), read_expect(data_dir() + "hb_rhs.rua.expect"));
  }
}

// The Fortran input rules of a real field, under E, D and F editing with a
// scale factor or not (it is ignored on input): the values of a 1 x 12
// matrix, one field each.
TEST(HbRead, RealFieldsFollowFortranInput) {
  struct Field {
    const char* text;  // right-aligned in 12 columns unless 12 long
    double value;
  };
  const Field cases[] = {
      {"1.0-05", 1.0e-05},  // exponent without a letter
      {"-2.5+123", -2.5e+123},
      {"1.5D+02", 150.0},        // D exponent
      {"-2.5e3", -2500.0},       // lower case
      {"+.5E-1", 0.05},          // leading '+', no digit before the point
      {"7.", 7.0},               // no digit after the point
      {"12345", 12.345},         // no point: the last 3 digits are the fraction
      {"-12345E2", -1234.5},     // the same, with an exponent
      {"3.25        ", 3.25},    // left-aligned, trailing blanks
      {"   0.1E-99", 1.0e-100},  // blanks before
      {"0.1-99", 1.0e-100},      // a two-digit exponent without a letter
      {"0", 0.0},
  };
  std::vector<std::string> fields;
  std::vector<std::string> want{"1 12"};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    fields.push_back(cases[k].text);
    want.push_back(entry_text(1, static_cast<long>(k) + 1, cases[k].value));
  }
  for (const char* fmt : {"(4E12.3)", "(1P,4D12.3)", "(1P4F12.3)", "(4G12.3)"}) {
    SCOPED_TRACE(fmt);
    HbText hb;
    hb.nrow = 1;
    hb.ncol = 12;
    hb.nnz = 12;
    hb.ptrfmt = "(13I3)";
    hb.ptrw = 3;
    hb.ptr = {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}};
    hb.indfmt = "(12I2)";
    hb.indw = 2;
    hb.ind = {std::vector<std::string>(12, "1")};
    hb.valfmt = fmt;
    hb.valw = 12;
    hb.val = {{fields.begin(), fields.begin() + 4},
              {fields.begin() + 4, fields.begin() + 8},
              {fields.begin() + 8, fields.end()}};
    const std::string path = write_temp("hb_fields.rua", hb.text());
    psb_dspmat_type a;
    std::vector<double> b;
    int info = -1;
    psb::dhb_read(a, info, 7, path, b);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(csr_entries(a), want);
  }
}

// Formats as the writers of the collection use them; the cards are cut by
// the widths whatever lies between the numbers.
TEST(HbRead, FormatsGiveTheFieldWidths) {
  struct Format {
    const char* text;
    int repeat, width;
  };
  // repeat and width restate by hand what the text of the format says. They lay out the cards,
  // while the reader has to find the same numbers in the text.
  const Format formats[] = {
      {"(1P5E16.8)", 5, 16},     {"(1P,4D20.12)", 4, 20}, {"(3E26.18)", 3, 26},
      {"(4ES20.12)", 4, 20},     {"(3E25.16E3)", 3, 25},  {"( 2 e 30 . 20 )", 2, 30},
      {"(1P,2G40.30E3)", 2, 40}, {"(1E10.1)", 1, 10},
  };
  // Values whose digits fill their fields: nothing separates them.
  const std::vector<std::string> digits = {"-1.5E+00", "2.25E+01", "-3.125E-1", "4.0625D0",
                                           "5.5-001"};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.text);
    HbText hb;
    hb.nrow = 5;
    hb.ncol = 1;
    hb.nnz = 5;
    hb.ptr = {{"1", "6"}};
    hb.ind = {{"1", "2", "3", "4", "5"}};
    hb.valfmt = f.text;
    hb.valw = f.width;
    hb.val.clear();
    // One card for each group of repeat values, the last one possibly shorter: 5 values at 2 per
    // card make cards of 2, 2 and 1.
    for (std::size_t k = 0; k < digits.size(); k += f.repeat) {
      std::vector<std::string> card;
      for (std::size_t q = k; q < digits.size() && q < k + f.repeat; ++q) {
        // The number at the left end of its field, blanks after it: with the
        // field before it right-aligned the two touch.
        std::string field = digits[q];
        // Filled to the whole width, the text is left as it is by fields(). In width 16 the first
        // number ends in column 16 and the second starts in column 17, giving "-1.5E+002.25E+01".
        // The longest text has 9 characters and the narrowest width is 10, so the count of blanks
        // does not wrap.
        if (q % 2 == 1) field += std::string(f.width - field.size(), ' ');
        card.push_back(field);
      }
      hb.val.push_back(card);
    }
    const std::string path = write_temp("hb_formats.rua", hb.text());
    psb_dspmat_type a;
    std::vector<double> b;
    int info = -1;
    psb::dhb_read(a, info, 7, path, b);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(csr_entries(a),
              (std::vector<std::string>{"5 1", entry_text(1, 1, -1.5), entry_text(2, 1, 22.5),
                                        entry_text(3, 1, -0.3125), entry_text(4, 1, 4.0625),
                                        entry_text(5, 1, 0.55)}));
  }
}

// One matrix and one vector go through all four reads, so each call meets what the one before it
// left behind.
TEST(HbRead, NewMatrixReplacesTheOldAndAFailureLeavesItEmpty) {
  psb_dspmat_type a;
  std::vector<double> b;
  int info = -1;
  psb::dhb_read(a, info, 7, data_dir() + "hb_rhs.rua", b);
  ASSERT_EQ(info, 0);
  // Six values are in b now, which gives the check for an empty b after the next read its meaning.
  ASSERT_EQ(b.size(), 6u);
  psb::dhb_read(a, info, 7, data_dir() + "hb_pattern.psa", b);
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(csr_entries(a), read_expect(data_dir() + "hb_pattern.psa.expect"));

  // Fills both outputs again, so that the failing read below has something to drop.
  psb::dhb_read(a, info, 7, data_dir() + "hb_rhs.rua", b);
  HbText bad;
  // Row 9 does not exist in a matrix of 3 rows. It is the last index on its card, so the header,
  // the pointers and three indices are accepted before the read fails.
  bad.ind = {{"1", "3", "2", "9"}};
  const std::string path = write_temp("hb_bad_index.rua", bad.text());
  testing::internal::CaptureStderr();
  psb::dhb_read(a, info, 7, path, b);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::empty);
  EXPECT_TRUE(b.empty());
}

// --------------------------------------------------------------------------
// Files that do not read: one message line naming the file and the line.
// --------------------------------------------------------------------------
struct BadFile {
  std::string name;
  std::string content;
  int line;
  // Looked up as a substring, so a case may give only the part of the message that matters to it.
  std::string message;  // what follows "dhb_read: FILE, line N: "
};

// GoogleTest finds this by argument-dependent lookup and shows the short name for a parameter
// instead of its own rendering of the struct.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// Applies the edit to a fresh default HbText, so a case contains only its own changes and cannot
// affect the next.
template <class Edit>
std::string edited(Edit edit) {
  HbText hb;
  edit(hb);
  return hb.text();
}

std::vector<BadFile> bad_files() {
  const std::string good = HbText().text();
  const std::string two_lines = good.substr(0, good.find('\n', good.find('\n') + 1) + 1);
  return {
      {"empty", "", 1, "expected the title and key line, found end of file"},
      {"title_only", good.substr(0, good.find('\n') + 1), 2,
       "expected the card counts TOTCRD PTRCRD INDCRD VALCRD RHSCRD (I14 each), found end of file"},
      {"no_type_line", two_lines, 3, "found end of file"},
      {"free_format_counts", "title\n4 1 1 1 0\n", 2,
       "expected TOTCRD as a count >= 0 (I14) in columns 1-14, found \"4 1 1 1 0\""},
      {"negative_count", edited([](HbText& h) { h.indcrd = -1; }), 2,
       "expected INDCRD as a count >= 0 (I14) in columns 29-42, found \"-1\""},
      {"total_mismatch", edited([](HbText& h) { h.totcrd = 4; }), 2,
       "expected TOTCRD = PTRCRD + INDCRD + VALCRD + RHSCRD = 3, found 4"},
      {"complex", edited([](HbText& h) { h.mxtype = "CUA"; }), 3,
       "found \"CUA\": complex matrices are not supported"},
      {"hermitian", edited([](HbText& h) { h.mxtype = "rha"; }), 3,
       "found \"RHA\": Hermitian matrices are not supported"},
      {"skew", edited([](HbText& h) { h.mxtype = "RZA"; }), 3,
       "found \"RZA\": skew-symmetric matrices are not supported"},
      {"elemental", edited([](HbText& h) { h.mxtype = "RUE"; }), 3,
       "found \"RUE\": elemental matrices are not supported"},
      {"integer_values", edited([](HbText& h) { h.mxtype = "IUA"; }), 3,
       "found \"IUA\": unknown value type"},
      {"symmetric_rectangular", edited([](HbText& h) {
         // The default matrix is square and unsymmetric, so both the type and the column count
         // have to change to reach this check.
         h.mxtype = "RSA";
         h.ncol = 4;
       }),
       3, "expected a square matrix for the symmetric type RSA, found 3 rows and 4 columns"},
      {"bad_pointer_format", edited([](HbText& h) { h.ptrfmt = "(10X8)"; }), 4,
       "expected an integer format such as (10I8) for the column pointers in columns 1-16, "
       "found \"(10X8)\""},
      {"real_index_format", edited([](HbText& h) { h.indfmt = "(4E20.12)"; }), 4,
       "for the row indices in columns 17-32, found \"(4E20.12)\""},
      {"integer_value_format", edited([](HbText& h) { h.valfmt = "(10I8)"; }), 4,
       "expected a real format such as (4E20.12) for the values in columns 33-52, found "
       "\"(10I8)\""},
      {"nested_format", edited([](HbText& h) { h.valfmt = "(4(1X,E19.12))"; }), 4,
       "found \"(4(1X,E19.12))\""},
      {"no_parentheses", edited([](HbText& h) { h.valfmt = "4E20.12"; }), 4, "found \"4E20.12\""},
      {"pointer_cards", edited([](HbText& h) { h.ptrfmt = "(2I8)"; }), 2,
       "expected PTRCRD = 2 card(s) for 4 column pointers in (2I8), found 1"},
      {"value_cards", edited([](HbText& h) { h.valcrd = 0; }), 2,
       "expected VALCRD = 1 card(s) for 4 values in (4E20.12), found 0"},
      {"first_pointer", edited([](HbText& h) {
         h.ptr = {{"0", "3", "3", "5"}};
       }),
       5,
       "expected the first column pointer to be 1, found 0 (columns 1-8, column pointers (10I8))"},
      {"decreasing_pointer", edited([](HbText& h) {
         h.ptr = {{"1", "3", "2", "5"}};
       }),
       5, "expected a column pointer >= 3 (the one before), found 2 (columns 17-24"},
      {"last_pointer", edited([](HbText& h) {
         // Four is not below the pointer before it, so the order is fine and only the comparison
         // with 4 entries + 1 = 5 fails.
         h.ptr = {{"1", "3", "3", "4"}};
       }),
       5, "expected the last column pointer to be NNZERO + 1 = 5, found 4 (columns 25-32"},
      {"row_too_big", edited([](HbText& h) {
         // One past the last row, the smallest index that is too big.
         h.ind = {{"1", "3", "2", "4"}};
       }),
       6, "expected a row index in 1..3, found 4 (columns 25-32, row indices (10I8))"},
      {"row_zero", edited([](HbText& h) {
         h.ind = {{"1", "0", "2", "3"}};
       }),
       6, "expected a row index in 1..3, found 0 (columns 9-16"},
      {"bad_index", edited([](HbText& h) {
         h.ind = {{"1", "3x", "2", "3"}};
       }),
       6, "expected an integer, found \"      3x\" (columns 9-16, row indices (10I8))"},
      {"bad_value", edited([](HbText& h) {
         h.val = {{"1.0E+00", "2.0E+0x", "3.0", "4.0"}};
       }),
       7, "expected a number, found \"             2.0E+0x\" (columns 21-40, values (4E20.12))"},
      {"blank_inside_value", edited([](HbText& h) {
         h.val = {{"1.0E+00", "2.0 E+01", "3", "4"}};
       }),
       7, "expected a number, found \"            2.0 E+01\" (columns 21-40"},
      {"blank_value", edited([](HbText& h) {
         // The empty text becomes 20 blanks, so the card keeps its full length and the field
         // exists but is blank. The next case differs in that the card itself ends early.
         h.val = {{"1.0", "", "3.0", "4.0"}};
       }),
       7, "expected a number, found blanks (columns 21-40, values (4E20.12))"},
      {"short_card", edited([](HbText& h) {
         // Three fields of 20 make a card of 60 columns, so the fourth field would start beyond
         // its end and is reported as end of line, not as blanks.
         h.val = {{"1.0", "2.0", "3.0"}};
       }),
       7, "expected a number, found end of line (columns 61-80, values (4E20.12))"},
      // SciPy 1.10 writes each (3E25.16) field 24 wide: by the widths, the
      // sign of the third value ends the second field.
      {"narrow_fields", edited([](HbText& h) {
         // Cards are laid out 24 wide but read 25 wide. The second number sits in columns 27-48
         // and the minus sign of the third in column 50, so columns 26-50 take in both. The first
         // field, columns 1-25, still reads well.
         h.valfmt = "(3E25.16)";
         h.valw = 24;
         h.val = {{"1.5000000000000000E+00", "2.0000000000000000E+00", "-3.0000000000000000E-05"},
                  {"4.0000000000000000E+00"}};
       }),
       7, "expected a number, found \" 2.0000000000000000E+00 -\" (columns 26-50"},
      {"missing_values", edited([](HbText& h) {
         h.val.clear();
         h.valcrd = 1;
       }),
       7, "expected card 1 of 1 of the values (4E20.12), found end of file"},
      {"missing_indices",
       [&] {
         // Cuts the file just before the index card. The pointer card starts with 1 and 3 as well,
         // but its third field is 3, so the search cannot stop there.
         std::string s = good;
         return s.substr(0, s.find("       1       3       2"));
       }(),
       6, "expected card 1 of 1 of the row indices (10I8), found end of file"},
      {"short_rhs", edited([](HbText& h) {
         h.rhsfmt = "(2E20.12)";
         h.rhsline = "F" + std::string(13, ' ') + HbText::i14(1) + HbText::i14(0);
         h.rhs = {{"1.0", "2.0"}};
       }),
       2, "expected RHSCRD >= 2 card(s) for 3 right-hand side values in (2E20.12), found 1"},
      {"bad_rhs_format", edited([](HbText& h) {
         h.rhsfmt = "(3I8)";
         h.rhsline = "F" + std::string(13, ' ') + HbText::i14(1) + HbText::i14(0);
         h.rhs = {{"1", "2", "3"}};
       }),
       4, "expected a real format such as (4E20.12) for the right-hand sides in columns 53-72"},
      {"truncated_rhs", edited([](HbText& h) {
         h.rhsfmt = "(2E20.12)";
         h.rhsline = "F" + std::string(13, ' ') + HbText::i14(1) + HbText::i14(0);
         h.rhs = {{"1.0", "2.0"}};
         h.rhscrd = 2;
       }),
       10, "expected card 2 of 2 of the right-hand side (2E20.12), found end of file"},
  };
}

class HbBadFile : public testing::TestWithParam<BadFile> {};

TEST_P(HbBadFile, FailsWithOneMessageLine) {
  const BadFile& c = GetParam();
  const std::string path = write_temp("hb_" + c.name + ".rua", c.content);
  psb_dspmat_type a;
  std::vector<double> b{1.0};
  // Starts at the value that means success, so the reader has to set the status itself.
  int info = 0;
  testing::internal::CaptureStderr();
  // The name carries trailing blanks here, while head below is built from the bare path: the
  // message must show it stripped.
  psb::dhb_read(a, info, 7, padded(path, 40), b);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::empty);
  EXPECT_TRUE(b.empty());
  const std::string head = "dhb_read: " + path + ", line " + std::to_string(c.line) + ": ";
  // rfind with position 0 can match only at the very start, so this tests that the output begins
  // with head.
  EXPECT_EQ(err.rfind(head, 0), 0u) << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  // The first newline has to be the last character, which means one line and nothing after it.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, HbBadFile, testing::ValuesIn(bad_files()),
                         [](const testing::TestParamInfo<BadFile>& p) { return p.param.name; });

TEST(HbRead, MissingFileIsNamedWithoutItsPadding) {
  psb_dspmat_type a;
  std::vector<double> b{1.0};
  int info = 0;
  const std::string path = testing::TempDir() + "no_such_matrix.rua";
  testing::internal::CaptureStderr();
  psb::dhb_read(a, info, 7, padded(path), b);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  EXPECT_TRUE(b.empty());
  // Compared whole, since the message is known to the last character. There is no line number
  // because no line was reached, and the reason is the system's own text for a file that does not
  // exist.
  EXPECT_EQ(err, "dhb_read: " + path + ": cannot open: No such file or directory\n");
}

// --------------------------------------------------------------------------
// A header that announces far more values than the file holds costs no memory
// for them: each section's array is sized by what the rest of the file can
// hold, and the read ends with the usual end-of-file message (here under a
// 256 MiB limit on the address space; the announced sections would need
// 1.2 GB, 8 GB and 800 MB).
// --------------------------------------------------------------------------
TEST(HbRead, LyingHeaderCostsNoMemory) {
  struct Case {
    const char* name;
    HbText hb;
    int line;
    const char* message;
  };
  auto lying = [](auto edit) {
    HbText h;
    h.ptrfmt = "(10I10)";
    h.ptrw = 10;
    h.ind = {{"1", "3", "2", "3", "1", "1", "1", "1", "1", "1"}};  // a full first card
    edit(h);
    return h;
  };
  const Case cases[] = {
      {"entries", lying([](HbText& h) {
         h.nnz = 100000000;
         h.ptr = {{"1", "3", "3", "100000001"}};
         h.indcrd = 10000000;
         h.valcrd = 25000000;
         h.val.clear();
       }),
       7, "expected card 2 of 10000000 of the row indices (10I8), found end of file"},
      {"pattern_entries", lying([](HbText& h) {
         h.mxtype = "PUA";
         h.nnz = 2147483646;
         h.ptr = {{"1", "3", "3", "2147483647"}};
         h.indcrd = 214748365;
         h.val.clear();
       }),
       7, "expected card 2 of 214748365 of the row indices (10I8), found end of file"},
      {"rhs", lying([](HbText& h) {
         h.nrow = 100000000;
         h.ind = {{"1", "3", "2", "3"}};
         h.rhsfmt = "(4E20.12)";
         h.rhsline = "F" + std::string(13, ' ') + HbText::i14(1) + HbText::i14(0);
         h.rhs = {{"1.0", "2.0", "3.0", "4.0"}};
         h.rhscrd = 25000000;
       }),
       10, "expected card 2 of 25000000 of the right-hand side (4E20.12), found end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_temp(std::string("hb_lying_") + c.name + ".rua", c.hb.text());
    const auto run = run_with_memory_limit(std::size_t{256} << 20, [&] {
      psb_dspmat_type a;
      std::vector<double> b;
      int info = 0;
      psb::dhb_read(a, info, 7, padded(path), b);
      return info;
    });
    EXPECT_EQ(run.status, 2);  // a format error, not running out of memory
    EXPECT_EQ(run.err,
              "dhb_read: " + path + ", line " + std::to_string(c.line) + ": " + c.message + "\n");
  }
}

// A file that is not a regular one (a pipe) gives no size to bound the room
// by: each section's room starts small and grows with its values.
TEST(HbRead, SectionsFromAPipeGrowTheRoom) {
  constexpr long kN = 70000;  // more values per section than the first room holds
  HbText hb;
  hb.nrow = hb.ncol = hb.nnz = kN;
  auto cards = [](long count, int per_card, auto text) {
    Cards out;
    for (long k = 0; k < count; ++k) {
      if (k % per_card == 0) out.emplace_back();
      out.back().push_back(text(k));
    }
    return out;
  };
  // The diagonal matrix diag(1, 2, ..., kN), one entry per column.
  hb.ptr = cards(kN + 1, 10, [](long k) { return std::to_string(k + 1); });
  hb.ind = cards(kN, 10, [](long k) { return std::to_string(k + 1); });
  hb.val = cards(kN, 4, [](long k) { return std::to_string(k + 1) + ".0"; });
  const std::string text = hb.text();
  const std::string path = testing::TempDir() + "hb_pipe_" + std::to_string(::getpid());
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << text; });
  psb_dspmat_type a;
  std::vector<double> b;
  int info = -1;
  psb::dhb_read(a, info, 7, padded(path), b);
  writer.join();
  ::unlink(path.c_str());
  ASSERT_EQ(info, 0);
  const auto& c = a.csr();
  ASSERT_EQ(c.m, kN);
  ASSERT_EQ(c.nnz(), kN);
  for (psb::psb_int i = 0; i < kN; ++i) {
    ASSERT_EQ(c.irp[i], i);
    ASSERT_EQ(c.ja[i], i);
    ASSERT_EQ(c.val[i], static_cast<double>(i + 1));
  }
}

}  // namespace
