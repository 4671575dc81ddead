// Edge-list reader: the file format, the matrix built from it, and how a bad
// file is reported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "psb_kernels.h"
#include "textio.h"

using namespace psb;
namespace fs = std::filesystem;

namespace {

using pair_list = std::vector<std::pair<int, int>>;  // (row, column), counted from 1

// Every test runs in a fresh directory of its own, which is also the working
// directory, so that file names stay short and relative.
class AdjRead : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter is shared by all tests of one process, those of the derived fixtures included,
    // and the process id keeps test programs that run at the same time apart.
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("gspec_adj_read_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::create_directories(dir_);
    // Has to be taken before the directory changes, because TearDown goes back to it.
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The test directory is left before it is removed, so the process does not stand in a deleted
    // directory. The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Binary mode puts the bytes in the file as given, which the CR LF and control-character cases
  // rely on. The stream is a temporary, flushed and closed at the end of the statement, so the
  // reader finds a complete file. A file that already has this name is overwritten.
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  // The matrix as (row, column) pairs counted from 1, checking on the way
  // that it is an n x n CSR matrix with sorted rows and values 1.0.
  static pair_list pairs_of(const psb_dspmat_type& a, int n) {
    EXPECT_EQ(a.state(), psb_dspmat_type::kind::csr);
    // EXPECT_EQ records a failure but carries on, and ASSERT_EQ cannot be used in a function that
    // returns a value. This return keeps csr() from being called on a matrix in another state.
    if (a.state() != psb_dspmat_type::kind::csr) return {};
    const psb_d_csr_sparse_mat& c = a.csr();
    EXPECT_EQ(c.m, n);
    EXPECT_EQ(c.n, n);
    EXPECT_EQ(c.irp.size(), static_cast<std::size_t>(n) + 1);
    pair_list out;
    // Bounded by the size of irp and not by n, so that a row pointer of the wrong length, already
    // reported above, is not read past its end. An empty irp gives no rows.
    for (int r = 0; r + 1 < static_cast<int>(c.irp.size()); ++r)
      for (int k = c.irp[r]; k < c.irp[r + 1]; ++k) {
        // Strictly ascending columns rule out repeated entries as well as disorder. The first
        // entry of a row has no predecessor in that row to compare with.
        if (k > c.irp[r]) {
          EXPECT_LT(c.ja[k - 1], c.ja[k]) << "row " << r + 1;
        }
        EXPECT_EQ(c.val[k], 1.0);
        // The matrix counts from 0 and the list from 1, whatever base the file used: the record "0
        // 1" read with base 0 is stored as row 0, column 1 and comes out as (1, 2).
        out.emplace_back(r + 1, c.ja[k] + 1);
      }
    return out;
  }

  fs::path dir_, old_cwd_;
};

struct good_case {
  // Becomes the last part of the test name, so it must be unique within the suite and is kept to
  // letters and digits.
  const char* name;
  std::string text;
  // Node number that the file uses for the first row: v in the file is v - base + 1 in pairs.
  int base;
  int n;
  // Listed by row and then by column, without repeats, because it is compared element by element
  // with the walk over the rows in pairs_of.
  pair_list pairs;
};

// AdjRead already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AdjReadGood : public AdjRead, public ::testing::WithParamInterface<good_case> {};

TEST_P(AdjReadGood, BuildsTheAdjacencyMatrix) {
  const good_case& c = GetParam();
  write("graph.txt", c.text);
  psb_dspmat_type a;
  // Starts nonzero, so that the check for 0 shows the reader set it.
  int info = -1;
  psb_d_adj_read(a, "graph.txt", c.base, 12, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(pairs_of(a, c.n), c.pairs);
}

const pair_list path{{1, 2}, {2, 3}, {3, 4}};

// In EightDigits, 12345680 becomes 12345680 - 12345678 + 1 = 3, and 012345678 is decimal despite
// its leading zero, giving (3, 1). TenDigits ends at the largest 32-bit value, 2147483647, which
// becomes 3; adding 1 before taking off the base would overflow. With base 0, "+1  002" is (2, 3)
// and "-0 3" is (1, 4), and the expected list has them in row order, not file order.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdjReadGood,
    ::testing::Values(
        good_case{"PathBase1", "4 3\n1 2\n2 3\n3 4\n", 1, 4, path},
        good_case{"PathBase0", "4 3\n0 1\n1 2\n2 3\n", 0, 4, path},
        good_case{"PathBase10", "4 3\n10 11\n11 12\n12 13\n", 10, 4, path},
        // Long node numbers (the base keeps the matrix small).
        good_case{"EightDigits",
                  "3 2\n12345678 12345679\n12345680 012345678\n",
                  12345678,
                  3,
                  {{1, 2}, {3, 1}}},
        good_case{"TenDigits", "3 1\n2147483645 2147483647\n", 2147483645, 3, {{1, 3}}},
        good_case{"RepeatAdjacent", "3 3\n1 2\n1 2\n2 3\n", 1, 3, {{1, 2}, {2, 3}}},
        good_case{
            "RepeatFirstAndLast", "3 4\n1 2\n3 1\n2 3\n1 2\n", 1, 3, {{1, 2}, {2, 3}, {3, 1}}},
        good_case{"BothDirections", "2 2\n2 1\n1 2\n", 1, 2, {{1, 2}, {2, 1}}},
        good_case{"Diagonal", "3 1\n3 3\n", 1, 3, {{3, 3}}},
        good_case{
            "UnsortedRecords", "5 4\n5 1\n2 4\n5 3\n2 1\n", 1, 5, {{2, 1}, {2, 4}, {5, 1}, {5, 3}}},
        good_case{"WeightNotRead", "2 1\n1 2 0.25\n", 1, 2, {{1, 2}}},
        good_case{"CommentAfterRecord", "2 1 # header\n1 2 # first edge\n", 1, 2, {{1, 2}}},
        good_case{"NoEdges", "5 0\n", 1, 5, {}},
        good_case{"NoEdgesNothingMoreRead", "5 0\nnot an edge\n", 1, 5, {}},
        good_case{"NoNodes", "0 0\n", 1, 0, {}},
        good_case{"LinesAfterLastRecordIgnored",
                  "3 2\n1 2\n2 3\n3 1\nx y z\n1.5 /,,\n\x01\xff\n",
                  1,
                  3,
                  {{1, 2}, {2, 3}}},
        good_case{"Comma", "2 1\n1,2\n", 1, 2, {{1, 2}}},
        good_case{"CommaWithBlanks", "2 1\n1 , 2\n", 1, 2, {{1, 2}}},
        good_case{"Tab", "2 1\n1\t2\n", 1, 2, {{1, 2}}},
        good_case{"ValuesOnTwoLines", "2 1\n1\n2\n", 1, 2, {{1, 2}}},
        good_case{"CommaEndsFirstLine", "2 1\n1,\n2\n", 1, 2, {{1, 2}}},
        good_case{"CommaStartsSecondLine", "2 1\n1\n,2\n", 1, 2, {{1, 2}}},
        good_case{"HeaderOnTwoLines", "3\n\n2\n1 2\n2 3\n", 1, 3, {{1, 2}, {2, 3}}},
        good_case{"BlankLinesBetweenRecords", "3 2\n\n1 2\n   \n\t\n2 3\n", 1, 3, {{1, 2}, {2, 3}}},
        good_case{
            "LeadingBlanksSignsAndZeros", "  4 2\n +1  002\n\t-0 3\n", 0, 4, {{1, 4}, {2, 3}}},
        good_case{"CrLfLineEnds", "3 2\r\n1 2\r\n\r\n2 3\r\n", 1, 3, {{1, 2}, {2, 3}}},
        good_case{"NoFinalLineEnd", "3 2\n1 2\n2 3", 1, 3, {{1, 2}, {2, 3}}},
        good_case{"NoFinalLineEndLongerLine", "3 2\n1 2\n2  3", 1, 3, {{1, 2}, {2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct input_error_case {
  const char* name;
  std::string text;
  // Each piece is searched for separately, so the words between the pieces and their order are not
  // tested.
  std::vector<std::string> message;  // text the message must hold
};

class AdjReadInputError : public AdjRead, public ::testing::WithParamInterface<input_error_case> {};

TEST_P(AdjReadInputError, ThrowsWithFileAndLine) {
  const input_error_case& c = GetParam();
  write("graph.txt", c.text);
  psb_dspmat_type a;
  int info = 0;
  try {
    psb_d_adj_read(a, "graph.txt", 1, 12, info);
    // Reached when the reader returns normally. An exception of another type is not caught here,
    // and the framework reports it as a failure.
    ADD_FAILURE() << "no input_error";
  } catch (const gspec::textio::input_error& e) {
    const std::string what = e.what();
    for (const std::string& needle : c.message)
      EXPECT_NE(what.find(needle), std::string::npos) << "\"" << needle << "\" not in: " << what;
  }
  // The matrix was never filled before the call, so a failed read has to leave it in its initial
  // empty state.
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::empty);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdjReadInputError,
    ::testing::Values(
        input_error_case{"EmptyFile", "", {"graph.txt: end of file before the header"}},
        input_error_case{"BlankFile", "\n  \n", {"graph.txt: end of file before the header"}},
        input_error_case{"CommentFirstLine",
                         "# a graph\n4 3\n1 2\n2 3\n3 4\n",
                         {"graph.txt, line 1:", "header", "found \"# a graph\""}},
        input_error_case{"HalfHeader", "4\n", {"graph.txt: end of file in the header"}},
        input_error_case{"FewerRecords",
                         "4 3\n1 2\n2 3\n",
                         {"graph.txt: end of file after line 3: 2 of 3 edge records read"}},
        input_error_case{"FewerRecordsLastOneHalf",
                         "4 3\n1 2\n2 3\n3\n",
                         {"graph.txt: end of file after line 4: 2 of 3 edge records read"}},
        input_error_case{
            "Letter",
            "4 3\n1 2\n\n1 x\n3 4\n",
            {"graph.txt, line 4:", "expected two integer node numbers for edge record 2 of 3",
             "found \"1 x\""}},
        input_error_case{"LetterOnContinuationLine",
                         "4 2\n1 2\n3\nfour\n",
                         {"graph.txt, line 4:", "edge record 2 of 2", "found \"four\""}},
        input_error_case{"DecimalPoint", "4 1\n1.0 2\n", {"graph.txt, line 2:", "\"1.0 2\""}},
        input_error_case{"TrailingLetter", "4 1\n1 2x\n", {"graph.txt, line 2:", "\"1 2x\""}},
        input_error_case{"SignAlone", "4 1\n- 2\n", {"graph.txt, line 2:"}},
        input_error_case{"Above32Bits", "4 1\n1 2147483648\n", {"line 2:", "32-bit"}},
        input_error_case{"Below32Bits", "4 1\n-2147483649 1\n", {"line 2:", "32-bit"}},
        input_error_case{
            "ManyDigits", "4 1\n1 123456789012345678901234567890\n", {"line 2:", "32-bit"}},
        input_error_case{
            "HeaderAbove32Bits", "4294967297 1\n1 2\n", {"line 1:", "header", "32-bit"}},
        input_error_case{"Slash", "4 1\n1 /\n", {"line 2:", "slash"}},
        input_error_case{"EmptyValueBetweenCommas", "4 1\n1,,2\n", {"line 2:", "empty value"}},
        input_error_case{"LeadingComma", "4 1\n,1 2\n", {"line 2:", "empty value"}},
        input_error_case{"HeaderLetter", "4 x\n", {"graph.txt, line 1:", "header", "\"4 x\""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_F(AdjRead, MissingFileThrows) {
  psb_dspmat_type a;
  int info = 0;
  try {
    psb_d_adj_read(a, "no_such_graph.txt", 1, 12, info);
    ADD_FAILURE() << "no input_error";
  } catch (const gspec::textio::input_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("no_such_graph.txt"), std::string::npos) << what;
    EXPECT_NE(what.find("cannot open"), std::string::npos) << what;
    // Start of the system's own text for a missing file, so the cause has to reach the message
    // along with the name.
    EXPECT_NE(what.find("No such file"), std::string::npos) << what;
  }
}

// On Linux a directory can be opened for reading and fails at the first read, so this reaches a
// different failure from a missing file.
TEST_F(AdjRead, DirectoryThrows) {
  fs::create_directory("adir");
  psb_dspmat_type a;
  int info = 0;
  EXPECT_THROW(psb_d_adj_read(a, "adir", 1, 12, info), gspec::textio::input_error);
}

TEST_F(AdjRead, NameIsItsFirstFortyCharactersWithoutTrailingBlanks) {
  const std::string name40 = std::string(36, 'g') + ".txt";
  ASSERT_EQ(name40.size(), 40u);
  // Both long names exist and hold different edges, so the result tells which file was opened: (1,
  // 2) for the 40-character name, (3, 3) for the longer one.
  write(name40, "3 1\n1 2\n");
  write(name40 + "extra", "3 1\n3 3\n");  // the 45-character name: never opened
  write("short.txt", "3 1\n2 1\n");

  psb_dspmat_type a;
  int info = -1;
  psb_d_adj_read(a, name40 + "extra", 1, 12, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(pairs_of(a, 3), (pair_list{{1, 2}}));

  // A 100-character value as the programs pass it, blank-padded, with
  // something after the 40th character.
  std::string padded = "short.txt";
  // The cut at 40 characters has to come before the blanks are trimmed. Trimming the whole value
  // first would stop at "ignored" and leave blanks in the name after the cut.
  padded.resize(40, ' ');
  padded += "ignored";
  padded.resize(100, ' ');
  psb_d_adj_read(a, padded, 1, 12, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(pairs_of(a, 3), (pair_list{{2, 1}}));
}

TEST_F(AdjRead, ReplacesWhatTheMatrixHeld) {
  write("one.txt", "2 1\n1 1\n");
  write("two.txt", "4 2\n4 1\n2 2\n");
  psb_dspmat_type a;
  int info = -1;
  psb_d_adj_read(a, "one.txt", 1, 12, info);
  ASSERT_EQ(info, 0);
  psb_d_adj_read(a, "two.txt", 1, 12, info);
  EXPECT_EQ(info, 0);
  // The second file has another order and does not contain (1, 1), so leftover sizes or entries
  // from the first read would show up here.
  EXPECT_EQ(pairs_of(a, 4), (pair_list{{2, 2}, {4, 1}}));
}

// Node numbers outside 1..n after the shift, and negative counts: an input
// error naming the file, the line and the valid range; the matrix argument
// keeps what it held, so nothing half-built is left behind.
TEST_F(AdjRead, RejectsOutOfRangeNodesAndNegativeCounts) {
  struct reject_case {
    std::string text;
    int base;
    std::vector<std::string> message;
  };
  const std::vector<reject_case> cases{
      {"4 2\n1 2\n1 5\n", 1, {"graph.txt, line 3:", "node number 5", "1 to 4"}},
      {"4 1\n5 1\n", 1, {"graph.txt, line 2:", "node number 5", "1 to 4"}},
      {"4 2\n1 2\n\n0 2\n", 1, {"graph.txt, line 4:", "node number 0", "1 to 4"}},
      {"4 1\n0 4\n", 0, {"graph.txt, line 2:", "node number 4", "0 to 3"}},
      {"4 1\n-1 2\n", 0, {"line 2:", "node number -1", "0 to 3"}},
      {"4 1\n2147483647 1\n", -5, {"line 2:", "node number 2147483647", "-5 to -2"}},
      {"0 1\n1 1\n", 1, {"line 2:", "node number 1"}},
      {"-3 1\n1 1\n", 1, {"graph.txt, line 1:", "node count -3"}},
      {"4 -1\n", 1, {"graph.txt, line 1:", "edge count -1"}},
  };
  for (const reject_case& c : cases) {
    write("graph.txt", c.text);
    psb_dspmat_type a;
    {
      // The smallest recognisable content: one row, one column and no entries, for which irp is
      // {0, 0}.
      psb_d_csr_sparse_mat held;
      held.m = held.n = 1;
      held.irp = {0, 0};
      a.set_csr(std::move(held));
    }
    int info = 0;
    try {
      psb_d_adj_read(a, "graph.txt", c.base, 12, info);
      ADD_FAILURE() << "no input_error for " << c.text;
    } catch (const gspec::textio::input_error& e) {
      const std::string what = e.what();
      for (const std::string& needle : c.message)
        EXPECT_NE(what.find(needle), std::string::npos) << "\"" << needle << "\" not in: " << what;
    }
    EXPECT_EQ(a.state(), psb_dspmat_type::kind::csr) << c.text;
    // No header above gives 1 as the node count, so a single row means that the held matrix is
    // still there.
    EXPECT_EQ(psb_d_get_nrows(a), 1) << c.text;
  }
}

// A file of several read blocks: records, line ends and values fall across
// block boundaries, and one line is longer than a block.
TEST_F(AdjRead, LargeFileAcrossBlocks) {
  const int n = 100000, e = 700000;
  // A fixed seed repeats the same file on each run with the same standard library.
  std::mt19937 gen(2024);
  std::uniform_int_distribution<int> node(1, n), form(0, 9);
  std::string text = std::to_string(n) + " " + std::to_string(e) + "\n";
  // The set drops repeated edges and orders by row, then column, which is the order pairs_of
  // returns.
  std::set<std::pair<int, int>> expect;
  for (int k = 0; k < e; ++k) {
    const int i = node(gen), j = node(gen);
    expect.emplace(i, j);
    const std::string si = std::to_string(i), sj = std::to_string(j);
    // Values 0 to 5 each pick a special layout, and 6 to 9 share the plain one, about four records
    // in ten.
    switch (form(gen)) {
      case 0:
        text += si + "\t" + sj + "\n";
        break;
      case 1:
        text += si + "," + sj + "\n";
        break;
      case 2:
        text += si + "\n" + sj + "\n";
        break;
      case 3:
        text += si + " " + sj + " 0.5 weight\n";
        break;
      case 4:
        text += "\n  \n" + si + " " + sj + "\n";
        break;
      case 5:
        text += " +" + si + " , " + sj + "\r\n";
        break;
      default:
        text += si + " " + sj + "\n";
        break;
    }
    // Each layout ends in a line feed. Removing it puts the 5 << 20 = 5242880 characters on the
    // line that holds the record's second value, where they are text after the record and must be
    // skipped.
    if (k == e / 2) {  // a comment line longer than a read block
      text.pop_back();
      text += " " + std::string(5 << 20, 'w') + "\n";
    }
  }
  // Follows the last record and has no line end; the reader must stop at the edge count and not
  // reach it as a record.
  text += "trailing garbage";
  write("big.txt", text);

  psb_dspmat_type a;
  int info = -1;
  psb_d_adj_read(a, "big.txt", 1, 12, info);
  ASSERT_EQ(info, 0);
  const pair_list got = pairs_of(a, n);
  EXPECT_EQ(got.size(), expect.size());
  // The form with four iterators also compares the lengths, so lists of different size are unequal
  // and neither is read past its end.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expect.begin(), expect.end()));
}
