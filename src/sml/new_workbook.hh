// The workbook package behind a new chart: one worksheet, headers in row 1,
// values from row 2, every text in the shared-string table, one cell format
// per distinct number format. Equal input gives equal bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sml/error.hh"

namespace quarn::sml {

struct TextColumn {
  std::string header;
  std::vector<std::string> values;
};
struct NumberColumn {
  std::string header;
  std::vector<double> values;
  std::optional<std::string> number_format;
};
using WorkbookColumn = std::variant<TextColumn, NumberColumn>;

// The caller has checked the name, the limits and that every number is
// finite.
[[nodiscard]] WorkbookResult<std::string> write_new_workbook(
    std::string_view sheet_name, const std::vector<WorkbookColumn>& columns);
// Sheet1!$B$2:$B$4 for a column of three values at index 1; nothing past
// the last column or for a column without values.
std::optional<std::string> column_range_formula(std::string_view sheet_name,
                                                const std::vector<WorkbookColumn>& columns,
                                                size_t column);

}  // namespace quarn::sml
