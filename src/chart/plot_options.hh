// Option values of the plot families: their tokens, in code order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::chart {

enum class BarDirection : uint8_t { Bar, Col };
enum class BarGrouping : uint8_t { Clustered, PercentStacked, Stacked, Standard };
enum class LineGrouping : uint8_t { PercentStacked, Stacked, Standard };
enum class ScatterStyle : uint8_t { Line, LineMarker, Marker, None, Smooth, SmoothMarker };
enum class RadarStyle : uint8_t { Filled, Marker, Standard };

// Tokens are matched byte for byte; anything else gives nullopt.
std::optional<BarDirection> parse_bar_direction(std::string_view token);
std::optional<BarGrouping> parse_bar_grouping(std::string_view token);
std::optional<LineGrouping> parse_line_grouping(std::string_view token);
std::optional<ScatterStyle> parse_scatter_style(std::string_view token);
std::optional<RadarStyle> parse_radar_style(std::string_view token);

}  // namespace quarn::chart
