// Formatted result records, free-form messages and character helpers.
//
// The expected F and i fields were produced by gfortran with the same formats
// and the same decimal literals, so the writer is checked byte for byte
// against a Fortran run-time library.
#include "textio.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace {

using gspec::textio::format_record;
using gspec::textio::free_form;
using gspec::textio::pad;
using gspec::textio::to_upper;
using gspec::textio::trim_right;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Each row formats one double and compares the whole record, so padding, sign, rounding and
// overflow stars are checked together. The width counts the sign and the decimal point: 1e13 in
// F20.6 needs 14 + 1 + 6 = 21 columns and gives stars.
TEST(FormatRecord, RealFieldsMatchGfortran) {
  struct Case {
    const char* fmt;
    double value;
    // The field alone, without the line end; the loop appends it before comparing.
    const char* expected;
  };
  // Rounding works on the exact binary value, and a true tie goes to the even digit: 0.125 gives
  // 0.12 and 0.375 gives 0.38 at two decimals. 0.35 is stored slightly below its decimal text and
  // gives 0.3, while 0.45 is stored slightly above and gives 0.5. The zero before the point is
  // dropped when the field lacks one column, as in .500000 for F7.6. A minus sign stays even on a
  // zero result and needs its own column. Infinity shrinks to Inf before the field turns to stars.
  const Case cases[] = {
      {"(F20.6)", 0.5, "            0.500000"},
      {"(F20.6)", 2.5, "            2.500000"},
      {"(F20.6)", 0.125, "            0.125000"},
      {"(F20.6)", 123.456789, "          123.456789"},
      {"(F20.6)", 1e13, "********************"},
      {"(F20.6)", -1e12, "********************"},
      {"(F20.6)", 9999999999999.9999999, "********************"},
      {"(F20.6)", 9999999999999.998, "9999999999999.998047"},
      {"(F20.6)", -999999999999.9999, "-999999999999.999878"},
      {"(F20.6)", 0.0, "            0.000000"},
      {"(F20.6)", -0.0, "           -0.000000"},
      {"(F20.6)", -0.0000001, "           -0.000000"},
      {"(F20.6)", 0.0000005, "            0.000000"},
      {"(F20.6)", 0.0000015, "            0.000002"},
      {"(F20.6)", 1e-300, "            0.000000"},
      {"(F20.6)", 1e300, "********************"},
      {"(F20.6)", nan, "                 NaN"},
      {"(F20.6)", inf, "            Infinity"},
      {"(F20.6)", -inf, "           -Infinity"},
      {"(F20.2)", 0.125, "                0.12"},
      {"(F20.2)", 0.375, "                0.38"},
      {"(F20.2)", -2.5, "               -2.50"},
      {"(F20.0)", 0.5, "                  0."},
      {"(F20.0)", 2.5, "                  2."},
      {"(F20.0)", 1.5, "                  2."},
      {"(F20.0)", 3.5, "                  4."},
      {"(F20.0)", -0.4, "                 -0."},
      {"(F20.0)", 1e19, "********************"},
      {"(F20.1)", 0.35, "                 0.3"},
      {"(F20.1)", 0.45, "                 0.5"},
      {"(F20.1)", -0.05, "                -0.1"},
      {"(F20.4)", 1e13, " 10000000000000.0000"},
      {"(F20.4)", 999999999999999.99994, "********************"},
      {"(F20.4)", -99999999999999.99, "-99999999999999.9844"},
      {"(F20.4)", -99999999999999.999, "********************"},
      {"(F20.3)", 1.0, "               1.000"},
      {"(F20.17)", 0.1, " 0.10000000000000001"},
      {"(F50.40)", 0.1, "        0.1000000000000000055511151231257827021182"},
      {"(F40.0)", 1e25, "             10000000000000000905969664."},
      {"(F8.6)", 0.5, "0.500000"},
      {"(F7.6)", 0.5, ".500000"},
      {"(F6.6)", 0.5, "******"},
      {"(F8.6)", -0.5, "-.500000"},
      {"(F9.6)", -0.5, "-0.500000"},
      {"(F1.0)", 0.0, "*"},
      {"(F2.0)", 0.4, "0."},
      {"(F3.0)", -0.4, "-0."},
      {"(F2.0)", -0.4, "**"},
      {"(F2.1)", 0.0, ".0"},
      {"(F3.1)", -0.0, "-.0"},
      {"(F2.1)", -0.0, "**"},
      {"(F8.1)", inf, "Infinity"},
      {"(F7.1)", inf, "    Inf"},
      {"(F3.1)", inf, "Inf"},
      {"(F2.1)", inf, "**"},
      {"(F9.1)", -inf, "-Infinity"},
      {"(F8.1)", -inf, "    -Inf"},
      {"(F4.1)", -inf, "-Inf"},
      {"(F3.1)", -inf, "***"},
      {"(F3.1)", nan, "NaN"},
      {"(F2.1)", nan, "**"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fmt) + " of " + std::to_string(c.value));
    // The braces make a value list with one item; the format has one descriptor to match it.
    EXPECT_EQ(format_record(c.fmt, {c.value}), std::string(c.expected) + "\n");
  }
}

// An integer is right-justified, and a field too narrow for its digits and sign is filled with
// stars instead of being cut. In i3, -99 just fits, while -100 needs four columns.
TEST(FormatRecord, IntegerFieldsMatchGfortran) {
  struct Case {
    const char* fmt;
    // 64 bits wide, so that the table can hold the smallest long long, whose 19 digits and sign
    // fill i20 exactly.
    long long value;
    const char* expected;
  };
  const Case cases[] = {
      {"(i3)", -100, "***"},
      {"(i3)", -99, "-99"},
      {"(i3)", 999, "999"},
      {"(i3)", 1000, "***"},
      {"(i10)", 0, "         0"},
      {"(i1)", 0, "0"},
      {"(i1)", -1, "*"},
      {"(i20)", std::numeric_limits<long long>::min(), "-9223372036854775808"},
      {"(i20)", 9223372036854775807, " 9223372036854775807"},
      {"(i10)", 12345678901, "**********"},
      {"(i10)", -2147483648LL, "**********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fmt) + " of " + std::to_string(c.value));
    EXPECT_EQ(format_record(c.fmt, {c.value}), std::string(c.expected) + "\n");
  }
}

TEST(FormatRecord, CharacterFields) {
  // a writes the value at its full length, trailing blanks included.
  EXPECT_EQ(format_record("(a,a)", {"ab  ", "c"}), "ab  c\n");
  // A width larger than the text puts the blanks on the left, unlike pad, which adds them on the
  // right.
  EXPECT_EQ(format_record("(a5)", {"ab"}), "   ab\n");
  // A width smaller than the text keeps the leftmost characters; character fields do not turn to
  // stars.
  EXPECT_EQ(format_record("(a2)", {"abcd"}), "ab\n");
  EXPECT_EQ(format_record("(a)", {""}), "\n");

  // A 100-character file name fills 100 columns; the next item starts in 101.
  const std::string name = pad("graph.txt", 100);
  // The a descriptor has no width, so the padded name itself sets the first 100 columns. Passing
  // the name without pad would shift every number after it to the left.
  const std::string line = format_record("(a,F20.6,i20,F20.4)", {name, 41.5, 37, 0.25});
  // 100 + 20 + 20 + 20 columns plus the line end. The check is fatal because substr(100) below
  // throws on a line shorter than that.
  ASSERT_EQ(line.size(), 161u);
  EXPECT_EQ(line.substr(0, 100), name);
  EXPECT_EQ(line.substr(100), "           41.500000                  37              0.2500\n");
}

TEST(FormatRecord, RecordsOfThePrograms) {
  // Record lengths of the result files.
  struct Case {
    std::string line;
    // Columns without the line end, hence the + 1 in the size check.
    std::size_t length;
  };
  // Each length is the sum of the field widths, with a counting as the length of its padded text:
  // 40 + 20 + 20 + 20 = 100 for the first row.
  const Case cases[] = {
      {format_record("(a,F20.6,i20,F20.4)", {pad("g", 40), 1.0, 1, 1.0}), 100},
      {format_record("(a,F20.6,i20)", {pad("g", 100), 1.0, 1}), 140},
      {format_record("(F20.6,F20.6,F20.4)", {1.0, 2.0, 3.0}), 60},
      {format_record("(i20,F20.6,F20.4)", {1, 2.0, 3.0}), 60},
      {format_record("(a,F20.6,F20.6,F20.4)", {pad("g", 40), 1.0, 2.0, 3.0}), 100},
      {format_record("(i20,F20.6,F20.6,F20.6,F20.6,F20.4)", {1, 1.0, 2.0, 3.0, 4.0, 5.0}), 120},
      {format_record("(i10)", {123}), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.line.size(), c.length + 1);
    EXPECT_EQ(c.line.back(), '\n');
    // The first line end must also be the last character, so a record cannot contain a second
    // line.
    EXPECT_EQ(c.line.find('\n'), c.length);
  }

  // Coordinate-list lines: n = 3, e = 2, and the entry (1, 2) with a
  // single-precision 1.0.
  const std::string b19(19, ' ');
  EXPECT_EQ(format_record("(i20,i20,i20)", {3, 3, 2}), b19 + "3" + b19 + "3" + b19 + "2\n");
  // The float goes through the F descriptor like a double. Its text 1.000 takes 5 of the 20
  // columns, which leaves the 15 blanks expected here.
  EXPECT_EQ(format_record("(i20,i20,F20.3)", {1, 2, 1.0f}),
            b19 + "1" + b19 + "2" + std::string(15, ' ') + "1.000\n");
  // The variadic form takes the values directly.
  const std::string file = "g.txt";
  // F8.2 turns 1.5 into four blanks and 1.50, and i3 turns 7 into two blanks and the digit.
  EXPECT_EQ(format_record("(a,F8.2,i3)", file, 1.5, 7), "g.txt    1.50  7\n");
}

TEST(FormatRecord, LiteralTextAndLayout) {
  struct Case {
    std::string line;
    const char* expected;
  };
  // Literal text may stand in either kind of quote, and a doubled quote inside stands for one.
  // Descriptor letters work in both cases, blanks around descriptors are ignored, 3i4 stands for
  // three i4 fields, and 2x writes two blanks without using up a value.
  const Case cases[] = {
      {format_record("('on est la')"), "on est la\n"},
      {format_record("(\"Partition type: block\")"), "Partition type: block\n"},
      {format_record("('on est dans le if',i10)", {3}), "on est dans le if         3\n"},
      {format_record("('it''s',\"a \"\"b\"\"\")"), "it'sa \"b\"\n"},
      {format_record("()"), "\n"},
      {format_record("('')"), "\n"},
      {format_record(" ( A , f8.2 , I4 ) ", {"x", 1.5, 7}), "x    1.50   7\n"},
      {format_record("('n='i3'.')", {5}), "n=  5.\n"},  // no comma needed next to text
      {format_record("(3i4)", {1, -2, 3}), "   1  -2   3\n"},
      {format_record("(i2,2x,a)", {7, "z"}), " 7  z\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

TEST(FormatRecord, RejectsBadFormatsAndMismatchedValues) {
  // Broken syntax is rejected together with forms outside the supported subset: nested groups, the
  // slash, E fields, x without a count, a zero repeat count or width, and a very large width.
  const char* bad_formats[] = {
      "",      "a",     "(a",      "a)",      "(q5)",   "(i)",         "(F20)",   "(F20.)",
      "(F.6)", "(i0)",  "(a,)",    "(,a)",    "(a,,a)", "('abc)",      "(i5 i5)", "(2(i5))",
      "(X)",   "(0i5)", "(i5/i5)", "(E20.6)", "(i5)x",  "(i99999999)",
  };
  for (const char* fmt : bad_formats) {
    SCOPED_TRACE(fmt);
    EXPECT_THROW(format_record(fmt, {1}), std::invalid_argument);
  }
  // The type of the value must suit the descriptor, with no conversion: a real is refused by i, an
  // integer by F, and a number by a.
  EXPECT_THROW(format_record("(i10)", {1.5}), std::invalid_argument);
  EXPECT_THROW(format_record("(F20.6)", {3}), std::invalid_argument);
  EXPECT_THROW(format_record("(a)", {5}), std::invalid_argument);
  EXPECT_THROW(format_record("(i10)", {"5"}), std::invalid_argument);
  // The number of values must equal the number of descriptors that take one. Too few and too many
  // both throw, so a format is not started again for leftover values.
  EXPECT_THROW(format_record("(i10)"), std::invalid_argument);
  EXPECT_THROW(format_record("(i10)", {1, 2}), std::invalid_argument);
  EXPECT_THROW(format_record("('text')", {1}), std::invalid_argument);
  // The 20 digits of this value would fit i20, so the refusal comes from its size: it lies above
  // the largest long long.
  EXPECT_THROW(format_record("(i20)", {std::numeric_limits<unsigned long long>::max()}),
               std::invalid_argument);
}

// The message starts with one blank, the items follow with no separator between them, and a line
// end closes it. Any space between words must therefore be part of an item.
TEST(FreeForm, BlankThenItemsSideBySide) {
  EXPECT_EQ(free_form({"Wrong choice for fileformat ", "xy"}), " Wrong choice for fileformat xy\n");
  EXPECT_EQ(free_form({"Error while reading input matrix "}),
            " Error while reading input matrix \n");
  EXPECT_EQ(free_form({"This is the ", trim_right(pad("gspec_domeig", 20)), " sample program"}),
            " This is the gspec_domeig sample program\n");
  // The leading blank and the line end are written even when there are no items.
  EXPECT_EQ(free_form({}), " \n");

  // A one-letter code read at width 2 keeps its trailing blank in the message.
  std::istringstream in("A\n");
  gspec::textio::param_reader reader(in);
  // The item A is shorter than the width, so read_char pads it to two characters.
  const std::string code = reader.read_char(2, "file_format");
  EXPECT_NE(to_upper(code), "AD");
  EXPECT_EQ(free_form({"Wrong choice for fileformat ", code}), " Wrong choice for fileformat A \n");
}

TEST(Helpers, PadTrimUpper) {
  // pad sets an exact length: it fills with blanks on the right, and it cuts text that is too
  // long, as adj at width 2 shows.
  EXPECT_EQ(pad("CSR", 5), "CSR  ");
  EXPECT_EQ(pad("adj", 2), "ad");
  EXPECT_EQ(pad("", 3), "   ");
  EXPECT_EQ(pad("NONE", 100).size(), 100u);

  // Leading and inner blanks stay; text made of blanks alone becomes empty.
  EXPECT_EQ(trim_right("  a b  "), "  a b");
  EXPECT_EQ(trim_right("    "), "");
  EXPECT_EQ(trim_right("a\t"), "a\t");  // only blanks are trailing padding

  EXPECT_EQ(to_upper("ad"), "AD");
  EXPECT_EQ(to_upper("Mm"), "MM");
  EXPECT_EQ(to_upper("x-y_z9 "), "X-Y_Z9 ");
  // Bytes outside ASCII pass through unchanged. The literal is split because a hex escape takes
  // every hex digit after it, so a following e would be read as part of the escape.
  EXPECT_EQ(to_upper("barriere pass\xc3\xa9"
                     "e"),
            "BARRIERE PASS\xc3\xa9"
            "E");
}

}  // namespace
