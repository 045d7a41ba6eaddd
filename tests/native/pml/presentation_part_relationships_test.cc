// Notes-master registration and relationship-id scans of the presentation part.

#include <gtest/gtest.h>

#include "pml/presentation_part_relationships.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Checks three helpers that deal with relationship ids in a presentation part: registering a notes
// master, counting the references to an id, and reading the id from a custom-show slide tag. The
// first two work on a part parsed from a root built here, and the registration is also followed
// into the written XML. The last takes a bare tag and a namespace scope, so its test builds both
// by hand without parsing a part.
std::string presentation_part_relationships_presentation(std::string_view content) {
  return std::string(
             R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
         std::string(content) + "</p:presentation>";
}
// The reader refuses a presentation without p:notesSz, so the contents below carry this one.
constexpr std::string_view kPresentationPartRelationshipsNotes = R"(<p:notesSz cx="1" cy="1"/>)";

TEST(PresentationRelationships, RegisterNotesMaster) {
  auto part = read_presentation(presentation_part_relationships_presentation(std::string(R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>)") + std::string(kPresentationPartRelationshipsNotes)));
  ASSERT_TRUE(part) << printed(part);
  ASSERT_TRUE(register_notes_master_id(*part, "rId&9"));
  auto written = write_presentation(*part);
  ASSERT_TRUE(written);
  // The id is handed over unescaped, and the writer turns its & into &amp;. The new list has to
  // land between the slide masters and the notes size.
  EXPECT_NE(written->find(R"(</p:sldMasterIdLst><p:notesMasterIdLst><p:notesMasterId r:id="rId&amp;9"/></p:notesMasterIdLst><p:notesSz)"),
            std::string::npos)
      << *written;
  const PresentationPart once = *part;
  ASSERT_TRUE(register_notes_master_id(*part, "rId&9"));  // already there: unchanged
  EXPECT_TRUE(*part == once);

  struct Case {
    const char* label;
    std::string content;
    std::string expected;
  };
  // An existing list is accepted only if it holds exactly one entry with the requested id; two
  // entries are refused even when both carry that id. Two prefixes bound to the relationships
  // namespace make the r:id ambiguous although the values agree. A list nested in another element
  // is not looked at, so registration goes ahead.
  const Case cases[] = {
      {"other id", R"(<p:notesMasterIdLst><p:notesMasterId r:id="rId2"/></p:notesMasterIdLst>)",
       "invalid value: notes master list disagrees with its global relationship"},
      {"empty list", "<p:notesMasterIdLst/>",
       "invalid value: notes master list disagrees with its global relationship"},
      {"two entries",
       R"(<p:notesMasterIdLst><p:notesMasterId r:id="rId9"/><p:notesMasterId r:id="rId9"/></p:notesMasterIdLst>)",
       "invalid value: notes master list disagrees with its global relationship"},
      {"no r:id", R"(<p:notesMasterIdLst><p:notesMasterId id="3"/></p:notesMasterIdLst>)",
       "invalid value: notes master id lacks r:id"},
      {"two r:ids",
       R"(<p:notesMasterIdLst><p:notesMasterId r:id="rId9" xmlns:q="http://schemas.openxmlformats.org/officeDocument/2006/relationships" q:id="rId9"/></p:notesMasterIdLst>)",
       "invalid value: ambiguous notes master r:id"},
      {"same id", R"(<p:notesMasterIdLst><p:notesMasterId r:id="rId9"/></p:notesMasterIdLst>)", "ok"},
      {"nested list does not count",
       R"(<p:custDataLst><p:notesMasterIdLst><p:notesMasterId r:id="rId2"/></p:notesMasterIdLst></p:custDataLst>)",
       "ok"},
  };
  for (const auto& c : cases) {
    auto p = read_presentation(presentation_part_relationships_presentation(c.content + std::string(kPresentationPartRelationshipsNotes)));
    ASSERT_TRUE(p) << printed(p);
    EXPECT_EQ(printed(register_notes_master_id(*p, "rId9")), c.expected) << c.label;
  }
  // The empty id is refused before it can matter that this part already has a registered notes
  // master.
  EXPECT_EQ(printed(register_notes_master_id(*part, "")),
            "invalid value: empty notes master relationship");
}

TEST(PresentationRelationships, CountReferences) {
  auto part = read_presentation(presentation_part_relationships_presentation(
      std::string(R"(<p:sldIdLst><p:sldId id="256" r:id="rId5"/></p:sldIdLst>)") + std::string(kPresentationPartRelationshipsNotes) +
      R"(<p:embeddedFontLst><p:embeddedFont><p:font typeface="A"/><p:regular r:id="rId5"/><p:bold id="rId5" r:embed="rId5"/></p:embeddedFont></p:embeddedFontLst>)"));
  ASSERT_TRUE(part) << printed(part);
  auto count = count_relationship_id_references(*part, "rId5");
  ASSERT_TRUE(count) << printed(count);
  // The three are the slide's r:id, the regular font's r:id and the bold font's r:embed. The bold
  // font's plain id has the same text but no relationships namespace, so it is not counted.
  EXPECT_EQ(*count, 3u);
  auto none = count_relationship_id_references(*part, "rId6");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
}

TEST(PresentationRelationships, CustomShowSlide) {
  const NamespaceScope scope = new_namespace_scope(
      {{"p", std::string(testing::kP)},
       {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}});
  // Cuts the tag name out by position: in "<p:sld r:id=..." the first space is at 6, so five
  // characters from index 1 give "p:sld". The last two values span the whole text.
  const auto tag_of = [](std::string_view text) {
    return Tag{text.substr(1, text.find_first_of(" />") - 1), text, text.ends_with("/>"), 0, text.size()};
  };
  auto id = custom_show_slide_relationship_id(tag_of(R"(<p:sld r:id="rId&#38;4"/>)"), scope);
  ASSERT_TRUE(id) << printed(id);
  EXPECT_EQ(*id, "rId&4");
  // A tag that is not a custom-show slide is no error: the result succeeds and holds an empty
  // optional. The same goes for a sld element in a foreign namespace.
  auto other = custom_show_slide_relationship_id(tag_of(R"(<p:sldId r:id="rId4"/>)"), scope);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
  auto foreign = custom_show_slide_relationship_id(tag_of(R"(<x:sld xmlns:x="urn:x" r:id="rId4"/>)"), scope);
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(*foreign);
}

}  // namespace
}  // namespace quarn::pml
