// Laid-out plans emitted as shapes: ids, z-order, connector placement,
// rotation, the colours chosen from a colour label and the style element.

#include <gtest/gtest.h>

#include "dml/text_reader.hh"
#include "dml/text_writer.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "smartart/emission.hh"
#include "smartart/families.hh"
#include "xml/error.hh"

namespace quarn::smartart {
namespace {

// Only the red channel varies, so a colour can be traced in the XML by its first two hex digits:
// rgb(10) is written as 0A0000.
dml::Color rgb(uint8_t r) { return dml::Color::srgb({r, 0, 0}); }

// The three numbers are the line, fill and effect indices. They differ from one another, so a
// swapped reference would show up in the expected XML.
QuickStyleLabel style_label(std::string name, std::optional<std::string> font = "minor",
                            std::optional<dml::Color> font_color = std::nullopt) {
  StyleLabelRefs refs{2, 1, 0, std::move(font), std::move(font_color)};
  return {std::move(name), refs};
}

// The lists are fill, line, effect and text fill colours, in that order. The effect list is left
// empty to exercise the fallback to the fill colour.
pml::StyleLabelColors colour_label(std::string name) {
  return {std::move(name), {rgb(1), rgb(2), rgb(3)}, {rgb(10)}, {}, {rgb(20), rgb(21)}};
}

// A failed write gives an empty string after recording the failure, so the searches that follow
// can still run.
std::string xml_of(const pml::ShapeElement& e) {
  auto x = pml::shape_element_to_xml(e);
  EXPECT_TRUE(x);
  return x ? *x : std::string();
}

TEST(SmartArtEmission, StyleReferences) {
  const auto colours = colour_label("node1");
  // Index 5 over three fill colours takes the third; no effect colours: the fill.
  const auto text = smartart_style_references(style_label("node1"), colours, 5);
  ASSERT_TRUE(text) << text.error();
  // With index 5 each list gives its last colour: 0A is 10, the only line colour, 03 is the third
  // fill, and 15 is 21, the second text fill.
  EXPECT_EQ(*text,
            "<p:style><a:lnRef idx=\"2\"><a:srgbClr val=\"0A0000\"/></a:lnRef><a:fillRef idx=\"1\"><a:srgbClr "
            "val=\"030000\"/></a:fillRef><a:effectRef idx=\"0\"><a:srgbClr val=\"030000\"/></a:effectRef><a:fontRef "
            "idx=\"minor\"><a:srgbClr val=\"150000\"/></a:fontRef></p:style>");
  // Without text fill colours the label's font colour, else nothing.
  pml::StyleLabelColors bare = colours;
  bare.text_fill_colors.clear();
  // The label's own font colour, 99 or hex 63, is used only because the text fill list was emptied
  // first.
  EXPECT_NE(smartart_style_references(style_label("node1", "major", rgb(99)), bare, 0)->find(
                "<a:fontRef idx=\"major\"><a:srgbClr val=\"630000\"/></a:fontRef>"),
            std::string::npos);
  // With neither source of colour the font reference is still written, but without a child
  // element.
  EXPECT_NE(smartart_style_references(style_label("node1"), bare, 0)->find("<a:fontRef idx=\"minor\"></a:fontRef>"),
            std::string::npos);

  struct Case {
    QuickStyleLabel label;
    pml::StyleLabelColors colours;
    std::string expected;
  };
  // Each altered copy lacks exactly one thing, so the message returned can only stem from that
  // gap. A missing font index and an empty one are separate cases with different messages.
  QuickStyleLabel no_line = style_label("x");
  no_line.style->line_index.reset();
  QuickStyleLabel no_font = style_label("x");
  no_font.style->font_index.reset();
  pml::StyleLabelColors no_fill = colours, no_lines = colours;
  no_fill.fill_colors.clear();
  no_lines.line_colors.clear();
  const Case cases[] = {
      {no_line, colours, "SmartArt style label has no line reference"},
      {no_font, colours, "SmartArt style label has no font reference"},
      {style_label("x", ""), colours, "unsupported SmartArt font reference ``"},
      {style_label("x", "body"), colours, "unsupported SmartArt font reference `body`"},
      {style_label("x"), no_fill, "SmartArt colour label has no fill colour"},
      {style_label("x"), no_lines, "SmartArt colour label has no line colour"},
  };
  for (const Case& c : cases) EXPECT_EQ(smartart_style_references(c.label, c.colours, 0).error(), c.expected);
  EXPECT_EQ(encode_smartart_color(rgb(255)), "<a:srgbClr val=\"FF0000\"/>");
}

TEST(SmartArtEmission, GroupOfConnectorsThenNodes) {
  const std::vector<QuickStyleLabel> styles{style_label("node1"), style_label("line")};
  const std::vector<pml::StyleLabelColors> colours{colour_label("node1"), colour_label("line")};
  SmartArtLayout layout;
  // Right to left, and vertical.
  layout.connectors.push_back({"line", std::nullopt, "line", 100, 10, 40, 30});
  // Start and end share x = 50, which gives a width of zero; the connector above runs from x = 100
  // back to 40.
  layout.connectors.push_back({"straightConnector1", std::nullopt, "line", 50, 10, 50, 60});
  SmartArtNodePlan turned;
  turned.preset = "roundRect";
  turned.adjust_values = {{"adj", 10000}};
  turned.style_label = "node1";
  turned.color_index = 5;
  turned.rect = {10, 20, 30, 40};
  turned.rotation = 45.5;
  turned.flip_v = true;
  // Copied before the changes, so the second node keeps the preset, label, colour index and
  // rectangle of the first and differs in rotation, flip, adjustments and text.
  SmartArtNodePlan plain = turned;
  // In units of 60000 per degree this is -0.6. The shape must end up with 0, not with -1 or an
  // angle just short of a full turn.
  plain.rotation = -0.00001;
  plain.flip_v = false;
  plain.adjust_values.clear();
  auto text = dml::read_text_body(
      R"(<a:txBody xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>T</a:t></a:r></a:p></a:txBody>)",
      "txBody", {});
  ASSERT_TRUE(text);
  plain.text = *text;
  layout.nodes = {turned, plain};

  dml::Transform2D frame;
  frame.off = dml::Point2D{0, 0};
  // Lengths are in EMU, 12700 to the point, so the frame measures 200 by 100 points; the layout's
  // own coordinates are in points.
  frame.ext = dml::Size2D{12700 * 200, 12700 * 100};
  frame.rot = 600000;
  pml::UsedShapeIds allocator;
  // With 1 and 3 taken, the four children must get 2, 4, 5 and 6. The group's id 9 is handed in by
  // the caller and does not come from the allocator.
  allocator.ids = {1, 3};
  auto group = emit_smartart_layout(layout, frame, 9, "Diagram", allocator, styles, colours);
  ASSERT_TRUE(group) << group.error();
  const pml::GroupShape& g = *group->group();
  // Two connectors come before two nodes. Later siblings are painted on top, so the nodes cover
  // the connector ends.
  ASSERT_EQ(g.children.size(), 4u);
  std::vector<uint32_t> child_ids;
  for (const auto& c : g.children) child_ids.push_back(*pml::parse_shape_id_attribute(c));
  EXPECT_EQ(child_ids, (std::vector<uint32_t>{2, 4, 5, 6}));
  EXPECT_EQ(*pml::parse_shape_id_attribute(*group), 9u);
  ASSERT_NE(g.children[0].cxn(), nullptr);
  ASSERT_NE(g.children[1].cxn(), nullptr);
  // A connector from x = 100 to x = 40 is stored by its left edge, 40, and its width, 60, with a
  // horizontal flip to restore the direction. It runs downwards, from y = 10 to 30, so there is no
  // vertical flip.
  const auto& back = *g.children[0].cxn()->shape_properties.xfrm;
  EXPECT_TRUE(back.flip_h);
  EXPECT_FALSE(back.flip_v);
  EXPECT_EQ(back.off->x, 40 * 12700);
  EXPECT_EQ(back.ext->cx, 60 * 12700);
  const auto& vertical = *g.children[1].cxn()->shape_properties.xfrm;
  // The zero width is raised to one EMU, while the height keeps its 60 - 10 = 50 points.
  EXPECT_EQ(vertical.ext->cx, 1);
  EXPECT_EQ(vertical.ext->cy, 50 * 12700);
  const std::string connector = xml_of(g.children[0]);
  EXPECT_NE(connector.find("<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"0A0000\"/></a:solidFill><a:round/></a:ln>"),
            std::string::npos)
      << connector;
  // The connector takes the first fill colour, unlike the nodes, whose colour index of 5 leads to
  // the third.
  EXPECT_NE(connector.find("<a:fillRef idx=\"1\"><a:srgbClr val=\"010000\"/>"), std::string::npos);
  ASSERT_NE(g.children[2].sp(), nullptr);
  const auto& xfrm = *g.children[2].sp()->shape_properties.xfrm;
  // 45.5 degrees times 60000 is 2730000.
  EXPECT_EQ(xfrm.rot, 2730000);
  EXPECT_TRUE(xfrm.flip_v);
  EXPECT_EQ(g.children[3].sp()->shape_properties.xfrm->rot, 0);
  // Without text the style closes the shape; with text it precedes the body.
  const std::string bare = xml_of(g.children[2]);
  EXPECT_NE(bare.find("</p:style></p:sp>"), std::string::npos) << bare;
  EXPECT_NE(bare.find("<a:fillRef idx=\"1\"><a:srgbClr val=\"030000\"/>"), std::string::npos);
  EXPECT_NE(bare.find("<a:gd name=\"adj\" fmla=\"val 10000\"/>"), std::string::npos) << bare;
  EXPECT_EQ(bare.find("txBody"), std::string::npos);
  const std::string texted = xml_of(g.children[3]);
  EXPECT_NE(texted.find("</p:style><p:txBody>"), std::string::npos) << texted;
  // The frame's 10 degree turn goes on the group alone. The child offset and extent equal the
  // frame's own, so the children are not scaled.
  EXPECT_EQ(g.group_properties.xfrm->rot, 600000);
  EXPECT_EQ(g.group_properties.xfrm->ch_off, frame.off);
  EXPECT_EQ(g.group_properties.xfrm->ch_ext, frame.ext);

  // A connector whose colour label has no line colour fails; ids stay taken.
  std::vector<pml::StyleLabelColors> lineless = colours;
  // Entry 1 is the label named line, used by the connectors, so emission stops there before it
  // gets to a node.
  lineless[1].line_colors.clear();
  pml::UsedShapeIds fresh;
  EXPECT_EQ(emit_smartart_layout(layout, frame, 9, "Diagram", fresh, styles, lineless).error(),
            "SmartArt colour label has no line colour");
  // Id 2 was given out before the colour lookup failed and is not handed back, so the allocator is
  // changed even when the call returns an error.
  EXPECT_TRUE(fresh.ids.contains(2));
  layout.nodes[0].preset = "noSuchShape";
  // With the connectors gone, the unknown preset of the first node is what makes this call fail.
  layout.connectors.clear();
  EXPECT_FALSE(emit_smartart_layout(layout, frame, 9, "Diagram", fresh, styles, colours));
}

TEST(SmartArtEmission, NextFreeShapeId) {
  pml::UsedShapeIds a;
  a.ids = {2};
  a.next_candidate = 4294967295u;
  EXPECT_EQ(next_free_shape_id(a), 4294967295u);
  // After the largest 32-bit value the search starts over at the low end. It skips 2, which is in
  // use, and does not offer 1 although that is absent from the set.
  EXPECT_EQ(next_free_shape_id(a), 3u);
}

TEST(SmartArtText, WriteTextRuns) {
  const auto body = [](std::string paragraphs) {
    auto b = dml::read_text_body(
        R"(<a:txBody xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:bodyPr/><a:lstStyle/>)" +
            paragraphs + "</a:txBody>",
        "txBody", {});
    EXPECT_TRUE(b);
    return *b;
  };
  // The flag is passed twice, for two separate arguments of the call. The sizes are in hundredths
  // of a point: 4000 is 40 points and the spacing of 4300 is 43.
  const auto written = [](const dml::TextBody& b, bool centred) {
    auto r = write_smartart_text_runs(&b, 4000, centred, {1, 2, 3, 4}, centred, 4300);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    // Two dereferences are needed: the first opens the result, the second the optional body inside
    // it.
    auto x = dml::write_text_body(**r, "a:txBody", {});
    return x ? *x : std::string();
  };
  const auto none = write_smartart_text_runs(nullptr, 4000, true, {}, true, 1);
  ASSERT_TRUE(none);
  // No body at all is a success without a value, whereas a body that has no run is an error, as
  // the last check shows.
  EXPECT_FALSE(none->has_value());
  // Run properties without a size gain one in place; run text reading
  // ` sz="` is text, never an attribute.
  const std::string lang = written(body(R"(<a:p><a:r><a:rPr lang="en-US"/><a:t> sz="9"</a:t></a:r></a:p>)"), false);
  EXPECT_NE(lang.find(R"(<a:rPr sz="4000" lang="en-US"/>)"), std::string::npos) << lang;
  EXPECT_NE(lang.find(R"(<a:t> sz="9"</a:t>)"), std::string::npos) << lang;
  // The four different insets, 1 to 4 points, show that left, top, right and bottom are not mixed
  // up.
  EXPECT_NE(lang.find(R"(lIns="12700" tIns="25400" rIns="38100" bIns="50800")"), std::string::npos) << lang;
  // Sizes already there are forced, and only those.
  const std::string sized =
      written(body(R"(<a:p><a:pPr algn="l"/><a:r><a:rPr sz="1200"/><a:t>a</a:t></a:r><a:r><a:t>b</a:t></a:r><a:endParaRPr sz="900"/></a:p><a:p/>)"), true);
  // The second run had no properties and gains none, so the pattern looks for its text directly
  // after the opening tag.
  EXPECT_NE(sized.find(R"(<a:rPr sz="4000"/><a:t>a</a:t></a:r><a:r><a:t>b</a:t>)"), std::string::npos) << sized;
  EXPECT_NE(sized.find(R"(<a:endParaRPr sz="4000"/>)"), std::string::npos) << sized;
  // Existing left alignment is kept; the empty paragraph stays empty.
  EXPECT_NE(sized.find(R"(algn="l")"), std::string::npos) << sized;
  EXPECT_NE(sized.find(R"(<a:lnSpc><a:spcPts val="4300"/></a:lnSpc>)"), std::string::npos) << sized;
  EXPECT_NE(sized.find("<a:p/>"), std::string::npos) << sized;
  const std::string centred = written(body(R"(<a:p><a:r><a:t>c</a:t></a:r></a:p>)"), true);
  // This paragraph names no alignment of its own, so the centred one is added.
  EXPECT_NE(centred.find(R"(algn="ctr")"), std::string::npos) << centred;
  const auto empty = body("<a:p/>");
  EXPECT_EQ(write_smartart_text_runs(&empty, 4000, true, {}, true, 1).error(),
            "SmartArt owned text has no regular DrawingML run");
}

}  // namespace
}  // namespace quarn::smartart
