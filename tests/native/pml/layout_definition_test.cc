// Layout definitions: the family by uniqueId, the two projections, the
// instruction tree, and the depth bound all three readers keep.

#include <gtest/gtest.h>

#include "pml/layout_definition.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;
using K = DiagramRenderInstructionKind;
using F = SmartArtLayoutFamily::Kind;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Body and id go in unescaped, so callers pass text that is already valid XML. The default id
// makes the family List1.
std::string def(std::string_view body, std::string_view id = "urn:microsoft.com/office/officeart/2005/8/layout/list1") {
  return R"(<dgm:layoutDef xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" uniqueId=")" +
         std::string(id) + R"(">)" + std::string(body) + "</dgm:layoutDef>";
}

// Builds a root layoutNode, count nested forEach elements and, if asked, an alg in the innermost.
// A count of 2 with alg gives root, forEach, forEach, alg: count + 2 elements deep. The dgm prefix
// is not declared here, so the text needs def() around it or a scope that binds dgm.
std::string nested_for_each(int count, bool alg = true) {
  std::string open, close;
  for (int i = 0; i < count; ++i) {
    open += R"(<dgm:forEach axis="ch">)";
    close += "</dgm:forEach>";
  }
  return R"(<dgm:layoutNode name="root">)" + open + (alg ? R"(<dgm:alg type="sp"/>)" : "") + close + "</dgm:layoutNode>";
}

TEST(LayoutDefinition, Families) {
  struct Case { std::optional<std::string> id; SmartArtLayoutFamily family; std::string name; };
  const std::string v8 = "urn:microsoft.com/office/officeart/2005/8/layout/";
  // The match is on the whole id: a capital L, a trailing space or the right name under the wrong
  // year's path all give Other. Other carries the full id as its name, so an empty id is named by
  // the empty string, while an absent one is named "unknown".
  const Case cases[] = {
      {v8 + "list1", {F::List1, {}}, "list1"},
      {v8 + "hierarchy1", {F::Hierarchy1, {}}, "hierarchy1"},
      {v8 + "cycle1", {F::Cycle1, {}}, "cycle1"},
      {v8 + "matrix1", {F::Matrix1, {}}, "matrix1"},
      {v8 + "pyramid1", {F::Pyramid1, {}}, "pyramid1"},
      {"urn:microsoft.com/office/officeart/2009/3/layout/CircleRelationship", {F::CircleRelationship, {}},
       "CircleRelationship"},
      {v8 + "List1", {F::Other, v8 + "List1"}, v8 + "List1"},
      {v8 + "list1 ", {F::Other, v8 + "list1 "}, v8 + "list1 "},
      {v8 + "CircleRelationship", {F::Other, v8 + "CircleRelationship"}, v8 + "CircleRelationship"},
      {"", {F::Other, ""}, ""},
      {std::nullopt, {F::Other, "unknown"}, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.value_or("(none)"));
    EXPECT_EQ(layout_urn_family(c.id), c.family);
    EXPECT_EQ(layout_family_name(layout_urn_family(c.id)), c.name);
  }
}

TEST(LayoutDefinition, Refusals) {
  struct Case { std::string xml, expected; };
  // An attribute written dgm:type does not count as the unprefixed type, so that alg is refused as
  // having none. In the last case 65 nested forEach elements go one past the bound, and the
  // message shows that the layout projection is the reader that reports it.
  const Case cases[] = {
      {R"(<dgm:layoutDef xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram"/>)",
       "missing required element: children of layoutDef"},
      {def(R"(<dgm:layoutNode><dgm:alg dgm:type="lin"/></dgm:layoutNode>)"),
       "missing required element: diagram algorithm type"},
      {def(R"(<dgm:layoutNode><dgm:alg type="lin"><dgm:param val="l"/></dgm:alg></dgm:layoutNode>)"),
       "missing required element: diagram algorithm parameter type"},
      {def(R"(<dgm:layoutNode><dgm:alg type="lin"><dgm:param type="linDir"/></dgm:alg></dgm:layoutNode>)"),
       "missing required element: diagram algorithm parameter value"},
      {def(nested_for_each(65)), "invalid value: diagram layout projection exceeds depth bound 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_layout_definition(c.xml)), c.expected);
  }
  // The layout projection takes a prefixed type as no type at all.
  LayoutProjection layout;
  // The fragment declares no prefix of its own, so the scope has to bind dgm for its elements to
  // be recognised.
  auto scope = new_namespace_scope({{"dgm", std::string(kDiagramNs)}});
  ASSERT_TRUE(read_layout_projection(R"(<dgm:layoutNode><dgm:alg dgm:type="lin"/><dgm:alg type="sp"/></dgm:layoutNode>)",
                                     scope, layout, 0));
  // The prefixed alg is passed over without an error, though the whole-definition reader refuses
  // the same markup in the cases above.
  EXPECT_EQ(layout.algorithm_types, (std::vector<std::string>{"sp"}));
  // Depth in the instruction tree counts every element.
  auto deep = read_instruction_tree(nested_for_each(64), scope, std::nullopt, 0);
  // Counting from 0, the root is at depth 0, the forEach elements at 1 to 64 and the alg at 65,
  // one past the bound.
  EXPECT_EQ(printed(deep), "invalid value: diagram render projection exceeds depth bound 64");
}

TEST(LayoutDefinition, SixtyFourNestedForEach) {
  // 64 below the root are read by all three readers.
  auto d = read_layout_definition(def(nested_for_each(64, false)));
  ASSERT_TRUE(d) << printed(d);
  ASSERT_TRUE(d->render.root);
  // An alg in the innermost one: no container for the projections, but the
  // 66th element of the tree.
  EXPECT_EQ(printed(read_layout_definition(def(nested_for_each(64)))),
            "invalid value: diagram render projection exceeds depth bound 64");
  LayoutProjection layout;
  RenderProjection render;
  auto scope = new_namespace_scope({{"dgm", std::string(kDiagramNs)}});
  // Called directly because the whole-definition reader fails on this input in the instruction
  // tree. Both projections get through all 64 levels and still pick up the alg at the bottom.
  ASSERT_TRUE(read_layout_projection(nested_for_each(64), scope, layout, 0));
  ASSERT_TRUE(read_render_projection(nested_for_each(64), scope, render, 0));
  EXPECT_EQ(layout.algorithm_types, (std::vector<std::string>{"sp"}));
  ASSERT_EQ(render.algorithms.size(), 1u);
  EXPECT_EQ(render.algorithms[0].type, "sp");
}

TEST(LayoutDefinition, ProjectionsAndTree) {
  // One definition that mixes what the readers treat differently: typed and untyped entries,
  // foreign names, extension lists, a choose, and layout nodes both inside and outside a forEach.
  const std::string body =
      R"(<dgm:title val="Basic"/><dgm:catLst><dgm:cat type="list" pri="400"/><dgm:cat pri="1"/></dgm:catLst>)"
      R"(<dgm:layoutNode name="diagram" styleLbl="node1" xmlns:x="urn:x" x:k="v">)"
      R"(<dgm:varLst><dgm:dir/><dgm:resizeHandles val="exact"/></dgm:varLst>)"
      R"(<dgm:alg type="snake" rev="1"><dgm:param type="grDir" val="tL"/><dgm:param type="flowDir" val="row"/></dgm:alg>)"
      R"(<dgm:shape xmlns:r="urn:r" r:blip=""><dgm:adjLst/><dgm:extLst/></dgm:shape>)"
      R"(<dgm:constrLst><dgm:constr type="w" for="ch" refType="w"/><dgm:constr for="ch"/></dgm:constrLst>)"
      R"(<dgm:ruleLst><dgm:rule type="w" val="INF"/></dgm:ruleLst><!-- c --><x:foreign/>)"
      R"(<dgm:forEach name="Name0" axis="ch"><dgm:layoutNode name="node"><dgm:alg type="tx"/>)"
      R"(<dgm:constrLst><dgm:constr type="tMarg"/></dgm:constrLst></dgm:layoutNode></dgm:forEach>)"
      R"(<dgm:choose><dgm:if name="a" func="var" arg="dir" op="equ" val="norm"><dgm:alg type="lin"/></dgm:if><dgm:if name="b"/><dgm:else/></dgm:choose>)"
      R"(<dgm:layoutNode name="inner"><dgm:alg type="ignored-by-render"/></dgm:layoutNode>)"
      R"(<dgm:mystery a="1"/><dgm:extLst/></dgm:layoutNode>)";
  auto d = read_layout_definition(def(body));
  ASSERT_TRUE(d) << printed(d);
  EXPECT_EQ(d->family.kind, F::List1);
  EXPECT_EQ(d->title, "Basic");
  // The second cat has no type and is left out, with no error.
  EXPECT_EQ(d->categories, (std::vector<std::string>{"list"}));
  // Document order, taken through forEach, the branches of choose and nested layout nodes alike.
  EXPECT_EQ(d->layout.algorithm_types,
            (std::vector<std::string>{"snake", "tx", "lin", "ignored-by-render"}));
  // The constraint without a type adds nothing here, while the render projection below keeps it
  // with its other attributes.
  EXPECT_EQ(d->layout.constraint_types, (std::vector<std::string>{"w", "tMarg"}));
  // Fewer than in the layout projection: the node inside the forEach is followed, but the alg
  // under choose and the one in the directly nested layoutNode are not taken.
  ASSERT_EQ(d->render.algorithms.size(), 2u);
  EXPECT_EQ(d->render.algorithms[0].type, "snake");
  // The order is fixed: the alg's own attributes apart from type, then its param children as
  // written, then the enclosing node's styleLbl.
  EXPECT_EQ(d->render.algorithms[0].parameters,
            (Pairs{{"rev", "1"}, {"grDir", "tL"}, {"flowDir", "row"}, {"styleLbl", "node1"}}));
  EXPECT_EQ(d->render.algorithms[1].type, "tx");
  // This node has no styleLbl and its alg no params. The outer node's label is not inherited.
  EXPECT_TRUE(d->render.algorithms[1].parameters.empty());
  EXPECT_EQ(d->render.constraints,
            (std::vector<Pairs>{{{"type", "w"}, {"for", "ch"}, {"refType", "w"}}, {{"for", "ch"}}, {{"type", "tMarg"}}}));
  EXPECT_EQ(d->render.rules, (std::vector<Pairs>{{{"type", "w"}, {"val", "INF"}}}));

  ASSERT_TRUE(d->render.root);
  const DiagramRenderInstruction& root = *d->render.root;
  EXPECT_EQ(root.kind, K::LayoutNode);
  // The namespace declaration and the foreign x:k attribute are dropped.
  EXPECT_EQ(root.attributes, (Pairs{{"name", "diagram"}, {"styleLbl", "node1"}}));
  std::vector<std::string> kinds;
  for (const auto& c : root.children) kinds.push_back(instruction_kind_text(c));
  // The comment, the foreign element and extLst leave no child, so the indexes used below count
  // the remaining ones. An unknown element in the diagram namespace is kept as unsupported with
  // its name.
  EXPECT_EQ(kinds, (std::vector<std::string>{"varLst", "alg", "shape", "constrLst", "ruleLst", "forEach",
                                             "choose", "layoutNode", "unsupported:mystery"}));
  std::vector<std::string> vars;
  for (const auto& v : root.children[0].children) vars.push_back(instruction_kind_text(v));
  EXPECT_EQ(vars, (std::vector<std::string>{"variable:dir", "variable:resizeHandles"}));
  // The bare name leaves out which variable it is, unlike the kind text compared above.
  EXPECT_EQ(instruction_name(root.children[0].children[0].kind), "variable");
  const DiagramRenderInstruction& shape = root.children[2];
  // Both xmlns:r and the prefixed r:blip are left out, so nothing remains.
  EXPECT_TRUE(shape.attributes.empty());
  ASSERT_EQ(shape.children.size(), 1u);
  EXPECT_EQ(shape.children[0].kind, K::AdjustmentList);
  // Child 6 is the choose and its child 1 the second if, which is kept although it is empty.
  EXPECT_EQ(root.children[6].children[1].attributes, (Pairs{{"name", "b"}}));
}

TEST(LayoutDefinition, RootCounts) {
  auto none = read_layout_definition(def("<dgm:title val=''/>"));
  ASSERT_TRUE(none) << printed(none);
  // A definition with a child but no layoutNode reads without error and has no root. A definition
  // with no children at all is refused instead.
  EXPECT_FALSE(none->render.root);
  auto two = read_layout_definition(
      def(R"(<dgm:layoutNode name="a"/><dgm:layoutNode name="b"><dgm:alg type="sp"/></dgm:layoutNode>)", "x"));
  ASSERT_TRUE(two) << printed(two);
  ASSERT_TRUE(two->render.root);
  // Two roots are not an error either: a made-up root without attributes holds both in document
  // order, so a consumer finds one tree and can tell from its kind that it is unsupported.
  EXPECT_EQ(instruction_kind_text(*two->render.root), "unsupported:multiple-layout-roots");
  EXPECT_TRUE(two->render.root->attributes.empty());
  ASSERT_EQ(two->render.root->children.size(), 2u);
  EXPECT_EQ(two->render.root->children[1].attributes, (Pairs{{"name", "b"}}));
  EXPECT_EQ(two->family, (SmartArtLayoutFamily{F::Other, "x"}));
}

}  // namespace
}  // namespace quarn::pml
