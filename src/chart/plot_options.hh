// Option values of the plot families: their tokens, in code order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::chart {

enum class BarDirection : uint8_t { Bar, Col };
enum class BarGrouping : uint8_t { Clustered, PercentStacked, Stacked, Standard };
enum class LineGrouping : uint8_t { PercentStacked, Stacked, Standard };
enum class ScatterStyle : uint8_t { Line, LineMarker, Marker, None, Smooth, SmoothMarker };
enum class RadarStyle : uint8_t { Filled, Marker, Standard };

// Each option's tokens, indexed by its value: the reader and the writer share them.
inline constexpr std::array<std::string_view, 2> kBarDirectionTokens{"bar", "col"};
inline constexpr std::array<std::string_view, 4> kBarGroupingTokens{"clustered", "percentStacked",
                                                                    "stacked", "standard"};
inline constexpr std::array<std::string_view, 3> kLineGroupingTokens{"percentStacked", "stacked",
                                                                     "standard"};
inline constexpr std::array<std::string_view, 6> kScatterStyleTokens{
    "line", "lineMarker", "marker", "none", "smooth", "smoothMarker"};
inline constexpr std::array<std::string_view, 3> kRadarStyleTokens{"filled", "marker", "standard"};

// Tokens are matched byte for byte; anything else gives nullopt.
std::optional<BarDirection> parse_bar_direction(std::string_view token);
std::optional<BarGrouping> parse_bar_grouping(std::string_view token);
std::optional<LineGrouping> parse_line_grouping(std::string_view token);
std::optional<ScatterStyle> parse_scatter_style(std::string_view token);
std::optional<RadarStyle> parse_radar_style(std::string_view token);

}  // namespace quarn::chart
