#include "opc/folded_key_map.hh"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "opc/package.hh"
#include "opc/part_name.hh"

namespace quarn::opc {
namespace {

using Map = FoldedKeyMap<std::string>;
using Contents = std::map<std::string, std::string>;

std::string key_of(int i) { return "/ppt/slides/slide" + std::to_string(i) + ".xml"; }

Map numbered(int n) {
  Map map;
  map.reserve(std::size_t(2 * n));  // room to grow without a new layout
  for (int i = 0; i < n; ++i) map.emplace(key_of(i), "v" + std::to_string(i));
  return map;
}

// What iteration gives, checking on the way that no key comes twice.
Contents contents(const Map& map) {
  Contents out;
  for (const auto& [key, value] : map) {
    EXPECT_TRUE(out.emplace(key, value).second) << "twice: " << key;
  }
  EXPECT_EQ(out.size(), map.size());
  return out;
}

// Every key of the reference is found with its value and every key
// iteration gives is in the reference; fold counts agree with a count made
// from scratch, also for the folds of `gone` (keys no longer stored).
void expect_matches(const Map& map, const Contents& want,
                    const std::set<std::string>& gone = {}) {
  EXPECT_EQ(contents(map), want);
  EXPECT_EQ(map.empty(), want.empty());
  std::map<std::string, std::size_t> folds;
  for (const auto& [key, value] : want) {
    ++folds[folded_part_name(key)];
    auto it = map.find(key);
    ASSERT_NE(it, map.end()) << key;
    EXPECT_EQ(it->first, key);
    EXPECT_EQ(it->second, value);
    EXPECT_TRUE(map.contains(key));
    EXPECT_EQ(map.count(key), 1u);
    EXPECT_EQ(map.at(key), value);
  }
  for (const std::string& key : gone) {
    EXPECT_FALSE(map.contains(key)) << key;
    folds.try_emplace(folded_part_name(key), 0);
  }
  // Counts are by 64-bit hash: a collision among these few keys would be a
  // fault of the hash, not of the map.
  for (const auto& [folded, count] : folds) EXPECT_EQ(map.fold_count(folded), count) << folded;
}

struct FoldedKeyMapEdit {
  const char* name;
  std::function<void(Map&)> apply;
  std::function<void(Contents&)> expect;
};

const std::vector<FoldedKeyMapEdit>& edits() {
  static const std::vector<FoldedKeyMapEdit> kEdits = {
      {"insert", [](Map& m) { EXPECT_TRUE(m.emplace("/ppt/new.xml", "n").second); },
       [](Contents& c) { c["/ppt/new.xml"] = "n"; }},
      {"try_emplace", [](Map& m) { EXPECT_TRUE(m.try_emplace("/ppt/other.xml", "o").second); },
       [](Contents& c) { c["/ppt/other.xml"] = "o"; }},
      {"try_emplace over a key",
       [](Map& m) { EXPECT_FALSE(m.try_emplace(key_of(3), "x").second); }, [](Contents&) {}},
      {"assign", [](Map& m) { EXPECT_FALSE(m.insert_or_assign(key_of(5), "five").second); },
       [](Contents& c) { c[key_of(5)] = "five"; }},
      {"erase by key", [](Map& m) { EXPECT_EQ(m.erase(key_of(7)), 1u); },
       [](Contents& c) { c.erase(key_of(7)); }},
      {"erase by position", [](Map& m) { m.erase(m.find(key_of(8))); },
       [](Contents& c) { c.erase(key_of(8)); }},
      {"find_mut", [](Map& m) { *m.find_mut(key_of(9)) += "!"; },
       [](Contents& c) { c[key_of(9)] += "!"; }},
      {"clear", [](Map& m) { m.clear(); }, [](Contents& c) { c.clear(); }},
  };
  return kEdits;
}

// A change made in either of two copies shows in that one only.
TEST(FoldedKeyMapTest, ChangeStaysInTheCopyMade) {
  for (const FoldedKeyMapEdit& edit : edits()) {
    for (bool change_copy : {true, false}) {
      SCOPED_TRACE(std::string(edit.name) + (change_copy ? " in the copy" : " in the original"));
      Map original = numbered(40);
      const Contents before = contents(original);
      Map copy = original;
      Map& changed = change_copy ? copy : original;
      const Map& kept = change_copy ? original : copy;
      edit.apply(changed);
      Contents after = before;
      edit.expect(after);
      expect_matches(changed, after);
      expect_matches(kept, before);
    }
  }
}

TEST(FoldedKeyMapTest, AbsentKeysChangeNothing) {
  Map map = numbered(20);
  const Map copy = map;
  EXPECT_EQ(map.find_mut("/ppt/none.xml"), nullptr);
  EXPECT_EQ(map.erase("/ppt/none.xml"), 0u);
  EXPECT_EQ(map.find("/ppt/none.xml"), map.end());
  EXPECT_FALSE(map.contains(""));
  int visited = 0;
  map.visit_unshared(copy, [&](const std::string&, const std::string*, const std::string*) {
    ++visited;
  });
  EXPECT_EQ(visited, 0);  // no bucket was unshared by a miss
}

struct Visit {
  const std::string* here;
  const std::string* there;
};

std::map<std::string, Visit> visits(const Map& a, const Map& b) {
  std::map<std::string, Visit> out;
  a.visit_unshared(b, [&](const std::string& key, const std::string* here,
                          const std::string* there) {
    EXPECT_TRUE(out.emplace(key, Visit{here, there}).second) << "visited twice: " << key;
  });
  return out;
}

// Between a map and a copy changed in k keys, every changed key is visited
// with its two values, the others visited (those sharing a bucket with a
// change) are equal on both sides, and only a few buckets' worth is visited.
TEST(FoldedKeyMapTest, VisitUnsharedFindsEveryChangeAndLittleElse) {
  constexpr int kKeys = 2000;
  const Map original = numbered(kKeys);
  for (int k : {0, 1, 2, 5, 12, 30}) {
    SCOPED_TRACE("changes: " + std::to_string(k));
    Map copy = original;
    Contents want = contents(original);
    std::set<std::string> changed;
    for (int i = 0; i < k; ++i) {
      const int slot = (i * 617 + 11) % kKeys;  // spread over the map
      switch (i % 4) {
        case 0:
          copy.insert_or_assign(key_of(slot), "assigned");
          want[key_of(slot)] = "assigned";
          changed.insert(key_of(slot));
          break;
        case 1:
          copy.erase(key_of(slot));
          want.erase(key_of(slot));
          changed.insert(key_of(slot));
          break;
        case 2:
          copy.emplace("/ppt/added" + std::to_string(i) + ".xml", "added");
          want["/ppt/added" + std::to_string(i) + ".xml"] = "added";
          changed.insert("/ppt/added" + std::to_string(i) + ".xml");
          break;
        default:
          *copy.find_mut(key_of(slot)) = "mutated";
          want[key_of(slot)] = "mutated";
          changed.insert(key_of(slot));
      }
    }
    expect_matches(copy, want);
    using Pair = std::pair<const Map*, const Map*>;
    for (const Pair& direction : {Pair{&copy, &original}, Pair{&original, &copy}}) {
      const Map& here_map = *direction.first;
      const Map& there_map = *direction.second;
      const auto seen = visits(here_map, there_map);
      for (const std::string& key : changed) {
        auto it = seen.find(key);
        ASSERT_NE(it, seen.end()) << key;
        auto here = here_map.find(key);
        auto there = there_map.find(key);
        EXPECT_EQ(it->second.here, here == here_map.end() ? nullptr : &here->second) << key;
        EXPECT_EQ(it->second.there, there == there_map.end() ? nullptr : &there->second) << key;
      }
      for (const auto& [key, visit] : seen) {
        if (changed.contains(key)) continue;
        ASSERT_NE(visit.here, nullptr) << key;
        ASSERT_NE(visit.there, nullptr) << key;
        EXPECT_EQ(*visit.here, *visit.there) << key;
      }
      // Each change touches one bucket, which holds a few dozen keys at
      // most: far below the whole map.
      EXPECT_LE(seen.size(), std::size_t(k) * 64) << seen.size();
      if (k == 0) {
        EXPECT_TRUE(seen.empty());
      }
    }
  }
}

// Maps laid out differently (here: one grew well past its room, or both
// were built apart) are compared key by key, each key once.
TEST(FoldedKeyMapTest, VisitUnsharedOverDifferentLayoutsVisitsEveryKey) {
  const Map original = numbered(100);
  Map grown = original;
  for (int i = 100; i < 5000; ++i) grown.emplace(key_of(i), "g");
  grown.erase(key_of(0));
  grown.insert_or_assign(key_of(1), "changed");
  Map apart;
  for (int i = 99; i >= 0; --i) apart.emplace(key_of(i), "v" + std::to_string(i));

  struct Case {
    const char* name;
    const Map& other;
  };
  for (const Case& c : {Case{"grown copy", grown}, Case{"built apart", apart}}) {
    SCOPED_TRACE(c.name);
    const auto seen = visits(original, c.other);
    std::set<std::string> all;
    for (const auto& [key, value] : original) all.insert(key);
    for (const auto& [key, value] : c.other) all.insert(key);
    ASSERT_EQ(seen.size(), all.size());
    for (const auto& [key, visit] : seen) {
      auto here = original.find(key);
      auto there = c.other.find(key);
      EXPECT_EQ(visit.here, here == original.end() ? nullptr : &here->second) << key;
      EXPECT_EQ(visit.there, there == c.other.end() ? nullptr : &there->second) << key;
    }
  }
  EXPECT_TRUE(original == apart);
  EXPECT_FALSE(original == grown);
}

TEST(FoldedKeyMapTest, EqualityComparesContentNotHistory) {
  const Map base = numbered(50);
  Map reordered;
  for (int i = 49; i >= 0; --i) reordered.emplace(key_of(i), "v" + std::to_string(i));
  Map assigned = base;
  assigned.insert_or_assign(key_of(3), "other");
  Map erased = base;
  erased.erase(key_of(3));
  Map swapped = erased;  // same size as base, one key replaced by another
  swapped.emplace("/ppt/x.xml", "v3");
  Map restored = assigned;
  restored.insert_or_assign(key_of(3), "v3");

  struct Case {
    const char* name;
    const Map& other;
    bool equal;
  };
  const Map copy = base;
  for (const Case& c : {Case{"copy", copy, true}, Case{"built in reverse", reordered, true},
                        Case{"one value assigned", assigned, false},
                        Case{"one key erased", erased, false},
                        Case{"one key replaced", swapped, false},
                        Case{"value assigned back", restored, true}}) {
    EXPECT_EQ(base == c.other, c.equal) << c.name;
    EXPECT_EQ(c.other == base, c.equal) << c.name;
  }
}

TEST(FoldedKeyMapTest, SameHistoryIteratesInSameOrder) {
  auto build = [] {
    Map map;
    for (int i = 0; i < 700; ++i) map.emplace(key_of((i * 37) % 701), "x");
    for (int i = 0; i < 700; i += 3) map.erase(key_of(i));
    for (int i = 0; i < 50; ++i) map.insert_or_assign("/z/" + std::to_string(i), "z");
    return map;
  };
  const Map a = build();
  const Map b = build();
  std::vector<std::string> order_a, order_b;
  for (const auto& [key, value] : a) order_a.push_back(key);
  for (const auto& [key, value] : b) order_b.push_back(key);
  EXPECT_EQ(order_a, order_b);
  EXPECT_EQ(order_a.size(), a.size());
}

// Many keys, several folding alike, inserted and erased in waves: every
// entry stays findable and the fold counts follow, in the map and in
// copies taken along the way.
TEST(FoldedKeyMapTest, GrowthAndErasureKeepEveryEntry) {
  Map map;
  Contents want;
  std::set<std::string> gone;
  std::vector<std::pair<Map, Contents>> snapshots;
  auto spelled = [](int i) {
    // Keys come in threes that fold alike.
    std::string key = "/ppt/media/image" + std::to_string(i / 3) + ".png";
    if (i % 3 == 1) key = "/PPT/media/image" + std::to_string(i / 3) + ".png";
    if (i % 3 == 2) key = "/ppt/./media/image" + std::to_string(i / 3) + ".png";
    return key;
  };
  for (int wave = 0; wave < 4; ++wave) {
    for (int i = 0; i < 1500; ++i) {
      const std::string key = spelled(i + wave * 700);
      map.insert_or_assign(key, std::to_string(wave));
      want[key] = std::to_string(wave);
      gone.erase(key);
    }
    for (int i = wave; i < 3000; i += 4) {
      const std::string key = spelled(i);
      EXPECT_EQ(map.erase(key), want.erase(key)) << key;
      gone.insert(key);
    }
    expect_matches(map, want, gone);
    snapshots.emplace_back(map, want);
  }
  for (const auto& [copy, copy_want] : snapshots) expect_matches(copy, copy_want);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(map.fold_count(folded_part_name(spelled(0))), 0u);
  expect_matches(snapshots.back().first, snapshots.back().second);
}

TEST(FoldedKeyMapTest, FoldCountsFollowEachCopy) {
  Map original;
  original.emplace("/ppt/a.xml", "a");
  const std::string folded = folded_part_name("/ppt/a.xml");
  Map copy = original;
  copy.emplace("/PPT/A.xml", "A");
  copy.emplace("/ppt/./a.xml", "dot");
  EXPECT_EQ(original.fold_count(folded), 1u);
  EXPECT_EQ(copy.fold_count(folded), 3u);
  original.erase("/ppt/a.xml");
  EXPECT_EQ(original.fold_count(folded), 0u);
  EXPECT_EQ(copy.fold_count(folded), 3u);
  copy.erase("/PPT/A.xml");
  EXPECT_EQ(copy.fold_count(folded), 2u);
  EXPECT_EQ(copy.fold_count(folded_part_name("/ppt/b.xml")), 0u);
}

// Erasing as one iterates reaches every key once, whether the map shares
// its buckets with a copy (each erase then copies a bucket) or not.
TEST(FoldedKeyMapTest, EraseWhileIterating) {
  for (bool shared : {false, true}) {
    for (int modulo : {1, 2, 3}) {
      SCOPED_TRACE(std::string(shared ? "shared" : "alone") + ", every " + std::to_string(modulo));
      Map map = numbered(300);
      const Contents before = contents(map);
      Map copy;
      if (shared) copy = map;
      Contents kept;
      std::set<std::string> seen;
      for (auto it = map.begin(); it != map.end();) {
        EXPECT_TRUE(seen.insert(it->first).second) << it->first;
        const int number = std::stoi(it->first.substr(it->first.rfind("slide") + 5));
        if (number % modulo == 0) {
          it = map.erase(it);
        } else {
          kept.insert(*it);
          ++it;
        }
      }
      EXPECT_EQ(seen.size(), before.size());
      expect_matches(map, kept);
      if (shared) expect_matches(copy, before);
    }
  }
}

// Values changed in place as one iterates (each change may copy a bucket
// the copy still holds) leave the walk reaching every key once.
TEST(FoldedKeyMapTest, ChangeValuesWhileIterating) {
  for (bool through_find_mut : {true, false}) {
    SCOPED_TRACE(through_find_mut ? "find_mut" : "insert_or_assign");
    Map map = numbered(300);
    const Contents before = contents(map);
    const Map copy = map;
    Contents want;
    for (auto it = map.begin(); it != map.end(); ++it) {
      const std::string key = it->first;
      const std::string value = it->second + "+";
      EXPECT_TRUE(want.emplace(key, value).second) << key;
      if (through_find_mut) {
        *map.find_mut(key) = value;
      } else {
        EXPECT_FALSE(map.insert_or_assign(key, value).second);
      }
    }
    EXPECT_EQ(want.size(), before.size());
    expect_matches(map, want);
    expect_matches(copy, before);
  }
}

// Lookups in a package go through the fold counts; with several stored
// keys folding alike the smallest one is found, in the package and in each
// copy, whichever side drops or adds a key.
TEST(FoldedKeyMapTest, PackageLookupsFindSmallestFoldedKeyAcrossCopies) {
  struct Case {
    const char* name;
    std::vector<const char*> stored;
    std::vector<const char*> removed_in_copy;
    const char* want_original;  // stored key expected from a lookup
    const char* want_copy;
  };
  const Case cases[] = {
      {"case twins", {"/ppt/b.xml", "/ppt/B.xml", "/PPT/b.xml"}, {"/PPT/b.xml"}, "/PPT/b.xml",
       "/ppt/B.xml"},
      {"dotted twin", {"/ppt/b.xml", "/ppt/./b.xml"}, {"/ppt/./b.xml"}, "/ppt/./b.xml",
       "/ppt/b.xml"},
      {"single", {"/ppt/b.xml"}, {"/ppt/b.xml"}, "/ppt/b.xml", nullptr},
      {"nothing removed", {"/ppt/B.xml", "/ppt/b.xml"}, {}, "/ppt/B.xml", "/ppt/B.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcPackage p;
    for (int i = 0; i < 200; ++i) set_part_bytes(p, key_of(i), std::string("filler"));
    for (const char* key : c.stored) p.parts.emplace(key, make_shared_bytes(key));
    OpcPackage copy = p;
    for (const char* key : c.removed_in_copy) EXPECT_NE(remove_part_bytes(copy, key), nullptr);
    for (const char* query : {"/ppt/b.xml", "/PPT/B.XML", "ppt/x/../b.xml"}) {
      EXPECT_EQ(part_bytes(p, query).value_or("(none)"), c.want_original) << query;
      EXPECT_EQ(part_bytes(copy, query).value_or("(none)"),
                c.want_copy ? c.want_copy : "(none)")
          << query;
    }
  }
}

// A set reached for change stays the one stored while the map grows
// around it, and a copy taken before never sees the change.
TEST(FoldedKeyMapTest, RelationshipSetReachedForChangeSurvivesGrowth) {
  OpcPackage p;
  add_relationship(part_relationships_entry(p, "/ppt/presentation.xml"), "t", "a.xml");
  const OpcPackage before = p;
  RelationshipSet& set = part_relationships_entry(p, "/ppt/presentation.xml");
  for (int i = 0; i < 1000; ++i) part_relationships_entry(p, key_of(i));
  add_relationship(set, "t", "b.xml");
  ASSERT_NE(part_relationships(p, "/ppt/presentation.xml"), nullptr);
  EXPECT_EQ(part_relationships(p, "/ppt/presentation.xml")->relationships.size(), 2u);
  EXPECT_EQ(part_relationships(before, "/ppt/presentation.xml")->relationships.size(), 1u);
  EXPECT_EQ(p.part_relationship_sets.size(), 1001u);
  EXPECT_EQ(before.part_relationship_sets.size(), 1u);
}

}  // namespace
}  // namespace quarn::opc
