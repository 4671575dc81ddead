// Free-form parameter reading.
#include "textio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

using gspec::textio::input_error;
using gspec::textio::param_reader;

// Reads one character value from a fresh reader on the text. The name "value" would appear only in
// an error message, and an input_error is not caught, so a case that fails to parse ends the
// calling test.
std::string read_char_from(const std::string& text, std::size_t width) {
  std::istringstream in(text);
  param_reader reader(in);
  return reader.read_char(width, "value");
}

TEST(ParamReader, CharacterValues) {
  struct Case {
    const char* input;
    // The declared width fixes the length of the result: "abc" at width 6 gains three blanks,
    // "adj" at width 2 loses its last letter, and width 0 gives an empty string.
    std::size_t width;
    const char* expected;
  };
  // A bare value ends at a blank, tab, comma, slash or line end. Inside quotes these are plain
  // text, and a doubled quote stands for one: 'it''s' gives it's, padded to 5.
  const Case cases[] = {
      {"abc\n", 6, "abc   "},
      {"  \t abc   the rest is ignored\n", 6, "abc   "},
      {"abc,def\n", 6, "abc   "},
      {"abc/def\n", 6, "abc   "},
      {"abc\tdef\n", 6, "abc   "},
      {"data/graph.txt\n", 20, "data                "},  // unquoted: ends at the slash
      {"'data/graph one.txt'\n", 20, "data/graph one.txt  "},
      {"\"a b,c/d\" x\n", 8, "a b,c/d "},
      {"'it''s'\n", 5, "it's "},
      {"\"say \"\"hi\"\"\"\n", 8, "say \"hi\""},
      {"'a\"b'\n", 3, "a\"b"},  // the other quote character is plain text
      {"\"a'b\"\n", 3, "a'b"},
      {"ab'c\n", 4, "ab'c"},  // a quote inside a bare value is plain text
      {"''\n", 3, "   "},     // an empty quoted value is a value
      {"'abc',junk\n", 4, "abc "},
      {"'abc'/\n", 4, "abc "},
      {"adj\n", 2, "ad"},  // cut to the declared width
      {"A\n", 2, "A "},
      {"'  lead'\n", 7, "  lead "},  // blanks inside quotes are kept
      {"abc\r\n", 4, "abc "},        // a line ending in CR LF
      {"abc", 4, "abc "},            // last line without a newline
      {"anything\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_char_from(c.input, c.width), c.expected);
  }

  // At 45 characters the name is longer than the first width and shorter than the second: the bare
  // form is cut to 40, the quoted one padded with 55 blanks to 100.
  const std::string long_name(45, 'n');
  EXPECT_EQ(read_char_from(long_name + "\n", 40), std::string(40, 'n'));
  EXPECT_EQ(read_char_from("'" + long_name + "'\n", 100), long_name + std::string(55, ' '));
}

TEST(ParamReader, IntegerValues) {
  struct Case {
    const char* input;
    std::int32_t expected;
  };
  // The last two inputs are the ends of the 32-bit range and must be accepted; one step beyond
  // either end is an error case in MalformedOrMissingValuesAreReported.
  const Case cases[] = {
      {"42\n", 42},
      {"+5\n", 5},
      {"-17\n", -17},
      {"007\n", 7},
      {"\t 7   edges in the file\n", 7},
      {"8,9\n", 8},
      {"3/\n", 3},
      {"2147483647\n", 2147483647},
      {"-2147483648\n", std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    param_reader reader(in);
    EXPECT_EQ(reader.read_int("n"), c.expected);
  }
}

TEST(ParamReader, RealValues) {
  struct Case {
    const char* input;
    double expected;
  };
  // The exponent letter may be e or d in either case, so 1.0D-8 and 1e-8 must give the same
  // double. Underflow is accepted as 0, whereas overflow is an error, tested further down.
  const Case cases[] = {
      {"1e-8\n", 1e-8},
      {"1.0D-8\n", 1e-8},
      {"1.0d-8\n", 1e-8},
      {"1E8\n", 1e8},
      {"2.5e+3\n", 2500.0},
      {"0\n", 0.0},
      {".5\n", 0.5},
      {"5.\n", 5.0},
      {"-3\n", -3.0},
      {"+0.25\n", 0.25},
      {"0.1\n", 0.1},  // correctly rounded, as a compiler would read 0.1
      {"0.5,0.7\n", 0.5},
      {"1.0D-6  tolerance\n", 1e-6},
      {"1e-400\n", 0.0},  // too small: the nearest double
      {"1.7976931348623157e308\n", std::numeric_limits<double>::max()},
      {"1000\n", 1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    param_reader reader(in);
    // The comparison is exact, with no tolerance: the reader must arrive at the very double the
    // compiler makes of the literal.
    EXPECT_EQ(reader.read_real("x"), c.expected);
  }
}

// A complete parameter file: every read takes the first value of the next
// line that holds one and ignores the rest of that line.
TEST(ParamReader, ReadsOneValuePerLineInOrder) {
  std::istringstream in(
      "\n"
      "   \t  \n"
      "5000   number of edges\n"
      "'my graph.txt'  matrix file\n"
      "\n"
      "ad\n"
      "0 1 2 3\n"
      "1.0D-6\n"
      "20,30\n"
      "0.5/\n"
      "DIAG\n"
      "\t\n"
      "BICGSTAB");
  // One reader serves all the calls below, so their order must follow the lines of the text; a
  // read added or removed shifts every later one.
  param_reader reader(in);
  EXPECT_EQ(reader.read_int("edge_count"), 5000);
  EXPECT_EQ(reader.read_char(100, "matrix_file"), gspec::textio::pad("my graph.txt", 100));
  EXPECT_EQ(reader.read_char(2, "file_format"), "ad");
  // Takes the 0 of "0 1 2 3" and gives up the rest of the line, so the next read finds 1.0D-6 and
  // not 1.
  EXPECT_EQ(reader.read_int("partition_kind"), 0);
  EXPECT_EQ(reader.read_real("power_tol"), 1e-6);
  EXPECT_EQ(reader.read_int("arnoldi_steps"), 20);
  EXPECT_EQ(reader.read_real("spectral_shift"), 0.5);
  EXPECT_EQ(reader.read_char(40, "precond_type"), gspec::textio::pad("DIAG", 40));
  EXPECT_EQ(reader.read_char(40, "krylov_method"), gspec::textio::pad("BICGSTAB", 40));
  // Skipped blank lines count too, and so does the last line, although it has no line end.
  EXPECT_EQ(reader.line_number(), 13u);
  // The input is used up, which is an error and not a default value.
  EXPECT_THROW(reader.read_int("more"), input_error);
}

// Selects the read method in error_from, and with it the type the message says was expected.
enum class kind { character, integer, real };

// Returns the message of the input_error that the chosen read throws. A read that succeeds gives
// "(no error)", which matches no expected message, so a missing error shows up as an ordinary
// mismatch.
std::string error_from(const std::string& text, kind k, const std::string& name) {
  std::istringstream in(text);
  param_reader reader(in);
  try {
    switch (k) {
      case kind::character:
        reader.read_char(10, name);
        break;
      case kind::integer:
        reader.read_int(name);
        break;
      case kind::real:
        reader.read_real(name);
        break;
    }
  } catch (const input_error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ParamReader, MalformedOrMissingValuesAreReported) {
  struct Case {
    const char* input;
    kind k;
    const char* expected;
  };
  // The messages are compared whole, so any change of wording in the reader must be made here as
  // well. The quoted text stops where the value does: "'abc'def ghi" is shown as "'abc'def".
  const Case cases[] = {
      {"\n  \n2.0\n", kind::integer,
       "standard input, line 3: expected an integer for arnoldi_steps, found \"2.0\""},
      {"abc\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found \"abc\""},
      {"5x\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found \"5x\""},
      {"-\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found \"-\""},
      {"3*7\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found \"3*7\""},
      {"'5'\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found \"'5'\""},
      {"2147483648\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found \"2147483648\" "
       "(outside the range -2147483648 to 2147483647)"},
      {"-2147483649\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found \"-2147483649\" "
       "(outside the range -2147483648 to 2147483647)"},
      {"1e\n", kind::real,
       "standard input, line 1: expected a real number for arnoldi_steps, found \"1e\""},
      {".\n", kind::real,
       "standard input, line 1: expected a real number for arnoldi_steps, found \".\""},
      {"e5\n", kind::real,
       "standard input, line 1: expected a real number for arnoldi_steps, found \"e5\""},
      {"1.0+5\n", kind::real,
       "standard input, line 1: expected a real number for arnoldi_steps, found \"1.0+5\""},
      {"1.2.3\n", kind::real,
       "standard input, line 1: expected a real number for arnoldi_steps, found \"1.2.3\""},
      {"1e400\n", kind::real,
       "standard input, line 1: expected a real number for arnoldi_steps, found \"1e400\" "
       "(too large for double precision)"},
      {"'abc def\n", kind::character,
       "standard input, line 1: expected a character value for arnoldi_steps, found an "
       "unterminated quoted value \"'abc def\" (the closing ' must be on the same line)"},
      {"'abc'def ghi\n", kind::character,
       "standard input, line 1: expected a character value for arnoldi_steps, found "
       "\"'abc'def\" (text right after the closing quote)"},
      {"  , 5\n", kind::integer,
       "standard input, line 1: expected an integer for arnoldi_steps, found an empty value "
       "(a comma before any value)"},
      {"\n/\n", kind::character,
       "standard input, line 2: expected a character value for arnoldi_steps, found an empty "
       "value (a slash before any value)"},
      {"", kind::real,
       "standard input: end of input with no line read, before arnoldi_steps (a real number "
       "was expected)"},
      {"\n \t \n", kind::integer,
       "standard input: end of input after line 2, before arnoldi_steps (an integer was "
       "expected)"},
      {"", kind::character,
       "standard input: end of input with no line read, before arnoldi_steps (a character "
       "value was expected)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The same name is passed for all three kinds, since the reader only repeats it in the
    // message.
    EXPECT_EQ(error_from(c.input, c.k, "arnoldi_steps"), c.expected);
  }
}

// A real parameter must be a finite double: a tolerance or a shift of NaN or
// infinity would end the power iteration at once or give NaN results with a
// successful exit.  The message names the parameter, its line and the text.
TEST(ParamReader, NonFiniteRealsAreRejected) {
  struct Case {
    const char* input;
    // The value as typed, with its sign and letter case, which the message must repeat unchanged.
    const char* shown;
    const char* why;
  };
  // Words for NaN or infinity and numbers that overflow get different reasons. 1.8e308 lies just
  // above the largest double, about 1.7977e308, which RealValues accepts.
  const Case cases[] = {
      {"NaN\n", "NaN", "not a finite number"},
      {"nan\n", "nan", "not a finite number"},
      {"-NAN\n", "-NAN", "not a finite number"},
      {"Inf\n", "Inf", "not a finite number"},
      {"INF\n", "INF", "not a finite number"},
      {"+inf\n", "+inf", "not a finite number"},
      {"Infinity\n", "Infinity", "not a finite number"},
      {"-Infinity\n", "-Infinity", "not a finite number"},
      {"1e999\n", "1e999", "too large for double precision"},
      {"-1e999\n", "-1e999", "too large for double precision"},
      {"1D400\n", "1D400", "too large for double precision"},
      {"1.8e308\n", "1.8e308", "too large for double precision"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Shows that the reported line is counted from the start of the input, blank lines included.
    const std::string blank_lines = "\n\n";  // the value sits on line 3
    EXPECT_EQ(error_from(blank_lines + c.input, kind::real, "power_tol"),
              std::string("standard input, line 3: expected a real number for power_tol, "
                          "found \"") +
                  c.shown + "\" (" + c.why + ")");
  }
}

TEST(ParamReader, ErrorCarriesSourceLineAndName) {
  std::istringstream in("10\n\n20.5\n");
  // The second argument replaces "standard input" as the source named in messages.
  param_reader reader(in, "params.txt");
  EXPECT_EQ(reader.read_int("first_edges"), 10);
  try {
    reader.read_int("stage_edges");
    FAIL() << "no error";
  } catch (const input_error& e) {
    EXPECT_STREQ(e.what(),
                 "params.txt, line 3: expected an integer for stage_edges, found \"20.5\"");
    EXPECT_EQ(e.source(), "params.txt");
    EXPECT_EQ(e.line(), 3u);
    EXPECT_EQ(e.name(), "stage_edges");
  }
  try {
    reader.read_real("power_tol");
    FAIL() << "no error";
  } catch (const input_error& e) {
    // At the end of the input there is no line to blame, so line() is 0, while name() still tells
    // which parameter was missing.
    EXPECT_EQ(e.line(), 0u);
    EXPECT_EQ(e.name(), "power_tol");
  }
}

}  // namespace
