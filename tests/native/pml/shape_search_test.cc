// Placeholder inheritance: the layout match by the shape's key, the master
// match by the layout placeholder's own key, its type first.

#include "pml/shape_search.hh"

#include <gtest/gtest.h>

#include <string>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"

namespace quarn::pml {
namespace {

const NamespaceBindings kBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
};

std::string ph_sp(int id, std::string_view ph) {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name="S"/><p:cNvSpPr/><p:nvPr>)" +
         std::string(ph) + "</p:nvPr></p:nvSpPr><p:spPr/></p:sp>";
}
std::string grp(int id, std::string_view inner) {
  return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" + std::string(inner) +
         "</p:grpSp>";
}
GroupShape shape_search_tree(std::string_view inner) {
  auto t = read_slide_shape_tree(
      "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr/>" + std::string(inner) + "</p:spTree>",
      kBindings);
  EXPECT_TRUE(t);
  return std::move(*t);
}
std::optional<uint32_t> id_of(const ShapeElement* e) {
  return e ? parse_shape_id_attribute(*e) : std::nullopt;
}

TEST(ShapeSearch, InheritedPlaceholders) {
  // The layout's body placeholder carries idx 7; the master answers by that
  // key (its body, id 31), not by the slide's: a pic key would miss it.
  GroupShape layout = shape_search_tree(grp(20, ph_sp(21, R"(<p:ph type="body" idx="7"/>)")) +
                          ph_sp(22, R"(<p:ph type="title"/>)") + ph_sp(23, R"(<p:ph type="sldNum" idx="12"/>)"));
  GroupShape master = shape_search_tree(ph_sp(30, R"(<p:ph type="title"/>)") + ph_sp(31, R"(<p:ph type="body"/>)") +
                          ph_sp(32, R"(<p:ph type="sldNum" idx="4"/>)"));
  struct Case {
    std::string slide_ph;
    std::optional<uint32_t> layout, master;
  };
  const Case cases[] = {
      {R"(<p:ph type="subTitle" idx="7"/>)", 21, 31},  // by index, inside a group
      {R"(<p:ph type="ctrTitle"/>)", 22, 30},           // title family
      {R"(<p:ph type="sldNum" idx="99"/>)", 23, 32},    // footer kinds ignore indexes
      {R"(<p:ph type="pic" idx="7"/>)", 21, 31},
      {R"(<p:ph type="pic" idx="3"/>)", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},  // not a placeholder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slide_ph);
    GroupShape slide = shape_search_tree(ph_sp(2, c.slide_ph));
    InheritedPlaceholders found = find_inherited_placeholders(slide.children[0], layout.children, master.children);
    EXPECT_EQ(id_of(found.layout), c.layout);
    EXPECT_EQ(id_of(found.master), c.master);
  }
  // No layout match: the master is not searched even though it would match.
  GroupShape bare_layout = shape_search_tree("");
  GroupShape slide = shape_search_tree(ph_sp(2, R"(<p:ph type="title"/>)"));
  InheritedPlaceholders none = find_inherited_placeholders(slide.children[0], bare_layout.children, master.children);
  EXPECT_EQ(none.layout, nullptr);
  EXPECT_EQ(none.master, nullptr);
}

TEST(ShapeSearch, MasterPlaceholderIsFoundByType) {
  // The usual master: body idx 1, date idx 2, footer idx 3. The layout's
  // second content placeholder (idx 2, no type) takes the body, never the
  // date that shares its index; an index decides only where the master
  // lacks the type, and then never for the date, footer or slide number.
  GroupShape master = shape_search_tree(ph_sp(30, R"(<p:ph type="title"/>)") + ph_sp(31, R"(<p:ph type="body" idx="1"/>)") +
                          ph_sp(32, R"(<p:ph type="dt" idx="2"/>)") + ph_sp(33, R"(<p:ph type="ftr" idx="3"/>)"));
  struct Case {
    std::string layout_ph;
    std::optional<uint32_t> master;
  };
  const Case cases[] = {
      {R"(<p:ph sz="half" idx="2"/>)", 31},
      {R"(<p:ph type="body" idx="3"/>)", 31},
      {R"(<p:ph type="obj" idx="13"/>)", 31},
      {R"(<p:ph type="dt" idx="10"/>)", 32},
      {R"(<p:ph type="ctrTitle"/>)", 30},
      {R"(<p:ph type="pic" idx="1"/>)", 31},  // no pic on the master: by index
      {R"(<p:ph type="pic" idx="3"/>)", std::nullopt},  // but never a footer kind
      {R"(<p:ph type="chart" idx="9"/>)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout_ph);
    GroupShape layout = shape_search_tree(ph_sp(20, c.layout_ph));
    GroupShape slide = shape_search_tree(ph_sp(2, c.layout_ph));
    InheritedPlaceholders found = find_inherited_placeholders(slide.children[0], layout.children, master.children);
    EXPECT_EQ(id_of(found.layout), 20u);
    EXPECT_EQ(id_of(found.master), c.master);
  }
}

}  // namespace
}  // namespace quarn::pml
