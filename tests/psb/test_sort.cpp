// Sorting of complex lists (zqsort, direction 4): ascending |re|, ties by
// ascending |im|, equal keys in their given order, NaN keys last, and the
// permutation that goes with the entries.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "psb.h"

using psb::zqsort;
using cplx = std::complex<double>;

namespace {

// NaN compares unequal to everything, itself included, so expected lists that hold it are checked
// through same() and not with ==.
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// Sort with flag 0 and return the permutation.
std::vector<int> sort_up(std::vector<cplx>& x) {
  // ix goes in empty. Flag 0 has zqsort fill it with the 1-based permutation, so the caller
  // prepares nothing.
  std::vector<int> ix;
  zqsort(x, ix, psb::psb_alsort_up, 0);
  return ix;
}

// Values compared exactly, NaN equal to NaN.
bool same(cplx a, cplx b) {
  // p == q is false for two NaNs, hence the isnan pair. It is true for -0.0 and 0.0, so the
  // signbit tests below are what tell those two apart.
  auto eq = [](double p, double q) { return (std::isnan(p) && std::isnan(q)) || p == q; };
  return eq(a.real(), b.real()) && eq(a.imag(), b.imag()) &&
         std::signbit(a.real()) == std::signbit(b.real()) &&
         std::signbit(a.imag()) == std::signbit(b.imag());
}

// One row of the table: out[k] is in[perm[k] - 1]. With perm {5, 3, 4, 2, 1}, out[0] is the fifth
// input entry.
struct sort_case {
  const char* what;
  std::vector<cplx> in;
  std::vector<cplx> out;
  std::vector<int> perm;  // 1-based positions in `in`
};

class SortCases : public ::testing::TestWithParam<sort_case> {};

TEST_P(SortCases, OrderAndPermutation) {
  const sort_case& c = GetParam();
  // The parameter is const and zqsort sorts in place, so the test works on a copy.
  std::vector<cplx> x = c.in;
  const std::vector<int> ix = sort_up(x);
  // A fatal check, because the loop below indexes c.out with positions of x.
  ASSERT_EQ(x.size(), c.out.size());
  for (std::size_t k = 0; k < x.size(); ++k)
    EXPECT_TRUE(same(x[k], c.out[k]))
        << c.what << ": position " << k << " holds " << x[k] << ", expected " << c.out[k];
  // Values alone cannot show whether identical entries were swapped, as with the two {-3, 0}
  // entries at positions 1 and 3; the permutation can.
  EXPECT_EQ(ix, c.perm) << c.what;
}

// In the worked example |re| is 5, 3, 2, 2, 2. The last three tie and have |im| 1, 1, 0, so entry
// 5 leads, 3 and 4 keep their order, then come 2 and 1. A NaN imaginary part counts only within a
// tie on |re|: {0.5, nan_} still precedes {-1, 1}.
INSTANTIATE_TEST_SUITE_P(
    Zqsort, SortCases,
    ::testing::Values(sort_case{"the worked example",
                                {{-5, 0}, {3, 0}, {2, 1}, {2, -1}, {-2, 0}},
                                {{-2, 0}, {2, 1}, {2, -1}, {3, 0}, {-5, 0}},
                                {5, 3, 4, 2, 1}},
                      sort_case{"conjugate pair in either order keeps it",
                                {{2, -1}, {2, 1}, {1, 0}},
                                {{1, 0}, {2, -1}, {2, 1}},
                                {3, 1, 2}},
                      sort_case{"a value and its negative keep their order",
                                {{-3, 0}, {3, 0}, {-3, 0}, {1, 0}},
                                {{1, 0}, {-3, 0}, {3, 0}, {-3, 0}},
                                {4, 1, 2, 3}},
                      sort_case{"ties in |re| broken by |im|, not by the sign of im",
                                {{1, 3}, {-1, -2}, {1, 1}, {-1, 0.5}},
                                {{-1, 0.5}, {1, 1}, {-1, -2}, {1, 3}},
                                {4, 3, 2, 1}},
                      sort_case{"|re| decides before |im|",
                                {{2, 0}, {1, 100}, {-0.5, -7}},
                                {{-0.5, -7}, {1, 100}, {2, 0}},
                                {3, 2, 1}},
                      sort_case{"NaN real parts go last, in their given order",
                                {{nan_, 2}, {4, 0}, {nan_, -2}, {-1, 0}},
                                {{-1, 0}, {4, 0}, {nan_, 2}, {nan_, -2}},
                                {4, 2, 1, 3}},
                      sort_case{"a NaN imaginary part goes last among its |re| ties",
                                {{1, nan_}, {1, -2}, {0.5, nan_}, {-1, 1}},
                                {{0.5, nan_}, {-1, 1}, {1, -2}, {1, nan_}},
                                {3, 4, 2, 1}},
                      sort_case{"signed zeros are equal keys",
                                {{-0.0, 0}, {0.0, -0.0}},
                                {{-0.0, 0}, {0.0, -0.0}},
                                {1, 2}},
                      sort_case{"one entry", {{-7, 2}}, {{-7, 2}}, {1}},
                      sort_case{"empty list", {}, {}, {}}));

// Many equal keys: the result is a permutation of the input, ordered by key,
// and equal keys appear in increasing original position.
TEST(Zqsort, StableOnManyTies) {
  std::vector<cplx> x;
  // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same list on every
  // run.
  std::uint32_t s = 12345;
  for (int k = 0; k < 400; ++k) {
    s = s * 1103515245u + 12345u;
    // r lies in -3..3 and i in -2..2, so there are at most 4 * 3 = 12 different keys (|re|, |im|)
    // among the 400 entries, which forces long runs of ties.
    const int r = static_cast<int>((s >> 16) % 7) - 3;
    const int i = static_cast<int>((s >> 8) % 5) - 2;
    x.emplace_back(r, i);
  }
  x[17] = {nan_, 0};
  x[250] = {nan_, 1};
  const std::vector<cplx> orig = x;
  const std::vector<int> ix = sort_up(x);
  ASSERT_EQ(ix.size(), orig.size());
  std::vector<bool> seen(orig.size(), false);
  for (std::size_t k = 0; k < x.size(); ++k) {
    // The range must hold before ix[k] - 1 is used as an index. In range, without repeats and as
    // many as the entries, the values form a permutation.
    ASSERT_GE(ix[k], 1);
    ASSERT_LE(ix[k], static_cast<int>(orig.size()));
    EXPECT_FALSE(seen[ix[k] - 1]) << "position " << ix[k] << " used twice";
    seen[ix[k] - 1] = true;
    EXPECT_TRUE(same(x[k], orig[ix[k] - 1])) << "entry " << k << " does not match its permutation";
  }
  for (std::size_t k = 1; k < x.size(); ++k) {
    const double ra = std::fabs(x[k - 1].real()), rb = std::fabs(x[k].real());
    const double ia = std::fabs(x[k - 1].imag()), ib = std::fabs(x[k].imag());
    // After the first NaN key only NaN keys may follow, in increasing original position. The
    // continue skips the comparisons below, which are false for NaN.
    if (std::isnan(ra)) {
      ASSERT_TRUE(std::isnan(rb)) << "a number after a NaN at " << k;
      EXPECT_LT(ix[k - 1], ix[k]);
      continue;
    }
    // This is the single step from numbers to NaN, where ASSERT_LE would fail although the order
    // is right.
    if (std::isnan(rb)) continue;
    ASSERT_LE(ra, rb) << "at " << k;
    if (ra == rb) {
      ASSERT_LE(ia, ib) << "at " << k;
      if (ia == ib) {
        EXPECT_LT(ix[k - 1], ix[k]) << "equal keys reordered at " << k;
      }
    }
  }
  EXPECT_TRUE(std::isnan(x[x.size() - 1].real()) && std::isnan(x[x.size() - 2].real()));
  // The NaN entries were placed at 0-based indices 17 and 250, hence 1-based positions 18 and 251.
  EXPECT_EQ(ix[x.size() - 2], 18);
  EXPECT_EQ(ix[x.size() - 1], 251);
}

// flag 0 starts from the identity whatever ix held; another flag permutes the
// caller's ix along with the entries.
TEST(Zqsort, FlagChoosesTheStartingPermutation) {
  std::vector<cplx> x = {{3, 0}, {1, 0}, {2, 0}};
  std::vector<int> ix = {70, 80, 90};
  zqsort(x, ix, psb::psb_alsort_up, 0);
  EXPECT_EQ(ix, (std::vector<int>{2, 3, 1}));

  x = {{3, 0}, {1, 0}, {2, 0}};
  ix = {70, 80, 90};
  zqsort(x, ix, psb::psb_alsort_up, 1);
  // The sorted entries come from positions 2, 3 and 1, so the caller's 70, 80, 90 become 80, 90,
  // 70.
  EXPECT_EQ(ix, (std::vector<int>{80, 90, 70}));
  EXPECT_TRUE(same(x[0], {1, 0}) && same(x[1], {2, 0}) && same(x[2], {3, 0}));
}

// Sorting a sorted list again changes nothing and gives the identity.
TEST(Zqsort, SortedInputGivesIdentity) {
  // The second and third entries have equal keys, so the identity comes out only if ties stay in
  // place.
  std::vector<cplx> x = {{-2, 0}, {2, 1}, {2, -1}, {3, 0}, {-5, 0}};
  const std::vector<cplx> before = x;
  EXPECT_EQ(sort_up(x), (std::vector<int>{1, 2, 3, 4, 5}));
  for (std::size_t k = 0; k < x.size(); ++k) EXPECT_TRUE(same(x[k], before[k]));
}

// An unsupported direction reports on standard error, leaves the entries
// alone and leaves no error pending.
TEST(Zqsort, UnsupportedDirectionReportsAndLeavesEntries) {
  // The entries are out of order on purpose, so that any sorting would show.
  std::vector<cplx> x = {{3, 0}, {1, 0}};
  std::vector<int> ix;
  ::testing::internal::CaptureStderr();
  zqsort(x, ix, 1, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("zqsort"), std::string::npos) << err;
  EXPECT_TRUE(same(x[0], {3, 0}) && same(x[1], {1, 0}));
  EXPECT_EQ(psb::psb_get_errstatus(), 0);
}

}  // namespace
