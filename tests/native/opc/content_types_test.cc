/*
 * Checks how content types are found and edited when stored keys may differ only in ASCII case.
 * Tables of cases feed three parameterised suites: one looks names up, one replays edit sequences,
 * and one edits a holder that shares its value with another. Expected answers rest on one rule:
 * overrides are asked before defaults, and among keys that match ignoring ASCII case the smallest
 * in byte order wins. The edit sequences also compare the lookups with plain scans over the maps
 * after every step. Case variants come from storing under exact keys, not from the editing
 * functions.
 */
#include "opc/content_types.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "opc/ascii_case.hh"

namespace quarn::opc {
namespace {

constexpr std::string_view kXmlType = "application/xml";
constexpr std::string_view kSlideType =
    "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// The name also becomes the suffix of the generated test name, so it has to be unique in its table
// and made of letters, digits and underscores. An expected value of nullopt means that neither map
// gives the part a type, which is not the same as finding an empty type.
struct LookupCase {
  const char* name;
  ContentTypes types;
  const char* part;
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the type
// it prints.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class ContentTypeLookupCases : public ::testing::TestWithParam<LookupCase> {};

// The same entries stored again in the order they are visited and in the
// opposite one: whether the table puts a key's new case variant before or
// after the ones it holds, one of the two reverses each group, so a rule
// that depended on the order of storing could not pass all three.
ContentTypeMap stored_again(const ContentTypeMap& map, bool reverse) {
  // The pairs are copied with non-const keys so that they can be swapped in place by the reverse
  // below.
  std::vector<std::pair<std::string, std::string>> entries(map.begin(), map.end());
  if (reverse) std::ranges::reverse(entries);
  ContentTypeMap out;
  // Keys go in under their exact spelling, so "png" and "PNG" stay two entries.
  for (const auto& [key, value] : entries) out.emplace(key, value);
  return out;
}

// The one-off lookup and the lookup object must give the same answers,
// whichever order the entries were stored in.
TEST_P(ContentTypeLookupCases, FindsOverrideThenDefault) {
  const LookupCase& c = GetParam();
  const ContentTypes forward{stored_again(c.types.defaults, false),
                             stored_again(c.types.overrides, false)};
  const ContentTypes reverse{stored_again(c.types.defaults, true),
                             stored_again(c.types.overrides, true)};
  // Equality has to ignore the order of storing. If it did not hold here, the answers below would
  // come from different tables, so the test stops.
  ASSERT_EQ(forward, c.types);
  ASSERT_EQ(reverse, c.types);
  const ContentTypeLookup index(c.types);
  // A braced list needs one element type, so this compiles only while the free function and the
  // lookup object return the same type.
  for (auto got : {content_type_of(c.types, c.part), index.content_type_of(c.part),
                   content_type_of(forward, c.part),
                   content_type_of(reverse, c.part)}) {
    if (c.expected) {
      // This has to be fatal, because the next line dereferences the answer.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.expected);
    } else {
      // The streamed value is evaluated only when the expectation fails, which is exactly when
      // there is a value to dereference.
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
}

ContentTypes xml_and_slide1() {
  return {{{"xml", std::string(kXmlType)}},
          {{"/ppt/slides/slide1.xml", std::string(kSlideType)}}};
}

// The extension is what follows the last dot of the whole part name, folders included: "/a.b/c"
// gives "b/c", not "b". "/ppt/a." gives the empty extension and matches the key "", while
// "/ppt/media/blob" has no dot and gets no default at all. Upper case sorts first in byte order,
// so asking for "/a.xml" finds "/A.xml" even though the exact name is stored. Of "xml", "xML" and
// "Xml" the last is smallest, giving "m". Only ASCII letters fold, so the names with C3 A4 and C3
// 84 stay different and the xml default answers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeLookupCases,
    ::testing::Values(
        LookupCase{"override_ignores_case", xml_and_slide1(),
                   "/PPT/SLIDES/SLIDE1.XML", std::string(kSlideType)},
        LookupCase{"default_by_extension", xml_and_slide1(),
                   "/ppt/slides/slide2.xml", std::string(kXmlType)},
        LookupCase{"default_key_ignores_case", {{{"XML", "x"}}, {}},
                   "/docProps/app.xml", "x"},
        LookupCase{"override_not_normalised", xml_and_slide1(),
                   "/ppt//slides/slide1.xml", std::string(kXmlType)},
        LookupCase{"no_dot_no_type", {{{"xml", "x"}, {"", "empty"}}, {}},
                   "/ppt/media/blob", std::nullopt},
        LookupCase{"no_dot_but_override",
                   {{}, {{"/ppt/media/blob", "blob"}}}, "/ppt/media/blob",
                   "blob"},
        LookupCase{"trailing_dot_empty_extension", {{{"", "empty"}}, {}},
                   "/ppt/a.", "empty"},
        LookupCase{"dot_in_folder", {{{"b/c", "odd"}, {"b", "no"}}, {}},
                   "/a.b/c", "odd"},
        LookupCase{"dot_in_folder_usually_nothing", {{{"xml", "x"}}, {}},
                   "/a.b/c", std::nullopt},
        LookupCase{"leading_dot_default_never_matches", {{{".png", "p"}}, {}},
                   "/a.png", std::nullopt},
        LookupCase{"smallest_override_wins",
                   {{}, {{"/a.xml", "lower"}, {"/A.xml", "upper"}}}, "/a.XML",
                   "upper"},
        LookupCase{"smallest_default_wins",
                   {{{"png", "lower"}, {"PNG", "upper"}}, {}}, "/x.Png",
                   "upper"},
        LookupCase{"exact_name_loses_to_smaller_variant",
                   {{}, {{"/a.xml", "lower"}, {"/A.xml", "upper"}}}, "/a.xml",
                   "upper"},
        LookupCase{"smallest_of_three_override_variants",
                   {{}, {{"/ab.xml", "1"}, {"/aB.xml", "2"}, {"/AB.xml", "3"}, {"/ac.xml", "4"}}},
                   "/Ab.XML", "3"},
        LookupCase{"smallest_of_three_default_variants_after_override_miss",
                   {{{"xml", "l"}, {"xML", "s"}, {"Xml", "m"}}, {{"/other.xml", "o"}}},
                   "/a.XmL", "m"},
        LookupCase{"non_ascii_bytes_compare_as_they_stand",
                   {{{"xml", "x"}}, {{"/\xC3\xA4.xml", "umlaut"}}}, "/\xC3\x84.xml", "x"},
        LookupCase{"long_names_differ_past_the_first_chunks",
                   {{},
                    {{"/ppt/slideLayouts/slideLayout11.xml", "eleven"},
                     {"/ppt/slideLayouts/slideLayout12.xml", "twelve"}}},
                   "/PPT/SLIDELAYOUTS/SLIDELAYOUT12.XML", "twelve"}),
    [](const auto& p) { return std::string(p.param.name); });

// "png" matches the stored "PNG", so neither the key nor its type changes. "jpeg" matches nothing
// and is added with the spelling given.
TEST(ContentTypeEdits, AddDefaultKeepsExistingIgnoringCase) {
  ContentTypes types{{{"PNG", "image/png"}}, {}};
  add_default_content_type(types, "png", "image/other");
  EXPECT_EQ(types.defaults, (ContentTypeMap{{"PNG", "image/png"}}));
  add_default_content_type(types, "jpeg", "image/jpeg");
  EXPECT_EQ(types.defaults,
            (ContentTypeMap{{"PNG", "image/png"}, {"jpeg", "image/jpeg"}}));
}

// Both spellings of slide1 match the name passed. They first differ at the S, and "S" sorts before
// "s", so "/ppt/SLIDE1.xml" takes the new type and the other goes. The spelling passed in,
// "/ppt/Slide1.xml", is not stored, because a matching key was already there.
TEST(ContentTypeEdits, SetOverrideKeepsSmallestMatchingKey) {
  ContentTypes types{{},
                     {{"/ppt/slide1.xml", "a"},
                      {"/ppt/SLIDE1.xml", "b"},
                      {"/ppt/other.xml", "c"}}};
  set_override_content_type(types, "/ppt/Slide1.xml", "new");
  EXPECT_EQ(types.overrides,
            (ContentTypeMap{{"/ppt/SLIDE1.xml", "new"}, {"/ppt/other.xml", "c"}}));
}

// The missing leading slash and the doubled slash both survive: names are matched ignoring case
// but not normalised.
TEST(ContentTypeEdits, SetOverrideStoresNewNameAsPassed) {
  ContentTypes types;
  set_override_content_type(types, "ppt//x.xml", "t");
  EXPECT_EQ(types.overrides, (ContentTypeMap{{"ppt//x.xml", "t"}}));
}

// "/A.XML" matches two keys. Both are erased, and the type returned is that of "/A.xml", the
// smaller one. A name that matches nothing returns nullopt and leaves the map as it was.
TEST(ContentTypeEdits, RemoveOverrideRemovesAllMatchesAndReturnsSmallest) {
  ContentTypes types{{}, {{"/a.xml", "lower"}, {"/A.xml", "upper"}, {"/b.xml", "b"}}};
  EXPECT_EQ(remove_override_content_type(types, "/A.XML"), "upper");
  EXPECT_EQ(types.overrides, (ContentTypeMap{{"/b.xml", "b"}}));
  EXPECT_EQ(remove_override_content_type(types, "/missing.xml"), std::nullopt);
  EXPECT_EQ(types.overrides, (ContentTypeMap{{"/b.xml", "b"}}));
}

// The rules restated by brute force over every stored key, to check the
// map's own answers against after each edit.
std::optional<std::string> smallest_match_by_scan(const ContentTypeMap& map,
                                                  std::string_view key) {
  // Points into the map, so it holds only while the map is not edited. Null means that nothing has
  // matched so far.
  const ContentTypeMap::value_type* best = nullptr;
  // The scan runs to the end instead of stopping at the first match, so the result does not depend
  // on the order in which the map visits its entries.
  for (const auto& entry : map)
    if (ascii_iequal(entry.first, key) && (!best || entry.first < best->first)) best = &entry;
  if (!best) return std::nullopt;
  return best->second;
}

std::optional<std::string> content_type_by_scan(const ContentTypes& types,
                                                std::string_view part_name) {
  // A matching override settles the answer, so the defaults are not consulted even when the
  // extension is known.
  if (auto o = smallest_match_by_scan(types.overrides, part_name)) return o;
  const std::size_t dot = part_name.rfind('.');
  // Without a dot there is no extension to ask for. Going on with an empty one would wrongly match
  // a default stored under "".
  if (dot == std::string_view::npos) return std::nullopt;
  return smallest_match_by_scan(types.defaults, part_name.substr(dot + 1));
}

// Folding merges keys that differ only in case, so a smaller set means variants exist. For example
// "png", "PNG" and "xml" fold to two names against three entries, which gives true.
bool has_variants_by_scan(const ContentTypeMap& map) {
  std::set<std::string> folded;
  for (const auto& entry : map) folded.insert(ascii_lowercase(entry.first));
  return folded.size() != map.size();
}

// The first three go through functions that match ignoring case, so they never add a second
// spelling of a key. The two store steps write under the exact key and are how a sequence brings
// variants in. The erase steps take out a single spelling and leave its variants behind.
enum class ContentTypesEdit {
  kAddDefault,       // add_default_content_type
  kSetOverride,      // set_override_content_type
  kRemoveOverride,   // remove_override_content_type, returning `removed`
  kStoreDefault,     // defaults[key] = type, variants allowed
  kStoreOverride,    // overrides[key] = type, variants allowed
  kEraseDefault,     // defaults.erase(key), the exact key only
  kEraseOverride,    // overrides.erase(key), the exact key only
};

// One edit and what must hold right after it. Erase and remove steps do not read the type, so the
// tables pass an empty string there.
struct EditStep {
  ContentTypesEdit edit;
  const char* key;
  const char* type;
  const char* probe;                    // a part name looked up afterwards
  std::optional<std::string> found;     // its content type
  // Covers both maps together: variants in either one make it true.
  bool variants;                        // whether case variants are stored
  // Read only for kRemoveOverride. The default initialiser lets rows of other kinds leave it out.
  std::optional<std::string> removed{}; // what kRemoveOverride gives back
};

// A sequence starts from empty maps and its steps build on each other, so changing or reordering
// one step can alter what later rows should expect.
struct EditSequence {
  const char* name;
  std::vector<EditStep> steps;
  ContentTypes expected;  // the maps at the end
};

void PrintTo(const EditSequence& seq, std::ostream* os) { *os << seq.name; }

class ContentTypeEditSequences : public ::testing::TestWithParam<EditSequence> {};

// After every step: the probe's answer, whether the writer would refuse
// case variants, and every name tried so far against the brute-force rules.
TEST_P(ContentTypeEditSequences, KeepLookupsAndVariantCountsRight) {
  const EditSequence& seq = GetParam();
  ContentTypes types;
  // Keeps growing over the whole sequence, so a key erased in an early step is still asked for
  // after later ones.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < seq.steps.size(); ++i) {
    const EditStep& step = seq.steps[i];
    // Lives until the end of this pass of the loop, so a failure anywhere below names the step and
    // key it belongs to.
    SCOPED_TRACE("step " + std::to_string(i) + " key " + step.key);
    switch (step.edit) {
      case ContentTypesEdit::kAddDefault:
        add_default_content_type(types, step.key, step.type);
        break;
      case ContentTypesEdit::kSetOverride:
        set_override_content_type(types, step.key, step.type);
        break;
      case ContentTypesEdit::kRemoveOverride:
        EXPECT_EQ(remove_override_content_type(types, step.key), step.removed);
        break;
      case ContentTypesEdit::kStoreDefault:
        // Stores under exactly this spelling, and replaces the type if that very key is already
        // present.
        types.defaults[step.key] = step.type;
        break;
      case ContentTypesEdit::kStoreOverride:
        types.overrides[step.key] = step.type;
        break;
      case ContentTypesEdit::kEraseDefault:
        // Erasing a key that is not there is allowed and must change nothing.
        types.defaults.erase(step.key);
        break;
      case ContentTypesEdit::kEraseOverride:
        types.overrides.erase(step.key);
        break;
    }
    // The key of a default step is an extension, not a part name. To be looked up it is turned
    // into one, so "png" is asked for as "/x.png", while override keys are used as they are.
    const bool is_default = step.edit == ContentTypesEdit::kAddDefault ||
                            step.edit == ContentTypesEdit::kStoreDefault ||
                            step.edit == ContentTypesEdit::kEraseDefault;
    names.push_back(is_default ? std::string("/x.") + step.key : std::string(step.key));
    names.emplace_back(step.probe);
    auto got = content_type_of(types, step.probe);
    // Both sides are made optional strings, so that a missing type and an empty type remain
    // distinct in the comparison.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, step.found);
    const bool variants =
        types.defaults.has_case_variants() || types.overrides.has_case_variants();
    EXPECT_EQ(variants, step.variants);
    // The maps' own answer is checked twice: against the row, and against a fresh count over the
    // stored keys, which also catches a mistake in the row.
    EXPECT_EQ(variants,
              has_variants_by_scan(types.defaults) || has_variants_by_scan(types.overrides));
    // With no source to fall back on, the writer must succeed exactly when no key has a case
    // variant in its own map.
    EXPECT_EQ(write_content_types(types, nullptr).has_value(), !step.variants);
    // Made anew in each step, after the edit, so that it is built from the maps as they now stand.
    const ContentTypeLookup lookup(types);
    for (const std::string& name : names) {
      // The lower-case form asks for the same entries under another spelling, so both must follow
      // the same rule. For a name already in lower case the two probes are equal, which does no
      // harm.
      for (const std::string& probe : {name, ascii_lowercase(name)}) {
        auto direct = content_type_of(types, probe);
        auto looked = lookup.content_type_of(probe);
        // The scan is the reference here. The free function and the lookup object are each
        // compared with it, so a failure shows which of them went wrong.
        auto want = content_type_by_scan(types, probe);
        EXPECT_EQ(direct ? std::optional<std::string>(*direct) : std::nullopt, want) << probe;
        EXPECT_EQ(looked ? std::optional<std::string>(*looked) : std::nullopt, want) << probe;
      }
    }
  }
  // Compares the complete maps, which catches a leftover entry or a wrong key spelling that no
  // probe would reveal.
  EXPECT_EQ(types, seq.expected);
}

// In the defaults sequence "PNG", "Png" and "png" are all stored and "PNG" answers with "b".
// Erasing it leaves "Png" as the smallest, so the answer turns to "c" and variants still exist.
// Only after "png" goes too does the flag drop. Another sequence erases "/a.xml" twice: the second
// time nothing is there, and neither the answer nor the flag may move. The insertion-order rows
// store the smallest key first, last or in the middle, and must still settle on it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeEditSequences,
    ::testing::Values(
        EditSequence{"after_removing_the_smaller_variant_the_other_is_found",
                     {{ContentTypesEdit::kStoreOverride, "/a.xml", "lower", "/a.XML", "lower", false},
                      {ContentTypesEdit::kStoreOverride, "/A.xml", "upper", "/a.XML", "upper", true},
                      {ContentTypesEdit::kEraseOverride, "/A.xml", "", "/a.XML", "lower", false},
                      {ContentTypesEdit::kSetOverride, "/A.XML", "t", "/a.xml", "t", false},
                      {ContentTypesEdit::kRemoveOverride, "/A.xml", "", "/a.xml", std::nullopt, false,
                       "t"}},
                     {}},
        EditSequence{"after_removing_the_larger_variant_the_smaller_stays",
                     {{ContentTypesEdit::kStoreOverride, "/a.xml", "lower", "/A.XML", "lower", false},
                      {ContentTypesEdit::kStoreOverride, "/A.xml", "upper", "/A.XML", "upper", true},
                      {ContentTypesEdit::kEraseOverride, "/a.xml", "", "/A.XML", "upper", false},
                      {ContentTypesEdit::kEraseOverride, "/a.xml", "", "/A.XML", "upper", false}},
                     {{}, {{"/A.xml", "upper"}}}},
        EditSequence{"set_keeps_the_smallest_of_three_and_drops_the_others",
                     {{ContentTypesEdit::kStoreOverride, "/s.xml", "1", "/s.xml", "1", false},
                      {ContentTypesEdit::kStoreOverride, "/S.xml", "2", "/s.xml", "2", true},
                      {ContentTypesEdit::kStoreOverride, "/S.XML", "3", "/s.xml", "3", true},
                      {ContentTypesEdit::kStoreOverride, "/t.xml", "4", "/T.xml", "4", true},
                      {ContentTypesEdit::kSetOverride, "/s.Xml", "n", "/s.xml", "n", false},
                      {ContentTypesEdit::kSetOverride, "/s.Xml", "m", "/S.XML", "m", false}},
                     {{}, {{"/S.XML", "m"}, {"/t.xml", "4"}}}},
        EditSequence{"set_keeps_the_smallest_whatever_the_insertion_order",
                     {{ContentTypesEdit::kStoreOverride, "/S.XML", "3", "/s.xml", "3", false},
                      {ContentTypesEdit::kStoreOverride, "/s.xml", "1", "/s.xml", "3", true},
                      {ContentTypesEdit::kStoreOverride, "/S.xml", "2", "/s.xml", "3", true},
                      {ContentTypesEdit::kSetOverride, "/s.xml", "n", "/S.xml", "n", false}},
                     {{}, {{"/S.XML", "n"}}}},
        EditSequence{"remove_gives_the_smallest_whatever_the_insertion_order",
                     {{ContentTypesEdit::kStoreOverride, "/r.xml", "1", "/r.xml", "1", false},
                      {ContentTypesEdit::kStoreOverride, "/R.XML", "3", "/r.xml", "3", true},
                      {ContentTypesEdit::kStoreOverride, "/R.xml", "2", "/r.xml", "3", true},
                      {ContentTypesEdit::kRemoveOverride, "/r.xml", "", "/R.xml", std::nullopt, false,
                       "3"}},
                     {}},
        EditSequence{"set_on_a_new_name_stores_it_as_passed",
                     {{ContentTypesEdit::kSetOverride, "/New.XML", "a", "/new.xml", "a", false},
                      {ContentTypesEdit::kSetOverride, "/NEW.xml", "b", "/New.XML", "b", false},
                      {ContentTypesEdit::kStoreOverride, "/new.xml", "c", "/New.XML", "b", true},
                      {ContentTypesEdit::kRemoveOverride, "/nEw.xml", "", "/new.xml", std::nullopt, false,
                       "b"}},
                     {}},
        EditSequence{"remove_gives_the_smallest_and_takes_every_variant",
                     {{ContentTypesEdit::kStoreOverride, "/r.xml", "1", "/r.xml", "1", false},
                      {ContentTypesEdit::kStoreOverride, "/R.xml", "2", "/r.xml", "2", true},
                      {ContentTypesEdit::kStoreOverride, "/q.xml", "3", "/Q.xml", "3", true},
                      {ContentTypesEdit::kRemoveOverride, "/r.XML", "", "/r.xml", std::nullopt, false, "2"},
                      {ContentTypesEdit::kRemoveOverride, "/r.xml", "", "/q.xml", "3", false,
                       std::nullopt}},
                     {{}, {{"/q.xml", "3"}}}},
        EditSequence{"defaults_add_store_and_erase",
                     {{ContentTypesEdit::kAddDefault, "png", "a", "/x.PNG", "a", false},
                      {ContentTypesEdit::kAddDefault, "PNG", "b", "/x.png", "a", false},
                      {ContentTypesEdit::kStoreDefault, "PNG", "b", "/x.png", "b", true},
                      {ContentTypesEdit::kStoreDefault, "Png", "c", "/x.png", "b", true},
                      {ContentTypesEdit::kEraseDefault, "PNG", "", "/x.png", "c", true},
                      {ContentTypesEdit::kEraseDefault, "png", "", "/x.png", "c", false},
                      {ContentTypesEdit::kEraseDefault, "Png", "", "/x.png", std::nullopt, false},
                      {ContentTypesEdit::kAddDefault, "pNG", "d", "/x.png", "d", false}},
                     {{{"pNG", "d"}}, {}}},
        EditSequence{"override_variants_hide_the_default_until_all_go",
                     {{ContentTypesEdit::kAddDefault, "xml", "default", "/p.xml", "default", false},
                      {ContentTypesEdit::kStoreOverride, "/p.xml", "1", "/P.xml", "1", false},
                      {ContentTypesEdit::kStoreOverride, "/P.xml", "2", "/p.xml", "2", true},
                      {ContentTypesEdit::kEraseOverride, "/P.xml", "", "/p.xml", "1", false},
                      {ContentTypesEdit::kEraseOverride, "/p.xml", "", "/p.xml", "default", false}},
                     {{{"xml", "default"}}, {}}}),
    [](const auto& p) { return std::string(p.param.name); });

// The edit runs on a holder that shares its value with another one. The flag says whether the edit
// should alter the maps in any way, dropped variants included.
struct SharedCase {
  const char* name;
  ContentTypes start;
  std::function<void(SharedContentTypes&)> edit;
  bool changes;
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class SharedContentTypeEdits : public ::testing::TestWithParam<SharedCase> {};

// A holder shared with another stays shared exactly when the edit changes
// nothing; the other holder never sees a change. A holder whose log started
// at the shared value logs a key exactly when the edit changes something.
TEST_P(SharedContentTypeEdits, UnshareOnlyOnAChange) {
  const SharedCase& c = GetParam();
  const SharedContentTypes original = c.start;
  SharedContentTypes copy = original;
  // The log has to start while the copy still shares the original's value. That gives
  // touched_since a known starting point below.
  copy.restart_log();
  c.edit(copy);
  // Compares addresses, not contents: the same object behind both holders means that no copy of
  // the maps was made.
  EXPECT_EQ(&*copy == &*original, !c.changes);
  EXPECT_EQ(*original, c.start);
  EXPECT_EQ(*copy == c.start, !c.changes);
  auto touched = copy.touched_since(original.share());
  // An empty optional would mean that the log cannot answer for that starting value. That differs
  // from an answer with no keys in it, and it could not be dereferenced below.
  ASSERT_TRUE(touched.has_value());
  EXPECT_EQ(touched->defaults->empty() && touched->overrides->empty(), !c.changes);
  // This holder has equal contents but was made separately, and it gets no answer. Equal maps are
  // therefore not enough; the log must reach back to that very shared value.
  EXPECT_FALSE(SharedContentTypes(c.start).touched_since(original.share()).has_value());
}

ContentTypes one_override_and_default() {
  return {{{"xml", "x"}}, {{"/a.xml", "t"}}};
}

// Storing "t" again under "/A.xml" counts as a change when "/a.xml" is there too, because that
// variant has to be dropped even though the kept type stays the same. With a single key, the same
// type under another case changes nothing. Adding a default and setting one differ: adding "XML"
// with another type leaves the existing "xml" alone, while setting it replaces the type.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedContentTypeEdits,
    ::testing::Values(
        SharedCase{"set_same_type_exact_key", one_override_and_default(),
                   [](auto& types) { set_override_content_type(types, "/a.xml", "t"); }, false},
        SharedCase{"set_same_type_other_case", one_override_and_default(),
                   [](auto& types) { set_override_content_type(types, "/A.XML", "t"); }, false},
        SharedCase{"set_other_type", one_override_and_default(),
                   [](auto& types) { set_override_content_type(types, "/a.xml", "u"); }, true},
        SharedCase{"set_same_type_with_a_variant_to_drop",
                   {{}, {{"/a.xml", "t"}, {"/A.xml", "t"}}},
                   [](auto& types) { set_override_content_type(types, "/A.xml", "t"); }, true},
        SharedCase{"set_new_name", one_override_and_default(),
                   [](auto& types) { set_override_content_type(types, "/b.xml", "t"); }, true},
        SharedCase{"add_default_existing_variant_other_type", one_override_and_default(),
                   [](auto& types) { add_default_content_type(types, "XML", "other"); }, false},
        SharedCase{"add_default_new", one_override_and_default(),
                   [](auto& types) { add_default_content_type(types, "png", "image/png"); }, true},
        SharedCase{"remove_missing", one_override_and_default(),
                   [](auto& types) { EXPECT_FALSE(remove_override_content_type(types, "/b.xml")); },
                   false},
        SharedCase{"remove_variant", one_override_and_default(),
                   [](auto& types) {
                     EXPECT_EQ(remove_override_content_type(types, "/A.xml"), "t");
                   },
                   true},
        SharedCase{"set_default_same_type_other_case", one_override_and_default(),
                   [](auto& types) { set_default_content_type(types, "XML", "x"); }, false},
        SharedCase{"set_default_other_type_keeps_the_key", one_override_and_default(),
                   [](auto& types) {
                     set_default_content_type(types, "XML", "y");
                     // The type is replaced but the key keeps its stored spelling, "xml", not the
                     // "XML" passed in.
                     EXPECT_EQ(types->defaults, (ContentTypeMap{{"xml", "y"}}));
                   },
                   true},
        SharedCase{"set_default_same_type_with_a_variant_to_drop",
                   {{{"png", "p"}, {"PNG", "p"}}, {}},
                   [](auto& types) {
                     set_default_content_type(types, "Png", "p");
                     // Both entries had the type "p" already. What changed is that "png" is gone
                     // and "PNG", the smaller key, remains.
                     EXPECT_EQ(types->defaults, (ContentTypeMap{{"PNG", "p"}}));
                   },
                   true},
        SharedCase{"set_default_new", one_override_and_default(),
                   [](auto& types) { set_default_content_type(types, "Bin", "b"); }, true},
        SharedCase{"remove_default_missing", one_override_and_default(),
                   [](auto& types) { EXPECT_FALSE(remove_default_content_type(types, "png")); }, false},
        SharedCase{"remove_default_every_variant",
                   {{{"png", "p"}, {"PNG", "q"}}, {}},
                   [](auto& types) {
                     // "PNG" sorts before "png", so its type "q" is the one returned, and both
                     // entries are erased.
                     EXPECT_EQ(remove_default_content_type(types, "pNg"), "q");
                     EXPECT_TRUE(types->defaults.empty());
                   },
                   true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quarn::opc
