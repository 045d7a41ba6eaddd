/*
 * Checks where connection sites land on a shape, from preset name and size down to a single
 * coordinate. Preset lookups return a result that may be an error, no definition, or a list of
 * sites, and the tests keep these three apart. The lower-level tests parse definition XML and
 * resolve coordinates against a map of guide values.
 */
#include "dml/connection_sites.hh"

#include <gtest/gtest.h>

#include <cmath>

#include "dml/preset_catalogue.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {
namespace {

// The name is not checked here, so an unknown preset shows up only when its sites are asked for.
PresetGeometry preset(const char* name) {
  PresetGeometry g;
  g.preset = name;
  return g;
}

// Unwraps both layers, the error and the optional. Either one missing records a failure and gives
// an empty list, as a function with a return value cannot use the ASSERT macros.
std::vector<ScenePoint> sites_of(const PresetGeometry& g, double w, double h) {
  auto r = preset_connection_sites(g, w, h);
  EXPECT_TRUE(r) << fmt_geometry_error(r.error());
  EXPECT_TRUE(r && *r);
  return r && *r ? **r : std::vector<ScenePoint>{};
}

TEST(ConnectionSites, RectangleSitesInDefinitionOrder) {
  EXPECT_EQ(sites_of(preset("rect"), 200, 100),
            (std::vector<ScenePoint>{{100, 0}, {0, 50}, {100, 100}, {200, 50}}));
  // Zero size is valid: the four sites remain and fall together at the origin.
  EXPECT_EQ(sites_of(preset("rect"), 0, 0), (std::vector<ScenePoint>(4, ScenePoint{0, 0})));
}

TEST(ConnectionSites, AbsentEmptyAndAdjusted) {
  auto unknown = preset_connection_sites(preset("notAShape"), 10, 10);
  ASSERT_TRUE(unknown);
  // An unknown preset is a success holding no list, unlike bentConnector3 below, which has a list
  // with nothing in it.
  EXPECT_FALSE(*unknown);
  EXPECT_TRUE(sites_of(preset("bentConnector3"), 10, 10).empty());

  // downArrow's left site sits on y1 = b - ss * adj2 / 100000.
  auto arrow = *new_preset_geometry("downArrow");
  // ss is the shorter side, 100, so y is 100 - 100 * 50000 / 100000 = 50; with adj2 at 20000 it
  // becomes 100 - 20 = 80.
  EXPECT_EQ(sites_of(arrow, 200, 100)[1], (ScenePoint{0, 50}));
  ASSERT_TRUE(set_adjust_value(arrow, "adj2", 20000));
  EXPECT_EQ(sites_of(arrow, 200, 100)[1], (ScenePoint{0, 80}));

  // Setting an unknown adjust name succeeds; the error comes when the sites are computed.
  ASSERT_TRUE(set_adjust_value(arrow, "adj9", 1));
  auto bad = preset_connection_sites(arrow, 200, 100);
  ASSERT_FALSE(bad);
  EXPECT_EQ(fmt_geometry_error(bad.error()), "unknown adjust override: adj9");

  auto nan_size = preset_connection_sites(preset("rect"), 1, std::nan(""));
  ASSERT_FALSE(nan_size);
  EXPECT_EQ(fmt_geometry_error(nan_size.error()), "non-finite value: shape height");
}

TEST(ConnectionSites, CountsOnlyDrawingMlSitesInsideTheList) {
  const std::string text =
      "<d:custGeom xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:o=\"urn:other\"><d:pos x=\"9\" y=\"9\"/><d:cxnLst>"
      "<d:cxn ang=\"0\"><d:pos x=\"1\" y=\"2\"/></d:cxn>"
      "<d:cxn><o:pos x=\"8\" y=\"8\"/><d:pos x=\"7\" y=\"7\"></d:pos></d:cxn>"
      "<x:cxn xmlns:x=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><x:pos x=\"3\" y=\"hc\"/></x:cxn>"
      "</d:cxnLst><d:cxnLst><d:cxn><d:pos x=\"6\" y=\"6\"/></d:cxn></d:cxnLst></d:custGeom>";
  // Namespaces are matched by URI, so the x prefix counts and o does not. The pos before the list
  // and the second cxnLst add nothing, and hc resolves to 4, giving {3, 4}.
  auto sites = definition_connection_sites(text, GuideValueMap{{"hc", 4}});
  ASSERT_TRUE(sites) << fmt_geometry_error(sites.error());
  EXPECT_EQ(*sites, (std::vector<ScenePoint>{{1, 2}, {3, 4}}));
}

TEST(ConnectionSites, ResolvesSiteCoordinates) {
  GuideValueMap map{{"hc", 5}};
  struct Case {
    const char* tag;
    std::optional<double> x;  // none: error
    const char* message;
  };
  // A coordinate is a number or a guide name. 1e400 is too large for a double and is reported as
  // non-finite, not looked up as a guide; vc fails because the map holds only hc.
  const Case cases[] = {
      {"<a:pos x=\"hc\" y=\"1\"/>", 5, ""},
      {"<a:pos x=\"-2.5\" y=\"1\"/>", -2.5, ""},
      {"<a:pos y=\"1\"/>", std::nullopt, "DrawingML pos requires @x"},
      {"<a:pos x=\"\"/>", std::nullopt, "empty guide operand"},
      {"<a:pos x=\"1e400\"/>", std::nullopt, "non-finite value: 1e400"},
      {"<a:pos x=\"vc\"/>", std::nullopt, "unknown guide: vc"},
  };
  for (const auto& c : cases) {
    auto tag = xml::parse_start_tag(c.tag);
    ASSERT_TRUE(tag);
    auto got = resolve_site_coordinate(*tag, "x", map);
    ASSERT_EQ(got.has_value(), c.x.has_value()) << c.tag;
    if (c.x) {
      EXPECT_EQ(*got, *c.x);
    } else {
      EXPECT_EQ(fmt_geometry_error(got.error()), c.message);
    }
  }
}

}  // namespace
}  // namespace quarn::dml
