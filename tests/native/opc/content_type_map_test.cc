/*
 * Checks a string map that keeps its keys byte for byte and also answers questions blind to ASCII
 * case, together with the hash and equality functors for such keys. The first two tests run the
 * equality functor on pairs of keys, then put one key of a pair in a map and look up the other, so
 * functor and map have to agree. The remaining tests replay a list of edits beside a std::map, and
 * check construction from lists, equality, copies and writes through iterators. The tests share no
 * state, so they can run in any order.
 */
#include "opc/content_type_map.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace quarn::opc {
namespace {

// Every byte value at every position of keys long enough to fill a whole
// eight-byte chunk and a tail: a key and its ASCII-lowered form must hash
// alike and compare equal; a byte that differs from its partner by the
// case bit but is no letter (@ and `, [ and {, 0xC1 and 0xE1) must not
// compare equal, and a map holding one must not find the other.
TEST(AsciiFold, EveryByteAtEveryPositionOfKeysPastOneChunk) {
  const AsciiFoldHash hash;
  const AsciiFoldEqual equal;
  // 17 characters make two chunks of eight and a tail of one, and the prefixes of length 1 to 17
  // cover all the tail lengths in between.
  const std::string base = "abcdefghijklmnopq";
  for (std::size_t len = 1; len <= base.size(); ++len) {
    for (std::size_t pos = 0; pos < len; ++pos) {
      // An int counter can reach 256 and end the loop, which an eight-bit one could not.
      for (int b = 0; b < 256; ++b) {
        std::string key = base.substr(0, len);
        key[pos] = char(b);
        std::string lowered = key;
        lowered[pos] = ascii_lower(char(b));
        std::string flipped = key;
        // Flipping bit 0x20 turns a into A and back, but also @ (0x40) into ` (0x60), which must
        // stay a different key.
        flipped[pos] = char(b ^ 0x20);
        // Setting the bit folds upper case onto lower: A (0x41) becomes 0x61 and passes, @ becomes
        // 0x60, just below a, and 0xC1 becomes 0xE1, above z.
        const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
        SCOPED_TRACE("len " + std::to_string(len) + " pos " + std::to_string(pos) +
                     " byte " + std::to_string(b));
        ASSERT_TRUE(equal(key, lowered));
        ASSERT_EQ(hash(key), hash(lowered));
        ASSERT_EQ(equal(key, flipped), letter);
        // Hashes are compared for letters alone, because unequal keys are allowed to collide.
        if (letter) {
          ASSERT_EQ(hash(key), hash(flipped));
        }
        ContentTypeMap map{{key, "t"}};
        auto [first, last] = map.matches(flipped);
        ASSERT_EQ(std::distance(first, last), letter ? 1 : 0);
      }
    }
  }
}

TEST(AsciiFold, KeysOfOtherLengthsOrBytesDiffer) {
  const AsciiFoldEqual equal;
  const struct {
    const char* a;
    const char* b;
  } rows[] = {
      {"/ppt/slides/slide1.xml", "/ppt/slides/slide1.xm"},
      {"/ppt/slides/slide11.xml", "/ppt/slides/slide1.xml"},
      {"/ppt/slides/slide12.xml", "/ppt/slides/slide21.xml"},
      {"", "a"},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(equal(row.a, row.b)) << row.a << " vs " << row.b;
    ContentTypeMap map{{row.a, "t"}};
    EXPECT_EQ(map.smallest_match(row.b), map.end()) << row.a << " vs " << row.b;
  }
  // Trailing NUL bytes change the length and so the key.
  ContentTypeMap map{{std::string("x\0", 2), "nul"}};
  // Length counts before case: "x" has one byte and misses, while "X" with its NUL has two and
  // matches after folding.
  EXPECT_EQ(map.smallest_match("x"), map.end());
  EXPECT_NE(map.smallest_match(std::string("X\0", 2)), map.end());
}

// Exact-key operations see keys byte for byte, as a std::map would; the
// oracle below is such a map, fed the same operations.
TEST(ContentTypeMap, ExactKeyOperationsMatchAnOrdinaryMap) {
  enum class Op { kEmplace, kStore, kErase, kEraseMatches };
  // The steps cover a repeated emplace that must not overwrite ("3"), a store that must ("5"),
  // erasing a case variant that is not there (/a.XML, count 0) and case-blind erases that remove
  // two entries or none. The last one removes /A.XML and /a.XML, so the run ends with an empty
  // map.
  const struct {
    Op op;
    const char* key;
    const char* value;
  } steps[] = {
      {Op::kEmplace, "/a.xml", "1"},   {Op::kEmplace, "/A.xml", "2"},
      {Op::kEmplace, "/a.xml", "3"},   {Op::kStore, "/A.XML", "4"},
      {Op::kStore, "/a.xml", "5"},     {Op::kErase, "/a.XML", ""},
      {Op::kErase, "/A.xml", ""},      {Op::kEmplace, "/b.xml", "6"},
      {Op::kStore, "/B.xml", "7"},     {Op::kEraseMatches, "/b.XML", ""},
      {Op::kEmplace, "/a.XML", "8"},   {Op::kEraseMatches, "/missing", ""},
      {Op::kErase, "/a.xml", ""},      {Op::kEraseMatches, "/A.xml", ""},
  };
  // These are the six keys the steps add, so a wrong hit on a case variant shows up whichever of
  // them are present.
  const char* probes[] = {"/a.xml", "/A.xml", "/A.XML", "/a.XML", "/b.xml", "/B.xml"};
  ContentTypeMap map;
  std::map<std::string, std::string> oracle;
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n++) + " " + step.key);
    switch (step.op) {
      case Op::kEmplace: {
        auto [it, added] = map.emplace(step.key, step.value);
        const bool oracle_added = oracle.emplace(step.key, step.value).second;
        EXPECT_EQ(added, oracle_added);
        EXPECT_EQ(it->first, step.key);
        EXPECT_EQ(it->second, oracle.at(step.key));
        break;
      }
      case Op::kStore:
        map[step.key] = step.value;
        oracle[step.key] = step.value;
        break;
      case Op::kErase:
        EXPECT_EQ(map.erase(step.key), oracle.erase(step.key));
        break;
      case Op::kEraseMatches: {
        std::size_t expected = 0;
        // std::map has no case-blind erase, so matches are removed and counted by hand; erase
        // returns the next iterator, which keeps the loop valid.
        for (auto it = oracle.begin(); it != oracle.end();) {
          if (ascii_iequal(it->first, step.key)) {
            it = oracle.erase(it);
            ++expected;
          } else {
            ++it;
          }
        }
        EXPECT_EQ(map.erase_matches(step.key), expected);
        break;
      }
    }
    // Building a std::map drops repeated keys, so size() is compared separately.
    std::map<std::string, std::string> seen(map.begin(), map.end());
    EXPECT_EQ(seen, oracle);
    EXPECT_EQ(map.size(), oracle.size());
    for (const char* probe : probes) {
      const auto it = oracle.find(probe);
      EXPECT_EQ(map.contains(probe), it != oracle.end()) << probe;
      EXPECT_EQ(map.count(probe), oracle.count(probe)) << probe;
      if (it != oracle.end()) {
        EXPECT_EQ(map.find(probe)->second, it->second) << probe;
      }
    }
  }
}

TEST(ContentTypeMap, ListRepeatsKeepTheFirstValueAndAssignmentReplaces) {
  // The second "png" is dropped and "PNG" counts as a key of its own, which leaves two entries.
  ContentTypeMap map{{"png", "first"}, {"PNG", "upper"}, {"png", "second"}};
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.find("png")->second, "first");
  EXPECT_TRUE(map.has_case_variants());
  map = {{"xml", "x"}};
  EXPECT_EQ(map, (ContentTypeMap{{"xml", "x"}}));
  // The answer about variants must follow the contents: false once assignment or clear has removed
  // the pair, and true again when a and A are added afterwards.
  EXPECT_FALSE(map.has_case_variants());
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.has_case_variants());
  map.emplace("a", "1");
  map.emplace("A", "2");
  EXPECT_TRUE(map.has_case_variants());
}

TEST(ContentTypeMap, EqualityIsByExactEntriesInAnyOrder) {
  // In the swapped row both maps have the same keys and the same set of values, and only the
  // pairing differs.
  const struct {
    const char* name;
    ContentTypeMap a;
    ContentTypeMap b;
    bool equal;
  } rows[] = {
      {"insertion_order", {{"a", "1"}, {"b", "2"}}, {{"b", "2"}, {"a", "1"}}, true},
      {"variants_in_other_order",
       {{"a", "1"}, {"A", "2"}, {"b", "3"}},
       {{"b", "3"}, {"A", "2"}, {"a", "1"}},
       true},
      {"key_case", {{"a", "1"}}, {{"A", "1"}}, false},
      {"value", {{"a", "1"}}, {{"a", "2"}}, false},
      {"values_swapped_between_variants",
       {{"a", "1"}, {"A", "2"}},
       {{"a", "2"}, {"A", "1"}},
       false},
      {"extra_variant", {{"a", "1"}}, {{"a", "1"}, {"A", "1"}}, false},
      {"empty_and_not", {}, {{"a", "1"}}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.a == row.b, row.equal) << row.name;
    // Asked both ways because containment in one direction is not enough: all of {a: 1} is found
    // in {a: 1, A: 1}, but not the reverse.
    EXPECT_EQ(row.b == row.a, row.equal) << row.name;
  }
}

TEST(ContentTypeMap, CopiesAreIndependent) {
  ContentTypeMap original{{"/a.xml", "1"}};
  ContentTypeMap copy = original;
  copy.emplace("/A.xml", "2");
  copy["/a.xml"] = "changed";
  EXPECT_TRUE(copy.has_case_variants());
  EXPECT_FALSE(original.has_case_variants());
  EXPECT_EQ(original, (ContentTypeMap{{"/a.xml", "1"}}));
  // A (0x41) sorts before a (0x61), so the copy answers with its added /A.xml, while the original
  // still has its one entry.
  EXPECT_EQ(copy.smallest_match("/a.XML")->second, "2");
  EXPECT_EQ(original.smallest_match("/a.XML")->second, "1");
}

// Values change through iterators; keys cannot, so the grouping by folded
// key cannot be broken from outside.
TEST(ContentTypeMap, ValuesChangeThroughIteratorsAndEveryEntryIsVisitedOnce) {
  ContentTypeMap map{{"a", "1"}, {"A", "2"}, {"b", "3"}};
  std::vector<std::string> keys;
  for (auto& [key, value] : map) {
    keys.push_back(key);
    // The binding is a reference, so this writes into the map itself. An entry visited twice would
    // end in two marks and fail the comparison below.
    value += "!";
  }
  // The order of iteration is not fixed, so the keys are sorted first; a key met twice would
  // remain as an extra element.
  std::ranges::sort(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "a", "b"}));
  EXPECT_EQ(map, (ContentTypeMap{{"a", "1!"}, {"A", "2!"}, {"b", "3!"}}));
  // Checked at compile time: the key reached through a mutable iterator has a const type.
  static_assert(std::is_const_v<std::remove_reference_t<decltype(map.begin()->first)>>);
}

}  // namespace
}  // namespace quarn::opc
