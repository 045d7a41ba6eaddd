// The data of a chart as display items: bars, wedges and ring segments,
// polylines, filled areas, markers and radar polygons, inside the plot.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "chart/plot_family.hh"
#include "chart_draw/geometry.hh"
#include "chart_draw/model.hh"
#include "chart_draw/paints.hh"
#include "chart_draw/values.hh"

namespace quarn::chart_draw {

struct BarRect {
  double x = 0, y = 0, width = 0, height = 0;
  Point base, tip;
  uint64_t series = 0;
  uint64_t point = 0;
};

struct PieWedge {
  dml::ScenePath path;
  uint64_t series = 0;
  uint64_t point = 0;
  Point label, inner, outer;
};

struct RadarPoint {
  uint64_t index = 0;
  double x = 0, y = 0;
};

struct PointRun {
  size_t first = 0, end = 0;
};

[[nodiscard]] Result<std::vector<BarRect>> layout_bar_rects(const chart::PlotFamily& plot,
                                                            const PlotBounds& bounds,
                                                            const PlotAxisExtents& extents);
[[nodiscard]] Result<std::vector<PieWedge>> layout_pie_wedges(const chart::PlotFamily& plot,
                                                              const PlotBounds& bounds);
[[nodiscard]] Result<std::vector<std::vector<RadarPoint>>> project_radar_points(
    const chart::PlotFamily& plot, const PlotBounds& bounds, const PlotAxisExtents& extents);
std::vector<PointRun> connected_runs(std::span<const uint64_t> indices, BlankMode blanks);
[[nodiscard]] Result<std::vector<Point>> map_category_points(
    std::span<const std::pair<uint64_t, double>> pairs, uint64_t count, const ValueDomain& range,
    const PlotBounds& bounds, uint8_t category_orientation, uint8_t value_orientation);
// The circle of a marker (radius 2.5) at each point, filled.
void push_marker_items(std::vector<DisplayItem>& items, std::span<const Point> points, Rgba colour);

// The stacked points of a line or area family and the range they map into.
struct CategoryLines {
  std::vector<SeriesPoints> cached;
  std::vector<std::vector<StackedPoint>> stacks;
  uint64_t count = 0;
  ValueDomain range;
  uint8_t value_orientation = 0;
};
[[nodiscard]] Result<CategoryLines> category_lines(const chart::PlotFamily& plot, BlankMode blanks,
                                                   const PlotAxisExtents& extents);

[[nodiscard]] Result<std::vector<DisplayItem>> layout_chart_series(
    const chart::PlotFamily& plot, const PlotBounds& bounds, BlankMode blanks,
    const PlotAxisExtents& extents, const SeriesPaints& paints, const PaintContext& context);

}  // namespace quarn::chart_draw
