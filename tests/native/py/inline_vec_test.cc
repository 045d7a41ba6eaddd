// The inline list and the shared pointer behind owner paths and scope
// bindings: growth past the inline places, moves and clones keep every
// element, and shared objects die with their last reference.
#include "py/inline_vec.hh"
#include "py/shared.hh"

#include <gtest/gtest.h>

#include <string>

namespace quarn::py {
namespace {

using Strings = InlineVec<std::string, 2>;

Strings make(int count) {
  Strings list;
  for (int i = 0; i < count; ++i) EXPECT_TRUE(list.try_push_back("item " + std::to_string(i)));
  return list;
}

void expect_items(const Strings& list, int count) {
  ASSERT_EQ(list.size(), size_t(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(list[size_t(i)], "item " + std::to_string(i));
}

class InlineVecTest : public testing::TestWithParam<int> {};

TEST_P(InlineVecTest, GrowsMovesAndClones) {
  int count = GetParam();
  Strings list = make(count);
  expect_items(list, count);
  EXPECT_EQ(list.is_inline(), count <= 2);

  Strings moved = std::move(list);
  expect_items(moved, count);
  EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty and usable
  EXPECT_TRUE(list.try_push_back("again"));
  EXPECT_EQ(list.size(), 1u);

  Strings assigned = make(3);
  assigned = std::move(moved);
  expect_items(assigned, count);

  Strings clone;
  ASSERT_TRUE(clone.try_push_back("stale"));
  ASSERT_TRUE(assigned.try_clone_into(clone));
  expect_items(clone, count);
  expect_items(assigned, count);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InlineVecTest, testing::Values(0, 1, 2, 3, 5, 17));

struct Counted : RefCounted {
  explicit Counted(int* alive) : alive(alive) { ++*alive; }
  ~Counted() { --*alive; }
  int* alive;
};

TEST(SharedTest, LastReferenceDestroys) {
  int alive = 0;
  {
    auto first = Shared<Counted>::try_make(&alive);
    ASSERT_TRUE(first);
    EXPECT_EQ(alive, 1);
    Shared<Counted> second = first;
    EXPECT_TRUE(second.same(first));
    EXPECT_EQ(first.use_count(), 2u);
    InlineVec<Shared<Counted>, 1> list;
    ASSERT_TRUE(list.try_push_back(first));
    ASSERT_TRUE(list.try_push_back(second));  // moves to the heap
    EXPECT_EQ(first.use_count(), 4u);
    list.clear();
    EXPECT_EQ(first.use_count(), 2u);
    EXPECT_FALSE(second.same(Shared<Counted>::try_make(&alive)));
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace quarn::py
