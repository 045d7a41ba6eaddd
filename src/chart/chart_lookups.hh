// Small questions the chart data paths ask of a chart part: which of its
// relationships names the embedded workbook, and every series in document
// order, typed plot area or not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/series.hh"

namespace quarn::chart {

// The r:id of the root's c:externalData child; nothing without one.
[[nodiscard]] Result<std::optional<std::string>> read_external_data_rel_id(std::string_view bytes);
// The same for a part already read whole by the caller: the model read is
// not repeated.
[[nodiscard]] Result<std::optional<std::string>> read_external_data_rel_id_of_read_part(
    std::string_view bytes);
struct FlatXmlEvent;
// The same again, with the part's preflight list at hand.
[[nodiscard]] Result<std::optional<std::string>> read_external_data_rel_id_of_read_part(
    std::string_view bytes, const std::vector<FlatXmlEvent>& events);
[[nodiscard]] Result<std::vector<ChartSeriesRecord>> collect_chart_series(std::string_view bytes);
struct ChartSpace;
// The same for a part already read.
[[nodiscard]] Result<std::vector<ChartSeriesRecord>> collect_chart_space_series(const ChartSpace& space);

}  // namespace quarn::chart
