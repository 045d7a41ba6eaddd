/*
 * Builds drawable paths from preset and custom geometries and checks their points, their errors
 * and their limits. Small helpers assemble custGeom text, which goes through the geometry reader
 * and then the path builder, so most tests cover guide evaluation as well as drawing. Presets are
 * run at several sizes and compared with their own guides or with a mirrored twin. Angles are in
 * 60000ths of a degree, so 5400000 is a quarter turn, and y grows downwards.
 */
#include "dml/path_builder.hh"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dml/connection_sites.hh"
#include "dml/geometry_reader.hh"
#include "dml/preset_catalogue.hh"

namespace quarn::dml {
namespace {

const std::string kPathBuilderOpen =
    "<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";

// On a read failure the error is recorded and an empty geometry returned, so the caller goes on
// without touching a missing value; its later failures then follow from this first one.
CustomGeometry path_builder_custom(const std::string& body) {
  auto g = read_custom_geometry(kPathBuilderOpen + body + "</a:custGeom>");
  EXPECT_TRUE(g) << fmt_geometry_error(g.error());
  return g ? *g : CustomGeometry{};
}

// The attributes are pasted straight behind the tag name and so must start with a space. Guides go
// ahead of the path list, and may hold an avLst, a gdLst or both.
CustomGeometry one_path(const std::string& commands, const std::string& attrs = "",
                        const std::string& guides = "") {
  return path_builder_custom(guides + "<a:pathLst><a:path" + attrs + ">" + commands + "</a:path></a:pathLst>");
}

// Uses one size for both spaces: the first pair of numbers is the space of the paths, the second
// that of the text rectangle.
GeometryResult<EvaluatedGeometry> build(const CustomGeometry& g, double w = 200, double h = 100) {
  return build_geometry_path(g, {}, w, h, w, h);
}

// Coordinates are passed as text so that a guide name such as w or hd2 can stand where a number
// can.
std::string pt(const char* x, const char* y) {
  return std::string("<a:pt x=\"") + x + "\" y=\"" + y + "\"/>";
}
std::string move(const char* x, const char* y) { return "<a:moveTo>" + pt(x, y) + "</a:moveTo>"; }
std::string line(const char* x, const char* y) { return "<a:lnTo>" + pt(x, y) + "</a:lnTo>"; }
std::string arc(const std::string& wr, const std::string& hr, const std::string& st,
                const std::string& sw) {
  return "<a:arcTo wR=\"" + wr + "\" hR=\"" + hr + "\" stAng=\"" + st + "\" swAng=\"" + sw + "\"/>";
}

// A cubic keeps its two control points first and its end third; a move or a line has its one point
// first.
ScenePoint end_point(const ScenePathSegment& s) {
  return s.kind == ScenePathSegmentKind::CubicTo ? s.points[2] : s.points[0];
}

void expect_near(ScenePoint got, ScenePoint want, double tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
}

// Every entry of points is tested, whether or not the segment's kind uses it. A failed ASSERT
// leaves this helper but not the test that called it.
void check_drawable(const EvaluatedGeometry& e, size_t paths) {
  ASSERT_EQ(e.paths.size(), paths);
  for (const auto& path : e.paths) {
    for (const auto& s : path.segments) {
      for (const auto& p : s.points) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      }
    }
  }
}

TEST(PathBuilder, EveryPresetDrawsAtEverySizeAndWithEachAdjustmentAtZero) {
  // Fixes the size of the catalogue, so that a preset lost from it cannot go unnoticed by the loop
  // below, which would simply run fewer times.
  ASSERT_EQ(preset_geometry_names().size(), 187u);
  const std::pair<double, double> sizes[] = {{200, 100}, {100, 200}, {1000, 10}, {1, 1}};
  for (auto name : preset_geometry_names()) {
    SCOPED_TRACE(std::string(name));
    auto definition = read_custom_geometry(*preset_geometry_definition(name));
    ASSERT_TRUE(definition) << fmt_geometry_error(definition.error());
    const size_t paths = definition->path_list.paths.size();
    auto shape = new_preset_geometry(name);
    ASSERT_TRUE(shape);
    for (auto [w, h] : sizes) {
      auto e = build_preset_geometry_path(*shape, w, h);
      ASSERT_TRUE(e) << w << "x" << h << ": " << fmt_geometry_error(e.error());
      // Two layers: the result says whether evaluation worked, and the optional inside says
      // whether the preset is known.
      ASSERT_TRUE(*e);
      check_drawable(**e, paths);
      EXPECT_EQ((*e)->text_rectangle.has_value(), definition->text_rectangle.has_value());
      auto sites = preset_connection_sites(*shape, w, h);
      ASSERT_TRUE(sites) << fmt_geometry_error(sites.error());
    }
    if (!definition->adjust_guides) continue;
    for (const auto& adjust : definition->adjust_guides->guides) {
      SCOPED_TRACE(adjust.name);
      // A new copy per adjustment, so that one value is zero while the others keep their defaults.
      auto zeroed = *shape;
      ASSERT_TRUE(set_adjust_value(zeroed, adjust.name, 0));
      for (auto [w, h] : sizes) {
        // Connection sites are left out of this loop: they report a division by zero, where
        // drawing takes the quotient as 0.
        auto e = build_preset_geometry_path(zeroed, w, h);
        ASSERT_TRUE(e) << w << "x" << h << ": " << fmt_geometry_error(e.error());
        check_drawable(**e, paths);
      }
    }
  }
}

// Flipping the down arrow about the middle of its height, y to h - y, must give the up arrow
// segment by segment, along with its text rectangle and connection sites.
TEST(PathBuilder, UpArrowMirrorsDownArrow) {
  for (auto [w, h] : {std::pair{200.0, 100.0}, {100.0, 300.0}}) {
    for (double adj2 : {50000.0, 20000.0, 0.0}) {
      auto down = new_preset_geometry("downArrow");
      auto up = new_preset_geometry("upArrow");
      ASSERT_TRUE(set_adjust_value(*down, "adj2", adj2));
      ASSERT_TRUE(set_adjust_value(*up, "adj2", adj2));
      auto d = build_preset_geometry_path(*down, w, h);
      auto u = build_preset_geometry_path(*up, w, h);
      ASSERT_TRUE(d && u && *d && *u);
      const auto& ds = (*d)->paths.at(0).segments;
      const auto& us = (*u)->paths.at(0).segments;
      ASSERT_EQ(ds.size(), us.size());
      for (size_t i = 0; i < ds.size(); ++i) {
        EXPECT_EQ(us[i].kind, ds[i].kind);
        // A close segment has no point of its own and holds zeros, so its y is expected to be 0
        // and not h.
        expect_near(us[i].points[0], {ds[i].points[0].x, ds[i].kind == ScenePathSegmentKind::Close
                                                             ? 0
                                                             : h - ds[i].points[0].y},
                    1e-9);
      }
      const auto dr = *(*d)->text_rectangle;
      const auto ur = *(*u)->text_rectangle;
      EXPECT_NEAR(ur[0], dr[0], 1e-9);
      // The rectangle is left, top, right, bottom, and a flip swaps the roles of top and bottom:
      // the up arrow's top is h minus the down arrow's bottom.
      EXPECT_NEAR(ur[1], h - dr[3], 1e-9);
      EXPECT_NEAR(ur[2], dr[2], 1e-9);
      EXPECT_NEAR(ur[3], h - dr[1], 1e-9);
      // Sites keep their direction order: top, left, bottom, right.
      auto dsites = preset_connection_sites(*down, w, h);
      auto usites = preset_connection_sites(*up, w, h);
      ASSERT_TRUE(dsites && usites);
      const auto& a = **dsites;
      const auto& b = **usites;
      ASSERT_EQ(b.size(), 4u);
      // Index k is the up arrow's site and the entry is the down arrow's. The top site 0 comes
      // from the bottom site 2 and the other way round, while left and right keep their places.
      const size_t mirrored_from[] = {2, 1, 0, 3};
      for (size_t k = 0; k < 4; ++k) {
        expect_near(b[k], {a[mirrored_from[k]].x, h - a[mirrored_from[k]].y}, 1e-9);
      }
    }
  }
}

TEST(PathBuilder, ArcPresetsEndOnTheirOwnGuidePoints) {
  // chord, pie and arc place the arc's end with their own guides (x2, y2),
  // computed on the ray at the end angle; the arc must land there at any
  // aspect ratio.
  const std::pair<double, double> sizes[] = {{200, 100}, {100, 300}, {1000, 10}, {50, 50}};
  // Start and end angle. The last pair runs from 270 degrees to 30 degrees, so its end is the
  // smaller number and the sweep has to pass through zero.
  const std::pair<double, double> angles[] = {{2700000, 16200000}, {0, 5400000},
                                              {1000000, 20000000}, {16200000, 1800000}};
  for (const char* name : {"chord", "pie", "arc"}) {
    auto definition = read_custom_geometry(*preset_geometry_definition(name));
    ASSERT_TRUE(definition);
    for (auto [w, h] : sizes) {
      for (auto [adj1, adj2] : angles) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h) +
                     " " + std::to_string(adj1) + "," + std::to_string(adj2));
        // The same overrides go to the guide evaluation and to the path builder; otherwise x2 and
        // y2 would describe another arc than the one drawn.
        GuideValueMap overrides{{"adj1", adj1}, {"adj2", adj2}};
        auto guides = evaluate_geometry_guides(*definition, overrides, w, h);
        ASSERT_TRUE(guides);
        auto e = build_geometry_path(*definition, overrides, w, h, w, h);
        ASSERT_TRUE(e) << fmt_geometry_error(e.error());
        const auto& segments = e->paths.at(0).segments;
        ASSERT_EQ(segments[0].kind, ScenePathSegmentKind::MoveTo);
        expect_near(segments[0].points[0], {guides->at("x1"), guides->at("y1")}, 1e-9);
        // The arc runs from segment 1 up to the first segment that is not a cubic.
        size_t last = 1;
        // Looks one segment ahead, so last stops on the arc's final cubic and not on the line or
        // close that may follow it.
        while (last + 1 < segments.size() &&
               segments[last + 1].kind == ScenePathSegmentKind::CubicTo) {
          ++last;
        }
        // Rounding error grows with the shape, so the tolerance follows the longer side: 1e-6 for
        // 1000 by 10.
        expect_near(end_point(segments[last]), {guides->at("x2"), guides->at("y2")},
                    1e-9 * std::max(w, h));
      }
    }
  }
}

TEST(PathBuilder, SplitsArcsIntoQuarterTurns) {
  // The sweep and the number of cubics it needs. One unit over a quarter turn already takes a
  // second cubic, the sign does not change the count, and a sweep of 0 adds nothing.
  const std::pair<const char*, size_t> cases[] = {
      {"5400000", 1}, {"5400001", 2}, {"21600000", 4}, {"-5400000", 1}, {"0", 0},
      {"22118400000", 4096},  // 4096 quarter turns
  };
  for (const auto& [sweep, count] : cases) {
    auto e = build(one_path(move("100", "50") + arc("50", "50", "0", sweep)));
    ASSERT_TRUE(e) << sweep;
    // The extra one is the opening move.
    EXPECT_EQ(e->paths[0].segments.size(), count + 1) << sweep;
  }
  // One unit past 4096 quarter turns would need a cubic more than the limit allows.
  auto too_many = build(one_path(move("100", "50") + arc("50", "50", "0", "22118400001")));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(fmt_geometry_error(too_many.error()), "arc sweep requires too many segments");

  // A quarter circle: control points 4/3 tan(22.5 deg) r along the tangents.
  auto quarter = build(one_path(move("100", "50") + arc("50", "50", "0", "5400000")));
  ASSERT_TRUE(quarter);
  // The arc starts at angle 0 on (100, 50) with radius 50, so its centre is (50, 50) and a quarter
  // turn ends at (50, 100). With k about 27.61 the control points are (100, 77.61) and (77.61,
  // 100).
  const auto& c = quarter->paths[0].segments[1];
  ASSERT_EQ(c.kind, ScenePathSegmentKind::CubicTo);
  const double k = 4.0 / 3.0 * std::tan(3.141592653589793 / 8) * 50;
  expect_near(c.points[0], {100, 50 + k}, 1e-9);
  expect_near(c.points[1], {50 + k, 100}, 1e-9);
  expect_near(c.points[2], {50, 100}, 1e-9);
  EXPECT_NEAR(k / 50, 0.5523, 1e-4);

  // A negative sweep runs the other way, from the same start.
  auto back = build(one_path(move("100", "50") + arc("50", "50", "0", "-5400000")));
  ASSERT_TRUE(back);
  expect_near(end_point(back->paths[0].segments[1]), {50, 0}, 1e-9);
}

TEST(PathBuilder, DegenerateArcsAndDivisions) {
  // Zero radii (a corner of size 0) give a line to the arc's end.
  auto zero = build(one_path(move("10", "20") + arc("0", "0", "cd2", "cd4") + line("30", "40")));
  ASSERT_TRUE(zero) << fmt_geometry_error(zero.error());
  ASSERT_EQ(zero->paths[0].segments.size(), 3u);
  // With both radii 0 the centre and the end coincide with the start, so the line has no length,
  // but the segment is still there.
  EXPECT_EQ(zero->paths[0].segments[1], ScenePathSegment::line_to({10, 20}));
  // One radius of 0 is enough to make the arc a line.
  auto flat = build(one_path(move("10", "20") + arc("0", "10", "cd2", "cd4")));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->paths[0].segments[1].kind, ScenePathSegmentKind::LineTo);

  // A negative radius is refused even when the sweep is 0 and there would be nothing to draw.
  for (const char* radii : {"-1", "-0.5"}) {
    auto negative = build(one_path(move("0", "0") + arc(radii, "5", "0", "0")));
    ASSERT_FALSE(negative);
    EXPECT_EQ(fmt_geometry_error(negative.error()), "arc radii must be positive");
  }

  // A zero divisor draws as 0 ...
  const std::string guides = "<a:gdLst><a:gd name=\"q\" fmla=\"*/ w 1 adjZero\"/></a:gdLst>";
  // The guide q works out as w * 1 / adjZero, and adjZero is 0.
  const std::string av = "<a:avLst><a:gd name=\"adjZero\" fmla=\"val 0\"/></a:avLst>";
  auto drawn = build(one_path(move("q", "q"), "", av + guides));
  ASSERT_TRUE(drawn) << fmt_geometry_error(drawn.error());
  EXPECT_EQ(drawn->paths[0].segments[0], ScenePathSegment::move_to({0, 0}));
  // ... while connection sites report it.
  PresetGeometry right;
  right.preset = "rightArrow";
  // A size of 0 by 0 gives one of the arrow's guides a zero divisor without any adjustment being
  // set.
  auto sites = preset_connection_sites(right, 0, 0);
  ASSERT_FALSE(sites);
  EXPECT_EQ(fmt_geometry_error(sites.error()), "division by zero");
}

TEST(PathBuilder, FollowsTheCurrentPoint) {
  auto no_start = build(one_path(line("0", "0")));
  ASSERT_FALSE(no_start);
  EXPECT_EQ(fmt_geometry_error(no_start.error()), "path command requires a current point");
  // Closing, an arc and a curve each need a point to start from, even when a move comes later in
  // the same path.
  for (const std::string& first : {std::string("<a:close/>"), arc("1", "1", "0", "0"),
                                   "<a:quadBezTo>" + pt("1", "1") + pt("2", "2") + "</a:quadBezTo>"}) {
    auto r = build(one_path(first + move("0", "0")));
    ASSERT_FALSE(r) << first;
    EXPECT_EQ(r.error().kind, GeometryErrorKind::NoCurrentPoint);
  }

  auto only_move = build(one_path(move("w", "h")));
  ASSERT_TRUE(only_move);
  EXPECT_EQ(only_move->paths[0].segments, std::vector{ScenePathSegment::move_to({200, 100})});

  // After close, an arc starts from the subpath's start point.
  auto reopened = build(one_path(move("100", "50") + line("0", "0") + "<a:close/>" +
                                 arc("50", "50", "0", "5400000")));
  ASSERT_TRUE(reopened);
  // From the subpath's start (100, 50) the quarter turn ends at (50, 100). Had the arc gone on
  // from the last line's end (0, 0), it would end at (-50, 50).
  expect_near(end_point(reopened->paths[0].segments.back()), {50, 100}, 1e-9);

  auto unknown = build(one_path(move("0", "nope")));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(fmt_geometry_error(unknown.error()), "unknown guide: nope");
}

// Commands put together in code have not been through the reader, so the builder must check for
// missing points and arc values before using them.
TEST(PathBuilder, RefusesCommandsBuiltWithoutTheirPoints) {
  CustomGeometry g;
  g.path_list.paths.emplace_back();
  auto& commands = g.path_list.paths[0].commands;
  PathCommand empty_move;
  empty_move.kind = PathCommandKind::MoveTo;
  commands.push_back(empty_move);
  auto no_point = build(g);
  ASSERT_FALSE(no_point);
  EXPECT_EQ(fmt_geometry_error(no_point.error()), "DrawingML moveTo requires 1 point children");

  // A valid move replaces the broken one, so that the builder gets as far as the arc.
  commands[0] = PathCommand::move_to({GuideOperand::literal(0), GuideOperand::literal(0), {}});
  PathCommand bare_arc;
  bare_arc.kind = PathCommandKind::ArcTo;
  commands.push_back(bare_arc);
  auto no_arc = build(g);
  ASSERT_FALSE(no_arc);
  EXPECT_EQ(fmt_geometry_error(no_arc.error()), "DrawingML arcTo requires @wR");
}

TEST(PathBuilder, RaisesQuadraticCurvesToCubics) {
  auto e = build(one_path(move("0", "0") + "<a:quadBezTo>" + pt("30", "60") + pt("90", "0") +
                          "</a:quadBezTo>" + line("90", "90")));
  ASSERT_TRUE(e) << fmt_geometry_error(e.error());
  const auto& s = e->paths[0].segments;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].kind, ScenePathSegmentKind::CubicTo);
  // The cubic's control points lie two thirds of the way from each end to the quadratic's control
  // point (30, 60): from (0, 0) that is (20, 40), and from (90, 0) it is (50, 40).
  expect_near(s[1].points[0], {20, 40}, 1e-12);
  expect_near(s[1].points[1], {50, 40}, 1e-12);
  expect_near(s[1].points[2], {90, 0}, 1e-12);
  EXPECT_EQ(s[2], ScenePathSegment::line_to({90, 90}));

  auto short_quad = build(one_path(move("0", "0") + "<a:quadBezTo>" + pt("1", "1") + "</a:quadBezTo>"));
  ASSERT_FALSE(short_quad);
  EXPECT_EQ(fmt_geometry_error(short_quad.error()), "DrawingML quadBezTo requires 2 point children");
}

TEST(PathBuilder, EvaluatesEachPathInItsOwnSpace) {
  const std::string body = "<a:rect l=\"wd2\" t=\"t\" r=\"r\" b=\"hd2\"/><a:pathLst>"
                           "<a:path w=\"100\" h=\"200\">" + move("w", "h") + "</a:path>"
                           "<a:path w=\"0\" h=\"-0\">" + move("w", "h") + "</a:path>"
                           "<a:path>" + move("w", "h") + "</a:path></a:pathLst>";
  const CustomGeometry g = path_builder_custom(body);
  // The shape is 400 by 300 and the text rectangle's space 50 by 60. The first path has its own
  // 100 by 200, while a path size of 0, -0 or none falls back to the shape's.
  auto e = build_geometry_path(g, {}, 400, 300, 50, 60);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->paths[0].segments[0].points[0], (ScenePoint{100, 200}));
  EXPECT_EQ(e->paths[1].segments[0].points[0], (ScenePoint{400, 300}));
  EXPECT_EQ(e->paths[2].segments[0].points[0], (ScenePoint{400, 300}));
  // wd2 and hd2 are halves of 50 and 60 here, not of the shape's size.
  EXPECT_EQ(e->text_rectangle, (std::array<double, 4>{25, 0, 50, 30}));
  EXPECT_EQ(path_coordinate_space(g.path_list.paths[1], 400, 300), (std::pair{400.0, 300.0}));
  // The size comes from the first path's own space, or from the shape when the geometry has no
  // paths.
  EXPECT_EQ(custom_text_rectangle_size(g, 400, 300), (std::pair{100.0, 200.0}));
  EXPECT_EQ(custom_text_rectangle_size(CustomGeometry{}, 400, 300), (std::pair{400.0, 300.0}));

  auto no_rect = build(one_path(move("0", "0")));
  ASSERT_TRUE(no_rect);
  EXPECT_FALSE(no_rect->text_rectangle);

  auto bad_size = build_geometry_path(g, {}, std::nan(""), 1, 1, 1);
  ASSERT_FALSE(bad_size);
  EXPECT_EQ(fmt_geometry_error(bad_size.error()), "non-finite value: shape width");
}

TEST(PathBuilder, BoundsTheSegmentsOfOneGeometry) {
  // 300 arcs of 4096 quarter turns each would be 1.2 million cubics.
  std::string commands = move("100", "50");
  // Each arc is exactly at the limit for one arc and would pass alone, so the refusal has to come
  // from the running total.
  for (int i = 0; i < 300; ++i) commands += arc("50", "50", "0", "22118400000");
  auto e = build(one_path(commands));
  ASSERT_FALSE(e);
  EXPECT_EQ(fmt_geometry_error(e.error()), "arc sweep requires too many segments");
}

// A geometry without guides of its own reads the built-ins from their table
// instead of a seeded map. Every built-in name, unknown names, text
// rectangles, paths in their own spaces and sizes that are not finite give
// what the same geometry gives when a guide of its own (unused) sends it
// through the seeded map.
TEST(PathBuilder, GeometriesWithoutGuidesReadTheBuiltInsAsTheMapDoes) {
  // Flattens a result into one string, error message or points, so that two geometries can be
  // compared whole, failures included.
  auto outcome = [](const GeometryResult<EvaluatedGeometry>& r) {
    if (!r) return "error: " + fmt_geometry_error(r.error());
    std::string out;
    // Numbers are compared by their bits, which tells -0 from 0 and lets a NaN equal the same NaN.
    auto bits = [&](double v) { out += std::to_string(std::bit_cast<std::uint64_t>(v)) + ","; };
    if (r->text_rectangle) {
      out += "rect ";
      for (double v : *r->text_rectangle) bits(v);
    }
    for (const auto& path : r->paths) {
      out += "| path ";
      for (const auto& seg : path.segments) {
        out += std::to_string(int(seg.kind)) + ":";
        for (const auto& p : seg.points) bits(p.x), bits(p.y);
      }
    }
    return out;
  };
  // The size is arbitrary, as the map is used for its names alone.
  auto seeded = seed_builtin_guides(1, 2);
  ASSERT_TRUE(seeded);
  std::vector<std::string> names;
  for (const auto& [name, value] : *seeded) names.push_back(name);
  ASSERT_EQ(names.size(), 39u);
  // Each name once as x and once as y, and as every text rectangle edge.
  std::string commands = move("0", "0");
  std::string rects;
  for (size_t i = 0; i < names.size(); ++i) {
    // Shifting by 7 modulo 39 pairs every name with a different one and uses each exactly once as
    // a partner.
    const std::string& other = names[(i + 7) % names.size()];
    commands += line(names[i].c_str(), other.c_str());
    commands += arc(names[i], other, "cd4", names[(i + 3) % names.size()] == "l" ? "cd8" : "cd2");
  }
  commands += "<a:close/>";
  struct Case { std::string name, rect, path_attrs, commands; double w, h; };
  const Case cases[] = {
      {"every name", R"(<a:rect l="l" t="t" r="r" b="b"/>)", "", commands, 200, 100},
      {"every name, square", R"(<a:rect l="wd3" t="hd5" r="ssd16" b="3cd8"/>)", "", commands, 64, 64},
      {"zero size", R"(<a:rect l="ls" t="ss" r="hc" b="vc"/>)", "", commands, 0, 0},
      {"negative zero and negative", R"(<a:rect l="w" t="h" r="wd32" b="hd10"/>)", "", commands, -0.0, -7},
      {"own path space", R"(<a:rect l="w" t="h" r="r" b="b"/>)", R"( w="1000" h="30")", commands, 200, 100},
      {"unknown in a point", "", "", move("0", "0") + line("wd7", "t"), 10, 10},
      {"unknown in y", "", "", move("W", "h"), 10, 10},
      {"unknown in the rectangle", R"(<a:rect l="l" t="t" r="r" b="hd12"/>)", "", move("w", "h"), 10, 10},
      {"unknown arc radius", "", "", move("0", "0") + arc("ssd64", "h", "0", "cd4"), 10, 10},
      {"width not finite", "", "", move("w", "h"), std::nan(""), 10},
      {"height not finite", "", "", move("w", "h"), 10, std::numeric_limits<double>::infinity()},
      {"no path, rectangle only", R"(<a:rect l="hc" t="vc" r="r" b="b"/>)", "", "", 30, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string paths = c.commands.empty() && c.path_attrs.empty()
                                  ? "<a:pathLst/>"
                                  : "<a:pathLst><a:path" + c.path_attrs + ">" + c.commands + "</a:path></a:pathLst>";
    const std::string tail = c.rect + paths;
    // Guide lists that are absent and lists that are present but empty must both count as having
    // no guides.
    const std::string variants[] = {
        tail,
        "<a:avLst/><a:gdLst/>" + tail,
    };
    const auto mapped = path_builder_custom(R"(<a:avLst/><a:gdLst><a:gd name="unused" fmla="val 5"/></a:gdLst>)" + tail);
    const std::string want = outcome(build_geometry_path(mapped, {}, c.w, c.h, c.w, c.h));
    for (const auto& v : variants) EXPECT_EQ(outcome(build_geometry_path(path_builder_custom(v), {}, c.w, c.h, c.w, c.h)), want);
    // A text rectangle in another space than the path's.
    const auto other = build_geometry_path(mapped, {}, c.w, c.h, 300, 9);
    // Gives the text rectangle a space of 300 by 9, so that values worked out for the path's space
    // cannot be reused for it unnoticed.
    EXPECT_EQ(outcome(build_geometry_path(path_builder_custom(tail), {}, c.w, c.h, 300, 9)), outcome(other));
  }
  // Overrides still need guides to name, with or without the table.
  EXPECT_EQ(outcome(build_geometry_path(one_path(move("w", "h")), {{"adj", 1}}, 10, 10, 10, 10)),
            "error: " + fmt_geometry_error(GeometryError::unknown_adjust_override("adj")));
}

TEST(PathBuilder, RectanglePath) {
  EXPECT_EQ(rectangle_path(10, 20, 30, 40),
            (ScenePath{{ScenePathSegment::move_to({10, 20}), ScenePathSegment::line_to({40, 20}),
                        ScenePathSegment::line_to({40, 60}), ScenePathSegment::line_to({10, 60}),
                        ScenePathSegment::close()},
                       FillRule::NonZero}));
}

TEST(PathBuilder, UnknownPresetsAndOverrides) {
  PresetGeometry unknown;
  unknown.preset = "Rect";
  // Preset names are case-sensitive, and an unknown one is a success holding no geometry, not an
  // error.
  auto none = build_preset_geometry_path(unknown, 10, 10);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // A shape's own adjust formula that divides by zero still draws.
  auto own = read_preset_geometry("<a:prstGeom prst=\"roundRect\"><a:avLst>"
                                  "<a:gd name=\"adj\" fmla=\"*/ 1 1 0\"/></a:avLst></a:prstGeom>");
  ASSERT_TRUE(own);
  EXPECT_TRUE(build_preset_geometry_path(*own, 10, 10));
  // The same division by zero that drawing lets through is an error for the connection sites.
  EXPECT_FALSE(preset_connection_sites(*own, 10, 10));

  auto round = new_preset_geometry("round2SameRect");
  // Setting an adjustment the preset does not define succeeds; the name is refused later, when the
  // path is built.
  ASSERT_TRUE(set_adjust_value(*round, "adj3", 5));
  auto bad = build_preset_geometry_path(*round, 10, 10);
  ASSERT_FALSE(bad);
  EXPECT_EQ(fmt_geometry_error(bad.error()), "unknown adjust override: adj3");
}

}  // namespace
}  // namespace quarn::dml
