// Reading an owner's XML: the completed root, and the addresses of shapes,
// tables, cells, text bodies, paragraphs and runs with their refusals.
#include "core/element_xml.hh"

#include <gtest/gtest.h>

#include "core/open.hh"
#include "core/replace_owner_xml.hh"
#include "deck_fixture.hh"

namespace quarn::core {
namespace {

// Exercises complete_root_namespaces, read_owner_xml and replace_owner_xml on small hand-written
// slides, comparing the resulting text or the error message. The ElementRead fixture puts its
// slide into a one-slide deck through replace_owner_xml, so even its read tests depend on
// whole-slide replacement. Addresses then walk down from the slide by shape path, cell row and
// column, paragraph and run, each counted from 0. The tables of replacements work on a copy of the
// presentation per case, so every case starts from the same state. The three declarations stand in
// the order a, p, r, which the expected roots rely on.
constexpr std::string_view kDecls =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Missing declarations are inserted right before the root tag's closing "/>" or ">", after any
// attributes and white space. For "<a:tc  />" the two spaces stay and the inserted text brings its
// own leading space, so three spaces come before xmlns:a. Input without a root element is refused,
// whether it is empty or holds only a comment.
TEST(ElementXml, CompleteRootNamespaces) {
  const std::string all(kDecls);
  struct Case {
    std::string input;
    std::string expected;  // or the error text
    // Tells which of the two meanings the expected text has in this case.
    bool fails = false;
  } cases[] = {
      // A declaration and what precedes the root go; the root keeps its text.
      {"<?xml version=\"1.0\"?>\n<!--c--><p:sld a=\"1\"><p:cSld/></p:sld>",
       "<p:sld a=\"1\"" + all + "><p:cSld/></p:sld>"},
      {"<a:tbl><a:tblGrid/></a:tbl>", "<a:tbl" + all + "><a:tblGrid/></a:tbl>"},
      // An existing declaration is kept whatever its value, in its place.
      {"<a:p xmlns:a=\"urn:other\"><a:r/></a:p>",
       "<a:p xmlns:a=\"urn:other\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
       " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><a:r/></a:p>"},
      // A binding under another prefix still gets the standard one.
      {"<tbl xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>",
       "<tbl xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\"" + all + "/>"},
      {"<a:tc/>", "<a:tc" + all + "/>"},
      {"<a:tc  />", "<a:tc  " + all + "/>"},
      {"<!-- nothing -->", "read XML failed: owner XML is absent", true},
      {"", "read XML failed: owner XML is absent", true},
  };
  for (const Case& c : cases) {
    auto done = complete_root_namespaces(c.input);
    if (c.fails) {
      // The fatal form matters here: the next line calls error(), which needs a failed result.
      ASSERT_FALSE(done) << c.input;
      EXPECT_EQ(done.error().message(), c.expected);
    } else {
      // The streamed message is evaluated only when the assertion fails, so error() is not called
      // on a successful result.
      ASSERT_TRUE(done) << c.input << ": " << done.error().message();
      EXPECT_EQ(*done, c.expected);
    }
  }
}

// One slide: a text shape whose paragraph holds a:r, a:br, a:fld, a:r, a
// picture, and a 1 x 2 table whose second cell has no text body.
std::string fixture_slide() {
  // Shape paths used by the tests follow from the order here: {0} is the text shape, {1} the
  // picture and {2} the table's frame. The tree's own p:nvGrpSpPr and p:grpSpPr are not counted,
  // and {3} is the first missing path. Adding, removing or moving a shape shifts these paths in
  // the tables below. kDecls starts with a space, so it can follow the tag name directly.
  return std::string("<p:sld") + std::string(kDecls) +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Text\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
         "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>one</a:t></a:r><a:br/>"
         "<a:fld id=\"{5C7A2A3B-0000-4000-8000-000000000001}\" type=\"slidenum\"><a:t>1</a:t></a:fld>"
         "<a:r><a:t>two</a:t></a:r></a:p></p:txBody></p:sp>"
         "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
         "<p:blipFill><a:blip/></p:blipFill><p:spPr/></p:pic>"
         "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table\"/><p:cNvGraphicFramePr/>"
         "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/>"
         "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
         "<a:tbl><a:tblGrid><a:gridCol w=\"5\"/><a:gridCol w=\"5\"/></a:tblGrid><a:tr h=\"10\">"
         "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>cell</a:t></a:r></a:p></a:txBody>"
         "<a:tcPr/></a:tc><a:tc><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>"
         "</p:graphicFrame></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// Gives each test a presentation whose only slide is the one from fixture_slide().
class ElementRead : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can take the slide in p_
  // as given.
  void SetUp() override {
    auto opened = inventory_opened_package(testing::deck_package(1));
    ASSERT_TRUE(opened);
    p_ = std::move(*opened);
    auto replaced = replace_owner_xml(p_, PartOwner{{PartOwnerType::kSlide, 0}}, fixture_slide());
    ASSERT_TRUE(replaced) << replaced.error().message();
    // The value inside the result says whether the document changed, separately from whether the
    // call succeeded. False here would mean the deck's slide already had this text.
    ASSERT_TRUE(*replaced);
  }
  // GoogleTest builds a new fixture object for each test, so what one test does to p_ does not
  // reach another.
  Presentation p_;
};

// The deck is built with one slide, so index 0 is the only valid one; the table below uses index 1
// for the refusal.
constexpr PartOwnerKind kElementXmlSlide0{PartOwnerType::kSlide, 0};

// Each kind of address adds to the one above it: a run needs the slide, the shape path, the kind
// of text (the shape's own or that of a cell), the paragraph and the run index. The refusals
// separate an element that is not there, such as cell 0, 2 in a row of two, from a shape of the
// wrong kind, such as a table address that points at the picture.
TEST_F(ElementRead, Addresses) {
  struct Case {
    const char* what;
    ElementAddress address;
    // For a success this is only a prefix, because the declarations and content that follow the
    // tag name differ between owners. For a failure it is the whole message.
    std::string starts;  // or the error text
    bool fails = false;
  } cases[] = {
      {"slide", PartOwner{kElementXmlSlide0}, "<p:sld "},
      {"shape", ShapeOwner{kElementXmlSlide0, {0}}, "<p:sp"},
      {"table", TableOwner{kElementXmlSlide0, {2}}, "<a:tbl"},
      {"cell", CellOwner{kElementXmlSlide0, {2}, 0, 0}, "<a:tc"},
      {"text body", TextBodyOwner{kElementXmlSlide0, {0}, ShapeText{}}, "<p:txBody"},
      {"cell text", TextBodyOwner{kElementXmlSlide0, {2}, CellText{0, 0}}, "<a:txBody"},
      {"paragraph", ParagraphOwner{kElementXmlSlide0, {0}, ShapeText{}, 0}, "<a:p"},
      {"first run", RunOwner{kElementXmlSlide0, {0}, ShapeText{}, 0, 0}, "<a:r"},
      {"second run", RunOwner{kElementXmlSlide0, {0}, ShapeText{}, 0, 1}, "<a:r"},
      {"third run", RunOwner{kElementXmlSlide0, {0}, ShapeText{}, 0, 2},
       "read XML failed: regular run owner is absent", true},
      {"paragraph past the end", ParagraphOwner{kElementXmlSlide0, {0}, ShapeText{}, 1},
       "read XML failed: paragraph owner is absent", true},
      {"picture text", TextBodyOwner{kElementXmlSlide0, {1}, ShapeText{}},
       "element XML failed: physical text body owner is absent", true},
      {"cell without text", TextBodyOwner{kElementXmlSlide0, {2}, CellText{0, 1}},
       "element XML failed: physical text body owner is absent", true},
      {"table of a text shape", TableOwner{kElementXmlSlide0, {0}},
       "element XML failed: shape owner is not a table", true},
      {"cell text of a picture", TextBodyOwner{kElementXmlSlide0, {1}, CellText{0, 0}},
       "element XML failed: shape owner is not a table", true},
      {"cell past the row", CellOwner{kElementXmlSlide0, {2}, 0, 2}, "read XML failed: cell owner is absent", true},
      {"row past the table", CellOwner{kElementXmlSlide0, {2}, 1, 0}, "read XML failed: cell owner is absent", true},
      {"no shape there", ShapeOwner{kElementXmlSlide0, {3}}, "shape owner failed: missing physical path", true},
      {"no such slide", PartOwner{{PartOwnerType::kSlide, 1}},
       "slide index 1 is out of range for 1 slides", true},
  };
  for (const Case& c : cases) {
    auto xml = read_owner_xml(p_, c.address);
    if (c.fails) {
      ASSERT_FALSE(xml) << c.what;
      EXPECT_EQ(xml.error().message(), c.starts) << c.what;
      // The checks below dereference the result, which holds no value in a refused case.
      continue;
    }
    ASSERT_TRUE(xml) << c.what << ": " << xml.error().message();
    EXPECT_TRUE(xml->starts_with(c.starts)) << c.what << ": " << xml->substr(0, 80);
    // In the fixture only the p:sld root declares the r prefix. Finding it in a run or a cell
    // shows that the returned fragment had its root completed and can be parsed on its own.
    EXPECT_NE(xml->find("xmlns:r=\""), std::string::npos) << c.what;
  }
  // Runs count a:r only: the second addressable run is the one after the
  // break and the field.
  auto second = read_owner_xml(p_, RunOwner{kElementXmlSlide0, {0}, ShapeText{}, 0, 1});
  ASSERT_TRUE(second);
  // The prefix check in the table cannot tell the two runs apart, since both start with "<a:r".
  // The text can: the paragraph's children are a:r, a:br, a:fld, a:r, so run 1 is the fourth
  // child.
  EXPECT_NE(second->find("<a:t>two</a:t>"), std::string::npos);
  // A cell without a text body can still be read as a cell, although the address of its text body
  // is refused in the table above.
  auto empty_cell = read_owner_xml(p_, CellOwner{kElementXmlSlide0, {2}, 0, 1});
  ASSERT_TRUE(empty_cell);
  EXPECT_EQ(empty_cell->find("<a:txBody"), std::string::npos);
}

TEST_F(ElementRead, SlideTextIsThePartAsWritten) {
  auto xml = read_owner_xml(p_, PartOwner{kElementXmlSlide0});
  ASSERT_TRUE(xml);
  EXPECT_FALSE(xml->starts_with("<?xml"));
  // The text reads back as itself: replacing with it changes nothing.
  Presentation before = p_;
  auto same = replace_owner_xml(p_, PartOwner{kElementXmlSlide0}, *xml);
  ASSERT_TRUE(same);
  // Success holding false means the call was accepted and had nothing to change, which is not an
  // error.
  EXPECT_FALSE(*same);
  EXPECT_EQ(p_.committed, before.committed);
}

// Replacing below the shape level: tables, cells, text bodies, paragraphs
// and runs, each read back from the committed document.
TEST_F(ElementRead, ReplacementsBelowTheShape) {
  // A replacement is a fragment outside the slide, so it cannot lean on the declarations of p:sld
  // and binds its own prefixes.
  const std::string a = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  struct Case {
    const char* what;
    ElementAddress address;
    std::string replacement;
    // For failures this is compared as a prefix, so a case may leave the detail of the message
    // open. The merge case does: gridSpan 3 from column 0 needs three columns where the grid has
    // two.
    std::string found;  // in the owner's XML afterwards, or the error text
    bool fails = false;
  } cases[] = {
      {"run", RunOwner{kElementXmlSlide0, {0}, ShapeText{}, 0, 1}, "<a:r " + a + "><a:t>second</a:t></a:r>",
       "<a:t>second</a:t>"},
      {"paragraph", ParagraphOwner{kElementXmlSlide0, {0}, ShapeText{}, 0},
       "<a:p " + a + "><a:r><a:t>only</a:t></a:r></a:p>", "<a:t>only</a:t>"},
      {"text body", TextBodyOwner{kElementXmlSlide0, {0}, ShapeText{}},
       "<p:txBody xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" " + a +
           "><a:bodyPr/><a:p><a:r><a:t>body</a:t></a:r></a:p></p:txBody>",
       "<a:t>body</a:t>"},
      {"cell text", TextBodyOwner{kElementXmlSlide0, {2}, CellText{0, 0}},
       "<a:txBody " + a + "><a:bodyPr/><a:p><a:r><a:t>in cell</a:t></a:r></a:p></a:txBody>",
       "<a:t>in cell</a:t>"},
      {"cell", CellOwner{kElementXmlSlide0, {2}, 0, 1},
       "<a:tc " + a + "><a:txBody><a:bodyPr/><a:p><a:r><a:t>filled</a:t></a:r></a:p></a:txBody>"
       "<a:tcPr/></a:tc>",
       "<a:t>filled</a:t>"},
      {"table", TableOwner{kElementXmlSlide0, {2}},
       "<a:tbl " + a + "><a:tblGrid><a:gridCol w=\"10\"/></a:tblGrid><a:tr h=\"10\"><a:tc><a:txBody>"
       "<a:bodyPr/><a:p><a:r><a:t>new table</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl>",
       "<a:t>new table</a:t>"},
      {"cell breaking the merges", CellOwner{kElementXmlSlide0, {2}, 0, 0},
       "<a:tc " + a + " gridSpan=\"3\"><a:tcPr/></a:tc>", "replace XML failed: ", true},
      {"run of another kind", RunOwner{kElementXmlSlide0, {0}, ShapeText{}, 0, 0}, "<a:br " + a + "/>",
       "replace XML failed: expected one complete qualified owner root", true},
      {"no third run", RunOwner{kElementXmlSlide0, {0}, ShapeText{}, 0, 2}, "<a:r " + a + "><a:t>x</a:t></a:r>",
       "read XML failed: regular run owner is absent", true},
  };
  for (const Case& c : cases) {
    // Without a fresh copy, the edit of one case would change what the next one addresses; the
    // paragraph case, for example, leaves a single run, so run 1 would be gone.
    Presentation p = p_;
    auto done = replace_owner_xml(p, c.address, c.replacement);
    if (c.fails) {
      ASSERT_FALSE(done) << c.what;
      EXPECT_TRUE(done.error().message().starts_with(c.found)) << c.what << ": " << done.error().message();
      // A refused replacement must leave the committed state equal to the one it started from.
      EXPECT_EQ(p.committed, p_.committed) << c.what;
      continue;
    }
    ASSERT_TRUE(done) << c.what << ": " << done.error().message();
    EXPECT_TRUE(*done) << c.what;
    // Reading through the same address also shows that the replaced element kept its place.
    auto xml = read_owner_xml(p, c.address);
    ASSERT_TRUE(xml) << c.what;
    EXPECT_NE(xml->find(c.found), std::string::npos) << c.what << ": " << *xml;
    // The rest of the slide is what it was.
    auto slide = read_owner_xml(p, PartOwner{kElementXmlSlide0});
    ASSERT_TRUE(slide);
    // The picture sits between the text shape and the table and is not the target of any case, so
    // losing it would mean an edit reached beyond its owner.
    EXPECT_NE(slide->find("name=\"Picture\""), std::string::npos) << c.what;
  }
}

// A shape inside an alternate content's modelled branch reads like any
// other, and nothing inside the alternate content can be replaced.
TEST(ElementAlternateContent, ReadableNotReplaceable) {
  auto opened = inventory_opened_package(testing::deck_package(1));
  ASSERT_TRUE(opened);
  Presentation p = std::move(*opened);
  const std::string inner =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"7\" name=\"Inner\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
      "<p:txBody><a:bodyPr/><a:p><a:r><a:t>inside</a:t></a:r></a:p></p:txBody></p:sp>";
  // The alternate content comes in through a replacement of the whole slide, which is accepted.
  // The refusals further down concern addresses at or below the alternate content.
  const std::string slide =
      std::string("<p:sld") + std::string(kDecls) +
      " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><p:cSld><p:spTree>"
      "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
      "<mc:AlternateContent><mc:Choice xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" "
      "Requires=\"p14\">" + inner + "</mc:Choice><mc:Fallback>" + inner +
      "</mc:Fallback></mc:AlternateContent></p:spTree></p:cSld></p:sld>";
  auto replaced = replace_owner_xml(p, PartOwner{kElementXmlSlide0}, slide);
  ASSERT_TRUE(replaced) << replaced.error().message();

  // Path {0} names the mc:AlternateContent element itself, and {0, 0} the first shape inside it.
  auto holder = read_owner_xml(p, ShapeOwner{kElementXmlSlide0, {0}});
  ASSERT_TRUE(holder);
  EXPECT_TRUE(holder->starts_with("<mc:AlternateContent")) << *holder;
  auto shape = read_owner_xml(p, ShapeOwner{kElementXmlSlide0, {0, 0}});
  ASSERT_TRUE(shape) << shape.error().message();
  EXPECT_TRUE(shape->starts_with("<p:sp")) << *shape;
  auto text = read_owner_xml(p, TextBodyOwner{kElementXmlSlide0, {0, 0}, ShapeText{}});
  ASSERT_TRUE(text) << text.error().message();

  struct Case {
    ElementAddress address;
    // The edits are kept harmless so that the address, not the content, causes the refusal. The
    // holder goes back unchanged; the shape gets one more space after the five characters of
    // "<p:sp"; the text body has the six letters of "inside" swapped for another word.
    std::string replacement;
    std::string error;
  } cases[] = {
      {ShapeOwner{kElementXmlSlide0, {0}}, *holder, "replace XML failed: raw alternate shape owner is read only"},
      {ShapeOwner{kElementXmlSlide0, {0, 0}}, std::string(*shape).insert(5, " "),
       "replace XML failed: shape owner is absent"},
      {TextBodyOwner{kElementXmlSlide0, {0, 0}, ShapeText{}},
       std::string(*text).replace(text->find("inside"), 6, "changed"),
       "replace XML failed: physical shape owner is absent"},
  };
  for (const Case& c : cases) {
    Presentation copy = p;
    auto done = replace_owner_xml(copy, c.address, c.replacement);
    ASSERT_FALSE(done) << c.error;
    // The messages differ by depth: the holder is found but read only, while the inner shape and
    // its text, readable above, count as absent for replacement.
    EXPECT_EQ(done.error().message(), c.error);
  }
}

}  // namespace
}  // namespace quarn::core
