/*
 * Checks how relationship ids are numbered and how a RelationshipSet is edited and searched. The
 * set carries next_id, the number the next allocation tries first; next_id_after derives it from a
 * list that was read, and adding or replacing a relationship moves it on. Allocation walks forward
 * from that counter past ids in use and does not turn back to fill gaps. Numbers have 32 bits, and
 * the step after the largest leads to 1, not 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "opc/relationships.hh"

namespace quarn::opc {
namespace {

constexpr std::string_view kRelationshipIdsImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kRelationshipIdsLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "slideLayout";

// The counter is passed in and not derived from the ids, so a test can set up a counter that
// points at an id already taken.
RelationshipSet set_with_ids(std::vector<std::string> ids, std::uint32_t next) {
  RelationshipSet set;
  for (auto& id : ids) set.relationships.push_back({id, std::string(kRelationshipIdsImage), "x.png", {}});
  set.next_id = next;
  return set;
}

TEST(RelationshipIdNumber, Table) {
  struct Row {
    const char* id;
    std::optional<std::uint32_t> number;
  };
  // The prefix is matched with its case, then one plus sign may follow, then digits to the end.
  // Leading zeros do not count against the range, so a long id can still be 1, while 4294967296 is
  // one too large for 32 bits. rId0 has the number 0, which is not the same as having none.
  const Row rows[] = {
      {"rId7", 7},          {"rId007", 7},        {"rId+7", 7},
      {"rId0", 0},          {"rId4294967295", 4294967295u},
      {"rId00000000000000000001", 1},             {"rId", std::nullopt},
      {"rId+", std::nullopt},                     {"rId-1", std::nullopt},
      {"rid7", std::nullopt},                     {"rId7a", std::nullopt},
      {"rId++7", std::nullopt},                   {"rId 7", std::nullopt},
      {"rId4294967296", std::nullopt},            {"rId99999999999999999999", std::nullopt},
      {"image1", std::nullopt},                   {"", std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(relationship_id_number(row.id), row.number) << row.id;
}

TEST(RelationshipIdNumber, SuccessorWrapsToOne) {
  EXPECT_EQ(successor_id_number(0), 1u);
  EXPECT_EQ(successor_id_number(41), 42u);
  EXPECT_EQ(successor_id_number(4294967295u), 1u);
}

TEST(RelationshipIdNumber, CounterAfterReadList) {
  EXPECT_EQ(next_id_after(set_with_ids({"rId2", "rId5"}, 0).relationships), 6u);
  // Ids without a number are passed over, and a list with none that counts starts at 1. A set
  // created empty starts at 0 instead, as the allocation table shows.
  EXPECT_EQ(next_id_after(set_with_ids({"image1", "rIdX"}, 0).relationships), 1u);
  EXPECT_EQ(next_id_after(set_with_ids({}, 0).relationships), 1u);
  // The successor of the largest number wraps, so the counter may be lower than a number in the
  // list.
  EXPECT_EQ(next_id_after(set_with_ids({"rId4294967295"}, 0).relationships), 1u);
}

TEST(NextRelationshipId, AllocationTable) {
  struct Row {
    const char* name;
    std::vector<std::string> ids;
    std::uint32_t next;
    std::vector<std::string> allocated;  // successive allocations
    std::uint32_t next_after;
  };
  // With rId2 and rId3 taken and the counter at 2, the walk passes both, hands out rId4 and leaves
  // 5. With the counter at the maximum and that id taken, it goes on to rId1 and leaves 2; in an
  // empty set the maximum itself is handed out first. "RID1" does not block "rId1", since ids are
  // compared with their case.
  const Row rows[] = {
      {"created_empty_starts_at_zero", {}, 0, {"rId0", "rId1"}, 2},
      {"read_part_continues", {"rId2", "rId5"}, 6, {"rId6", "rId7"}, 8},
      {"skips_taken_ids", {"rId2", "rId3"}, 2, {"rId4"}, 5},
      {"gaps_not_filled", {"rId1", "rId3"}, 4, {"rId4"}, 5},
      {"case_matters", {"RID1"}, 1, {"rId1"}, 2},
      {"wraps_past_max_to_one", {"rId4294967295"}, 4294967295u, {"rId1"}, 2},
      {"empty_set_at_max", {}, 4294967295u, {"rId4294967295", "rId1"}, 2},
  };
  for (const Row& row : rows) {
    RelationshipSet set = set_with_ids(row.ids, row.next);
    for (const std::string& want : row.allocated) {
      std::string id = add_relationship(set, kRelationshipIdsLayout, "t.xml");
      EXPECT_EQ(id, want) << row.name;
    }
    EXPECT_EQ(set.next_id, row.next_after) << row.name;

    // The overload for bulk callers walks the same way.
    RelationshipSet bulk = set_with_ids(row.ids, row.next);
    // The caller keeps this index of ids. After each allocation it appends the relationship and
    // enters the id itself, so that a later walk finds the id taken; the counter is moved by the
    // call.
    std::unordered_set<std::string> in_use(row.ids.begin(), row.ids.end());
    for (const std::string& want : row.allocated) {
      std::string id = next_relationship_id(bulk, in_use);
      EXPECT_EQ(id, want) << row.name << " (indexed)";
      bulk.relationships.push_back({id, "t", "x", {}});
      in_use.insert(id);
    }
    EXPECT_EQ(bulk.next_id, row.next_after) << row.name << " (indexed)";
  }
}

TEST(RelationshipSetOps, AddAppendsInternalAndExternal) {
  RelationshipSet set = set_with_ids({"rId1"}, 2);
  EXPECT_EQ(add_relationship(set, kRelationshipIdsLayout, "../slideLayouts/slideLayout1.xml"), "rId2");
  EXPECT_EQ(add_external_relationship(set, kRelationshipIdsImage, "https://example.com/a.png"),
            "rId3");
  ASSERT_EQ(set.relationships.size(), 3u);
  // An internal relationship has no target mode at all, where the external one below says
  // "External".
  EXPECT_EQ(set.relationships[1],
            (Relationship{"rId2", std::string(kRelationshipIdsLayout),
                          "../slideLayouts/slideLayout1.xml", std::nullopt}));
  EXPECT_EQ(set.relationships[2],
            (Relationship{"rId3", std::string(kRelationshipIdsImage), "https://example.com/a.png",
                          "External"}));
  EXPECT_EQ(set.source, nullptr);
}

TEST(RelationshipSetOps, ReplaceByIdMovesToEndAndBumpsCounter) {
  struct Row {
    const char* id;
    std::uint32_t next_after;
  };
  // The set holds rId1 to rId3 with the counter at 4. A number at or past the counter moves it to
  // its successor: rId4 gives 5, rId9 gives 10 and the maximum wraps to 1. rId2 lies below it and
  // image7 has no number, so both leave 4.
  const Row rows[] = {{"rId9", 10}, {"rId2", 4}, {"rId4", 5},
                      {"rId4294967295", 1}, {"image7", 4}};
  for (const Row& row : rows) {
    RelationshipSet set = set_with_ids({"rId1", "rId2", "rId3"}, 4);
    // This matters to the row for rId2: the old target mode must not survive, because the entry is
    // replaced as a whole and not merged.
    set.relationships.edit(1).target_mode = "External";
    replace_relationship_by_id(set, row.id, kRelationshipIdsLayout, "new.xml");
    EXPECT_EQ(set.next_id, row.next_after) << row.id;
    // An id the set did not hold is appended in the same way, so the call also serves to add one.
    EXPECT_EQ(set.relationships.back(),
              (Relationship{row.id, std::string(kRelationshipIdsLayout), "new.xml", std::nullopt}))
        << row.id;
  }
  // With a repeated id both old entries go and a single new one is put at the end.
  RelationshipSet set = set_with_ids({"rId1", "rId2", "rId2", "rId3"}, 4);
  replace_relationship_by_id(set, "rId2", kRelationshipIdsLayout, "new.xml");
  std::vector<std::string> ids;
  for (auto& r : set.relationships) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"rId1", "rId3", "rId2"}));
}

TEST(RelationshipSetOps, Finders) {
  RelationshipSet set = set_with_ids({"rId1", "rId2"}, 3);
  set.relationships.edit(1).rel_type = kRelationshipIdsLayout;
  add_relationship(set, kRelationshipIdsLayout, "second.xml");
  // The finders return pointers into the list, not copies, and null when nothing matches; the id
  // is compared with its case.
  EXPECT_EQ(find_relationship_by_id(set.relationships, "rId2"), &set.relationships[1]);
  EXPECT_EQ(find_relationship_by_id(set.relationships, "RID2"), nullptr);
  // Two relationships have this type by now, and the first in list order is returned.
  EXPECT_EQ(find_relationship_by_type(set.relationships, kRelationshipIdsLayout), &set.relationships[1]);
  EXPECT_EQ(find_relationship_by_type(set.relationships, "nope"), nullptr);
  auto layouts = relationships_of_type(set.relationships, kRelationshipIdsLayout);
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(layouts[1]->target, "second.xml");
  EXPECT_TRUE(relationships_of_type(set.relationships, "nope").empty());
}

TEST(RelationshipSetOps, ExternalIgnoresCaseOfTargetMode) {
  // The whole word has to match, so "Externals" is not external. An empty mode and an absent one
  // both count as internal.
  const std::pair<std::optional<std::string>, bool> rows[] = {
      {"External", true}, {"EXTERNAL", true}, {"external", true},
      {"Internal", false}, {"Externals", false}, {"", false}, {std::nullopt, false}};
  for (const auto& [mode, external] : rows) {
    Relationship rel{"rId1", "t", "x", mode};
    EXPECT_EQ(relationship_is_external(rel), external) << mode.value_or("(absent)");
  }
}

}  // namespace
}  // namespace quarn::opc
