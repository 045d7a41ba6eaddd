// Writing a chart's new data into its embedded workbook: the cells the
// chart owned are emptied (table headers excepted), the cells it now owns
// filled, numeric cells given the requested format. Worksheets are spliced,
// never rebuilt; every other part keeps its bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sml/cell_address.hh"
#include "sml/error.hh"

namespace quarn::sml {

// One chart data column: a series title, a series' values or the categories.
struct WorkbookCellEdit {
  std::vector<CellValue> values;
  std::optional<ChartRangeFormula> previous;
  std::optional<ChartRangeFormula> next;
  std::optional<std::string> number_format;
};

inline constexpr uint64_t kMaxEditedCells = 4 * 1'048'576;

[[nodiscard]] WorkbookResult<std::string> apply_workbook_edits(std::string_view workbook_bytes,
                                                               const std::vector<WorkbookCellEdit>& edits);

}  // namespace quarn::sml
