// Cached series values as (point index, value) pairs, blanks filled with
// zero where the chart asks for it, stacking and the domain that follows.
// Nothing here reads the embedded workbook.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "chart/series.hh"
#include "chart_draw/model.hh"

namespace quarn::chart_draw {

struct SeriesPoints {
  uint32_t count = 0;
  std::vector<std::pair<uint64_t, double>> points;  // cache order
};

struct StackedPoint {
  uint64_t index = 0;
  double base = 0;
  double top = 0;
  bool operator==(const StackedPoint&) const = default;
};

using Series = std::vector<chart::ChartSeriesRecord>;

[[nodiscard]] Result<void> check_finite_values(std::span<const double> values,
                                               std::string_view subject);
// Every series' c:val cache finite (subject "c:val/c:numCache").
[[nodiscard]] Result<void> check_series_values(const Series& series);
[[nodiscard]] Result<std::vector<SeriesPoints>> collect_series_points(const Series& series);
[[nodiscard]] Result<uint64_t> category_count(const Series& series);
// The cached indices of every series completed by the neighbours a line
// needs to drop to zero and run along it.
std::vector<uint64_t> zero_fill_indices(const std::vector<SeriesPoints>& points, uint64_t n);
std::vector<SeriesPoints> zero_fill_series_points(const std::vector<SeriesPoints>& points,
                                                  uint64_t n);
[[nodiscard]] Result<std::vector<std::vector<StackedPoint>>> stack_series_values(
    const std::vector<SeriesPoints>& points, bool stacked, bool percent);
[[nodiscard]] Result<ValueDomain> stacked_domain(
    const std::vector<std::vector<StackedPoint>>& stacks);

}  // namespace quarn::chart_draw
