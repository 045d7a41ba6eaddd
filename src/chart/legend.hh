// The legend: kept raw in the model, its position and overlay read from the
// bytes through the flat element list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/preflight.hh"
#include "chart/reading.hh"

namespace quarn::chart {

enum class LegendPosition : uint8_t { R, L, T, B, TR };

struct LegendScalars {
  bool present = false;
  bool overlay = false;
  LegendPosition position = LegendPosition::R;
};

struct LegendRecord {
  std::string element_name;  // "c:legend", or the name as written under a foreign xmlns:c
  PreservedPayload payload;  // every attribute, every child node at position 0
  LegendScalars scalars;
};

[[nodiscard]] Result<LegendPosition> parse_legend_position(std::string_view token);
std::string_view legend_position_token(LegendPosition position);

// The scalars of the legend at `legend` in `events`, made from `bytes`.
[[nodiscard]] Result<LegendScalars> read_legend_scalar(std::string_view bytes,
                                                       const std::vector<FlatXmlEvent>& events,
                                                       uint64_t legend);
// One c:legend with the bindings in force for the children of c:chart.
[[nodiscard]] Result<LegendRecord> read_legend(std::string_view fragment, const Bindings& scope);

// The legend children of the c:chart record at `chart`, in document order.
std::vector<uint64_t> legend_event_indices(const std::vector<FlatXmlEvent>& events,
                                           uint64_t chart);
// The legend state of a whole chart part; a chart without a legend reads as
// absent, no overlay, position r.
[[nodiscard]] Result<LegendScalars> read_chart_legend(std::string_view bytes);

}  // namespace quarn::chart
