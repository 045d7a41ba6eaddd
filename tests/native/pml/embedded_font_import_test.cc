// Importing one face of a source embedded font into the destination entry.

#include <gtest/gtest.h>

#include "pml/embedded_font_import.hh"
#include "embedded_font_fixture.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;
using testing::read_entry;

// Copies one face from a source entry into a destination entry under a relationship id chosen by
// the caller. The import first needs both entries to describe the same font, then either inserts
// the face in schema order or finds that it is already held. Repeating an import with the same id
// is accepted and changes nothing, while a different id is refused because it would overwrite. The
// tests compare the destination with a copy taken before the call to show that a refusal leaves it
// alone.
TEST(EmbeddedFontImport, AddsTheFaceBeforeTheEndTag) {
  const std::string dest_text =
      "<p:embeddedFont>\n  <p:font typeface=\"Carlito\"/>\n  <p:regular r:id=\"rId1\"/>\n</p:embeddedFont>";
  EmbeddedFontEntry destination = read_entry(dest_text);
  const EmbeddedFontEntry source = read_entry(
      "<p:embeddedFont><p:font typeface=\"Carlito\"/><p:regular r:id=\"rId7\"/><p:bold r:id=\"rId8\"/></p:embeddedFont>");
  // The id rId8 of the source means nothing among the destination's relationships, so the copy is
  // written with the rId20 passed in.
  ASSERT_TRUE(import_embedded_font_face(destination, source, FontFaceKind::Bold, "rId20"));
  // Bold is the highest face here, so it lands right before the end tag, after the line break. The
  // source's regular face is not brought along, and the destination's rId1 stays.
  EXPECT_EQ(destination.xml,
            "<p:embeddedFont>\n  <p:font typeface=\"Carlito\"/>\n  <p:regular r:id=\"rId1\"/>\n"
            "<p:bold r:id=\"rId20\" xmlns=\"\"/></p:embeddedFont>");
  EXPECT_EQ(destination.faces[1], "rId20");

  // Holding the face under the same id with plain elements: nothing changes.
  const EmbeddedFontEntry before = destination;
  ASSERT_TRUE(import_embedded_font_face(destination, source, FontFaceKind::Bold, "rId20"));
  EXPECT_EQ(destination, before);
  // The face is now held as rId20, so asking for rId21 would replace a live reference.
  EXPECT_EQ(printed(import_embedded_font_face(destination, source, FontFaceKind::Bold, "rId21")),
            "invalid value: embedded font face import would overwrite destination");
  EXPECT_EQ(destination, before);
}

TEST(EmbeddedFontImport, RegularGoesBeforeBold) {
  // The destination has the two later faces but not the one being imported, so appending at the
  // end would break the order.
  EmbeddedFontEntry destination = read_entry(
      "<p:embeddedFont><p:font typeface=\"A\"/><p:bold r:id=\"rId2\"/><p:italic r:id=\"rId3\"/></p:embeddedFont>");
  const EmbeddedFontEntry source =
      read_entry("<p:embeddedFont><p:font typeface=\"A\"/><p:regular r:id=\"rId9\"/></p:embeddedFont>");
  ASSERT_TRUE(import_embedded_font_face(destination, source, FontFaceKind::Regular, "rId5"));
  // The new face goes directly ahead of the bold one, and the text of the existing faces is
  // unchanged.
  EXPECT_EQ(destination.xml,
            "<p:embeddedFont><p:font typeface=\"A\"/><p:regular r:id=\"rId5\" xmlns=\"\"/>"
            "<p:bold r:id=\"rId2\"/><p:italic r:id=\"rId3\"/></p:embeddedFont>");
}

TEST(EmbeddedFontImport, Conflicts) {
  struct Case {
    const char* label;
    std::string destination;
    std::string source;
    std::string expected;
  };
  // The descriptions must agree in typeface, panose and opaque nodes, but prefixes do not matter:
  // q:font matches p:font once both name the same namespace. A source without the requested face
  // gives the same error as a differing description. In the last row the destination already holds
  // bold as rNew, yet the import is refused because the source face has an attribute that the held
  // one lacks.
  const Case cases[] = {
      {"panose only on one side",
       "<p:embeddedFont><p:font typeface=\"A\" panose=\"01\"/></p:embeddedFont>",
       "<p:embeddedFont><p:font typeface=\"A\"/><p:bold r:id=\"r\"/></p:embeddedFont>",
       "invalid value: embedded font description conflicts with destination"},
      {"same panose, other prefix",
       "<p:embeddedFont><p:font typeface=\"A\" panose=\"01\"/></p:embeddedFont>",
       "<q:embeddedFont xmlns:q=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><q:font typeface=\"A\" panose=\"01\"/><q:bold r:id=\"r\"/></q:embeddedFont>",
       "ok"},
      {"other typeface", "<p:embeddedFont><p:font typeface=\"A\"/></p:embeddedFont>",
       "<p:embeddedFont><p:font typeface=\"B\"/><p:bold r:id=\"r\"/></p:embeddedFont>",
       "invalid value: embedded font description conflicts with destination"},
      {"source lacks the face", "<p:embeddedFont><p:font typeface=\"A\"/></p:embeddedFont>",
       "<p:embeddedFont><p:font typeface=\"A\"/></p:embeddedFont>",
       "invalid value: embedded font description conflicts with destination"},
      {"opaque description differs",
       "<p:embeddedFont><p:font typeface=\"A\"/></p:embeddedFont>",
       "<p:embeddedFont><p:font typeface=\"A\"/><x:e xmlns:x=\"urn:x\"/><p:bold r:id=\"r\"/></p:embeddedFont>",
       "invalid value: embedded font description conflicts with destination"},
      {"same opaque description",
       "<p:embeddedFont><p:font typeface=\"A\"/><x:e xmlns:x=\"urn:x\"/></p:embeddedFont>",
       "<p:embeddedFont><p:font typeface=\"A\"/><x:e xmlns:x=\"urn:x\"/><p:bold r:id=\"r\"/></p:embeddedFont>",
       "ok"},
      {"extra attribute on a held face",
       "<p:embeddedFont><p:font typeface=\"A\"/><p:bold r:id=\"rNew\"/></p:embeddedFont>",
       "<p:embeddedFont><p:font typeface=\"A\"/><p:bold r:id=\"r\" x=\"1\"/></p:embeddedFont>",
       "invalid value: embedded font face opaque payload conflicts with destination"},
  };
  for (const auto& c : cases) {
    EmbeddedFontEntry destination = read_entry(c.destination);
    const EmbeddedFontEntry before = destination;
    // Each row asks for the bold face as rNew, so a row reaches the already-held path just by
    // giving its destination a bold with that id.
    auto result = import_embedded_font_face(destination, read_entry(c.source), FontFaceKind::Bold, "rNew");
    // A success prints as "ok", which lets accepted and refused rows share one table.
    EXPECT_EQ(printed(result), c.expected) << c.label;
    if (!result) {
      EXPECT_EQ(destination, before) << c.label;
    }
  }
}

}  // namespace
}  // namespace quarn::pml
