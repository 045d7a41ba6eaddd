// Speaker-notes text, the notes show-master-shapes flag and the master
// text-style merge.

#include <gtest/gtest.h>

#include "pml/notes_text.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_part_text_styles.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Builds small notes and master parts as XML strings and checks what the readers, the flag setter
// and the style merge make of them. For the notes tests, shapes are pasted into a notes root,
// which is parsed and then read as a shape tree or as root attributes. The master tests parse,
// merge in place, write, and then search or read back the written XML, so a merge is checked both
// in the model and in the bytes. Results are asserted before they are dereferenced.
std::string placeholder(std::string_view id, std::string_view type, std::string_view paragraphs) {
  std::string ph = type.empty() ? "<p:ph/>" : "<p:ph type=\"" + std::string(type) + "\"/>";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::string(id) +
         "\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph +
         "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>" + std::string(paragraphs) +
         "</p:txBody></p:sp>";
}

// The root attributes are pasted straight after the closing quote of the last namespace
// declaration, so a value that is not empty must begin with a space. The tree's own group takes id
// 1, which is why the test shapes count from 2.
std::string notes(std::string_view shapes, std::string_view root_attributes = {}) {
  return std::string(
             R"(<p:notes xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")") +
         std::string(root_attributes) +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>" +
         std::string(shapes) + "</p:spTree></p:cSld></p:notes>";
}

TEST(NotesText, BodyPlaceholdersOnly) {
  const std::string shapes =
      placeholder("2", "sldImg", "<a:p><a:r><a:t>image</a:t></a:r></a:p>") +
      placeholder("3", "body", "<a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r></a:p><a:p><a:r><a:t>c</a:t></a:r></a:p>") +
      placeholder("4", "body", "<a:p/>") +
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
      placeholder("6", "", "<a:p><a:r><a:t>grouped</a:t></a:r></a:p>") + "</p:grpSp>" +
      placeholder("7", "title", "<a:p><a:r><a:t>title</a:t></a:r></a:p>");
  auto part = parse_notes_slide(SharedBytes(notes(shapes)));
  ASSERT_TRUE(part) << printed(part);
  auto tree = read_shape_tree(part->common);
  ASSERT_TRUE(tree) << printed(tree);
  // The slide image and the title give nothing. In shape 3 the line break gives "a\nb" and the
  // second paragraph adds "\nc". Shape 4 holds just an empty paragraph and adds no blank line.
  // Shape 6 shows two rules at once: groups are descended into, and a placeholder without a type
  // counts as body text.
  EXPECT_EQ(notes_body_text(tree->children), "a\nb\nc\ngrouped");
}

TEST(NotesText, ShowMasterShapesFlag) {
  // White space around the value is accepted, so " 0 " reads as false, while a word outside the
  // Boolean forms is refused.
  const std::pair<std::string, std::string> cases[] = {
      {"", "none"}, {R"( showMasterSp=" 0 ")", "false"}, {R"( showMasterSp="true")", "true"},
      {R"( showMasterSp="yes")", "invalid value: invalid notes showMasterSp Boolean"},
  };
  for (const auto& [attributes, expected] : cases) {
    auto part = parse_notes_slide(SharedBytes(notes("", attributes)));
    // Even the row with "yes" parses here: the flag's value is judged by the separate reader
    // below, not by the part parser.
    ASSERT_TRUE(part) << printed(part);
    auto flag = read_notes_show_master_shapes(part->root_attributes);
    // Three layers are unwrapped in order: a failed result, a successful result with no flag, and
    // the flag itself.
    const std::string got = !flag ? printed(flag) : !*flag ? "none" : (**flag ? "true" : "false");
    EXPECT_EQ(got, expected) << attributes;
  }
  auto part = parse_notes_slide(SharedBytes(notes("", R"( a="1" showMasterSp="1" b="2")")));
  ASSERT_TRUE(part);
  // The old flag is taken out and the new one appended, so it moves from between a and b to the
  // end of the attributes.
  hide_notes_master_shapes(*part);
  EXPECT_EQ(part->root_attributes, (AttributePairs{{"a", "1"}, {"b", "2"}, {"showMasterSp", "0"}}));
}

// A master with an empty shape tree and the given p:txStyles content.
std::string master_xml(const std::string& text_styles) {
  return R"(<p:sldMaster xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
         "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld>"
         R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)" +
         text_styles + "</p:sldMaster>";
}

TEST(MasterTextStyles, MergeGivesAMasterStyles) {
  auto master = parse_master_part(SharedBytes(master_xml("")));
  ASSERT_TRUE(master) << printed(master);
  ASSERT_FALSE(master->text_styles);
  auto inherited = dml::read_list_style_from_source(
      R"(<a:lstStyle><a:lvl1pPr algn="ctr"/></a:lstStyle>)",
      {{"a", "http://schemas.openxmlformats.org/drawingml/2006/main"}});
  ASSERT_TRUE(inherited);
  ASSERT_TRUE(merge_master_text_styles(*master, *inherited));
  ASSERT_TRUE(master->text_styles);
  // Index 0 is the level that a:lvl1pPr fills. A master without any text styles gets the inherited
  // level in its title, body and other styles alike.
  EXPECT_TRUE(master->text_styles->title_style.levels[0]);
  EXPECT_TRUE(master->text_styles->other_style.levels[0]);
  auto written = write_master_part(*master);
  ASSERT_TRUE(written) << printed(written);
  EXPECT_NE(written->find("<p:txStyles><p:titleStyle"), std::string::npos) << *written;
  auto reread = parse_master_part(SharedBytes(*written));
  ASSERT_TRUE(reread) << printed(reread);
  ASSERT_TRUE(reread->text_styles);
  EXPECT_TRUE(reread->text_styles->body_style.levels[0]);
}


TEST(MasterTextStyles, OnlyTheOtherStyleOfAStyledMasterTakesTheInheritedStyle) {
  // Titles and bodies are not laid out over the default text style; giving
  // their styles its properties would change how they look.
  auto master = parse_master_part(SharedBytes(master_xml(
      R"(<p:txStyles><p:titleStyle><a:lvl1pPr algn="l"><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle>)"
      R"(<p:bodyStyle><a:lvl1pPr marL="342900"><a:defRPr sz="3200"/></a:lvl1pPr></p:bodyStyle>)"
      R"(<p:otherStyle><a:lvl1pPr marL="0"><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle></p:txStyles>)")));
  ASSERT_TRUE(master) << printed(master);
  ASSERT_TRUE(master->text_styles);
  // The merge edits the master in place, so the comparison below needs this copy taken beforehand.
  const MasterTextStyleSet before = *master->text_styles;
  auto inherited = dml::read_list_style_from_source(
      R"(<a:lstStyle><a:lvl1pPr algn="ctr"><a:defRPr i="1"/></a:lvl1pPr></a:lstStyle>)",
      {{"a", "http://schemas.openxmlformats.org/drawingml/2006/main"}});
  ASSERT_TRUE(inherited);
  ASSERT_TRUE(merge_master_text_styles(*master, *inherited));
  EXPECT_EQ(master->text_styles->title_style, before.title_style);
  EXPECT_EQ(master->text_styles->body_style, before.body_style);
  ASSERT_TRUE(master->text_styles->other_style.levels[0]);
  EXPECT_EQ(master->text_styles->other_style.levels[0]->algn, dml::TextAlignment::kCenter);
  auto written = write_master_part(*master);
  ASSERT_TRUE(written) << printed(written);
  const std::string& xml = *written;
  const auto other = xml.find("<p:otherStyle>");
  ASSERT_NE(other, std::string::npos) << xml;
  // Equal positions mean that no i="1" stands before p:otherStyle. The equality would also hold if
  // neither search found anything, so the next check is needed with it. The group's id="1" cannot
  // match, because a d stands between the i and the equals sign.
  EXPECT_EQ(xml.find("i=\"1\""), xml.find("i=\"1\"", other)) << xml;
  EXPECT_NE(xml.find("i=\"1\"", other), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<p:bodyStyle><a:lvl1pPr marL="342900"><a:defRPr sz="3200"/></a:lvl1pPr></p:bodyStyle>)"),
            std::string::npos)
      << xml;
}

}  // namespace
}  // namespace quarn::pml
