// Matrix Market reader: the matrices it builds, compared entry by entry (bit
// for bit) with what SciPy or the fixture script says the files hold, and
// the message and status of every kind of bad file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

#include "psb.h"
#include "reader_fixture.h"

namespace {

using gspec_test::csr_entries;
using gspec_test::data_dir;
using gspec_test::padded;
using gspec_test::read_expect;
using gspec_test::run_with_memory_limit;
using gspec_test::write_temp;
using psb::psb_dspmat_type;

// --------------------------------------------------------------------------
// Files that read.
// --------------------------------------------------------------------------
class MmFixture : public testing::TestWithParam<const char*> {};

// The reader is given the path with padding, while the expected entries are read from the plain
// name plus ".expect", so a padded name has to open the same file.
TEST_P(MmFixture, ReadsWhatTheFileHolds) {
  const std::string path = data_dir() + GetParam();
  psb_dspmat_type a;
  // Starts at a failure value, so a reader that returned without setting info would not pass as a
  // success.
  int info = -1;
  psb::dmm_mat_read(a, info, 5, padded(path));
  // A fatal check: after a failed read there are no CSR entries worth comparing, so the test stops
  // here.
  ASSERT_EQ(info, 0);
  EXPECT_EQ(csr_entries(a), read_expect(path + ".expect"));
}

// Written by SciPy: general (a subnormal, values up to 1e+300), symmetric
// (lower triangle stored, the diagonal given once), pattern general and
// symmetric (1.0 everywhere), integer (values beyond 32 bits).  By hand:
// layout latitude (CR LF, comments and blank lines, tabs, D exponent, lines
// after the last entry), repeated positions (the last stays, mirror
// included), no entries.
INSTANTIATE_TEST_SUITE_P(Files, MmFixture,
                         testing::Values("mm_general.mtx", "mm_symmetric.mtx", "mm_pattern.mtx",
                                         "mm_pattern_symmetric.mtx", "mm_integer.mtx",
                                         "mm_freeform.mtx", "mm_duplicates.mtx", "mm_empty.mtx"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           // Cuts off "mm_" and the extension: in "mm_general.mtx" the dot is at
                           // index 10, so 7 characters from index 3 give "general". The dot has to
                           // go, since GoogleTest accepts only letters, digits and underscores in
                           // these names.
                           std::string s = p.param;
                           return s.substr(3, s.find('.') - 3);
                         });

// One matrix object goes through three reads in a row: into an empty object, over existing
// contents, and from a file that ends too early. The order matters, because the last two reads
// need an object that already holds entries.
TEST(MmRead, NewMatrixReplacesTheOldAndAFailureLeavesItEmpty) {
  psb_dspmat_type a;
  int info = -1;
  psb::dmm_mat_read(a, info, 5, data_dir() + "mm_general.mtx");
  ASSERT_EQ(info, 0);
  // The second file is read without freeing the first matrix; entries left over from
  // mm_general.mtx would show up in the comparison below.
  psb::dmm_mat_read(a, info, 5, data_dir() + "mm_pattern.mtx");
  ASSERT_EQ(info, 0);
  EXPECT_EQ(csr_entries(a), read_expect(data_dir() + "mm_pattern.mtx.expect"));

  // The size line announces two entries and only one follows, so the failure comes after the
  // reader has already accepted an entry.
  const std::string bad = write_temp(
      "mm_truncated.mtx", "%%MatrixMarket matrix coordinate real general\n2 2 2\n1 1 1.0\n");
  // Keeps the expected message out of the test output. Its text is dropped here, as MmBadFile
  // compares such messages in full.
  testing::internal::CaptureStderr();
  psb::dmm_mat_read(a, info, 5, bad);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  // Neither the pattern matrix from the previous read nor the single entry that was read may
  // remain.
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::empty);
}

// --------------------------------------------------------------------------
// Files that do not read: one message line naming the file and the line.
// --------------------------------------------------------------------------
struct BadFile {
  // Serves both as part of the temporary file's name and as the test's name, so it must be unique
  // in the table and hold only letters, digits and underscores.
  const char* name;
  const char* content;
  // Counted from 1, with comments and blank lines included. When the file ends too soon it is the
  // line after the last one: "too_few_entries" has five lines and expects 6, and the empty file
  // expects 1.
  int line;
  const char* message;  // the rest of the line after "dmm_mat_read: FILE, line N: "
};

// Rows follow the order in which a file is read: banner, size line, entries. Known but unsupported
// words such as "complex" get "(not supported)" in the message, while the misspelt "rael" does
// not. In "row_too_big" the size is 3 by 4 and the row index is 4, so a reader that checked rows
// against the column count would let it through.
const BadFile kBadFiles[] = {
    {"edge_list", "1 2\n2 3\n", 1,
     "expected \"%%MatrixMarket matrix coordinate <real|integer|pattern> "
     "<general|symmetric>\", found \"1 2\""},
    {"empty", "", 1,
     "expected \"%%MatrixMarket matrix coordinate <real|integer|pattern> "
     "<general|symmetric>\", found end of file"},
    {"short_banner", "%%MatrixMarket matrix coordinate real\n1 1 0\n", 1,
     "expected \"%%MatrixMarket matrix coordinate <real|integer|pattern> "
     "<general|symmetric>\", found \"%%MatrixMarket matrix coordinate real\""},
    {"array", "%%MatrixMarket matrix array real general\n2 2\n1\n2\n3\n4\n", 1,
     "expected format \"coordinate\", found \"array\" (dense array files are not supported)"},
    {"complex", "%%MatrixMarket matrix coordinate complex general\n1 1 1\n1 1 1.0 2.0\n", 1,
     "expected field \"real\", \"integer\" or \"pattern\", found \"complex\" (not supported)"},
    {"misspelt_field", "%%MatrixMarket matrix coordinate rael general\n1 1 1\n1 1 1.0\n", 1,
     "expected field \"real\", \"integer\" or \"pattern\", found \"rael\""},
    {"hermitian", "%%MatrixMarket matrix coordinate real hermitian\n1 1 1\n1 1 1.0\n", 1,
     "expected symmetry \"general\" or \"symmetric\", found \"hermitian\" (not supported)"},
    {"skew", "%%MatrixMarket matrix coordinate real skew-symmetric\n2 2 1\n2 1 1.0\n", 1,
     "expected symmetry \"general\" or \"symmetric\", found \"skew-symmetric\" (not supported)"},
    {"no_size", "%%MatrixMarket matrix coordinate real general\n% only a comment\n", 3,
     "expected the size line \"rows columns entries\", found end of file"},
    {"short_size", "%%MatrixMarket matrix coordinate real general\n%\n\n3 3\n", 4,
     "expected the size line \"rows columns entries\" with three counts >= 0, found \"3 3\""},
    {"negative_size", "%%MatrixMarket matrix coordinate real general\n-1 3 0\n", 2,
     "expected the size line \"rows columns entries\" with three counts >= 0, found \"-1 3 0\""},
    {"symmetric_rectangular", "%%MatrixMarket matrix coordinate real symmetric\n3 4 1\n1 1 1\n", 2,
     "expected a square matrix for symmetric storage, found 3 rows and 4 columns"},
    {"bad_index", "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 1 1.0\n2 2 2.0\n3 x\n",
     5, "expected \"row column value\", found \"3 x\""},
    {"missing_value", "%%MatrixMarket matrix coordinate real general\n3 3 2\n1 1 1.0\n2 1\n", 4,
     "expected \"row column value\", found \"2 1\""},
    {"bad_value", "%%MatrixMarket matrix coordinate real general\n3 3 1\n1 1 1.0.0\n", 3,
     "expected \"row column value\", found \"1 1 1.0.0\""},
    {"fractional_integer", "%%MatrixMarket matrix coordinate integer general\n3 3 1\n1 1 2.5\n", 3,
     "expected \"row column value\", found \"1 1 2.5\""},
    {"pattern_single", "%%MatrixMarket matrix coordinate pattern general\n3 3 1\n2\n", 3,
     "expected \"row column\", found \"2\""},
    {"row_too_big", "%%MatrixMarket matrix coordinate real general\n3 4 2\n1 1 1.0\n4 1 1.0\n", 4,
     "expected a row index in 1..3, found 4"},
    {"row_zero", "%%MatrixMarket matrix coordinate real general\n3 4 1\n0 1 1.0\n", 3,
     "expected a row index in 1..3, found 0"},
    {"column_too_big", "%%MatrixMarket matrix coordinate real symmetric\n3 3 1\n3 4 1.0\n", 3,
     "expected a column index in 1..3, found 4"},
    {"too_few_entries",
     "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 1 1.0\n% a comment\n2 2 2.0\n", 6,
     "expected \"row column value\" (entry 3 of 3), found end of file"},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the same namespace
// as BadFile. Without it a parameter would be printed as the raw bytes of the struct.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class MmBadFile : public testing::TestWithParam<BadFile> {};

// Writes the case's content to a file of its own, reads it, and checks all three signs of failure:
// the status, the empty matrix and the exact text on standard error.
TEST_P(MmBadFile, FailsWithOneMessageLine) {
  const BadFile& c = GetParam();
  const std::string path = write_temp(std::string("mm_") + c.name + ".mtx", c.content);
  psb_dspmat_type a;
  // Starts at the success value, the reverse of the tests for readable files, so the reader itself
  // has to report the failure.
  int info = 0;
  testing::internal::CaptureStderr();
  psb::dmm_mat_read(a, info, 5, padded(path));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::empty);
  // Built from the unpadded path although the reader received the padded one, so trailing padding
  // in the message would break the comparison.
  const std::string head = "dmm_mat_read: " + path + ", line " + std::to_string(c.line) + ": ";
  // Compares everything captured, so a second message or a missing newline fails as well as wrong
  // wording.
  EXPECT_EQ(err, head + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MmBadFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& p) {
                           // Names each test after its table row, so a failure shows the case and
                           // not just an index.
                           return std::string(p.param.name);
                         });

TEST(MmRead, MissingFileIsNamedWithoutItsPadding) {
  psb_dspmat_type a;
  int info = 0;
  // Only the name is built and no file is written, so opening it has to fail.
  const std::string path = testing::TempDir() + "no_such_matrix.mtx";
  testing::internal::CaptureStderr();
  psb::dmm_mat_read(a, info, 5, padded(path));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  EXPECT_EQ(a.state(), psb_dspmat_type::kind::empty);
  // There is no line number, since nothing was read. The last part is the system's own text for a
  // missing file, so this comparison depends on the platform's wording.
  EXPECT_EQ(err, "dmm_mat_read: " + path + ": cannot open: No such file or directory\n");
}

// --------------------------------------------------------------------------
// A size line that announces far more entries than the file holds costs no
// memory for them: the reader sets aside what the file can hold and ends
// with the usual end-of-file message (it runs here under a 256 MiB limit on
// its address space; 100000000 entries would need 1.6 GB, 2147483647 twice
// mirrored 32 GiB).
// --------------------------------------------------------------------------
TEST(MmRead, LyingSizeLineCostsNoMemory) {
  struct Case {
    const char* name;
    const char* content;
    const char* message;
  };
  const Case cases[] = {
      {"lying_general",
       "%%MatrixMarket matrix coordinate real general\n5 5 100000000\n1 1 1.0\n2 2 2.0\n",
       "line 5: expected \"row column value\" (entry 3 of 100000000), found end of file"},
      {"lying_pattern_symmetric",
       "%%MatrixMarket matrix coordinate pattern symmetric\n5 5 2147483647\n2 1\n",
       "line 4: expected \"row column\" (entry 2 of 2147483647), found end of file"},
      {"lying_integer_max", "%%MatrixMarket matrix coordinate integer general\n5 5 2147483647\n",
       "line 3: expected \"row column value\" (entry 1 of 2147483647), found end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_temp(std::string("mm_") + c.name + ".mtx", c.content);
    const auto run = run_with_memory_limit(std::size_t{256} << 20, [&] {
      psb_dspmat_type a;
      int info = 0;
      psb::dmm_mat_read(a, info, 5, padded(path));
      return info;
    });
    EXPECT_EQ(run.status, 2);  // a format error, not running out of memory
    EXPECT_EQ(run.err, "dmm_mat_read: " + path + ", " + c.message + "\n");
  }
}

// A file that is not a regular one (a pipe) gives no size to bound the room
// by: the room starts small and grows with the entries.
TEST(MmRead, EntriesFromAPipeGrowTheRoom) {
  const std::string path = testing::TempDir() + "mm_pipe_" + std::to_string(::getpid());
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  constexpr int kRows = 70000;  // more entries than the first room holds
  std::string text = "%%MatrixMarket matrix coordinate real symmetric\n" + std::to_string(kRows) +
                     " " + std::to_string(kRows) + " " + std::to_string(2 * kRows - 1) + "\n";
  for (int i = 1; i <= kRows; ++i) {
    text += std::to_string(i) + " " + std::to_string(i) + " 2.0\n";
    if (i > 1) text += std::to_string(i) + " " + std::to_string(i - 1) + " -1.0\n";
  }
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << text; });
  psb_dspmat_type a;
  int info = -1;
  psb::dmm_mat_read(a, info, 5, padded(path));
  writer.join();
  ::unlink(path.c_str());
  ASSERT_EQ(info, 0);
  const auto& c = a.csr();
  ASSERT_EQ(c.m, kRows);
  ASSERT_EQ(c.nnz(), 3 * kRows - 2);
  for (int i = 0; i < kRows; i += 9999) {
    for (psb::psb_int k = c.irp[i]; k < c.irp[i + 1]; ++k)
      EXPECT_EQ(c.val[k], c.ja[k] == i ? 2.0 : -1.0) << "row " << i;
    EXPECT_EQ(c.irp[i + 1] - c.irp[i], (i == 0 || i == kRows - 1) ? 2 : 3) << "row " << i;
  }
}

}  // namespace
