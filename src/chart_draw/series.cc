/*
 * Turns the series of one plot family into display items: bars, pie and doughnut wedges, lines,
 * areas, scatter plots and radar polygons. layout_chart_series picks the branch by plot kind; a
 * layout function computes the geometry, and path_item wraps it with the colours from
 * SeriesPaints. Where PlotAxisExtents holds a range it takes the place of the data's own, so that
 * shapes and axis agree, and items are appended in series order. The paints must come from the
 * same plot, because looks are indexed by series number. An error at any point refuses the whole
 * set of items.
 */
#include "chart_draw/series.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "chart_draw/text.hh"

namespace quarn::chart_draw {

namespace {

using chart::FamilyKind;
constexpr double kSeriesPi = std::numbers::pi;
// Share of its alpha that a colour keeps when it fills an area or a radar polygon, so that what
// lies behind shows through.
constexpr double kAreaAlpha = 0.55;

// A stroke width of 0 draws no stroke.
DisplayItem path_item(dml::ScenePath path, Rgba stroke_colour, double stroke_width,
                      std::optional<Rgba> fill) {
  scene::PathItem item;
  item.path = std::move(path);
  if (stroke_width > 0) {
    item.stroke.emplace();
    item.stroke->paint = dml::SolidPaint{stroke_colour};
    item.stroke->width = stroke_width;
  }
  if (fill) item.fill = dml::Paint{dml::SolidPaint{*fill}};
  return DisplayItem{std::move(item)};
}

// Scales the alpha instead of setting it, so a colour at 0.5 ends at 0.275 and a fully transparent
// one stays so.
Rgba faded(Rgba c) {
  c.alpha *= kAreaAlpha;
  return c;
}

Result<void> require_series(const chart::PlotFamily& plot) {
  if (plot.series_records.empty()) return std::unexpected(chart::missing_element("c:ser"));
  return {};
}

}  // namespace

// The runs are half-open ranges of positions in `indices`, not of category numbers. With gaps, the
// indices 0, 1, 3, 4 give the runs 0 to 2 and 2 to 4. The other modes give a single run: zero
// filling has already supplied the missing points, and spanning joins across them.
std::vector<PointRun> connected_runs(std::span<const uint64_t> indices, BlankMode blanks) {
  std::vector<PointRun> runs;
  if (indices.empty()) return runs;
  if (blanks != BlankMode::Gap) return {PointRun{0, indices.size()}};
  size_t first = 0;
  for (size_t i = 1; i < indices.size(); ++i) {
    const uint64_t before = indices[i - 1];
    // Without the test for the largest value, before + 1 would wrap to 0 and an index of 0 would
    // pass for its neighbour.
    if (before == std::numeric_limits<uint64_t>::max() || indices[i] != before + 1) {
      runs.push_back({first, i});
      first = i;
    }
  }
  runs.push_back({first, indices.size()});
  return runs;
}

// Returns one point per pair in the same order, or an error. draw_lines depends on this when it
// joins upper and lower edges into a ring.
Result<std::vector<Point>> map_category_points(std::span<const std::pair<uint64_t, double>> pairs,
                                               uint64_t count, const ValueDomain& range,
                                               const PlotBounds& bounds,
                                               uint8_t category_orientation,
                                               uint8_t value_orientation) {
  std::vector<Point> out;
  out.reserve(pairs.size());
  for (const auto& [k, v] : pairs) {
    auto p = category_point_position(k, v, count, category_orientation == 1, bounds, range,
                                     value_orientation == 1);
    if (!p) return std::unexpected(p.error());
    out.push_back(*p);
  }
  return out;
}

// Draws each marker as a circle of four cubic curves, filled and without a stroke.
void push_marker_items(std::vector<DisplayItem>& items, std::span<const Point> points, Rgba colour) {
  constexpr double r = 2.5;
  // The control distance for a quarter circle, 4/3 times (square root of 2 minus 1) times r. It is
  // tied to r, so a change of radius needs a new value here.
  constexpr double d = 1.380711874576984;
  // Grow once for the whole series, still geometrically across series.
  if (items.capacity() - items.size() < points.size()) {
    items.reserve(std::max(items.size() + points.size(), 2 * items.capacity()));
  }
  for (const Point& p : points) {
    const double cx = p.x, cy = p.y;
    dml::ScenePath path;
    path.segments = {
        dml::ScenePathSegment::move_to({cx + r, cy}),
        dml::ScenePathSegment::cubic_to({cx + r, cy + d}, {cx + d, cy + r}, {cx, cy + r}),
        dml::ScenePathSegment::cubic_to({cx - d, cy + r}, {cx - r, cy + d}, {cx - r, cy}),
        dml::ScenePathSegment::cubic_to({cx - r, cy - d}, {cx - d, cy - r}, {cx, cy - r}),
        dml::ScenePathSegment::cubic_to({cx + d, cy - r}, {cx + r, cy - d}, {cx + r, cy}),
        dml::ScenePathSegment::close(),
    };
    items.push_back(path_item(std::move(path), colour, 0, colour));
  }
}

// Gives one rectangle per stacked point, series by series. Each carries its series and original
// point index, which stay the same when the category axis is reversed.
Result<std::vector<BarRect>> layout_bar_rects(const chart::PlotFamily& plot, const PlotBounds& bounds,
                                              const PlotAxisExtents& extents) {
  using BG = chart::BarGrouping;
  if (auto r = require_series(plot); !r) return std::unexpected(r.error());
  if (auto r = check_series_values(plot.series_records); !r) return std::unexpected(r.error());
  auto points = collect_series_points(plot.series_records);
  if (!points) return std::unexpected(points.error());
  auto n = category_count(plot.series_records);
  if (!n) return std::unexpected(n.error());
  const bool stacked = plot.bar_grouping == BG::Stacked || plot.bar_grouping == BG::PercentStacked;
  auto stacks = stack_series_values(*points, stacked, plot.bar_grouping == BG::PercentStacked);
  if (!stacks) return std::unexpected(stacks.error());
  auto domain = stacked_domain(*stacks);
  if (!domain) return std::unexpected(domain.error());
  // The axis range comes first, so that bars are measured against the ticks the reader sees; the
  // data range serves when no value axis was laid out.
  const ValueDomain range = extents.value ? ValueDomain{extents.value->lower, extents.value->upper} : *domain;
  const bool value_reversed = extents.value && extents.value->orientation == 1;
  const bool columns = plot.bar_direction == chart::BarDirection::Col;
  // The length along the category axis, across which the slots are shared out.
  const double e = columns ? bounds.width : bounds.height;
  const double count = double(*n);
  const double slot = e / count;
  // Stacked series share one bar position, so the group is one bar wide and the overlap is
  // ignored.
  const double series_n = stacked ? 1 : double(plot.series_records.size());
  const double v = stacked ? 0 : double(plot.overlap) / 100;
  // The gap between neighbouring groups is gapWidth percent of one bar,
  // as is the overlap: a slot holds the group of bars and one gap.
  const double across = series_n - (series_n - 1) * v;
  // With a width of 400, 4 categories, 2 series, no overlap and a gap width of 50, the slot is
  // 100, the bar 100 / 2.5 = 40, the group 80 and the lead 10. The second series then starts 50
  // into its slot.
  const double bar = slot / (across + double(plot.gap_width) / 100);
  const double group = bar * across;
  const double step = (1 - v) * bar;
  const double lead = (slot - group) * 0.5;
  std::vector<BarRect> out;
  for (size_t i = 0; i < stacks->size(); ++i) {
    for (const StackedPoint& p : (*stacks)[i]) {
      // Mirrors the slot on a reversed axis: of 4 categories, index 0 goes to slot 3. The test
      // against the count keeps the unsigned subtraction from wrapping.
      const uint64_t s = extents.category_orientation == 1 && p.index < *n ? *n - 1 - p.index : p.index;
      double pos = double(s) / count * e + lead;
      if (!stacked) pos += double(i) * step;
      BarRect rect;
      rect.series = i;
      rect.point = p.index;
      if (columns) {
        // Base and top are mapped separately because a negative value, or a reversed axis, puts
        // the top on the other side of the base. The rectangle therefore takes the smaller
        // coordinate and the absolute difference.
        auto yb = domain_y_coordinate(p.base, range.low, range.high, bounds.y, bounds.height, value_reversed);
        if (!yb) return std::unexpected(yb.error());
        auto yt = domain_y_coordinate(p.top, range.low, range.high, bounds.y, bounds.height, value_reversed);
        if (!yt) return std::unexpected(yt.error());
        const double left = bounds.x + pos;
        rect.x = left;
        rect.y = std::min(*yb, *yt);
        rect.width = bar;
        rect.height = std::fabs(*yt - *yb);
        // Midpoints of the two ends. They keep the direction from base to value, which the
        // rectangle alone no longer shows.
        rect.base = {left + bar / 2, *yb};
        rect.tip = {left + bar / 2, *yt};
      } else {
        auto xb = domain_x_coordinate(p.base, range.low, range.high, bounds.x, bounds.width, value_reversed);
        if (!xb) return std::unexpected(xb.error());
        auto xt = domain_x_coordinate(p.top, range.low, range.high, bounds.x, bounds.width, value_reversed);
        if (!xt) return std::unexpected(xt.error());
        // Categories run upward along a vertical axis: the first at the
        // bottom unless the axis is reversed.
        const double top_edge = bounds.y + bounds.height - pos - bar;
        // The top edge already allows for the bar's own thickness, and since `pos` includes the
        // series offset, the series within a group also run upwards.
        rect.x = std::min(*xb, *xt);
        rect.y = top_edge;
        rect.width = std::fabs(*xt - *xb);
        rect.height = bar;
        rect.base = {*xb, top_edge + bar / 2};
        rect.tip = {*xt, top_edge + bar / 2};
      }
      out.push_back(rect);
    }
  }
  return out;
}

// Builds closed wedge paths together with anchor points on the wedge's middle angle. Values that
// are not positive get no wedge, but the others keep their original point index, which
// wedge_colour needs to find their c:dPt fill.
Result<std::vector<PieWedge>> layout_pie_wedges(const chart::PlotFamily& plot, const PlotBounds& bounds) {
  if (auto r = require_series(plot); !r) return std::unexpected(r.error());
  if (auto r = check_series_values(plot.series_records); !r) return std::unexpected(r.error());
  const bool doughnut = plot.kind == FamilyKind::Doughnut;
  // Half the shorter side, so the circle fits the plot area and is centred along the longer one.
  const double r = bounds.height < bounds.width ? bounds.height / 2 : bounds.width / 2;
  const double cx = bounds.x + bounds.width / 2, cy = bounds.y + bounds.height / 2;
  const double hole = doughnut ? double(plot.doughnut_hole_size) * r / 100 : 0;
  const double series_n = double(plot.series_records.size());
  std::vector<PieWedge> out;
  for (size_t i = 0; i < plot.series_records.size(); ++i) {
    // A pie draws its first series; a doughnut gives every series its own
    // ring, the first innermost.
    if (!doughnut && i > 0) break;
    // The rings share the space between hole and rim equally. With a radius of 100, a hole of 50
    // percent and two series, they run from 50 to 75 and from 75 to 100.
    const double ri = doughnut ? hole + (r - hole) * double(i) / series_n : 0;
    const double ro = doughnut ? hole + (r - hole) * double(i + 1) / series_n : r;
    // Labels sit in the middle of a doughnut's ring, or two thirds of the way out in a pie.
    const double label_radius = doughnut ? (ro + ri) / 2 : 2 * r / 3;
    auto cached = numcache_points(plot.series_records[i].value_source);
    if (!cached) return std::unexpected(cached.error());
    double sum = 0;
    for (const auto& [k, v] : cached->points) {
      // A NaN is not caught by this test; it makes the sum nonfinite and is refused just below.
      if (v <= 0) continue;
      sum += v;
      if (!std::isfinite(sum))
        return std::unexpected(refuse("chart geometry aggregate", "pie value total is nonfinite"));
    }
    // Nothing positive means nothing to divide by. A doughnut's ring then stays blank, since the
    // radii of the others depend on the series number alone.
    if (!(sum > 0)) continue;
    // Angle 0 points right and, with y downwards, angles grow clockwise. Taking off a quarter turn
    // makes a first slice angle of 0 start at the top; 90 starts at the right.
    double a0 = double(plot.first_slice_angle) * kSeriesPi / 180 - kSeriesPi / 2;
    for (const auto& [k, v] : cached->points) {
      if (!(v > 0)) continue;
      // Values 1 and 3 from the top give the first wedge a quarter turn, from -90 to 0 degrees,
      // and the second the remaining three quarters.
      const double a1 = a0 + v / sum * 2 * kSeriesPi;
      PieWedge wedge;
      wedge.series = i;
      wedge.point = k;
      auto& seg = wedge.path.segments;
      if (doughnut) {
        // Runs along the outer arc, steps in to the inner radius at the end angle and comes back
        // along the inner arc. The second arc must go from a1 to a0, or the outline would cross
        // itself.
        seg.push_back(dml::ScenePathSegment::move_to({cx + ro * std::cos(a0), cy + ro * std::sin(a0)}));
        append_arc_cubics(seg, cx, cy, ro, a0, a1);
        seg.push_back(dml::ScenePathSegment::line_to({cx + ri * std::cos(a1), cy + ri * std::sin(a1)}));
        append_arc_cubics(seg, cx, cy, ri, a1, a0);
      } else {
        seg.push_back(dml::ScenePathSegment::move_to({cx, cy}));
        seg.push_back(dml::ScenePathSegment::line_to({cx + r * std::cos(a0), cy + r * std::sin(a0)}));
        append_arc_cubics(seg, cx, cy, r, a0, a1);
      }
      seg.push_back(dml::ScenePathSegment::close());
      // The label and both anchors lie on the bisector of the wedge. For a pie the inner anchor is
      // the centre.
      const double m = (a0 + a1) / 2;
      const double cm = std::cos(m), sm = std::sin(m);
      wedge.label = {cx + label_radius * cm, cy + label_radius * sm};
      wedge.inner = doughnut ? Point{cx + ri * cm, cy + ri * sm} : Point{cx, cy};
      wedge.outer = {cx + ro * cm, cy + ro * sm};
      out.push_back(std::move(wedge));
      // The next wedge starts exactly where this one ended, so no seam opens between them.
      a0 = a1;
    }
  }
  return out;
}

// The outer vector has one entry per series even when none of its points can be drawn, so that its
// index still matches palette and looks.
Result<std::vector<std::vector<RadarPoint>>> project_radar_points(const chart::PlotFamily& plot,
                                                                  const PlotBounds& bounds,
                                                                  const PlotAxisExtents& extents) {
  if (auto r = require_series(plot); !r) return std::unexpected(r.error());
  if (auto r = check_series_values(plot.series_records); !r) return std::unexpected(r.error());
  auto points = collect_series_points(plot.series_records);
  if (!points) return std::unexpected(points.error());
  auto n = category_count(plot.series_records);
  if (!n) return std::unexpected(n.error());
  std::vector<double> values;
  for (const auto& s : *points)
    for (const auto& p : s.points) values.push_back(p.second);
  auto domain = value_domain(values, true);
  if (!domain) return std::unexpected(domain.error());
  const ValueDomain range = extents.value ? ValueDomain{extents.value->lower, extents.value->upper} : *domain;
  const bool reversed = extents.value && extents.value->orientation == 1;
  const double radius = bounds.height < bounds.width ? bounds.height / 2 : bounds.width / 2;
  const double cx = bounds.x + bounds.width / 2, cy = bounds.y + bounds.height / 2;
  std::vector<std::vector<RadarPoint>> out;
  out.reserve(points->size());
  for (const auto& s : *points) {
    std::vector<RadarPoint> series;
    for (const auto& [k, v] : s.points) {
      // Values outside the axis range are left out, not moved to the rim or the centre; the
      // polygon then joins the points on either side.
      if (v < range.low || v > range.high) continue;
      auto t = normalize_in_domain(v, range.low, range.high, reversed);
      if (!t) return std::unexpected(t.error());
      // Spokes start at the top and go clockwise: of 4 categories, index 1 lies at angle 0, to the
      // right. A reversed category axis mirrors the spoke number, while the stored index stays the
      // original one.
      const uint64_t slot = extents.category_orientation == 1 && k < *n ? *n - 1 - k : k;
      const double angle = double(slot) * 2 * kSeriesPi / double(*n) - kSeriesPi / 2;
      // t is the value's place within the range, used as a fraction of the radius.
      series.push_back({k, cx + std::cos(angle) * (*t * radius), cy + std::sin(angle) * (*t * radius)});
    }
    out.push_back(std::move(series));
  }
  return out;
}

// Prepares the stacked values, the range and the category count that lines and areas are drawn
// from. The points as cached are kept beside the stacks, because after zero filling the stacks no
// longer tell real points from filled ones.
Result<CategoryLines> category_lines(const chart::PlotFamily& plot, BlankMode blanks,
                                     const PlotAxisExtents& extents) {
  using LG = chart::LineGrouping;
  if (auto r = require_series(plot); !r) return std::unexpected(r.error());
  if (auto r = check_series_values(plot.series_records); !r) return std::unexpected(r.error());
  CategoryLines out;
  auto points = collect_series_points(plot.series_records);
  if (!points) return std::unexpected(points.error());
  auto n = category_count(plot.series_records);
  if (!n) return std::unexpected(n.error());
  out.count = *n;
  out.cached = std::move(*points);
  // Filling comes before stacking, so that a series with a blank still has an entry there, resting
  // on the series below it. `cached` itself stays unfilled.
  const std::vector<SeriesPoints> drawn =
      blanks == BlankMode::Zero ? zero_fill_series_points(out.cached, *n) : out.cached;
  auto stacks = stack_series_values(drawn, plot.line_grouping != LG::Standard,
                                    plot.line_grouping == LG::PercentStacked);
  if (!stacks) return std::unexpected(stacks.error());
  auto domain = stacked_domain(*stacks);
  if (!domain) return std::unexpected(domain.error());
  out.stacks = std::move(*stacks);
  out.range = extents.value ? ValueDomain{extents.value->lower, extents.value->upper} : *domain;
  out.value_orientation = extents.value ? extents.value->orientation : 0;
  return out;
}

namespace {

// Draws lines and areas alike: the points are split into runs, and each run becomes an open line
// or a closed band.
Result<void> draw_lines(const chart::PlotFamily& plot, const PlotBounds& bounds, BlankMode blanks,
                        const PlotAxisExtents& extents, const SeriesPaints& paints,
                        std::vector<DisplayItem>& items) {
  auto lines = category_lines(plot, blanks, extents);
  if (!lines) return std::unexpected(lines.error());
  const bool area = plot.kind == FamilyKind::Area;
  // An estimate for reserving: one path per series plus its markers. Gaps can split a series into
  // more paths, and the vector then simply grows.
  size_t expected = 0;
  for (const auto& stack : lines->stacks) expected += 1 + (plot.marker ? stack.size() : 0);
  items.reserve(items.size() + expected);
  for (size_t i = 0; i < lines->stacks.size(); ++i) {
    auto colour = series_colour(paints.palette, i);
    if (!colour) return std::unexpected(colour.error());
    const SeriesLook& look = paints.looks[i];
    const auto& stack = lines->stacks[i];
    std::vector<uint64_t> indices;
    indices.reserve(stack.size());
    // Kept parallel to `indices`, so the positions in a run address all three. Bases are collected
    // for areas alone, as lines have no lower edge.
    std::vector<std::pair<uint64_t, double>> tops, bases;
    tops.reserve(stack.size());
    for (const auto& p : stack) {
      indices.push_back(p.index);
      tops.emplace_back(p.index, p.top);
      if (area) bases.emplace_back(p.index, p.base);
    }
    const std::vector<PointRun> runs = connected_runs(indices, blanks);
    for (const PointRun& run : runs) {
      std::span<const std::pair<uint64_t, double>> part(tops.data() + run.first, run.end - run.first);
      auto upper = map_category_points(part, lines->count, lines->range, bounds,
                                       extents.category_orientation, lines->value_orientation);
      if (!upper) return std::unexpected(upper.error());
      if (!area) {
        // Hiding the outline removes a line entirely, whereas an area below merely loses its
        // stroke and keeps its fill.
        if (!look.hide_lines)
          items.push_back(path_item(polyline_path(*upper, false), *colour, 1.5, std::nullopt));
        continue;
      }
      std::span<const std::pair<uint64_t, double>> low(bases.data() + run.first, run.end - run.first);
      auto lower = map_category_points(low, lines->count, lines->range, bounds,
                                       extents.category_orientation, lines->value_orientation);
      if (!lower) return std::unexpected(lower.error());
      std::vector<Point> ring = std::move(*upper);
      // Upper edge forwards, then lower edge backwards: for three points U0 U1 U2 L2 L1 L0.
      // Appending the lower edge forwards would make the closed band cross itself.
      ring.insert(ring.end(), lower->rbegin(), lower->rend());
      items.push_back(path_item(polyline_path(ring, true), *colour, look.hide_lines ? 0 : 1.0, faded(*colour)));
    }
    // Drawn after the series' own runs, so markers lie on top of their line.
    if (!area && plot.marker && !look.hide_markers) {
      // Markers sit on the points the series cached, never on filled
      // blanks; only zero filling adds points.
      std::vector<std::pair<uint64_t, double>> kept;
      if (blanks == BlankMode::Zero) {
        std::unordered_set<uint64_t> own;
        // If a series caches points 0 and 2 of three categories, filling adds 1 and `kept` holds 0
        // and 2 again. The values are taken from `tops`, not from the cache, so the markers follow
        // the stacked height.
        for (const auto& p : lines->cached[i].points) own.insert(p.first);
        for (const auto& t : tops)
          if (own.contains(t.first)) kept.push_back(t);
      }
      const auto& marked = blanks == BlankMode::Zero ? kept : tops;
      auto mapped = map_category_points(marked, lines->count, lines->range, bounds,
                                        extents.category_orientation, lines->value_orientation);
      if (!mapped) return std::unexpected(mapped.error());
      push_marker_items(items, *mapped, *colour);
    }
  }
  return {};
}

// Collects the points of all series before drawing any, since the ranges that place them span the
// whole plot.
Result<void> draw_scatter(const chart::PlotFamily& plot, const PlotBounds& bounds, BlankMode blanks,
                          const PlotAxisExtents& extents, const SeriesPaints& paints,
                          std::vector<DisplayItem>& items) {
  using SS = chart::ScatterStyle;
  if (auto r = require_series(plot); !r) return std::unexpected(r.error());
  if (auto r = check_series_values(plot.series_records); !r) return std::unexpected(r.error());
  std::vector<std::vector<ScatterPoint>> markers, lines;
  std::vector<double> xs, ys;
  for (const auto& s : plot.series_records) {
    // Read twice: with gaps for the markers, so that filled blanks get none, and with the chart's
    // own blank mode for the lines.
    auto m = scatter_series_points(s, BlankMode::Gap);
    if (!m) return std::unexpected(m.error());
    auto l = scatter_series_points(s, blanks);
    if (!l) return std::unexpected(l.error());
    for (const auto& p : *l) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    markers.push_back(std::move(*m));
    lines.push_back(std::move(*l));
  }
  // Worked out even when the axes supply the ranges, so data without a usable range are refused
  // either way. The points come from the lines' version, filled blanks included.
  auto xd = value_domain(xs, false);
  if (!xd) return std::unexpected(xd.error());
  auto yd = value_domain(ys, false);
  if (!yd) return std::unexpected(yd.error());
  // x and y fall back to the data independently; one axis may be present without the other.
  const ValueDomain xr = extents.x ? ValueDomain{extents.x->lower, extents.x->upper} : *xd;
  const ValueDomain yr = extents.y ? ValueDomain{extents.y->lower, extents.y->upper} : *yd;
  const bool x_rev = extents.x && extents.x->orientation == 1;
  const bool y_rev = extents.y && extents.y->orientation == 1;
  const SS style = plot.scatter_style;
  // The line and marker switches are separate, and a style named in neither list draws nothing.
  const bool draw_lines = style == SS::Line || style == SS::LineMarker || style == SS::Smooth ||
                          style == SS::SmoothMarker;
  const bool draw_markers = style == SS::LineMarker || style == SS::Marker || style == SS::SmoothMarker;
  // Lines and markers go through the same mapping, which keeps the markers exactly on their line.
  auto map = [&](std::span<const ScatterPoint> pts) -> Result<std::vector<Point>> {
    std::vector<Point> out;
    out.reserve(pts.size());
    for (const auto& p : pts) {
      auto q = scatter_point_position(p, xr, yr, bounds, x_rev, y_rev);
      if (!q) return std::unexpected(q.error());
      out.push_back(*q);
    }
    return out;
  };
  for (size_t i = 0; i < plot.series_records.size(); ++i) {
    auto colour = series_colour(paints.palette, i);
    if (!colour) return std::unexpected(colour.error());
    const SeriesLook& look = paints.looks[i];
    if (draw_lines && !look.hide_lines) {
      std::vector<uint64_t> indices;
      for (const auto& p : lines[i]) indices.push_back(p.index);
      // Runs are found by point index, not by x, so two points far apart in x are still joined
      // when their indices follow each other.
      for (const PointRun& run : connected_runs(indices, blanks)) {
        auto mapped = map(std::span(lines[i]).subspan(run.first, run.end - run.first));
        if (!mapped) return std::unexpected(mapped.error());
        items.push_back(path_item(polyline_path(*mapped, false), *colour, 1.5, std::nullopt));
      }
    }
    if (draw_markers && !look.hide_markers) {
      auto mapped = map(markers[i]);
      if (!mapped) return std::unexpected(mapped.error());
      push_marker_items(items, *mapped, *colour);
    }
  }
  return {};
}

// Draws one closed polygon per series, with markers on its corners if the style asks for them.
Result<void> draw_radar(const chart::PlotFamily& plot, const PlotBounds& bounds,
                        const PlotAxisExtents& extents, const SeriesPaints& paints,
                        std::vector<DisplayItem>& items) {
  using RS = chart::RadarStyle;
  auto projected = project_radar_points(plot, bounds, extents);
  if (!projected) return std::unexpected(projected.error());
  for (size_t i = 0; i < projected->size(); ++i) {
    auto colour = series_colour(paints.palette, i);
    if (!colour) return std::unexpected(colour.error());
    const SeriesLook& look = paints.looks[i];
    const auto& pts = (*projected)[i];
    // Tested after the colour lookup, so a missing palette entry is refused even for a series with
    // no points in range.
    if (pts.empty()) continue;
    std::vector<Point> ring;
    ring.reserve(pts.size());
    for (const auto& p : pts) ring.push_back({p.x, p.y});
    const bool filled = plot.radar_style == RS::Filled;
    // A width of 0 stands for a hidden outline; a filled polygon gets a thinner edge than an open
    // one.
    const double width = look.hide_lines ? 0 : filled ? 1.0 : 1.5;
    std::optional<Rgba> fill;
    if (filled) fill = faded(*colour);
    // Hidden lines without a fill would leave an item that draws nothing, so none is added. The
    // markers below do not depend on it.
    if (width > 0 || fill) items.push_back(path_item(polyline_path(ring, true), *colour, width, fill));
    if (plot.radar_style == RS::Marker && !look.hide_markers) push_marker_items(items, ring, *colour);
  }
  return {};
}

}  // namespace

// The order of the returned items is the series order, and within a series the markers follow the
// line or polygon they belong to.
Result<std::vector<DisplayItem>> layout_chart_series(const chart::PlotFamily& plot,
                                                     const PlotBounds& bounds, BlankMode blanks,
                                                     const PlotAxisExtents& extents,
                                                     const SeriesPaints& paints,
                                                     const PaintContext& context) {
  std::vector<DisplayItem> items;
  if (plot.series_records.empty()) return std::unexpected(chart::missing_element("c:ser"));
  switch (plot.kind) {
    case FamilyKind::Bar: {
      auto bars = layout_bar_rects(plot, bounds, extents);
      if (!bars) return std::unexpected(bars.error());
      items.reserve(bars->size());
      for (const BarRect& b : *bars) {
        auto colour = series_colour(paints.palette, b.series);
        if (!colour) return std::unexpected(colour.error());
        // The stroke width is 0, so the colour passed for the stroke has no effect and the fill
        // alone is drawn.
        items.push_back(path_item(dml::rectangle_path(b.x, b.y, b.width, b.height), *colour, 0, *colour));
      }
      break;
    }
    case FamilyKind::Pie:
    case FamilyKind::Doughnut: {
      auto wedges = layout_pie_wedges(plot, bounds);
      if (!wedges) return std::unexpected(wedges.error());
      items.reserve(wedges->size());
      for (PieWedge& w : *wedges) {
        // The series colour is looked up although wedge_colour may not use it: a palette too short
        // for the series is refused even when the wedge has a fill of its own.
        if (auto c = series_colour(paints.palette, w.series); !c) return std::unexpected(c.error());
        auto colour = wedge_colour(paints, context, w.series, w.point);
        if (!colour) return std::unexpected(colour.error());
        // Moves the path out of the wedge, which must not be used for drawing again afterwards.
        items.push_back(path_item(std::move(w.path), *colour, 0, *colour));
      }
      break;
    }
    case FamilyKind::Line:
    // Both kinds share draw_lines, which tells them apart by plot.kind.
    case FamilyKind::Area:
      if (auto r = draw_lines(plot, bounds, blanks, extents, paints, items); !r) return std::unexpected(r.error());
      break;
    case FamilyKind::Scatter:
      if (auto r = draw_scatter(plot, bounds, blanks, extents, paints, items); !r) return std::unexpected(r.error());
      break;
    case FamilyKind::Radar:
      if (auto r = draw_radar(plot, bounds, extents, paints, items); !r) return std::unexpected(r.error());
      break;
  }
  return items;
}

}  // namespace quarn::chart_draw
