// Value axes: the nice-number scale (a step of 1, 2 or 5 times a power of
// ten giving about five intervals, bounds the document leaves open rounded
// outward), the data range each plot kind spans, and the drawn extents.
#pragma once

#include <optional>
#include <vector>

#include "chart/axis.hh"
#include "chart/plot_family.hh"
#include "chart_draw/model.hh"

namespace quarn::chart_draw {

struct AxisScale {
  std::vector<double> ticks;
  double minimum = 0;
  double maximum = 0;
};

[[nodiscard]] Result<AxisScale> compute_axis_scale(double a, double b,
                                                   std::optional<double> explicit_min,
                                                   std::optional<double> explicit_max);
[[nodiscard]] Result<double> raw_tick_step(double low, double high, unsigned count);
[[nodiscard]] Result<double> nice_tick_step(double raw);
[[nodiscard]] Result<double> step_beyond_bound(double bound, double step, bool upward);

[[nodiscard]] Result<std::optional<ValueDomain>> plot_value_domain(const chart::PlotFamily& plot,
                                                                   BlankMode blanks);
[[nodiscard]] Result<ValueDomain> axis_data_extent(const chart::PlotFamily& plot, int64_t axis_id,
                                                   BlankMode blanks);

[[nodiscard]] Result<AxisExtent> value_axis_extent(const chart::ChartAxis& axis,
                                                   const ValueDomain& data);
[[nodiscard]] Result<PlotAxisExtents> layout_chart_axis(const chart::PlotFamily& plot,
                                                        const std::vector<chart::ChartAxis>& axes,
                                                        BlankMode blanks);

}  // namespace quarn::chart_draw
