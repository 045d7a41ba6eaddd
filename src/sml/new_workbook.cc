/*
 * Builds a complete one-sheet workbook package from a list of columns, with headers in row 1 and
 * values from row 2 down. write_new_workbook first counts and interns the strings and assigns
 * number formats, then registers content types and relationships, and last renders the parts and
 * zips them. The interning pass has to cover each string the sheet pass looks up, because cells
 * refer to strings by index. column_range_formula describes the same layout, so the two must agree
 * on where values start.
 */
#include "sml/new_workbook.hh"

#include <unordered_map>

#include "opc/package.hh"
#include "opc/package_writer.hh"
#include "sml/cell_address.hh"
#include "sml/spreadsheet_text.hh"
#include "xml/writer.hh"

namespace quarn::sml {

namespace {

constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// `texts` holds distinct strings in index order and `index` maps each back to its position. Both
// hold views into the caller's columns, which must outlive the table and stay unchanged.
struct SharedStrings {
  std::vector<std::string_view> texts;
  std::unordered_map<std::string_view, uint32_t> index;
};

WorkbookResult<uint32_t> intern_shared_string(SharedStrings& table, std::string_view text) {
  if (auto it = table.index.find(text); it != table.index.end()) return it->second;
  // Checked before the cast, so the new position fits in 32 bits.
  if (table.texts.size() > 0xFFFFFFFFull)
    return std::unexpected(shared_string_overflow(table.texts.size()));
  const auto at = static_cast<uint32_t>(table.texts.size());
  table.texts.push_back(text);
  table.index.emplace(text, at);
  return at;
}

// Throws std::out_of_range for a string that was never interned.
uint32_t shared_string_index(const SharedStrings& table, std::string_view text) {
  return table.index.at(text);
}

const std::string& header_of(const WorkbookColumn& c) {
  return std::visit([](const auto& col) -> const std::string& { return col.header; }, c);
}
size_t value_count(const WorkbookColumn& c) {
  return std::visit([](const auto& col) { return col.values.size(); }, c);
}

void write_row_start(std::string& out, uint64_t row) {
  out += "<row r=\"" + std::to_string(row) + "\">";
}

void write_shared_string_cell(std::string& out, std::string_view ref, uint32_t index) {
  out += "<c r=\"";
  out += ref;
  out += "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}

// Decides whether the text needs xml:space="preserve" to keep its outer white space.
bool starts_or_ends_with_space(std::string_view text) {
  if (text.empty()) return false;
  size_t i = 0;
  if (is_unicode_white_space(next_code_point(text, i))) return true;
  // Backs up over UTF-8 continuation bytes to the start of the last character. A text ending in
  // the bytes C2 A0 is decoded from C2 and gives U+00A0, a white space.
  size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  size_t j = last;
  return is_unicode_white_space(next_code_point(text, j));
}

}  // namespace

// Column index 1 with 3 values gives the sheet name followed by !$B$2:$B$4; the last row is n + 1
// because of the header. An index past the end or a column without values has no range and gives
// nullopt.
std::optional<std::string> column_range_formula(std::string_view sheet_name,
                                                const std::vector<WorkbookColumn>& columns,
                                                size_t column) {
  if (column >= columns.size()) return std::nullopt;
  const size_t n = value_count(columns[column]);
  if (n == 0) return std::nullopt;
  const std::string letters = column_letters(column);
  return quote_sheet_name(sheet_name) + "!$" + letters + "$2:$" + letters + "$" +
         std::to_string(n + 1);
}

WorkbookResult<std::string> write_new_workbook(std::string_view sheet_name,
                                               const std::vector<WorkbookColumn>& columns) {
  // Counts references, repeats included: one header per column plus each text value. It becomes
  // `count` in the string table, while `uniqueCount` is the number of distinct texts.
  uint64_t string_cells = columns.size();
  for (const WorkbookColumn& c : columns) {
    if (const auto* t = std::get_if<TextColumn>(&c)) string_cells += t->values.size();
    if (string_cells > 0xFFFFFFFFull) return std::unexpected(shared_string_overflow(string_cells));
  }
  size_t rows = 0;
  for (const WorkbookColumn& c : columns) rows = std::max(rows, value_count(c));

  SharedStrings strings;
  for (const WorkbookColumn& c : columns)
    if (auto r = intern_shared_string(strings, header_of(c)); !r) return std::unexpected(r.error());
  // Interns row by row after the headers, so indices follow the order in which the strings first
  // appear in the sheet.
  for (size_t r = 0; r < rows; ++r)
    for (const WorkbookColumn& c : columns)
      if (const auto* t = std::get_if<TextColumn>(&c); t && r < t->values.size())
        if (auto i = intern_shared_string(strings, t->values[r]); !i)
          return std::unexpected(i.error());

  std::vector<std::string> formats;
  // 0 means no format of its own; otherwise the position in `formats` plus one. Formats 0.00, 0%
  // and 0.00 give styles 1, 2 and 1. write_styles_part must receive `formats` in this same order.
  std::vector<size_t> style_of(columns.size(), 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto* n = std::get_if<NumberColumn>(&columns[i]);
    if (!n || !n->number_format) continue;
    size_t at = 0;
    while (at < formats.size() && formats[at] != *n->number_format) ++at;
    if (at == formats.size()) formats.push_back(*n->number_format);
    style_of[i] = at + 1;
  }
  // Governs the content type, the relationship and the part itself; the three have to appear
  // together or not at all.
  const bool with_styles = !formats.empty();

  opc::OpcPackage package;
  opc::add_default_content_type(package.content_types, opc::kRelationshipsExtension,
                                opc::kRelationshipsContentType);
  opc::add_default_content_type(package.content_types, "xml", "application/xml");
  package.package_relationships.next_id = 1;
  opc::add_relationship(package.package_relationships, std::string(kRelBase) + "officeDocument",
                        "xl/workbook.xml");
  opc::set_override_content_type(package.content_types, "/xl/workbook.xml",
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
  opc::set_override_content_type(package.content_types, "/xl/worksheets/sheet1.xml",
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
  opc::set_override_content_type(package.content_types, "/xl/sharedStrings.xml",
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
  if (with_styles)
    opc::set_override_content_type(package.content_types, "/xl/styles.xml",
                                   "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  opc::RelationshipSet& rels = opc::part_relationships_entry(package, "/xl/workbook.xml");
  // Targets are relative to the folder of workbook.xml. The returned id is kept because the sheet
  // element must name it in r:id.
  const std::string sheet_rel =
      opc::add_relationship(rels, std::string(kRelBase) + "worksheet", "worksheets/sheet1.xml");
  opc::add_relationship(rels, std::string(kRelBase) + "sharedStrings", "sharedStrings.xml");
  if (with_styles) opc::add_relationship(rels, std::string(kRelBase) + "styles", "styles.xml");

  std::string workbook(kXmlDeclaration);
  workbook += "<workbook xmlns=\"" + std::string(kSpreadsheetNs) + "\" xmlns:r=\"" +
              std::string(kOfficeRelationshipsNs) + "\"><sheets><sheet name=\"";
  xml::append_escaped_entities(workbook, encode_spreadsheet_text(sheet_name));
  workbook += "\" sheetId=\"1\" r:id=\"";
  xml::append_escaped_entities(workbook, sheet_rel);
  workbook += "\"/></sheets></workbook>";

  std::string sheet(kXmlDeclaration);
  sheet += "<worksheet xmlns=\"" + std::string(kSpreadsheetNs) + "\"><sheetData>";
  write_row_start(sheet, 1);
  for (size_t i = 0; i < columns.size(); ++i)
    write_shared_string_cell(sheet, format_cell_reference(i, 1),
                             shared_string_index(strings, header_of(columns[i])));
  sheet += "</row>";
  // The longest column sets the number of rows; shorter columns simply have no cell in the rows
  // beyond their end.
  for (size_t r = 0; r < rows; ++r) {
    // r counts values from 0 and the first value sits in row 2, hence the offset.
    write_row_start(sheet, r + 2);
    for (size_t i = 0; i < columns.size(); ++i) {
      if (r >= value_count(columns[i])) continue;
      const std::string ref = format_cell_reference(i, r + 2);
      if (const auto* t = std::get_if<TextColumn>(&columns[i])) {
        write_shared_string_cell(sheet, ref, shared_string_index(strings, t->values[r]));
        continue;
      }
      const auto& n = std::get<NumberColumn>(columns[i]);
      sheet += "<c r=\"" + ref + "\"";
      if (style_of[i] != 0) sheet += " s=\"" + std::to_string(style_of[i]) + "\"";
      sheet += "><v>" + format_cell_number(n.values[r]) + "</v></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";

  std::string shared(kXmlDeclaration);
  shared += "<sst xmlns=\"" + std::string(kSpreadsheetNs) + "\" count=\"" +
            std::to_string(string_cells) + "\" uniqueCount=\"" +
            std::to_string(strings.texts.size()) + "\">";
  // Written in index order, since a cell's number is the position of its entry here.
  for (std::string_view text : strings.texts) {
    shared += starts_or_ends_with_space(text) ? R"(<si><t xml:space="preserve">)" : "<si><t>";
    xml::append_escaped_entities(shared, encode_spreadsheet_text(text));
    shared += "</t></si>";
  }
  shared += "</sst>";

  opc::set_part_bytes(package, "/xl/workbook.xml", std::move(workbook));
  opc::set_part_bytes(package, "/xl/worksheets/sheet1.xml", std::move(sheet));
  opc::set_part_bytes(package, "/xl/sharedStrings.xml", std::move(shared));
  if (with_styles) opc::set_part_bytes(package, "/xl/styles.xml", write_styles_part(formats));
  auto zip = opc::write_workbook_package_zip(package);
  // A packaging failure is passed on as text in an error of the Package kind.
  if (!zip) return std::unexpected(package_error(zip.error().message()));
  return std::move(*zip);
}

}  // namespace quarn::sml
