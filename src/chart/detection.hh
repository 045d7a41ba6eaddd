// The chart-type number of a chart part, from the flat element list alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "chart/error.hh"

namespace quarn::chart {

// The chart-type integer, or nullopt for a chart with no single number (no
// or several plot families, a standard-grouped bar, a filled radar ...).
[[nodiscard]] Result<std::optional<int64_t>> detect_chart_type(std::string_view bytes);

}  // namespace quarn::chart
