// Strokes, line ends, shadows and evaluated geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "dml/geometry_reader.hh"
#include "dml/line.hh"
#include "scene/geometry.hh"
#include "scene/stroke.hh"
#include "scene_fixture.hh"

namespace quarn::scene {
namespace {

using testing::Deck;

// The value starts with a space because it is spliced straight after a tag name, as in "<a:ln" or
// "<a:custGeom". Without the space the tag name and the attribute would run together and the XML
// would not parse.
constexpr const char* kStrokeGeometryA = R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

// Wraps the attributes and child elements in one a:ln and parses it. `attributes` lands right
// after the namespace declaration, so a non-empty value must begin with its own space. A parse
// failure is recorded against `inner`, and a default line is returned so that the caller has a
// value to go on with.
dml::LineProperties line_of(const std::string& inner, const std::string& attributes = "") {
  auto l = dml::read_line_properties(std::string("<a:ln") + kStrokeGeometryA + attributes + ">" + inner + "</a:ln>", {});
  EXPECT_TRUE(l) << inner;
  return l ? *l : dml::LineProperties{};
}

// Flattens each resolved stroke into one string, so a mismatch shows width, cap, join and dashes
// together. Widths are given in EMU, 12700 to the point, so 25400 reads as w2. Dash lengths scale
// with the width: sysDash at 2 points gives 6,2, and a custom dash of 100000 with a space of
// 50000, meaning 100% and 50% of the width, gives 2,1.
TEST(Stroke, WidthDashesCapsAndJoins) {
  const std::string solid = R"(<a:solidFill><a:srgbClr val="000000"/></a:solidFill>)";
  struct Case {
    std::string attributes, inner;
    std::string expected;
  };
  const Case cases[] = {
      {"", solid, "w1 cap0 join0 solid"},
      {R"( w="25400" cap="rnd")", solid + R"(<a:prstDash val="sysDash"/><a:bevel/>)", "w2 cap1 join2 6,2"},
      {R"( w="12700" cap="sq")", solid + R"(<a:prstDash val="lgDashDotDot"/><a:round/>)", "w1 cap2 join1 8,3,1,3,1,3"},
      {R"( w="25400")", solid + R"(<a:prstDash val="solid"/>)", "w2 cap0 join0 solid"},
      {R"( w="25400")", solid + R"(<a:custDash><a:ds d="100000" sp="50000"/></a:custDash>)", "w2 cap0 join0 2,1"},
      {R"( w="25400")", "", "none"},
      {R"( w="25400")", "<a:noFill/>", "none"},
  };
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  for (const Case& c : cases) {
    // The result has two layers: the outer one tells failure from success, the inner one is empty
    // when nothing is to be drawn. A line with no fill element and one with noFill both succeed
    // with an empty stroke, hence "none" in the table rather than an error.
    auto stroke = resolve_stroke(*deck->context, line_of(c.inner, c.attributes), 10, 10);
    ASSERT_TRUE(stroke);
    std::string got = "none";
    if (*stroke) {
      const SceneStroke& s = **stroke;
      // The cast drops any fraction, so 1.9 would also print as w1. The widths given explicitly in
      // the table are whole points for that reason; the row without a width shows just the integer
      // part of the default.
      got = "w" + std::to_string(static_cast<int>(s.width)) + " cap" + std::to_string(s.cap) + " join" +
            std::to_string(s.join) + " ";
      // An explicit prstDash of "solid" must leave `dashes` unset, just like a line with no dash
      // element.
      if (!s.dashes) {
        got += "solid";
      } else {
        for (std::size_t i = 0; i < s.dashes->size(); ++i)
          got += (i ? "," : "") + std::to_string(static_cast<int>((*s.dashes)[i]));
      }
    }
    EXPECT_EQ(got, c.expected) << c.attributes << c.inner;
  }
}

// The numbers in SceneLineEnd are the end's type, its width and its length. Sizes run sm 0, medium
// 1, lg 2, and an omitted w or len counts as medium, so a bare arrow gives {4, 1, 1}. The triangle
// and oval cases use opposite sizes for w and len so that swapping the two would show.
TEST(Stroke, LineEndsAndShadows) {
  struct EndCase {
    std::string inner;
    std::optional<SceneLineEnd> head, tail;
  };
  // Type "none" must give no end at all, even when a width comes with it.
  const EndCase ends[] = {
      {R"(<a:headEnd type="arrow"/>)", SceneLineEnd{4, 1, 1}, std::nullopt},
      {R"(<a:tailEnd type="none" w="lg"/>)", std::nullopt, std::nullopt},
      {R"(<a:headEnd type="triangle" w="sm" len="lg"/><a:tailEnd type="oval" w="lg" len="sm"/>)",
       SceneLineEnd{0, 0, 2}, SceneLineEnd{3, 2, 0}},
  };
  for (const EndCase& c : ends) {
    const SceneLineEnds got = resolve_line_ends(line_of(c.inner));
    EXPECT_EQ(got.head, c.head) << c.inner;
    EXPECT_EQ(got.tail, c.tail) << c.inner;
  }
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  struct ShadowCase {
    dml::OuterShadow shadow;
    double dx, dy, blur;
    dml::Rgba colour;
  };
  // Distances are EMU and directions are 60000ths of a degree, clockwise with y pointing down. So
  // 5400000 is 90 degrees and 38100 is 3 points, giving the offset (0, 3); the blur of 25400
  // becomes 2. The scheme colour accent1 has to be looked up through the deck's context.
  dml::OuterShadow down;
  down.dist = 38100;
  down.dir = 5400000;
  down.blur_rad = 25400;
  down.color = dml::Color::named(dml::ColorKind::kScheme, "accent1");
  // Leaves all but the distance at its default, which pins those defaults: direction 0 points
  // right, there is no blur, and the colour is opaque black.
  dml::OuterShadow right;
  right.dist = 12700;
  const ShadowCase shadows[] = {
      {down, 0, 3, 2, dml::Rgba{0x44 / 255.0, 0x72 / 255.0, 0xC4 / 255.0, 1}},
      {right, 1, 0, 0, dml::Rgba{0, 0, 0, 1}},
  };
  for (const ShadowCase& c : shadows) {
    auto s = resolve_outer_shadow(*deck->context, c.shadow);
    ASSERT_TRUE(s);
    // Offsets come from a sine and cosine, and the cosine of 90 degrees is not exactly zero in
    // floating point, so these two checks need a tolerance.
    EXPECT_NEAR(s->offset_x, c.dx, 1e-12);
    EXPECT_NEAR(s->offset_y, c.dy, 1e-12);
    EXPECT_EQ(s->blur, c.blur);
    EXPECT_EQ(s->colour, c.colour);
  }
  // phClr stands for a colour handed in by whatever refers to the style. None is handed in here,
  // so resolving must fail instead of falling back to a default colour.
  dml::OuterShadow bad;
  bad.color = dml::Color::named(dml::ColorKind::kScheme, "phClr");
  EXPECT_FALSE(resolve_outer_shadow(*deck->context, bad));
}

// Parses the children of a custGeom in the same way as `line_of`: a failure is recorded and an
// empty geometry returned. Parsing does not look guide names up, so a path that names an undefined
// guide still passes through here.
dml::CustomGeometry custom(const std::string& inner) {
  auto g = dml::read_custom_geometry(std::string("<a:custGeom") + kStrokeGeometryA + ">" + inner + "</a:custGeom>");
  EXPECT_TRUE(g) << inner;
  return g ? *g : dml::CustomGeometry{};
}

TEST(SceneGeometry, CustomPathsScaleToTheShape) {
  const auto g = custom(
      R"(<a:avLst/><a:gdLst/><a:rect l="0" t="0" r="r" b="b"/><a:pathLst><a:path w="100" h="50">)"
      R"(<a:moveTo><a:pt x="10" y="10"/></a:moveTo><a:lnTo><a:pt x="100" y="50"/></a:lnTo><a:close/></a:path></a:pathLst>)");
  auto out = evaluate_custom_geometry(g, 200, 200);
  // The streamed message is evaluated on failure alone, so calling `error()` here never touches a
  // result that holds a value.
  ASSERT_TRUE(out) << describe_style_error(out.error());
  ASSERT_EQ(out->paths.size(), 1u);
  const auto& seg = out->paths[0].segments;
  // The close command counts as a segment of its own, after the move and the line.
  ASSERT_EQ(seg.size(), 3u);
  EXPECT_EQ(seg[0].points[0], (dml::ScenePoint{20, 40})) << "x doubles, y quadruples";
  EXPECT_EQ(seg[1].points[0], (dml::ScenePoint{200, 200}));
  ASSERT_TRUE(out->text_rectangle);
  // The text rectangle is stated in the shape's guides, not in the path's 100 by 50 space.
  // Applying the path's scale to it as well would turn r into 400.
  EXPECT_EQ(*out->text_rectangle, (std::array<double, 4>{0, 0, 200, 200}));
  // Without w and h the coordinates are the shape's own EMU, guides too:
  // drawn at the shape's size, or at its size in a group that scales it.
  const auto plain = custom(
      R"(<a:rect l="0" t="0" r="r" b="vc"/><a:pathLst><a:path><a:moveTo><a:pt x="1270000" y="635000"/></a:moveTo>)"
      R"(<a:lnTo><a:pt x="r" y="b"/></a:lnTo></a:path></a:pathLst>)");
  auto unscaled = evaluate_custom_geometry(plain, 200, 200);
  ASSERT_TRUE(unscaled) << describe_style_error(unscaled.error());
  // 1270000 and 635000 EMU divided by 12700 give 100 and 50 points.
  EXPECT_EQ(unscaled->paths[0].segments[0].points[0], (dml::ScenePoint{100, 50}));
  EXPECT_EQ(unscaled->paths[0].segments[1].points[0], (dml::ScenePoint{200, 200}));
  // The bottom was given as vc, the vertical centre, so it lands at half of 200.
  EXPECT_EQ(*unscaled->text_rectangle, (std::array<double, 4>{0, 0, 200, 100}));
  // The last argument is the shape's own size in EMU, 200 by 200 points, while it is drawn at 100
  // by 50. Points therefore scale by 0.5 and 0.25: (100, 50) becomes (50, 12.5), and the r, b
  // corner lands on the drawn corner (100, 50).
  auto grouped = evaluate_custom_geometry(plain, 100, 50, std::array<double, 2>{2540000, 2540000});
  ASSERT_TRUE(grouped);
  EXPECT_EQ(grouped->paths[0].segments[0].points[0], (dml::ScenePoint{50, 12.5}));
  EXPECT_EQ(grouped->paths[0].segments[1].points[0], (dml::ScenePoint{100, 50}));
  // A guide that names nothing fails with the custom geometry subject.
  const auto broken = custom(R"(<a:pathLst><a:path><a:moveTo><a:pt x="nothing" y="0"/></a:moveTo></a:path></a:pathLst>)");
  auto failed = evaluate_custom_geometry(broken, 10, 10);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(describe_style_error(failed.error()).starts_with("cannot resolve custom geometry to a concrete value: "))
      << describe_style_error(failed.error());
}

TEST(SceneGeometry, PresetsUseTheirDefinitionsAndAdjustments) {
  // `with_list` separates a preset with no adjustment list from one whose list is present but
  // empty, two inputs that must both keep the preset's defaults.
  auto preset = [](const std::string& name, std::vector<std::pair<std::string, std::string>> adjust = {},
                   bool with_list = true) {
    dml::PresetGeometry g;
    g.preset = name;
    if (with_list) {
      g.adjust_list.emplace();
      for (auto& [n, f] : adjust) {
        dml::GeometryGuide guide;
        guide.name = n;
        // Formulas are turned into guides by the real reader: the guide is wrapped in a throwaway
        // custom geometry and its first adjustment is taken out again.
        auto parsed = dml::read_custom_geometry(std::string("<a:custGeom") + kStrokeGeometryA + "><a:avLst><a:gd name=\"" + n +
                                                "\" fmla=\"" + f + "\"/></a:avLst><a:pathLst/></a:custGeom>");
        EXPECT_TRUE(parsed);
        g.adjust_list->guides.push_back(parsed->adjust_guides->guides[0]);
      }
    }
    return g;
  };
  // The rectangle's corners scale to the shape; its text rectangle is the box.
  auto rect = evaluate_preset_geometry(preset("rect"), 40, 30);
  ASSERT_TRUE(rect);
  const auto& g = std::get<SceneGeometry>(*rect);
  ASSERT_EQ(g.paths.size(), 1u);
  // Segment 2 is the third point of the outline, the corner opposite the origin, so it carries
  // both the width and the height.
  EXPECT_EQ(g.paths[0].segments[2].points[0], (dml::ScenePoint{40, 30}));
  EXPECT_EQ(*g.text_rectangle, (std::array<double, 4>{0, 0, 40, 30}));
  // An adjustment replaces only the default of its own name: a rounded
  // rectangle's first curve starts further in with a larger radius.
  auto corner_x = [&](const dml::PresetGeometry& p) {
    auto r = evaluate_preset_geometry(p, 100, 100);
    EXPECT_TRUE(r);
    // The y of the outline's first point equals the corner radius, which is why the checks below
    // read y.
    return std::get<SceneGeometry>(*r).paths[0].segments[0].points[0];
  };
  const auto by_default = corner_x(preset("roundRect", {}, false));
  const auto adjusted = corner_x(preset("roundRect", {{"adj", "val 50000"}}));
  // The default adjustment of 16667 is in 100000ths of the shorter side, so on a 100 point square
  // the radius is 16.667; 50000 gives 50.
  EXPECT_NEAR(by_default.y, 100 * 16667 / 100000.0, 1e-9);
  EXPECT_NEAR(adjusted.y, 50, 1e-9);
  // An adjustment the preset does not define fails; an unknown name has no definition.
  auto unknown_adjust = evaluate_preset_geometry(preset("rect", {{"nope", "val 1"}}), 10, 10);
  ASSERT_FALSE(unknown_adjust);
  EXPECT_NE(describe_style_error(unknown_adjust.error()).find("preset geometry"), std::string::npos);
  auto none = evaluate_preset_geometry(preset("noSuchShape"), 10, 10);
  // An unknown preset name counts as success holding `NoDefinition`, unlike an unknown adjustment,
  // which is an error. Callers have to check which alternative they got before reading a geometry.
  ASSERT_TRUE(none);
  EXPECT_TRUE(std::holds_alternative<NoDefinition>(*none));
}

TEST(SceneGeometry, EachPathKeepsTheFillAndLineItAsksFor) {
  // A can: its body filled, unstroked; its lit top unstroked; its outline
  // stroked, unfilled. A rectangle's single path leaves the list empty.
  dml::PresetGeometry can;
  can.preset = "can";
  auto evaluated = evaluate_preset_geometry(can, 40, 80);
  ASSERT_TRUE(evaluated);
  const auto& g = std::get<SceneGeometry>(*evaluated);
  ASSERT_EQ(g.paths.size(), 3u);
  // `paints` runs parallel to `paths`, one entry per path in drawing order; the flag says whether
  // that path is stroked.
  EXPECT_EQ(g.paints, (std::vector<PathPaint>{{PathFill::Normal, false}, {PathFill::Lighten, false},
                                              {PathFill::None, true}}));
  dml::PresetGeometry rect;
  rect.preset = "rect";
  EXPECT_TRUE(std::get<SceneGeometry>(*evaluate_preset_geometry(rect, 10, 10)).paints.empty());

  // Shading moves every colour of the fill, its alpha kept; None has no fill.
  const dml::Rgba blue{0.4, 0.6, 0.8, 0.5};
  dml::LinearGradientPaint gradient;
  gradient.stops = {{blue, 0}, {{1, 1, 1, 1}, 1}};
  const auto darker = path_fill_paint(gradient, PathFill::Darken);
  ASSERT_TRUE(darker);
  const auto& stops = std::get<dml::LinearGradientPaint>(*darker).stops;
  // Darken multiplies each colour component by 0.6: 0.4 becomes 0.24, 0.8 becomes 0.48, and the
  // white stop's 1 becomes 0.6.
  EXPECT_NEAR(stops[0].color.red, 0.24, 1e-12);
  EXPECT_NEAR(stops[0].color.blue, 0.48, 1e-12);
  EXPECT_EQ(stops[0].color.alpha, 0.5);
  EXPECT_NEAR(stops[1].color.green, 0.6, 1e-12);
  const auto lighter = path_fill_paint(dml::SolidPaint{blue}, PathFill::LightenLess);
  // LightenLess moves the component a fifth of the way to white: 0.4 + 0.2 * (1 - 0.4) = 0.52.
  EXPECT_NEAR(std::get<dml::SolidPaint>(*lighter).color.red, 0.52, 1e-12);
  EXPECT_EQ(path_fill_paint(dml::SolidPaint{blue}, PathFill::Normal), dml::Paint(dml::SolidPaint{blue}));
  EXPECT_FALSE(path_fill_paint(dml::SolidPaint{blue}, PathFill::None));
}

TEST(SceneGeometry, AdjustedPresetsAreRememberedByEveryPartOfTheirAdjustments) {
  // Evaluated presets are kept by name, size and adjustments. Cases in one
  // group mean the same outline; cases in different groups differ, so a
  // remembered outline served under the wrong key shows as a wrong
  // equality. Each size is walked forwards and backwards, so any pair of
  // cases meets in both orders.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> adjust;
    bool with_list;
    // Expected identity of the outline: two cases must compare equal exactly when their groups
    // match. A new case needs a fresh number unless it really draws the same shape.
    int group;
  };
  // The callout rows swap values between adj1 and adj2, then swap just the order of the list. The
  // first must change the outline and the second must not, so names have to stay tied to their
  // values. The formula row works out as 1 * 50000 / 2 = 25000, the same as the row before it.
  const std::vector<Case> cases = {
      {"roundRect", {}, false, 0},
      {"roundRect", {}, true, 0},  // an empty list keeps the defaults
      {"roundRect", {{"adj", "val 50000"}}, true, 1},
      {"roundRect", {{"adj", "val 25000"}}, true, 2},
      {"roundRect", {{"adj", "*/ 1 50000 2"}}, true, 2},  // another formula, the same value
      {"snipRoundRect", {{"adj1", "val 25000"}}, true, 3},  // another preset, the same adjustment
      {"wedgeRectCallout", {{"adj1", "val -40000"}, {"adj2", "val 70000"}}, true, 4},
      {"wedgeRectCallout", {{"adj1", "val 70000"}, {"adj2", "val -40000"}}, true, 5},
      {"wedgeRectCallout", {{"adj2", "val 70000"}, {"adj1", "val -40000"}}, true, 4},
      {"wedgeRectCallout", {{"adj2", "val 0"}}, true, 6},
  };
  auto geometry_of = [](const Case& c) {
    dml::PresetGeometry g;
    g.preset = c.name;
    if (c.with_list) {
      g.adjust_list.emplace();
      for (const auto& [n, f] : c.adjust) {
        auto parsed = dml::read_custom_geometry(std::string("<a:custGeom") + kStrokeGeometryA + "><a:avLst><a:gd name=\"" + n +
                                                "\" fmla=\"" + f + "\"/></a:avLst><a:pathLst/></a:custGeom>");
        EXPECT_TRUE(parsed) << f;
        if (parsed) g.adjust_list->guides.push_back(parsed->adjust_guides->guides[0]);
      }
    }
    return g;
  };
  for (const auto& [w, h] : {std::pair{173.25, 91.5}, std::pair{91.5, 173.25}}) {
    for (bool backwards : {false, true}) {
      std::vector<SceneGeometry> outlines(cases.size());
      for (size_t k = 0; k < cases.size(); ++k) {
        // Results are stored by case index, not by visiting order, so the comparisons below stay
        // the same in both directions. With ten cases the backwards walk starts at index 9.
        const size_t i = backwards ? cases.size() - 1 - k : k;
        auto evaluated = evaluate_preset_geometry(geometry_of(cases[i]), w, h);
        ASSERT_TRUE(evaluated) << cases[i].name;
        ASSERT_TRUE(std::holds_alternative<SceneGeometry>(*evaluated));
        // Takes a copy, so the comparisons below work on the outline as it was returned at this
        // point in the walk.
        outlines[i] = std::get<SceneGeometry>(*evaluated);
        // Asked again, the remembered outline is the one just made.
        auto again = evaluate_preset_geometry(geometry_of(cases[i]), w, h);
        ASSERT_TRUE(again);
        EXPECT_EQ(std::get<SceneGeometry>(*again), outlines[i]) << i;
      }
      for (size_t i = 0; i < cases.size(); ++i) {
        for (size_t j = i + 1; j < cases.size(); ++j) {
          // Checks both ways at once: outlines of one group must be equal, and those of different
          // groups must differ.
          EXPECT_EQ(outlines[i] == outlines[j], cases[i].group == cases[j].group)
              << "cases " << i << " and " << j << " at " << w << " x " << h << (backwards ? " backwards" : "");
        }
      }
      // The largest radius rounds the shorter side's whole half.
      EXPECT_NEAR(outlines[2].paths[0].segments[0].points[0].y, std::min(w, h) / 2, 1e-9);
    }
  }
  // A failing adjustment is not remembered as a success.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second attempt repeats the very same request, so anything kept from the first failure
    // would surface here. The group number plays no part in this call.
    EXPECT_FALSE(evaluate_preset_geometry(geometry_of({"rect", {{"nope", "val 1"}}, true, 0}), 10, 10));
  }
}

}  // namespace
}  // namespace quarn::scene
