// New charts from data: the chart part and the workbook package behind it.
//
//   ChartDataInput data{{"East", "West"}, {{"Sales", {1, 2}}}};
//   auto parts = build_chart_space(kColumnClustered, data, "rId1");
//   // parts->chart_part: c:chartSpace; parts->workbook: the .xlsx bytes
//
// The data goes on one worksheet, Sheet1: categories in column A, one column
// per series from B on, names in row 1, values from row 2; every formula of
// the chart part points there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_space.hh"
#include "chart/projection.hh"
#include "sml/error.hh"

namespace quarn::chart {

// The kinds a new chart can have, by their codes.
inline constexpr ChartKind kColumnClustered = 0;
inline constexpr ChartKind kLineMarkers = 1;
inline constexpr ChartKind kPie = 2;
inline constexpr ChartKind kDoughnut = 3;
inline constexpr ChartKind kArea = 4;
inline constexpr ChartKind kScatterLines = 5;
inline constexpr ChartKind kRadarMarkers = 6;

inline constexpr int64_t kFirstAxisId = 48650112;
inline constexpr int64_t kSecondAxisId = 48672768;

struct NewChartParts {
  std::string chart_part;
  std::string workbook;
};

[[nodiscard]] Result<NewChartParts> build_chart_space(ChartKind kind, const ChartDataInput& data,
                                                      std::string_view workbook_relationship_id);
// The checks new data must pass before a chart is built from it.
[[nodiscard]] Result<void> validate_chart_data(ChartKind kind, const ChartDataInput& data);

// New references with nothing preserved; the writer numbers points 0..N-1.
[[nodiscard]] Result<StringReference> new_str_ref(std::string formula,
                                                  std::vector<std::string> texts);
[[nodiscard]] Result<NumericReference> new_num_ref(std::string formula, std::string format_code,
                                                   std::vector<double> values);
// Decimal numbers (and inf, infinity, nan), each text whole.
[[nodiscard]] Result<std::vector<double>> parse_numbers(const std::vector<std::string>& texts);

ChartError chart_error_from_workbook_error(const sml::WorkbookError& e);
// The printed error as the detail of a chart authoring refusal.
ChartError authoring_error_from_chart_error(const ChartError& e);

}  // namespace quarn::chart
