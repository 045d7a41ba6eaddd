/*
 * Turns option tokens into enum values by searching the header's token arrays, so a match's index
 * becomes the enumerator. An enum and its array must therefore change together, in the same order.
 */
#include "chart/plot_options.hh"

#include <array>

namespace quarn::chart {

namespace {

template <class E, size_t N>
std::optional<E> lookup(std::string_view token, const std::array<std::string_view, N>& names) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == token) return static_cast<E>(i);
  return std::nullopt;
}


}  // namespace

std::optional<BarDirection> parse_bar_direction(std::string_view t) {
  return lookup<BarDirection>(t, kBarDirectionTokens);
}
std::optional<BarGrouping> parse_bar_grouping(std::string_view t) {
  return lookup<BarGrouping>(t, kBarGroupingTokens);
}
// Bar and line groupings number their values differently: "stacked" is index 1 here but index 2 in
// kBarGroupingTokens, so the two parsers can't share a table.
std::optional<LineGrouping> parse_line_grouping(std::string_view t) {
  return lookup<LineGrouping>(t, kLineGroupingTokens);
}
std::optional<ScatterStyle> parse_scatter_style(std::string_view t) {
  return lookup<ScatterStyle>(t, kScatterStyleTokens);
}
std::optional<RadarStyle> parse_radar_style(std::string_view t) {
  return lookup<RadarStyle>(t, kRadarStyleTokens);
}

}  // namespace quarn::chart
