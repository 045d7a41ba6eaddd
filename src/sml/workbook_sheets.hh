// The worksheets of a chart workbook, found through its workbook part, and
// the columns of one worksheet that no cell uses.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "opc/package.hh"
#include "sml/error.hh"

namespace quarn::sml {

// Worksheet name (exact bytes) -> absolute part name.
using WorksheetMap = std::map<std::string, std::string>;

[[nodiscard]] WorkbookResult<WorksheetMap> locate_worksheets(const opc::OpcPackage& package);
// The `count` lowest columns of the worksheet that hold no cell, ascending.
[[nodiscard]] WorkbookResult<std::vector<uint64_t>> find_free_series_columns(
    std::string_view workbook_bytes, std::string_view sheet_name, uint64_t count);

}  // namespace quarn::sml
