// Adding, removing and adjusting the legend of a chart part by splices: the
// rest of the part stays byte for byte.
//
//   LegendEdit edit;
//   edit.position = LegendPosition::B;             // keep presence and overlay
//   auto bytes = apply_legend_edit(part, edit);   // same bytes when nothing changes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chart/legend.hh"

namespace quarn::chart {

enum class LegendPresence : uint8_t { Keep, Add, Remove };

struct LegendEdit {
  LegendPresence presence = LegendPresence::Keep;
  std::optional<LegendPosition> position;
  std::optional<bool> overlay;
};

[[nodiscard]] Result<std::string> apply_legend_edit(std::string_view bytes, const LegendEdit& edit);
// `insert` placed at `offset` inside the element spanning [start, end); an
// empty-element tag is opened and closed around it.
[[nodiscard]] Result<std::string> splice_chart_legend_bytes(std::string_view bytes, uint64_t start,
                                                            uint64_t end, uint64_t offset,
                                                            std::string_view insert);
// Schema rank of a legend child: legendPos 0, legendEntry 1, layout 2,
// overlay 3, spPr 4, txPr 5, extLst 6.
std::optional<uint32_t> legend_child_order(std::string_view local);

}  // namespace quarn::chart
