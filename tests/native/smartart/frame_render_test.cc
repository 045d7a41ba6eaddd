// Frames of a shape tree replaced in place: natively, by the stored
// drawing, by the labelled placeholder, or left for the bounds fallback,
// with one line for each frame not drawn natively and clips per child.

#include <gtest/gtest.h>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "smartart/frame_render.hh"
#include "smartart/stored_drawing.hh"
#include "smartart_fixtures.hh"

namespace quarn::smartart {
namespace {

using namespace fixtures;

const std::string kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kList1 = "urn:microsoft.com/office/officeart/2005/8/layout/list1";

// The frame stands at 10, 20 points and measures 576 by 360, which the clip checks below rely on.
// The id attributes are pasted in as given, so an empty string makes a frame with neither id nor
// name.
std::string frame_xml(std::string id_attribute, std::string_view dm, std::string_view lo = "rId2",
                      std::string_view extent = R"(cx="7315200" cy="4572000")") {
  return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr )" + id_attribute +
         R"(/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="127000" y="254000"/><a:ext )" +
         std::string(extent) + R"(/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram"><dgm:relIds xmlns:dgm=")" +
         kDgm + R"(" r:dm=")" + std::string(dm) + R"(" r:lo=")" + std::string(lo) +
         R"(" r:qs="rId3" r:cs="rId4"/></a:graphicData></a:graphic></p:graphicFrame>)";
}

std::string group_xml(int id, std::string_view children) {
  return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" + std::string(children) + "</p:grpSp>";
}

// The root takes id 1, so the first id free for a new shape is 2 unless the children use it. The
// prefixes are supplied as an outer scope because the text itself does not declare them.
pml::GroupShape frame_render_tree(std::string_view children) {
  const std::string xml =
      R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
      std::string(children) + "</p:spTree>";
  auto t = pml::read_slide_shape_tree(
      xml, {{"p", kP}, {"a", kA}, {"r", kR}, {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"}});
  EXPECT_TRUE(t) << (t ? "" : xml::to_string(t.error()));
  return t ? std::move(*t) : pml::GroupShape{};
}

// The relationship ids match the defaults of frame_xml. A frame that names another layout id for
// the same data id therefore conflicts with these parts.
SmartArtParts parts_for(std::string dm, std::string_view layout_file) {
  SmartArtParts parts;
  parts.rel_ids = {dm, "rId2", "rId3", "rId4", "", {}, std::nullopt};
  parts.data = *pml::read_diagram_data_model(three_node_xml());
  parts.layout = reference_layout(layout_file);
  parts.quick_style = deck_quick_style();
  parts.colors = deck_colors();
  return parts;
}

// The tree after replacement together with its diagnostics and clips, kept together because the
// clips are looked up by the ids of shapes in this tree.
struct Rendered {
  pml::GroupShape tree;
  SmartArtRenderOutcome outcome;
};

Rendered render(std::string_view children, const SmartArtMap& map) {
  Rendered r{frame_render_tree(children), {}};
  // Ids in use are gathered from the whole tree before anything is replaced; otherwise a new shape
  // could be given an id that a later shape already has.
  pml::UsedShapeIds allocator = pml::collect_used_shape_ids(r.tree);
  render_smartart_frame(r.tree.children, map, allocator, r.outcome);
  return r;
}

TEST(SmartArtFrames, PlaceholderAndFallbacks) {
  // Missing data id, nested two groups deep; the groups stay as they are.
  Rendered nested = render(group_xml(5, group_xml(6, frame_xml(R"(id="7" name="D")", "rId9"))), {});
  const pml::GroupShape& inner = *nested.tree.children[0].group()->children[0].group();
  ASSERT_NE(inner.children[0].group(), nullptr);
  // The group that takes the frame's place keeps the frame's id and name, so whatever refers to
  // shape 7 still finds it.
  EXPECT_EQ(*pml::parse_shape_id_attribute(inner.children[0]), 7u);
  EXPECT_EQ(pml::shape_element_name(inner.children[0]), "D");
  EXPECT_EQ(nested.outcome.diagnostics,
            (std::vector<std::string>{"unsupported SmartArt rendered as labelled placeholder: layout `unknown`: "
                                      "missing SmartArt data relationship `rId9`"}));
  const pml::GroupShape& placeholder = *inner.children[0].group();
  ASSERT_EQ(placeholder.children.size(), 1u);
  const std::string rect = *pml::shape_element_to_xml(placeholder.children[0]);
  EXPECT_NE(rect.find("Unsupported SmartArt"), std::string::npos);
  EXPECT_NE(rect.find(R"(prst="rect")"), std::string::npos);
  // Clips are keyed by the id of the drawn child, not of the group around it. The clip is the
  // frame's rectangle in points, hence 10 and 576.
  const uint32_t rect_id = *pml::parse_shape_id_attribute(placeholder.children[0]);
  ASSERT_EQ(nested.outcome.clips.size(), 1u);
  EXPECT_DOUBLE_EQ(nested.outcome.clips.at(rect_id).x, 10);
  EXPECT_DOUBLE_EQ(nested.outcome.clips.at(rect_id).width, 576);

  // No id and no name: the first free id, and a name made from it.
  Rendered anonymous = render(frame_xml("", "rId9"), {});
  // The root of the tree holds id 1, which leaves 2 as the lowest free one.
  EXPECT_EQ(*pml::parse_shape_id_attribute(anonymous.tree.children[0]), 2u);
  EXPECT_EQ(pml::shape_element_name(anonymous.tree.children[0]), "SmartArt 2");

  // A zero extent cannot be placed at all: the frame stays.
  SmartArtMap map;
  // These parts supply a known layout name, so the message below names it. It is the frame's
  // rectangle that fails, and the placeholder needs that same rectangle, which is why both reasons
  // share one line.
  map.emplace("rId1", parts_for("rId1", "list1.xml"));
  Rendered flat = render(frame_xml(R"(id="4" name="F")", "rId1", "rId2", R"(cx="0" cy="100")"), map);
  ASSERT_NE(flat.tree.children[0].frame(), nullptr);
  EXPECT_EQ(flat.outcome.diagnostics,
            (std::vector<std::string>{"unsupported SmartArt rendered as bounds fallback: layout `" + kList1 +
                                      "`: SmartArt frame has non-finite or empty bounds; labelled placeholder "
                                      "unavailable: SmartArt frame has non-finite or empty bounds"}));
  // Nothing was drawn, so there is no child to clip.
  EXPECT_TRUE(flat.outcome.clips.empty());

  // Alternate content is left alone and says nothing.
  Rendered wrapped = render(
      R"(<mc:AlternateContent><mc:Choice Requires="p14">)" + frame_xml(R"(id="4" name="F")", "rId9") +
          R"(</mc:Choice><mc:Fallback>)" + frame_xml(R"(id="5" name="G")", "rId9") + "</mc:Fallback></mc:AlternateContent>",
      {});
  EXPECT_NE(wrapped.tree.children[0].alternate(), nullptr);
  EXPECT_TRUE(wrapped.outcome.diagnostics.empty());

  // Two frames share a data id with different layout ids.
  Rendered conflict = render(frame_xml(R"(id="4" name="A")", "rId1", "rId8") + frame_xml(R"(id="5" name="B")", "rId1"), map);
  ASSERT_EQ(conflict.outcome.diagnostics.size(), 1u);
  EXPECT_EQ(conflict.outcome.diagnostics[0], "unsupported SmartArt rendered as labelled placeholder: layout `" + kList1 +
                                                 "`: conflicting SmartArt relationship set");
}

TEST(SmartArtFrames, NativeDrawingReplacesTheFrame) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus";
  SmartArtMap map;
  map.emplace("rId1", parts_for("rId1", "list1.xml"));
  Rendered drawn = render(frame_xml(R"(id="4" name="List")", "rId1"), map);
  // The streamed element is evaluated just when the expectation fails, that is when there is at
  // least one diagnostic, so indexing an empty list does not occur.
  EXPECT_TRUE(drawn.outcome.diagnostics.empty()) << drawn.outcome.diagnostics[0];
  const pml::GroupShape* group = drawn.tree.children[0].group();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(*pml::parse_shape_id_attribute(drawn.tree.children[0]), 4u);
  ASSERT_EQ(group->children.size(), 6u);
  // Each of the six shapes has a clip of its own. The lookup below throws if a child's id has
  // none, which would fail the test.
  EXPECT_EQ(drawn.outcome.clips.size(), 6u);
  for (const auto& child : group->children) {
    const auto clip = drawn.outcome.clips.at(*pml::parse_shape_id_attribute(child));
    EXPECT_DOUBLE_EQ(clip.x, 10);
    EXPECT_DOUBLE_EQ(clip.y, 20);
  }
  const std::string card = *pml::shape_element_to_xml(group->children[1]);
  EXPECT_NE(card.find("<a:t>Alpha</a:t>"), std::string::npos) << card;
}

// The tree text rewritten the plain way: each replacement over the whole
// text in turn, insertions in place.
std::string replace_every(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. Without that step, replacing `<p:` with itself
  // would find the same place for ever.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// Removes each element of that name together with its content. The first closing tag after the
// opening one ends it; nesting is not counted.
std::string drop_every(std::string text, std::string_view name) {
  const std::string open = "<" + std::string(name), close = "</" + std::string(name) + ">";
  size_t at = 0;
  while ((at = text.find(open, at)) != std::string::npos) {
    const size_t tag_end = text.find('>', at);
    if (tag_end == std::string::npos) break;
    // The character after the name must end it, so that dropping `a:blipFill` leaves `a:blipFillX`
    // alone. The index is in range because a `>` was found behind the name.
    if (std::string_view(" >/\t\n\r").find(text[at + open.size()]) == std::string_view::npos) {
      at += open.size();
      continue;
    }
    size_t end = tag_end + 1;
    // A tag that closes itself ends at its own `>`. Looking for a closing tag there would swallow
    // everything up to the end of some later element.
    if (text[tag_end - 1] != '/') {
      const size_t closing = text.find(close, tag_end);
      if (closing == std::string::npos) break;
      end = closing + close.size();
    }
    // The position stays where it is, since the text behind the removed part has moved up to it
    // and may begin with another match.
    text.erase(at, end - at);
  }
  return text;
}

std::string plain_tree_text(std::string_view frame_render_tree, const std::string& prefix) {
  // The prefix is changed first because the later steps look for names that start with `p:`.
  std::string text = replace_every(std::string(frame_render_tree), "<" + prefix + ":", "<p:");
  text = replace_every(text, "</" + prefix + ":", "</p:");
  text = drop_every(drop_every(text, "p:txXfrm"), "a:blipFill");
  // These blocks each need a `p:nvPr` child. Where none is found, an empty one goes in just before
  // the closing tag.
  for (std::string block : {"nvSpPr", "nvGrpSpPr", "nvCxnSpPr", "nvPicPr", "nvGraphicFramePr"}) {
    // Just an opening tag without attributes matches, so `<p:nvSpPr/>` is not taken for the start
    // of a block.
    const std::string open = "<p:" + block + ">", close = "</p:" + block + ">";
    for (size_t at = 0; (at = text.find(open, at)) != std::string::npos;) {
      const size_t end = text.find(close, at);
      if (end == std::string::npos) break;
      // The test is for the bare start `<p:nvPr`, so a longer name such as `p:nvPrX` also counts
      // as present and nothing is inserted.
      if (text.substr(at, end - at).find("<p:nvPr") == std::string::npos) text.insert(end, "<p:nvPr/>");
      // Going on from the end of the block keeps it from being found again. An opening tag nested
      // inside it is skipped along with it.
      at = end;
    }
  }
  return text;
}

// The rewrite gives what the plain way gives, on every stored drawing of
// the corpus and on texts built to trip it: the prefix inside comments and
// values, at the very end, as the start of a longer prefix, the presentation
// prefix itself, blocks without an end, nested or already complete.
TEST(SmartArtFrames, StoredDrawingTreeTextAsThePlainRewrite) {
  struct Case {
    std::string tree, prefix;
  };
  // These texts need not be well formed, since both rewrites work on characters and not on parsed
  // elements. What is checked is that the two agree, even where a block has no end or two blocks
  // overlap.
  std::vector<Case> cases = {
      {"<dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\"/></dsp:nvGrpSpPr><dsp:sp><dsp:nvSpPr></dsp:nvSpPr>"
       "<dsp:txXfrm/><dsp:spPr><a:blipFill><a:blip/></a:blipFill></dsp:spPr></dsp:sp></dsp:spTree>", "dsp"},
      {"<dsp:spTree><!-- <dsp:x </dsp:y --><dsp:sp a=\"<dsp:\"/><dspx:sp/></dspx:sp><dsp</dsp:spTree></dsp", "dsp"},
      {"<d:spTree></d:spTree><d:", "d"},
      {"<</d:x><<d:x></</d:x>", "d"},
      {"<p:spTree><p:nvSpPr><p:cNvPr/></p:nvSpPr><p:nvSpPr><p:nvPr/></p:nvSpPr></p:spTree>", "p"},
      {"<q:spTree><q:nvSpPr><q:nvPicPr></q:nvPicPr></q:nvSpPr><q:nvPicPr><q:nvGrpSpPr></q:nvPicPr>"
       "</q:nvGrpSpPr><q:nvCxnSpPr></q:nvCxnSpPr><q:nvGraphicFramePr><q:nvGraphicFramePr>"
       "</q:nvGraphicFramePr><q:nvSpPr></q:spTree>", "q"},
      {"<q:spTree><q:nvSpPr><q:nvPrX/></q:nvSpPr><q:nvSpPr/><q:nvSpPr></q:nvSpPr></q:spTree>", "q"},
      {"", "dsp"},
      {"no tags at all", "dsp"},
  };
  // Stored drawings are added when the corpus is present; without it the texts above still run.
  if (have_corpus()) {
    for (const char* deck : {"SmartArt.pptx", "smartart-simple.pptx", "stress021.pptx", "stress022.pptx", "60810.pptx",
                             "customGeo.pptx", "ae.ac.uaeu.faculty_nafaachbili_GeomLec1.pptx"}) {
      auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
      ASSERT_TRUE(package) << deck;
      for (const auto& [name, buffer] : package->parts)
        if (name.starts_with("/ppt/diagrams/drawing")) cases.push_back({std::string(*buffer), "dsp"});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree.substr(0, 200));
    // No relationship id is passed here, so picture fills are dropped, as the plain rewrite does.
    EXPECT_EQ(presentation_tree_text(c.tree, c.prefix), plain_tree_text(c.tree, c.prefix));
  }
}

// With the page's id of the drawing, a picture fill stays and names its
// picture as the page knows it; the quote style is kept, and attributes
// outside picture fills are not touched.
TEST(SmartArtFrames, StoredDrawingPictureFillsNameThePagesIds) {
  struct Case {
    std::string tree, expected;
  };
  // In the second case both `embed` and `link` are rewritten, whatever their prefix, while the
  // `a:blip` after the fill keeps `rId4`. In the third, a fill that closes itself opens nothing,
  // and `a:blipFillX` is a different name, so its id stays as it was.
  const std::vector<Case> cases = {
      {R"(<dsp:spTree><dsp:sp><dsp:spPr><a:blipFill><a:blip r:embed="rId1"/></a:blipFill></dsp:spPr></dsp:sp></dsp:spTree>)",
       R"(<p:spTree><p:sp><p:spPr><a:blipFill><a:blip r:embed="rId6:rId1"/></a:blipFill></p:spPr></p:sp></p:spTree>)"},
      {R"(<dsp:spTree><a:blipFill dpi="0"><a:blip x:embed='rId2' x:link="rId3"/></a:blipFill><a:blip r:embed="rId4"/></dsp:spTree>)",
       R"(<p:spTree><a:blipFill dpi="0"><a:blip x:embed='rId6:rId2' x:link="rId6:rId3"/></a:blipFill><a:blip r:embed="rId4"/></p:spTree>)"},
      {R"(<dsp:spTree><a:blipFill/><a:blipFillX r:embed="rId1"/></dsp:spTree>)",
       R"(<p:spTree><a:blipFill/><a:blipFillX r:embed="rId1"/></p:spTree>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree);
    EXPECT_EQ(presentation_tree_text(c.tree, "dsp", "a", "rId6"), c.expected);
  }
  // The joined form, page id then colon then the drawing's own id, must match what the rewrite put
  // into the text, or the picture would not be found under it.
  EXPECT_EQ(pml::drawing_part_relationship_id("rId6", "rId1"), "rId6:rId1");
}

TEST(SmartArtFrames, StoredDrawing) {
  // The first shape is turned by 16200000, which is 270 degrees, and its text rectangle by
  // 5400000, which is 90. Together they make a full turn. The second shape has no text, and both
  // carry id 0.
  const std::string drawing =
      R"(<dsp:drawing xmlns:dgm=")" + kDgm + R"(" xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram" xmlns:a=")" + kA +
      R"("><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>)"
      R"(<dsp:sp modelId="{1}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr><a:xfrm rot="16200000"><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></dsp:spPr>)"
      R"(<dsp:style><a:lnRef idx="0"><a:scrgbClr r="0" g="0" b="0"/></a:lnRef><a:fillRef idx="0"><a:scrgbClr r="0" g="0" b="0"/></a:fillRef>)"
      R"(<a:effectRef idx="0"><a:scrgbClr r="0" g="0" b="0"/></a:effectRef><a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></dsp:style>)"
      R"(<dsp:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Stored</a:t></a:r></a:p></dsp:txBody><dsp:txXfrm rot="5400000"><a:off x="10" y="20"/><a:ext cx="80" cy="60"/></dsp:txXfrm></dsp:sp>)"
      R"(<dsp:sp modelId="{2}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr/></dsp:sp>)"
      R"(</dsp:spTree></dsp:drawing>)";
  auto stored = read_stored_drawing(drawing);
  ASSERT_TRUE(stored) << xml::to_string(stored.error());
  // The text of a shape with its own text rectangle stands in a box of its
  // own at that rectangle, right after the shape, in the shape's style and
  // turned by the shape's rotation and the rectangle's together: upright.
  ASSERT_EQ(stored->children.size(), 3u);
  const std::string outline = *pml::shape_element_to_xml(stored->children[0]);
  const std::string box = *pml::shape_element_to_xml(stored->children[1]);
  EXPECT_EQ(outline.find("Stored"), std::string::npos) << outline;
  EXPECT_EQ(outline.find("txXfrm"), std::string::npos) << outline;
  EXPECT_NE(outline.find(R"(rot="16200000")"), std::string::npos) << outline;
  // The transform is matched without a `rot` attribute, which is how the full turn shows. The box
  // has neither fill nor line, and its text keeps the `lt1` font colour of the shape's style.
  for (std::string_view part : {R"(<a:xfrm><a:off x="10" y="20"/><a:ext cx="80" cy="60"/></a:xfrm>)",
                                "<a:noFill/><a:ln><a:noFill/></a:ln>", R"(<a:schemeClr val="lt1"/>)", "Stored"}) {
    EXPECT_NE(box.find(part), std::string::npos) << part << " in " << box;
  }
  // The prefix and element name look right, but the namespace bound to them is wrong, so the read
  // must fail.
  EXPECT_FALSE(read_stored_drawing("<dsp:drawing xmlns:dsp=\"urn:wrong\"/>"));

  SmartArtParts parts;
  // The last entry is the page's id of the stored drawing.
  parts.rel_ids = {"rId1", "rId2", "rId3", "rId4", "", {}, std::string("rId6")};
  // The four parts needed for native drawing all fail, with a distinct text for the data. The
  // diagnostic below shows that the data error is the one reported and that the layout counts as
  // `unknown`.
  parts.data = std::unexpected(std::string("broken data"));
  parts.layout = std::unexpected(std::string("x"));
  parts.quick_style = std::unexpected(std::string("x"));
  parts.colors = std::unexpected(std::string("x"));
  parts.drawing = *stored;
  SmartArtMap map;
  map.emplace("rId1", parts);
  Rendered drawn = render(frame_xml(R"(id="4" name="S")", "rId1"), map);
  EXPECT_EQ(drawn.outcome.diagnostics,
            (std::vector<std::string>{"unsupported SmartArt rendered as stored drawing: layout `unknown`: broken data"}));
  const pml::GroupShape* group = drawn.tree.children[0].group();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->children.size(), 3u);
  // The stored ids, all 0, are replaced by free ones. Ids 1 and 4 belong to the root and the
  // frame, so the three children get 2, 3 and 5.
  EXPECT_EQ(*pml::parse_shape_id_attribute(group->children[0]), 2u);
  EXPECT_EQ(*pml::parse_shape_id_attribute(group->children[1]), 3u);
  EXPECT_EQ(*pml::parse_shape_id_attribute(group->children[2]), 5u);
  // Stored shapes are placed relative to their own drawing, so the child space starts at 0, 0
  // while the group sits at the frame's offset. A shape at 0, 0 thus lands at 127000, 254000.
  EXPECT_EQ(group->group_properties.xfrm->ch_off, (dml::Point2D{0, 0}));
  EXPECT_EQ(group->group_properties.xfrm->off, (dml::Point2D{127000, 254000}));
  EXPECT_EQ(drawn.outcome.clips.size(), 3u);
  EXPECT_NE(pml::shape_element_to_xml(group->children[1])->find("Stored"), std::string::npos);

  // A drawing that did not read leaves the placeholder.
  map.at("rId1").drawing = std::unexpected(std::string("unreadable"));
  Rendered placeholder = render(frame_xml(R"(id="4" name="S")", "rId1"), map);
  EXPECT_EQ(placeholder.outcome.diagnostics,
            (std::vector<std::string>{"unsupported SmartArt rendered as labelled placeholder: layout `unknown`: broken data"}));
}

}  // namespace
}  // namespace quarn::smartart
