// Coordinate working copy: allocation, sorting with duplicate merging, and
// conversion to compressed rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "coo_fixture.h"
#include "psb.h"

using namespace psb;

namespace {

// The member order matters: the tests build entries with braces, so {2, 0, 1} is row 2, column 0,
// value 1. Rows and columns count from zero.
struct entry {
  psb_int i, j;
  double v;
  // memcmp tells 0.0 from -0.0 and calls a NaN equal to an identical NaN, which == on doubles
  // would not.
  bool operator==(const entry& o) const {
    // Bitwise equality of the values: the merge order is part of the result.
    return i == o.i && j == o.j && std::memcmp(&v, &o.v, sizeof v) == 0;
  }
};

// gtest prints mismatching entries through this operator. The stream's default six digits hide
// differences in the last bits, so two entries can print alike and still compare unequal.
std::ostream& operator<<(std::ostream& os, const entry& e) {
  return os << "(" << e.i << "," << e.j << ")=" << e.v;
}

// The entries go in as given, unsorted and with repeats. The merge mode is set after the copy is
// built, and overwriting is the default, so a test that needs sums has to pass psb_dupl_add.
psb_d_coo_sparse_mat make_coo(psb_int m, psb_int n, const std::vector<entry>& es,
                              int dupl = psb_dupl_ovwrt) {
  psb_d_coo_sparse_mat a = gspec_test::coo_of(m, n, es);
  psb_base_set_dupl(dupl, a);
  return a;
}

std::vector<entry> entries_of(const psb_d_coo_sparse_mat& a) {
  return gspec_test::entries_of<entry>(a);
}

// The obvious implementation: stable comparison sort, then a left-to-right
// merge of each run.
std::vector<entry> reference_fix(std::vector<entry> es, int dupl) {
  // The comparison leaves the value out, so entries at one position count as equal and stability
  // keeps them in input order. That order decides which value is the last one under overwrite and
  // in which order the sums are rounded under add.
  std::stable_sort(es.begin(), es.end(), [](const entry& a, const entry& b) {
    return std::tie(a.i, a.j) < std::tie(b.i, b.j);
  });
  std::vector<entry> out;
  for (const entry& e : es) {
    // Looking at the last output entry is enough, because sorting has made all repeats of a
    // position neighbours.
    if (!out.empty() && out.back().i == e.i && out.back().j == e.j) {
      if (dupl == psb_dupl_add)
        out.back().v += e.v;
      else
        out.back().v = e.v;
    } else {
      out.push_back(e);
    }
  }
  return out;
}

// 1.0 + eps53 is a tie that rounds to even, back to 1.0, so adding it twice from the left changes
// nothing. eps53 + eps53 is exactly 2^-52, and adding 1.0 to that gives the next double above 1.0.
// The two orders of summation therefore differ in the last bit.
constexpr double eps53 = 0x1p-53;  // half an ulp of 1.0

}  // namespace

TEST(CooAllocate, SizesArraysAndResetsState) {
  psb_d_coo_sparse_mat a;
  // Every field set here holds a value that allocation has to overwrite. On a fresh object, a
  // field left untouched could pass unnoticed.
  a.local_rows = true;
  a.sorted = true;
  a.dupl = psb_dupl_add;
  a.nnz = 7;
  psb_d_coo_allocate_mnnz(3, 5, a, 4);
  EXPECT_EQ(a.m, 3);
  EXPECT_EQ(a.n, 5);
  EXPECT_EQ(a.nnz, 0);
  EXPECT_EQ(a.ia.size(), 4u);
  EXPECT_EQ(a.ja.size(), 4u);
  EXPECT_EQ(a.val.size(), 4u);
  EXPECT_EQ(a.dupl, psb_dupl_ovwrt);
  EXPECT_FALSE(a.sorted);
  EXPECT_FALSE(a.local_rows);
}

TEST(CooAllocate, ReallocateKeepsEntriesAndNeverShrinksBelowNnz) {
  psb_d_coo_sparse_mat a = make_coo(4, 4, {{0, 1, 1.5}, {3, 2, -2.0}});
  psb_d_coo_reallocate_nz(10, a);
  ASSERT_EQ(a.ia.size(), 10u);
  ASSERT_EQ(a.ja.size(), 10u);
  ASSERT_EQ(a.val.size(), 10u);
  EXPECT_EQ(a.nnz, 2);
  EXPECT_EQ(entries_of(a), (std::vector<entry>{{0, 1, 1.5}, {3, 2, -2.0}}));

  psb_d_coo_reallocate_nz(1, a);  // below nnz: the entries stay
  EXPECT_GE(a.ia.size(), 2u);
  EXPECT_GE(a.val.size(), 2u);
  EXPECT_EQ(entries_of(a), (std::vector<entry>{{0, 1, 1.5}, {3, 2, -2.0}}));

  d_coo_set_nzeros(12, a);  // more than the room: it grows
  EXPECT_EQ(a.nnz, 12);
  EXPECT_GE(a.ia.size(), 12u);
  EXPECT_GE(a.ja.size(), 12u);
  EXPECT_GE(a.val.size(), 12u);
  // The second entry's row is still 3, so growing through the count keeps the old entries as well.
  EXPECT_EQ(a.ia[1], 3);
}

TEST(CooFix, SortsByRowThenColumn) {
  // Column order alone and row order alone both disagree with the result.
  psb_d_coo_sparse_mat a =
      make_coo(3, 4, {{2, 0, 1}, {0, 3, 2}, {1, 1, 3}, {0, 0, 4}, {2, 3, 5}, {1, 0, 6}, {0, 2, 7}});
  // Starting from -1 makes the later check for 0 prove that the routine wrote the status. Tests
  // that expect a failure start from 0 for the same reason.
  int info = -1;
  psb_d_fix_coo(a, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(a.sorted);
  EXPECT_EQ(a.m, 3);
  EXPECT_EQ(a.n, 4);
  EXPECT_EQ(entries_of(a),
            (std::vector<entry>{
                {0, 0, 4}, {0, 2, 7}, {0, 3, 2}, {1, 0, 6}, {1, 1, 3}, {2, 0, 1}, {2, 3, 5}}));
}

// Duplicates, with the input given unsorted (so entries move) and already
// sorted (so they do not): the merge keeps the input order either way.
struct dup_case {
  // This becomes the suffix of the test name, so it has to be unique among the cases and made of
  // letters, digits or underscores.
  const char* name;
  int dupl;
  std::vector<entry> in;
  std::vector<entry> out;
};

// The fixture adds no state; it only ties the test body to the dup_case parameter.
class CooFixDuplicates : public ::testing::TestWithParam<dup_case> {};

TEST_P(CooFixDuplicates, MergesRunsInInputOrder) {
  const dup_case& c = GetParam();
  psb_d_coo_sparse_mat a = make_coo(3, 3, c.in, c.dupl);
  int info = -1;
  psb_d_fix_coo(a, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.nnz, static_cast<psb_int>(c.out.size()));
  EXPECT_EQ(entries_of(a), c.out);
  // Fixing must leave the merge mode as it was, since a later fix of the same copy reads it again.
  EXPECT_EQ(a.dupl, c.dupl);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CooFixDuplicates,
    ::testing::Values(
        dup_case{"OverwriteKeepsLastOfScatteredRun",
                 psb_dupl_ovwrt,
                 {{1, 1, 10}, {2, 0, 1}, {1, 1, 20}, {0, 2, 5}, {1, 1, 30}, {2, 0, 2}},
                 {{0, 2, 5}, {1, 1, 30}, {2, 0, 2}}},
        dup_case{"OverwriteKeepsLastWhenAlreadySorted",
                 psb_dupl_ovwrt,
                 {{0, 0, 1}, {0, 0, 2}, {0, 1, 3}, {2, 2, 4}, {2, 2, 5}, {2, 2, 6}},
                 {{0, 0, 2}, {0, 1, 3}, {2, 2, 6}}},
        // 1 + e + e is 1 from the left, 1 + 2e from the right.
        dup_case{"AddSumsLeftToRight",
                 psb_dupl_add,
                 {{2, 1, 1.0}, {0, 0, 7.0}, {2, 1, eps53}, {1, 2, 3.0}, {2, 1, eps53}},
                 {{0, 0, 7.0}, {1, 2, 3.0}, {2, 1, 1.0}}},
        dup_case{"AddSumsLeftToRightOtherOrder",
                 psb_dupl_add,
                 {{2, 1, eps53}, {0, 0, 7.0}, {2, 1, eps53}, {1, 2, 3.0}, {2, 1, 1.0}},
                 {{0, 0, 7.0}, {1, 2, 3.0}, {2, 1, 1.0 + 2 * eps53}}},
        dup_case{
            "AddSumsLeftToRightWhenAlreadySorted",
            psb_dupl_add,
            {{0, 1, 1.0}, {0, 1, eps53}, {0, 1, eps53}, {1, 0, eps53}, {1, 0, eps53}, {1, 0, 1.0}},
            {{0, 1, 1.0}, {1, 0, 1.0 + 2 * eps53}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Against the obvious implementation, over shapes that take every path of
// the sort (one-row blocks, multi-row blocks, short and long blocks, wide
// column ranges, huge dimensions), over value sets (varied values, where any change of
// summation order shows in the bits, and equal values, which take the
// index-only path) and over input orders.
TEST(CooFix, MatchesStableSortReference) {
  // The fixed seed makes runs repeatable with one standard library. The distributions may draw
  // other numbers with another library, so expected results come from reference_fix and are not
  // written out.
  std::mt19937 gen(12345);
  struct shape {
    psb_int m, n;
    std::size_t entries;
  };
  // The shapes also set how often positions repeat. 37 x 11 has 407 positions for 6000 entries,
  // about 15 each, while 20000 x 20000 has 400 million and hardly any repeats. 1 x 1 merges
  // everything into one entry.
  const shape shapes[] = {{37, 11, 6000},
                          {5, 200, 6000},
                          {1, 1, 6000},
                          {1, 100000, 6000},
                          {5000, 300, 6000},
                          {3000, 50, 100000},
                          {20000, 20000, 6000},
                          {70000, 3, 6000},
                          // row and column numbers too wide to pack naively
                          {1 << 24, 1 << 24, 6000}};
  enum values { varied, ones, tenths };
  enum order { random, reversed, one_swap };
  for (auto [m, n, entries] : shapes) {
    for (values vk : {varied, ones, tenths}) {
      for (order ok : {random, reversed, one_swap}) {
        for (int dupl : {psb_dupl_ovwrt, psb_dupl_add}) {
          std::uniform_int_distribution<psb_int> row(0, m - 1), col(0, n - 1);
          std::uniform_real_distribution<double> mag(-30, 30);
          std::vector<entry> es(entries);
          for (auto& e : es) {
            // The varied values have both signs and magnitudes from about 2^-30 to 2^30, so sums
            // round differently in another order. 0.1 is not exact in binary: ten of them added
            // one by one give 0.9999999999999999, so a merge that multiplied the value by the
            // count would be caught.
            const double v = vk == ones     ? 1.0
                             : vk == tenths ? 0.1
                                            : std::ldexp(1.0 + mag(gen) / 64, (int)mag(gen));
            e = {row(gen), col(gen), v};
          }
          if (ok != random) {
            es = reference_fix(es, psb_dupl_ovwrt);  // distinct and sorted
            // The single swap exchanges two neighbours a third of the way in, for example 2000 and
            // 2001 of 6000. The size test on that branch is needed for the 1 x 1 shape, where one
            // entry is left and there is no neighbour to swap.
            if (ok == reversed)
              std::reverse(es.begin(), es.end());
            else if (es.size() > 1)
              std::swap(es[es.size() / 3], es[es.size() / 3 + 1]);
            // Repeats again, at the far end.
            const std::size_t k = es.size();
            // k is fixed before the loop because es grows inside it; with the live size as the
            // bound, the added copies would be copied too. Every seventh entry gets a repeat with
            // the same value.
            for (std::size_t q = 0; q < k; q += 7) es.push_back({es[q].i, es[q].j, es[q].v});
          }
          psb_d_coo_sparse_mat a = make_coo(m, n, es, dupl);
          int info = -1;
          psb_d_fix_coo(a, info);
          ASSERT_EQ(info, 0);
          // This comparison is bitwise with no tolerance, so under add the routine must sum in
          // exactly the reference's order.
          EXPECT_EQ(entries_of(a), reference_fix(es, dupl))
              << "m=" << m << " n=" << n << " values=" << vk << " order=" << ok << " dupl=" << dupl;
        }
      }
    }
  }
}

TEST(CooFix, LongRowWithOneEntryOutOfPlace) {
  // All but one entry share a column: the sort must still move that one.
  for (double v : {1.0, 2.0}) {
    // With v at 1.0 all thirty values are equal, and with 2.0 one differs, so the misplaced entry
    // is tried both with and without the equal-value shortcut. The sum of 29 ones is exact.
    std::vector<entry> es(29, entry{1, 5, 1.0});
    es.push_back({1, 3, v});
    for (int dupl : {psb_dupl_ovwrt, psb_dupl_add}) {
      psb_d_coo_sparse_mat a = make_coo(2, 8, es, dupl);
      int info = -1;
      psb_d_fix_coo(a, info);
      ASSERT_EQ(info, 0);
      EXPECT_EQ(entries_of(a),
                (std::vector<entry>{{1, 3, v}, {1, 5, dupl == psb_dupl_add ? 29.0 : 1.0}}));
    }
  }
}

TEST(CooFix, EmptyCopies) {
  for (auto [m, n] : {std::pair<psb_int, psb_int>{0, 0}, {0, 5}, {4, 0}, {3, 3}}) {
    psb_d_coo_sparse_mat a;
    psb_d_coo_allocate_mnnz(m, n, a, 0);
    int info = -1;
    psb_d_fix_coo(a, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a.nnz, 0);
    EXPECT_TRUE(a.sorted);
  }
  // Room for entries but none counted: nothing is looked at.
  psb_d_coo_sparse_mat a;
  psb_d_coo_allocate_mnnz(2, 2, a, 5);
  a.ia[0] = 99;  // outside, but beyond nnz
  int info = -1;
  psb_d_fix_coo(a, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.nnz, 0);
}

TEST(CooFix, DistributedRowsUseGlobalColumns) {
  // Rows here are local, 0 and 1 of a two-row share, while columns run over the global width of
  // 10. first_row must neither shift the rows nor enter the sort.
  psb_d_coo_sparse_mat a = make_coo(2, 10, {{1, 9, 1}, {0, 7, 2}, {1, 4, 3}, {0, 3, 4}});
  a.local_rows = true;
  a.first_row = 6;
  int info = -1;
  psb_d_fix_coo(a, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(entries_of(a), (std::vector<entry>{{0, 3, 4}, {0, 7, 2}, {1, 4, 3}, {1, 9, 1}}));
  EXPECT_TRUE(a.local_rows);
  EXPECT_EQ(a.first_row, 6);
}

TEST(CooFix, IndexOutsideTheMatrixFails) {
  struct bad_case {
    psb_int m, n, i, j;
  };
  for (const bad_case& c : {bad_case{3, 4, 3, 0}, bad_case{3, 4, 0, 4}, bad_case{3, 4, -1, 0},
                            bad_case{3, 4, 0, -1}, bad_case{0, 4, 0, 0}}) {
    std::vector<entry> es{{c.i, c.j, 2.0}};
    // A good entry goes first so that the bad one has to be found behind it. With zero rows even
    // (0, 0) lies outside, so there the bad entry stands alone.
    if (c.m > 0) es.insert(es.begin(), {0, 0, 1.0});
    psb_d_coo_sparse_mat a = make_coo(c.m, c.n, es);
    int info = 0;
    ::testing::internal::CaptureStderr();
    psb_d_fix_coo(a, info);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(info, 0) << c.m << "x" << c.n << " (" << c.i << "," << c.j << ")";
    EXPECT_NE(err.find("psb_d_fix_coo"), std::string::npos) << err;
    EXPECT_NE(err.find("(" + std::to_string(c.i) + ", " + std::to_string(c.j) + ")"),
              std::string::npos)
        << err;
    EXPECT_EQ(psb_get_errstatus(), 0);  // reported and cleared
  }
}

// A copy that grows stage by stage, fixed after every stage by the tail fix
// alone: after each stage it must equal the full fix of every entry given so
// far (bit for bit under overwrite; under add, up to the rounding of the
// order in which a position's values are summed).
TEST(CooFixTail, StagesMatchTheFullFix) {
  std::mt19937 gen(2024);
  struct stage_case {
    const char* label;
    psb_int m, n;
    // first entries go through the full fix, then stage more are appended in each of the stages.
    // The "dense repeats" case gives 10 + 8 * 10 = 90 entries to 35 positions, so later stages
    // must hit positions already in the head.
    std::size_t first, stage;
    int stages;
    bool ones;
  };
  const stage_case cases[] = {
      {"dense repeats", 7, 5, 10, 10, 8, true},
      {"tiny stages", 50, 50, 1, 1, 60, true},
      {"sparse, varied values", 3000, 2000, 400, 700, 6, false},
      {"wide rows", 1 << 20, 1 << 20, 2000, 3000, 4, true},
      {"one row", 1, 100000, 500, 5000, 3, false},
      {"big stages", 20000, 20000, 1000, 40000, 3, true},
  };
  for (const stage_case& c : cases) {
    for (int dupl : {psb_dupl_ovwrt, psb_dupl_add}) {
      std::uniform_int_distribution<psb_int> row(0, c.m - 1), col(0, c.n - 1);
      std::uniform_int_distribution<int> tenth(1, 9);
      std::vector<entry> given;
      auto draw = [&](std::size_t count) {
        std::vector<entry> es(count);
        for (auto& e : es) e = {row(gen), col(gen), c.ones ? 1.0 : tenth(gen) / 10.0};
        return es;
      };
      // given keeps each raw entry in the order it was drawn, repeats included, so the reference
      // can start from scratch after each stage.
      psb_d_coo_sparse_mat a = make_coo(c.m, c.n, given = draw(c.first), dupl);
      int info = -1;
      psb_d_fix_coo(a, info);
      ASSERT_EQ(info, 0);
      for (int s = 0; s < c.stages; ++s) {
        const std::vector<entry> fresh = draw(c.stage);
        given.insert(given.end(), fresh.begin(), fresh.end());
        // This is the length of the sorted, merged head and must be read before anything is
        // appended. It can be smaller than given.size(), because repeats have already been merged
        // away.
        const psb_int h = a.nnz;
        // Room has to be made before the writes below, which index past the current count. The
        // count is raised only once the new slots are filled.
        psb_d_coo_reallocate_nz(h + static_cast<psb_int>(fresh.size()), a);
        for (std::size_t k = 0; k < fresh.size(); ++k) {
          a.ia[h + k] = fresh[k].i;
          a.ja[h + k] = fresh[k].j;
          a.val[h + k] = fresh[k].v;
        }
        d_coo_set_nzeros(h + static_cast<psb_int>(fresh.size()), a);
        psb_d_fix_coo_tail(a, h, info);
        ASSERT_EQ(info, 0) << c.label;
        EXPECT_TRUE(a.sorted);
        const std::vector<entry> want = reference_fix(given, dupl), got = entries_of(a);
        if (dupl == psb_dupl_ovwrt) {
          ASSERT_EQ(got, want) << c.label << ", stage " << s;
        } else {
          ASSERT_EQ(got.size(), want.size()) << c.label << ", stage " << s;
          for (std::size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k].i, want[k].i) << c.label << ", stage " << s << ", entry " << k;
            ASSERT_EQ(got[k].j, want[k].j) << c.label << ", stage " << s << ", entry " << k;
            // All values are positive, so sums cannot cancel and a relative tolerance is
            // meaningful.
            ASSERT_NEAR(got[k].v, want[k].v, 1e-12 * std::abs(want[k].v))
                << c.label << ", stage " << s << ", entry " << k;
          }
        }
      }
    }
  }
}

// Where the new entries fall relative to the old ones, and heads the tail
// fix must not trust.
TEST(CooFixTail, PlacesOfTheNewEntries) {
  using ev = std::vector<entry>;
  const ev head{{1, 1, 1.0}, {1, 4, 2.0}, {3, 0, 3.0}};
  struct place_case {
    const char* label;
    ev head, tail, want;
  };
  const place_case cases[] = {
      {"all before",
       head,
       {{0, 3, 5.0}, {0, 1, 6.0}},
       {{0, 1, 6.0}, {0, 3, 5.0}, {1, 1, 1.0}, {1, 4, 2.0}, {3, 0, 3.0}}},
      {"all after",
       head,
       {{3, 2, 5.0}, {4, 4, 6.0}},
       {{1, 1, 1.0}, {1, 4, 2.0}, {3, 0, 3.0}, {3, 2, 5.0}, {4, 4, 6.0}}},
      {"between, one repeat",
       head,
       {{3, 0, 9.0}, {2, 2, 5.0}},
       {{1, 1, 1.0}, {1, 4, 2.0}, {2, 2, 5.0}, {3, 0, 9.0}}},
      {"only repeats, last one stays",
       head,
       {{1, 4, 7.0}, {1, 1, 8.0}, {1, 4, 9.0}},
       {{1, 1, 8.0}, {1, 4, 9.0}, {3, 0, 3.0}}},
      {"repeat of the first entry", head, {{1, 1, 4.0}}, {{1, 1, 4.0}, {1, 4, 2.0}, {3, 0, 3.0}}},
      {"no new entry", head, {}, head},
      {"unsorted head: full fix",
       {{3, 0, 3.0}, {1, 1, 1.0}},
       {{2, 2, 5.0}},
       {{1, 1, 1.0}, {2, 2, 5.0}, {3, 0, 3.0}}},
      {"repeat in the head: full fix",
       {{1, 1, 1.0}, {1, 1, 2.0}},
       {{0, 0, 5.0}},
       {{0, 0, 5.0}, {1, 1, 2.0}}},
  };
  for (const place_case& c : cases) {
    ev all = c.head;
    all.insert(all.end(), c.tail.begin(), c.tail.end());
    psb_d_coo_sparse_mat a = make_coo(5, 5, all);
    int info = -1;
    // The head length marks where the new entries start. Only a head that is sorted and free of
    // repeats can be kept as it stands.
    psb_d_fix_coo_tail(a, static_cast<psb_int>(c.head.size()), info);
    ASSERT_EQ(info, 0) << c.label;
    EXPECT_EQ(entries_of(a), c.want) << c.label;
    // The hand-written result is checked against the reference too, so a slip in the table cannot
    // pass as a correct answer.
    EXPECT_EQ(entries_of(a), reference_fix(all, psb_dupl_ovwrt)) << c.label;
  }
  // No head at all: the full fix.
  psb_d_coo_sparse_mat a = make_coo(3, 3, {{2, 2, 1.0}, {0, 1, 1.0}, {2, 2, 1.0}});
  int info = -1;
  psb_d_fix_coo_tail(a, 0, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(entries_of(a), (ev{{0, 1, 1.0}, {2, 2, 1.0}}));
}

TEST(CooFixTail, NewIndexOutsideTheMatrixFails) {
  for (auto [i, j] : {std::pair<psb_int, psb_int>{4, 0}, {0, 4}, {-1, 1}}) {
    psb_d_coo_sparse_mat a = make_coo(4, 4, {{0, 0, 1.0}, {2, 3, 1.0}, {1, 1, 1.0}, {i, j, 1.0}});
    int info = 0;
    ::testing::internal::CaptureStderr();
    psb_d_fix_coo_tail(a, 2, info);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(info, 0);
    EXPECT_NE(err.find("psb_d_fix_coo_tail"), std::string::npos) << err;
    // The entry number counts from zero over the whole copy, not from the start of the tail: the
    // bad entry is second in the tail but is reported as 3.
    EXPECT_NE(err.find("entry 3 at (" + std::to_string(i) + ", " + std::to_string(j) + ")"),
              std::string::npos)
        << err;
    EXPECT_EQ(psb_get_errstatus(), 0);
  }
}

TEST(CooToCsr, BuildsRowPointersWithEmptyRows) {
  // Rows 0, 2 and 5 are empty; the input is unsorted and has a repeat.
  psb_d_coo_sparse_mat a =
      make_coo(6, 4, {{4, 3, 1}, {1, 2, 2}, {3, 0, 3}, {1, 0, 4}, {4, 0, 5}, {3, 0, 6}, {4, 1, 7}});
  int info = -1;
  psb_d_csr_sparse_mat c = psb_d_coo_to_csr(std::move(a), info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(c.m, 6);
  EXPECT_EQ(c.n, 4);
  // Row i occupies irp[i] up to but not including irp[i + 1], so an empty row repeats a pointer.
  // After merging, rows 0 to 5 hold 0, 2, 0, 1, 3 and 0 entries, which add up to these seven
  // pointers.
  EXPECT_EQ(c.irp, (std::vector<psb_int>{0, 0, 2, 2, 3, 6, 6}));
  EXPECT_EQ(c.ja, (std::vector<psb_int>{0, 2, 0, 0, 1, 3}));
  EXPECT_EQ(c.val, (std::vector<double>{4, 2, 6, 5, 7, 1}));
  EXPECT_EQ(c.nnz(), 6);
  // The working copy keeps nothing.
  EXPECT_EQ(a.nnz, 0);
  // The standard promises nothing about a moved-from object in general. These checks make the
  // emptied state part of what the conversion guarantees.
  EXPECT_EQ(a.m, 0);
  EXPECT_TRUE(a.ia.empty());
  EXPECT_TRUE(a.ja.empty());
  EXPECT_TRUE(a.val.empty());
}

TEST(CooToCsr, NoEntries) {
  for (psb_int m : {0, 3}) {
    psb_d_coo_sparse_mat a;
    psb_d_coo_allocate_mnnz(m, m, a, 8);
    int info = -1;
    psb_d_csr_sparse_mat c = psb_d_coo_to_csr(std::move(a), info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(c.m, m);
    // There is one more pointer than there are rows, so even a matrix with no rows has a single 0
    // here.
    EXPECT_EQ(c.irp, std::vector<psb_int>(m + 1, 0));
    EXPECT_TRUE(c.ja.empty());
    EXPECT_TRUE(c.val.empty());
    EXPECT_EQ(c.nnz(), 0);
  }
}

TEST(CooToCsr, BadIndexGivesStatusAndNoMatrix) {
  psb_d_coo_sparse_mat a = make_coo(2, 2, {{0, 0, 1}, {2, 1, 1}});
  int info = 0;
  ::testing::internal::CaptureStderr();
  psb_d_csr_sparse_mat c = psb_d_coo_to_csr(std::move(a), info);
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(info, 0);
  // An empty result is also what a valid matrix without entries gives, so only info tells a caller
  // that the conversion failed.
  EXPECT_EQ(c.nnz(), 0);
  EXPECT_TRUE(c.ja.empty());
}

TEST(CooFree, ClearsEverything) {
  psb_d_coo_sparse_mat a = make_coo(3, 3, {{0, 1, 1}});
  a.sorted = true;
  a.local_rows = true;
  a.first_row = 4;
  psb_d_coo_free(a);
  EXPECT_EQ(a.m, 0);
  EXPECT_EQ(a.n, 0);
  EXPECT_EQ(a.nnz, 0);
  // Capacity is checked rather than size because clearing a vector keeps its memory, and freeing
  // has to give it back.
  EXPECT_EQ(a.ia.capacity(), 0u);
  EXPECT_EQ(a.val.capacity(), 0u);
  EXPECT_FALSE(a.sorted);
  EXPECT_FALSE(a.local_rows);
  EXPECT_EQ(a.first_row, 0);
}
