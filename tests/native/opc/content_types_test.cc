#include "opc/content_types.hh"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarn::opc {
namespace {

constexpr std::string_view kXmlType = "application/xml";
constexpr std::string_view kSlideType =
    "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

struct LookupCase {
  const char* name;
  ContentTypes types;
  const char* part;
  std::optional<std::string> expected;
};

class ContentTypeLookupCases : public ::testing::TestWithParam<LookupCase> {};

// The one-off lookup and the index must give the same answers.
TEST_P(ContentTypeLookupCases, FindsOverrideThenDefault) {
  const LookupCase& c = GetParam();
  const ContentTypeLookup index(c.types);
  for (auto got : {content_type_of(c.types, c.part), index.content_type_of(c.part)}) {
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
}

ContentTypes xml_and_slide1() {
  return {{{"xml", std::string(kXmlType)}},
          {{"/ppt/slides/slide1.xml", std::string(kSlideType)}}};
}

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
                   "upper"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ContentTypeEdits, AddDefaultKeepsExistingIgnoringCase) {
  ContentTypes types{{{"PNG", "image/png"}}, {}};
  add_default_content_type(types, "png", "image/other");
  EXPECT_EQ(types.defaults, (ContentTypeMap{{"PNG", "image/png"}}));
  add_default_content_type(types, "jpeg", "image/jpeg");
  EXPECT_EQ(types.defaults,
            (ContentTypeMap{{"PNG", "image/png"}, {"jpeg", "image/jpeg"}}));
}

TEST(ContentTypeEdits, SetOverrideKeepsSmallestMatchingKey) {
  ContentTypes types{{},
                     {{"/ppt/slide1.xml", "a"},
                      {"/ppt/SLIDE1.xml", "b"},
                      {"/ppt/other.xml", "c"}}};
  set_override_content_type(types, "/ppt/Slide1.xml", "new");
  EXPECT_EQ(types.overrides,
            (ContentTypeMap{{"/ppt/SLIDE1.xml", "new"}, {"/ppt/other.xml", "c"}}));
}

TEST(ContentTypeEdits, SetOverrideStoresNewNameAsPassed) {
  ContentTypes types;
  set_override_content_type(types, "ppt//x.xml", "t");
  EXPECT_EQ(types.overrides, (ContentTypeMap{{"ppt//x.xml", "t"}}));
}

TEST(ContentTypeEdits, RemoveOverrideRemovesAllMatchesAndReturnsSmallest) {
  ContentTypes types{{}, {{"/a.xml", "lower"}, {"/A.xml", "upper"}, {"/b.xml", "b"}}};
  EXPECT_EQ(remove_override_content_type(types, "/A.XML"), "upper");
  EXPECT_EQ(types.overrides, (ContentTypeMap{{"/b.xml", "b"}}));
  EXPECT_EQ(remove_override_content_type(types, "/missing.xml"), std::nullopt);
  EXPECT_EQ(types.overrides, (ContentTypeMap{{"/b.xml", "b"}}));
}

}  // namespace
}  // namespace quarn::opc
