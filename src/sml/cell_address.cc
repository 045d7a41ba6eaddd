/*
 * Converts between spreadsheet reference text and numeric positions, and checks worksheet names.
 * Parsing a chart range splits off the sheet name, unquotes and validates it, then reads one or
 * two cell addresses; rendering validates the same limits and writes the absolute form back.
 * Columns are zero-based and rows one-based throughout, and failures are returned as errors, not
 * thrown.
 */
#include "sml/cell_address.hh"

namespace quarn::sml {

namespace {

// Plain range tests do not depend on the locale and accept negative `char` values, which the bytes
// of non-ASCII names may have.
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Needs `i` below the size and always moves it forward, so callers' loops end. Bytes C3 A9 start
// with 3 and give (3 << 6) | 0x29 = 0xE9, moving `i` by two.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t len = 1;
  char32_t cp = b;
  if (b >= 0xF0 && b < 0xF8) len = 4, cp = b & 0x07;
  else if (b >= 0xE0) len = 3, cp = b & 0x0F;
  else if (b >= 0xC0) len = 2, cp = b & 0x1F;
  else if (b >= 0x80) len = 0;
  // A stray continuation byte or a sequence cut off by the end of the text uses up one byte and
  // yields the replacement character.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return b < 0x80 ? cp : U'\uFFFD';
  }
  for (size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Skips only the lead byte, so the byte that broke the sequence is decoded by the next call:
      // C3 41 gives the replacement character, then `A`.
      ++i;
      return U'\uFFFD';
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += len;
  return cp;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Dollar signs are accepted and dropped. `$AB$12` gives column 1 * 26 + 2 - 1 = 27 and row 12.
WorkbookResult<CellAddress> parse_cell_address(std::string_view text) {
  std::string_view s = text;
  if (s.starts_with('$')) s.remove_prefix(1);
  size_t letters = 0;
  while (letters < s.size() && is_ascii_letter(s[letters])) ++letters;
  // Tested before the missing column, so empty text is reported as having no row.
  if (letters == s.size()) return std::unexpected(unsupported_edit("cell address has no row"));
  if (letters == 0) return std::unexpected(unsupported_edit("cell address has no column"));
  uint64_t column = 0;
  for (size_t i = 0; i < letters; ++i) {
    // Setting bit 0x20 folds capitals to lower case, so `a` and `A` both count as 1.
    const uint64_t digit = static_cast<uint64_t>((s[i] | 0x20) - 'a' + 1);
    if (column > (UINT64_MAX - digit) / 26)
      return std::unexpected(unsupported_edit("cell column overflow"));
    column = column * 26 + digit;
  }
  // Cannot go below zero, because at least one letter was read and each counts 1 or more.
  column -= 1;
  std::string_view rest = s.substr(letters);
  if (rest.starts_with('$')) rest.remove_prefix(1);
  if (rest.empty()) return std::unexpected(unsupported_edit("unsupported cell address"));
  for (char c : rest)
    if (!is_digit(c)) return std::unexpected(unsupported_edit("unsupported cell address"));
  uint64_t row = 0;
  for (char c : rest) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (row > (UINT64_MAX - d) / 10) return std::unexpected(unsupported_edit("cell row overflow"));
    row = row * 10 + d;
  }
  // The comparisons differ because the column is zero-based and the row one-based; row 0 does not
  // exist.
  if (column >= kMaxColumns || row == 0 || row > kMaxRows)
    return std::unexpected(unsupported_edit("cell address exceeds worksheet bounds"));
  return CellAddress{column, row};
}

WorkbookResult<void> validate_sheet_name(std::string_view name) {
  if (name.empty()) return std::unexpected(invalid_worksheet_name("name is empty"));
  uint64_t units = 0;
  // Characters above U+FFFF take two units, so sixteen of them make 32 and are refused although
  // they are only sixteen characters.
  for (size_t i = 0; i < name.size();) units += next_code_point(name, i) > 0xFFFF ? 2 : 1;
  if (units > 31) return std::unexpected(invalid_worksheet_name("name exceeds 31 UTF-16 code units"));
  // Apostrophes inside the name are allowed; quote_sheet_name doubles them.
  if (name.front() == '\'' || name.back() == '\'')
    return std::unexpected(invalid_worksheet_name("name begins or ends with an apostrophe"));
  for (size_t i = 0; i < name.size();) {
    const char32_t c = next_code_point(name, i);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '*' || c == '/' || c == ':' || c == '?' ||
        c == '[' || c == '\\' || c == ']')
      return std::unexpected(invalid_worksheet_name("name contains a forbidden character"));
  }
  return {};
}

// `Data_1` stays as it is, while `Bob's` becomes `'Bob''s'`. A non-ASCII byte also forces quotes.
std::string quote_sheet_name(std::string_view name) {
  bool plain = !name.empty() && (is_ascii_letter(name[0]) || name[0] == '_');
  for (char c : name)
    plain = plain && (is_ascii_letter(c) || is_digit(c) || c == '_' || c == '.');
  if (plain) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string column_letters(uint64_t column) {
  std::string out;
  uint64_t n = column + 1;
  while (n > 0) {
    // Letters have no zero digit, hence the n - 1. Column 27 starts with n = 28: remainder 1 gives
    // `B`, then n = 1 gives `A` in front, so `AB`.
    const uint64_t rem = (n - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + rem));
    n = (n - 1) / 26;
  }
  return out;
}

std::string format_cell_reference(uint64_t column, uint64_t row) {
  return column_letters(column) + std::to_string(row);
}

WorkbookResult<ChartRangeFormula> parse_range_formula(std::string_view formula) {
  // The last mark is the separator, since a quoted sheet name may contain `!` itself and a cell
  // address cannot.
  const size_t bang = formula.rfind('!');
  if (bang == std::string_view::npos)
    return std::unexpected(unsupported_edit("formula has no worksheet owner"));
  const std::string_view sheet_part = formula.substr(0, bang);
  const std::string_view cell_part = formula.substr(bang + 1);
  if (formula.size() > 4096 || sheet_part.find_first_of("[]") != std::string_view::npos)
    return std::unexpected(unsupported_edit("external workbook formula"));
  if (sheet_part.empty()) return std::unexpected(unsupported_edit("unsupported worksheet formula"));
  std::string name;
  // The length test sends a lone apostrophe to the unquoted branch, which refuses it.
  if (sheet_part.size() >= 2 && sheet_part.front() == '\'' && sheet_part.back() == '\'') {
    const std::string_view inner = sheet_part.substr(1, sheet_part.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '\'') {
        if (i + 1 >= inner.size() || inner[i + 1] != '\'')
          return std::unexpected(unsupported_edit("malformed quoted worksheet"));
        ++i;
      }
      name += inner[i];
    }
  } else {
    for (size_t i = 0; i < sheet_part.size();) {
      const char32_t c = next_code_point(sheet_part, i);
      if (is_unicode_white_space(c) || c == '\'' || c == '(' || c == ')' || c == ',' ||
          c == ':' || c == '=')
        return std::unexpected(unsupported_edit("unsupported worksheet formula"));
    }
    name = std::string(sheet_part);
  }
  // Done after unquoting, so the length limit applies to the real name without its quotes and
  // doubled apostrophes.
  if (auto v = validate_sheet_name(name); !v) return std::unexpected(v.error());
  const size_t colon = cell_part.find(':');
  const std::string_view first_text = cell_part.substr(0, colon);
  // A single cell serves as both ends: `Sheet1!$B$2` gives rows 2 to 2, `Sheet1!$B$2:$B$5` gives
  // column 1, rows 2 to 5.
  const std::string_view last_text =
      colon == std::string_view::npos ? cell_part : cell_part.substr(colon + 1);
  auto first = parse_cell_address(first_text);
  if (!first) return std::unexpected(first.error());
  auto last = parse_cell_address(last_text);
  if (!last) return std::unexpected(last.error());
  if (first->column != last->column || first->row > last->row)
    return std::unexpected(unsupported_edit("chart range must be one ordered column"));
  return ChartRangeFormula{std::move(name), first->column, first->row, last->row};
}

WorkbookResult<std::string> render_range_formula(const ChartRangeFormula& range) {
  if (auto v = validate_sheet_name(range.sheet); !v) return std::unexpected(v.error());
  // The first row needs no upper test, as it may not exceed the last.
  if (range.column >= kMaxColumns || range.first_row == 0 || range.last_row > kMaxRows ||
      range.last_row < range.first_row)
    return std::unexpected(unsupported_edit("chart range exceeds worksheet bounds"));
  const std::string letters = column_letters(range.column);
  std::string out = quote_sheet_name(range.sheet) + "!$" + letters + "$" +
                    std::to_string(range.first_row);
  // A range of one row is written as a single cell, which parse_range_formula reads back as the
  // same range.
  if (range.last_row != range.first_row)
    out += ":$" + letters + "$" + std::to_string(range.last_row);
  return out;
}

}  // namespace quarn::sml
