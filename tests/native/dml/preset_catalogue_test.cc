/*
 * Checks lookups in a sorted table that maps preset shape names to custom-geometry XML, and two
 * helpers that work with preset geometries. One helper makes a geometry from a known name, and the
 * other changes an adjust value inside a geometry that the caller already holds. The table is
 * checked both name by name and as a whole, through its order, its shared texts and its total
 * size.
 */
#include "dml/preset_catalogue.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "dml/preset_catalogue_table.hh"

namespace quarn::dml {
namespace {

TEST(PresetCatalogue, LooksUpExactNamesOnly) {
  auto rect = preset_geometry_definition("rect");
  ASSERT_TRUE(rect);
  EXPECT_TRUE(rect->starts_with("<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"));
  // Near misses of real names: other case, outer spaces, the empty string, a shorter prefix and a
  // longer tail. A lookup that compared only a common prefix would accept "rec" or "rectangle".
  for (const char* name : {"Rect", "RECT", " rect", "rect ", "", "re", "rec", "rectangle",
                           "accentBorderCallout1x", "upDownArrowCallout2"}) {
    EXPECT_FALSE(preset_geometry_definition(name)) << name;
  }
  auto ellipse = preset_geometry_definition("ellipse");
  auto connector = preset_geometry_definition("flowChartConnector");
  ASSERT_TRUE(ellipse && connector);
  // The pointers are compared, not the characters, so the two names must share one stored text.
  EXPECT_EQ(ellipse->data(), connector->data());
}

TEST(PresetCatalogue, HoldsThePublishedTableWithUpArrow) {
  auto names = preset_geometry_names();
  ASSERT_EQ(names.size(), 187u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "accentBorderCallout1");
  EXPECT_EQ(names.back(), "wedgeRoundRectCallout");
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "upArrow"));

  // Keyed by address, so a text shared by two names is counted once.
  std::set<const char*> distinct;
  size_t bytes = 0, smallest = std::numeric_limits<size_t>::max(), largest = 0;
  for (auto name : names) {
    EXPECT_GE(name.size(), 3u);
    EXPECT_LE(name.size(), 26u);
    auto text = preset_geometry_definition(name);
    ASSERT_TRUE(text) << name;
    EXPECT_TRUE(text->ends_with("</a:custGeom>")) << name;
    // The name test comes first, so the text of upArrow never enters the set or the sums. That
    // leaves 186 names, and with ellipse and flowChartConnector sharing a text, 185 distinct
    // addresses.
    if (name != "upArrow" && distinct.insert(text->data()).second) {
      bytes += text->size();
      smallest = std::min(smallest, text->size());
      largest = std::max(largest, text->size());
    }
  }
  EXPECT_EQ(distinct.size(), 185u);
  // The published 381,190 bytes less the eight surplus " 0" operands.
  EXPECT_EQ(bytes + 8 * 2, 381190u);
  EXPECT_EQ(smallest, preset_geometry_definition("straightConnector1")->size());
  EXPECT_EQ(smallest, 253u);
  EXPECT_EQ(largest, preset_geometry_definition("gear9")->size());
  EXPECT_EQ(largest, 12158u);
  // Formulas appear character for character, double spaces included.
  EXPECT_NE(preset_geometry_definition("star5")->find("*/ vc  vf 100000"), std::string_view::npos);
  EXPECT_NE(preset_geometry_definition("leftArrow")->find("+- x2  0 dx1"), std::string_view::npos);
  EXPECT_NE(preset_geometry_definition("circularArrow")->find("fmla=\"+- xH 0 dxB\""),
            std::string_view::npos);
  EXPECT_NE(preset_catalogue_notice().find("Copyright Ecma International"), std::string_view::npos);
}

TEST(PresetCatalogue, MakesNewPresetGeometries) {
  auto round = new_preset_geometry("roundRect");
  ASSERT_TRUE(round);
  EXPECT_EQ(round->preset, "roundRect");
  ASSERT_TRUE(round->adjust_list);
  // The list is present but empty, which is a different state from no list at all.
  EXPECT_TRUE(round->adjust_list->guides.empty());
  EXPECT_TRUE(round->preserved.empty());
  for (const char* bad : {"", "Rect", "notAShape"}) {
    auto r = new_preset_geometry(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_geometry_error(r.error()), std::string("unknown DrawingML preset geometry: ") + bad);
  }
}

TEST(PresetCatalogue, SetsAdjustValuesInPlace) {
  PresetGeometry g;
  g.preset = "roundRect";
  g.adjust_list = GuideList{};
  g.adjust_list->guides = {{"adj", GuideOperation::Val, {GuideOperand::literal(50000)}},
                           {"adj", GuideOperation::Val, {GuideOperand::literal(1)}}};
  // The children run parallel to the guides: entry 0 belongs to the first "adj", entry 1 to the
  // second. A preserved token's position is the number of guides before it, so 0, 1 and 2 mean
  // before, between and after.
  g.adjust_list->guide_children = {{xml::OpaqueToken{"<x/>", 0}}, {}};
  g.adjust_list->preserved = {{"<before/>", 0}, {"<between/>", 1}, {"<after/>", 2}};

  ASSERT_TRUE(set_adjust_value(g, "adj", 25000));
  // Setting the same name again replaces the value of the first match; the duplicate guide keeps
  // its 1 and nothing is appended.
  ASSERT_TRUE(set_adjust_value(g, "adj", 30000));
  ASSERT_EQ(g.adjust_list->guides.size(), 2u);
  EXPECT_EQ(g.adjust_list->guides[0].operands, std::vector{GuideOperand::literal(30000)});
  EXPECT_EQ(g.adjust_list->guides[1].operands, std::vector{GuideOperand::literal(1)});
  EXPECT_EQ(g.adjust_list->guide_children[0].size(), 1u);

  // An unknown name appends a guide, and the children list must grow with it to stay parallel. The
  // token at position 2, the old end, moves to 3.
  ASSERT_TRUE(set_adjust_value(g, "adj2", -5));
  ASSERT_EQ(g.adjust_list->guides.size(), 3u);
  EXPECT_EQ(g.adjust_list->guides[2].name, "adj2");
  EXPECT_EQ(g.adjust_list->guide_children.size(), 3u);
  // Content after the last guide still follows it; earlier content stays.
  EXPECT_EQ(g.adjust_list->preserved[0].position, 0u);
  EXPECT_EQ(g.adjust_list->preserved[1].position, 1u);
  EXPECT_EQ(g.adjust_list->preserved[2].position, 3u);

  PresetGeometry bare;
  bare.preset = "rect";
  // A refused value must leave the geometry untouched, so not even an empty adjust list may
  // appear.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    auto r = set_adjust_value(bare, "adj", bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_geometry_error(r.error()), "non-finite value: adj");
    EXPECT_FALSE(bare.adjust_list);
  }
  // A finite value creates the missing list on demand.
  ASSERT_TRUE(set_adjust_value(bare, "adj3", 7));
  ASSERT_TRUE(bare.adjust_list);
  EXPECT_EQ(bare.adjust_list->guides.size(), 1u);
}

}  // namespace
}  // namespace quarn::dml
