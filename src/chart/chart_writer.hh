// Writing a whole chart part from its model.
//
// Used for new charts and for charts rebuilt from new data; an existing part
// is otherwise edited by splices. Typed content is written in schema order
// under c: and a:; preserved content goes back byte for byte at the slot it
// was read from, and preserved children that stood between series or axis
// ids stay with the item that followed them. No XML declaration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_space.hh"

namespace quarn::chart {

[[nodiscard]] Result<std::string> write_chart_space(const ChartSpace& space);
[[nodiscard]] Result<void> write_plot_area(const PlotArea& area, std::string& out);
[[nodiscard]] Result<void> write_chart_title(const ChartTitle& title, std::string& out);
// Ids from -2^31 to 2^32-1; the text as read while the id is unchanged.
[[nodiscard]] Result<void> write_axis_id_element(std::string_view name, int64_t id,
                                                 const AxisIdElement* extras, std::string& out);
[[nodiscard]] Result<void> write_gridlines(std::string_view name, const ChartGridlines& gridlines,
                                           std::string& out);
// An element held only as attributes and position-0 children.
void write_preserved_element(std::string_view name, const AttributePairs& attributes,
                             const OpaqueTokens& tokens, std::string& out);

// For each source item (by its (idx, order) identity) the current item it
// stays with, or nothing.
std::vector<std::optional<size_t>> match_preserved_series(
    const std::vector<std::pair<uint32_t, uint32_t>>& source,
    const std::vector<std::pair<uint32_t, uint32_t>>& current);
std::vector<std::optional<size_t>> match_preserved_axis_ids(const std::vector<int64_t>& source,
                                                            const std::vector<int64_t>& current);

}  // namespace quarn::chart
