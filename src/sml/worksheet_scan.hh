// One pass over a workbook part (worksheet, workbook, table, styles): its
// elements in document order with their names, attributes and the byte
// offsets of their tags, for edits made as splices. No tree is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sml/error.hh"

namespace quarn::sml {

inline constexpr uint64_t kMaxWorksheetNodes = 1'000'000;

struct WorksheetAttribute {
  std::string local_name;
  std::optional<std::string> ns;
  std::string value;  // normalised
};

struct WorksheetNode {
  std::optional<uint64_t> parent;
  std::string local_name;
  std::string qualified_name;
  std::vector<WorksheetAttribute> attributes;
  uint64_t start = 0;
  uint64_t start_tag_end = 0;
  uint64_t end_tag_start = 0;
  uint64_t end = 0;
  bool in_spreadsheet_namespace = false;
  bool self_closing = false;

  // The value of the unprefixed attribute `local`.
  const std::string* attribute(std::string_view local) const;
};

[[nodiscard]] WorkbookResult<std::vector<WorksheetNode>> scan_worksheet_xml(std::string_view bytes,
                                                                            std::string_view root_name);

}  // namespace quarn::sml
