// The error of the chart workbook layer, as a value.
//
// Every operation on the workbook embedded behind a chart returns
// std::expected<T, WorkbookError>; to_string() gives the printed text, which
// the chart layer carries on as its own message.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarn::sml {

struct WorkbookError {
  // Variants in their fixed order.
  enum class Kind : uint8_t {
    Package, InvalidWorksheetName, NoColumns, TooManyColumns, NonfiniteNumber,
    TooManyValues, SharedStringOverflow, UnsupportedEdit, Xml, Io,
  };
  Kind kind = Kind::UnsupportedEdit;
  // The reason (InvalidWorksheetName, UnsupportedEdit) or the wrapped error's
  // printed text (Package, Xml, Io).
  std::string text;
  uint64_t first = 0;   // column count, column, reference count
  uint64_t second = 0;  // row, value count
};

std::string to_string(const WorkbookError& e);

template <class T>
using WorkbookResult = std::expected<T, WorkbookError>;

WorkbookError unsupported_edit(std::string_view reason);
WorkbookError invalid_worksheet_name(std::string_view reason);
WorkbookError package_error(std::string_view printed);
WorkbookError xml_error(std::string_view printed);
WorkbookError too_many_columns(uint64_t count);
WorkbookError nonfinite_number(uint64_t column, uint64_t row);
WorkbookError too_many_values(uint64_t column, uint64_t count);
WorkbookError shared_string_overflow(uint64_t references);

}  // namespace quarn::sml
