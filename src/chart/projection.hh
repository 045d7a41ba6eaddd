// A chart's kind and data as Python sees them, from the chart part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/error.hh"
#include "chart/series.hh"

namespace quarn::chart {

// Kind codes: bar 0, line 1, pie 2, doughnut 3, area 4, scatter 5, radar 6.
using ChartKind = uint8_t;

struct ChartSeriesData {
  std::string name;
  std::vector<double> values;  // NaN where the cache has no point
};

struct ChartDataInput {
  std::vector<std::string> categories;  // "" where the cache has no point
  std::vector<ChartSeriesData> series;
  std::vector<uint32_t> palette;  // left empty by the projection
  std::optional<std::string> number_format;
  std::optional<std::string> category_axis_title;
  std::optional<std::string> value_axis_title;
};

struct ChartDataProjection {
  ChartKind kind = 0;
  ChartDataInput data;
};

[[nodiscard]] Result<ChartDataProjection> project_chart_data(std::string_view bytes);
struct ChartSpace;
// The same for a part already read.
[[nodiscard]] Result<ChartDataProjection> project_chart_space(const ChartSpace& space);
[[nodiscard]] Result<std::vector<std::string>> project_series_categories(
    const ChartSeriesRecord& series);
[[nodiscard]] Result<uint32_t> check_projected_point_count(uint32_t count);

}  // namespace quarn::chart
