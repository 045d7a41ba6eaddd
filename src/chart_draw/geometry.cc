/*
 * Turns cached chart values into page coordinates and path segments. A domain is first taken from
 * the values, then each value is normalised to a fraction of that domain and the fraction is
 * scaled into the plot rectangle, with y running downwards. Scatter series pass through
 * index-keyed x and y maps before they become points, so that gaps in either cache can be paired
 * or filled. The functions keep no state between calls, and an input that yields no usable number
 * comes back as a refusal instead of a coordinate.
 */
#include "chart_draw/geometry.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "chart_draw/text.hh"
#include "chart_draw/values.hh"

namespace quarn::chart_draw {

namespace {
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
}

// With `include_zero` the range is stretched to reach zero, so {3, 8} gives 0 to 8 and {-4, -2}
// gives -4 to 0. Without it the range is the plain minimum and maximum. An empty list is refused,
// since there is no extent to take.
Result<ValueDomain> value_domain(std::span<const double> values, bool include_zero) {
  if (auto r = check_finite_values(values, "chart geometry cache"); !r)
    return std::unexpected(r.error());
  if (values.empty()) return std::unexpected(refuse("c:numCache", "cached series contain no points"));
  auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  double low = *lo, high = *hi;
  if (include_zero) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    // After the stretch the two ends can be equal only when every value is zero; the domain then
    // becomes 0 to 1 so that it has a width to divide by.
    if (low == high) high = 1;
    return ValueDomain{low, high};
  }
  if (low == high) return constant_value_extent(low);
  return ValueDomain{low, high};
}

// Gives a single repeated value a domain with some width: half its magnitude on either side, so 10
// gives 5 to 15 and the value sits in the middle.
Result<ValueDomain> constant_value_extent(double v) {
  if (v == 0) return ValueDomain{-1, 1};
  // For the smallest subnormal, half the magnitude rounds to zero; the floor keeps the pad
  // positive.
  const double pad = std::max(std::fabs(v) * 0.5, kTiny);
  const double a = v - pad, b = v + pad;
  if (std::isfinite(a) && std::isfinite(b) && b > a) return ValueDomain{a, b};
  // Reached when padding overflows, as for 1.7e308, where the upper end would be infinite. Zero
  // then serves as the other end, and only NaN falls through to the refusal.
  if (v > 0) return ValueDomain{0, v};
  if (v < 0) return ValueDomain{v, 0};
  return std::unexpected(refuse("chart axis scale", "constant value " + number_text(v) +
                                                        " has no finite renderable extent"));
}

// Returns the position of `v` between `low` (0) and `high` (1), or the mirror of it when reversed.
// The result is not clamped: 25 in the domain 10 to 20 gives 1.5.
Result<double> normalize_in_domain(double v, double low, double high, bool reversed) {
  // Dividing by the largest magnitude before subtracting keeps `high - low` from overflowing: for
  // -1.7e308 to 1.7e308 the scaled span is 2. The floor of 1.0 avoids dividing by zero.
  const double s = std::max({std::fabs(v), std::fabs(low), std::fabs(high), 1.0});
  const double span = high / s - low / s;
  const double t = (v / s - low / s) / span;
  // Written as `!(span > 0)` so that a NaN span is refused along with an empty or inverted domain.
  if (!(span > 0) || !std::isfinite(span) || !std::isfinite(t)) {
    return std::unexpected(refuse("chart geometry domain", "cannot map finite domain " +
                                                               number_text(low) + " to " +
                                                               number_text(high)));
  }
  return reversed ? 1 - t : t;
}

Result<double> domain_x_coordinate(double v, double low, double high, double left, double width,
                                   bool reversed) {
  auto t = normalize_in_domain(v, low, high, reversed);
  if (!t) return t;
  const double x = *t * width + left;
  if (!std::isfinite(x)) return std::unexpected(refuse("chart geometry coordinate", "x coordinate is nonfinite"));
  return x;
}

Result<double> domain_y_coordinate(double v, double low, double high, double top, double height,
                                   bool reversed) {
  auto t = normalize_in_domain(v, low, high, reversed);
  if (!t) return t;
  // Page y grows downwards, so the fraction is measured up from the bottom edge: top 10, height
  // 100 and fraction 0.25 give 85.
  const double y = (top + height) - height * *t;
  if (!std::isfinite(y)) return std::unexpected(refuse("chart geometry coordinate", "y coordinate is nonfinite"));
  return y;
}

Result<Point> category_point_position(uint64_t index, double value, uint64_t count,
                                      bool categories_reversed, const PlotBounds& plot,
                                      const ValueDomain& domain, bool values_reversed) {
  auto y = domain_y_coordinate(value, domain.low, domain.high, plot.y, plot.height, values_reversed);
  if (!y) return std::unexpected(y.error());
  // Indices at or past `count` are not mirrored, because the unsigned subtraction would wrap.
  const uint64_t slot = categories_reversed && index < count ? count - 1 - index : index;
  // Each category owns an equal slot and its point sits in the middle. With 4 categories over a
  // width of 200, index 1 lies 75 from the left, or 125 when reversed. A zero `count` makes this
  // nonfinite, which the next check refuses.
  const double x = plot.x + plot.width * ((double(slot) + 0.5) / double(count));
  if (!std::isfinite(x))
    return std::unexpected(refuse("chart geometry coordinate", "category x coordinate is nonfinite"));
  return Point{x, *y};
}

Result<Point> scatter_point_position(const ScatterPoint& point, const ValueDomain& x,
                                     const ValueDomain& y, const PlotBounds& plot, bool x_reversed,
                                     bool y_reversed) {
  auto px = domain_x_coordinate(point.x, x.low, x.high, plot.x, plot.width, x_reversed);
  if (!px) return std::unexpected(px.error());
  auto py = domain_y_coordinate(point.y, y.low, y.high, plot.y, plot.height, y_reversed);
  if (!py) return std::unexpected(py.error());
  return Point{*px, *py};
}

Result<ScatterValueMaps> scatter_series_value_maps(const chart::ChartSeriesRecord& series) {
  ScatterValueMaps maps;
  if (!series.category_source)
    return std::unexpected(refuse("c:xVal", "scatter series requires numeric cached x values"));
  if (const auto* texts = std::get_if<chart::StringReference>(&*series.category_source)) {
    auto list = chart::point_index_list(texts->source.cache.indices, texts->source.point_count,
                                        texts->values.size());
    if (!list) return std::unexpected(list.error());
    maps.x_count = list->count;
    // Text x values have no numeric place, so a point takes its one-based position instead: index
    // 0 is drawn at x = 1.
    for (uint32_t k : list->positions) maps.x.emplace(k, double(k) + 1);
  } else {
    const auto& numbers = std::get<chart::NumericReference>(*series.category_source);
    if (auto r = check_finite_values(numbers.values, "c:xVal/c:numCache"); !r)
      return std::unexpected(r.error());
    auto x = numcache_points(numbers);
    if (!x) return std::unexpected(x.error());
    maps.x_count = x->count;
    for (auto [k, v] : x->points) maps.x.insert_or_assign(k, v);
  }
  auto y = numcache_points(series.value_source);
  if (!y) return std::unexpected(y.error());
  maps.y_count = y->count;
  for (auto [k, v] : y->points) maps.y.insert_or_assign(k, v);
  return maps;
}

Result<std::vector<ScatterPoint>> scatter_series_points(const chart::ChartSeriesRecord& series,
                                                        BlankMode blanks) {
  auto maps = scatter_series_value_maps(series);
  if (!maps) return std::unexpected(maps.error());
  std::vector<ScatterPoint> out;
  // In this mode a missing x or y counts as 0. Only the blanks next to a present point and the two
  // end indices are added: with n = 6 and only index 2 present, the result holds 0, 1, 2, 3 and 5.
  // Index 4 would repeat the (0, 0) of its neighbours, so a sparse cache with a huge count stays
  // small.
  if (blanks == BlankMode::Zero) {
    const uint64_t n = std::max(maps->x_count, maps->y_count);
    std::set<uint64_t> present;
    for (const auto& [k, v] : maps->x) present.insert(k);
    for (const auto& [k, v] : maps->y) present.insert(k);
    std::set<uint64_t> filled = present;
    if (n > 0) {
      filled.insert(0);
      filled.insert(n - 1);
    }
    for (uint64_t d : present) {
      if (d > 0) filled.insert(d - 1);
      if (d + 1 < n) filled.insert(d + 1);
    }
    out.reserve(filled.size());
    for (uint64_t k : filled) {
      auto x = maps->x.find(k);
      auto y = maps->y.find(k);
      out.push_back({k, x == maps->x.end() ? 0 : x->second, y == maps->y.end() ? 0 : y->second});
    }
    return out;
  }
  out.reserve(maps->y.size());
  // In the other modes a point needs both halves; an index with only x or only y is dropped.
  for (const auto& [k, y] : maps->y) {
    auto x = maps->x.find(k);
    if (x != maps->x.end()) out.push_back({k, x->second, y});
  }
  return out;
}

// All series of the plot share one pair of domains. Points filled in for blanks count too, so zero
// can widen the range.
Result<std::pair<ValueDomain, ValueDomain>> scatter_domains(const chart::PlotFamily& plot,
                                                            BlankMode blanks) {
  if (plot.kind != chart::FamilyKind::Scatter)
    return std::unexpected(chart::unexpected_element("non-scatter plot"));
  std::vector<double> xs, ys;
  for (const auto& s : plot.series_records) {
    auto points = scatter_series_points(s, blanks);
    if (!points) return std::unexpected(points.error());
    for (const auto& p : *points) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
  }
  auto x = value_domain(xs, false);
  if (!x) return std::unexpected(x.error());
  auto y = value_domain(ys, false);
  if (!y) return std::unexpected(y.error());
  return std::pair{*x, *y};
}

dml::ScenePath polyline_path(std::span<const Point> points, bool close) {
  dml::ScenePath path;
  path.segments.reserve(points.size() + 1);
  for (size_t i = 0; i < points.size(); ++i) {
    path.segments.push_back(i == 0 ? dml::ScenePathSegment::move_to(points[i])
                                   : dml::ScenePathSegment::line_to(points[i]));
  }
  if (close && !points.empty()) path.segments.push_back(dml::ScenePathSegment::close());
  return path;
}

// Appends the arc from `a0` to `a1` (radians) as cubics of at most a quarter turn, up to the cap
// on pieces. No move is emitted, so the path must already stand at the arc's start.
void append_arc_cubics(std::vector<dml::ScenePathSegment>& path, double cx, double cy, double r,
                       double a0, double a1) {
  const double sweep = a1 - a0;
  double count = std::ceil(std::fabs(sweep) / (std::numbers::pi / 2));
  // A zero or NaN sweep still yields one segment, and the cap below keeps the conversion to an
  // integer in range.
  if (!(count >= 1)) count = 1;
  const auto n = uint64_t(std::min(count, 1e6));
  const double theta = sweep / double(n);
  // Length of the control arms along the tangents, about 0.5523 r for a quarter turn. It takes the
  // sign of the sweep, so arcs with `a1` below `a0` run backwards without a separate case.
  const double k = (4.0 / 3.0) * std::tan(theta / 4) * r;
  for (uint64_t j = 0; j < n; ++j) {
    const double p0 = a0 + double(j) * theta;
    const double p1 = p0 + theta;
    const double c0 = std::cos(p0), s0 = std::sin(p0), c1 = std::cos(p1), s1 = std::sin(p1);
    path.push_back(dml::ScenePathSegment::cubic_to({cx + r * c0 - k * s0, cy + r * s0 + k * c0},
                                                   {cx + r * c1 + k * s1, cy + r * s1 - k * c1},
                                                   {cx + r * c1, cy + r * s1}));
  }
}

}  // namespace quarn::chart_draw
