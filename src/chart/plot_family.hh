// The typed plot families, their rules and their reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/axis.hh"
#include "chart/plot_options.hh"
#include "chart/series.hh"

namespace quarn::chart {

// Variant order; also the chart-kind codes of the data projection.
enum class FamilyKind : uint8_t { Bar, Line, Pie, Doughnut, Area, Scatter, Radar };

struct PlotFamily {
  FamilyKind kind = FamilyKind::Bar;
  BarDirection bar_direction = BarDirection::Col;
  BarGrouping bar_grouping = BarGrouping::Clustered;
  LineGrouping line_grouping = LineGrouping::Standard;  // line and area
  uint16_t gap_width = 150;
  int8_t overlap = 0;
  bool marker = false;
  bool smooth = false;
  uint16_t first_slice_angle = 0;
  uint8_t doughnut_hole_size = 50;
  ScatterStyle scatter_style = ScatterStyle::Marker;
  RadarStyle radar_style = RadarStyle::Standard;
  std::vector<int64_t> axis_ids;  // two for the axis-owning families
  std::optional<DataLabelSettings> data_labels;
  std::vector<ChartSeriesRecord> series_records;
};

bool family_owns_axes(FamilyKind kind);
std::optional<FamilyKind> parse_family_kind(std::string_view local);
std::string_view family_element_name(FamilyKind kind);

struct FamilyElementKind {
  enum class Tag : uint8_t { Line, Bar, Other } tag = Tag::Other;
  std::optional<std::string> name;
};

// Slots of PlotFamilyPayload::scalar_parts.
enum ScalarIndex : size_t {
  kBarDir, kGrouping, kGapWidth, kOverlap, kMarker, kSmooth, kFirstSliceAng, kHoleSize, kStyle
};

struct PlotFamilyPayload {
  PreservedPayload preserved;  // declarations first, then attributes; tokens by slot
  std::vector<AxisIdElement> axis_id_elements;
  std::vector<std::pair<uint32_t, uint32_t>> series_identities;
  std::vector<int64_t> axis_ids;
  // barDir, grouping, gapWidth, overlap, marker, smooth, firstSliceAng,
  // holeSize, and the scatter or radar style.
  std::array<std::optional<PreservedScalarParts>, 9> scalar_parts;
  FamilyElementKind element_kind;
};

struct PlotFamilyRead {
  PlotFamily family;
  PlotFamilyPayload payload;
};

[[nodiscard]] Result<PlotFamilyRead> read_plot_family(std::string_view fragment,
                                                      const Bindings& bindings);
// Whether a family, read or built in memory, can be written and drawn.
[[nodiscard]] Result<void> validate_typed_plot(const PlotFamily& family);

}  // namespace quarn::chart
