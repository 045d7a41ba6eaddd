// The shared geometry of chart drawing: value ranges, positions inside
// them, plot coordinates, scatter points and the path builders. Every part
// of a chart maps values through these, so all agree.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "chart/plot_family.hh"
#include "chart_draw/model.hh"
#include "dml/path_scene.hh"

namespace quarn::chart_draw {

struct ScatterPoint {
  uint64_t index = 0;
  double x = 0, y = 0;
  bool operator==(const ScatterPoint&) const = default;
};

struct ScatterValueMaps {
  std::map<uint64_t, double> x;
  uint32_t x_count = 0;
  std::map<uint64_t, double> y;
  uint32_t y_count = 0;
};

using Point = dml::ScenePoint;

[[nodiscard]] Result<ValueDomain> value_domain(std::span<const double> values, bool include_zero);
[[nodiscard]] Result<ValueDomain> constant_value_extent(double value);
[[nodiscard]] Result<double> normalize_in_domain(double v, double low, double high, bool reversed);
[[nodiscard]] Result<double> domain_x_coordinate(double v, double low, double high, double left,
                                                 double width, bool reversed);
[[nodiscard]] Result<double> domain_y_coordinate(double v, double low, double high, double top,
                                                 double height, bool reversed);
[[nodiscard]] Result<Point> category_point_position(uint64_t index, double value, uint64_t count,
                                                    bool categories_reversed,
                                                    const PlotBounds& plot,
                                                    const ValueDomain& domain, bool values_reversed);
[[nodiscard]] Result<Point> scatter_point_position(const ScatterPoint& point, const ValueDomain& x,
                                                   const ValueDomain& y, const PlotBounds& plot,
                                                   bool x_reversed, bool y_reversed);
// A series whose c:xVal holds texts is drawn at x = 1 … N, the texts
// naming its points, as the program that writes such series draws them.
[[nodiscard]] Result<ScatterValueMaps> scatter_series_value_maps(
    const chart::ChartSeriesRecord& series);
[[nodiscard]] Result<std::vector<ScatterPoint>> scatter_series_points(
    const chart::ChartSeriesRecord& series, BlankMode blanks);
[[nodiscard]] Result<std::pair<ValueDomain, ValueDomain>> scatter_domains(
    const chart::PlotFamily& plot, BlankMode blanks);

dml::ScenePath polyline_path(std::span<const Point> points, bool close);
void append_arc_cubics(std::vector<dml::ScenePathSegment>& path, double cx, double cy, double r,
                       double a0, double a1);

}  // namespace quarn::chart_draw
