// New data for an existing chart: the data references of its series
// rewritten in place (trailing series removed, new ones appended) and the
// same values written into the cells of its embedded workbook. Every other
// byte of the chart part stays.
//
//   auto parts = replace_chart_data(chart_bytes, workbook_bytes, data);
//   // identical bytes back when the data equal the chart's own
#pragma once

#include <string>
#include <string_view>

#include "chart/data_source.hh"
#include "chart/projection.hh"

namespace quarn::chart {

struct ReplacedChartParts {
  std::string chart_part;
  std::string workbook;
};

[[nodiscard]] Result<ReplacedChartParts> replace_chart_data(std::string_view chart_bytes,
                                                            std::string_view workbook_bytes,
                                                            const ChartDataInput& data);

// The same reference with a new formula and cached data; preserved content
// kept, the points renumbered from 0.
StringReference rebuild_str_ref(const StringReference& old, std::string formula,
                                std::vector<std::string> texts);
NumericReference rebuild_num_ref(const NumericReference& old, std::string formula,
                                 std::vector<double> values, std::optional<std::string> format_code);

}  // namespace quarn::chart
