// The hierarchy1 and CircleRelationship families on programs written for
// the test: plan counts, the canvas positions they compute and their
// refusals. (Their reference definitions are not among those drawn yet.)

#include <gtest/gtest.h>

#include <cstdio>

#include "smartart/families.hh"

namespace quarn::smartart {
namespace {

// Wraps the body in one layout node and binds unprefixed names to the diagram namespace, so
// callers write just the constraints they need.
pml::DiagramRenderInstruction program(std::string_view body) {
  auto t = pml::read_instruction_tree("<layoutNode>" + std::string(body) + "</layoutNode>",
                                      pml::new_namespace_scope({{"", std::string(pml::kDiagramNs)}}), std::nullopt, 0);
  EXPECT_TRUE(t);
  return t ? std::move(*t) : pml::DiagramRenderInstruction{};
}

// 576 by 360 is a ratio of 1.6. The aspect ratios in the circle tests lie on either side of it,
// which decides the sign of the horizontal offset.
const FrameRect kFamiliesCanvas{0, 0, 576, 360};
// The edges below refer to these nodes by the ids `r`, `a` and `b`.
const std::vector<SmartArtTopologyNode> kNodes{{"r", nullptr}, {"a", nullptr}, {"b", nullptr}};

TEST(SmartArtFamilies, Hierarchy1) {
  const auto p = program(R"(<constrLst><constr type="w" forName="background" fact="0.9"/>
      <constr type="h" forName="background" fact="0.6"/><constr type="l" forName="text" fact="0.1"/>
      <constr type="t" forName="text" fact="0.1"/><constr type="h" forName="composite" fact="0.7"/>
      <constr type="sibSp" fact="0"/><constr type="sp" forName="hierRoot1" fact="0.2"/></constrLst>)");
  // `r` is the source of both edges, which makes it the one root with two children that this
  // family demands.
  const std::vector<SmartArtTopologyEdge> edges{{"r", "a", 0, 0}, {"r", "b", 1, 0}};
  const auto layout = render_hierarchy1(kNodes, edges, kFamiliesCanvas, p);
  ASSERT_TRUE(layout) << layout.error();
  // Three data nodes give two rectangles each, a background followed by its text. Backgrounds are
  // thus at 0, 2 and 4, and texts at 1, 3 and 5.
  ASSERT_EQ(layout->nodes.size(), 6u);
  ASSERT_EQ(layout->connectors.size(), 2u);
  // About 250.35, the length that the factors are multiplied by. The root box then starts at about
  // 162.83 and is about 225.31 wide.
  const double u = 576 / 2.3008;
  const PlanRect& root = layout->nodes[0].rect;
  EXPECT_DOUBLE_EQ(root.x, (576 - u) * 0.5);
  EXPECT_DOUBLE_EQ(root.width, 0.9 * u);
  // The height factor applies to the background's own width, not to u: 0.6 * 0.9 * u is about
  // 135.19.
  EXPECT_DOUBLE_EQ(root.height, 0.6 * 0.9 * u);
  EXPECT_DOUBLE_EQ(layout->nodes[1].rect.x, root.x + 0.1 * u);
  EXPECT_EQ(layout->nodes[1].style_label, "fgAcc0");
  EXPECT_EQ(layout->nodes[3].style_label, "fgAcc2");
  EXPECT_EQ(layout->nodes[0].adjust_values, (std::vector<std::pair<std::string, double>>{{"adj", 10000}}));
  const PlanRect& left = layout->nodes[2].rect;
  // The child row lies one composite height, 0.7 * u, plus the gap below the top. The gap factor
  // 0.2 is taken from the composite height, hence 1.2 * 0.7 * u, about 210.29.
  EXPECT_DOUBLE_EQ(left.y, 1.2 * 0.7 * u);
  // The connector runs from the middle of the root's lower edge to the middle of the left child's
  // upper edge.
  const auto& c = layout->connectors[0];
  EXPECT_DOUBLE_EQ(c.x1, root.x + root.width * 0.5);
  EXPECT_DOUBLE_EQ(c.y1, root.y + root.height);
  EXPECT_DOUBLE_EQ(c.x2, left.x + left.width * 0.5);
  EXPECT_DOUBLE_EQ(c.y2, left.y);
  EXPECT_EQ(c.preset, "bentConnector3");
  EXPECT_NE(c.custom_geometry->find(R"(<a:pt x="100000" y="68148"/>)"), std::string::npos);

  // Two edges are kept in both bad lists so that the count check passes and the lookup by id is
  // reached. Here both ends of the first edge are unknown, and the source is the one reported.
  const std::vector<SmartArtTopologyEdge> stray{{"zz", "yy", 0, 0}, {"r", "b", 0, 0}};
  EXPECT_EQ(render_hierarchy1(kNodes, stray, kFamiliesCanvas, p).error(), "missing hierarchy source `zz`");
  const std::vector<SmartArtTopologyEdge> lost{{"r", "yy", 0, 0}, {"r", "b", 0, 0}};
  EXPECT_EQ(render_hierarchy1(kNodes, lost, kFamiliesCanvas, p).error(), "missing hierarchy destination `yy`");
  // With one edge the count check refuses before the program is used.
  EXPECT_EQ(render_hierarchy1(kNodes, std::span(edges).first(1), kFamiliesCanvas, p).error(),
            "authentic SmartArt hierarchy requires one root and two children");
  EXPECT_EQ(render_hierarchy1(kNodes, edges, kFamiliesCanvas, program("")).error(),
            "SmartArt program is missing `w` factor for `background`");
}

// Seventeen significant digits are enough for a double to read back as the same value, so the
// factors in the text equal the ones in the expectations. The longest such text has 24 characters,
// which fits the buffer with its terminator.
std::string exact(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Writes a program with one parent and six accents. The text in `ar` goes ahead of the constraint
// list, so a test can give no aspect ratio, one or several.
std::string circle_body(std::string_view ar) {
  std::string body = std::string(ar) + "<constrLst>";
  const auto box = [&](std::string name, double l, double t, double w, double h) {
    for (auto [type, v] : {std::pair{"l", l}, std::pair{"t", t}, std::pair{"w", w}, std::pair{"h", h}}) {
      body += "<constr type=\"" + std::string(type) + "\" forName=\"" + name + "\" fact=\"" + exact(v) + "\"/>";
    }
  };
  box("Parent", 0.3, 0.25, 0.4, 0.5);
  // These factors make the box 40 wide and 30 high when the drawing is 573.12 by 360, so that the
  // test can see which side is used for the circle.
  box("Accent1", 0.1, 0.1, 40 / 573.12, 30.0 / 360);
  // The left edges step from 0.1 for the second accent to 0.3 for the sixth.
  for (int i = 2; i <= 6; ++i) box("Accent" + std::to_string(i), 0.05 * i, 0.1, 0.05, 0.05);
  return body + "</constrLst>";
}

TEST(SmartArtFamilies, CircleRelationship) {
  const auto p = program(circle_body(R"(<alg type="composite"><param type="ar" val="1.592"/></alg>)"));
  const auto layout = render_circle_relationship(kNodes, kFamiliesCanvas, p);
  ASSERT_TRUE(layout) << layout.error();
  ASSERT_EQ(layout->nodes.size(), 7u);
  const double wide = 1.592 * 360;
  EXPECT_DOUBLE_EQ(wide, 573.12);
  // The width left over is 576 - 573.12 = 2.88, which gives an offset of 3.52. The parent
  // therefore starts at 171.936 + 3.52 = 175.456.
  const double offset = (576 - wide) * 1.2222222222222223;
  EXPECT_NEAR(layout->nodes[0].rect.x, 0.3 * wide + offset, 1e-9);
  EXPECT_EQ(layout->nodes[0].style_label, "node0");
  // The 40 by 30 box comes out as 30 by 30: the smaller side sets both, so the shape stays a
  // circle.
  EXPECT_NEAR(layout->nodes[1].rect.width, 30, 1e-6);
  EXPECT_NEAR(layout->nodes[1].rect.height, 30, 1e-6);
  EXPECT_EQ(layout->nodes[1].style_label, "node1");
  EXPECT_EQ(layout->nodes[2].style_label, "node2");
  // The parent is at index 0, so index 6 is the sixth accent, and its colour index, counted from
  // 0, is 5.
  EXPECT_EQ(layout->nodes[6].color_index, 5u);

  EXPECT_EQ(render_circle_relationship(kNodes, kFamiliesCanvas, program(circle_body(""))).error(),
            "SmartArt program is missing parameter `ar`");
  // The condition holds for three nodes, so its 1.592 is selected along with the 0.98 that stands
  // outside the choose. Two selected values are refused, not settled by order.
  const auto twice = program(circle_body(
      R"(<choose><if func="cnt" val="3"><alg type="composite"><param type="ar" val="1.592"/></alg></if></choose>
         <alg type="composite"><param type="ar" val="0.98"/></alg>)"));
  EXPECT_EQ(render_circle_relationship(kNodes, kFamiliesCanvas, twice).error(),
            "SmartArt program has duplicate selected parameter `ar`");
  // Above 1.6 the offset turns negative.
  const auto wide_ar = render_circle_relationship(
      kNodes, kFamiliesCanvas, program(circle_body(R"(<alg type="composite"><param type="ar" val="1.7557"/></alg>)")));
  ASSERT_TRUE(wide_ar);
  // 1.7557 * 360 is 632.052, wider than the 576 available. The leftover is negative and moves the
  // parent to the left of its plain 0.3 position.
  EXPECT_LT(wide_ar->nodes[0].rect.x, 0.3 * 1.7557 * 360);
  EXPECT_EQ(render_circle_relationship({kNodes.begin(), kNodes.begin() + 2}, kFamiliesCanvas, p).error(),
            "authentic SmartArt relationship requires exactly three data nodes");
}

TEST(SmartArtFamilies, List1WidthsAndMatrixValues) {
  const auto list = [](std::string m, std::string e) {
    return program("<constr type=\"w\" forName=\"parentLeftMargin\" fact=\"" + m +
                   "\"/><constr type=\"w\" forName=\"parentText\" fact=\"" + e + "\"/>");
  };
  // The two widths are judged together: 0.3 + 0.8 is more than the parent's width, while 0.2 + 0.8
  // fills it exactly and is accepted.
  EXPECT_EQ(render_list1(kNodes, kFamiliesCanvas, list("0.3", "0.8")).error(),
            "SmartArt list width constraints exceed the parent bounds");
  EXPECT_TRUE(render_list1(kNodes, kFamiliesCanvas, list("0.2", "0.8")));
  EXPECT_EQ(render_list1({kNodes.begin(), kNodes.begin() + 1}, kFamiliesCanvas, list("0.2", "0.8")).error(),
            "authentic SmartArt list requires exactly three data nodes");

  std::string tiles = R"(<constr type="w" forName="centerTile" fact="0.4"/><constr type="h" forName="centerTile" fact="0.4"/>)";
  // Each tile gets its four edges as plain `val` numbers, with no `fact`; the centre tile above
  // has factors.
  for (int i = 1; i <= 4; ++i) {
    const std::string n = "tile" + std::to_string(i);
    // Tile values given as val only still lay out.
    tiles += "<constr type=\"l\" forName=\"" + n + "\" val=\"0\"/><constr type=\"t\" forName=\"" + n +
             "\" val=\"0\"/><constr type=\"r\" forName=\"" + n + "\" val=\"0.5\"/><constr type=\"b\" forName=\"" + n +
             "\" val=\"0.5\"/>";
  }
  const auto matrix = render_matrix1(kNodes, kFamiliesCanvas, program(tiles));
  ASSERT_TRUE(matrix) << matrix.error();
  // The four tiles come first and the centre tile last. The flips differ by tile: the first is
  // mirrored across, the third both ways and the fourth just top to bottom.
  ASSERT_EQ(matrix->nodes.size(), 5u);
  EXPECT_TRUE(matrix->nodes[0].flip_h);
  EXPECT_FALSE(matrix->nodes[0].flip_v);
  EXPECT_TRUE(matrix->nodes[2].flip_h && matrix->nodes[2].flip_v);
  EXPECT_TRUE(!matrix->nodes[3].flip_h && matrix->nodes[3].flip_v);
  // The centre tile is 0.4 * 576 = 230.4 wide, which leaves 172.8 on either side.
  EXPECT_DOUBLE_EQ(matrix->nodes[4].rect.x, (576 - 0.4 * 576) * 0.5);
  EXPECT_EQ(render_matrix1(kNodes, kFamiliesCanvas, program("")).error(),
            "SmartArt program is missing selected `w` fact for `centerTile`");
}

}  // namespace
}  // namespace quarn::smartart
