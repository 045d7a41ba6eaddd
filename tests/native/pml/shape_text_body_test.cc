// The text body of a p:sp is written from its typed model: unchanged, it
// gives back the bytes read whatever prefixes and declarations carry its
// names; edited, the edit is what is written.

#include <gtest/gtest.h>

#include <string>

#include "dml/text_ops.hh"
#include "pml/namespaces.hh"
#include "pml/shape_new.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// These children come before the body, which the cases then append as the last child of the shape.
constexpr std::string_view kInner =
    R"(<p:nvSpPr><p:cNvPr id="2" name="A"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>)";

// inherited holds the bindings the surrounding part would give, and body is both the input and the
// exact bytes expected back. sp_attributes is raw text that brings its own leading space when not
// empty.
struct BodyCase {
  const char* label;
  NamespaceBindings inherited;
  std::string sp_attributes;
  std::string body;
  std::string text;
};

std::string shape_text_body_sp_xml(const BodyCase& c) {
  return "<p:sp" + c.sp_attributes + ">" + std::string(kInner) + c.body + "</p:sp>";
}

// A missing body gives "(none)" rather than an empty string, so it cannot be mistaken for a body
// without text.
std::string text_of(const SpShape& sp) {
  return sp.text_body ? dml::paragraphs_plain_text((*sp.text_body)->paragraphs) : "(none)";
}

NamespaceBindings part_root() {
  return {{"a", std::string(kDrawingMlNs)},
          {"p", std::string(kPresentationMlNs)},
          {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}};
}

TEST(ShapeTextBody, UnchangedBodiesWriteBackAsRead) {
  // The expected text shows how the model flattens a body: in the first case the run gives Hello,
  // the break a newline and the field its 3, so "Hello\n3". In the last case &#9; is a tab in the
  // text, yet must be written back as the reference it was.
  const BodyCase cases[] = {
      {"fixed prefixes from the part", part_root(), "",
       R"(<p:txBody><a:bodyPr wrap="none" rtlCol="0"><a:spAutoFit/></a:bodyPr><a:lstStyle/>)"
       R"(<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Hello</a:t></a:r>)"
       R"(<a:br><a:rPr lang="en-US"/></a:br><a:fld id="{5C4B0A8B-3E22-4F38-9F0B-6D1E4B0F7A21}" type="slidenum">)"
       R"(<a:rPr lang="en-US"/><a:t>3</a:t></a:fld><a:endParaRPr lang="en-US"/></a:p></p:txBody>)",
       "Hello\n3"},
      {"drawing names under another prefix", {{"d", std::string(kDrawingMlNs)}, {"p", std::string(kPresentationMlNs)}},
       "", "<p:txBody><d:bodyPr/><d:lstStyle/><d:p><d:r><d:t>x</d:t></d:r></d:p></p:txBody>", "x"},
      {"extension prefix declared on the shape", part_root(),
       R"( xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main")",
       R"(<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="en-US"><a:extLst><a:ext uri="{X}">)"
       R"(<a14:hiddenFill/></a:ext></a:extLst></a:rPr><a:t>y</a:t></a:r></a:p></p:txBody>)",
       "y"},
      {"default namespace on the body", {{"p", std::string(kPresentationMlNs)}}, "",
       R"(<p:txBody xmlns="http://schemas.openxmlformats.org/drawingml/2006/main"><bodyPr/><p><r><t>z</t></r></p></p:txBody>)",
       "z"},
      {"foreign element and escapes kept", part_root(), "",
       R"(<p:txBody><a:bodyPr/><a:p><a:r><a:t>a &amp; b&#9;c</a:t></a:r></a:p><x:foo xmlns:x="urn:x"/></p:txBody>)",
       "a & b\tc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto sp = read_sp_element(shape_text_body_sp_xml(c), c.inherited);
    ASSERT_TRUE(sp) << printed(sp);
    EXPECT_EQ(text_of(*sp), c.text);
    std::string in_place;
    xml::Writer w(in_place);
    ASSERT_TRUE(write_sp_shape(w, *sp, false));
    // The search covers the body alone, so a difference elsewhere in the shape's bytes does not
    // fail the case.
    EXPECT_NE(in_place.find(c.body), std::string::npos) << in_place;
    // On its own the shape carries what its body needs, and reads the same.
    auto alone = shape_to_xml(*sp);
    ASSERT_TRUE(alone) << printed(alone);
    // The bindings are empty here, so a prefix that the standalone text failed to declare would
    // make this read fail or lose the text.
    auto again = read_sp_element(*alone, {});
    ASSERT_TRUE(again) << printed(again) << "\n" << *alone;
    EXPECT_EQ(text_of(*again), c.text);
    auto second = shape_to_xml(*again);
    ASSERT_TRUE(second);
    // The standalone text carries added declarations, so it is not compared with the source.
    // Writing it a second time must add nothing more.
    EXPECT_EQ(*second, *alone);
  }
}

TEST(ShapeTextBody, EditsOfTheModelAreWritten) {
  auto sp = read_sp_element(
      "<p:sp>" + std::string(kInner) +
          R"(<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="en-US" b="1"/><a:t>old</a:t></a:r></a:p></p:txBody></p:sp>)",
      part_root());
  ASSERT_TRUE(sp) << printed(sp);
  // The reference points into the model, so the edit below changes sp itself. std::get throws if
  // the first element is not a plain run.
  auto& run = std::get<dml::TextRun>((*sp->text_body)->paragraphs[0].run_elements[0]);
  dml::set_run_text(run, "new & <b>\tc\r");
  auto text = shape_to_xml(*sp);
  ASSERT_TRUE(text) << printed(text);
  // The run keeps its properties; the new text is escaped, the CR written
  // as a reference so that it survives reading.
  EXPECT_NE(text->find("<a:rPr lang=\"en-US\" b=\"1\"/><a:t xml:space=\"preserve\">new &amp; &lt;b&gt;\tc&#13;</a:t>"),
            std::string::npos)
      << *text;
  auto again = read_sp_element(*text, {});
  ASSERT_TRUE(again) << printed(again);
  EXPECT_EQ(text_of(*again), "new & <b>\tc\r");

  // The newline splits the text into two paragraphs, and the existing run is replaced with them.
  dml::replace_text_body_text(**sp->text_body, "one\ntwo");
  text = shape_to_xml(*sp);
  ASSERT_TRUE(text) << printed(text);
  again = read_sp_element(*text, {});
  ASSERT_TRUE(again) << printed(again);
  EXPECT_EQ(text_of(*again), "one\ntwo");
  // Plain text shows a break and a paragraph end alike as a newline, so the text check above
  // cannot tell them apart; the count can.
  EXPECT_EQ((*again->text_body)->paragraphs.size(), 2u);

  // Removing the body removes the element.
  sp->text_body.reset();
  text = shape_to_xml(*sp);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("txBody"), std::string::npos);
}

TEST(ShapeTextBody, NewShapesWriteTheEmptyBody) {
  auto sp = new_shape_from_template(5, "TextBox 5", "rect", dml::Transform2D{}, true);
  ASSERT_TRUE(sp) << printed(sp);
  auto text = shape_to_xml(*sp);
  ASSERT_TRUE(text) << printed(text);
  // Matching the closing tag as well pins the empty body as the last child of the new shape.
  EXPECT_NE(text->find(std::string(kEmptyShapeTextBody) + "</p:sp>"), std::string::npos) << *text;
}

}  // namespace
}  // namespace quarn::pml
