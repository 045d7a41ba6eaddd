// Inherited text styles written into imported notes text: each paragraph
// and run takes, under its own properties, what its level inherited; a
// body's own list style wins and stays as written.

#include "core/inherited_text_styles.hh"

#include <gtest/gtest.h>

#include "dml/text_list_style.hh"
#include "dml/text_scope.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

const std::string kInheritedTextStylesA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string kInheritedTextStylesNs = " xmlns:a=\"" + kInheritedTextStylesA +
                        "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                        " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// The body follows an empty a:bodyPr, so a case may start it with a list style of its own or go
// straight to paragraphs.
std::string inherited_text_styles_sp(int id, std::string_view body) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
         "<p:spPr/><p:txBody><a:bodyPr/>" + std::string(body) + "</p:txBody></p:sp>";
}

std::string inherited_text_styles_notes(std::string_view shapes) {
  return "<p:notes" + kInheritedTextStylesNs + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>" + std::string(shapes) + "</p:spTree></p:cSld></p:notes>";
}

// Parses the level elements the way a list style in a file would be read, so a test states what is
// inherited as plain XML.
dml::TextListStyle inherited(std::string_view levels) {
  auto style = dml::read_list_style_from_source("<a:lstStyle xmlns:a=\"" + kInheritedTextStylesA + "\">" + std::string(levels) +
                                                    "</a:lstStyle>",
                                                {});
  EXPECT_TRUE(style);
  return *style;
}

// The notes slide after baking, as written.
std::string baked(const std::string& xml, const dml::TextListStyle& style) {
  auto part = pml::parse_notes_slide(pml::SharedBytes(xml));
  EXPECT_TRUE(part) << (part ? "" : xml::to_string(part.error()));
  // Baking works on the tree read out of the part, not on the part itself. The tree has to be
  // stored back before writing, or the output would still show the text as it was parsed.
  auto tree = pml::read_shape_tree(part->common);
  EXPECT_TRUE(tree);
  auto done = bake_inherited_text_styles(tree->children, style, "/ppt/notesSlides/notesSlide1.xml");
  EXPECT_TRUE(done) << (done ? "" : done.error().message());
  EXPECT_TRUE(pml::store_shape_tree(part->common, *tree));
  auto written = pml::write_notes_slide(*part);
  EXPECT_TRUE(written);
  return written ? *written : std::string();
}

// Returns the first stretch from one marker through the other, both included. A missing start
// gives an empty string and a missing end gives the rest of the text. An empty result makes any
// "fragment is absent" check pass, so pair such a check with one for a fragment that must be
// there.
std::string between(const std::string& text, std::string_view from, std::string_view to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(to, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + to.size() - start);
}

// The lvl attribute counts from zero while the style elements count from one: lvl="1" takes
// lvl2pPr with its margin 457200 and size 2400, and a paragraph without lvl takes lvl1pPr.
TEST(InheritedTextStyles, ParagraphsAndRunsTakeTheirLevel) {
  // Levels 1 and 2 are defined and the rest are not, so lvl="4" finds no lvl5pPr and falls back to
  // defPPr, centred at size 900. The sizes 900, 1200 and 2400 differ so that a fragment tells
  // which source was used.
  const dml::TextListStyle style = inherited(
      "<a:defPPr algn=\"ctr\"><a:defRPr sz=\"900\"/></a:defPPr>"
      "<a:lvl1pPr marL=\"0\" algn=\"l\"><a:defRPr sz=\"1200\"/></a:lvl1pPr>"
      "<a:lvl2pPr marL=\"457200\"><a:defRPr sz=\"2400\"/></a:lvl2pPr>");
  // Fragments are matched one by one, since attributes from the paragraph and from the style may
  // be merged in an order the test does not fix. In the own-list-style case the alignment "r" has
  // to hold off the inherited "l", while the size, which the own style leaves open, still comes
  // from the inherited level.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> expected;  // fragments of the baked shape, each present
    std::vector<std::string> absent;
  } cases[] = {
      {"a level-2 paragraph of a body without list style",
       "<a:p><a:pPr lvl=\"1\"/><a:r><a:t>x</a:t></a:r></a:p>",
       {"marL=\"457200\"", "lvl=\"1\"", "<a:rPr sz=\"2400\""},
       {}},
      {"a missing level falls back to the default paragraph properties",
       "<a:p><a:pPr lvl=\"4\"/><a:r><a:t>x</a:t></a:r></a:p>",
       {"algn=\"ctr\"", "<a:rPr sz=\"900\""},
       {}},
      {"own list style wins and stays",
       "<a:lstStyle><a:lvl1pPr algn=\"r\"/></a:lstStyle><a:p><a:r><a:t>x</a:t></a:r></a:p>",
       {"<a:lstStyle><a:lvl1pPr algn=\"r\"/></a:lstStyle>", "algn=\"r\"", "<a:rPr sz=\"1200\""},
       {"algn=\"l\""}},
      {"a run's own bold stays, the size joins it",
       "<a:p><a:r><a:rPr b=\"1\"/><a:t>x</a:t></a:r></a:p>",
       {"b=\"1\"", "sz=\"1200\""},
       {}},
      {"the paragraph end takes the level too",
       "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>",
       {"<a:endParaRPr", "sz=\"1200\""},
       {}},
  };
  for (const Case& c : cases) {
    const std::string out = baked(inherited_text_styles_notes(inherited_text_styles_sp(2, c.body)), style);
    // The closing bracket in the marker matters: it keeps the earlier <p:spTree> from matching, so
    // the slice starts at the shape itself.
    const std::string shape = between(out, "<p:sp>", "</p:sp>");
    for (const std::string& fragment : c.expected) {
      EXPECT_NE(shape.find(fragment), std::string::npos) << c.name << ": " << fragment << " in " << shape;
    }
    for (const std::string& fragment : c.absent) {
      EXPECT_EQ(shape.find(fragment), std::string::npos) << c.name << ": " << fragment << " in " << shape;
    }
  }
}

// The paragraph is on level 4, the style defines level 1 alone and there is no defPPr to fall back
// to, so no source applies.
TEST(InheritedTextStyles, NothingToInheritLeavesTheTextAlone) {
  const dml::TextListStyle style = inherited("<a:lvl1pPr marL=\"0\"><a:defRPr sz=\"1200\"/></a:lvl1pPr>");
  const std::string xml = inherited_text_styles_notes(inherited_text_styles_sp(2, "<a:p><a:pPr lvl=\"3\"/><a:r><a:t>x</a:t></a:r></a:p>"));
  // Both sides are compared as whole text, so even an added empty property element would fail
  // here.
  EXPECT_EQ(between(baked(xml, style), "<p:sp>", "</p:sp>"), between(xml, "<p:sp>", "</p:sp>"));
}

// The same level-1 style is offered to a shape two groups deep and to a table cell; the size must
// turn up in the first and stay out of the second.
TEST(InheritedTextStyles, GroupsAreWalkedTablesAreNot) {
  const dml::TextListStyle style = inherited("<a:lvl1pPr><a:defRPr sz=\"1200\"/></a:lvl1pPr>");
  // Two groups are nested so that a walk stopping after one level would miss the shape.
  const std::string grouped =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"6\" name=\"H\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
      inherited_text_styles_sp(7, "<a:p><a:r><a:t>deep</a:t></a:r></a:p>") + "</p:grpSp></p:grpSp>";
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"8\" name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></p:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblGrid>"
      "<a:gridCol w=\"100\"/></a:tblGrid><a:tr h=\"100\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>cell</a:t>"
      "</a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // Both go through a single bake, so the untouched table cannot be put down to a style that
  // failed to apply.
  const std::string out = baked(inherited_text_styles_notes(grouped + table), style);
  // The grouped shape is the one p:sp on the slide, so the first match is the deep one.
  EXPECT_NE(between(out, "<p:sp>", "</p:sp>").find("sz=\"1200\""), std::string::npos) << out;
  EXPECT_EQ(between(out, "<p:graphicFrame>", "</p:graphicFrame>").find("sz="), std::string::npos) << out;
}

// A flag counts as off when it is present and false. With the whole record missing, or the single
// field unset, it counts as on.
TEST(InheritedTextStyles, HeaderFooterFlagsCountAsOnWhenAbsent) {
  // Header is off, date is on, and footer and slide number stay unset, which covers the three
  // states a field can have.
  pml::HeaderFooterFlags some;
  some.header = false;
  some.date_time = true;
  const std::optional<pml::HeaderFooterFlags> none;
  EXPECT_TRUE(effective_header_flag(none) && effective_footer_flag(none) && effective_date_flag(none) &&
              effective_slide_number_flag(none));
  EXPECT_FALSE(effective_header_flag(some));
  EXPECT_TRUE(effective_footer_flag(some));
  EXPECT_TRUE(effective_date_flag(some));
  EXPECT_TRUE(effective_slide_number_flag(some));
}

// Title and body placeholders take the style given for them; every other
// shape, placeholders of other kinds included, the full inherited style.
TEST(InheritedTextStyles, TitlesAndBodiesTakeTheirOwnStyle) {
  // Both styles set size 1200 and this one alone adds italics. The size therefore proves that a
  // shape was baked at all, and the italics tell which of the two styles it took.
  const dml::TextListStyle full = inherited("<a:lvl1pPr><a:defRPr i=\"1\" sz=\"1200\"/></a:lvl1pPr>");
  const dml::TextListStyle without_default = inherited("<a:lvl1pPr><a:defRPr sz=\"1200\"/></a:lvl1pPr>");
  // The run already has properties without size or italics, so neither can come from the shape
  // itself.
  auto placeholder = [](int id, std::string_view ph) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"P" + std::to_string(id) +
           "\"/><p:cNvSpPr/><p:nvPr>" + std::string(ph) + "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>"
           "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>t</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  // P2 is a body, P3 a title, P4 a slide number and P5 no placeholder at all.
  const std::string xml = inherited_text_styles_notes(
      placeholder(2, "<p:ph type=\"body\" idx=\"1\"/>") + placeholder(3, "<p:ph type=\"title\"/>") +
      placeholder(4, "<p:ph type=\"sldNum\" idx=\"5\"/>") + placeholder(5, ""));
  auto part = pml::parse_notes_slide(pml::SharedBytes(xml));
  ASSERT_TRUE(part);
  auto tree = pml::read_shape_tree(part->common);
  ASSERT_TRUE(tree);
  // The last argument is the style for title and body placeholders. The baked helper does not pass
  // one, so the steps are spelled out here.
  ASSERT_TRUE(bake_inherited_text_styles(tree->children, full, "/ppt/notesSlides/notesSlide1.xml", &without_default));
  ASSERT_TRUE(pml::store_shape_tree(part->common, *tree));
  auto written = pml::write_notes_slide(*part);
  ASSERT_TRUE(written);
  for (const auto& [name, italic] : {std::pair{"P2", false}, {"P3", false}, {"P4", true}, {"P5", true}}) {
    SCOPED_TRACE(name);
    // The slice runs from the name attribute to the end of that same shape, which takes in its
    // text but not its neighbours.
    const std::string shape = between(*written, std::string("name=\"") + name + "\"", "</p:sp>");
    // The size is asserted first: an empty slice has no italics either and would look right for P2
    // and P3.
    ASSERT_NE(shape.find("sz=\"1200\""), std::string::npos) << shape;
    EXPECT_EQ(shape.find("i=\"1\"") != std::string::npos, italic) << shape;
  }
}

}  // namespace
}  // namespace quarn::core
