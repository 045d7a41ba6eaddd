// Shapes read on from the tree's reader against the same trees read with
// every shape captured and read again: the same records, the same bytes
// written back, and the same first fault, on fixtures with every child kind
// at every depth and on every corpus tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "opc/package_reader.hh"
#include "pml/namespaces.hh"
#include "../dml/corpus_elements.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "pml/part_eq.hh"
#include "pml/shape_readers.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "test_support.hh"
#include "xml/namespace_scope.hh"
#include "xml/opaque.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// p14 is bound because the alternate content below names it in Requires and the table frame uses
// it on an attribute; the fragments declare neither it nor the other prefixes here.
const NamespaceBindings kShapeTreeOnePassSlideBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"p14", "http://schemas.microsoft.com/office/powerpoint/2010/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
};

// The trees below open with this block, ahead of their first shape, as do the groups made by
// group() with an id of their own.
constexpr std::string_view kShapeTreeOnePassHeader =
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)";

// A shape with every modelled child, kept nodes between them, a placeholder
// with content and text.
constexpr std::string_view kSp =
    "<p:sp>\n  <p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
    "</p:cNvSpPr><p:nvPr><p:ph type=\"title\" idx=\"3\"><p:extLst/></p:ph><p:custDataLst/>"
    "</p:nvPr></p:nvSpPr><!-- kept -->\n  <p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" "
    "cy=\"4\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:style>"
    "<a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"1\"><a:schemeClr "
    "val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style><p:txBody><a:bodyPr/>"
    "<a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Hello</a:t></a:r></a:p></p:txBody>"
    "<p:extLst><p:ext uri=\"{X}\"/></p:extLst></p:sp>";

// One of each remaining kind: a plain shape, a picture, a connector, a graphic frame with foreign
// content and a content part. Some placements insert the string twice, so ids repeat within a
// tree, which the reader accepts.
constexpr std::string_view kOthers =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Plain\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
    "</p:sp><p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
    "<p:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
    "<p:spPr><a:xfrm><a:off x=\"5\" y=\"6\"/><a:ext cx=\"7\" cy=\"8\"/></a:xfrm></p:spPr></p:pic>"
    "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"6\" name=\"C\"/><p:cNvCxnSpPr/><p:nvPr/>"
    "</p:nvCxnSpPr><p:spPr><a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom></p:spPr></p:cxnSp><p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" "
    "name=\"F\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" "
    "y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic><a:graphicData uri=\"urn:other\">"
    "<x:thing xmlns:x=\"urn:x\"/></a:graphicData></a:graphic></p:graphicFrame>"
    "<p:contentPart r:id=\"rId9\"/>";

// inner is inserted as it stands, so it may itself be a group; the nested placement builds its two
// levels by calling this twice.
std::string group(int id, std::string_view inner) {
  return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" + std::string(inner) +
         "</p:grpSp>";
}
// The first argument goes into the choice and the second into the fallback. Swapping them would
// still give well-formed text but test other placements than the names say.
std::string alternate(std::string_view choice, std::string_view fallback) {
  return "<mc:AlternateContent><mc:Choice Requires=\"p14\">" + std::string(choice) +
         "</mc:Choice><mc:Fallback>" + std::string(fallback) + "</mc:Fallback></mc:AlternateContent>";
}

// `shape` at each depth a shape can stand at, with the other kinds around.
struct Placement {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  std::string (*tree)(std::string_view shape);
};
// The order matters: tests take entry 0 to find the shape as the first child of the tree, and
// entry 1 for the shape at the end of a group. Add new placements after those two.
const Placement kPlacements[] = {
    {"tree", [](std::string_view s) {
       // The shape comes first and the other kinds follow, so a reader left at the wrong place
       // after the shape shows up in its siblings.
       return "<p:spTree>" + std::string(kShapeTreeOnePassHeader) + std::string(s) + std::string(kOthers) +
              "</p:spTree>";
     }},
    {"group", [](std::string_view s) {
       // Here the shape comes last in the group, so the group's end tag is the next thing after
       // it.
       return "<p:spTree>" + std::string(kShapeTreeOnePassHeader) + std::string(kOthers) +
              group(10, std::string(kOthers) + std::string(s)) + "</p:spTree>";
     }},
    {"nested groups", [](std::string_view s) {
       // Nothing but the two group headers precedes the shape, two levels down.
       return "<p:spTree>" + std::string(kShapeTreeOnePassHeader) + group(10, group(11, s)) + "</p:spTree>";
     }},
    {"fallback", [](std::string_view s) {
       // The choice holds the other kinds without the shape, so the shape under test is reached
       // through the fallback alone.
       return "<p:spTree>" + std::string(kShapeTreeOnePassHeader) +
              alternate(kOthers, std::string(kOthers) + std::string(s)) + "</p:spTree>";
     }},
    {"group in fallback", [](std::string_view s) {
       // The shape stands in both branches, directly in the choice and inside a group in the
       // fallback, so a substitution in it damages both.
       return "<p:spTree>" + std::string(kShapeTreeOnePassHeader) + alternate(s, group(12, s)) + "</p:spTree>";
     }},
};

using dml::replaced;

struct ShapeTreeOnePassTwin {
  Result<GroupShape> one_pass;
  Result<GroupShape> captured;
};

// The one-pass read must finish before the switch is created. The captured read runs in the return
// statement, while the switch is still alive, and the switch ends with the function.
ShapeTreeOnePassTwin read_both(std::string_view tree, const NamespaceBindings& bindings) {
  auto one = read_slide_shape_tree(tree, bindings);
  CaptureShapesWhileAlive capture;
  return ShapeTreeOnePassTwin{std::move(one), read_slide_shape_tree(tree, bindings)};
}

// A tree that cannot be written gives a fixed text, so the comparison also covers trees that are
// refused by the writer on both roads.
std::string shape_tree_one_pass_written(const GroupShape& tree) {
  std::string out;
  xml::Writer w(out);
  if (!write_group_shape(w, GroupRootKind::SpTree, tree, false)) return "(unwritable)";
  return out;
}

// The same result both ways; true when the tree read.
bool shape_tree_one_pass_expect_same(std::string_view tree, const NamespaceBindings& bindings) {
  auto twin = read_both(tree, bindings);
  // Comparing the printed results first covers refusals as well: a tree that reads on one road and
  // fails on the other is caught here, before the early return.
  EXPECT_EQ(printed(twin.one_pass), printed(twin.captured));
  if (!twin.one_pass || !twin.captured) return false;
  // Equal records alone could hide a field that equality leaves out, so the written bytes are
  // compared as well.
  EXPECT_TRUE(*twin.one_pass == *twin.captured);
  EXPECT_EQ(shape_tree_one_pass_written(*twin.one_pass), shape_tree_one_pass_written(*twin.captured));
  return true;
}

// A table frame read from its bytes ahead, the tree's reader stepping over
// them, against the frame captured first: alike at every depth, whole, with
// what the step would not settle (then captured), and with faults the frame's
// scan or the capture meets first.
TEST(ShapeTreeOnePass, FramesReadAheadReadAlike) {
  // The text has an escape and the run an attribute under p14, which is bound outside the frame. A
  // read that starts from the frame's own bytes therefore still needs the bindings around it.
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"8\" name=\"T\"/><p:cNvGraphicFramePr/>"
      "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"9\" cy=\"9\"/>"
      "</p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr/>"
      "<a:tblGrid><a:gridCol w=\"100\"/></a:tblGrid><a:tr h=\"50\"><a:tc><a:txBody><a:bodyPr/>"
      "<a:p><a:r><a:rPr lang=\"en-US\" p14:k=\"1\"/><a:t>A &amp; B</a:t></a:r></a:p></a:txBody>"
      "<a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> subs;
    bool ahead;  // read from its bytes ahead
  };
  // ahead records the road taken, not whether the frame reads. A processing instruction leaves the
  // frame on the read-ahead road, while a comment or a second XML declaration sends it to capture.
  // The cell with rowSpan 0 is still read ahead, so its content is judged after the road has been
  // chosen.
  const std::vector<Case> cases = {
      {"sound", {}, true},
      {"a declaration used inside", {{"<a:tbl>", "<a:tbl xmlns:q=\"urn:q\" q:k=\"2\">"}}, true},
      {"a processing instruction", {{"<a:tblPr/>", "<a:tblPr/><?pi x?>"}}, true},
      {"a comment", {{"<a:tblPr/>", "<a:tblPr/><!-- c -->"}}, false},
      {"a declaration", {{"<a:tblPr/>", "<a:tblPr/><?xml version=\"1.1\"?>"}}, false},
      {"a bad reference in an attribute", {{"lang=\"en-US\"", "lang=\"&#0;\""}}, false},
      {"a repeated attribute", {{"h=\"50\"", "h=\"50\" h=\"50\""}}, false},
      {"a mismatched end tag", {{"</a:tcPr>", "</a:tcPr></a:tcX>"}}, false},
      {"an unclosed frame", {{"</a:graphic></p:graphicFrame>", "</a:graphic>"}}, false},
      {"a bad cell", {{"<a:tc>", "<a:tc rowSpan=\"0\">"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string framed = replaced(frame, c.subs);
    for (const auto& place : kPlacements) {
      SCOPED_TRACE(place.name);
      // The answer is not checked, because the table does not say which frames read; what counts
      // here is that both roads agree.
      shape_tree_one_pass_expect_same(place.tree(framed), kShapeTreeOnePassSlideBindings);
    }
    // The frame alone in a tree: read ahead once on the one-pass road, and
    // never on the captured one.
    const std::string alone = "<p:spTree>" + std::string(kShapeTreeOnePassHeader) + framed + "</p:spTree>";
    // The counter keeps growing on this thread, and the placements above have already moved it. It
    // is sampled here so that the differences below cover this one tree.
    const std::size_t before = graphic_frames_read_ahead_on_thread();
    auto one = read_slide_shape_tree(alone, kShapeTreeOnePassSlideBindings);
    EXPECT_EQ(graphic_frames_read_ahead_on_thread() - before, c.ahead ? 1u : 0u);
    // From here to the end of the loop body shapes are captured. The switch is gone before the
    // next case starts, which its one-pass reads depend on.
    CaptureShapesWhileAlive capture;
    auto captured = read_slide_shape_tree(alone, kShapeTreeOnePassSlideBindings);
    // The difference is still taken from the first sample, so an unchanged value shows that the
    // captured read added nothing.
    EXPECT_EQ(graphic_frames_read_ahead_on_thread() - before, c.ahead ? 1u : 0u);
    EXPECT_EQ(printed(one), printed(captured));
  }
}

TEST(ShapeTreeOnePass, EveryKindAtEveryDepthReadsAlike) {
  for (const auto& place : kPlacements) {
    SCOPED_TRACE(place.name);
    std::string tree = place.tree(kSp);
    // The captured road is compared here; the plain read after it repeats the one-pass road to
    // print the fault if the tree is refused.
    EXPECT_TRUE(shape_tree_one_pass_expect_same(tree, kShapeTreeOnePassSlideBindings));
    auto read = read_slide_shape_tree(tree, kShapeTreeOnePassSlideBindings);
    ASSERT_TRUE(read) << printed(read);
  }
  // The shape read on from the tree keeps what the captured one keeps.
  auto read = read_slide_shape_tree(kPlacements[0].tree(kSp), kShapeTreeOnePassSlideBindings);
  ASSERT_TRUE(read);
  // Placement 0 puts the shape straight after the tree's header, so it is the first child.
  const SpShape* sp = read->children.at(0).sp();
  ASSERT_NE(sp, nullptr);
  ASSERT_TRUE(sp->non_visual.placeholder);
  EXPECT_EQ(sp->non_visual.placeholder->idx, 3u);
  // The one child is the extension list inside p:ph, which proves that the placeholder's content
  // was kept and not just its attributes.
  EXPECT_EQ(sp->non_visual.placeholder->children.size(), 1u);
  // The entry is the p:custDataLst beside the placeholder: it has no typed field and is kept as a
  // node of the p:nvPr block.
  EXPECT_EQ(sp->non_visual.app_preserved.size(), 1u);
  EXPECT_TRUE(sp->style);
  EXPECT_TRUE(sp->text_body);
}

TEST(ShapeTreeOnePass, FaultsInEachChildAtEachDepthComeFirstAlike) {
  // Renaming both tags of an element, as for "no p:nvPr", keeps the text well formed, so the
  // refusal is for the missing element and not for broken markup. Cases with two faults check that
  // both roads report the same one, although capturing has to scan past the first to reach the end
  // of the shape.
  const dml::SubstitutionCase cases[] = {
      {"sound", {}, true},
      {"empty shape", {{std::string(kSp), "<p:sp/>"}}, false},
      {"shape without content", {{std::string(kSp), "<p:sp></p:sp>"}}, false},
      {"malformed text", {{"</a:t>", "</a:x>"}}, false},
      {"order fault, then malformed text",
       {{"<p:cNvPr id=\"2\" name=\"Title 1\"/>", ""}, {"</a:t>", "</a:x>"}}, false},
      {"order fault, then malformed tail", {{"<p:spPr>", "<p:style/><p:spPr>"}, {"</p:extLst>", "</p:extLsx>"}}, false},
      {"non-visual order", {{"<p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr>", "<p:cNvSpPr>"}}, false},
      {"no p:nvPr", {{"<p:nvPr>", "<p:nvPrX>"}, {"</p:nvPr>", "</p:nvPrX>"}}, false},
      {"empty p:nvSpPr", {{"<p:nvSpPr>", "<p:nvSpPr/><p:nvSpPrX>"}, {"</p:nvSpPr>", "</p:nvSpPrX>"}}, false},
      {"bad placeholder index", {{"idx=\"3\"", "idx=\"x3\""}}, false},
      {"duplicate placeholder", {{"<p:custDataLst/>", "<p:ph/>"}}, false},
      {"duplicate placeholder with content", {{"<p:custDataLst/>", "<p:ph><p:extLst/></p:ph>"}}, false},
      {"placeholder rebinds a", {{"<p:ph type", "<p:ph xmlns:a=\"urn:wrong\" type"}}, false},
      {"placeholder declares", {{"<p:ph type", "<p:ph xmlns:z=\"urn:z\" z:k=\"1\" type"}}, true},
      {"empty placeholder declares", {{"<p:ph type=\"title\" idx=\"3\"><p:extLst/></p:ph>",
                                       "<p:ph xmlns:z=\"urn:z\" idx=\"4\"/>"}}, true},
      {"duplicate attribute", {{"<p:ph type=\"title\"", "<p:ph type=\"title\" type=\"body\""}}, false},
      {"duplicate attribute in kept child", {{"<a:spLocks noGrp=\"1\"", "<a:spLocks noGrp=\"1\" noGrp=\"0\""}}, true},
      {"unquoted attribute deep", {{"lang=\"en-US\"", "lang=en"}}, false},
      {"no p:spPr", {{"<p:spPr>", "<p:spPrX>"}, {"</p:spPr>", "</p:spPrX>"}}, false},
      {"bad offset", {{"x=\"1\"", "x=\"q\""}}, false},
      {"no body properties", {{"<a:bodyPr/>", ""}}, false},
      {"style order", {{"<a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>", ""}}, false},
      {"extension list first", {{"<p:spPr>", "<p:extLst/><p:spPr>"}}, false},
      {"shape declares", {{"<p:sp>", "<p:sp xmlns:x=\"urn:x\" x:k=\"1\">"}}, true},
      {"shape rebinds r", {{"<p:sp>", "<p:sp xmlns:r=\"urn:other-r\">"}}, true},
      {"shape declares a default", {{"<p:sp>", "<p:sp xmlns=\"urn:default\">"}}, true},
      {"shape under another prefix",
       {{"<p:sp>", "<q:sp xmlns:q=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"},
        {"</p:sp>", "</q:sp>"}},
       true},
      {"shape rebinds a", {{"<p:sp>", "<p:sp xmlns:a=\"urn:wrong\">"}}, false},
      {"non-visual declares", {{"<p:nvSpPr>", "<p:nvSpPr xmlns:z=\"urn:z\">"}}, true},
      {"non-visual rebinds p", {{"<p:nvSpPr>", "<p:nvSpPr xmlns:p=\"urn:wrong\">"}}, false},
      {"app block declares", {{"<p:nvPr>", "<p:nvPr xmlns:y=\"urn:y\">"}}, true},
      {"app block rebinds a", {{"<p:nvPr>", "<p:nvPr xmlns:a=\"urn:wrong\">"}}, false},
      {"body declares", {{"<p:txBody>", "<p:txBody xmlns:b=\"urn:b\">"}}, true},
      {"properties rebind a", {{"<p:spPr>", "<p:spPr xmlns:a=\"urn:wrong\">"}}, false},
      {"bad declaration", {{"<p:nvPr>", "<p:nvPr xmlns:y=\"&bogus;\">"}}, false},
      {"bad reference on the shape", {{"<p:sp>", "<p:sp k=\"&#1;\">"}}, false},
      {"bad reference on the properties", {{"<p:spPr>", "<p:spPr bwMode=\"&#1;\">"}}, false},
      {"bad reference on a placeholder", {{"type=\"title\"", "type=\"&#1;\""}}, false},
      {"bad reference on a transform", {{"<a:xfrm>", "<a:xfrm rot=\"&#1;\">"}}, false},
      {"unquoted value on the properties", {{"<p:spPr>", "<p:spPr bwMode=x>"}}, false},
      {"foreign child in the properties", {{"</p:spPr>", "<x:y xmlns:x=\"urn:x\"/></p:spPr>"}}, true},
      {"unbound prefix in the properties", {{"</p:spPr>", "<q:y/></p:spPr>"}}, true},
      {"properties cut short", {{"</a:prstGeom></p:spPr>", "</a:prstGeom></p:spPrX>"}}, false},
      {"comment in placeholder", {{"<p:extLst/></p:ph>", "<p:extLst/><!-- c --></p:ph>"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shape = replaced(std::string(kSp), c.subs);
    // The fixture and the replacements do not contain "(no ", so its presence means the
    // substitution failed and the case would be testing something else.
    ASSERT_EQ(shape.find("(no "), std::string::npos) << shape;
    for (const auto& place : kPlacements) {
      SCOPED_TRACE(place.name);
      // One expected value serves the five placements: how deep the shape stands must not change
      // whether it reads.
      EXPECT_EQ(shape_tree_one_pass_expect_same(place.tree(shape), kShapeTreeOnePassSlideBindings), c.reads);
    }
  }
}

// The placeholder has an index but no type, unlike the one in kSp. Both spellings of p:spPr and
// a:xfrm that the cases replace must stay as they are here, or their substitutions find nothing.
constexpr std::string_view kPic =
    "<p:pic><p:nvPicPr><p:cNvPr id=\"8\" name=\"P\"/><p:cNvPicPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr>"
    "</p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch>"
    "</p:blipFill><p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
    "</p:spPr><p:extLst/></p:pic>";
// The connector carries a full style, so the cases can place the style before the properties or
// break it near its end.
constexpr std::string_view kCxn =
    "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"9\" name=\"C\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>"
    "<p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm></p:spPr>"
    "<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"0\">"
    "<a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
    "</a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"tx1\"/></a:fontRef></p:style></p:cxnSp>";

TEST(ShapeTreeOnePass, PictureAndConnectorFaultsComeFirstAlike) {
  using Subs = dml::Substitutions;
  // The fixture is part of the case because one table serves both the picture and the connector.
  struct Case {
    const char* name;
    std::string_view shape;
    Subs subs;
    bool reads;
  };
  // The order cases insert an empty p:spPr early and leave the real one in place, so the fault is
  // the order and not a missing element. Rebinding r on a connector is refused, while the same
  // change on a p:sp in the table above reads; do not copy expectations from one kind to the
  // other.
  const Case cases[] = {
      {"picture", kPic, {}, true},
      {"picture declares", kPic, {{"<p:pic>", "<p:pic xmlns:x=\"urn:x\" x:k=\"1\">"}}, true},
      {"empty picture", kPic, {{std::string(kPic), "<p:pic/>"}}, false},
      {"picture properties first", kPic, {{"<p:blipFill>", "<p:spPr/><p:blipFill>"}}, false},
      {"picture without non-visual block", kPic, {{"<p:nvPicPr>", "<p:nvPicPrX>"}, {"</p:nvPicPr>", "</p:nvPicPrX>"}}, false},
      {"malformed picture properties", kPic, {{"</a:xfrm>", "</a:xfrmX>"}}, false},
      {"order fault, then malformed picture tail", kPic, {{"<p:blipFill>", "<p:spPr/><p:blipFill>"}, {"<p:extLst/>", "<p:extLst>"}}, false},
      {"bad reference on the picture", kPic, {{"<p:pic>", "<p:pic k=\"&#1;\">"}}, false},
      {"bad reference on picture properties", kPic, {{"<p:spPr>", "<p:spPr bwMode=\"&#1;\">"}}, false},
      {"bad picture offset", kPic, {{"x=\"1\"", "x=\"z\""}}, false},
      {"picture properties rebind a", kPic, {{"<p:spPr>", "<p:spPr xmlns:a=\"urn:wrong\">"}}, false},
      {"connector", kCxn, {}, true},
      {"connector rebinds r", kCxn, {{"<p:cxnSp>", "<p:cxnSp xmlns:r=\"urn:other-r\">"}}, false},
      {"connector declares", kCxn, {{"<p:cxnSp>", "<p:cxnSp xmlns:x=\"urn:x\" x:k=\"1\">"}}, true},
      {"empty connector", kCxn, {{std::string(kCxn), "<p:cxnSp/>"}}, false},
      {"connector properties first", kCxn, {{"<p:nvCxnSpPr>", "<p:spPr/><p:nvCxnSpPr>"}}, false},
      {"connector style first", kCxn, {{"<p:spPr>", "<p:style/><p:spPr>"}}, false},
      {"malformed connector style", kCxn, {{"</a:fontRef>", "</a:fontRefX>"}}, false},
      {"order fault, then malformed connector tail", kCxn, {{"<p:nvCxnSpPr>", "<p:spPr/><p:nvCxnSpPr>"}, {"</p:style>", "</p:styleX>"}}, false},
      {"bad reference on connector properties", kCxn, {{"<p:spPr>", "<p:spPr bwMode=\"&#1;\">"}}, false},
      {"connector without properties", kCxn, {{"<p:spPr>", "<p:spPrX>"}, {"</p:spPr>", "</p:spPrX>"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shape = replaced(std::string(c.shape), c.subs);
    ASSERT_EQ(shape.find("(no "), std::string::npos) << shape;
    for (const auto& place : kPlacements) {
      SCOPED_TRACE(place.name);
      // As for p:sp, the expected value has to hold at each of the depths.
      EXPECT_EQ(shape_tree_one_pass_expect_same(place.tree(shape), kShapeTreeOnePassSlideBindings), c.reads);
    }
  }
}

// Every prefix of a tree, and the tree with any one byte dropped: the first
// fault (or the records) agree, wherever the damage falls.
TEST(ShapeTreeOnePass, EveryCutAndDroppedByteFailsAlike) {
  // The group placement puts the shape behind other kinds and inside a group, so damage falls in
  // siblings, group and shape alike.
  const std::string tree = kPlacements[1].tree(kSp);
  const int faults = dml::refusals_over_every_cut_and_drop(
      tree, [&](std::string_view text) { return shape_tree_one_pass_expect_same(text, kShapeTreeOnePassSlideBindings); });
  // A cut tree lacks its end tag and is refused, which gives tree.size() refusals from the cuts
  // alone. The total must go beyond that, so dropped bytes have to cause refusals too.
  EXPECT_GT(faults, static_cast<int>(tree.size()));
}

// The text is an owned copy, so it stays valid without the package buffer. The bindings are those
// outside the element; its own declarations are still in the text.
struct ShapeTreeOnePassFound {
  std::string xml;
  NamespaceBindings bindings;
};

// The walk keeps one scope for each open element and stops at the first p:spTree. A part that is
// malformed before it, or has none, gives no result and is passed over by the caller.
std::optional<ShapeTreeOnePassFound> shape_tree_one_pass_find_shape_tree(std::string_view part) {
  xml::Reader reader(part);
  xml::NamespaceStack scopes;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return std::nullopt;
    if (ev->kind == xml::EventKind::kEnd) {
      scopes.pop();
      continue;
    }
    // Empty elements are skipped without a push, because no end event follows them that would pop
    // the scope again. An empty p:spTree is therefore not found.
    if (ev->kind != xml::EventKind::kStart) continue;
    // The parent scope must be taken before the push; afterwards the top would already include
    // what the tree itself declares.
    auto parent = scopes.top();
    auto scope = scopes.push(ev->tag());
    if (!scope) return std::nullopt;
    auto ns = xml::resolve_element_namespace(**scope, ev->name());
    // The name is matched by namespace and local part, so a deck that binds the presentation
    // namespace to another prefix is covered as well.
    if (ns && *ns == kPresentationMlNs && local_name(ev->name()) == "spTree") {
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) return std::nullopt;
      return ShapeTreeOnePassFound{std::string(sub->xml), snapshot_namespace_scope(parent)};
    }
  }
}

// Every corpus tree reads alike both ways, and so does each tree cut short
// or with a byte dropped at a spread of places.
TEST(ShapeTreeOnePass, CorpusTreesReadAlike) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  // regex_match needs the whole name to fit: /ppt/slides/slide12.xml does, while
  // /ppt/slides/_rels/slide12.xml.rels does not.
  static const std::regex kPart(
      "/ppt/(slides/slide|slideLayouts/slideLayout|slideMasters/slideMaster|notesSlides/notesSlide|"
      "notesMasters/notesMaster|handoutMasters/handoutMaster)[0-9]+\\.xml");
  int trees = 0, damaged = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;
    for (const auto& [name, buffer] : package->parts) {
      if (!std::regex_match(name, kPart)) continue;
      SCOPED_TRACE(name);
      auto found = shape_tree_one_pass_find_shape_tree(*buffer);
      if (!found) continue;
      // Only trees that read are counted, so the final check cannot be met by refusals that happen
      // to agree.
      if (shape_tree_one_pass_expect_same(found->xml, found->bindings)) ++trees;
      const std::size_t n = found->xml.size();
      for (std::size_t k = 1; k < 3; ++k) {
        // With k at 1 and 2 the damage falls at one and two thirds of the text: for 3000 bytes, at
        // 1000 and 2000.
        std::size_t at = n * k / 3;
        SCOPED_TRACE(at);
        if (!shape_tree_one_pass_expect_same(std::string_view(found->xml).substr(0, at), found->bindings)) ++damaged;
        std::string dropped = found->xml;
        dropped.erase(at, 1);
        // The answer is not counted: a byte lost from the text of a run, say, leaves a tree that
        // still reads.
        shape_tree_one_pass_expect_same(dropped, found->bindings);
      }
    }
  }
  EXPECT_GT(trees, 100);
  // There are two cuts for each tree, and a cut tree should not read, so about 2 * trees refusals
  // are expected; the 10 leaves a little slack.
  EXPECT_GT(damaged, 2 * trees - 10);
}

// The p:cSld of a part with the scope its parent gives it.
struct FoundCommon {
  // Unlike the tree's record above, this keeps a scope and not a list of bindings, because
  // read_common_slide_data takes the parent scope itself.
  std::string xml;
  NamespaceScope parent;
};
std::optional<FoundCommon> find_common_slide_data(std::string_view part) {
  xml::Reader reader(part);
  xml::NamespaceStack scopes;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return std::nullopt;
    if (ev->kind == xml::EventKind::kEnd) {
      scopes.pop();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart) continue;
    // This is taken before the push for the same reason as in the tree search: the declarations of
    // p:cSld are read again from its text.
    NamespaceScope parent = scopes.top();
    auto scope = scopes.push(ev->tag());
    if (!scope) return std::nullopt;
    // The local name alone decides, with no check of the namespace; the first open cSld element is
    // the one returned.
    if (local_name(ev->name()) == "cSld") {
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) return std::nullopt;
      return FoundCommon{std::string(sub->xml), std::move(parent)};
    }
  }
}

// The common slide data around a tree read in one pass against the tree
// copied out first: the same records (the tree's kept bytes and bindings
// included) and the same first fault, whole and damaged.
bool expect_same_common(std::string_view xml, const NamespaceScope& parent) {
  // This read must come before the lambda, whose switch would otherwise make both reads take the
  // captured road.
  auto one = read_common_slide_data(xml, parent);
  Result<CommonSlideData> copied = [&] {
    CaptureShapesWhileAlive capture;
    return read_common_slide_data(xml, parent);
  }();
  EXPECT_EQ(printed(one), printed(copied));
  if (!one || !copied) return false;
  EXPECT_TRUE(*one == *copied);
  // The kept bytes are compared separately from the records, so a tree that parses alike from
  // different text is still caught.
  EXPECT_EQ(one->shape_tree.xml(), copied->shape_tree.xml());
  auto a = one->shape_tree.tree();
  auto b = copied->shape_tree.tree();
  // A tree that is refused on either side fails the check here and is not passed over. The first
  // dereference opens the result, the second the tree it refers to.
  EXPECT_TRUE(a && b && **a == **b);
  return true;
}

TEST(ShapeTreeOnePass, CorpusCommonSlideDataReadsAlike) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  static const std::regex kPart(
      "/ppt/(slides/slide|slideLayouts/slideLayout|slideMasters/slideMaster|notesSlides/notesSlide|"
      "notesMasters/notesMaster|handoutMasters/handoutMaster)[0-9]+\\.xml");
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;
    for (const auto& [name, buffer] : package->parts) {
      if (!std::regex_match(name, kPart)) continue;
      SCOPED_TRACE(name);
      // The search gives nothing for a part without p:cSld or one malformed before it; such parts
      // do not count as read.
      auto found = find_common_slide_data(*buffer);
      if (!found) continue;
      if (expect_same_common(found->xml, found->parent)) ++read;
      const std::size_t n = found->xml.size();
      for (std::size_t k = 1; k < 3; ++k) {
        std::size_t at = n * k / 3;
        SCOPED_TRACE(at);
        // The answers for damaged data are ignored; agreement is checked inside the call, and the
        // count is kept for whole parts.
        expect_same_common(std::string_view(found->xml).substr(0, at), found->parent);
        std::string dropped = found->xml;
        dropped.erase(at, 1);
        expect_same_common(dropped, found->parent);
      }
    }
  }
  EXPECT_GT(read, 100);
}

TEST(ShapeTreeOnePass, CommonSlideDataFaultsComeFirstAlike) {
  const std::string tree = kPlacements[1].tree(kSp);
  // The tree has neighbours on both sides, a background before it and two further children after
  // it, so damage can fall before, inside and behind the tree.
  const std::string common =
      "<p:cSld name=\"N\"><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>" +
      tree + "<p:custDataLst/><p:extLst/></p:cSld>";
  const NamespaceScope parent = new_namespace_scope(kShapeTreeOnePassSlideBindings);
  // The whole text has to read first. If it did not, the refusals counted below would say nothing
  // about the damage.
  EXPECT_TRUE(expect_same_common(common, parent));
  int faults = 0;
  // Position 0 is included: the cut is then the empty text, and the drop loses the opening
  // bracket.
  for (std::size_t i = 0; i < common.size(); ++i) {
    SCOPED_TRACE(i);
    if (!expect_same_common(std::string_view(common).substr(0, i), parent)) ++faults;
    std::string dropped = common;
    dropped.erase(i, 1);
    if (!expect_same_common(dropped, parent)) ++faults;
  }
  // The cuts account for common.size() refusals, since none of them reaches the closing tag's last
  // byte; dropped bytes must add to that.
  EXPECT_GT(faults, static_cast<int>(common.size()));
  // Two trees, a tree declaring a prefix, a tree under a foreign prefix.
  const std::string two = "<p:cSld>" + tree + tree + "</p:cSld>";
  EXPECT_FALSE(expect_same_common(two, parent));
  std::string declaring = common;
  // The 10 is the length of "<p:spTree>", so the whole start tag is replaced. z is declared but
  // not used, and the declaration alone must not upset either road.
  declaring.replace(declaring.find("<p:spTree>"), 10, "<p:spTree xmlns:z=\"urn:z\">");
  EXPECT_TRUE(expect_same_common(declaring, parent));
}

// A slide, layout or master part read in one pass against the part read with
// p:cSld and its tree copied out first: equal models, equal bytes written,
// the same first fault.
template <class Parse, class Write>
bool expect_same_part(std::string_view bytes, Parse parse, Write write) {
  // Both parses receive the same part, which lives until the end of the function, so it outlasts
  // the two models and the writes made from them.
  const SharedBytes part{std::string(bytes)};
  auto one = parse(part);
  // The return type is left to parse, since a slide, a layout and a master have different models.
  auto copied = [&] {
    CaptureShapesWhileAlive capture;
    return parse(part);
  }();
  EXPECT_EQ(printed(one), printed(copied));
  if (!one || !copied) return false;
  EXPECT_TRUE(*one == *copied);
  auto a = write(*one);
  auto b = write(*copied);
  // Refusals to write are compared as well. They do not turn the answer to false, which tells only
  // whether the part read on both roads.
  EXPECT_EQ(printed(a), printed(b));
  if (a && b) {
    EXPECT_EQ(*a, *b);
  }
  return true;
}

TEST(ShapeTreeOnePass, CorpusPartsReadAlike) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  // The three kinds have separate patterns because each goes to its own parser and writer. Notes
  // and handout masters, covered by the tree tests above, match none of them.
  static const std::regex kSlide("/ppt/slides/slide[0-9]+\\.xml");
  static const std::regex kLayout("/ppt/slideLayouts/slideLayout[0-9]+\\.xml");
  static const std::regex kMaster("/ppt/slideMasters/slideMaster[0-9]+\\.xml");
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;
    for (const auto& [name, buffer] : package->parts) {
      SCOPED_TRACE(name);
      const std::string bytes(*buffer);
      // The generic lambda lets one body serve the three pairs of functions. It counts whole parts
      // that read and damages the same bytes at one and two thirds of their length.
      auto check = [&](auto parse, auto write) {
        if (expect_same_part(bytes, parse, write)) ++read;
        for (std::size_t k = 1; k < 3; ++k) {
          std::size_t at = bytes.size() * k / 3;
          SCOPED_TRACE(at);
          expect_same_part(std::string_view(bytes).substr(0, at), parse, write);
          std::string dropped = bytes;
          dropped.erase(at, 1);
          expect_same_part(dropped, parse, write);
        }
      };
      // No name can match two of the patterns, so the order of the branches does not matter, and a
      // part that matches none is left alone.
      if (std::regex_match(name, kSlide)) check(parse_slide_part, write_parsed_slide);
      else if (std::regex_match(name, kLayout)) check(parse_layout_part, write_layout_part);
      else if (std::regex_match(name, kMaster)) check(parse_master_part, write_master_part);
    }
  }
  EXPECT_GT(read, 100);
}

TEST(ShapeTreeOnePass, SlidePartFaultsComeFirstAlike) {
  // The text is a whole part, with an XML declaration in front and a newline behind the root, so
  // the cuts and drops also reach what surrounds the slide element.
  const std::string slide =
      "<?xml version=\"1.0\"?>\n<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" show=\"1\">"
      "<p:cSld name=\"N\">" +
      kPlacements[1].tree(kSp) +
      "<p:extLst/></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>\n";
  // The undamaged slide must read, or the refusals counted in the loop would prove nothing.
  EXPECT_TRUE(expect_same_part(slide, parse_slide_part, write_parsed_slide));
  int faults = 0;
  for (std::size_t i = 0; i < slide.size(); ++i) {
    SCOPED_TRACE(i);
    if (!expect_same_part(std::string_view(slide).substr(0, i), parse_slide_part,
                          write_parsed_slide))
      ++faults;
    std::string dropped = slide;
    dropped.erase(i, 1);
    if (!expect_same_part(dropped, parse_slide_part, write_parsed_slide)) ++faults;
  }
  // The cut that loses just the final newline still holds the whole root element, so the cuts do
  // not add up to slide.size() refusals by themselves; dropped bytes have to supply the rest.
  EXPECT_GT(faults, static_cast<int>(slide.size()));
  // Two p:cSld, p:cSld out of order, trailing content, a fault in the tree
  // then a malformed byte later in p:cSld.
  struct Case {
    const char* name;
    std::string from, to;
  };
  // from is replaced where it first occurs in the slide. In the tree fault, idx="3" is the index
  // of the placeholder in kSp, which lies inside the group.
  const Case cases[] = {
      {"two", "<p:clrMapOvr>", "<p:cSld><p:spTree/></p:cSld><p:clrMapOvr>"},
      {"order", "<p:cSld name", "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr><p:cSld name"},
      {"trailing", "</p:sld>\n", "</p:sld><x/>"},
      {"fault then malformed", "<p:extLst/></p:cSld>", "<p:extLst></p:cSld>"},
      {"tree fault then malformed", "idx=\"3\"", "idx=\"q\""},
      {"cSld rebinds a", "<p:cSld name", "<p:cSld xmlns:a=\"urn:wrong\" name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = slide;
    auto at = text.find(c.from);
    // This stops a case whose text is no longer in the slide, which would otherwise be tested
    // undamaged.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(expect_same_part(text, parse_slide_part, write_parsed_slide));
    // This case is checked twice: with the bad index alone, and then with the end tag of p:cSld
    // broken as well. The second fault lies behind the tree, so copying p:cSld out first runs into
    // it sooner than reading in one pass; the reported fault must still agree.
    if (std::string(c.name) == "tree fault then malformed") {
      // The 9 is the length of "</p:cSld>", so the whole end tag is replaced by one that does not
      // match.
      text.replace(text.find("</p:cSld>"), 9, "</p:cSldX>");
      EXPECT_FALSE(expect_same_part(text, parse_slide_part, write_parsed_slide));
    }
  }
}

}  // namespace
}  // namespace quarn::pml
