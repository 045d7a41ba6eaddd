// Giving worksheet cells number formats through the styles part, by
// splices: existing number and cell formats are reused, new ones added only
// for what the workbook lacks, and only the cells' s attributes rewritten.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "opc/package.hh"
#include "sml/error.hh"
#include "sml/worksheet_scan.hh"

namespace quarn::sml {

// Format codes keyed by (row 1-based, column 0-based).
using SheetNumberFormats = std::map<std::pair<uint64_t, uint64_t>, std::string>;

[[nodiscard]] WorkbookResult<void> edit_workbook_number_formats(opc::OpcPackage& package,
                                                                std::string_view worksheet_part,
                                                                const SheetNumberFormats& formats);
// The start tag with attribute `name` set to `value` (appended when absent).
[[nodiscard]] WorkbookResult<std::string> set_source_attribute(std::string_view tag,
                                                               std::string_view name,
                                                               std::string_view value);
// The container `element` with `count` set and `children` added at its end.
[[nodiscard]] WorkbookResult<std::string> rewrite_container_count(std::string_view bytes,
                                                                  const WorksheetNode& element,
                                                                  std::string_view children,
                                                                  uint64_t count);

}  // namespace quarn::sml
