// Data labels: per-point overrides (c:dLbl), the anchors of every drawn
// point and the label texts placed from them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chart/data_labels.hh"
#include "chart/plot_family.hh"
#include "chart_draw/geometry.hh"
#include "chart_draw/left_out.hh"
#include "chart_draw/model.hh"
#include "chart_draw/text.hh"
#include "text/font_database.hh"

namespace quarn::chart_draw {

using OverrideMap = std::map<uint64_t, chart::DataLabelOverride>;
// The c:tx of each c:dLbl that has one, by point index, as written.
using OwnTextMap = std::map<uint64_t, std::string>;

// `own_texts`, when given, receives the labels' own texts.
[[nodiscard]] Result<OverrideMap> read_label_overrides(const chart::DataLabelSettings& settings,
                                                       OwnTextMap* own_texts = nullptr);

struct LabelAnchor {
  Point label_point, base, tip, direction;
};
using AnchorMap = std::map<std::pair<uint64_t, uint64_t>, LabelAnchor>;

[[nodiscard]] Result<AnchorMap> build_label_anchors(const chart::PlotFamily& plot,
                                                    const PlotBounds& bounds, BlankMode blanks,
                                                    const PlotAxisExtents& extents);
// `position` is a c:dLblPos code, kNoDataLabelPosition when absent.
Point place_data_label(const LabelAnchor& anchor, uint8_t position);

// The series name as the legend and the labels show it.
std::string series_title(const chart::ChartSeriesRecord& series, uint64_t position);

// Each series' labels take their c:dLbls' text properties (the series' own
// or the family's) over the chart's `style`. A label's own text is not
// drawn: `left_out`, when given, receives its name (as left_out.hh names
// it) for each drawn point whose label has one.
[[nodiscard]] Result<void> layout_data_labels(const chart::ChartSpace& space, const chart::PlotFamily& plot,
                                              const PlotBounds& bounds, BlankMode blanks,
                                              const PlotAxisExtents& extents, text::FontDatabase& fonts,
                                              const ChartTextStyle& style, std::vector<DisplayItem>& texts,
                                              LeftOutNames* left_out = nullptr);

}  // namespace quarn::chart_draw
