// The four parts behind each SmartArt frame: every failure of the
// relationship procedure, frames found in groups and alternate content,
// shared data ids, and the quick-style leniencies.

#include <gtest/gtest.h>

#include "opc/package.hh"
#include "pml/shape_tree.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart {
namespace {

// The trailing slash lets rel() append a short type name, so "diagramData" becomes the full
// relationship type. The r namespace bound in part_loading_tree has no trailing slash, which is
// why it is spelled out there.
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kDgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
const std::string kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Relationship targets are relative to this part: "../diagrams/none.xml" is expected to resolve to
// /ppt/diagrams/none.xml, the path quoted in the error text.
const std::string kSlide = "/ppt/slides/slide1.xml";

// The layout and colours ids are fixed at rId2 and rId4, matching standard(); a caller varies the
// data id and, if needed, the quick-style id. The shape id is a string so that an invalid one such
// as "-1" can be written. The prefixes p, a and r are not declared here, so the text can be read
// only through part_loading_tree.
std::string frame(std::string id, std::string_view dm, std::string_view qs = "rId3") {
  return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=")" + id +
         R"(" name="D"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
         R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/></p:xfrm><a:graphic>)"
         R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
         R"(<dgm:relIds xmlns:dgm=")" + kDgm + R"(" r:dm=")" + std::string(dm) +
         R"(" r:lo="rId2" r:qs=")" + std::string(qs) + R"(" r:cs="rId4"/></a:graphicData></a:graphic></p:graphicFrame>)";
}

std::string group(int id, std::string_view children) {
  return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" + std::string(children) +
         "</p:grpSp>";
}

// Wraps the fragments in a root group with shape id 1, so callers number their own shapes from 2.
// A read failure is recorded with EXPECT, since a gtest ASSERT cannot be used in a function that
// returns a value; the test then goes on with an empty group.
pml::GroupShape part_loading_tree(std::string_view children) {
  const std::string xml =
      R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
      std::string(children) + "</p:spTree>";
  // The bindings are handed to the reader because the fragment itself leaves these prefixes
  // undeclared.
  auto t = pml::read_slide_shape_tree(
      xml, {{"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
            {"a", kA},
            {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
            {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"}});
  EXPECT_TRUE(t) << (t ? "" : xml::to_string(t.error()));
  return t ? std::move(*t) : pml::GroupShape{};
}

// The smallest data model the reader accepts: the point list may be empty but has to be present.
// The bad.xml part in package_with lacks it and is refused.
const std::string kData = "<dgm:dataModel xmlns:dgm=\"" + kDgm + "\"><dgm:ptLst/></dgm:dataModel>";
const std::string kLayout = "<dgm:layoutDef xmlns:dgm=\"" + kDgm +
                            "\" uniqueId=\"urn:microsoft.com/office/officeart/2005/8/layout/list1\">"
                            "<dgm:layoutNode name=\"r\"><dgm:alg type=\"lin\"/></dgm:layoutNode></dgm:layoutDef>";
// Declares both dgm and a on the root, so the labels passed in can use a:lnRef, a:fillRef and the
// like without declarations of their own.
std::string quick_style(std::string_view labels) {
  return "<dgm:styleDef xmlns:dgm=\"" + kDgm + "\" xmlns:a=\"" + kA + "\" uniqueId=\"qs\">" +
         std::string(labels) + "</dgm:styleDef>";
}
// One label with a fill colour and a line colour, so a test can tell the merged list (accent1,
// then lt1) from the typed lists that keep fill and line apart.
const std::string kColors = "<dgm:colorsDef xmlns:dgm=\"" + kDgm + "\" xmlns:a=\"" + kA +
                            "\"><dgm:styleLbl name=\"node0\"><dgm:fillClrLst><a:schemeClr val=\"accent1\"/>"
                            "</dgm:fillClrLst><dgm:linClrLst><a:schemeClr val=\"lt1\"/></dgm:linClrLst>"
                            "</dgm:styleLbl></dgm:colorsDef>";

// Stores the same parts whatever the relationships are, including the two that are refused, so a
// case selects its outcome purely through the relationships. The slide gets a relationships entry
// but no bytes of its own. Tests that need other contents set a part again after this call.
opc::OpcPackage package_with(std::vector<opc::Relationship> rels) {
  opc::OpcPackage p;
  opc::set_part_bytes(p, "/ppt/diagrams/data1.xml", kData);
  opc::set_part_bytes(p, "/ppt/diagrams/bad.xml", "<dgm:dataModel xmlns:dgm=\"" + kDgm + "\"><x/></dgm:dataModel>");
  opc::set_part_bytes(p, "/ppt/diagrams/layout1.xml", kLayout);
  opc::set_part_bytes(p, "/ppt/diagrams/empty.xml", "<dgm:layoutDef xmlns:dgm=\"" + kDgm + "\"/>");
  opc::set_part_bytes(p, "/ppt/diagrams/quickStyle1.xml", quick_style("<dgm:styleLbl name=\"a\"/>"));
  opc::set_part_bytes(p, "/ppt/diagrams/colors1.xml", kColors);
  opc::part_relationships_entry(p, kSlide).relationships = std::move(rels);
  return p;
}

// Takes the short type name and prefixes it with kRel. Without a mode the optional stays empty,
// which the loader treats as an internal target.
opc::Relationship rel(std::string id, std::string type, std::string target, std::optional<std::string> mode = {}) {
  return {std::move(id), kRel + type, std::move(target), std::move(mode)};
}

// The order matters: tests replace entry 0 (data) and entry 1 (layout) by index, and the ids rId1
// to rId4 match those written by frame().
std::vector<opc::Relationship> standard() {
  return {rel("rId1", "diagramData", "../diagrams/data1.xml"), rel("rId2", "diagramLayout", "../diagrams/layout1.xml"),
          rel("rId3", "diagramQuickStyle", "../diagrams/quickStyle1.xml"),
          rel("rId4", "diagramColors", "../diagrams/colors1.xml")};
}

// A template because the parts have different result types; what they share is a test for success
// and an error that is text.
template <class R>
std::string part_loading_outcome(const R& r) {
  return r ? "ok" : r.error();
}

// Breaks the data relationship one step at a time: id lookup, type, external mode, presence of the
// part, then the reader. The exact messages show which step refused it.
TEST(SmartArtLoading, RelationshipProcedure) {
  struct Case { std::string name; opc::Relationship dm; std::string data; };
  // The "type before external" row has both faults and expects the type message, which fixes the
  // order of those checks. "eXternal" shows that the mode is matched without regard to case. In
  // "no such id" the relationship is renamed to rId9 while the frame still asks for rId1, so the
  // message names the id; for an absent part it names the resolved path.
  const Case cases[] = {
      {"loads", rel("rId1", "diagramData", "../diagrams/data1.xml"), "ok"},
      {"no such id", rel("rId9", "diagramData", "../diagrams/data1.xml"), "missing SmartArt target `rId1`"},
      {"wrong type", rel("rId1", "diagramLayout", "../diagrams/data1.xml"),
       "invalid SmartArt part: relationship rId1 has type " + kRel + "diagramLayout, expected " + kRel + "diagramData"},
      {"type before external", rel("rId1", "diagramLayout", "http://x/d.xml", "External"),
       "invalid SmartArt part: relationship rId1 has type " + kRel + "diagramLayout, expected " + kRel + "diagramData"},
      {"external", rel("rId1", "diagramData", "http://x/d.xml", "eXternal"), "external SmartArt target `http://x/d.xml`"},
      {"absent part", rel("rId1", "diagramData", "../diagrams/none.xml"), "missing SmartArt target `/ppt/diagrams/none.xml`"},
      {"reader refuses", rel("rId1", "diagramData", "../diagrams/bad.xml"),
       "invalid SmartArt part: /ppt/diagrams/bad.xml: missing required element: dgm:ptLst"},
  };
  const pml::GroupShape shapes = part_loading_tree(frame("5", "rId1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rels = standard();
    rels[0] = c.dm;
    const auto p = package_with(rels);
    auto map = load_smartart_parts(p, kSlide, shapes.children);
    // A frame whose data fails still has its entry, keyed by the data id written in the frame, so
    // the failure is reported in the record and not by a missing key. The ASSERT also protects the
    // map.at below.
    ASSERT_EQ(map.size(), 1u);
    const SmartArtParts& parts = map.at("rId1");
    EXPECT_EQ(part_loading_outcome(parts.data), c.data);
    // The other three parts load whatever became of the data.
    EXPECT_EQ(part_loading_outcome(parts.layout), "ok");
    EXPECT_EQ(part_loading_outcome(parts.quick_style), "ok");
    EXPECT_EQ(part_loading_outcome(parts.colors), "ok");
  }
  // No relationships at all, and a layout written as an empty element.
  auto bare = package_with({});
  auto map = load_smartart_parts(bare, kSlide, shapes.children);
  EXPECT_EQ(part_loading_outcome(map.at("rId1").layout), "missing SmartArt target `rId2`");
  // Here the relationship and the part are both fine and the reader refuses the content, so the
  // message carries the part path where the previous one carried an id.
  auto rels = standard();
  rels[1] = rel("rId2", "diagramLayout", "../diagrams/empty.xml");
  auto empty = package_with(rels);
  EXPECT_EQ(part_loading_outcome(load_smartart_parts(empty, kSlide, shapes.children).at("rId1").layout),
            "invalid SmartArt part: /ppt/diagrams/empty.xml: missing required element: children of layoutDef");
}

TEST(SmartArtLoading, ModelsFramesAndSharedIds) {
  // The lambda is called on the spot so that the package can be const. rId5 and rId6 are new ids
  // for targets that rId1 and rId3 already reach, which keeps differences between ids apart from
  // differences between parts.
  const auto p = package_with([] {
    auto r = standard();
    r.push_back(rel("rId5", "diagramData", "../diagrams/data1.xml"));
    r.push_back(rel("rId6", "diagramQuickStyle", "../diagrams/quickStyle1.xml"));
    return r;
  }());
  // Nested groups and alternate content are entered; a frame without a
  // valid id is passed over.
  const std::string alternate =
      R"(<mc:AlternateContent><mc:Choice Requires="x"/><mc:Fallback>)" + frame("7", "rId5") +
      "</mc:Fallback></mc:AlternateContent>";
  const pml::GroupShape shapes =
      part_loading_tree(group(2, group(3, frame("4", "rId1"))) + alternate + frame("-1", "rId9") + frame("8", "rId1"));
  // Frames 4, 7 and 8 count; the one with id -1 does not. Frames 4 and 8 carry the same four
  // relationship ids, so they fold into one record and the map below has two entries, rId1 and
  // rId5.
  EXPECT_EQ(collect_diagram_frames(shapes.children).size(), 3u);
  auto map = load_smartart_parts(p, kSlide, shapes.children);
  ASSERT_EQ(map.size(), 2u);
  const SmartArtParts& first = map.at("rId1");
  ASSERT_TRUE(first.data);
  EXPECT_EQ(first.rel_ids.qs, "rId3");
  ASSERT_TRUE(first.layout);
  EXPECT_EQ(first.layout->family.kind, pml::SmartArtLayoutFamily::Kind::List1);
  EXPECT_EQ(first.layout->bytes, kLayout);
  ASSERT_TRUE(first.layout->render_projection.root);
  ASSERT_TRUE(first.colors);
  ASSERT_EQ(first.colors->labels.size(), 1u);
  // The merged list holds the fill colour first and the line colour after it, whereas the typed
  // label keeps the single line colour in a list of its own.
  EXPECT_EQ(first.colors->labels[0].all, (std::vector<std::string>{"accent1", "lt1"}));
  ASSERT_EQ(first.colors->typed_labels.size(), 1u);
  EXPECT_EQ(first.colors->typed_labels[0].line_colors.size(), 1u);
  ASSERT_TRUE(first.quick_style);
  EXPECT_EQ(first.quick_style->unique_id, "qs");
  EXPECT_TRUE(map.at("rId5").data);

  // The same data id with another quick style: the first record stays and
  // its data becomes the conflict.
  auto conflict = load_smartart_parts(p, kSlide, part_loading_tree(frame("4", "rId1") + frame("5", "rId1", "rId6")).children);
  ASSERT_EQ(conflict.size(), 1u);
  EXPECT_EQ(part_loading_outcome(conflict.at("rId1").data), "conflicting SmartArt relationship sets share data id `rId1`");
  EXPECT_EQ(conflict.at("rId1").rel_ids.qs, "rId3");
  EXPECT_TRUE(load_smartart_parts(p, kSlide, part_loading_tree("").children).empty());
}

// Colour, layout and quick-style models are remembered by their bytes: a part
// with the bytes of one read before, under whatever name, has the model a
// reading gives; other bytes (even of the same length) have their own; a
// refused part is refused again under its own name.
std::string digest(const SharedPartResult<SmartArtLayoutDefinition>& r) {
  // A refused part is represented by its error text, which includes the part name. Two refusals of
  // equal bytes under different names therefore have different digests.
  if (!r) return r.error();
  return r->bytes + "|" + r->unique_id.value_or("-") + "|" + r->title.value_or("-") + "|" +
         std::to_string(int(r->family.kind)) + "|" + (r->render_projection.root ? "root" : "none");
}
// 99 stands for a style without a fill index and "none" for a label without a style, so the two
// cases stay distinct in the text.
std::string digest(const SharedPartResult<SmartArtQuickStyle>& r) {
  if (!r) return r.error();
  std::string out = r->bytes + "|" + r->unique_id.value_or("-");
  for (const auto& l : r->labels)
    out += "|" + l.name + ":" + (l.style ? std::to_string(l.style->fill_index.value_or(99)) : "none");
  return out;
}
// Colour values come from the merged list; the typed labels add just their number of fill colours.
std::string digest(const SharedPartResult<SmartArtColors>& r) {
  if (!r) return r.error();
  std::string out = r->bytes;
  for (const auto& l : r->labels) {
    out += "|" + l.name;
    for (const auto& v : l.all) out += "," + v;
  }
  for (const auto& l : r->typed_labels) out += "|" + std::to_string(l.fill_colors.size());
  return out;
}

// Checks two separate things: digests show that a loaded model has the right content, and
// addresses show whether two results are the same object.
TEST(SmartArtLoading, PartsWithEqualBytesGiveEqualModels) {
  const std::string colors_other = [] {
    std::string c = kColors;
    // accent1 and accent2 have the same length, as do list1 and list2 below and the two fillRef
    // indexes. A lookup that compared sizes alone would mix these parts up.
    c.replace(c.find("accent1"), 7, "accent2");
    return c;
  }();
  const std::string layout_other = [] {
    std::string l = kLayout;
    l.replace(l.find("list1"), 5, "list2");
    return l;
  }();
  const std::string qs_one = quick_style("<dgm:styleLbl name=\"a\"><dgm:style><a:fillRef idx=\"1\"/></dgm:style></dgm:styleLbl>");
  const std::string qs_other = quick_style("<dgm:styleLbl name=\"a\"><dgm:style><a:fillRef idx=\"2\"/></dgm:style></dgm:styleLbl>");
  // The unknown element inside the fill list is what the reader refuses. It declares the a prefix
  // itself because this root does not.
  const std::string colors_bad = "<dgm:colorsDef xmlns:dgm=\"" + kDgm + "\"><dgm:styleLbl name=\"n\"><dgm:fillClrLst>"
                                 "<a:bogus xmlns:a=\"" + kA + "\"/></dgm:fillClrLst></dgm:styleLbl></dgm:colorsDef>";
  struct Bytes { std::string layout, quick, colors; };
  struct Case { std::string name; Bytes first, second; };
  // "mixed" differs in layout but agrees in quick style and colours, so sharing has to be decided
  // part by part and not for a frame as a whole.
  const Case cases[] = {
      {"same bytes", {kLayout, qs_one, kColors}, {kLayout, qs_one, kColors}},
      {"other bytes of the same length", {kLayout, qs_one, kColors}, {layout_other, qs_other, colors_other}},
      {"mixed", {kLayout, qs_other, kColors}, {layout_other, qs_other, kColors}},
      {"refused under two names", {kLayout, qs_one, colors_bad}, {kLayout, qs_one, colors_bad}},
  };
  // Row k holds the data, layout, quick-style and colours ids of frame k. The rows have no id in
  // common, so the frames get separate records; column 0 is the key into the loaded map.
  const std::string ids[2][4] = {{"rId1", "rId2", "rId3", "rId4"}, {"rId5", "rId6", "rId7", "rId8"}};
  // frame() fixes the layout and colours ids, so this builder takes all four from the row. The
  // shape ids come out as 4 and 5.
  auto frame_of = [&](int k) {
    return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=")" + std::to_string(4 + k) +
           R"(" name="D"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
           R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/></p:xfrm><a:graphic>)"
           R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
           R"(<dgm:relIds xmlns:dgm=")" + kDgm + R"(" r:dm=")" + ids[k][0] + R"(" r:lo=")" + ids[k][1] +
           R"(" r:qs=")" + ids[k][2] + R"(" r:cs=")" + ids[k][3] +
           R"("/></a:graphicData></a:graphic></p:graphicFrame>)";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage p = package_with({});
    std::vector<opc::Relationship> rels;
    const Bytes* bytes[] = {&c.first, &c.second};
    for (int k = 0; k < 2; ++k) {
      const std::string n = std::to_string(k);
      // The part names differ even when the bytes are equal (lo0.xml and lo1.xml), so a shared
      // model cannot be explained by a shared name.
      opc::set_part_bytes(p, "/ppt/diagrams/lo" + n + ".xml", bytes[k]->layout);
      opc::set_part_bytes(p, "/ppt/diagrams/qs" + n + ".xml", bytes[k]->quick);
      opc::set_part_bytes(p, "/ppt/diagrams/cs" + n + ".xml", bytes[k]->colors);
      // Both data ids lead to the same part, since data models are not compared in this test.
      rels.push_back(rel(ids[k][0], "diagramData", "../diagrams/data1.xml"));
      rels.push_back(rel(ids[k][1], "diagramLayout", "../diagrams/lo" + n + ".xml"));
      rels.push_back(rel(ids[k][2], "diagramQuickStyle", "../diagrams/qs" + n + ".xml"));
      rels.push_back(rel(ids[k][3], "diagramColors", "../diagrams/cs" + n + ".xml"));
    }
    opc::part_relationships_entry(p, kSlide).relationships = rels;
    // What reading each part on its own gives, with the loader's error text.
    auto expected = [&](int k) {
      const std::string n = std::to_string(k);
      // Adds the loader's prefix to a reader error; for the colours of frame 1 the text starts
      // "invalid SmartArt part: /ppt/diagrams/cs1.xml: ". The declared return type is needed
      // because the two return statements yield different types, an unexpected and the full
      // result.
      auto named = [&](std::string kind, auto read) -> decltype(read()) {
        auto r = read();
        if (!r) return std::unexpected("invalid SmartArt part: /ppt/diagrams/" + kind + n + ".xml: " + r.error());
        return r;
      };
      auto lo = named("lo", [&]() -> PartResult<SmartArtLayoutDefinition> {
        auto r = read_smartart_layout(bytes[k]->layout);
        if (!r) return std::unexpected(xml::to_string(r.error()));
        return std::move(*r);
      });
      auto qs = named("qs", [&]() -> PartResult<SmartArtQuickStyle> {
        auto r = read_smartart_quick_style(bytes[k]->quick);
        if (!r) return std::unexpected(xml::to_string(r.error()));
        return std::move(*r);
      });
      auto cs = named("cs", [&]() -> PartResult<SmartArtColors> {
        auto r = read_smartart_colors(bytes[k]->colors);
        if (!r) return std::unexpected(xml::to_string(r.error()));
        return std::move(*r);
      });
      return digest(lo) + "\n" + digest(qs) + "\n" + digest(cs);
    };
    auto loaded = [&](const SmartArtParts& parts) {
      return digest(parts.layout) + "\n" + digest(parts.quick_style) + "\n" + digest(parts.colors);
    };
    // Both frames in one loading, then each alone in both orders: every
    // loading gives what reading gives.
    const std::string frames[2] = {frame_of(0), frame_of(1)};
    auto both = load_smartart_parts(p, kSlide, part_loading_tree(frames[0] + frames[1]).children);
    ASSERT_EQ(both.size(), 2u);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(loaded(both.at(ids[k][0])), expected(k)) << k;
    // Loads frame 1, then frame 0, then frame 1 again, all after the joint loading, so a result
    // that depended on what was read just before would show up here.
    for (int k : {1, 0, 1}) {
      auto alone = load_smartart_parts(p, kSlide, part_loading_tree(frames[k]).children);
      EXPECT_EQ(loaded(alone.at(ids[k][0])), expected(k)) << k;
    }
    const bool same = c.first.layout == c.second.layout && c.first.quick == c.second.quick &&
                      c.first.colors == c.second.colors;
    const bool refused = !both.at("rId1").colors;
    // When the colours are refused, the digests must differ although the bytes are equal, because
    // one error names cs0.xml and the other cs1.xml. In "mixed" they differ through the layout
    // alone.
    EXPECT_EQ(loaded(both.at("rId1")) == loaded(both.at("rId5")), same && !refused);
    if (refused) {
      EXPECT_NE(both.at("rId1").colors.error(), both.at("rId5").colors.error());
    }
    // Equal bytes share one model, whichever loading read it first.
    auto alone = load_smartart_parts(p, kSlide, part_loading_tree(frames[1]).children);
    const SmartArtParts& first = both.at("rId1");
    const SmartArtParts& second = alone.at("rId5");
    // The equality is checked in both directions: equal bytes must give one address and different
    // bytes two. The earlier result is still held in `both` while the addresses are compared.
    EXPECT_EQ(&*first.layout == &*second.layout, c.first.layout == c.second.layout);
    EXPECT_EQ(&*first.quick_style == &*second.quick_style, c.first.quick == c.second.quick);
    // A refused part has no model to dereference, so its addresses are not compared.
    if (!refused) {
      EXPECT_EQ(&*first.colors == &*second.colors, c.first.colors == c.second.colors);
    }
  }
}

// Data parts: equal bytes under other names share one model, whichever
// loading read it first; other bytes (even of the same length) have their
// own; a refused part is refused again under its own name.
TEST(SmartArtLoading, DataPartsWithEqualBytesShareOneModel) {
  // The added space changes the bytes but not what the XML means. Its case expects two models, so
  // sharing follows the bytes and not the parsed content.
  const std::string other = [] {
    std::string d = kData;
    d.replace(d.find("<dgm:ptLst/>"), 12, "<dgm:ptLst />");
    return d;
  }();
  // Holds one point, so the point count in the digest is 1 here and 0 for kData.
  const std::string longer = "<dgm:dataModel xmlns:dgm=\"" + kDgm +
                             "\"><dgm:ptLst><dgm:pt modelId=\"{A}\" type=\"doc\"/></dgm:ptLst></dgm:dataModel>";
  const std::string bad = "<dgm:dataModel xmlns:dgm=\"" + kDgm + "\"><x/></dgm:dataModel>";
  struct Case { std::string name, first, second; };
  const Case cases[] = {
      {"same bytes", kData, kData},
      {"same bytes, with a point", longer, longer},
      {"other bytes", kData, other},
      {"refused under two names", bad, bad},
  };
  // Only the data id changes with k (rIdD0, rIdD1). The other three ids are common to both frames,
  // which is no conflict because the data ids differ.
  auto frame_of = [](int k) {
    return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=")" + std::to_string(4 + k) +
           R"(" name="D"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
           R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/></p:xfrm><a:graphic>)"
           R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
           R"(<dgm:relIds xmlns:dgm=")" + kDgm + R"(" r:dm="rIdD)" + std::to_string(k) +
           R"(" r:lo="rId2" r:qs="rId3" r:cs="rId4"/></a:graphicData></a:graphic></p:graphicFrame>)";
  };
  // This local name hides the digest overloads above, none of which takes a data model.
  auto digest = [](const SharedPartResult<pml::DiagramDataModel>& r) -> std::string {
    if (!r) return r.error();
    return r->source + "|" + std::to_string(r->points.size()) + "|" + r->drawing_relationship_id.value_or("-");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // rId2 to rId4 from the standard set serve both frames; rId1 stays in the package but no frame
    // here refers to it.
    auto rels = standard();
    rels.push_back(rel("rIdD0", "diagramData", "../diagrams/d0.xml"));
    rels.push_back(rel("rIdD1", "diagramData", "../diagrams/d1.xml"));
    opc::OpcPackage p = package_with(rels);
    opc::set_part_bytes(p, "/ppt/diagrams/d0.xml", c.first);
    opc::set_part_bytes(p, "/ppt/diagrams/d1.xml", c.second);
    const std::string* bytes[] = {&c.first, &c.second};
    auto expected = [&](int k) -> std::string {
      auto r = pml::read_diagram_data_model(*bytes[k]);
      if (!r) return "invalid SmartArt part: /ppt/diagrams/d" + std::to_string(k) + ".xml: " + xml::to_string(r.error());
      return r->source + "|" + std::to_string(r->points.size()) + "|" + r->drawing_relationship_id.value_or("-");
    };
    auto both = load_smartart_parts(p, kSlide, part_loading_tree(frame_of(0) + frame_of(1)).children);
    ASSERT_EQ(both.size(), 2u);
    auto alone = load_smartart_parts(p, kSlide, part_loading_tree(frame_of(1)).children);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(digest(both.at("rIdD" + std::to_string(k)).data), expected(k)) << k;
    EXPECT_EQ(digest(alone.at("rIdD1").data), expected(1));
    const auto& first = both.at("rIdD0").data;
    const auto& second = alone.at("rIdD1").data;
    // With a model on both sides, the address tells whether it is shared. For the refused case the
    // error texts must differ, since one names d0.xml and the other d1.xml.
    if (first && second) {
      EXPECT_EQ(&*first == &*second, c.first == c.second);
    } else {
      EXPECT_NE(first.error(), second.error());
    }
  }
}

// More distinct parts than the memory holds: it starts afresh on the way,
// and every loading still gives the part's own model, the first ones again
// after the restart included.
TEST(SmartArtLoading, ManyDistinctPartsKeepTheirOwnModels) {
  const pml::GroupShape shapes = part_loading_tree(frame("5", "rId1"));
  // Starting at 100000 keeps the number at six digits, so the 600 variants (n100000 to n100599)
  // have the same length and differ just in the label name.
  auto colors_named = [](size_t i) {
    std::string c = kColors;
    c.replace(c.find("node0"), 5, "n" + std::to_string(100000 + i));
    return c;
  };
  for (size_t round = 0; round < 2; ++round) {
    // The first round loads 600 distinct colours parts. The second steps by 37 through 0, 37, up
    // to 592, which reloads 17 of them after the many others read in between.
    for (size_t i = 0; i < 600; i += round == 0 ? 1 : 37) {
      opc::OpcPackage p = package_with(standard());
      // Replaces the colours under the same part name on each pass, so a model remembered by name
      // would belong to an earlier index and fail the label check.
      opc::set_part_bytes(p, "/ppt/diagrams/colors1.xml", colors_named(i));
      auto map = load_smartart_parts(p, kSlide, shapes.children);
      const auto& colors = map.at("rId1").colors;
      ASSERT_TRUE(colors) << i;
      ASSERT_EQ(colors->labels.size(), 1u);
      ASSERT_EQ(colors->labels[0].name, "n" + std::to_string(100000 + i));
      ASSERT_EQ(colors->bytes, colors_named(i));
    }
  }
}

// Calls the reader directly, without a package. An unusable reference is ignored and does not make
// the whole part fail.
TEST(SmartArtLoading, QuickStyleLeniencies) {
  struct Case { std::string style; std::optional<uint32_t> line; bool has_style; std::optional<std::string> font; };
  // "+3" is read as 3, while -1, an empty value and 4294967296 (one more than a uint32_t can hold)
  // leave the line index absent. In those rows the fillRef is what keeps the style alive; with no
  // usable reference left, the label has no style. The font index stays text. A reference with a
  // repeated idx is dropped: after a good lnRef the value 1 stands, and on its own it leaves no
  // style.
  const Case cases[] = {
      {R"(<a:lnRef idx="+3"/>)", 3u, true, std::nullopt},
      {R"(<a:lnRef idx="-1"/><a:fillRef idx="1"/>)", std::nullopt, true, std::nullopt},
      {R"(<a:lnRef idx=""/><a:fillRef idx="1"/>)", std::nullopt, true, std::nullopt},
      {R"(<a:lnRef idx="4294967296"/><a:fillRef idx="1"/>)", std::nullopt, true, std::nullopt},
      {R"(<a:fontRef idx="minor"/>)", std::nullopt, true, "minor"},
      {R"(<a:lnRef/><a:fontRef><a:schemeClr val="tx1"/></a:fontRef>)", std::nullopt, false, std::nullopt},
      {R"(<a:lnRef idx="1"/><a:lnRef idx="1" idx="2"/>)", 1u, true, std::nullopt},
      {R"(<a:lnRef idx="1" idx="2"/>)", std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // The second label has neither name nor style and must still be counted, so a bare element is
    // kept in the list.
    auto qs = read_smartart_quick_style(quick_style("<dgm:styleLbl name=\"n\"><dgm:style>" + c.style +
                                                    "</dgm:style></dgm:styleLbl><dgm:styleLbl/>"));
    ASSERT_TRUE(qs) << xml::to_string(qs.error());
    ASSERT_EQ(qs->labels.size(), 2u);
    EXPECT_EQ(qs->labels[0].name, "n");
    EXPECT_FALSE(qs->labels[1].style);
    ASSERT_EQ(qs->labels[0].style.has_value(), c.has_style);
    // Without a style there is nothing to dereference for the index checks below.
    if (!c.has_style) continue;
    EXPECT_EQ(qs->labels[0].style->line_index, c.line);
    EXPECT_EQ(qs->labels[0].style->font_index, c.font);
  }
}

}  // namespace
}  // namespace quarn::smartart
