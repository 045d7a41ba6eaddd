// What a chart shows of its axes: axis lines, major tick marks, major
// gridlines and tick labels for Cartesian plots, spokes and rings for
// radar plots. Axes lie on the plot edge their c:axPos names.
#pragma once

#include <vector>

#include "chart/axis.hh"
#include "chart/plot_family.hh"
#include "chart_draw/model.hh"
#include "chart_draw/paints.hh"
#include "chart_draw/text.hh"
#include "text/font_database.hh"

namespace quarn::chart_draw {

struct AxisAnnotations {
  std::vector<DisplayItem> gridlines;
  std::vector<DisplayItem> axis_lines;
  std::vector<DisplayItem> tick_marks;
  std::vector<DisplayItem> tick_labels;
};

// How an axis line, its tick marks or a gridline is stroked.
struct LineLook {
  Rgba colour;
  double width = 1;
  bool drawn = true;
};

void push_gridline(std::vector<DisplayItem>& list, const PlotBounds& bounds,
                   chart::AxisPosition position, double at, const LineLook& look);
void push_tick_mark(std::vector<DisplayItem>& list, const PlotBounds& bounds,
                    chart::AxisPosition position, double at, chart::TickMark kind, const LineLook& look);

[[nodiscard]] Result<AxisAnnotations> build_axis_annotations(
    const chart::PlotFamily& plot, const std::vector<chart::ChartAxis>& axes,
    const PlotBounds& bounds, BlankMode blanks, text::FontDatabase& fonts, const ChartTextStyle& style,
    const PaintContext& paint);

}  // namespace quarn::chart_draw
