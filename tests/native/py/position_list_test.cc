// Position lists of the owner registry: a key's entries are found as a run,
// at either end of the list, between others, or not at all.
#include "py/position_list.hh"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace quarn::py {
namespace {

TEST(PositionListTest, FindsTheRunOfAKey) {
  const PositionList list = {{1, 8}, {5, 0}, {5, 1}, {5, 4}, {7, 9}, {9, 2}, {10, 7}};
  // (key, first entry's index, entries)
  const std::vector<std::tuple<uint64_t, size_t, size_t>> cases = {
      {1, 0, 1}, {5, 1, 3}, {7, 4, 1}, {10, 6, 1}, {0, 0, 0}, {6, 4, 0}, {11, 7, 0},
  };
  for (const auto& [key, at, count] : cases) {
    auto [first, last] = positions_of(list, key);
    EXPECT_EQ(size_t(first - list.begin()), at) << key;
    EXPECT_EQ(size_t(last - first), count) << key;
  }
  auto [none, end] = positions_of(PositionList{}, 3);
  EXPECT_EQ(none, end);
}

}  // namespace
}  // namespace quarn::py
