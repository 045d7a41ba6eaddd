// Face edits of an embedded-font entry change one piece of its text.

#include <gtest/gtest.h>

#include "pml/embedded_font_faces.hh"
#include "embedded_font_fixture.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::kR;
using testing::printed;
using testing::read_entry;

// Edits embedded-font entries that are kept as XML text, and compares the whole text after each
// edit. Setting a face inserts an element or replaces one attribute value, removing cuts one
// element, and stripping cuts the faces out. The entry holds its ids twice, in xml and in the
// faces array, and a successful set must update both. Set and remove hand back the id that was
// there before, or nothing if the face was absent. A refused edit leaves the entry as it was.
const std::string kNewBold =
    R"(<p:bold xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId&amp;5"/>)";

TEST(EmbeddedFontFaces, SetInsertsInSchemaOrder) {
  // The head ends with the indentation in front of the italic face, so the expected text shows
  // that the new element goes directly before that face and takes no whitespace along.
  const std::string head = "<p:embeddedFont>\n  <p:font typeface=\"A\"/>\n  <p:regular r:id=\"rId1\"/>\n  ";
  const std::string tail = "<p:italic r:id=\"rId3\"/>\n</p:embeddedFont>";
  EmbeddedFontEntry entry = read_entry(head + tail);
  auto previous = set_font_face_relationship(entry, FontFaceKind::Bold, "rId&5");
  ASSERT_TRUE(previous) << printed(previous);
  EXPECT_FALSE(*previous);
  // The inserted element declares p and r itself, so it does not depend on the prefixes of the
  // entry. The ampersand of the id is escaped in the text.
  EXPECT_EQ(entry.xml, head + kNewBold + tail);
  // Index 1 is the bold face, and the array has the id unescaped.
  EXPECT_EQ(entry.faces[1], "rId&5");

  EmbeddedFontEntry last = read_entry(head + tail);
  // No face ranks after this one, so it goes right before the end tag, behind the line break that
  // was there.
  ASSERT_TRUE(set_font_face_relationship(last, FontFaceKind::BoldItalic, "rId9"));
  EXPECT_TRUE(last.xml.ends_with("\n<p:boldItalic xmlns:p=\"" + std::string(testing::kP) + "\" xmlns:r=\"" +
                                 std::string(kR) + "\" r:id=\"rId9\"/></p:embeddedFont>"))
      << last.xml;

  // Same id: nothing changes; another id replaces only the r:id value.
  const std::string text = "<p:embeddedFont><p:font typeface=\"A\"/><p:regular xmlns:q=\"urn:q\" q:id=\"k\" r:id=\"rId1\"/></p:embeddedFont>";
  EmbeddedFontEntry same = read_entry(text);
  auto kept = set_font_face_relationship(same, FontFaceKind::Regular, "rId1");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "rId1");
  EXPECT_EQ(same.xml, text);
  ASSERT_TRUE(set_font_face_relationship(same, FontFaceKind::Regular, "rId2"));
  EXPECT_EQ(same.xml, "<p:embeddedFont><p:font typeface=\"A\"/><p:regular xmlns:q=\"urn:q\" q:id=\"k\" r:id=\"rId2\"/></p:embeddedFont>");

  EmbeddedFontEntry bad = read_entry(text);
  // The id is checked before any edit, so the text is unchanged afterwards.
  EXPECT_EQ(printed(set_font_face_relationship(bad, FontFaceKind::Bold, "a b")),
            "invalid value: embedded font relationship id must be nonempty and contain no whitespace");
  EXPECT_EQ(bad.xml, text);
}

// Faces land after p:font and lower kinds, whatever prefixes the entry
// uses; an existing face keeps its own prefix for the relationships
// namespace.
TEST(EmbeddedFontFaces, PrefixesAndIds) {
  // With no face to go before, the new element follows p:font.
  EmbeddedFontEntry only_font = read_entry("<p:embeddedFont><p:font typeface=\"A\"/></p:embeddedFont>");
  ASSERT_TRUE(set_font_face_relationship(only_font, FontFaceKind::Regular, "rId4"));
  EXPECT_EQ(only_font.xml, "<p:embeddedFont><p:font typeface=\"A\"/><p:regular xmlns:p=\"" +
                               std::string(testing::kP) + "\" xmlns:r=\"" + std::string(kR) +
                               "\" r:id=\"rId4\"/></p:embeddedFont>");

  // This entry binds its own prefixes, pp and rr, to the two namespaces.
  const std::string foreign_prefixes =
      "<pp:embeddedFont xmlns:pp=\"" + std::string(testing::kP) + "\" xmlns:rr=\"" + std::string(kR) +
      "\"><pp:font typeface=\"B\"/>\n<pp:italic rr:id=\"rId7\"/></pp:embeddedFont>";
  EmbeddedFontEntry prefixed = read_entry(foreign_prefixes);
  // The new bold still comes out as p:bold with its own declarations, and is placed before
  // pp:italic, which shows that faces are recognised by namespace and not by prefix.
  ASSERT_TRUE(set_font_face_relationship(prefixed, FontFaceKind::Bold, "rId8"));
  EXPECT_EQ(prefixed.xml, "<pp:embeddedFont xmlns:pp=\"" + std::string(testing::kP) + "\" xmlns:rr=\"" +
                              std::string(kR) + "\"><pp:font typeface=\"B\"/>\n" +
                              "<p:bold xmlns:p=\"" + std::string(testing::kP) + "\" xmlns:r=\"" +
                              std::string(kR) + "\" r:id=\"rId8\"/><pp:italic rr:id=\"rId7\"/></pp:embeddedFont>");
  // Replacing touches only the value, so the face keeps pp and rr and gains no declarations.
  auto previous = set_font_face_relationship(prefixed, FontFaceKind::Italic, "rId9");
  ASSERT_TRUE(previous) << printed(previous);
  EXPECT_EQ(*previous, "rId7");
  EXPECT_TRUE(prefixed.xml.ends_with("<pp:italic rr:id=\"rId9\"/></pp:embeddedFont>")) << prefixed.xml;
  EXPECT_EQ(prefixed.faces[2], "rId9");

  // Empty, tab and space: the whitespace rule is not limited to blanks.
  for (const char* id : {"", "rId\t1", "rId 1"}) {
    EmbeddedFontEntry entry = read_entry("<p:embeddedFont><p:font typeface=\"A\"/></p:embeddedFont>");
    EXPECT_EQ(printed(set_font_face_relationship(entry, FontFaceKind::Bold, id)),
              "invalid value: embedded font relationship id must be nonempty and contain no whitespace")
        << id;
  }
}

TEST(EmbeddedFontFaces, Remove) {
  const std::string text =
      "<p:embeddedFont><p:font typeface=\"A\"/>\n  <p:regular r:id=\"rId1\"/>\n  <p:bold r:id=\"rId2\" x=\"1\"/>"
      "<p:italic r:id=\"rId3\"><!-- c --></p:italic></p:embeddedFont>";
  EmbeddedFontEntry entry = read_entry(text);
  auto removed = remove_font_face(entry, FontFaceKind::Regular);
  ASSERT_TRUE(removed) << printed(removed);
  EXPECT_EQ(*removed, "rId1");
  // Only the element is cut. The whitespace on both sides stays, which leaves a line holding two
  // blanks.
  EXPECT_EQ(entry.xml,
            "<p:embeddedFont><p:font typeface=\"A\"/>\n  \n  <p:bold r:id=\"rId2\" x=\"1\"/>"
            "<p:italic r:id=\"rId3\"><!-- c --></p:italic></p:embeddedFont>");
  // The bold face has an extra attribute and the italic one a comment inside. Removing either
  // would lose content the entry cannot keep elsewhere, so both are refused.
  for (auto kind : {FontFaceKind::Bold, FontFaceKind::Italic}) {
    const EmbeddedFontEntry before = entry;
    EXPECT_EQ(printed(remove_font_face(entry, kind)),
              "invalid value: removing embedded font face would discard opaque source");
    // Compares the whole entry, so a face id cleared before the refusal would be noticed too.
    EXPECT_EQ(entry, before);
  }
  // Removing a face that is not there succeeds and returns no id, so callers need not check first.
  auto absent = remove_font_face(entry, FontFaceKind::BoldItalic);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST(EmbeddedFontFaces, OpaqueContentAndStripping) {
  // Whitespace, panose and a plain face are understood and do not count as opaque. An extra
  // attribute on the entry or its font, a comment, an unknown element or a child of the font does.
  const std::pair<std::string, bool> cases[] = {
      {"<p:embeddedFont>\n <p:font typeface=\"A\" panose=\"00\"/>\n <p:regular r:id=\"r1\"/>\n</p:embeddedFont>", false},
      {"<p:embeddedFont xml:lang=\"en\"><p:font typeface=\"A\"/></p:embeddedFont>", true},
      {"<p:embeddedFont><p:font typeface=\"A\" script=\"x\"/></p:embeddedFont>", true},
      {"<p:embeddedFont><p:font typeface=\"A\"/><!-- c --></p:embeddedFont>", true},
      {"<p:embeddedFont><p:font typeface=\"A\"/><p:other/></p:embeddedFont>", true},
      {"<p:embeddedFont><p:font typeface=\"A\"><x:y xmlns:x=\"urn:x\"/></p:font></p:embeddedFont>", true},
  };
  for (const auto& [xml, opaque] : cases) {
    auto result = entry_has_opaque_content(read_entry(xml));
    ASSERT_TRUE(result) << printed(result);
    EXPECT_EQ(*result, opaque) << xml;
  }
  // Both faces go, while the blank and the comment between them stay in place. The result is
  // returned as text.
  auto stripped = strip_font_faces(read_entry(
      "<p:embeddedFont><p:font typeface=\"A\"/> <p:regular r:id=\"r1\"/><!-- c --><p:bold r:id=\"r2\"/></p:embeddedFont>"));
  ASSERT_TRUE(stripped);
  EXPECT_EQ(*stripped, "<p:embeddedFont><p:font typeface=\"A\"/> <!-- c --></p:embeddedFont>");
}

}  // namespace
}  // namespace quarn::pml
