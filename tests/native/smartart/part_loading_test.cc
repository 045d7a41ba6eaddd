// The four parts behind each SmartArt frame: every failure of the
// relationship procedure, frames found in groups and alternate content,
// shared data ids, and the quick-style leniencies.

#include <gtest/gtest.h>

#include "opc/package.hh"
#include "pml/shape_tree.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart {
namespace {

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kDgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
const std::string kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string kSlide = "/ppt/slides/slide1.xml";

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

pml::GroupShape tree(std::string_view children) {
  const std::string xml =
      R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
      std::string(children) + "</p:spTree>";
  auto t = pml::read_slide_shape_tree(
      xml, {{"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
            {"a", kA},
            {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
            {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"}});
  EXPECT_TRUE(t) << (t ? "" : xml::to_string(t.error()));
  return t ? std::move(*t) : pml::GroupShape{};
}

const std::string kData = "<dgm:dataModel xmlns:dgm=\"" + kDgm + "\"><dgm:ptLst/></dgm:dataModel>";
const std::string kLayout = "<dgm:layoutDef xmlns:dgm=\"" + kDgm +
                            "\" uniqueId=\"urn:microsoft.com/office/officeart/2005/8/layout/list1\">"
                            "<dgm:layoutNode name=\"r\"><dgm:alg type=\"lin\"/></dgm:layoutNode></dgm:layoutDef>";
std::string quick_style(std::string_view labels) {
  return "<dgm:styleDef xmlns:dgm=\"" + kDgm + "\" xmlns:a=\"" + kA + "\" uniqueId=\"qs\">" +
         std::string(labels) + "</dgm:styleDef>";
}
const std::string kColors = "<dgm:colorsDef xmlns:dgm=\"" + kDgm + "\" xmlns:a=\"" + kA +
                            "\"><dgm:styleLbl name=\"node0\"><dgm:fillClrLst><a:schemeClr val=\"accent1\"/>"
                            "</dgm:fillClrLst><dgm:linClrLst><a:schemeClr val=\"lt1\"/></dgm:linClrLst>"
                            "</dgm:styleLbl></dgm:colorsDef>";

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

opc::Relationship rel(std::string id, std::string type, std::string target, std::optional<std::string> mode = {}) {
  return {std::move(id), kRel + type, std::move(target), std::move(mode)};
}

std::vector<opc::Relationship> standard() {
  return {rel("rId1", "diagramData", "../diagrams/data1.xml"), rel("rId2", "diagramLayout", "../diagrams/layout1.xml"),
          rel("rId3", "diagramQuickStyle", "../diagrams/quickStyle1.xml"),
          rel("rId4", "diagramColors", "../diagrams/colors1.xml")};
}

template <class T>
std::string outcome(const PartResult<T>& r) {
  return r ? "ok" : r.error();
}

TEST(SmartArtLoading, RelationshipProcedure) {
  struct Case { std::string name; opc::Relationship dm; std::string data; };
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
  const pml::GroupShape shapes = tree(frame("5", "rId1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rels = standard();
    rels[0] = c.dm;
    const auto p = package_with(rels);
    auto map = load_smartart_parts(p, kSlide, shapes.children);
    ASSERT_EQ(map.size(), 1u);
    const SmartArtParts& parts = map.at("rId1");
    EXPECT_EQ(outcome(parts.data), c.data);
    // The other three parts load whatever became of the data.
    EXPECT_EQ(outcome(parts.layout), "ok");
    EXPECT_EQ(outcome(parts.quick_style), "ok");
    EXPECT_EQ(outcome(parts.colors), "ok");
  }
  // No relationships at all, and a layout written as an empty element.
  auto bare = package_with({});
  auto map = load_smartart_parts(bare, kSlide, shapes.children);
  EXPECT_EQ(outcome(map.at("rId1").layout), "missing SmartArt target `rId2`");
  auto rels = standard();
  rels[1] = rel("rId2", "diagramLayout", "../diagrams/empty.xml");
  auto empty = package_with(rels);
  EXPECT_EQ(outcome(load_smartart_parts(empty, kSlide, shapes.children).at("rId1").layout),
            "invalid SmartArt part: /ppt/diagrams/empty.xml: missing required element: children of layoutDef");
}

TEST(SmartArtLoading, ModelsFramesAndSharedIds) {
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
      tree(group(2, group(3, frame("4", "rId1"))) + alternate + frame("-1", "rId9") + frame("8", "rId1"));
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
  EXPECT_EQ(first.colors->labels[0].all, (std::vector<std::string>{"accent1", "lt1"}));
  ASSERT_EQ(first.colors->typed_labels.size(), 1u);
  EXPECT_EQ(first.colors->typed_labels[0].line_colors.size(), 1u);
  ASSERT_TRUE(first.quick_style);
  EXPECT_EQ(first.quick_style->unique_id, "qs");
  EXPECT_TRUE(map.at("rId5").data);

  // The same data id with another quick style: the first record stays and
  // its data becomes the conflict.
  auto conflict = load_smartart_parts(p, kSlide, tree(frame("4", "rId1") + frame("5", "rId1", "rId6")).children);
  ASSERT_EQ(conflict.size(), 1u);
  EXPECT_EQ(outcome(conflict.at("rId1").data), "conflicting SmartArt relationship sets share data id `rId1`");
  EXPECT_EQ(conflict.at("rId1").rel_ids.qs, "rId3");
  EXPECT_TRUE(load_smartart_parts(p, kSlide, tree("").children).empty());
}

TEST(SmartArtLoading, QuickStyleLeniencies) {
  struct Case { std::string style; std::optional<uint32_t> line; bool has_style; std::optional<std::string> font; };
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
    auto qs = read_smartart_quick_style(quick_style("<dgm:styleLbl name=\"n\"><dgm:style>" + c.style +
                                                    "</dgm:style></dgm:styleLbl><dgm:styleLbl/>"));
    ASSERT_TRUE(qs) << xml::to_string(qs.error());
    ASSERT_EQ(qs->labels.size(), 2u);
    EXPECT_EQ(qs->labels[0].name, "n");
    EXPECT_FALSE(qs->labels[1].style);
    ASSERT_EQ(qs->labels[0].style.has_value(), c.has_style);
    if (!c.has_style) continue;
    EXPECT_EQ(qs->labels[0].style->line_index, c.line);
    EXPECT_EQ(qs->labels[0].style->font_index, c.font);
  }
}

}  // namespace
}  // namespace quarn::smartart
