// The edge-list stream: header forms, numbering shift and range check, read
// limits and resuming where a read stopped, and its errors.
#include "edge_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using gspec::textio::edge_stream;
using gspec::textio::input_error;
using edge_list = std::vector<std::pair<long long, long long>>;

// A file in the temporary directory that goes away with the test.
class temp_file {
 public:
  // The text is on disk when the constructor returns: the unnamed stream is destroyed at the end
  // of its statement, which flushes and closes the file before an edge_stream opens it.
  explicit temp_file(const std::string& text) {
    // Shared by all the tests of the process. Together with the process number in the name it
    // keeps cases, and test programs running side by side, from writing to the same file.
    static int serial = 0;
    path_ = ::testing::TempDir() + "gspec_edge_stream_" + std::to_string(::getpid()) + "_" +
            std::to_string(serial++) + ".adj";
    // Binary mode stores the bytes as given, so the CRLF case reaches the reader unchanged on any
    // platform.
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~temp_file() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Collects what one read_edges call hands to its callback, in order. The numbers are those after
// the numbering shift, and an input_error passes through to the caller.
edge_list take(edge_stream& s, long long count) {
  edge_list out;
  s.read_edges(count, [&](long long i, long long j) { out.emplace_back(i, j); });
  return out;
}

struct read_case {
  const char* name;
  std::string text;
  bool with_edge_count;
  // The number the file gives its first node; the callback receives i - base + 1. With base -5,
  // 2147483647 arrives as 2147483653, which is why edge_list holds long long.
  int base;
  long long check_nodes;         // -1: no range check
  std::vector<long long> reads;  // record counts of successive reads
  // What read_header must report; edges is 0 where the header is read as a node count alone.
  int nodes, edges;
  edge_list expected;
};

TEST(EdgeStream, ReadsHeaderAndRecords) {
  const read_case cases[] = {
      {"two-number header",
       "4 3\n1 2\n2 3\n3 4\n",
       true,
       1,
       4,
       {3},
       4,
       3,
       {{1, 2}, {2, 3}, {3, 4}}},
      {"node count alone", "4\n1 2\n2 3\n", false, 1, 4, {2}, 4, 0, {{1, 2}, {2, 3}}},
      {"node count alone skips the rest of its line",
       "4 99 weights\n1 2\n",
       false,
       1,
       4,
       {1},
       4,
       0,
       {{1, 2}}},
      {"base 0 shifts by one", "3 2\n0 1\n1 2\n", true, 0, 3, {2}, 3, 2, {{1, 2}, {2, 3}}},
      {"base 1 without a range check keeps 0",
       "3 2\n0 1\n1 2\n",
       true,
       1,
       -1,
       {2},
       3,
       2,
       {{0, 1}, {1, 2}}},
      {"large base and shift beyond 32 bits",
       "3 1\n2147483647 -2147483648\n",
       true,
       -5,
       -1,
       {1},
       3,
       1,
       {{2147483653LL, -2147483642LL}}},
      {"separators, blank lines and continuation lines",
       "5 3\n1,2\n3\t4\n\n  5\n1 0.25 x\n",
       true,
       1,
       -1,
       {3},
       5,
       3,
       {{1, 2}, {3, 4}, {5, 1}}},
      {"a limit reads only that many", "4 3\n1 2\n2 3\n3 4\n", true, 1, 4, {1}, 4, 3, {{1, 2}}},
      {"resume after a limit",
       "4 5\n1 2\n2 3\n3 4\n4 1\n1 1\n",
       true,
       1,
       4,
       {2, 0, 2, 1},
       4,
       5,
       {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 1}}},
      {"lines after the last record are never read",
       "2 1\n1 2\ngarbage\n",
       true,
       1,
       2,
       {1},
       2,
       1,
       {{1, 2}}},
      {"CRLF line ends and no final line end",
       "2 2\r\n1 2\r\n2 1",
       true,
       1,
       2,
       {2},
       2,
       2,
       {{1, 2}, {2, 1}}},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the stream and so destroyed after it: the file is removed only once the
    // stream is gone.
    temp_file f(c.text);
    edge_stream s(f.path());
    const auto h = s.read_header(c.with_edge_count);
    EXPECT_EQ(h.nodes, c.nodes);
    EXPECT_EQ(h.edges, c.edges);
    s.set_numbering(c.base, c.check_nodes);
    edge_list got;
    long long total = 0;
    for (long long n : c.reads) {
      const edge_list part = take(s, n);
      EXPECT_EQ(static_cast<long long>(part.size()), n);
      got.insert(got.end(), part.begin(), part.end());
      total += n;
      // The count runs over all reads of the stream, not per call: the reads {2, 0, 2, 1} give 2,
      // 2, 4 and 5.
      EXPECT_EQ(s.records_read(), total);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The line a limited read stops on is kept: what follows the last record of
// a read is skipped only when the next read starts.
TEST(EdgeStream, StopsOnTheLastRecordsLine) {
  temp_file f("3 2\n1 2 rest\n2 3\n");
  edge_stream s(f.path());
  s.read_header();
  s.set_numbering(1, 3);
  take(s, 1);
  EXPECT_EQ(s.line(), 2u);
  EXPECT_EQ(take(s, 1), (edge_list{{2, 3}}));
  EXPECT_EQ(s.line(), 3u);
}

struct error_case {
  const char* name;
  std::string text;
  bool with_edge_count;
  int base;
  // The range is checked and reported in the file's own numbering: 3 nodes allow 1 to 3 with base
  // 1, but 0 to 2 with base 0.
  long long check_nodes;
  // Records asked for in the single read; 0 where the header itself must fail.
  long long records;
  // Each piece is searched for on its own, so neither their order nor the wording between them is
  // tested.
  std::vector<std::string> message;  // pieces of what()
};

TEST(EdgeStream, ErrorsNameTheFileAndLine) {
  const error_case cases[] = {
      {"empty file", "", true, 1, -1, 0, {": end of file before the header"}},
      {"half header", "4\n", true, 1, -1, 0, {": end of file in the header"}},
      {"comment first",
       "# graph\n",
       false,
       1,
       -1,
       0,
       {", line 1:", "expected the header \"n\"", "\"# graph\""}},
      {"header letter", "4 x\n", true, 1, -1, 0, {", line 1:", "\"4 x\""}},
      {"fewer records",
       "3 3\n1 2\n2 3\n",
       true,
       1,
       3,
       3,
       {": end of file after line 3: 2 of 3 edge records read"}},
      {"syntax error with its line",
       "3 2\n1 2\n\n2 x\n",
       true,
       1,
       3,
       2,
       {", line 4:", "edge record 2 of 2", "\"2 x\""}},
      {"above 32 bits", "3 1\n1 2147483648\n", true, 1, -1, 1, {", line 2:", "32-bit"}},
      {"range above n",
       "3 2\n1 2\n1 4\n",
       true,
       1,
       3,
       2,
       {", line 3:", "node number 4 in edge record 2 of 2", "1 to 3"}},
      {"range below with base 0",
       "3 1\n-1 2\n",
       true,
       0,
       3,
       1,
       {", line 2:", "node number -1", "0 to 2"}},
      {"control bytes shown as ?", "3 1\n1\x02 2\n", true, 1, 3, 1, {", line 2:", "\"1? 2\""}},
      {"a tab is shown as a blank", "3 1\n1\t2x\n", true, 1, 3, 1, {"\"1 2x\""}},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_file f(c.text);
    edge_stream s(f.path());
    // All three calls are inside the try because a case may fail in the header or in a record. An
    // exception of another type is not caught here and fails the test.
    try {
      s.read_header(c.with_edge_count);
      s.set_numbering(c.base, c.check_nodes);
      take(s, c.records);
      // Records the failure without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << "no input_error";
    } catch (const input_error& e) {
      const std::string what = e.what();
      // With start position 0, rfind can match only at the very beginning, which makes this a
      // prefix test.
      EXPECT_EQ(what.rfind(f.path(), 0), 0u) << what;  // the file comes first
      for (const std::string& piece : c.message)
        EXPECT_NE(what.find(piece), std::string::npos) << "\"" << piece << "\" not in: " << what;
    }
  }
}

TEST(EdgeStream, MissingFileAndDirectory) {
  // The constructor alone must throw; no read is needed to notice the missing file.
  EXPECT_THROW(edge_stream("/nonexistent/graph.adj"), input_error);
  try {
    edge_stream s(::testing::TempDir());
    ADD_FAILURE() << "a directory was opened";
  } catch (const input_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos) << e.what();
  }
}

}  // namespace
