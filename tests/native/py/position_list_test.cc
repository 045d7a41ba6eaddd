// Position lists of the owner registry: merging added entries in place
// gives what a plain sort of both lists gives, over sequences of merges
// with repeated keys, runs at either end and empty sides.
#include "py/position_list.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace quarn::py {
namespace {

PositionList random_entries(std::mt19937_64& random, size_t count, uint64_t keys) {
  PositionList out;
  for (size_t i = 0; i < count; ++i) out.emplace_back(random() % keys, random() % 1000);
  return out;
}

TEST(PositionListTest, MergesAsASortOfBothLists) {
  std::mt19937_64 random(43);
  // (list size, added size, key range): few keys make runs of equal keys.
  const std::vector<std::tuple<size_t, size_t, uint64_t>> cases = {
      {0, 0, 10}, {0, 5, 10}, {5, 0, 10}, {1, 1, 2},  {50, 3, 4},
      {50, 3, 1000}, {3, 50, 1000}, {200, 20, 7}, {200, 200, 100000},
  };
  for (const auto& [size, count, keys] : cases) {
    PositionList list = random_entries(random, size, keys);
    std::sort(list.begin(), list.end());
    // A sequence of merges into the same list, as splices make them.
    for (int round = 0; round < 5; ++round) {
      PositionList added = random_entries(random, count, keys);
      PositionList expected = list;
      expected.insert(expected.end(), added.begin(), added.end());
      std::sort(expected.begin(), expected.end());
      merge_positions(list, added);
      ASSERT_EQ(list, expected) << size << " + " << count << " keys " << keys << " round " << round;
    }
  }
}

TEST(PositionListTest, AddedEntriesBelowAboveAndBetweenTheList) {
  PositionList list = {{5, 0}, {5, 1}, {9, 2}};
  PositionList added = {{10, 7}, {1, 8}, {5, 0}, {7, 9}};
  merge_positions(list, added);
  EXPECT_EQ(list, (PositionList{{1, 8}, {5, 0}, {5, 0}, {5, 1}, {7, 9}, {9, 2}, {10, 7}}));
  auto [first, last] = positions_of(list, 5);
  EXPECT_EQ(last - first, 3);
  auto [none, end] = positions_of(list, 6);
  EXPECT_EQ(none, end);
}

TEST(PositionListTest, ReplacesAsARebuildOfWhatStays) {
  std::mt19937_64 random(7);
  // (list size, removed, added, added above every key): new owner ids come
  // above every id of the list, so they append.
  const std::vector<std::tuple<size_t, size_t, size_t, bool>> cases = {
      {0, 0, 3, true}, {10, 10, 0, false}, {50, 1, 1, true}, {50, 5, 5, false},
      {200, 30, 2, true}, {200, 0, 40, false},
  };
  for (const auto& [size, removed, count, above] : cases) {
    PositionList list = random_entries(random, size, 500);
    std::sort(list.begin(), list.end());
    PositionList gone(list.begin(), list.begin() + ptrdiff_t(removed));
    std::shuffle(gone.begin(), gone.end(), random);
    PositionList added = random_entries(random, count, 500);
    if (above) {
      for (auto& entry : added) entry.first += 1000;
    }
    PositionList expected(list.begin() + ptrdiff_t(removed), list.end());
    expected.insert(expected.end(), added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    replace_positions(list, gone, added);
    EXPECT_EQ(list, expected) << size << " - " << removed << " + " << count;
  }
}

TEST(PositionListTest, ShiftsPositionsPastAReplacedRange) {
  // Records [2, 4) replaced by three others (d = 5), by none (d = 2), and
  // three inserted at 2 (b = a).
  const PositionList list = {{1, 0}, {2, 2}, {3, 4}, {4, 3}, {5, 6}, {6, 1}};
  const std::vector<std::tuple<size_t, size_t, size_t, PositionList, size_t>> cases = {
      // Two dropped, two moved, one written to its new place in the list.
      {2, 4, 5, {{1, 0}, {3, 5}, {5, 7}, {6, 1}}, 5},
      {2, 4, 2, {{1, 0}, {3, 2}, {5, 4}, {6, 1}}, 5},
      {2, 2, 5, {{1, 0}, {2, 5}, {3, 7}, {4, 6}, {5, 9}, {6, 1}}, 4},
      {2, 2, 2, list, 0},
  };
  for (const auto& [a, b, d, expected, written] : cases) {
    PositionList shifted = list;
    EXPECT_EQ(shift_positions(shifted, a, b, d), written) << a << " " << b << " " << d;
    EXPECT_EQ(shifted, expected) << a << " " << b << " " << d;
  }
}

}  // namespace
}  // namespace quarn::py
