// Cells and one-column ranges of the worksheet behind a chart, in A1 form.
//
//   auto r = parse_range_formula("'Q1 ''24'!$B$2:$B$9");   // worksheet Q1 '24
//   r->last_row = 12;
//   auto text = render_range_formula(*r);                   // checks, then writes
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "sml/error.hh"

namespace quarn::sml {

inline constexpr uint64_t kMaxColumns = 16'384;
inline constexpr uint64_t kMaxRows = 1'048'576;

struct CellAddress {
  uint64_t column = 0;  // 0-based: A is 0
  uint64_t row = 0;     // 1-based
  bool operator==(const CellAddress&) const = default;
};

// Cells of one column of one worksheet; first_row <= last_row.
struct ChartRangeFormula {
  std::string sheet;  // unquoted
  uint64_t column = 0;
  uint64_t first_row = 0;
  uint64_t last_row = 0;
  bool operator==(const ChartRangeFormula&) const = default;
};

using CellValue = std::variant<double, std::string>;

[[nodiscard]] WorkbookResult<CellAddress> parse_cell_address(std::string_view text);
[[nodiscard]] WorkbookResult<ChartRangeFormula> parse_range_formula(std::string_view formula);
[[nodiscard]] WorkbookResult<std::string> render_range_formula(const ChartRangeFormula& range);
[[nodiscard]] WorkbookResult<void> validate_sheet_name(std::string_view name);
// The text before the "!" of a formula: the name itself when it is a plain
// identifier, else in apostrophes with inner apostrophes doubled.
std::string quote_sheet_name(std::string_view name);
// 0 -> "A", 25 -> "Z", 26 -> "AA".
std::string column_letters(uint64_t column);
// Column letters followed by the row: C7.
std::string format_cell_reference(uint64_t column, uint64_t row);

// Decodes one UTF-8 sequence at `i` (advancing it); malformed bytes read as
// U+FFFD one byte at a time.
char32_t next_code_point(std::string_view text, size_t& i);
// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

}  // namespace quarn::sml
