// The checks and clean-up behind the embedded-font edits: which face
// relationships count as font-data references, and when releasing one
// drops the relationship and its part.

#include <gtest/gtest.h>

#include <string>

#include "core/embedded_font_edits.hh"
#include "font_deck_fixture.hh"
#include "font_fixture.hh"
#include "opc/content_types.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Checks which relationships may serve as embedded-font references and what is cleaned up when one
// is released. The tests add parts and relationships to a FontDeck, and the first two then open it
// as a Presentation and use the returned ids. In the release test the order of calls matters,
// since each release works on what the one before left behind. The last two tests call small
// helpers directly, without opening the deck.
TEST(EmbeddedFontEdits, CheckFontRelationship) {
  FontDeck deck;
  deck.part("/ppt/fonts/font1.fntdata", test_face());
  // The extension matches font1, but the content type does not, so this part is refused as font
  // data.
  deck.part("/ppt/fonts/font2.fntdata", test_face(), "application/vnd.ms-opentype");
  struct Case {
    std::string id;
    std::string expected;  // the part name, or the error
  };
  // Building the table also adds the relationships to the deck, so it has to come before open().
  // The second case reaches the stored font1 part through another letter case, and the result
  // keeps the spelling of the target.
  const Case cases[] = {
      {deck.relationship("fonts/font1.fntdata"), "/ppt/fonts/font1.fntdata"},
      {deck.relationship("../ppt/fonts/FONT1.fntdata"), "/ppt/fonts/FONT1.fntdata"},
      {"rId999", "font relationship is missing, foreign or external"},
      {deck.relationship("fonts/font1.fntdata",
                         "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"),
       "font relationship is missing, foreign or external"},
      {deck.relationship("file:///font.ttf", kFontRelationship, true),
       "font relationship is missing, foreign or external"},
      {deck.relationship("fonts/font9.fntdata"), "font relationship does not target a font-data part"},
      {deck.relationship("fonts/font2.fntdata"), "font relationship does not target a font-data part"},
  };
  const Presentation p = deck.open("");
  for (const Case& c : cases) {
    auto checked = check_font_relationship(p, c.id);
    EXPECT_EQ(checked ? *checked : checked.error().message(), c.expected) << c.id;
  }
}

TEST(EmbeddedFontEdits, ReleaseKeepsWhatIsStillUsed) {
  FontDeck deck;
  deck.part("/ppt/fonts/font1.fntdata", test_face("One"), "application/x-fontdata");
  deck.part("/ppt/fonts/font2.fntdata", test_face("Two"));
  // Two relationships share font1, so releasing one must not remove the part while the other
  // remains.
  const std::string used = deck.relationship("fonts/font1.fntdata");
  const std::string unused = deck.relationship("fonts/font1.fntdata");
  const std::string alone = deck.relationship("fonts/font2.fntdata");
  Presentation p = deck.open(font_entry("A", {{"regular", used}}));
  // Looks the relationships up again on each call, so the count reflects the releases made on p so
  // far.
  auto count_rels = [&] {
    return opc::part_relationships(p.package, kPresentationPart)->relationships.size();
  };
  const size_t before = count_rels();

  // Still named by a face: nothing changes.
  ASSERT_TRUE(release_font_relationship(p, used));
  EXPECT_EQ(count_rels(), before);

  // Unused, but its part is reached through another relationship: only
  // the relationship goes.
  ASSERT_TRUE(release_font_relationship(p, unused));
  EXPECT_EQ(count_rels(), before - 1);
  EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/fonts/font1.fntdata"));

  // The last reference: relationship and part go, and so does an Override.
  ASSERT_TRUE(release_font_relationship(p, alone));
  EXPECT_EQ(count_rels(), before - 2);
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/fonts/font2.fntdata"));

  // Opening the deck again brings back both font1 relationships, this time without the font entry
  // that kept one in use. The first release leaves the part to the other relationship, and the
  // second removes it.
  Presentation q = deck.open("");
  ASSERT_TRUE(release_font_relationship(q, used));
  ASSERT_TRUE(release_font_relationship(q, unused));
  EXPECT_FALSE(opc::part_bytes(q.package, "/ppt/fonts/font1.fntdata"));
  // The deck still has the Override, which shows that there was one to remove and that the release
  // changed only the content types of q.
  EXPECT_TRUE(deck.package.content_types->overrides.contains("/ppt/fonts/font1.fntdata"));
  EXPECT_FALSE(q.package.content_types->overrides.contains("/ppt/fonts/font1.fntdata"));

  // An unknown id is an error, unlike a known id that is still in use.
  auto refused = release_font_relationship(q, "rId999");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "font relationship is missing, foreign or external");
}

TEST(EmbeddedFontEdits, KeepUnlessEqual) {
  // The value is cleared only when it equals the given id; another id stays, and an empty optional
  // stays empty.
  EXPECT_EQ(keep_unless_equal(std::string("rId2"), "rId2"), std::nullopt);
  EXPECT_EQ(keep_unless_equal(std::string("rId2"), "rId3"), "rId2");
  EXPECT_EQ(keep_unless_equal(std::nullopt, "rId3"), std::nullopt);
}

TEST(EmbeddedFontEdits, ContentTypeOfANewPart) {
  FontDeck deck;
  opc::OpcPackage& package = deck.package;
  set_content_type_override(package, "/ppt/fonts/font1.fntdata", "fntdata", "application/x-fontdata");
  EXPECT_EQ(opc::content_type_of(package.content_types, "/ppt/fonts/font1.fntdata"),
            "application/x-fontdata");
  // The type resolves through the extension alone, so no Override is added for this part.
  EXPECT_EQ(package.content_types->overrides.count("/ppt/fonts/font1.fntdata"), 0u);
  // A part whose extension resolves another type gets its own Override.
  set_content_type_override(package, "/ppt/fonts/font1.xml", "fntdata", "application/x-fontdata");
  EXPECT_EQ(opc::content_type_of(package.content_types, "/ppt/fonts/font1.xml"),
            "application/x-fontdata");
  // The Override covers one part name only, so other .xml parts keep the type of their extension.
  EXPECT_EQ(opc::content_type_of(package.content_types, "/ppt/other.xml"), "application/xml");
}

}  // namespace
}  // namespace quarn::core
