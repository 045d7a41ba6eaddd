// How the chart workbook layer writes SpreadsheetML: a declaration, the main
// namespace as default, no white space between tags, five escaped
// characters, and the _xHHHH_ form for characters XML cannot carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::sml {

inline constexpr std::string_view kXmlDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
inline constexpr std::string_view kSpreadsheetNs =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kOfficeRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Control characters, U+FFFE and U+FFFF as _xHHHH_; an underscore that would
// read as the start of such an escape is itself escaped (_x005F_).
std::string encode_spreadsheet_text(std::string_view text);
// The shortest decimal that reads back as `v`, never with an exponent; "-0"
// for negative zero. `v` must be finite.
std::string format_cell_number(double v);
// A start tag with count="{count}", without its closing ">" or "/>".
std::string count_container_start(std::string_view name, std::string_view count);
// One empty xf of cellStyleXfs or cellXfs.
void write_cell_format(std::string& out, std::string_view num_fmt_id, bool apply_number_format);
// The whole styles part of a chart workbook; format i gets numFmtId 164 + i
// and style index i + 1.
std::string write_styles_part(const std::vector<std::string>& custom_formats);

}  // namespace quarn::sml
