#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/part_index.hh"
#include "core/presentation.hh"
#include "core/shared_entries.hh"
#include "opc/bytes.hh"
#include "opc/package.hh"

namespace quarn::core {
namespace {

using Entries = SharedEntries<std::string>;

template <class List>
std::vector<std::string> values(const List& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// For each entry of `list`, the index of the very entry of `original` it
// is (-1 when it is an entry of its own).
template <class List>
std::vector<int> identities(const List& list, const List& original) {
  std::vector<int> out;
  for (size_t i = 0; i < list.size(); ++i) {
    int found = -1;
    for (size_t j = 0; j < original.size(); ++j) {
      if (list.same_entry(i, original, j)) found = int(j);
    }
    out.push_back(found);
  }
  return out;
}

template <class List>
void expect_changes_to_stay_in_the_list_made() {
  const List original(std::vector<std::string>{"a", "b", "c", "d", "e"});
  struct Case {
    const char* name;
    void (*edit)(List&);
    std::vector<std::string> values;
    std::vector<int> identities;
  };
  const Case cases[] = {
      {"untouched", [](List&) {}, {"a", "b", "c", "d", "e"}, {0, 1, 2, 3, 4}},
      {"write one", [](List& l) { l[2] += "!"; }, {"a", "b", "c!", "d", "e"}, {0, 1, -1, 3, 4}},
      {"front and back", [](List& l) { l.front() = "A"; l.back() = "E"; },
       {"A", "b", "c", "d", "E"}, {-1, 1, 2, 3, -1}},
      {"writable iterator at one entry", [](List& l) { *(l.begin() + 3) = "D"; },
       {"a", "b", "c", "D", "e"}, {0, 1, 2, -1, 4}},
      {"insert", [](List& l) { l.insert(l.cbegin() + 1, "x"); },
       {"a", "x", "b", "c", "d", "e"}, {0, -1, 1, 2, 3, 4}},
      {"erase one", [](List& l) { l.erase(l.cbegin() + 1); }, {"a", "c", "d", "e"}, {0, 2, 3, 4}},
      {"erase a range", [](List& l) { l.erase(l.cbegin() + 1, l.cbegin() + 4); }, {"a", "e"}, {0, 4}},
      {"push and pop", [](List& l) { l.pop_back(); l.push_back("z"); },
       {"a", "b", "c", "d", "z"}, {0, 1, 2, 3, -1}},
      {"move first to last", [](List& l) { l.move_entry(0, 4); },
       {"b", "c", "d", "e", "a"}, {1, 2, 3, 4, 0}},
      {"move last to first", [](List& l) { l.move_entry(4, 0); },
       {"e", "a", "b", "c", "d"}, {4, 0, 1, 2, 3}},
      {"move forward in the middle", [](List& l) { l.move_entry(1, 3); },
       {"a", "c", "d", "b", "e"}, {0, 2, 3, 1, 4}},
      {"move back in the middle", [](List& l) { l.move_entry(3, 1); },
       {"a", "d", "b", "c", "e"}, {0, 3, 1, 2, 4}},
      {"move to itself", [](List& l) { l.move_entry(2, 2); },
       {"a", "b", "c", "d", "e"}, {0, 1, 2, 3, 4}},
      {"move, then write the moved entry", [](List& l) { l.move_entry(0, 2); l[2] = "a2"; },
       {"b", "c", "a2", "d", "e"}, {1, 2, -1, 3, 4}},
      {"clear", [](List& l) { l.clear(); }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List copy = original;
    c.edit(copy);
    EXPECT_EQ(values(copy), c.values);
    EXPECT_EQ(identities(copy, original), c.identities);
    // The list copied from is as it was, entry for entry.
    EXPECT_EQ(values(original), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(identities(original, original), (std::vector<int>{0, 1, 2, 3, 4}));
  }
}

TEST(SharedEntries, ChangesStayInTheListMade) {
  expect_changes_to_stay_in_the_list_made<Entries>();
  // Blocks of two entries: edits that cross blocks, and a last block part
  // full.
  expect_changes_to_stay_in_the_list_made<SharedEntries<std::string, 2>>();
}

// A write to one entry of a copied list copies that entry's block of
// pointers alone; the other blocks stay shared and are told to be so
// without reading their entries. Edits that shift entries lay out afresh
// only the blocks from the first place they change.
TEST(SharedEntries, CopiesShareBlocksAnEditLeavesAlone) {
  using Blocks = SharedEntries<std::string, 4>;
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("e" + std::to_string(i));
  const Blocks original(names);
  const auto blocks_copied = [] { return shared_entry_blocks_copied(); };

  Blocks copy = original;
  auto before = blocks_copied();
  copy[5] += "!";
  EXPECT_EQ(blocks_copied() - before, 1u);
  copy[6] += "!";  // the block is this list's own now
  EXPECT_EQ(blocks_copied() - before, 1u);
  EXPECT_EQ(copy.same_entries_from(0, original), 4u);
  EXPECT_EQ(copy.same_entries_from(2, original), 2u);
  EXPECT_EQ(copy.same_entries_from(4, original), 1u);
  EXPECT_EQ(copy.same_entries_from(5, original), 0u);
  EXPECT_EQ(copy.same_entries_from(7, original), 1u);
  EXPECT_EQ(copy.same_entries_from(8, original), 2u);
  EXPECT_EQ(copy.same_entries_from(10, original), 0u);

  const auto named = [&](std::vector<std::string> head, std::initializer_list<const char*> tail) {
    for (const char* t : tail) head.push_back(t);
    return head;
  };
  const auto first = [&](size_t n) { return std::vector<std::string>(names.begin(), names.begin() + long(n)); };
  struct Case {
    const char* name;
    void (*edit)(Blocks&);
    std::vector<std::string> values;
    uint64_t blocks_copied;  // the shared blocks the edit copied or laid out afresh
    size_t front_shared;     // same_entries_from(0): 4 while the first block is still shared
  };
  const Case cases[] = {
      {"push_back on the last block", [](Blocks& l) { l.push_back("x"); l.push_back("y"); l.push_back("z"); },
       named(names, {"x", "y", "z"}), 1, 4},
      {"pop_back", [](Blocks& l) { l.pop_back(); }, first(9), 1, 4},
      {"insert in the last block", [](Blocks& l) { l.insert(l.cbegin() + 9, "x"); },
       named(first(9), {"x", "e9"}), 1, 4},
      {"insert in the second block", [](Blocks& l) { l.insert(l.cbegin() + 5, "x"); },
       named(first(5), {"x", "e5", "e6", "e7", "e8", "e9"}), 2, 4},
      {"erase in the first block", [](Blocks& l) { l.erase(l.cbegin() + 1); },
       named({"e0"}, {"e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"}), 3, 1},
      {"move within one block", [](Blocks& l) { l.move_entry(4, 7); },
       named(first(4), {"e5", "e6", "e7", "e4", "e8", "e9"}), 1, 4},
      {"move across two blocks", [](Blocks& l) { l.move_entry(9, 6); },
       named(first(6), {"e9", "e6", "e7", "e8"}), 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks edited = original;
    before = blocks_copied();
    c.edit(edited);
    EXPECT_EQ(blocks_copied() - before, c.blocks_copied);
    EXPECT_EQ(values(edited), c.values);
    EXPECT_EQ(values(original), names);
    EXPECT_EQ(edited.same_entries_from(0, original), c.front_shared);
  }
}

TEST(SharedEntries, ReadingSharesAndSoleHoldersWriteInPlace) {
  Entries list(std::vector<std::string>{"a", "b"});
  const std::string* first = &std::as_const(list)[0];
  list[0] = "A";  // nobody else holds it: no copy
  EXPECT_EQ(&std::as_const(list)[0], first);
  EXPECT_EQ(list[0], "A");

  const Entries copy = list;
  // Reading either list through const access copies nothing.
  size_t total = 0;
  for (const std::string& value : std::as_const(list)) total += value.size();
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(identities(list, copy), (std::vector<int>{0, 1}));
  // A writable walk takes every entry it reaches for writing.
  for (std::string& value : list) value += "+";
  EXPECT_EQ(values(list), (std::vector<std::string>{"A+", "b+"}));
  EXPECT_EQ(values(copy), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(identities(list, copy), (std::vector<int>{-1, -1}));
  // Once its own, writing it again copies nothing more.
  const std::string* own = &std::as_const(list)[1];
  list[1] = "B";
  EXPECT_EQ(&std::as_const(list)[1], own);

  Entries gathered;
  gathered.push_back_shared(copy, 1);
  gathered.push_back("new");
  gathered.push_back_shared(copy, 0);
  EXPECT_EQ(values(gathered), (std::vector<std::string>{"b", "new", "A"}));
  EXPECT_EQ(identities(gathered, copy), (std::vector<int>{1, -1, 0}));
  gathered[0] = "changed";
  EXPECT_EQ(copy[1], "b");
}

TEST(SharedEntries, AppendingARunSharesWholeBlocksWhereTheyLineUp) {
  using Blocks = SharedEntries<std::string, 4>;
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("e" + std::to_string(i));
  const Blocks source(names);
  struct Case {
    const char* name;
    size_t head;  // entries pushed anew before the run
    size_t first, count;
    uint64_t later_blocks_copied;  // by a push after the run
  };
  const Case cases[] = {
      {"the whole list", 0, 0, 10, 1},   // its last block is shared, so a push copies it
      {"two whole blocks", 0, 0, 8, 0},  // the push starts a block of its own
      {"a run that ends mid-block", 0, 0, 6, 0},
      {"a run from mid-block", 0, 5, 5, 0},  // laid out in blocks of its own
      {"out of line", 1, 2, 7, 0},
      {"in line after a head", 2, 6, 4, 1},
      {"nothing", 3, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks list;
    std::vector<std::string> expected;
    for (size_t k = 0; k < c.head; ++k) {
      list.push_back("h" + std::to_string(k));
      expected.push_back("h" + std::to_string(k));
    }
    list.append_shared(source, c.first, c.count);
    for (size_t k = 0; k < c.count; ++k) {
      expected.push_back(names[c.first + k]);
      EXPECT_TRUE(list.same_entry(c.head + k, source, c.first + k)) << k;
    }
    EXPECT_EQ(values(list), expected);
    // A run from the start shares the source's blocks themselves.
    if (c.head == 0 && c.first == 0) {
      EXPECT_EQ(list.same_entries_from(0, source), std::min<size_t>(c.count, 4));
    }
    const auto before = shared_entry_blocks_copied();
    list.push_back("tail");
    EXPECT_EQ(shared_entry_blocks_copied() - before, c.later_blocks_copied);
    expected.push_back("tail");
    EXPECT_EQ(values(list), expected);
    EXPECT_EQ(values(source), names);
  }
}

SlideEntry slide_named(std::string name) {
  SlideEntry entry;
  entry.part_name = std::move(name);
  return entry;
}

TEST(SharedEntries, SlideListClonesShareUntouchedEntries) {
  const SlideList committed(std::vector<SlideEntry>{
      slide_named("/ppt/slides/slide1.xml"), slide_named("/ppt/slides/slide2.xml"),
      slide_named("/ppt/slides/slide3.xml")});
  SlideList edited = committed;
  EXPECT_TRUE(edited.shares(committed));
  edited.mut()[1].part_name = "/ppt/slides/slide9.xml";
  edited.mut().move_entry(2, 0);
  EXPECT_FALSE(edited.shares(committed));
  ASSERT_EQ(edited.size(), 3u);
  EXPECT_EQ(edited[0].part_name, "/ppt/slides/slide3.xml");
  EXPECT_EQ(edited[1].part_name, "/ppt/slides/slide1.xml");
  EXPECT_EQ(edited[2].part_name, "/ppt/slides/slide9.xml");
  EXPECT_TRUE(edited->same_entry(0, *committed, 2));
  EXPECT_TRUE(edited->same_entry(1, *committed, 0));
  EXPECT_FALSE(edited->same_entry(2, *committed, 1));
  EXPECT_EQ(committed[1].part_name, "/ppt/slides/slide2.xml");
}

// Layered folded names answer every lookup as names folded afresh from the
// package do, or decline (null) where the changed keys alone cannot tell.
opc::OpcPackage small_package() {
  opc::OpcPackage package;
  for (const char* name : {"/ppt/presentation.xml", "/ppt/slides/slide1.xml", "/ppt/slides/Slide2.xml",
                           "/ppt/media/a.png", "/ppt/media/A.PNG", "/docProps/core.xml"}) {
    package.parts.insert_or_assign(name, opc::make_shared_bytes(std::string("bytes of ") + name));
  }
  for (const char* name : {"/ppt/presentation.xml", "/ppt/slides/slide1.xml", "/ppt/slides/Slide2.xml"}) {
    package.part_relationship_sets.insert_or_assign(name, opc::SharedRelationshipSet());
  }
  return package;
}

struct SharedEntriesEdit {
  std::vector<std::string> add_parts = {};
  std::vector<std::string> remove_parts = {};
  std::vector<std::string> change_parts = {};
  std::vector<std::string> add_sets = {};
  std::vector<std::string> remove_sets = {};
};

// Applies `edit` and returns the changed part and set keys.
std::pair<std::vector<std::string>, std::vector<std::string>> apply(opc::OpcPackage& package,
                                                                    const SharedEntriesEdit& edit) {
  std::vector<std::string> parts;
  std::vector<std::string> sets;
  for (const std::string& name : edit.add_parts) {
    package.parts.insert_or_assign(name, opc::make_shared_bytes("new " + name));
    parts.push_back(name);
  }
  for (const std::string& name : edit.change_parts) {
    package.parts.insert_or_assign(name, opc::make_shared_bytes("changed " + name));
    parts.push_back(name);
  }
  for (const std::string& name : edit.remove_parts) {
    package.parts.erase(name);
    parts.push_back(name);
  }
  for (const std::string& name : edit.add_sets) {
    package.part_relationship_sets.insert_or_assign(name, opc::SharedRelationshipSet());
    sets.push_back(name);
  }
  for (const std::string& name : edit.remove_sets) {
    package.part_relationship_sets.erase(name);
    sets.push_back(name);
  }
  return {parts, sets};
}

void expect_same_lookups(const opc::OpcPackage& package, const std::shared_ptr<const PartNames>& names,
                         const std::vector<std::string>& asked) {
  const PartIndex fresh(package);
  const PartIndex layered(package, names);
  for (const std::string& name : asked) {
    SCOPED_TRACE(name);
    const std::string* want = fresh.key(name);
    const std::string* got = layered.key(name);
    ASSERT_EQ(got == nullptr, want == nullptr);
    if (want != nullptr) {
      EXPECT_EQ(*got, *want);
    }
    EXPECT_EQ(layered.bytes(name), fresh.bytes(name));
    EXPECT_EQ(layered.relationships(name), fresh.relationships(name));
  }
}

std::vector<std::string> asked_names() {
  std::vector<std::string> out;
  for (std::string name :
       {"/ppt/presentation.xml", "/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml", "/ppt/slides/slide3.xml",
        "/ppt/media/a.png", "/ppt/media/b.png", "/docProps/core.xml", "/ppt/notesSlides/notesSlide1.xml"}) {
    out.push_back(name);
    std::string upper = name;
    for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    out.push_back(upper);
  }
  return out;
}

TEST(LayeredPartNames, AnswerAsNamesFoldedAfresh) {
  struct Case {
    const char* name;
    SharedEntriesEdit edit;
    bool layered;  // false: the layer declines and the names are folded afresh
  };
  const Case cases[] = {
      {"nothing changed", {}, true},
      {"bytes changed", {.change_parts = {"/ppt/slides/slide1.xml"}}, true},
      {"part and set added", {.add_parts = {"/ppt/slides/slide3.xml"}, .add_sets = {"/ppt/slides/slide3.xml"}},
       true},
      {"part added in capitals", {.add_parts = {"/PPT/NotesSlides/NotesSlide1.xml"}}, true},
      {"part and set removed",
       {.remove_parts = {"/ppt/slides/slide1.xml"}, .remove_sets = {"/ppt/slides/slide1.xml"}}, true},
      {"set removed, part kept", {.remove_sets = {"/ppt/slides/Slide2.xml"}}, true},
      {"both names of one fold removed", {.remove_parts = {"/ppt/media/a.png", "/ppt/media/A.PNG"}}, true},
      // A second key folding like a stored one: which wins needs every key.
      {"added beside a stored name", {.add_parts = {"/PPT/SLIDES/SLIDE1.XML"}}, false},
      {"set added beside a stored one", {.add_sets = {"/PPT/presentation.xml"}}, false},
      // One of two keys folding alike removed: the other now wins.
      {"one of two alike removed", {.remove_parts = {"/ppt/media/A.PNG"}}, false},
      // The one key left under the fold is not looked for among the others.
      {"removed and added under another case",
       {.add_parts = {"/ppt/slides/SLIDE1.xml"}, .remove_parts = {"/ppt/slides/slide1.xml"}}, false},
  };
  const auto asked = asked_names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage package = small_package();
    const auto base = PartIndex(package).names();
    const auto [parts, sets] = apply(package, c.edit);
    auto names = PartIndex::layered(base, package, parts, sets);
    ASSERT_EQ(names != nullptr, c.layered);
    if (!names) continue;
    EXPECT_EQ(names->base, base);
    expect_same_lookups(package, names, asked);
  }
}

TEST(LayeredPartNames, LayersMergeOverOneBaseAndGiveWayWhenLarge) {
  opc::OpcPackage package = small_package();
  const auto base = PartIndex(package).names();
  const SharedEntriesEdit steps[] = {
      {.add_parts = {"/ppt/slides/slide3.xml"}, .add_sets = {"/ppt/slides/slide3.xml"}},
      {.remove_parts = {"/ppt/slides/slide1.xml"}, .remove_sets = {"/ppt/slides/slide1.xml"}},
      {.add_parts = {"/ppt/slides/Slide1.xml"}},  // a removed name back, in another case
      {.remove_parts = {"/ppt/slides/slide3.xml"}, .change_parts = {"/ppt/presentation.xml"}},
      {.add_parts = {"/ppt/media/b.png"}},
  };
  auto names = base;
  const auto asked = asked_names();
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const auto [parts, sets] = apply(package, steps[i]);
    names = PartIndex::layered(names, package, parts, sets);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->base, base);  // one layer over the first names, never a chain
    EXPECT_EQ(names->base->base, nullptr);
    expect_same_lookups(package, names, asked);
  }

  // A layer past 64 names (and an eighth of the base) is given up for a
  // fresh fold.
  SharedEntriesEdit many;
  for (int i = 0; i < 70; ++i) many.add_parts.push_back("/ppt/extra/part" + std::to_string(i) + ".xml");
  const auto [parts, sets] = apply(package, many);
  EXPECT_EQ(PartIndex::layered(names, package, parts, sets), nullptr);
  EXPECT_EQ(PartIndex::layered(nullptr, package, {}, {}), nullptr);
}

}  // namespace
}  // namespace quarn::core
