/*
 * Checks a list of relationships whose copies share entries until one of them is changed. A table
 * of change functions is run on copies, and each copy is then held against its original by value
 * and by shared entries. Further tests cover equality, the counts of shared entries at both ends
 * of two lists, and the order in which erase_if calls its predicate. The lists mostly come from
 * one helper that numbers ids from rId1, so expected ids and counts can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "opc/relationship_list.hh"

namespace quarn::opc {
namespace {

// Every call builds new entries, so two lists made with the same count are equal in value but
// share nothing; the equality and shared-ends tests rely on that. A count of 2 gives rId1 for
// slides/slide1.xml and rId2 for slides/slide2.xml, and 0 gives an empty list.
RelationshipList relationship_list_of(int count) {
  std::vector<Relationship> values;
  for (int i = 1; i <= count; ++i) {
    values.push_back({"rId" + std::to_string(i), "t", "slides/slide" + std::to_string(i) + ".xml", std::nullopt});
  }
  return RelationshipList(std::move(values));
}

std::vector<std::string> relationship_list_ids(const RelationshipList& list) {
  std::vector<std::string> out;
  for (const Relationship& r : list) out.push_back(r.id);
  return out;
}

// Each change made to a copy: the copy shows it, the original does not, and
// the entries the change left alone are still the original's own entries.
TEST(RelationshipList, ChangesToACopyLeaveTheOriginal) {
  struct Row {
    const char* name;
    std::function<void(RelationshipList&)> change;
    std::vector<std::string> ids;
    std::size_t shared;  // entries of the copy that are the original's
  };
  const Row rows[] = {
      {"push_back", [](RelationshipList& l) { l.push_back({"rId9", "t", "x", std::nullopt}); },
       {"rId1", "rId2", "rId3", "rId9"}, 3},
      {"erase middle", [](RelationshipList& l) { l.erase(l.begin() + 1); }, {"rId1", "rId3"}, 2},
      {"insert", [](RelationshipList& l) { l.insert(0, {"rId0", "t", "x", std::nullopt}); },
       {"rId0", "rId1", "rId2", "rId3"}, 3},
      {"erase_if", [](RelationshipList& l) { l.erase_if([](const Relationship& r) { return r.id != "rId2"; }); },
       {"rId2"}, 1},
      {"edit", [](RelationshipList& l) { l.edit(1).id = "rId7"; }, {"rId1", "rId7", "rId3"}, 2},
      {"edit_each, one changed",
       [](RelationshipList& l) {
         // The callback is run over the whole list but alters rId3 alone. The expected shared
         // count of 2 means that entries the callback leaves as they were must stay shared.
         l.edit_each([](Relationship& r) {
           if (r.id == "rId3") r.target = "elsewhere.xml";
         });
       },
       {"rId1", "rId2", "rId3"}, 2},
      {"pop_back", [](RelationshipList& l) { l.pop_back(); }, {"rId1", "rId2"}, 2},
      {"clear", [](RelationshipList& l) { l.clear(); }, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RelationshipList original = relationship_list_of(3);
    // Rebuilt from plain values instead of copied, so a change that leaked into the original
    // through shared entries could not reach this list too and hide itself.
    const RelationshipList before = RelationshipList(original.values());
    RelationshipList copy = original;
    // Without this check the opposite one after the change would prove nothing, since the two
    // lists might not have shared to begin with.
    EXPECT_TRUE(copy.shares(original));
    row.change(copy);
    EXPECT_FALSE(copy.shares(original));
    EXPECT_EQ(relationship_list_ids(copy), row.ids);
    EXPECT_EQ(original, before);
    EXPECT_EQ(original[2].target, "slides/slide3.xml");
    std::size_t shared = 0;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      // All pairs are tried because insert and erase shift entries: after the insert at 0, the
      // entry at index 0 of the original sits at index 1 of the copy.
      for (std::size_t j = 0; j < original.size(); ++j) shared += copy.entry(i) == original.entry(j) ? 1 : 0;
    }
    EXPECT_EQ(shared, row.shared);
  }
}

TEST(RelationshipList, EqualityByIdentityThenValue) {
  const RelationshipList a = relationship_list_of(3);
  const RelationshipList same_values = relationship_list_of(3);
  RelationshipList changed = a;
  changed.edit(2).target_mode = "External";
  RelationshipList shorter = a;
  shorter.pop_back();
  EXPECT_EQ(a, a);
  EXPECT_EQ(a, same_values);
  EXPECT_NE(a, changed);
  EXPECT_NE(a, shorter);
  // Shared entries are not compared by value; distinct ones are.
  const RelationshipListWork start = relationship_list_work();
  RelationshipList appended = a;
  appended.push_back({"rId4", "t", "x", std::nullopt});
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(RelationshipList::same_entry(a, i, appended, i));
  EXPECT_EQ(relationship_list_work().entries_compared, start.entries_compared);
  // The two lists were built apart, so this pair has equal contents but is not shared. It has to
  // be compared by value, which raises the counter by exactly one.
  EXPECT_TRUE(RelationshipList::same_entry(a, 0, same_values, 0));
  EXPECT_EQ(relationship_list_work().entries_compared, start.entries_compared + 1);
  EXPECT_FALSE(RelationshipList::same_entry(a, 2, changed, 2));
}

// The entries two lists share at either end are counted by identity, the
// back only among those the front left, so an edit's change lies between.
TEST(RelationshipList, SharedEndsCountIdentityAroundTheChange) {
  const RelationshipList base = relationship_list_of(5);
  struct Row {
    const char* name;
    std::function<RelationshipList()> make;
    std::size_t front;
    std::size_t back;
  };
  // For the same list the front takes all 5 entries and leaves none for the back, hence 5 and 0.
  // Editing index 2 of 5 leaves indexes 0 and 1 in front and 3 and 4 behind. Erasing the first
  // entry shifts the rest, so nothing matches from the front and 4 match from the back.
  const Row rows[] = {
      {"the same list", [&] { return base; }, 5, 0},
      {"an entry added at the end", [&] { RelationshipList l = base; l.push_back({"rId9", "t", "x", std::nullopt}); return l; }, 5, 0},
      {"the middle entry edited", [&] { RelationshipList l = base; l.edit(2).target = "y"; return l; }, 2, 2},
      {"the first entry erased", [&] { RelationshipList l = base; l.erase_if([](const Relationship& r) { return r.id == "rId1"; }); return l; }, 0, 4},
      {"equal values, no shared entry", [] { return relationship_list_of(5); }, 0, 0},
      {"empty", [] { return RelationshipList(); }, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RelationshipList other = row.make();
    const auto ends = RelationshipList::shared_ends(base, other);
    EXPECT_EQ(ends.front, row.front);
    EXPECT_EQ(ends.back, row.back);
    // The counts may not depend on which list comes first, even when the lengths differ, as with 5
    // entries against 6.
    const auto reversed = RelationshipList::shared_ends(other, base);
    EXPECT_EQ(reversed.front, row.front);
    EXPECT_EQ(reversed.back, row.back);
  }
}

// erase_if visits in order, as std::erase_if does, for predicates that note
// what they drop.
TEST(RelationshipList, EraseIfVisitsInOrder) {
  RelationshipList list = relationship_list_of(5);
  std::vector<std::string> seen;
  const std::size_t removed = list.erase_if([&](const Relationship& r) {
    seen.push_back(r.id);
    return r.id == "rId2" || r.id == "rId5";
  });
  EXPECT_EQ(removed, 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"rId1", "rId2", "rId3", "rId4", "rId5"}));
  EXPECT_EQ(relationship_list_ids(list), (std::vector<std::string>{"rId1", "rId3", "rId4"}));
}

}  // namespace
}  // namespace quarn::opc
