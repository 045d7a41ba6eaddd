// The inline list and the shared pointer behind owner paths and scope
// bindings: growth past the inline places, moves and clones keep every
// element, and shared objects die with their last reference.
#include "py/inline_vec.hh"
#include "py/shared.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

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

// Trivially copyable elements move inline lists as whole buffers (owner
// paths are moved so along a registry): each move keeps exactly the
// source's elements, and leaves the source empty and usable.
struct Pair {
  uint64_t kind = 0, value = 0;
  friend bool operator==(const Pair&, const Pair&) = default;
};
using Pairs = InlineVec<Pair, 3>;

Pairs make_pairs(int count, uint64_t base) {
  Pairs list;
  for (int i = 0; i < count; ++i) EXPECT_TRUE(list.try_push_back(Pair{base, base + uint64_t(i)}));
  return list;
}

void expect_pairs(const Pairs& list, int count, uint64_t base) {
  ASSERT_EQ(list.size(), size_t(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(list[size_t(i)], (Pair{base, base + uint64_t(i)}));
}

class TrivialInlineVecTest : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TrivialInlineVecTest, MovesKeepTheSourceElementsOnly) {
  const auto [count, target] = GetParam();
  Pairs list = make_pairs(count, 100);
  Pairs moved = std::move(list);
  expect_pairs(moved, count, 100);
  EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty and usable
  ASSERT_TRUE(list.try_push_back(Pair{7, 7}));
  expect_pairs(list, 1, 7);

  // Onto a list holding more, fewer or as many elements, inline or not.
  Pairs assigned = make_pairs(target, 900);
  assigned = std::move(moved);
  expect_pairs(assigned, count, 100);
  EXPECT_EQ(assigned.is_inline(), count <= 3);
  EXPECT_TRUE(moved.empty());  // NOLINT
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(moved.try_push_back(Pair{5, 5 + uint64_t(i)}));
  expect_pairs(moved, 4, 5);
  expect_pairs(assigned, count, 100);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrivialInlineVecTest,
                         testing::Values(std::pair{0, 2}, std::pair{1, 3}, std::pair{2, 0}, std::pair{3, 1},
                                         std::pair{3, 5}, std::pair{4, 2}, std::pair{9, 6}));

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

// Move assignment releases what the target held (destroying it with its
// last reference), takes the source's object and leaves the source null.
TEST(SharedTest, MoveAssignmentReleasesTheTargetsObject) {
  struct Case {
    const char* name;
    bool source_null, target_null, target_shared;
  };
  const Case cases[] = {
      {"into null", false, true, false},
      {"over a sole reference", false, false, false},
      {"over a shared reference", false, false, true},
      {"null over a sole reference", true, false, false},
      {"null into null", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int alive = 0;
    {
      Shared<Counted> source = c.source_null ? Shared<Counted>() : Shared<Counted>::try_make(&alive);
      Shared<Counted> target = c.target_null ? Shared<Counted>() : Shared<Counted>::try_make(&alive);
      Shared<Counted> other_holder = c.target_shared ? target : Shared<Counted>();
      Shared<Counted> source_view = source;
      const int before = alive;
      target = std::move(source);
      EXPECT_FALSE(source);  // NOLINT: moved-from is null
      EXPECT_TRUE(target.same(source_view));
      const bool target_dies = !c.target_null && !c.target_shared;
      EXPECT_EQ(alive, before - (target_dies ? 1 : 0));
      EXPECT_EQ(other_holder.use_count(), c.target_shared ? 1u : 0u);
      EXPECT_EQ(target.use_count(), c.source_null ? 0u : 2u);
      // A self-move keeps the object.
      Shared<Counted>& self = target;
      target = std::move(self);
      EXPECT_TRUE(target.same(source_view));
    }
    EXPECT_EQ(alive, 0);
  }
}

}  // namespace
}  // namespace quarn::py
