// The repeated-Id check of an edited relationship list, which compares only
// the entries the edit changed with the rest, answers what checking every
// Id answers, for lists edited the ways commits edit them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/read_back.hh"

namespace quarn::core {
namespace {

// The target's number defaults to 0, so entries added by the edits below differ from the generated
// ones in their target too. The check looks at Ids, and a repeated Id counts even where the
// targets differ.
opc::Relationship repeated_ids_rel(const std::string& id, int n = 0) {
  return {id, "urn:type", "slides/slide" + std::to_string(n) + ".xml", std::nullopt};
}

// Ids start at 1 while positions start at 0, so position i holds rId(i+1): position 17 is rId18,
// position 39 is rId40. The edits below rely on this offset.
opc::RelationshipList repeated_ids_list(int count) {
  opc::RelationshipList list;
  for (int i = 1; i <= count; ++i) list.push_back(repeated_ids_rel("rId" + std::to_string(i), i));
  return list;
}

bool every_id_once(const opc::RelationshipList& list) {
  std::set<std::string> seen;
  for (const opc::Relationship& rel : list) {
    // insert reports false in second when the Id was already there, so the first repeat ends the
    // scan. An empty list passes.
    if (!seen.insert(rel.id).second) return false;
  }
  return true;
}

TEST(RepeatedIds, EditedListCheckedAsEveryIdWouldBe) {
  struct Case {
    const char* what;
    int count;
    std::function<void(opc::RelationshipList&)> edit;
    bool unique;
  };
  const std::vector<Case> cases = {
      {"nothing changed", 40, [](opc::RelationshipList&) {}, true},
      {"appended, a fresh Id", 40, [](opc::RelationshipList& l) { l.push_back(repeated_ids_rel("rId41")); }, true},
      {"appended, the first's Id", 40, [](opc::RelationshipList& l) { l.push_back(repeated_ids_rel("rId1")); },
       false},
      {"appended, the last's Id", 40, [](opc::RelationshipList& l) { l.push_back(repeated_ids_rel("rId40")); },
       false},
      {"inserted in the middle, a kept Id", 40,
       [](opc::RelationshipList& l) { l.insert(20, repeated_ids_rel("rId33")); }, false},
      {"inserted at the front, a fresh Id", 40,
       [](opc::RelationshipList& l) { l.insert(0, repeated_ids_rel("rId99")); }, true},
      {"inserted at the front, the last's Id", 40,
       [](opc::RelationshipList& l) { l.insert(0, repeated_ids_rel("rId40")); }, false},
      {"two appended with one Id", 40,
       [](opc::RelationshipList& l) {
         // rId50 is not among the 40 kept entries. The repeat lies wholly between the two new
         // ones, so comparing new entries with kept ones alone would miss it.
         l.push_back(repeated_ids_rel("rId50"));
         l.push_back(repeated_ids_rel("rId50"));
       },
       false},
      {"removed in the middle", 40, [](opc::RelationshipList& l) { l.erase(17, 18); }, true},
      {"removed, and one appended with the removed Id", 40,
       [](opc::RelationshipList& l) {
         // The range is half open: it removes position 17 only, which is rId18.
         l.erase(17, 18);
         // rId18 is free again after the erase, so an answer taken from the list before the edit
         // would wrongly call this a repeat.
         l.push_back(repeated_ids_rel("rId18"));
       },
       true},
      {"one edited in place to another's Id", 40, [](opc::RelationshipList& l) { l.edit(10).id = "rId30"; },
       false},
      {"one edited in place to a fresh Id", 40, [](opc::RelationshipList& l) { l.edit(10).id = "rId70"; }, true},
      {"the only entry replaced", 1, [](opc::RelationshipList& l) { l.edit(0).id = "rId9"; }, true},
      {"all removed", 5, [](opc::RelationshipList& l) { l.clear(); }, true},
      {"first added to an empty list", 0, [](opc::RelationshipList& l) { l.push_back(repeated_ids_rel("rId1")); },
       true},
      {"moved by one, so two places change", 40,
       [](opc::RelationshipList& l) {
         // Copied out first, since the erase below removes the entry it is read from.
         opc::Relationship moved = l[12];
         l.erase(12, 13);
         // After the erase position 12 holds rId14, so inserting at 13 puts rId13 right behind it.
         // The two have changed places and the set of Ids is the same.
         l.insert(13, moved);
       },
       true},
      {"every entry rewritten, a repeat among them", 40,
       [](opc::RelationshipList& l) {
         // With every target changed, no entry equals its old self, so the check has no unchanged
         // entries to lean on.
         l.edit_each([](opc::Relationship& r) { r.target += "x"; });
         // Position 39 held rId40; rId2 is still at position 1.
         l.edit(39).id = "rId2";
       },
       false},
      {"every entry rewritten, none repeated", 40,
       [](opc::RelationshipList& l) { l.edit_each([](opc::Relationship& r) { r.target += "x"; }); }, true},
      {"many appended, the last a repeat", 40,
       [](opc::RelationshipList& l) {
         // rId100 to rId119 are all fresh, so only the final rId3, which repeats position 2, makes
         // the list fail.
         for (int i = 0; i < 20; ++i) l.push_back(repeated_ids_rel("rId" + std::to_string(100 + i)));
         l.push_back(repeated_ids_rel("rId3"));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const opc::RelationshipList before = repeated_ids_list(c.count);
    // The edit works on a copy, because the check needs the list as it was before the edit as
    // well.
    opc::RelationshipList now = before;
    c.edit(now);
    // The plain scan has to agree with the table first. A wrong expectation then stops the test
    // here and is not blamed on the check being tested.
    ASSERT_EQ(every_id_once(now), c.unique);
    EXPECT_EQ(ids_unique_after_edit(before, now), c.unique);
  }
}

}  // namespace
}  // namespace quarn::core
