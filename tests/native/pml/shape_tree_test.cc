// The shape-tree reader and writer: owners, header order, nesting bound,
// alternate content, and preservation of everything the records do not type.

#include <gtest/gtest.h>

#include <string>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Passed to the reader beside each XML text, so the test inputs can use these prefixes without
// declaring them. A declaration inside the XML still wins: rebinding p on the root makes p:spTree
// an unexpected element. a14 is left out, so inputs that need it must bind it themselves.
const NamespaceBindings kShapeTreeSlideBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"c", "http://schemas.openxmlformats.org/drawingml/2006/chart"},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"p14", "http://schemas.microsoft.com/office/powerpoint/2010/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
};

// The two header elements the reader demands at the start of a tree, in this order. Inputs that
// begin with it differ only in what follows.
constexpr std::string_view kShapeTreeHeader =
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)";

// Adds no namespace declarations, so the result depends on the bindings handed to the reader.
std::string shape_tree_tree(std::string_view inner) {
  return "<p:spTree>" + std::string(inner) + "</p:spTree>";
}
// Carries both p:nvSpPr and p:spPr, because a shape without them is refused.
std::string shape_tree_sp(int id) {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>)";
}
// A nested group needs its own header just as the root does, so one is written before the inner
// content. An empty inner string gives a group with no children, which is still complete.
std::string shape_tree_group(int id, std::string_view inner) {
  return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" + std::string(inner) +
         "</p:grpSp>";
}

// `levels` groups nested in one another below the tree root.
std::string nested_groups(int levels) {
  // Built from the inside out, so ids grow with depth. For two levels, group 102 wraps the shape
  // first and group 101 then wraps 102. The shape adds no level of its own, so the argument equals
  // the depth that the check reports.
  std::string inner = shape_tree_sp(1000);
  for (int i = levels; i >= 1; --i) inner = shape_tree_group(100 + i, inner);
  return shape_tree_tree(std::string(kShapeTreeHeader) + inner);
}

// Compares the whole printed error, so the wording of each message is part of what is pinned here,
// not just the fact that the read failed.
TEST(ShapeTreeReader, Refusals) {
  const std::string h(kShapeTreeHeader);
  struct Case {
    std::string xml;
    std::string expected;
  };
  // A self-closed root counts as closed and fails on its header instead, while an empty text or an
  // open root fails on the closing tag. The header must come before shapes and groups alike, and
  // its two parts must not be split by a shape. The last row is one level past the bound, the
  // smallest depth that is refused.
  const Case cases[] = {
      {"", "missing required element: closing shape-tree owner"},
      {"<p:spTree/>", "missing required element: p:nvGrpSpPr"},
      {shape_tree_tree(h + "<p:grpSp/>"), "missing required element: p:nvGrpSpPr"},
      {"<p:grpSp/>", "unexpected element: p:grpSp"},
      {"<p:spTree>" + h, "missing required element: closing shape-tree owner"},
      {shape_tree_tree(shape_tree_sp(2) + h), "invalid value: p:nvGrpSpPr must be the first shape-tree element"},
      {shape_tree_tree(shape_tree_group(3, "") + h), "invalid value: p:nvGrpSpPr must be the first shape-tree element"},
      {shape_tree_tree(R"(<p:nvGrpSpPr><p:cNvPr id="1"/></p:nvGrpSpPr>)" + shape_tree_sp(2) + "<p:grpSpPr/>"),
       "invalid value: p:grpSpPr must immediately follow p:nvGrpSpPr"},
      {shape_tree_tree(h + shape_tree_sp(2) + "<p:grpSpPr/>"), "invalid value: duplicate p:grpSpPr shape-tree element"},
      {shape_tree_tree(h + "<p:nvGrpSpPr/>"), "invalid value: duplicate p:nvGrpSpPr shape-tree element"},
      {shape_tree_tree(R"(<p:nvGrpSpPr><p:cNvPr id="1"/></p:nvGrpSpPr>)"), "missing required element: p:grpSpPr"},
      {R"(<p:spTree xmlns:p="urn:other">)" + h + "</p:spTree>", "unexpected element: p:spTree"},
      {R"(<q:spTree xmlns:q="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:p="urn:other"><q:nvGrpSpPr/><q:grpSpPr/></q:spTree>)",
       "invalid value: xmlns:p conflicts with the fixed writer namespace"},
      {shape_tree_tree(h + "<mc:AlternateContent><mc:Fallback/><mc:Fallback/></mc:AlternateContent>"),
       "invalid value: mc:AlternateContent may contain at most one immediate mc:Fallback"},
      {shape_tree_tree(R"(<p:nvGrpSpPr/><p:grpSpPr><a:solidFill/><a:xfrm/></p:grpSpPr>)"),
       "invalid value: a:xfrm must precede other p:grpSpPr children"},
      {shape_tree_tree(R"(<p:nvGrpSpPr/><p:grpSpPr><a:xfrm/><a:xfrm/></p:grpSpPr>)"),
       "invalid value: duplicate DrawingML group transform"},
      {shape_tree_tree(R"(<p:nvGrpSpPr/><p:grpSpPr><a:xfrm><a:off/></a:xfrm></p:grpSpPr>)"),
       "invalid value: DrawingML off requires @x"},
      {shape_tree_tree(h + "<p:sp/>"), "missing required element: p:sp requires p:nvSpPr and p:spPr"},
      {nested_groups(33), "invalid value: group and alternate content nesting exceeds limit 32, offending depth 33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_slide_shape_tree(c.xml, kShapeTreeSlideBindings)), c.expected);
  }
  // This group has a complete header, so the refusal is about the root element alone. Reading a
  // p:grpSp root is the job of read_group_element.
  EXPECT_EQ(printed(read_shape_tree_fragment(shape_tree_group(2, ""))), "unexpected element: p:grpSp");
}

TEST(ShapeTreeReader, NestingBound) {
  // The largest depth accepted; the refusal table holds its partner at 33.
  auto deepest = read_slide_shape_tree(nested_groups(32), kShapeTreeSlideBindings);
  ASSERT_TRUE(deepest) << printed(deepest);
  // A failed check falls back to 0, which can't equal the expected depth, so an error shows up as
  // a plain mismatch.
  EXPECT_EQ(check_shape_tree_depth(deepest->children).value_or(0), 32u);
  // Alternate content counts one level, its fallback's group one more.
  auto ac = read_slide_shape_tree(
      shape_tree_tree(std::string(kShapeTreeHeader) + "<mc:AlternateContent><mc:Fallback>" + shape_tree_group(5, shape_tree_sp(6)) +
           "</mc:Fallback></mc:AlternateContent><mc:AlternateContent/>"),
      kShapeTreeSlideBindings);
  ASSERT_TRUE(ac) << printed(ac);
  // The first alternate content is level 1 and group 5 inside its fallback is level 2; shape 6
  // adds nothing. The empty one after it reaches only level 1, so the deepest branch decides.
  EXPECT_EQ(check_shape_tree_depth(ac->children).value_or(0), 2u);

  // The writers refuse a record deeper than the bound, however it was built.
  GroupShape over = *deepest;
  // Starts at group 101, which is depth 1, so the 31 steps below end at group 132, depth 32. The
  // shape is the first child of that last group, so one more step would not find a group.
  GroupShape* inner = over.children[0].group();
  for (int i = 0; i < 31; ++i) inner = inner->children[0].group();
  // Hangs a copy of the whole 32-level chain under the deepest group, for 64 levels in all. The
  // error still names 33, the first level past the bound, not the full depth.
  inner->children.push_back(ShapeElement{Boxed<GroupShape>(*over.children[0].group())});
  const std::string too_deep =
      "invalid value: group and alternate content nesting exceeds limit 32, offending depth 33";
  // The depth check and the writer must give the same message, so a caller sees one error
  // whichever of them meets the record first.
  EXPECT_EQ(printed(check_shape_tree_depth(over.children)), too_deep);
  EXPECT_EQ(printed(shape_tree_to_xml(over)), too_deep);
  // A standalone group counts itself: 31 levels below it fit, 32 do not.
  GroupShape holder = *deepest;
  // The same record passes as a tree root, because the tree root isn't counted. As a group it is
  // level 1 itself, and its 32 levels below make 33.
  EXPECT_EQ(printed(group_to_xml(holder)), too_deep);
  // Taking the children of the outermost group drops one level, so 31 remain below and the total
  // is exactly 32.
  holder.children = deepest->children[0].group()->children;
  EXPECT_TRUE(group_to_xml(holder));
}

// A slide built to stress what the records keep.
std::string stress_slide() {
  // The relationship id rId5 is the value the round-trip test looks for in the typed chart data.
  const std::string chart_frame =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="7" name="Chart 7"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
      R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
      R"(<c:chart r:id="rId5"/></a:graphicData></a:graphic></p:graphicFrame>)";
  // The picture repeats the id and name of the chart frame, since both branches stand for the same
  // shape.
  const std::string fallback_pic =
      R"(<p:pic><p:nvPicPr><p:cNvPr id="7" name="Chart 7"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>)"
      R"(<p:blipFill><a:blip r:embed="rId6"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>)";
  // Puts comments, a processing instruction, foreign elements and an extension list in each gap
  // where a token could be lost: before and inside the header, between shapes, inside a group,
  // inside alternate content and after the last shape.
  return "<p:spTree>\n  <!-- before header -->"
         R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
         "<?pi between header?>"
         R"(<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:effectLst/><a:scene3d/></p:grpSpPr>)"
         "\n  " + shape_tree_sp(2) + "<!-- between shapes --><x:foreign xmlns:x=\"urn:x\"><x:deep/></x:foreign>" +
         shape_tree_group(3, "<!-- in group -->" + shape_tree_sp(4) + "<p14:thing/>") +
         "<mc:AlternateContent xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\">"
         "<mc:Choice Requires=\"p14\">  <!-- kept byte for byte -->" + chart_frame +
         "</mc:Choice><mc:Fallback>" + fallback_pic + "</mc:Fallback></mc:AlternateContent>" +
         R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="8" name="C"/><p:cNvCxnSpPr><a:stCxn id="2" idx="1"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>)"
         "<p:extLst><p:ext uri=\"{X}\"><p14:y/></p:ext></p:extLst><!-- trailing --></p:spTree>";
}

TEST(ShapeTreeReader, StressSlideRoundTrips) {
  const std::string source = stress_slide();
  auto first = read_slide_shape_tree(source, kShapeTreeSlideBindings);
  ASSERT_TRUE(first) << printed(first);
  // Shape 2, group 3, the alternate content and the connector. Comments, the foreign element and
  // p:extLst are not children; they go to the preserved tokens.
  ASSERT_EQ(first->children.size(), 4u);
  // The line break and spaces before the comment are not kept as a token.
  EXPECT_EQ(first->before_non_visual, std::vector<std::string>{"<!-- before header -->"});
  EXPECT_EQ(first->before_group_properties, std::vector<std::string>{"<?pi between header?>"});
  // A token's position is the number of children that stand before it, so 1 means after shape 2
  // and 4 means after the connector. Tokens that share a position keep their source order.
  ASSERT_EQ(first->preserved.size(), 4u);
  EXPECT_EQ(first->preserved[0].position, 1u);  // comment after the first shape
  EXPECT_EQ(first->preserved[1].position, 1u);  // foreign element
  EXPECT_EQ(first->preserved[2].position, 4u);  // p:extLst after the last shape
  EXPECT_EQ(first->preserved[3].position, 4u);
  const auto& gp = first->group_properties;
  // Only a:solidFill and a:scene3d land here. They stand on either side of a:effectLst, and the
  // flag records which side, so the writer can put each one back in its place.
  ASSERT_EQ(gp.preserved.size(), 2u);
  EXPECT_FALSE(gp.preserved[0].after_effects);
  EXPECT_TRUE(gp.preserved[1].after_effects);
  const auto* ac = first->children[2].alternate();
  ASSERT_NE(ac, nullptr);
  ASSERT_TRUE(ac->choice);
  EXPECT_EQ((*ac->choice)->graphic.data.chart_relationship_id, "rId5");
  ASSERT_TRUE(ac->fallback);
  ASSERT_EQ(ac->fallback->size(), 1u);
  EXPECT_EQ((*ac->fallback)[0].kind(), ShapeElement::Kind::Pic);
  EXPECT_EQ(shape_element_name(first->children[2]), "Chart 7");

  std::string once;
  xml::Writer w1(once);
  ASSERT_TRUE(write_group_shape(w1, GroupRootKind::SpTree, *first, false));
  auto second = read_slide_shape_tree(once, kShapeTreeSlideBindings);
  ASSERT_TRUE(second) << printed(second) << "\n" << once;
  // Compares the records first: a second read of the written text must lose nothing that the first
  // read kept.
  EXPECT_TRUE(*second == *first);
  std::string twice;
  xml::Writer w2(twice);
  ASSERT_TRUE(write_group_shape(w2, GroupRootKind::SpTree, *second, false));
  // The first output is the fixed point, so reading and writing it again must not change a byte.
  EXPECT_EQ(once, twice);
  // Alternate content comes back byte for byte, comments and spaces inside it too.
  const std::size_t ac_at = source.find("<mc:AlternateContent");
  // 22 is the length of the closing tag, so the slice includes it.
  const std::size_t ac_end = source.find("</mc:AlternateContent>") + 22;
  EXPECT_NE(once.find(source.substr(ac_at, ac_end - ac_at)), std::string::npos);
  // The x:deep element lies inside the foreign element, so finding it shows that a preserved
  // element keeps its content.
  for (std::string_view kept : {"<!-- before header -->", "<?pi between header?>", "<!-- between shapes -->",
                                "<!-- in group -->", "<!-- trailing -->", "<x:deep/>", "<p14:thing/>"})
    EXPECT_NE(once.find(kept), std::string::npos) << kept;
  // Presence alone would miss a token that moved. The search text ends in a bracket, so it can't
  // match p:grpSpPr in the header.
  EXPECT_LT(once.find("<!-- between shapes -->"), once.find("<p:grpSp>"));
  EXPECT_LT(once.find("<p:extLst>"), once.find("<!-- trailing -->"));
}

// A converter's slide with an equation: one mc:Choice that requires a14,
// holding an ordinary shape whose paragraph holds a14:m, and no fallback.
TEST(ShapeTreeReader, AChoiceRequiringA14OffersItsShapesWithoutAFallback) {
  // Declared on the choice itself, because the slide bindings have no a14.
  const std::string a14 = R"(xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main")";
  // Holds two a14 elements: a14:m in the paragraph and a14:hiddenFill in the extension list. Only
  // a14:m is expected among the omitted names.
  const std::string equation_shape =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="3" name="Equation"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>)"
      R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Let</a:t></a:r>)"
      R"(<a14:m><m:oMathPara xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"><m:oMath>)"
      R"(<m:r><m:t>x</m:t></m:r></m:oMath></m:oMathPara></a14:m></a:p></p:txBody>)"
      R"(<p:extLst><p:ext uri="{X}"><a14:hiddenFill/></p:ext></p:extLst></p:sp>)";
  struct Case {
    const char* name;
    std::string alternate;
    std::vector<int> offered;  // ids of the offered shapes; empty: no shapes offered
    std::vector<std::string> omitted;
  };
  // Group 4 is offered as one shape, so its inner shape 5 is not listed. The prefix is resolved
  // through its namespace: q, with spaces around it, counts as a14, and q:m is reported as a14:m.
  // For the same reason a14 bound to another namespace offers nothing. One extra required prefix
  // is enough to turn a choice down, even though p14 is bound.
  const Case cases[] = {
      {"a14 choice, no fallback",
       "<mc:AlternateContent><mc:Choice " + a14 + " Requires=\"a14\">" + equation_shape +
           shape_tree_group(4, shape_tree_sp(5)) + "</mc:Choice></mc:AlternateContent>",
       {3, 4}, {"a14:m"}},
      {"a14 bound on the alternate content, a prefix of our own",
       "<mc:AlternateContent xmlns:q=\"http://schemas.microsoft.com/office/drawing/2010/main\">"
       "<mc:Choice Requires=\" q \">" + shape_tree_sp(6) + "<q:m/></mc:Choice></mc:AlternateContent>",
       {6}, {"a14:m"}},
      {"a fallback wins over the choice",
       "<mc:AlternateContent><mc:Choice " + a14 + " Requires=\"a14\">" + equation_shape +
           "</mc:Choice><mc:Fallback>" + shape_tree_sp(7) + "</mc:Fallback></mc:AlternateContent>",
       {7}, {}},
      {"a choice that also requires another prefix",
       "<mc:AlternateContent><mc:Choice " + a14 + " Requires=\"a14 p14\">" + equation_shape +
           "</mc:Choice></mc:AlternateContent>",
       {}, {}},
      {"a14 bound elsewhere",
       "<mc:AlternateContent><mc:Choice xmlns:a14=\"urn:other\" Requires=\"a14\">" + equation_shape +
           "</mc:Choice></mc:AlternateContent>",
       {}, {}},
      {"an empty Requires", "<mc:AlternateContent><mc:Choice Requires=\"\">" + shape_tree_sp(8) +
                                "</mc:Choice></mc:AlternateContent>",
       {}, {}},
      {"a choice whose shapes do not read stays unread",
       "<mc:AlternateContent><mc:Choice " + a14 + " Requires=\"a14\"><p:grpSp><p:grpSpPr/></p:grpSp>"
       "</mc:Choice></mc:AlternateContent>",
       {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = shape_tree_tree(std::string(kShapeTreeHeader) + shape_tree_sp(2) + c.alternate);
    auto tree = read_slide_shape_tree(source, kShapeTreeSlideBindings);
    ASSERT_TRUE(tree) << printed(tree);
    ASSERT_EQ(tree->children.size(), 2u);
    const AlternateContentShape* ac = tree->children[1].alternate();
    ASSERT_NE(ac, nullptr);
    std::vector<int> offered;
    if (ac->fallback) {
      // Shapes taken from a choice arrive in the fallback field, the same place as those of a real
      // mc:Fallback. An id that can't be read becomes 0, which no case expects.
      for (const ShapeElement& shape : *ac->fallback) offered.push_back(int(parse_shape_id_attribute(shape).value_or(0)));
    }
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(ac->omitted, c.omitted);
    // The typed choice stays empty even where the shapes of the choice are offered; the stress
    // slide shows it filled by a chart frame.
    EXPECT_FALSE(ac->choice);
    // Written back byte for byte, whatever was taken.
    std::string written;
    xml::Writer w(written);
    ASSERT_TRUE(write_group_shape(w, GroupRootKind::SpTree, *tree, false));
    // Searching for the whole source block also shows that shapes taken from a choice are not
    // written out as an added mc:Fallback.
    EXPECT_NE(written.find(c.alternate), std::string::npos) << written;
  }
  // The taken shapes count at the alternate content's depth, their groups
  // one deeper: at the bound, a choice holding a group offers nothing
  // rather than refusing the tree.
  const std::string choice_group =
      "<mc:AlternateContent><mc:Choice " + a14 + " Requires=\"a14\">" + shape_tree_group(9, shape_tree_sp(10)) +
      "</mc:Choice></mc:AlternateContent>";
  // With 30 groups the alternate content is level 31 and group 9 is level 32, which fits. With 31
  // groups they would be 32 and 33, so the shapes are not taken. The depth is 32 in both cases,
  // for different reasons.
  for (int levels : {30, 31}) {
    std::string inner = choice_group;
    for (int i = levels; i >= 1; --i) inner = shape_tree_group(100 + i, inner);
    auto tree = read_slide_shape_tree(shape_tree_tree(std::string(kShapeTreeHeader) + inner), kShapeTreeSlideBindings);
    ASSERT_TRUE(tree) << printed(tree);
    EXPECT_EQ(check_shape_tree_depth(tree->children).value_or(0), 32u) << levels;
    const GroupShape* group = tree->children[0].group();
    // Starts at 1 because the pointer is already on the outermost group; for 30 levels, 29 steps
    // reach group 130.
    for (int i = 1; i < levels; ++i) group = group->children[0].group();
    EXPECT_EQ(group->children[0].alternate()->fallback.has_value(), levels == 30) << levels;
  }
}

// A position past the end can't come from the slot count of the record, but code that edits
// records may leave one, and the writer must not drop the token.
TEST(ShapeTreeWriter, TokensPastTheLastSlotAreKept) {
  auto tree_record = read_slide_shape_tree(shape_tree_tree(std::string(kShapeTreeHeader) + shape_tree_sp(2) + shape_tree_sp(3)), kShapeTreeSlideBindings);
  ASSERT_TRUE(tree_record) << printed(tree_record);
  // With two children, 2 is the last real slot and 3 lies past it. Both must come out after the
  // second shape, in this order.
  push_opaque_token(tree_record->preserved, 2, "<x:at-end xmlns:x=\"urn:x\"/>");
  push_opaque_token(tree_record->preserved, 3, "<x:past-end xmlns:x=\"urn:x\"/>");
  // A reference into the tree, so the tokens pushed below are part of what gets written.
  auto& shape = *tree_record->children[0].sp();
  push_opaque_token(shape.preserved, 9, "<x:past-sp xmlns:x=\"urn:x\"/>");
  push_opaque_token(shape.non_visual.preserved, 7, "<x:past-nv xmlns:x=\"urn:x\"/>");
  push_opaque_token(shape.non_visual.app_preserved, 4, "<x:past-app xmlns:x=\"urn:x\"/>");
  auto text = shape_tree_to_xml(*tree_record);
  ASSERT_TRUE(text) << printed(text);
  // Each expected text includes the closing tag, which pins the token to the very end of its own
  // element.
  for (std::string_view want : {R"(<x:past-app xmlns:x="urn:x"/></p:nvPr>)",
                                R"(<x:past-nv xmlns:x="urn:x"/></p:nvSpPr>)",
                                R"(<x:past-sp xmlns:x="urn:x"/></p:sp>)",
                                R"(</p:sp><x:at-end xmlns:x="urn:x"/><x:past-end xmlns:x="urn:x"/></p:spTree>)"})
    EXPECT_NE(text->find(want), std::string::npos) << want << "\n" << *text;
}

TEST(ShapeTreeWriter, StandaloneFragments) {
  auto empty = read_slide_shape_tree(shape_tree_tree(kShapeTreeHeader), {{"p", std::string(testing::kP)}, {"x", "urn:x"}});
  ASSERT_TRUE(empty) << printed(empty);
  auto text = shape_tree_to_xml(*empty);
  ASSERT_TRUE(text);
  // The fixed declarations come first, then the extra binding from the source. p is declared once
  // although the source bound it too, and x is kept although nothing in the tree uses it.
  EXPECT_EQ(*text,
            R"(<p:spTree xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
            R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
            R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
            R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:x="urn:x">)"
            R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree>)");
  // An r bound elsewhere is kept once, and the writer does not add its own.
  auto other_r = read_group_element(shape_tree_group(3, shape_tree_sp(4)), {{"p", std::string(testing::kP)}, {"r", "urn:not-rels"}});
  // Unlike a conflicting p, which the reader refuses, a different r is accepted.
  ASSERT_TRUE(other_r) << printed(other_r);
  auto g = group_to_xml(*other_r);
  ASSERT_TRUE(g);
  // Cut at the first closing bracket, so declarations on inner elements don't affect the count.
  const std::string root_tag = g->substr(0, g->find('>'));
  // Equal first and last positions mean there is no second declaration. They would also be equal
  // if there were none, so the next check is needed to show that it is present.
  EXPECT_EQ(root_tag.find("xmlns:r="), root_tag.rfind("xmlns:r="));
  EXPECT_NE(g->find(R"(xmlns:r="urn:not-rels")"), std::string::npos);
}

}  // namespace
}  // namespace quarn::pml
