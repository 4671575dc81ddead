// np: 1 2 4
// Parallel context, broadcasts from process 0, the max-abs reduction and the
// error stack.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "psb.h"
#include "psb_petsc.h"

using namespace psb;

namespace {

// Built afresh on each call, so the tests share no context object. PETSC_COMM_WORLD has a usable
// value only once PETSc is initialized, which must therefore happen before any test runs.
psb_ctxt_type world() {
  psb_ctxt_type c;
  c.comm = PETSC_COMM_WORLD;
  return c;
}

int rank() {
  int iam = 0, np = 0;
  psb_info(world(), iam, np);
  return iam;
}

int nprocs() {
  int iam = 0, np = 0;
  psb_info(world(), iam, np);
  return np;
}

// Compares doubles by representation, because == holds -0.0 equal to 0.0 and a NaN unequal even to
// itself. memcpy gives the bits without breaking the aliasing rules.
std::uint64_t bits(double d) {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, sizeof d);
  return u;
}

double from_bits(std::uint64_t u) {
  double d = 0;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

TEST(Context, RankAndSize) {
  // Neither start value is a legal answer, so a psb_info that left its outputs alone would fail
  // the checks below.
  int iam = -5, np = -5;
  psb_info(world(), iam, np);
  int size = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  EXPECT_EQ(np, size);
  EXPECT_GE(iam, 0);
  EXPECT_LT(iam, np);
  // A process outside any context learns so from a negative rank.
  psb_ctxt_type none;
  // iam still holds the valid rank from the first call, so a negative value here must have been
  // written by this one.
  psb_info(none, iam, np);
  EXPECT_LT(iam, 0);
}

// A character value travels at its full width: trailing and embedded blanks
// included, whatever the receivers held before.
TEST(Broadcast, CharacterValueAtFullWidth) {
  const std::vector<std::string> values = {
      "CSR  ",      "MM", std::string("bicgstab") + std::string(32, ' '), std::string(100, ' '),
      "a b,c/d   ", "x"};
  for (const std::string& v : values) {
    // Receivers hold a string of the same length as the one sent, filled with '#', a character
    // found in none of the values. Blanks that did not travel would show up as '#'.
    std::string s = rank() == 0 ? v : std::string(v.size(), '#');
    psb_hbcasts(world(), s);
    EXPECT_EQ(s, v) << "width " << v.size();
    EXPECT_EQ(s.size(), v.size());
  }
}

TEST(Broadcast, IntegerValue) {
  for (int v : {0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    // Receivers start from 8, 9, 10 and so on, none of which is in the list, so a value that never
    // arrived cannot pass for a right one.
    int x = rank() == 0 ? v : 7 + rank();
    psb_ibcasts(world(), x);
    EXPECT_EQ(x, v);
  }
}

// Doubles arrive bit for bit: signed zero, NaN with a payload, infinities,
// subnormals.
TEST(Broadcast, DoubleValueBitForBit) {
  const std::vector<double> values = {1.5,
                                      -0.0,
                                      from_bits(0x7ff8000000012345ull),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::denorm_min(),
                                      -1.0e-300,
                                      0.1};
  for (double v : values) {
    double x = rank() == 0 ? v : 3.0 + rank();
    psb_dbcasts(world(), x);
    EXPECT_EQ(bits(x), bits(v)) << v;
  }
}

TEST(Broadcast, DoubleVector) {
  const std::vector<double> v = {1.0, -0.0, from_bits(0x7ff8000000000abcull), 1e308, -2.5,
                                 0.0, 7.0};
  // Receivers size the vector themselves before the call, and only the contents differ between
  // processes.
  std::vector<double> x = rank() == 0 ? v : std::vector<double>(v.size(), -9.0);
  psb_dbcastv(world(), x);
  ASSERT_EQ(x.size(), v.size());
  for (std::size_t k = 0; k < v.size(); ++k) EXPECT_EQ(bits(x[k]), bits(v[k])) << "entry " << k;

  // Length zero on every process must come back as length zero.
  std::vector<double> empty;
  psb_dbcastv(world(), empty);
  EXPECT_TRUE(empty.empty());

  // A long vector (more than one message's worth on small eager limits).
  std::vector<double> big(200000);
  // Multiples of 0.5 of this size are exact in binary, so the plain == below is enough. Only entry
  // 6, where 0.5 * 6 - 3.0 is 0, equals the receivers' filler; all the others show whether data
  // arrived.
  for (std::size_t k = 0; k < big.size(); ++k) big[k] = rank() == 0 ? 0.5 * k - 3.0 : 0.0;
  psb_dbcastv(world(), big);
  // Gathered into one flag so that a failed broadcast gives one message instead of up to 200000.
  bool ok = true;
  for (std::size_t k = 0; k < big.size(); ++k) ok = ok && big[k] == 0.5 * k - 3.0;
  EXPECT_TRUE(ok);
}

// max |x| over all processes, on every process; the largest magnitude may be
// negative and sit on any process.
TEST(Reduction, MaxAbsOnEveryProcess) {
  const int iam = rank(), np = nprocs();
  struct reduce_case {
    const char* what;
    double mine;
    double expected;
  };
  // With 4 processes the first case holds -0.75, -1.5, -2.25 and -3.0, so the answer is 4 * 0.75 =
  // 3.0. A reduction that took the maximum before the absolute value would give 0.75.
  const reduce_case cases[] = {
      {"largest magnitude negative, on the last process", -(iam + 1) * 0.75, np * 0.75},
      {"largest on process 0", iam == 0 ? 9.0 : -(iam * 0.5), 9.0},
      {"all zero, some negative zero", iam % 2 ? -0.0 : 0.0, 0.0},
      {"same magnitude, both signs", iam % 2 ? -2.0 : 2.0, 2.0},
  };
  for (const auto& c : cases) {
    // The reduction overwrites its argument, so it works on a copy of the const case.
    double x = c.mine;
    psb_damxs(world(), x);
    EXPECT_EQ(x, c.expected) << c.what;
    // EXPECT_EQ accepts -0.0 for 0.0; only the sign bit shows that the all-zero case gives a
    // positive zero.
    EXPECT_FALSE(std::signbit(x)) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Error stack.
// ---------------------------------------------------------------------------
class ErrorStack : public ::testing::Test {
 protected:
  // The error stack is reached without any object and outlives a test, so it is emptied both
  // before and after each one. Otherwise entries left by one test would be pending in the next.
  void SetUp() override { psb_errclear(); }
  void TearDown() override {
    psb_errclear();
    // Some tests raise the verbosity to 2; setting it back to 1 keeps that from reaching later
    // tests.
    psb_set_errverbosity(1);
  }
};

// Overlapping matches count too, since the search resumes one character on: "aa" occurs twice in
// "aaa". With "\n" it gives the number of lines.
std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST_F(ErrorStack, PushMakesAnErrorPendingAndNamesCodeAndRoutine) {
  EXPECT_EQ(psb_get_errstatus(), 0);
  EXPECT_EQ(psb_errstack_text(), "");
  psb_errpush(psb_err_alloc_request, "graph_bounds        ");
  EXPECT_NE(psb_get_errstatus(), 0);
  const std::string t = psb_errstack_text();
  EXPECT_NE(t.find("4000"), std::string::npos) << t;
  // The routine appears without its padding.
  EXPECT_NE(t.find("graph_bounds"), std::string::npos) << t;
  EXPECT_EQ(t.find("graph_bounds "), std::string::npos) << t;
  EXPECT_NE(t.find("process " + std::to_string(rank())), std::string::npos) << t;
  // Reading the text does not clear the stack.
  EXPECT_NE(psb_get_errstatus(), 0);
}

TEST_F(ErrorStack, VerbosityTwoPrintsEveryEntryNewestFirst) {
  psb_errpush(psb_err_alloc_request, "first_routine       ");
  psb_errpush(psb_err_from_subroutine, "second_routine", "psb_precbld         ");
  // A bare number in place of a named constant: the text has to show the code all the same.
  psb_errpush(4123, "third_routine");

  psb_set_errverbosity(1);
  const std::string newest = psb_errstack_text();
  EXPECT_NE(newest.find("third_routine"), std::string::npos) << newest;
  EXPECT_NE(newest.find("4123"), std::string::npos) << newest;
  EXPECT_EQ(newest.find("first_routine"), std::string::npos) << newest;
  EXPECT_EQ(count(newest, "\n"), 1u) << newest;

  // The verbosity is applied when the text is made, not when an error is pushed: the same three
  // entries now give three lines instead of one.
  psb_set_errverbosity(2);
  const std::string all = psb_errstack_text();
  EXPECT_EQ(count(all, "\n"), 3u) << all;
  const std::size_t p3 = all.find("third_routine"), p2 = all.find("second_routine"),
                    p1 = all.find("first_routine");
  // These must stop the test on failure: npos is the largest size_t, so a missing first_routine
  // would satisfy the order check p2 < p1.
  ASSERT_NE(p1, std::string::npos) << all;
  ASSERT_NE(p2, std::string::npos) << all;
  ASSERT_NE(p3, std::string::npos) << all;
  EXPECT_LT(p3, p2);
  EXPECT_LT(p2, p1);
  EXPECT_NE(all.find("4000"), std::string::npos);
  EXPECT_NE(all.find("4010"), std::string::npos);
  // The additional text is shown, without its padding.
  EXPECT_NE(all.find("psb_precbld\n"), std::string::npos) << all;
}

TEST_F(ErrorStack, ClearDropsEveryEntry) {
  psb_errpush(psb_err_alloc_request, "a");
  psb_errpush(psb_err_alloc_request, "b");
  // Two entries are pending, so dropping just the newest would leave the status nonzero.
  psb_errclear();
  EXPECT_EQ(psb_get_errstatus(), 0);
  EXPECT_EQ(psb_errstack_text(), "");
  // psb_perror with nothing pending returns (and does not abort).
  psb_perror(world());
}

TEST_F(ErrorStack, SerialReportPrintsTheStackAndEmptiesIt) {
  psb_set_errverbosity(2);
  psb_errpush(psb_err_alloc_request, "outer");
  psb_errpush(psb_err_from_subroutine, "inner", "details here");
  // Taken before the report, because printing empties the stack and leaves no text to compare
  // with.
  const std::string expected = psb_errstack_text();
  ::testing::internal::CaptureStderr();
  psb_print_errstack_and_clear();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, expected);
  EXPECT_NE(err.find("details here"), std::string::npos) << err;
  EXPECT_EQ(psb_get_errstatus(), 0);
}

// A release that fails prints its own entry at once and leaves the errors
// pushed before it pending.
TEST_F(ErrorStack, PrintAndDropNewestKeepsTheEntriesBelow) {
  psb_set_errverbosity(2);
  psb_errpush(psb_err_alloc_request, "pending_routine");
  // The newest entry, and the only one that may be printed and dropped.
  psb_errpush(psb_err_from_subroutine, "psb_dspfree", "PETSc call MatDestroy(&mat_) failed");
  ::testing::internal::CaptureStderr();
  detail::print_and_drop_newest();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "process " + std::to_string(rank()) +
                     ": error 4010 in psb_dspfree: error from call to a subroutine: PETSc call "
                     "MatDestroy(&mat_) failed\n");
  const std::string left = psb_errstack_text();
  EXPECT_EQ(count(left, "\n"), 1u) << left;
  EXPECT_NE(left.find("pending_routine"), std::string::npos) << left;
}

// ---------------------------------------------------------------------------
// Memory checks before a large allocation.
// ---------------------------------------------------------------------------
std::int64_t vm_size() {
  // Linux gives VmSize in kB, hence the factor 1024. Words are read until the key matches; if the
  // file cannot be opened or the key is absent, the result is 0.
  std::ifstream st("/proc/self/status");
  std::string key;
  std::int64_t kb = 0;
  while (st >> key)
    if (key == "VmSize:" && st >> kb) return kb * 1024;
  return 0;
}

TEST(MemoryCheck, SmallRequestsFitAndImpossibleOnesDoNotOnEveryProcess) {
  // A marker to show that a request that fits leaves the message alone.
  std::string why = "untouched";
  EXPECT_TRUE(psb_memory_fits(world(), 1 << 20, &why));
  EXPECT_EQ(why, "untouched");
  // Process 0 alone asks for an exbibyte: every process hears the answer and
  // the figures of the node that cannot give it.
  const std::int64_t huge = std::int64_t{1} << 60;
  // Every process must make this call, even those asking for 0 bytes, because the answer is
  // shared.
  EXPECT_FALSE(psb_memory_fits(world(), rank() == 0 ? huge : 0, &why));
  // 2^60 bytes are 2^20 = 1048576 TiB, shown as 1.05e+06. rfind with position 0 tests for a
  // prefix.
  EXPECT_EQ(why.rfind("about 1.05e+06 TiB for the ", 0), 0u) << why;
  EXPECT_NE(why.find(" of one node, where "), std::string::npos) << why;
  EXPECT_NE(why.find(" is available"), std::string::npos) << why;
}

// Under an address-space limit the process's own headroom counts: a request
// beyond it does not fit, and the message names the process and the limit.
TEST(MemoryCheck, AddressSpaceLimitOfOneProcess) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  const int last = [] {
    int iam = 0, np = 0;
    psb_info(world(), iam, np);
    return np - 1;
  }();
  if (rank() == last) {
    struct rlimit lim = old;
    // Room for 256 MiB beyond what is mapped now: the 16 MiB request fits and the 1 GiB one does
    // not. Only the soft limit changes, so the process may raise it again afterwards.
    lim.rlim_cur = static_cast<rlim_t>(vm_size() + (std::int64_t{256} << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
  }
  std::string why;
  // Results are kept and checked only after the old limit is back, so the checks and later tests
  // run without it.
  const bool small = psb_memory_fits(world(), std::int64_t{16} << 20, &why);
  const bool large = psb_memory_fits(world(), std::int64_t{1} << 30, &why);
  if (rank() == last) {
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  }
  EXPECT_TRUE(small);
  EXPECT_FALSE(large);
  // Checked on every process, including those with no lowered limit: they too must name the last
  // one. The request that fitted wrote no message, so this text comes from the large one.
  EXPECT_EQ(why.rfind("about 1.0 GiB on process " + std::to_string(last) +
                          ", whose address-space limit leaves ",
                      0),
            0u)
      << why;
}

TEST(MemoryCheck, ByteCountsAsPeopleReadThem) {
  EXPECT_EQ(psb_bytes_text(0), "0 bytes");
  EXPECT_EQ(psb_bytes_text(812), "812 bytes");
  EXPECT_EQ(psb_bytes_text(1536), "1.5 KiB");
  EXPECT_EQ(psb_bytes_text(3.4 * 1024 * 1024), "3.4 MiB");
  // 1.6e9 / 2^30 is about 1.49, rounded to one decimal.
  EXPECT_EQ(psb_bytes_text(1.6e9), "1.5 GiB");
  EXPECT_EQ(psb_bytes_text(3.0 * 1024 * 1024 * 1024 * 1024), "3 TiB");
  // TiB is the largest unit, so 1.0e20 / 2^40, about 90949470, goes over to an exponent.
  EXPECT_EQ(psb_bytes_text(1.0e20), "9.09e+07 TiB");
}

}  // namespace
