/*
 * Chooses the numeric range and the tick positions of value axes. The data range of a plot comes
 * from plot_value_domain, or from scatter_domains for scatter plots; value_axis_extent passes it
 * with the axis's fixed bounds to compute_axis_scale, and layout_chart_axis gathers the extents
 * for a whole plot. Inside compute_axis_scale an even step is worked out first, rounded to a nice
 * number, and then used to round the open bounds and place the ticks. The functions share no
 * state, and a range that is empty or not finite comes back as an error.
 */
#include "chart_draw/scale.hh"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart_draw/geometry.hh"
#include "chart_draw/limits.hh"
#include "chart_draw/text.hh"
#include "chart_draw/values.hh"

namespace quarn::chart_draw {

namespace {
// The smallest positive double. Steps are raised to it so that an underflow to zero cannot become
// a zero divisor.
constexpr double kScaleTiny = std::numeric_limits<double>::denorm_min();

ChartError scale_error(std::string_view text) { return refuse("chart axis scale", text); }
}  // namespace

// `count` is a number of ticks, one more than the intervals, and must be at least 2: 0 to 10 with
// 6 ticks gives a step of 2. Dividing by the larger magnitude first avoids overflow in high - low:
// for -1e308 to 1e308 the difference is infinite, but the scaled step is 0.4 and the result 4e307.
Result<double> raw_tick_step(double low, double high, unsigned count) {
  double s = std::max(std::fabs(low), std::fabs(high));
  // Avoids 0/0 when both ends are zero; the ratio is then 0 and is refused below.
  if (s == 0) s = kScaleTiny;
  const double r = (high / s - low / s) / double(count - 1);
  if (!(r > 0) || !std::isfinite(r) || !std::isfinite(r * s))
    return std::unexpected(scale_error("scale step is nonfinite or empty"));
  return std::max(r * s, kScaleTiny);
}

// Rounds upwards to 1, 2, 5 or 10 times a power of ten, so the axis does not get more intervals
// than asked for. A raw step of 23 has m = 10 and q = 2.3, which gives 50.
Result<double> nice_tick_step(double raw) {
  if (!(raw > 0) || !std::isfinite(raw))
    return std::unexpected(scale_error("invalid raw tick step " + number_text(raw)));
  const double m = std::max(std::pow(10.0, std::floor(std::log10(raw))), kScaleTiny);
  const double q = raw / m;
  const double multiplier = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
  const double step = std::max(m * multiplier, kScaleTiny);
  if (!(step > 0) || !std::isfinite(step))
    return std::unexpected(scale_error("nice-number step is nonfinite"));
  return step;
}

// Returns a value strictly past the bound. When the step is lost to rounding, as in 1e20 + 1, or
// the sum overflows, the neighbouring double is taken. It fails if even that one is not finite.
Result<double> step_beyond_bound(double bound, double step, bool upward) {
  const double next = upward ? bound + step : bound - step;
  if (std::isfinite(next) && (upward ? next > bound : next < bound)) return next;
  const double adjacent = std::nextafter(bound, upward ? std::numeric_limits<double>::infinity()
                                                       : -std::numeric_limits<double>::infinity());
  if (std::isfinite(adjacent) && (upward ? adjacent > bound : adjacent < bound)) return adjacent;
  return std::unexpected(refuse("c:scaling", "one-sided bound " + number_text(bound) +
                                                 " leaves no finite automatic extent"));
}

Result<AxisScale> compute_axis_scale(double a, double b, std::optional<double> min,
                                     std::optional<double> max) {
  if (!std::isfinite(a) || !std::isfinite(b) || (min && !std::isfinite(*min)) ||
      (max && !std::isfinite(*max)))
    return std::unexpected(scale_error("scale bounds and target tick count must be finite and valid"));
  double lo = std::min(a, b), hi = std::max(a, b);
  // A constant series has no width and would give a step of zero, so it is widened before anything
  // else is derived from it.
  if (lo == hi) {
    auto widened = constant_value_extent(lo);
    if (!widened) return std::unexpected(widened.error());
    lo = widened->low;
    hi = widened->high;
  }
  double low = lo, high = hi;
  if (min) {
    // A fixed minimum is taken as it stands. If just a maximum is fixed and the data lie at or
    // above it, a lower end is made up: data 10 to 20 with a maximum of 5 give a step of 5 and an
    // axis from 0 to 5.
    low = *min;
  } else if (max && lo >= *max) {
    auto step = raw_tick_step(lo, hi, 3);
    if (!step) return std::unexpected(step.error());
    auto beyond = step_beyond_bound(*max, *step, false);
    if (!beyond) return std::unexpected(beyond.error());
    low = *beyond;
  }
  if (max) {
    // The mirror case: data 10 to 20 with a minimum of 30 give an upper end of 35.
    high = *max;
  } else if (min && *min >= hi) {
    auto step = raw_tick_step(lo, hi, 3);
    if (!step) return std::unexpected(step.error());
    auto beyond = step_beyond_bound(*min, *step, true);
    if (!beyond) return std::unexpected(beyond.error());
    high = *beyond;
  }
  // Reached with two fixed bounds in the wrong order or equal; a single fixed bound has been given
  // a proper opposite end above.
  if (low >= high) {
    return std::unexpected(refuse("c:scaling", "minimum " + number_text(low) +
                                                   " is not less than maximum " + number_text(high)));
  }
  // Six ticks mean five intervals. Data from 3 to 47 give a raw step of 8.8, a nice step of 10 and
  // an axis from 0 to 50.
  auto raw = raw_tick_step(low, high, 6);
  if (!raw) return std::unexpected(raw.error());
  auto nice = nice_tick_step(*raw);
  if (!nice) return std::unexpected(nice.error());
  const double u = *nice;
  // Near the largest double these products can overflow, in which case the unrounded end is used
  // instead. Fixed bounds are never rounded.
  const double floor_product = std::floor(low / u) * u;
  const double ceil_product = std::ceil(high / u) * u;
  const bool nl_finite = std::isfinite(floor_product);
  const bool nh_finite = std::isfinite(ceil_product);
  const double start = min ? *min : (nl_finite ? floor_product : low);
  const double end = max ? *max : (nh_finite ? ceil_product : high);
  if (!std::isfinite(start) || !std::isfinite(end) || start >= end)
    return std::unexpected(scale_error("nice-number bounds are nonfinite or empty"));

  // Indices of the first and last multiples of the step inside the axis. With a fixed minimum of 3
  // and a step of 10, d is 1, so the first tick is at 10 and not at 3.
  const double d = std::ceil(start / u);
  const double f = std::floor(end / u);
  uint64_t count = 0;
  // Clamped before the cast, since converting a double too large for the integer type is
  // undefined.
  if (f >= d) count = uint64_t(std::min(f - d, double(kMaxTickCandidates))) + 1;
  std::vector<double> ticks;
  ticks.reserve(count + 2);
  for (uint64_t k = 0; k < count; ++k) {
    // Multiplying the index avoids the error that repeated addition would pile up. Rounding can
    // still push a product past a bound, and such a tick is dropped.
    double x = (double(k) + d) * u;
    if (!std::isfinite(x) || x < start || x > end) continue;
    if (std::fabs(x) <= 1e-12 * u) x = 0.0;
    ticks.push_back(x);
  }
  // An end that could not be rounded is no multiple of the step, so it is added as a tick of its
  // own.
  if (!min && !nl_finite && (ticks.empty() || ticks.front() > start)) ticks.insert(ticks.begin(), start);
  if (!max && !nh_finite && (ticks.empty() || end > ticks.back())) ticks.push_back(end);
  // Falls back to the bounds when the grid leaves fewer than two ticks. A tick already present may
  // lie between them, hence the sort, and may equal one of them, hence the removal of duplicates.
  if (ticks.size() < 2) {
    ticks.push_back(start);
    ticks.push_back(end);
    std::sort(ticks.begin(), ticks.end());
  }
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  bool increasing = ticks.size() >= 2;
  for (size_t i = 1; i < ticks.size() && increasing; ++i) increasing = ticks[i] > ticks[i - 1];
  if (!increasing) return std::unexpected(scale_error("scale cannot produce two increasing finite ticks"));
  return AxisScale{std::move(ticks), start, end};
}

// An empty optional means that this function has no value range for the kind. Scatter falls in
// that group too, so callers must handle it beforehand.
Result<std::optional<ValueDomain>> plot_value_domain(const chart::PlotFamily& plot,
                                                     BlankMode blanks) {
  using K = chart::FamilyKind;
  using LG = chart::LineGrouping;
  // Measures the stacked bases and tops rather than the plain values, so the axis covers the
  // running totals.
  auto stacked_of = [&](bool stacked, bool percent) -> Result<std::optional<ValueDomain>> {
    auto points = collect_series_points(plot.series_records);
    if (!points) return std::unexpected(points.error());
    auto stacks = stack_series_values(*points, stacked, percent);
    if (!stacks) return std::unexpected(stacks.error());
    auto domain = stacked_domain(*stacks);
    if (!domain) return std::unexpected(domain.error());
    return std::optional<ValueDomain>(*domain);
  };
  switch (plot.kind) {
    case K::Bar: {
      using BG = chart::BarGrouping;
      const bool stacked = plot.bar_grouping == BG::Stacked || plot.bar_grouping == BG::PercentStacked;
      return stacked_of(stacked, plot.bar_grouping == BG::PercentStacked);
    }
    case K::Line:
      if (plot.line_grouping == LG::Standard) {
        auto points = collect_series_points(plot.series_records);
        if (!points) return std::unexpected(points.error());
        // Blanks drawn as zero must count in the range, or the line would drop to points outside
        // the axis.
        if (blanks == BlankMode::Zero) {
          auto n = category_count(plot.series_records);
          if (!n) return std::unexpected(n.error());
          *points = zero_fill_series_points(*points, *n);
        }
        std::vector<double> values;
        for (const auto& s : *points)
          for (const auto& p : s.points) values.push_back(p.second);
        auto domain = value_domain(values, false);
        if (!domain) return std::unexpected(domain.error());
        return std::optional<ValueDomain>(*domain);
      }
      return stacked_of(true, plot.line_grouping == LG::PercentStacked);
    case K::Area:
      return stacked_of(plot.line_grouping != LG::Standard, plot.line_grouping == LG::PercentStacked);
    case K::Radar: {
      std::vector<double> values;
      for (const auto& s : plot.series_records)
        values.insert(values.end(), s.value_source.values.begin(), s.value_source.values.end());
      auto domain = value_domain(values, true);
      if (!domain) return std::unexpected(domain.error());
      return std::optional<ValueDomain>(*domain);
    }
    default:
      return std::optional<ValueDomain>();
  }
}

// For scatter plots the plot's first axis id is x, and any other id is taken as y.
Result<ValueDomain> axis_data_extent(const chart::PlotFamily& plot, int64_t axis_id,
                                     BlankMode blanks) {
  if (plot.kind == chart::FamilyKind::Scatter) {
    auto domains = scatter_domains(plot, blanks);
    if (!domains) return std::unexpected(domains.error());
    const bool is_x = !plot.axis_ids.empty() && plot.axis_ids[0] == axis_id;
    return is_x ? domains->first : domains->second;
  }
  auto domain = plot_value_domain(plot, blanks);
  if (!domain) return std::unexpected(domain.error());
  if (!*domain) return std::unexpected(refuse("chart axis", "axis-free plot supplied an axis"));
  return **domain;
}

Result<AxisExtent> value_axis_extent(const chart::ChartAxis& axis, const ValueDomain& data) {
  // Positions are computed linearly, so a logarithmic axis is refused instead of being drawn with
  // wrong spacing.
  if (axis.scaling.log_base)
    return std::unexpected(refuse("c:scaling/c:logBase", "native chart rendering currently supports linear axes"));
  auto scale = compute_axis_scale(data.low, data.high, axis.scaling.min, axis.scaling.max);
  if (!scale) return std::unexpected(scale.error());
  return AxisExtent{scale->minimum, scale->maximum,
                    uint8_t(axis.scaling.orientation == chart::ScalingOrientation::MaxMin ? 1 : 0)};
}

Result<PlotAxisExtents> layout_chart_axis(const chart::PlotFamily& plot,
                                          const std::vector<chart::ChartAxis>& axes,
                                          BlankMode blanks) {
  PlotAxisExtents out;
  // The first axis that is not a value axis settles the category direction.
  for (const auto& axis : axes) {
    if (axis.kind != chart::AxisKind::Value) {
      out.category_orientation = axis.scaling.orientation == chart::ScalingOrientation::MaxMin ? 1 : 0;
      break;
    }
  }
  // Looks up an axis by its place in the plot's id list. Null leaves that extent empty, and
  // draw_scatter then uses the data's own range.
  auto find_axis = [&](size_t which) -> const chart::ChartAxis* {
    if (which >= plot.axis_ids.size()) return nullptr;
    for (const auto& axis : axes)
      if (axis.ax_id == plot.axis_ids[which]) return &axis;
    return nullptr;
  };
  if (plot.kind == chart::FamilyKind::Scatter) {
    auto domains = scatter_domains(plot, blanks);
    if (!domains) return std::unexpected(domains.error());
    if (const auto* axis = find_axis(0)) {
      auto x = value_axis_extent(*axis, domains->first);
      if (!x) return std::unexpected(x.error());
      out.x = *x;
    }
    if (const auto* axis = find_axis(1)) {
      auto y = value_axis_extent(*axis, domains->second);
      if (!y) return std::unexpected(y.error());
      out.y = *y;
    }
    return out;
  }
  auto domain = plot_value_domain(plot, blanks);
  if (!domain) return std::unexpected(domain.error());
  if (!*domain) return out;
  // The first value axis in the list decides; later ones are not looked at.
  for (const auto& axis : axes) {
    if (axis.kind != chart::AxisKind::Value) continue;
    auto extent = value_axis_extent(axis, **domain);
    if (!extent) return std::unexpected(extent.error());
    out.value = *extent;
    return out;
  }
  // Without a value axis the data range is used unrounded and in normal direction.
  out.value = AxisExtent{(*domain)->low, (*domain)->high, 0};
  return out;
}

}  // namespace quarn::chart_draw
