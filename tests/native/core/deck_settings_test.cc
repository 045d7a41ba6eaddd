/*
 * Drives the slide size, first slide number and section edits, each with input it must accept and
 * input it must refuse. Size edits act on a bare `PresentationPart`, while the number and section
 * edits take a whole `Presentation`, because they depend on how many slides there are and which
 * ids they carry. After a refused size or number the tests read the old value back, so an edit has
 * to check its input before it stores anything. Sections go through two steps, a plan that picks
 * ids and a replace that stores it.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/build.hh"
#include "deck_fixture.hh"
#include "core/deck_settings.hh"
#include "core/open.hh"

namespace quarn::core {
namespace {

Presentation deck_settings_deck(int slides) {
  auto opened = inventory_opened_package(testing::deck_package(slides));
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
  return std::move(*opened);
}

struct SizeCase {
  int64_t width;
  int64_t height;
  const char* message;  // empty: accepted
};

// GoogleTest finds this by argument-dependent lookup and names a failing case as, say,
// 9144000x6858000 instead of dumping the bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << 'x' << c.height; }

class SlideSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SlideSize, RefusesOutsideTheRangeAndKeepsTheSize) {
  const SizeCase& c = GetParam();
  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  auto& part = p->presentation_part.edit();
  // This is a copy, so it still holds the old size after `part` is changed in place and can serve
  // both branches below.
  auto before = part.slide_size;
  auto done = set_slide_size(part, c.width, c.height);
  if (std::string(c.message).empty()) {
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(part.slide_size->cx, c.width);
    EXPECT_EQ(part.slide_size->cy, c.height);
    // Only the two lengths change; a type that was already there stays.
    EXPECT_EQ(part.slide_size->size_type, before->size_type);
  } else {
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), c.message);
    EXPECT_EQ(part.slide_size, before);
  }
}

// Both bounds are inclusive: 914400 and 51206400 pass, 914399 and 51206401 fail. The cases also
// fix the order of the checks. {-1, 0} blames cx, and {99999999, 0} blames cy although its width
// is too large, so both signs are checked before either range.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlideSize,
    ::testing::Values(
        SizeCase{9144000, 6858000, ""}, SizeCase{914400, 51206400, ""},
        SizeCase{0, 6858000, "set slide size failed: invalid value: sldSz @cx must be a positive EMU value"},
        SizeCase{-1, 0, "set slide size failed: invalid value: sldSz @cx must be a positive EMU value"},
        SizeCase{9144000, -5, "set slide size failed: invalid value: sldSz @cy must be a positive EMU value"},
        SizeCase{914399, 6858000, "set slide size failed: invalid value: sldSz @cx must be from 914400 to 51206400 EMU"},
        SizeCase{51206401, 6858000, "set slide size failed: invalid value: sldSz @cx must be from 914400 to 51206400 EMU"},
        SizeCase{99999999, 0, "set slide size failed: invalid value: sldSz @cy must be a positive EMU value"},
        SizeCase{9144000, 51206401, "set slide size failed: invalid value: sldSz @cy must be from 914400 to 51206400 EMU"}));

TEST(SlideSizeCreation, AMissingSizeIsCreatedWithoutType) {
  pml::PresentationPart part;
  ASSERT_TRUE(set_slide_size(part, 9144000, kDefaultSlideHeight));
  ASSERT_TRUE(part.slide_size);
  EXPECT_EQ(part.slide_size->cx, 9144000);
  EXPECT_EQ(part.slide_size->cy, 6858000);
  EXPECT_FALSE(part.slide_size->size_type);
}

TEST(FirstSlideNumber, ReadsSetsAndRemoves) {
  Presentation p = deck_settings_deck(3);
  auto none = read_first_slide_number(p);
  ASSERT_TRUE(none);
  // Success with an empty optional means the attribute is absent, which differs from a stored 0;
  // the next steps set 0 and expect it to survive a write and reopen.
  EXPECT_FALSE(*none);
  ASSERT_TRUE(set_first_slide_number(p, 0u));
  EXPECT_EQ(*read_first_slide_number(p), 0u);
  auto bytes = presentation_to_bytes(p);
  ASSERT_TRUE(bytes);
  auto reopened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(*read_first_slide_number(*reopened), 0u);
  ASSERT_TRUE(set_first_slide_number(p, std::nullopt));
  EXPECT_FALSE(*read_first_slide_number(p));
}

TEST(FirstSlideNumber, TheLastSlideNumberMustFitIn32Bits) {
  Presentation p = deck_settings_deck(3);
  // With three slides the last one shows first + 2. 4294967293 + 2 is 4294967295, the largest
  // 32-bit value, while 4294967294 + 2 no longer fits.
  ASSERT_TRUE(set_first_slide_number(p, 4294967293u));
  auto refused = set_first_slide_number(p, 4294967294u);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "set slide number start failed: displayed slide number overflow");
  EXPECT_EQ(*read_first_slide_number(p), 4294967293u);
  Presentation empty = deck_settings_deck(0);
  // Without slides there is no last number to overflow, so even the maximum is accepted.
  EXPECT_TRUE(set_first_slide_number(empty, 4294967295u));
}

TEST(FirstSlideNumber, StoredTextsAreReadStrictly) {
  struct Case { const char* stored; std::optional<uint32_t> value; };
  // A leading plus and surrounding spaces are tolerated; a negative number and 2^32 are errors,
  // not an absent value.
  const Case cases[] = {{"+5", 5u}, {" 7 ", 7u}, {"-1", std::nullopt}, {"4294967296", std::nullopt}};
  for (const Case& c : cases) {
    Presentation p = deck_settings_deck(0);
    // The text goes straight into the root attributes because the setter takes a number and could
    // not store these forms.
    p.presentation_part.edit().root_attributes.emplace_back("firstSlideNum", c.stored);
    auto read = read_first_slide_number(p);
    if (c.value) {
      ASSERT_TRUE(read) << c.stored;
      EXPECT_EQ(*read, c.value);
    } else {
      ASSERT_FALSE(read) << c.stored;
      EXPECT_EQ(read.error().message(),
                std::string("malformed PresentationML part /ppt/presentation.xml: invalid value: "
                            "invalid firstSlideNum: ") + c.stored);
    }
  }
}

TEST(SectionIds, NewIdsDependOnNamePositionAndAttempt) {
  // The literal pins the derivation: the same name, position and attempt must give this id on
  // every run.
  EXPECT_EQ(new_section_id("Intro", 0, 0), "{0FA8C090-8A51-4481-8741-4B2014B932EC}");
  EXPECT_NE(new_section_id("Intro", 1, 0), new_section_id("Intro", 0, 0));
  EXPECT_NE(new_section_id("Intro", 0, 1), new_section_id("Intro", 0, 0));
}

TEST(Sections, KeepIdsByNameAndCommit) {
  Presentation p = deck_settings_deck(3);
  auto first = plan_sections(p, {{"A", {0, 1}}, {"B", {2}}});
  ASSERT_TRUE(first);
  ASSERT_TRUE(replace_presentation_sections(p, *first));
  const auto& stored = p.presentation_part.get().sections;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].name, "A");
  // Requests name slides by zero-based index and storage holds slide ids: index 2 becomes 258, as
  // the ids start at 256.
  EXPECT_EQ(stored[1].slide_ids, std::vector<uint32_t>({258}));

  auto renamed = plan_sections(p, {{"A", {0}}, {"C", {1, 2}}});
  ASSERT_TRUE(renamed);
  // The name alone decides: A keeps its id though it lost a slide, and C gets a new one though it
  // stands where B stood.
  EXPECT_EQ((*renamed)[0].id, (*first)[0].id);
  EXPECT_NE((*renamed)[1].id, (*first)[1].id);

  // The same name twice: the second request gets a new id.
  auto twice = plan_sections(p, {{"A", {0}}, {"A", {1, 2}}});
  ASSERT_TRUE(twice);
  EXPECT_EQ((*twice)[0].id, (*first)[0].id);
  EXPECT_NE((*twice)[1].id, (*first)[0].id);

  ASSERT_TRUE(replace_presentation_sections(p, {}));
  EXPECT_TRUE(p.presentation_part.get().sections.empty());
}

TEST(Sections, NamesMustBeXmlCharacters) {
  Presentation p = deck_settings_deck(1);
  auto refused = plan_sections(p, {{std::string("a\x01", 2), {0}}});
  ASSERT_FALSE(refused);
  // The position counts from one, so the control character after the a is character 2.
  EXPECT_EQ(xml::to_string(refused.error()),
            "invalid value: section name holds U+0001 at character 2, a character XML 1.0 "
            "cannot carry");
}

}  // namespace
}  // namespace quarn::core
