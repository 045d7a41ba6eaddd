// Writing chart values into a worksheet as byte splices: edited cells are
// replaced whole, new cells and rows inserted in order, everything else
// copied. A cell holding data the chart never showed is not overwritten.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "sml/error.hh"

namespace quarn::sml {

struct ClearCell {
  bool operator==(const ClearCell&) const = default;
};
// Clear, a number, or a text.
using CellEdit = std::variant<ClearCell, double, std::string>;
// Keyed by (row 1-based, column 0-based).
using SheetCellEdits = std::map<std::pair<uint64_t, uint64_t>, CellEdit>;
// (worksheet name, row, column) of the cells the chart's ranges covered.
using OwnedCellSet = std::set<std::tuple<std::string, uint64_t, uint64_t>>;

// A rewritten cell loses its formula; `removed_formula`, when given, is set
// when one did. The master of a shared formula that a cell left alone still
// uses is refused.
[[nodiscard]] WorkbookResult<std::string> splice_worksheet_cells(std::string_view bytes,
                                                                 std::string_view sheet_name,
                                                                 SheetCellEdits edits,
                                                                 const OwnedCellSet& owned,
                                                                 bool* removed_formula = nullptr);
std::string write_new_cell(std::string_view prefix, uint64_t column, uint64_t row,
                           const CellEdit& value);
std::string write_cell_content(std::string_view prefix, const CellEdit& value);

}  // namespace quarn::sml
