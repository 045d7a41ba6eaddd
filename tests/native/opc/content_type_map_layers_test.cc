// Sequences of edits on content-type maps that share a base with copies,
// against a plain multimap holding the same entries: every query answers
// alike after every step, on every map of the sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opc/content_type_map.hh"

namespace quarn::opc {
namespace {

// The reference: exact keys in a plain multimap (each key once), every
// case-blind question answered by walking all of it.
struct Reference {
  // A multimap would accept a second entry under the same key, so whoever adds here must first see
  // exact() miss.
  std::unordered_multimap<std::string, std::string> entries;

  // equal_range gives two equal iterators on a miss; they are turned into end() so that callers
  // can test the result as they would that of find().
  auto exact(const std::string& key) {
    auto [it, last] = entries.equal_range(key);
    return it == last ? entries.end() : it;
  }
  // Sorted by exact key bytes, so front() is the entry that smallest_match has to return.
  std::vector<std::pair<std::string, std::string>> matches(const std::string& key) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : entries)
      if (ascii_iequal(e.first, key)) out.emplace_back(e);
    std::ranges::sort(out);
    return out;
  }
  // The test for unequal exact keys keeps an entry from counting as a variant of itself.
  bool has_case_variants() const {
    for (const auto& a : entries)
      for (const auto& b : entries)
        if (a.first != b.first && ascii_iequal(a.first, b.first)) return true;
    return false;
  }
  // Neither container promises an order of iteration, so contents are compared as sorted lists.
  std::vector<std::pair<std::string, std::string>> sorted() const {
    std::vector<std::pair<std::string, std::string>> out(entries.begin(), entries.end());
    std::ranges::sort(out);
    return out;
  }
};

enum class Op {
  kEmplace,       // emplace(key, value)
  kEraseKey,      // erase(key)
  kEraseFound,    // erase(find(key)) when found
  kIndex,         // operator[](key) = value
  kEraseMatches,  // erase_matches(key)
  kSetSmallest,   // the smallest match takes the value, the other matches go
  kClear,
  kCopy,    // map `to` becomes a copy of map `map`
  kAssign,  // map `to` is assigned map `map`
  kSettle,
  kGrow,  // `value` many new keys named key + number
};

// The default member values let a row stop early, as {Op::kSettle} does for map 0. `to` is read by
// kCopy and kAssign alone, and for kGrow `value` is a decimal count that goes through std::stoi.
struct Step {
  Op op;
  int map = 0;
  std::string key = {};
  std::string value = {};
  int to = 0;
};

struct Sequence {
  const char* what;
  std::vector<Step> steps;
};

// Taking the map by const reference matters here and in matches_of: lookups on a mutable map copy
// base entries into its own table, and a check should not alter the map it inspects.
std::vector<std::pair<std::string, std::string>> sorted_of(const ContentTypeMap& map) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : map) out.emplace_back(e.first, e.second);
  std::ranges::sort(out);
  return out;
}

std::vector<std::pair<std::string, std::string>> matches_of(const ContentTypeMap& map,
                                                            const std::string& key) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto [it, last] = map.matches(key); it != last; ++it) out.emplace_back(it->first, it->second);
  std::ranges::sort(out);
  return out;
}

// Runs one step on a map and on its reference, and compares what the operation itself returns. The
// contents are compared afterwards by expect_same. Copy and assignment come first because they
// involve two maps, and because the resize may move the elements that `map` and `ref` refer to
// below.
void apply(const Step& s, std::vector<ContentTypeMap>& maps, std::vector<Reference>& refs) {
  if (s.op == Op::kCopy) {
    // Grows to hold index `to` and does not shrink: with one map and `to` 1 the size becomes 2.
    // refs takes the same size, so that an index means the same sequence of edits in both vectors.
    maps.resize(std::max<size_t>(maps.size(), size_t(s.to) + 1));
    refs.resize(maps.size());
    maps[size_t(s.to)] = ContentTypeMap(maps[size_t(s.map)]);
    refs[size_t(s.to)] = refs[size_t(s.map)];
    return;
  }
  if (s.op == Op::kAssign) {
    // Unlike kCopy this does not resize, so both indexes must already exist.
    maps[size_t(s.to)] = maps[size_t(s.map)];
    refs[size_t(s.to)] = refs[size_t(s.map)];
    return;
  }
  ContentTypeMap& map = maps[size_t(s.map)];
  Reference& ref = refs[size_t(s.map)];
  switch (s.op) {
    case Op::kEmplace: {
      auto [it, added] = map.emplace(s.key, s.value);
      // Must be worked out before the reference changes. A key already present keeps its old value
      // in both, which the last check below confirms.
      const bool ref_added = ref.exact(s.key) == ref.entries.end();
      if (ref_added) ref.entries.emplace(s.key, s.value);
      EXPECT_EQ(added, ref_added);
      EXPECT_EQ(it->first, s.key);
      EXPECT_EQ(it->second, ref.exact(s.key)->second);
      break;
    }
    case Op::kEraseKey: {
      // Exact keys are unique, so the count is 0 or 1.
      const size_t n = ref.entries.erase(s.key);
      EXPECT_EQ(map.erase(s.key), n);
      break;
    }
    case Op::kEraseFound: {
      // Goes through the mutable find and erases by iterator, a different route from kEraseKey,
      // with the same effect expected.
      auto it = map.find(s.key);
      EXPECT_EQ(it != map.end(), ref.exact(s.key) != ref.entries.end());
      if (it != map.end()) {
        map.erase(it);
        ref.entries.erase(s.key);
      }
      break;
    }
    case Op::kIndex: {
      std::string& value = map[s.key];
      auto at = ref.exact(s.key);
      // The value is read before it is overwritten: operator[] must give an empty string for a new
      // key and the old value for one already present, also when that value still sits in the
      // base.
      EXPECT_EQ(value, at == ref.entries.end() ? std::string() : at->second);
      value = s.value;
      if (at == ref.entries.end()) {
        ref.entries.emplace(s.key, s.value);
      } else {
        at->second = s.value;
      }
      break;
    }
    case Op::kEraseMatches: {
      // Counted before the entries are removed from the reference, or the expected number would be
      // 0.
      const size_t n = ref.matches(s.key).size();
      std::erase_if(ref.entries, [&](const auto& e) { return ascii_iequal(e.first, s.key); });
      EXPECT_EQ(map.erase_matches(s.key), n);
      break;
    }
    case Op::kSetSmallest: {
      auto keep = map.smallest_match(s.key);
      // Taken as a copy before anything changes, because the name of the smallest key is needed
      // again after the reference has lost its matches.
      auto want = ref.matches(s.key);
      if (want.empty()) {
        EXPECT_EQ(keep, map.end());
        break;
      }
      ASSERT_NE(keep, map.end());
      EXPECT_EQ(keep->first, want.front().first);
      keep->second = s.value;
      // erase returns the next iterator, so the loop advances by itself on the entry it keeps.
      // `keep` and `last` must both stay valid while the other matches are erased.
      for (auto [it, last] = map.matches(s.key); it != last;) it = it == keep ? std::next(it) : map.erase(it);
      std::erase_if(ref.entries, [&](const auto& e) { return ascii_iequal(e.first, s.key); });
      ref.entries.emplace(want.front().first, s.value);
      break;
    }
    case Op::kClear:
      map.clear();
      ref.entries.clear();
      break;
    case Op::kSettle:
      // The reference is left alone: settling may rearrange the map inside but must not change any
      // answer.
      map.settle();
      break;
    case Op::kGrow:
      // Numbers start at 0, so a count of 40 adds the suffixes 0 to 39. Keys already present keep
      // their values, as with a plain emplace.
      for (int i = 0; i < std::stoi(s.value); ++i) {
        const std::string key = s.key + std::to_string(i);
        map.emplace(key, "t" + std::to_string(i));
        if (ref.exact(key) == ref.entries.end()) ref.entries.emplace(key, "t" + std::to_string(i));
      }
      break;
    // Both have returned above; the labels just keep the switch complete.
    case Op::kCopy:
    case Op::kAssign:
      break;
  }
}

// Every query of `map` against `ref`, for the keys named and their case
// variants.
void expect_same(const ContentTypeMap& map, const Reference& ref, const std::vector<std::string>& keys) {
  EXPECT_EQ(map.size(), ref.entries.size());
  EXPECT_EQ(map.empty(), ref.entries.empty());
  EXPECT_EQ(map.has_case_variants(), ref.has_case_variants());
  EXPECT_EQ(sorted_of(map), ref.sorted());
  EXPECT_EQ(size_t(std::distance(map.begin(), map.end())), ref.entries.size());
  for (const std::string& key : keys) {
    SCOPED_TRACE("key " + key);
    // exact() is not const because kIndex writes through its iterator. This use only reads, so the
    // cast changes nothing.
    const auto want_ref = const_cast<Reference&>(ref).exact(key);
    auto it = map.find(key);
    // A fatal check, since the iterators are dereferenced next. It leaves expect_same, not the
    // whole test, so the remaining steps still run.
    ASSERT_EQ(it != map.end(), want_ref != ref.entries.end());
    if (it != map.end()) {
      EXPECT_EQ(it->first, key);
      EXPECT_EQ(it->second, want_ref->second);
    }
    EXPECT_EQ(map.contains(key), want_ref != ref.entries.end());
    EXPECT_EQ(map.count(key), want_ref != ref.entries.end() ? 1u : 0u);
    const auto matched = ref.matches(key);
    EXPECT_EQ(matches_of(map, key), matched);
    auto smallest = map.smallest_match(key);
    if (matched.empty()) {
      EXPECT_EQ(smallest, map.end());
    } else {
      ASSERT_NE(smallest, map.end());
      EXPECT_EQ(smallest->first, matched.front().first);
      EXPECT_EQ(smallest->second, matched.front().second);
    }
  }
  // The same through a mutable copy, whose lookups copy base entries into
  // its own table.
  ContentTypeMap copy = map;
  for (const std::string& key : keys) {
    auto it = copy.find(key);
    EXPECT_EQ(it != copy.end(), map.contains(key));
    if (it != copy.end()) {
      EXPECT_EQ(it->second, map.find(key)->second);
    }
    auto [first, last] = copy.matches(key);
    EXPECT_EQ(size_t(std::distance(first, last)), ref.matches(key).size());
  }
  // Compared after all the lookups above: moving entries between the layers must not add, lose or
  // change one.
  EXPECT_TRUE(copy == map);
  EXPECT_EQ(sorted_of(copy), ref.sorted());
}

// Keys are gathered from the whole sequence in advance, so a key is also asked for before it is
// added and after it is erased.
std::vector<std::string> with_variants(const std::vector<Step>& steps) {
  // No sequence adds these two, so lookups that must miss are covered at every step.
  std::vector<std::string> keys = {"absent", "ABSENT"};
  for (const Step& s : steps) {
    if (s.key.empty()) continue;
    keys.push_back(s.key);
    std::string upper = s.key, lower = s.key;
    // Only a to z are moved, by 32 ('a' 97 to 'A' 65); digits, slashes and dots stay as they are.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    for (char& c : lower) c = ascii_lower(c);
    keys.push_back(upper);
    keys.push_back(lower);
    // The key of a growth step is a stem and not an entry. Suffixes 0 and 7 exist after all the
    // growth steps below, the smallest of which adds 12 keys.
    if (s.op == Op::kGrow) {
      keys.push_back(s.key + "0");
      keys.push_back(s.key + "7");
    }
  }
  return keys;
}

const std::vector<Sequence>& sequences() {
  // In the case-variant sequence, map 1 holds /ppt/Slide1.xml from the base, /PPT/slide1.xml from
  // before the copy and its own /ppt/slide1.xml. The smallest is /PPT/slide1.xml, as P (0x50)
  // sorts before p (0x70), so it takes "V" and the other two go. Map 0 has by then erased its own
  // /ppt/Slide1.xml, which must not show in map 1.
  static const std::vector<Sequence> table = {
      {"plain edits with no base",
       {{Op::kEmplace, 0, "/a.xml", "A"},
        {Op::kEmplace, 0, "/b.xml", "B"},
        {Op::kEmplace, 0, "/a.xml", "ignored"},
        {Op::kIndex, 0, "/b.xml", "B2"},
        {Op::kIndex, 0, "/c.xml", "C"},
        {Op::kEraseKey, 0, "/a.xml"},
        {Op::kEraseFound, 0, "/c.xml"}}},
      {"edits over a settled base",
       {{Op::kEmplace, 0, "/a.xml", "A"},
        {Op::kEmplace, 0, "/b.xml", "B"},
        {Op::kEmplace, 0, "/c.xml", "C"},
        {Op::kSettle},
        {Op::kEmplace, 0, "/b.xml", "ignored, the key is in the base"},
        {Op::kIndex, 0, "/b.xml", "B2"},
        {Op::kEraseKey, 0, "/a.xml"},
        {Op::kEraseFound, 0, "/c.xml"},
        {Op::kEmplace, 0, "/d.xml", "D"},
        {Op::kEraseKey, 0, "/zz.xml"}}},
      {"a base key erased, then added again with another value",
       {{Op::kEmplace, 0, "/a.xml", "A"},
        {Op::kSettle},
        {Op::kEraseKey, 0, "/a.xml"},
        {Op::kEmplace, 0, "/a.xml", "A2"},
        {Op::kEraseFound, 0, "/a.xml"},
        {Op::kIndex, 0, "/a.xml", "A3"},
        {Op::kSettle},
        {Op::kEraseKey, 0, "/a.xml"}}},
      {"copies taken midway and changed apart",
       {{Op::kEmplace, 0, "/a.xml", "A"},
        {Op::kEmplace, 0, "/b.xml", "B"},
        {Op::kSettle},
        {Op::kCopy, 0, "", "", 1},
        {Op::kIndex, 1, "/a.xml", "A1"},
        {Op::kEraseKey, 0, "/b.xml"},
        {Op::kCopy, 1, "", "", 2},
        {Op::kEmplace, 2, "/c.xml", "C2"},
        {Op::kEraseFound, 1, "/a.xml"},
        {Op::kSettle, 2},
        {Op::kIndex, 2, "/b.xml", "B2"},
        {Op::kAssign, 2, "", "", 0},
        {Op::kEmplace, 0, "/e.xml", "E"}}},
      {"case variants across the layers",
       {{Op::kEmplace, 0, "/ppt/Slide1.xml", "S"},
        {Op::kSettle},
        {Op::kEmplace, 0, "/PPT/slide1.xml", "T"},
        {Op::kCopy, 0, "", "", 1},
        {Op::kEmplace, 1, "/ppt/slide1.xml", "U"},
        {Op::kEraseKey, 0, "/ppt/Slide1.xml"},
        {Op::kSetSmallest, 1, "/PPT/SLIDE1.XML", "V"},
        {Op::kEmplace, 0, "/ppt/SLIDE1.xml", "W"},
        {Op::kSettle, 0},
        {Op::kEraseMatches, 0, "/ppt/slide1.xml"},
        {Op::kEmplace, 0, "/Ppt/slide1.xml", "X"}}},
      {"erase_matches over both layers, then clear",
       {{Op::kEmplace, 0, "png", "image/png"},
        {Op::kEmplace, 0, "PNG", "image/x"},
        {Op::kEmplace, 0, "xml", "application/xml"},
        {Op::kSettle},
        {Op::kEmplace, 0, "Png", "image/y"},
        {Op::kCopy, 0, "", "", 1},
        {Op::kEraseMatches, 0, "pNg"},
        {Op::kEmplace, 0, "png", "image/png"},
        {Op::kClear, 1},
        {Op::kEmplace, 1, "PNG", "after clear"},
        {Op::kEraseMatches, 1, "none"}}},
      {"set and remove as content types do them",
       {{Op::kEmplace, 0, "/b.xml", "B"},
        {Op::kEmplace, 0, "/B.xml", "B'"},
        {Op::kSettle},
        {Op::kSetSmallest, 0, "/b.XML", "new"},
        {Op::kSetSmallest, 0, "/none.xml", "x"},
        {Op::kEmplace, 0, "/b.xml", "again"},
        {Op::kCopy, 0, "", "", 1},
        {Op::kEraseMatches, 1, "/B.XML"}}},
      {"growth past the fold, copies on either side",
       {{Op::kGrow, 0, "/ppt/slides/slide", "40"},
        {Op::kSettle},
        {Op::kCopy, 0, "", "", 1},
        {Op::kGrow, 1, "/ppt/notes/n", "30"},
        {Op::kEraseKey, 1, "/ppt/slides/slide3"},
        {Op::kIndex, 0, "/ppt/slides/slide7", "changed"},
        {Op::kGrow, 0, "/ppt/slides/SLIDE", "12"},
        {Op::kEraseFound, 0, "/ppt/slides/SLIDE0"},
        {Op::kEraseMatches, 1, "/PPT/SLIDES/SLIDE1"},
        {Op::kCopy, 1, "", "", 2},
        {Op::kGrow, 2, "/x/", "25"},
        {Op::kEraseKey, 1, "/ppt/notes/n0"}}},
  };
  return table;
}

TEST(ContentTypeMapLayers, EverySequenceAnswersAsAPlainMultimap) {
  for (const Sequence& seq : sequences()) {
    SCOPED_TRACE(seq.what);
    const std::vector<std::string> keys = with_variants(seq.steps);
    // Map 0 and its reference start empty; further pairs appear when a kCopy step names them.
    std::vector<ContentTypeMap> maps(1);
    std::vector<Reference> refs(1);
    for (size_t i = 0; i < seq.steps.size(); ++i) {
      SCOPED_TRACE("after step " + std::to_string(i));
      apply(seq.steps[i], maps, refs);
      // All maps are checked, not just the one edited, because an edit that leaked through a
      // shared base would show up in another map.
      for (size_t m = 0; m < maps.size(); ++m) {
        SCOPED_TRACE("map " + std::to_string(m));
        expect_same(maps[m], refs[m], keys);
        // Equality is asked in both directions and of a map with itself. Two maps can reach the
        // same entries with a different split between base and own table, and must still compare
        // equal.
        for (size_t n = 0; n < maps.size(); ++n)
          EXPECT_EQ(maps[m] == maps[n], refs[m].sorted() == refs[n].sorted()) << "against map " << n;
      }
    }
  }
}

}  // namespace
}  // namespace quarn::opc
