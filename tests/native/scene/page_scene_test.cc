// The page builder: walk order and visibility, backgrounds, footers and
// hidden shapes, nesting, unresolved members and what shapes draw.
#include <gtest/gtest.h>

#include "scene/page_scene.hh"
#include "scene/shape_content.hh"
#include "scene_fixture.hh"

namespace quarn::scene {
namespace {

using testing::Deck;
using testing::PartContent;
using testing::text_box;

// The first run's text of each text node, else its category.
std::string names_of(const PageScene& scene) {
  // The result lists the nodes in draw order, so one string comparison checks both which nodes
  // exist and how they are ordered. A first item that is not a plain run, such as a date field,
  // gives "?", as does a paragraph without runs.
  std::string out;
  for (const auto& node : scene.nodes) {
    if (!out.empty()) out += ",";
    if (const auto* text = std::get_if<TextFrameInput>(&node.content)) {
      // at(0) throws for a text frame without paragraphs, so the helper counts on at least one
      // paragraph in each text node.
      const auto& runs = text->paragraphs.at(0).runs;
      const auto* run = runs.empty() ? nullptr : std::get_if<TextRunItem>(&runs.at(0));
      out += run ? run->text : "?";
    } else {
      out += node.category.value_or("-");
    }
  }
  return out;
}

// The page is fixed at 720 by 540. A failure comes back as the unexpected value, so a test can
// tell a page that failed as a whole from a scene that was built with diagnostics.
std::expected<PageScene, StyleResolutionError> build(const Deck& deck, const SceneResources& resources = {}) {
  return build_page_scene(*deck.context, 720, 540, resources);
}

// Makes a placeholder of the given type with its own 1 pt square transform (12700 EMU), so its
// place need not come from the layout or master. `hidden` is pasted straight after the name
// attribute and so has to begin with a blank.
std::string footer(int id, const char* type, const std::string& paragraphs, const char* hidden = "") {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name="F")" + hidden +
         R"(/><p:cNvSpPr/><p:nvPr><p:ph type=")" + type +
         R"("/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="12700" cy="12700"/></a:xfrm></p:spPr>)"
         R"(<p:txBody><a:bodyPr/>)" +
         paragraphs + "</p:txBody></p:sp>";
}

TEST(PageScene, EmptyPage) {
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  auto scene = build(*deck);
  ASSERT_TRUE(scene);
  // An empty tree draws nothing: the background holds the variant's empty alternative rather than
  // a white paint, and no diagnostic is written.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(scene->background));
  EXPECT_TRUE(scene->nodes.empty());
  EXPECT_TRUE(scene->diagnostics.empty());
  EXPECT_EQ(scene->unresolved_count, 0u);
  EXPECT_EQ(scene->width, 720);
}

TEST(PageScene, MasterAndLayoutShapesFollowShowMasterShapes) {
  struct Case {
    const char* name;
    std::string layout_attributes, slide_attributes;
    std::string expected;
  };
  // The attribute on the slide cuts off both parts beneath it, while the one on the layout cuts
  // off the master alone, so L is still drawn. An explicit "1" equals leaving the attribute out.
  // The expected strings also fix the order: master first, then layout, then slide.
  const Case cases[] = {
      {"all shown", "", "", "M,L,S"},
      {"slide hides master and layout", "", R"( showMasterSp="0")", "S"},
      {"layout hides the master only", R"( showMasterSp="0")", "", "L,S"},
      {"explicit true", R"( showMasterSp="1")", R"( showMasterSp="1")", "M,L,S"},
  };
  for (const Case& c : cases) {
    // Deck::make takes the parts in the order master, layout, slide, and each part as shape tree,
    // background, root attributes and trailing XML. The master also holds a title with the text T,
    // which is in none of the expected strings.
    auto deck = Deck::make({text_box(2, "m", "M") + footer(3, "title", "<a:p><a:r><a:t>T</a:t></a:r></a:p>"), "", "", ""},
                           {text_box(2, "l", "L"), "", c.layout_attributes, ""},
                           {text_box(2, "s", "S"), "", c.slide_attributes, ""});
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    EXPECT_EQ(names_of(*scene), c.expected) << c.name << ": master placeholders never draw";
  }
}

TEST(PageScene, FooterDateAndNumberPlaceholders) {
  const std::string text = "<a:p><a:r><a:t>%</a:t></a:r></a:p>";
  // Works on a copy and fills in its first `%`, so the template is whole again for the next call.
  auto with = [&](const char* t) {
    std::string s = text;
    s.replace(s.find('%'), 1, t);
    return s;
  };
  struct Case {
    const char* name;
    std::string tree;
    std::string expected;
  };
  // The field's cached text is a single space, the kind of text that gets a plain date dropped in
  // the table below. The field must still draw, and names_of prints it as "?" because its item is
  // not a TextRunItem.
  const std::string field = R"(<a:p><a:fld id="{00000000-0000-0000-0000-000000000001}" type="datetime1"><a:t> </a:t></a:fld></a:p>)";
  // A footer uses up the one place of its kind only if it is visible and has text. The bytes C2 A0
  // are the UTF-8 no-break space, so the first footer of the second row counts as blank and `two`
  // is drawn. Date, number and footer each have a place of their own, hence `d,n,f`.
  const Case cases[] = {
      {"only the first footer with text", footer(2, "ftr", with("one")) + footer(3, "ftr", with("two")), "one"},
      {"an empty first footer does not count", footer(2, "ftr", with(" \xC2\xA0 ")) + footer(3, "ftr", with("two")), "two"},
      {"a blank date is dropped", footer(2, "dt", with("   ")), ""},
      {"a date field draws", footer(2, "dt", field), "?"},
      {"kinds count apart", footer(2, "dt", with("d")) + footer(3, "sldNum", with("n")) + footer(4, "ftr", with("f")), "d,n,f"},
      {"a hidden footer does not count", footer(2, "ftr", with("one"), R"( hidden="1")") + footer(3, "ftr", with("two")), "two"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(c.tree);
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    EXPECT_EQ(names_of(*scene), c.expected) << c.name;
  }
}

TEST(PageScene, HiddenElementsAreSkippedAtEveryLevel) {
  const std::string hidden_group =
      R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="9" name="G" hidden="1"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
      text_box(10, "inner", "I") + "</p:grpSp>";
  // Spells the flag `true` where the others use `1`; both are XML booleans. The graphic data is
  // neither a chart nor an OLE object, and a hidden frame must not leave even a diagnostic about
  // that.
  const std::string hidden_frame =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="11" name="OLE" hidden="true"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
      R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="127000" cy="127000"/></p:xfrm><a:graphic><a:graphicData uri="urn:other"><x:y xmlns:x="urn:x"/></a:graphicData></a:graphic></p:graphicFrame>)";
  std::string hidden_box = text_box(12, "h", "H");
  // The name attribute is 8 characters long and is written back with the flag behind it. If
  // text_box wrote the name in another form, find would give npos and replace would throw
  // std::out_of_range.
  hidden_box.replace(hidden_box.find(R"(name="h")"), 8, R"(name="h" hidden="1")");
  auto deck = Deck::make({hidden_frame + text_box(2, "m", "M"), "", "", ""}, {hidden_group, "", "", ""},
                         {hidden_box + text_box(3, "s", "S"), "", "", ""});
  ASSERT_TRUE(deck);
  auto scene = build(*deck);
  ASSERT_TRUE(scene);
  EXPECT_EQ(names_of(*scene), "M,S");
  // gtest evaluates the streamed message only when the check fails, and then the list has an entry
  // for at(0) to read.
  EXPECT_TRUE(scene->diagnostics.empty()) << scene->diagnostics.at(0);
}

TEST(PageScene, BackgroundSourcesAndFailures) {
  const std::string solid = R"(<p:bg><p:bgPr><a:solidFill><a:srgbClr val="%"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>)";
  auto bg = [&](const char* rgb) {
    std::string s = solid;
    s.replace(s.find('%'), 1, rgb);
    return s;
  };
  // Numbers above 1000 index the theme's background fills from 1: 1001 is entry 1, and 1005 is
  // entry 5, past the 3 there are. The scheme colour inside stands in for phClr in the chosen
  // fill, which is how 1001 comes out as accent1, 4472C4.
  auto ref = [](int idx) { return R"(<p:bg><p:bgRef idx=")" + std::to_string(idx) + R"("><a:schemeClr val="accent1"/></p:bgRef></p:bg>)"; };
  struct Case {
    const char* name;
    std::string master, layout, slide;
    std::string expected;
  };
  // `expected` has three forms: six hex digits for a solid paint, `none` followed by diagnostics,
  // or the text of an error that failed the page. A missing picture or a flipped gradient leaves
  // the page standing without a background, but an index past the list fails it as a whole.
  const Case cases[] = {
      {"the page's own wins", bg("111111"), bg("222222"), bg("333333"), "333333"},
      {"the layout's before the master's", bg("111111"), bg("222222"), "", "222222"},
      {"the master's last", bg("111111"), "", "", "111111"},
      {"reference 0 is none", "", "", ref(0), "none"},
      {"reference 1001 is the first background fill with its colour", "", "", ref(1001), "4472C4"},
      {"reference 1002", "", "", ref(1002), "ABCDEF"},
      {"reference 1003 is a theme picture, looked up in the theme's relationships", "", "", ref(1003),
       "none | missing theme background image relationship `rId1`"},
      {"reference 1005 is past the list", "", "", ref(1005),
       "background fill style index 5 is outside the 3 available entries"},
      {"phClr in own properties takes bg1",
       "", "", R"(<p:bg><p:bgPr><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>)",
       "FFFFFF"},
      {"a flipped gradient is reported", "", "",
       R"(<p:bg><p:bgPr><a:gradFill flip="x"><a:gsLst><a:gs pos="0"><a:srgbClr val="000000"/></a:gs></a:gsLst></a:gradFill><a:effectLst/></p:bgPr></p:bg>)",
       "none | unsupported background horizontal gradient flip"},
      {"a missing picture is reported", "", "",
       R"(<p:bg><p:bgPr><a:blipFill><a:blip r:embed="rId3"/></a:blipFill><a:effectLst/></p:bgPr></p:bg>)",
       "none | missing slide background image relationship `rId3`"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::make({"", c.master, "", ""}, {"", c.layout, "", ""}, {"", c.slide, "", ""});
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    std::string got;
    if (!scene) {
      got = describe_style_error(scene.error());
    } else if (const auto* paint = std::get_if<dml::Paint>(&scene->background)) {
      // std::get throws unless the paint is solid, so a row that expects a colour checks the kind
      // of paint as well.
      const auto& colour = std::get<dml::SolidPaint>(*paint).color;
      // Channels are fractions of 1. Adding 0.5 before the cut to int rounds to the nearest step,
      // so 68 / 255 prints as 44 even if the product comes out a hair below 68. Six digits and the
      // terminating zero fit in 8 bytes.
      char text[8];
      std::snprintf(text, sizeof text, "%02X%02X%02X", int(colour.red * 255 + 0.5), int(colour.green * 255 + 0.5),
                    int(colour.blue * 255 + 0.5));
      got = text;
    } else {
      got = "none";
      for (const auto& d : scene->diagnostics) got += " | " + d;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Groups nested `depth` deep, built in code: the part readers refuse such
// trees, but a model edited in memory can still hold one.
std::shared_ptr<const pml::GroupShape> nested_tree(int depth) {
  // The result is a root with `depth` groups inside one another: 0 gives a bare empty root, and 33
  // puts the innermost group at depth 33. The tree grows from the inside out, each pass moving
  // what is there into a new outer group.
  pml::GroupShape inner;
  for (int i = 0; i < depth; ++i) {
    pml::GroupShape outer;
    outer.children.push_back(pml::ShapeElement{pml::Boxed<pml::GroupShape>(std::move(inner))});
    inner = std::move(outer);
  }
  return std::make_shared<const pml::GroupShape>(std::move(inner));
}

TEST(PageScene, NestingBeyondTheLimitFailsThePage) {
  struct Case {
    int slide, layout, master;
    std::string expected;
  };
  const std::string limit = " to a concrete value: group and alternate content nesting exceeds limit 32, offending depth 33";
  // 32 is the deepest nesting that builds. The rows with several trees past the limit fix the
  // order of the checks: the slide is reported before the layout and the layout before the master,
  // and one error ends the page.
  const Case cases[] = {
      {32, 32, 32, "built"},
      {33, 40, 40, "cannot resolve slide shape tree" + limit},
      {32, 33, 40, "cannot resolve layout shape tree" + limit},
      {0, 0, 33, "cannot resolve master shape tree" + limit},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only("");
    ASSERT_TRUE(deck);
    // The trees are swapped in the context itself, so the limit that trips is the builder's own
    // and not one met while reading XML.
    deck->context->page_tree = nested_tree(c.slide);
    deck->context->layout_tree = nested_tree(c.layout);
    deck->context->master_tree = nested_tree(c.master);
    auto scene = build(*deck);
    EXPECT_EQ(scene ? "built" : describe_style_error(scene.error()), c.expected);
  }
}

TEST(PageScene, UnresolvedMembersKeepBoundsOrAreOmitted) {
  // phClr has a meaning only where a style reference hands over a colour. The shapes in this test
  // have no p:style, so nothing can replace it.
  const std::string bad_fill = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";
  // `nv` is the whole p:cNvPr element, so a row can leave out the name or give an id that is not a
  // number. `ext` sets the size, which decides whether the shape can be kept.
  auto shape = [&](const std::string& nv, const std::string& ext) {
    return "<p:sp><p:nvSpPr>" + nv + R"(<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/>)" + ext +
           R"(</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)" + bad_fill + "</p:spPr></p:sp>";
  };
  auto connector = [&](const std::string& ext) {
    return R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="7" name="C"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/>)" +
           ext + "</a:xfrm>" + bad_fill + "</p:spPr></p:cxnSp>";
  };
  // 0 by 10 pt, flat in one direction. A picture of this size is omitted below, while a shape or a
  // connector of the same size is still drawn.
  const std::string tall = R"(<a:ext cx="0" cy="127000"/>)";
  const std::string square = R"(<a:ext cx="127000" cy="127000"/>)";
  // Here the unresolved colour sits in the picture's line, not in a fill, and it makes the picture
  // as a whole an unresolved member.
  auto picture_with = [](const std::string& ext) {
    return R"(<p:pic><p:nvPicPr><p:cNvPr id="8" name="P"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId1"/></p:blipFill>)"
           R"(<p:spPr><a:xfrm><a:off x="0" y="0"/>)" + ext + "</a:xfrm>"
           R"(<a:ln><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></p:spPr></p:pic>)";
  };
  const std::string picture = picture_with(square);
  struct Case {
    const char* name;
    std::string tree;
    std::size_t nodes;
    std::string line;
  };
  const std::string error = "fill style retains an unresolved phClr placeholder colour";
  // The size decides what is left of an unresolved member. The flat shape and the flat picture
  // give no node, just the diagnostic; the 10 by 10 pt picture keeps a node with its bounds. The
  // diagnostic gives the part, the id and the quoted name, then the reason.
  const Case cases[] = {
      {"a shape flat in both directions is omitted",
       shape(R"(<p:cNvPr id="5" name="Box"/>)", R"(<a:ext cx="0" cy="0"/>)"), 0,
       "unresolved member slide shape 5 \"Box\" omitted without trustworthy finite bounds: " + error},
      {"a flat picture is omitted",
       picture_with(tall), 0,
       "unresolved member slide shape 8 \"P\" omitted without trustworthy finite bounds: line style retains an "
       "unresolved phClr placeholder colour"},
      {"a picture's own line", picture, 1,
       "unresolved member slide shape 8 \"P\" retained as bounds: line style retains an unresolved phClr placeholder colour"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(c.tree);
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    // The count goes up by one whether the member is omitted or kept as bounds, so it cannot be
    // worked out from the number of nodes.
    EXPECT_EQ(scene->unresolved_count, 1u) << c.name;
    ASSERT_EQ(scene->nodes.size(), c.nodes) << c.name;
    if (c.nodes) {
      EXPECT_EQ(scene->nodes[0].category, "unresolved shape");
      EXPECT_EQ(scene->nodes[0].geometry_kind, GeometryKind::Bounds);
      // node_paragraph_flags has an entry for a node without text too, an empty one. at(0) would
      // throw if that entry were left out.
      EXPECT_TRUE(scene->node_paragraph_flags.at(0).empty());
    }
    EXPECT_EQ(scene->diagnostics, std::vector<std::string>{c.line}) << c.name;
  }

  // A fill whose placeholder colour nothing stands in for is left out on its
  // own: the shape keeps its geometry, its line and its text.
  const std::string line = R"(<a:ln w="12700"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>)";
  const std::string text = R"(<p:txBody><a:bodyPr/><a:p><a:r><a:t>t</a:t></a:r></a:p></p:txBody>)";
  auto outlined = [&](const std::string& nv, const std::string& ext) {
    std::string tree = shape(nv, ext);
    // `</p:spPr>` is 9 characters, replaced by itself with the line before it and the text body
    // after it. This puts a:ln behind the fill and p:txBody behind p:spPr, the order the schema
    // asks for.
    tree.replace(tree.find("</p:spPr>"), 9, line + "</p:spPr>" + text);
    return tree;
  };
  // Used twice: as the node's category and inside the diagnostic, where a connector has its own
  // word in front.
  const std::string reason = "fill with an unresolved phClr placeholder colour";
  const Case drawn[] = {
      {"a shape", outlined(R"(<p:cNvPr id="5" name="Box"/>)", square), 1,
       "unsupported " + reason + " retained as shape bounds"},
      // Flat in one direction, like a connector: rules and overflowing
      // text containers are written so.
      {"a flat shape", outlined(R"(<p:cNvPr id="5" name="Box"/>)", tall), 1,
       "unsupported " + reason + " retained as shape bounds"},
      {"no id and no name", outlined(R"(<p:cNvPr id="x"/>)", square), 1,
       "unsupported " + reason + " retained as shape bounds"},
      {"a flat connector", [&] {
         std::string tree = connector(tall);
         // connector() writes no geometry, so the line preset is put in behind the transform.
         // `</a:xfrm>` has 9 characters, just like `</p:spPr>`.
         tree.replace(tree.find("</a:xfrm>"), 9, R"(</a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom>)");
         tree.replace(tree.find("</p:spPr>"), 9, line + "</p:spPr>");
         return tree;
       }(), 1, "unsupported connector " + reason + " retained as shape bounds"},
  };
  for (const Case& c : drawn) {
    auto deck = Deck::slide_only(c.tree);
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    // A fill that is left out does not make the shape an unresolved member: the count stays 0, and
    // the node keeps real paths even though the diagnostic's wording speaks of shape bounds.
    EXPECT_EQ(scene->unresolved_count, 0u) << c.name;
    ASSERT_EQ(scene->nodes.size(), 1u) << c.name;
    const SceneNode& node = scene->nodes[0];
    EXPECT_EQ(node.category, reason) << c.name;
    EXPECT_EQ(node.geometry_kind, GeometryKind::Paths) << c.name;
    EXPECT_FALSE(node.fill) << c.name;
    EXPECT_TRUE(node.line) << c.name;
    // Connectors have no text body, so the text is checked for p:sp elements alone.
    if (deck->context->page_shapes()[0].sp()) {
      EXPECT_TRUE(std::holds_alternative<TextFrameInput>(node.content)) << c.name;
    }
    EXPECT_EQ(scene->diagnostics, std::vector<std::string>{c.line}) << c.name;
  }
}

TEST(PageScene, ShapeContentTexts) {
  // `body` goes in behind p:spPr, where both p:txBody and p:style can stand, so one helper serves
  // the text rows and the theme style row. The box is 20 by 10 pt.
  auto sp = [](const std::string& sp_pr, const std::string& body = "") {
    return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)"
           R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></a:xfrm>)" +
           sp_pr + "</p:spPr>" + body + "</p:sp>";
  };
  const std::string text = R"(<p:txBody><a:bodyPr/><a:p><a:r><a:t>t</a:t></a:r></a:p></p:txBody>)";
  const std::string stops = R"(<a:gsLst><a:gs pos="0"><a:srgbClr val="000000"/></a:gs><a:gs pos="100000"><a:srgbClr val="FFFFFF"/></a:gs></a:gsLst>)";
  // Insets of 50000, half the size from each side, shrink the fillToRect to one point, so the
  // gradient runs outwards from the centre of the shape.
  auto shape_gradient = [&](const char* prst, const char* path) {
    return std::string(R"(<a:prstGeom prst=")") + prst + R"("><a:avLst/></a:prstGeom><a:gradFill>)" + stops +
           R"(<a:path path=")" + path + R"("><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path></a:gradFill>)";
  };
  struct Case {
    const char* name;
    std::string tree;
    std::string expected;  // category | diagnostics
  };
  // A gradient that follows the shape draws on a rectangle but is reported on a triangle, while a
  // circle path draws on the triangle too. The rows also fix the order of diagnostics: the text
  // note comes before the one on the fill, and a picture's geometry note before its missing
  // relationship. `-` means that the node has no category.
  const Case cases[] = {
      {"text without geometry draws text only", sp("", text), "- |"},
      {"no geometry and no text", sp(""), "preset geometry pending evaluation | unsupported preset geometry pending evaluation retained as shape bounds"},
      {"unknown preset keeps text", sp(R"(<a:prstGeom prst="noSuch"><a:avLst/></a:prstGeom>)", text),
       "unknown preset geometry | unknown preset geometry `noSuch` retained as shape bounds"},
      {"shape path gradient on rect", sp(shape_gradient("rect", "shape")), "- |"},
      {"shape path gradient on a triangle", sp(shape_gradient("triangle", "shape")),
       "shape path gradient on unsupported contour | unsupported shape path gradient on unsupported contour retained as shape bounds"},
      {"circle path gradient on a triangle", sp(shape_gradient("triangle", "circle")), "- |"},
      {"an off-centre path gradient draws",
       sp(R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill>)" + stops +
          R"(<a:path path="rect"><a:fillToRect l="100000" b="100000"/></a:path></a:gradFill>)"),
       "- |"},
      {"a theme's picture style is looked up in the theme's relationships",
       sp(R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)",
          R"(<p:style><a:lnRef idx="0"/><a:fillRef idx="1003"/><a:effectRef idx="0"/>)"
          R"(<a:fontRef idx="minor"/></p:style>)"),
       "missing image relationship | missing theme shape image relationship `rId1`"},
      {"vertical text note first",
       sp(R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill flip="y">)" + stops + "</a:gradFill>",
          R"(<p:txBody><a:bodyPr vert="mongolianVert"/><a:p/></p:txBody>)"),
       "vertical gradient flip | Mongolian vertical text rendered as rotated vertical-270 text | unsupported vertical gradient flip retained as shape bounds"},
      {"connector without line or style",
       R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="3" name="C"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="127000" cy="0"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom></p:spPr></p:cxnSp>)",
       "connector line style | unsupported connector line style retained as visible default"},
      {"a hidden picture gives nothing",
       R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="P" hidden="1"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId1"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1" cy="1"/></a:xfrm></p:spPr></p:pic>)",
       ""},
      {"a picture whose relationship is missing",
       R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="P"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId1"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1" cy="1"/></a:xfrm><a:prstGeom prst="noSuch"><a:avLst/></a:prstGeom></p:spPr></p:pic>)",
       "missing image relationship | unsupported unknown picture preset geometry retained as picture bounds | missing slide picture image relationship `rId1`"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(c.tree);
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    std::string got;
    // Builds the category followed by the diagnostics, with bars between them. The diagnostics
    // belong to the scene, not to the node, so a tree with two nodes would print them twice; the
    // rows here give at most one. Without a node the string stays empty, as the hidden picture
    // expects.
    for (const auto& node : scene->nodes) {
      got += node.category.value_or("-") + " |";
      for (const auto& d : scene->diagnostics) got += " " + d + " |";
      // Drops the closing bar and the blank before it, so `a | b |` becomes `a | b` and `- |`
      // becomes `-`.
      got.pop_back();
      if (got.back() == ' ') got.pop_back();
    }
    // Puts the bar back for a node without diagnostics, so that a plain `-` is compared as `- |`.
    if (!got.empty() && got.back() != '|' && scene->diagnostics.empty()) got += " |";
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(PageScene, EllipseShapeGradientReachesTheLastStopOnTheOutline) {
  const std::string tree =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="E"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)"
      R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="127000" cy="127000"/></a:xfrm><a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom>)"
      R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="000000"/></a:gs><a:gs pos="100000"><a:srgbClr val="FFFFFF"/></a:gs></a:gsLst>)"
      R"(<a:path path="%"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path></a:gradFill></p:spPr></p:sp>)";
  // Puts the path kind into the template, builds the page and returns the red channel of one grid
  // cell. The stops run from black to white, so red alone tells how far along them a cell lies: 0
  // at the first stop, 1 at the last.
  auto cell = [&](const char* path, int row, int column) {
    std::string t = tree;
    t.replace(t.find('%'), 1, path);
    auto deck = Deck::slide_only(t);
    auto scene = build(*deck);
    // std::get throws unless the gradient came out as a grid. Cells lie row by row, 128 to a row,
    // so row 64, column 127 is index 64 * 128 + 127 = 8319.
    const auto& grid = std::get<dml::GridPatternPaint>(*scene->nodes.at(0).fill);
    return grid.cells.at(static_cast<std::size_t>(row * 128 + column)).red;
  };
  // Row 64, column 127 lies just inside the outline at the right edge.
  EXPECT_GT(cell("shape", 64, 127), 0.98);
  // Seen from the centre, the middle of an edge is 1 / sqrt(2), about 0.71, of the way to a
  // corner. A circle path keeps its last stop for the corner, so this cell must still be grey.
  EXPECT_LT(cell("circle", 64, 127), 0.9) << "a circle path reaches white only in the corners";
  // The top left cell is inside the box but outside the ellipse, past the end of the gradient. The
  // exact comparison asks for the last stop itself, not for a value close to white.
  EXPECT_EQ(cell("shape", 0, 0), 1.0) << "outside the ellipse the last stop holds";
}

// A picture fill a style reference takes from the theme is drawn from the
// theme's relationships, on a background and on a shape; a shape's own
// picture fill keeps its part's.
TEST(PageScene, ThemePictureStylesAreDrawnFromTheThemesRelationships) {
  // `%` stands where a fill of the shape's own would go. The style refers to fill 1003 in both
  // shapes, so the second one also shows that an own fill wins over the reference.
  const std::string styled =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)"
      R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></a:xfrm>)"
      R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>%</p:spPr>)"
      R"(<p:style><a:lnRef idx="0"/><a:fillRef idx="1003"/><a:effectRef idx="0"/><a:fontRef idx="minor"/></p:style></p:sp>)";
  auto shape = [&](const std::string& own_fill) {
    std::string s = styled;
    s.replace(s.find('%'), 1, own_fill);
    return s;
  };
  auto deck = Deck::make({}, {}, {shape("") + shape(R"(<a:blipFill><a:blip r:embed="rId1"/></a:blipFill>)"),
                                  R"(<p:bg><p:bgRef idx="1003"><a:schemeClr val="bg1"/></p:bgRef></p:bg>)", "", ""});
  ASSERT_TRUE(deck);
  // The same id, rId1, leads to part 7 in the theme and to part 3 on the slide. A lookup in the
  // wrong list would still succeed, and only the part number would give it away.
  deck->relationships.theme = {{"rId1", 7}};
  deck->relationships.slide = {{"rId1", 3}};
  auto scene = build(*deck);
  ASSERT_TRUE(scene);
  // The theme's third background fill is a picture, so the background has to hold an ImageFill and
  // not a Paint.
  const auto* background = std::get_if<ImageFill>(&scene->background);
  ASSERT_TRUE(background) << (scene->diagnostics.empty() ? "" : scene->diagnostics[0]);
  EXPECT_EQ(background->media_part, 7u);
  ASSERT_EQ(scene->nodes.size(), 2u);
  ASSERT_TRUE(scene->nodes[0].picture_fill);
  EXPECT_EQ(scene->nodes[0].picture_fill->media_part, 7u) << "the style's picture: the theme's rId1";
  ASSERT_TRUE(scene->nodes[1].picture_fill);
  EXPECT_EQ(scene->nodes[1].picture_fill->media_part, 3u) << "the shape's own picture: the slide's rId1";
  EXPECT_TRUE(scene->diagnostics.empty()) << scene->diagnostics.at(0);
}

// useBgFill: the shape takes its slide's effective background fill over its
// own and its style's, resolved as the slide resolves it.
TEST(PageScene, ShapesThatUseTheBackgroundFillTakeTheSlidesBackground) {
  const std::string solid = R"(<p:bg><p:bgPr><a:solidFill><a:srgbClr val="%"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>)";
  auto bg = [&](const char* rgb) {
    std::string s = solid;
    s.replace(s.find('%'), 1, rgb);
    return s;
  };
  // The shape has both a red fill of its own and a style reference to fill 3, so either would show
  // in the result if it were taken in place of the background. `use` is pasted into the p:sp tag
  // and needs its leading blank.
  auto shape = [](const char* use) {
    return std::string(R"(<p:sp)") + use +
           R"(><p:nvSpPr><p:cNvPr id="2" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)"
           R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></a:xfrm>)"
           R"(<a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></p:spPr>)"
           R"(<p:style><a:lnRef idx="0"/><a:fillRef idx="3"/><a:effectRef idx="0"/><a:fontRef idx="minor"/></p:style></p:sp>)";
  };
  const char* on = R"( useBgFill="1")";
  struct Case {
    const char* name;
    std::string master, layout, slide;  // backgrounds
    std::string tree_on;                // the level that holds the shape: "master" or "slide"
    const char* use;
    std::string expected;
  };
  // What counts is the slide's effective background, not that of the part holding the shape: in
  // the third row a shape on the master takes 333333 from the slide although the master itself has
  // 111111. Where no part has a background the shape goes without a fill; its own red does not
  // come back.
  const Case cases[] = {
      {"the slide's own background", bg("111111"), bg("222222"), bg("333333"), "slide", on, "333333"},
      {"the layout's before the master's", bg("111111"), bg("222222"), "", "slide", on, "222222"},
      {"a master shape takes the slide's background", bg("111111"), "", bg("333333"), "master", on, "333333"},
      {"a reference resolved with its colour", R"(<p:bg><p:bgRef idx="1001"><a:schemeClr val="accent1"/></p:bgRef></p:bg>)",
       "", "", "slide", R"( useBgFill="true")", "4472C4"},
      {"no background: no fill", "", "", "", "slide", on, "none"},
      {"useBgFill 0 keeps the own fill", bg("111111"), "", "", "slide", R"( useBgFill="0")", "FF0000"},
  };
  for (const Case& c : cases) {
    const std::string tree = shape(c.use);
    // The shape goes on exactly one part, so one node is expected whichever part that is.
    const bool on_master = c.tree_on == "master";
    auto deck = Deck::make({on_master ? tree : "", c.master, "", ""}, {"", c.layout, "", ""},
                           {on_master ? "" : tree, c.slide, "", ""});
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    ASSERT_EQ(scene->nodes.size(), 1u) << c.name;
    const SceneNode& node = scene->nodes[0];
    std::string got = "none";
    // An empty fill stays `none`, which keeps a shape without paint apart from one that fell back
    // to its own red.
    if (node.fill) {
      const auto& colour = std::get<dml::SolidPaint>(*node.fill).color;
      char text[8];
      std::snprintf(text, sizeof text, "%02X%02X%02X", int(colour.red * 255 + 0.5), int(colour.green * 255 + 0.5),
                    int(colour.blue * 255 + 0.5));
      got = text;
    }
    EXPECT_EQ(got, c.expected) << c.name;
    // The background supplies just the paint. The round rectangle stays the outline, even in the
    // row that ends up without a fill.
    EXPECT_EQ(node.geometry_kind, GeometryKind::Paths) << c.name << ": drawn in the shape's geometry";
  }
  // A picture background: the shape's picture fill from the part that holds it.
  auto deck = Deck::make({}, {}, {shape(on), R"(<p:bg><p:bgRef idx="1003"><a:schemeClr val="bg1"/></p:bgRef></p:bg>)", "", ""});
  ASSERT_TRUE(deck);
  // rId1 is entered for the theme alone, with part 7, so the picture fill has to be looked up
  // where the background style comes from.
  deck->relationships.theme = {{"rId1", 7}};
  auto scene = build(*deck);
  ASSERT_TRUE(scene);
  ASSERT_TRUE(scene->nodes.at(0).picture_fill);
  EXPECT_EQ(scene->nodes[0].picture_fill->media_part, 7u);
  // A picture goes into picture_fill and a paint into fill. The shape's own red must not remain in
  // fill beside the picture.
  EXPECT_FALSE(scene->nodes[0].fill);
}

// A shape without geometry of its own that fills or strokes an area draws it
// in its placeholder's geometry, else in a rectangle; one that paints
// nothing still draws its text only.
TEST(PageScene, ShapesWithoutGeometryDrawTheirFillInTheInheritedOutline) {
  // When `sp_pr` has no transform or geometry, they have to come from a placeholder of the same
  // type on the layout or master. An empty `ph` makes a plain text box, which has no placeholder
  // to inherit from.
  auto title = [](const std::string& sp_pr, const std::string& ph = R"(<p:ph type="title"/>)") {
    return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="T"/><p:cNvSpPr/><p:nvPr>)" + ph +
           R"(</p:nvPr></p:nvSpPr><p:spPr>)" + sp_pr +
           R"(</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>t</a:t></a:r></a:p></p:txBody></p:sp>)";
  };
  const std::string place = R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></a:xfrm>)";
  const std::string fill = R"(<a:solidFill><a:srgbClr val="003054"/></a:solidFill>)";
  // The master's title is an ellipse, so an inherited outline can be told from the fallback
  // rectangle by its curves.
  const std::string master_title = title(place + R"(<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom>)");
  // Each comparison adds 1 for a cubic segment and 0 for another kind. The ellipse gives a count
  // above 0; a rectangle, made of straight lines, gives 0, and so does a node without paths.
  auto curves = [](const SceneNode& node) {
    std::size_t n = 0;
    for (const auto& path : node.geometry.paths)
      for (const auto& segment : path.segments) n += segment.kind == dml::ScenePathSegmentKind::CubicTo;
    return n;
  };
  struct Case {
    const char* name;
    std::string slide_shape;
    GeometryKind kind;
    bool curved;
  };
  // A line counts as painting just as a fill does, while a:noFill does not. The rows that paint
  // nothing ask for GeometryKind::None and not for paths without a fill, so the text is all that
  // is drawn.
  const Case cases[] = {
      {"a filled placeholder takes the master's ellipse", title(fill), GeometryKind::Paths, true},
      {"an outlined one too", title(R"(<a:ln w="12700">)" + fill + "</a:ln>"), GeometryKind::Paths, true},
      {"a filled text box draws a rectangle", title(place + fill, ""), GeometryKind::Paths, false},
      {"a placeholder that paints nothing draws its text only", title(""), GeometryKind::None, false},
      {"no fill paints nothing", title("<a:noFill/>"), GeometryKind::None, false},
  };
  for (const Case& c : cases) {
    // The layout's title lends the place, the master's the outline.
    auto deck = Deck::make({master_title, "", "", ""}, {title(place), "", "", ""}, {c.slide_shape, "", "", ""});
    // The layout's title has a transform but no geometry. The search for the outline must go past
    // it to the master and not stop at the first placeholder that matches.
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    ASSERT_EQ(scene->nodes.size(), 1u) << c.name;
    const SceneNode& node = scene->nodes[0];
    EXPECT_EQ(node.geometry_kind, c.kind) << c.name;
    EXPECT_EQ(curves(node) > 0, c.curved) << c.name;
    EXPECT_TRUE(scene->diagnostics.empty()) << c.name << ": " << scene->diagnostics.at(0);
  }
}

// A chart service that answers with a drawing and asks for bounds.
class BoundsChartService : public ChartService {
 public:
  // Leaves traces of what it was given, for the tests to check: one diagnostic, whether a fallback
  // element came along, and the frame's width as the right side of the clip.
  std::expected<ChartAnswer, StyleResolutionError> render_chart_fallback(
      const LayoutContext&, const pml::GraphicFrameShape&, const pml::ShapeElement* fallback, std::uint8_t,
      double width, double, std::vector<std::string>& diagnostics) const override {
    diagnostics.push_back("chart part is missing");
    saw_fallback = fallback != nullptr;
    GroupItem drawing;
    drawing.clip = dml::rectangle_path(0, 0, width, 10);
    // The answer holds the drawing, the category for the node and the request for bounds. The
    // drawing is held by a shared pointer, so the scene can keep it after the service is gone.
    return ChartAnswer{ChartDrawing{std::make_shared<const GroupItem>(std::move(drawing))}, "missing chart", true};
  }
  // Written from the const render_chart_fallback, hence mutable. False can mean either that no
  // fallback was passed or that the service was not called.
  mutable bool saw_fallback = false;
};

TEST(PageScene, ChartFramesWithAndWithoutTheService) {
  const std::string frame =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="Chart"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
      R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></p:xfrm><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
      R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId2"/></a:graphicData></a:graphic></p:graphicFrame>)";
  auto deck = Deck::slide_only(frame);
  ASSERT_TRUE(deck);
  // With no chart service the frame keeps its bounds and leaves a single diagnostic.
  auto plain = build(*deck);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->nodes.size(), 1u);
  EXPECT_EQ(plain->nodes[0].geometry_kind, GeometryKind::Bounds);
  EXPECT_EQ(plain->diagnostics, std::vector<std::string>{"unsupported chart content retained as bounds"});

  BoundsChartService service;
  // The service is handed over by address, so it has to live until the build has returned.
  auto drawn = build(*deck, SceneResources{nullptr, &service});
  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->nodes.size(), 1u);
  const SceneNode& node = drawn->nodes[0];
  EXPECT_EQ(node.geometry_kind, GeometryKind::Bounds);
  EXPECT_EQ(node.category, "missing chart");
  const auto* drawing = std::get_if<ChartDrawing>(&node.content);
  ASSERT_TRUE(drawing) << "the labelled placeholder stays the node's content";
  ASSERT_TRUE(drawing->payload && drawing->payload->clip);
  // 254000 EMU is 20 pt. Segment 1 of the clip ends on the rectangle's right side, so the x of its
  // point is the width.
  EXPECT_EQ(drawing->payload->clip->segments[1].points[0].x, 20) << "the frame's width reached the service";
  // The service writes into the scene's own list, and its line comes before the one the builder
  // adds for the bounds.
  EXPECT_EQ(drawn->diagnostics, (std::vector<std::string>{"chart part is missing",
                                                          "unsupported missing chart content retained as bounds"}));
}

TEST(PageScene, AlternateContentChartsFallBackToTheirPicture) {
  // The Choice requires c14 and holds a chart frame; the Fallback holds a picture of the same
  // size. They are two forms of one element, both with id 5, so exactly one node may come out of
  // them.
  const std::string alternate =
      R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
      R"(<mc:Choice xmlns:c14="http://schemas.microsoft.com/office/drawing/2007/8/2/chart" Requires="c14">)"
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="Chart"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
      R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></p:xfrm><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
      R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId2"/></a:graphicData></a:graphic></p:graphicFrame>)"
      R"(</mc:Choice><mc:Fallback><p:pic><p:nvPicPr><p:cNvPr id="5" name="Chart"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>)"
      R"(<p:blipFill><a:blip r:embed="rId3"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>)"
      R"(<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></a:xfrm></p:spPr></p:pic></mc:Fallback></mc:AlternateContent>)";
  struct Case {
    const char* name;
    bool relationship;
    bool service;
    std::string expected;  // content kind, category, diagnostics
  };
  // Without a service the fallback picture replaces the chart and nothing is reported, though the
  // category still says chart. If the picture does not resolve either, its diagnostic comes before
  // the one for the bounds. With a service, the service's drawing is used even though the picture
  // would resolve.
  const Case cases[] = {
      {"the fallback picture draws", true, false, "picture chart"},
      {"a fallback picture that does not resolve", false, false,
       "bounds chart | missing slide picture image relationship `rId3` | unsupported chart content retained as bounds"},
      {"the chart service sees the fallback", true, true,
       "chart missing chart | chart part is missing | unsupported chart content retained as bounds"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(alternate);
    ASSERT_TRUE(deck) << c.name;
    if (c.relationship) deck->relationships.slide.emplace("rId3", 4);
    // Each row gets a fresh service, since saw_fallback keeps its value from one call to the next.
    BoundsChartService service;
    auto scene = build(*deck, SceneResources{nullptr, c.service ? &service : nullptr});
    ASSERT_TRUE(scene) << c.name;
    ASSERT_EQ(scene->nodes.size(), 1u) << c.name;
    const SceneNode& node = scene->nodes[0];
    std::string got = std::holds_alternative<ImageFill>(node.content)      ? "picture"
                      : std::holds_alternative<ChartDrawing>(node.content) ? "chart"
                                                                           : "bounds";
    got += " " + node.category.value_or("-");
    for (const auto& d : scene->diagnostics) got += " | " + d;
    EXPECT_EQ(got, c.expected) << c.name;
    // In the rows without a service this object is not handed to the builder, so the flag must
    // still hold its first value, false.
    EXPECT_EQ(service.saw_fallback, c.service) << c.name;
  }
}

TEST(PageScene, OlePreviewsArePngPicturesOnly) {
  // The preview is the p:pic inside p:oleObj and uses rId3. The object itself has rId1, which gets
  // no relationship here, so the preview has to draw without it.
  const std::string frame =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="6" name="Object"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
      R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></p:xfrm><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">)"
      R"(<p:oleObj r:id="rId1" progId="Package"><p:embed/><p:pic><p:nvPicPr><p:cNvPr id="0" name=""/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>)"
      R"(<p:blipFill><a:blip r:embed="rId3"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>)"
      R"(<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></a:xfrm></p:spPr></p:pic></p:oleObj>)"
      R"(</a:graphicData></a:graphic></p:graphicFrame>)";
  struct Case {
    const char* content_type;
    std::string expected;
  };
  // The upper-case row shows that the content type is compared without regard to case. A JPEG
  // preview and a part of unknown type are both turned away, and the frame keeps its bounds. A
  // preview that draws still leaves a diagnostic, because a static picture stands in for the
  // object.
  const Case cases[] = {
      {"IMAGE/PNG", "picture embedded OLE interactivity | OLE object rendered as a static PNG preview. Embedded OLE "
                    "interactivity is not rendered"},
      {"image/jpeg", "bounds OLE | unsupported OLE content retained as bounds"},
      {nullptr, "bounds OLE | unsupported OLE content retained as bounds"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(frame);
    ASSERT_TRUE(deck);
    deck->relationships.slide.emplace("rId3", 2);
    // Content types are kept by part number, 2 being the part that rId3 leads to. A null type
    // enters nothing, which makes the row with an unknown type.
    if (c.content_type) deck->relationships.content_types.emplace(2, c.content_type);
    auto scene = build(*deck);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->nodes.size(), 1u);
    const SceneNode& node = scene->nodes[0];
    std::string got = std::holds_alternative<ImageFill>(node.content) ? "picture" : "bounds";
    got += " " + node.category.value_or("-");
    for (const auto& d : scene->diagnostics) got += " | " + d;
    EXPECT_EQ(got, c.expected) << (c.content_type ? c.content_type : "no type");
  }
}

TEST(PageScene, PlaceholderWithoutTransformTakesTheLayoutsOrMasters) {
  auto ph = [](const char* type, const std::string& xfrm) {
    return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="T"/><p:cNvSpPr/><p:nvPr><p:ph type=")" + std::string(type) +
           R"("/></p:nvPr></p:nvSpPr><p:spPr>)" + xfrm +
           R"(</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>)";
  };
  // The transforms differ in x alone: 127000 EMU is 10 pt, 254000 is 20 and 381000 is 30, so the
  // node's offset tells which part supplied it.
  auto xfrm = [](int x) {
    return R"(<a:xfrm><a:off x=")" + std::to_string(x) + R"(" y="0"/><a:ext cx="127000" cy="127000"/></a:xfrm>)";
  };
  struct Case {
    const char* name;
    std::string layout_xfrm, slide_xfrm;
    double x;
  };
  // The nearest part with a transform wins: slide, then layout, then master. A placeholder on the
  // way that has no transform is passed over and does not end the search.
  const Case cases[] = {
      {"own", xfrm(254000), xfrm(381000), 30},
      {"layout", xfrm(254000), "", 20},
      {"master", "", "", 10},
  };
  for (const Case& c : cases) {
    auto deck = Deck::make({ph("title", xfrm(127000)), "", "", ""}, {ph("title", c.layout_xfrm), "", "", ""},
                           {ph("title", c.slide_xfrm), "", "", ""});
    ASSERT_TRUE(deck) << c.name;
    auto scene = build(*deck);
    ASSERT_TRUE(scene) << c.name;
    ASSERT_EQ(scene->nodes.size(), 1u) << c.name;
    EXPECT_EQ(scene->nodes[0].offset[0], c.x) << c.name;
  }
}

TEST(PageScene, GroupsComposeAndReportApproximationsOnce) {
  // Both child extents are zero, so 20 pt / 0 would give no finite scale, and each axis falls back
  // to 1 with a diagnostic of its own.
  auto group = [](const std::string& children) {
    return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="20" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>)"
           R"(<a:xfrm><a:off x="127000" y="0"/><a:ext cx="254000" cy="254000"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm>)"
           R"(</p:grpSpPr>)" + children + "</p:grpSp>";
  };
  // A and B sit in the first group and C in the second, and both groups have the same zero
  // extents. The two axes of the two groups would make four reports, but each text is to be listed
  // once.
  auto deck = Deck::slide_only(group(text_box(2, "a", "A") + text_box(3, "b", "B")) + group(text_box(4, "c", "C")));
  ASSERT_TRUE(deck);
  auto scene = build(*deck);
  ASSERT_TRUE(scene);
  EXPECT_EQ(names_of(*scene), "A,B,C");
  EXPECT_EQ(scene->diagnostics, (std::vector<std::string>{"zero horizontal group child extent used finite unit scale",
                                                          "zero vertical group child extent used finite unit scale"}));
  // The group moves its children by its offset (10 pt) at unit scale.
  EXPECT_EQ(scene->nodes[0].frame[4], 10);
  // offset is the box's own place in the group's child units; the group's 10 pt stay in frame and
  // are not added in here.
  EXPECT_EQ(scene->nodes[0].offset[0], 1);
}

// The first part with an override decides; an override asking for the
// master's mapping takes the master's map whatever the layout says.
TEST(PageScene, ColourMapPrecedence) {
  // Sends bg1 to dk1, slot 0, and so trades dark for light. A complete mapping names all twelve
  // colours.
  const std::string swapped =
      R"(<p:clrMapOvr><a:overrideClrMapping bg1="dk1" tx1="lt1" bg2="dk2" tx2="lt2" accent1="accent1")"
      R"( accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6")"
      R"( hlink="hlink" folHlink="folHlink"/></p:clrMapOvr>)";
  // Uses lt2 for bg1, slot 3, which neither the master's map nor the swapped one gives, so the
  // result tells where it came from.
  const std::string layout_own =
      R"(<p:clrMapOvr><a:overrideClrMapping bg1="lt2" tx1="dk2" bg2="lt1" tx2="dk1" accent1="accent1")"
      R"( accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6")"
      R"( hlink="hlink" folHlink="folHlink"/></p:clrMapOvr>)";
  const std::string master_mapping = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";
  struct Case {
    const char* name;
    std::string layout_tail, slide_tail;
    std::uint8_t bg1;  // the theme slot bg1 maps to: 0 dk1, 1 lt1, 2 dk2, 3 lt2
  };
  // The master's map gives bg1 slot 1. A slide's masterClrMapping does not set aside a layout's
  // own override: the fourth row ends at slot 3, the layout's value. Slot 1 comes out only in the
  // rows where neither part has an overriding map.
  const Case cases[] = {
      {"no overrides", "", "", 1},
      {"layout override", layout_own, "", 3},
      {"slide override over the layout's", layout_own, swapped, 0},
      {"a slide asking for its master's mapping shows its layout's", layout_own, master_mapping, 3},
      {"a slide asking for its master's mapping under a plain layout", master_mapping, master_mapping, 1},
      {"layout asks for the master's mapping", master_mapping, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto deck = Deck::make({}, PartContent{"", "", "", c.layout_tail}, PartContent{"", "", "", c.slide_tail});
    ASSERT_TRUE(deck);
    // The map is already settled in the deck's context, so no scene is built here. Entry 0 of the
    // slots is bg1.
    EXPECT_EQ(deck->context->color_map.slots[0], c.bg1);
  }
}

}  // namespace
}  // namespace quarn::scene
