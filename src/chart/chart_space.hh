// The chart part model: c:chartSpace, its c:chart and the plot area.
//
//   auto space = read_chart_space(part_bytes);      // owns all it holds
//   if (!space) report(to_string(space.error()));
//   const PlotArea& area = space->chart.plot_area;
//   if (area.families) ... typed: one family, its axes ...
//
// Everything the model does not type is kept as tokens at slot numbers, so
// the writer puts each back in schema order; the model keeps no view of the
// input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "chart/axis.hh"
#include "chart/drawing.hh"
#include "chart/legend.hh"
#include "chart/plot_family.hh"
#include "dml/shape_properties.hh"
#include "dml/text_body_model.hh"

namespace quarn::chart {

struct PlotArea {
  PreservedPayload preserved;
  Bindings child_bindings;
  std::vector<PlotFamilyPayload> family_payloads;
  std::vector<ChartAxis> axes;
  // Absent: the plot area is kept opaque (combination, 3-D, bubble, ...).
  std::optional<std::vector<PlotFamily>> families;
};

enum class DisplayBlanksAs : uint8_t { Gap, Zero, Span };

struct ChartElement {
  std::optional<ChartTitle> title;
  bool auto_title_deleted = false;
  std::optional<PreservedScalarParts> auto_title_deleted_element;
  PlotArea plot_area;
  std::optional<LegendRecord> legend;
  bool plot_vis_only = true;
  std::optional<PreservedScalarParts> plot_vis_only_element;
  DisplayBlanksAs disp_blanks_as = DisplayBlanksAs::Gap;
  std::optional<PreservedScalarParts> disp_blanks_as_element;
  PreservedPayload preserved;  // tokens at slots 0..11
};

struct ChartSpace {
  ChartElement chart;
  std::optional<dml::ShapeProperties> shape_properties;
  std::optional<dml::TextBody> text_properties;
  PreservedPayload preserved;  // tokens at slots 0..14
  AttributePairs namespace_declarations;
};

[[nodiscard]] Result<PlotArea> read_plot_area(std::string_view fragment,
                                              const Bindings& inherited_bindings);
[[nodiscard]] Result<void> validate_plot_area_view(const PlotArea& area);
[[nodiscard]] Result<ChartElement> read_chart_element(std::string_view fragment,
                                                      const Bindings& parent_bindings);
// The whole chart part. Refuses a part of more than kMaxChartElements
// elements before reading anything.
[[nodiscard]] Result<ChartSpace> read_chart_space(std::string_view bytes);

}  // namespace quarn::chart
