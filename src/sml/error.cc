/*
 * Turns a WorkbookError into its printed message and builds the errors, with one small function
 * per kind that puts the counts or positions into the fields to_string reads for that kind.
 */
#include "sml/error.hh"

namespace quarn::sml {

std::string to_string(const WorkbookError& e) {
  using K = WorkbookError::Kind;
  // There is no default case: a Kind added without a case here would print its bare text, without
  // a prefix.
  switch (e.kind) {
    case K::Package: return "SpreadsheetML package error: " + e.text;
    case K::InvalidWorksheetName: return "invalid worksheet name: " + e.text;
    case K::NoColumns: return "a workbook must contain at least one column";
    // The limit is spelled out in the message and has to be kept equal to kMaxColumns by hand.
    case K::TooManyColumns:
      return "workbook has " + std::to_string(e.first) +
             " columns, exceeding the SpreadsheetML limit of 16384";
    // Column and row are printed exactly as passed, with no change of base.
    case K::NonfiniteNumber:
      return "column " + std::to_string(e.first) + ", row " + std::to_string(e.second) +
             " contains a nonfinite number";
    // One less than the 1048576 rows of a sheet, as the header takes row 1.
    case K::TooManyValues:
      return "column " + std::to_string(e.first) + " has " + std::to_string(e.second) +
             " values, exceeding the SpreadsheetML limit of 1048575";
    case K::SharedStringOverflow:
      return "workbook has " + std::to_string(e.first) +
             " shared-string references, exceeding the u32 limit";
    case K::UnsupportedEdit: return "unsupported chart workbook edit: " + e.text;
    case K::Xml: return "SpreadsheetML XML error: " + e.text;
    case K::Io: return "SpreadsheetML I/O error: " + e.text;
  }
  return e.text;
}

namespace {
// Counts left out stay 0; `text` is copied, so the error does not depend on the caller's buffer.
WorkbookError make(WorkbookError::Kind kind, std::string_view text, uint64_t a = 0,
                   uint64_t b = 0) {
  return WorkbookError{kind, std::string(text), a, b};
}
}  // namespace

WorkbookError unsupported_edit(std::string_view reason) {
  return make(WorkbookError::Kind::UnsupportedEdit, reason);
}
WorkbookError invalid_worksheet_name(std::string_view reason) {
  return make(WorkbookError::Kind::InvalidWorksheetName, reason);
}
WorkbookError package_error(std::string_view printed) {
  return make(WorkbookError::Kind::Package, printed);
}
WorkbookError xml_error(std::string_view printed) {
  return make(WorkbookError::Kind::Xml, printed);
}
WorkbookError too_many_columns(uint64_t count) {
  return make(WorkbookError::Kind::TooManyColumns, "", count);
}
WorkbookError nonfinite_number(uint64_t column, uint64_t row) {
  return make(WorkbookError::Kind::NonfiniteNumber, "", column, row);
}
WorkbookError too_many_values(uint64_t column, uint64_t count) {
  return make(WorkbookError::Kind::TooManyValues, "", column, count);
}
WorkbookError shared_string_overflow(uint64_t references) {
  return make(WorkbookError::Kind::SharedStringOverflow, "", references);
}

}  // namespace quarn::sml
