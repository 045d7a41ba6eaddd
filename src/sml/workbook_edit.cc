/*
 * Applies a chart's cell changes to the bytes of a workbook and returns the bytes of a new one.
 * The edits are first checked against a size limit and merged into one map of cells per sheet,
 * where conflicting values are refused. Each sheet's map is then adjusted for table headers and
 * spliced into the worksheet, and number formats follow in a second pass over the changed sheets.
 * All work happens on a package read from the input, so an error at any step returns no partial
 * workbook.
 */
#include "sml/workbook_edit.hh"

#include <cmath>
#include <map>
#include <set>

#include "opc/limits.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "sml/cell_splice.hh"
#include "sml/spreadsheet_text.hh"
#include "sml/styles_edit.hh"
#include "sml/workbook_sheets.hh"
#include "sml/worksheet_scan.hh"

namespace quarn::sml {

namespace {

constexpr std::string_view kTableType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
constexpr std::string_view kCalcChainType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";

bool workbook_edit_is_element(const WorksheetNode& n, std::string_view local) {
  return n.in_spreadsheet_namespace && n.local_name == local;
}

// Changes only A to Z; other bytes, including those of multibyte characters, stay as they are.
// Table column names are compared in this form.
std::string ascii_folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Gives the header cells' new texts to the table's column names, which a
// spreadsheet application otherwise takes for a damaged table.
WorkbookResult<void> rename_table_columns(opc::OpcPackage& package, const std::string& table_part,
                                          const std::vector<WorksheetNode>& nodes, std::string_view bytes,
                                          const CellAddress& first, const CellAddress& last,
                                          const SheetCellEdits& edits) {
  // A table without a tableColumns element has no names to keep in step and is left as it is.
  std::optional<uint64_t> columns;
  for (uint64_t i = 1; i < nodes.size(); ++i)
    if (nodes[i].parent == 0 && workbook_edit_is_element(nodes[i], "tableColumns")) columns = i;
  if (!columns) return {};
  std::vector<uint64_t> list;
  for (uint64_t i = *columns + 1; i < nodes.size(); ++i)
    if (nodes[i].parent == *columns && workbook_edit_is_element(nodes[i], "tableColumn")) list.push_back(i);
  std::vector<std::string> names;
  std::string out;
  uint64_t at = 0;
  bool changed = false;
  // The k-th tableColumn belongs to the k-th sheet column of the table: in a table over B2:D9, k =
  // 1 is the header cell C2.
  for (size_t k = 0; k < list.size(); ++k) {
    const WorksheetNode& column = nodes[list[k]];
    const std::string* name = column.attribute("name");
    // Unchanged names are collected too, because a new name must differ from these as well.
    names.push_back(name ? *name : std::string());
    // Only a text written to the header cell renames the column; a number or no edit leaves the
    // name alone.
    auto edit = edits.find({first.row, first.column + k});
    if (first.column + k > last.column || edit == edits.end() || !std::holds_alternative<std::string>(edit->second))
      continue;
    const std::string& text = std::get<std::string>(edit->second);
    auto tag = set_source_attribute(bytes.substr(column.start, column.start_tag_end - column.start), "name",
                                    encode_spreadsheet_text(text));
    if (!tag) return std::unexpected(tag.error());
    // Copies the source up to this column's start tag, then the new tag. This relies on `list`
    // being in document order, so that `at` only moves forward.
    out.append(bytes.substr(at, column.start - at));
    out += *tag;
    at = column.start_tag_end;
    names.back() = text;
    changed = true;
  }
  // Names are checked only after a rename, so a table that already had repeated names does not
  // fail an edit that leaves its headers alone.
  if (!changed) return {};
  out.append(bytes.substr(at));
  std::set<std::string> seen;
  // Names must be non-empty and distinct without regard to ASCII case: Sales beside SALES is
  // refused.
  for (const std::string& n : names)
    if (n.empty() || !seen.insert(ascii_folded(n)).second)
      return std::unexpected(unsupported_edit("table column name " + n + " is empty or repeated"));
  if (auto again = scan_worksheet_xml(out, "table"); !again) return std::unexpected(again.error());
  opc::set_part_bytes(package, table_part, std::move(out));
  return {};
}

// Drops the calculation chain, which would name formulas that are gone; a
// spreadsheet application rebuilds a missing one.
void drop_calc_chain(opc::OpcPackage& package) {
  const auto workbook = opc::main_document_part(package.package_relationships.relationships);
  if (!workbook) return;
  opc::RelationshipSet* rels = opc::part_relationships_mut(package, *workbook);
  if (!rels) return;
  // Part names are gathered while the relationships are erased, because the targets can no longer
  // be read afterwards. The parts and their content types go next, leaving nothing that points to
  // a removed part.
  std::vector<std::string> parts;
  rels->relationships.erase_if([&](const opc::Relationship& r) {
    if (r.rel_type != kCalcChainType) return false;
    parts.push_back(opc::resolve_relationship_target(*workbook, r.target));
    return true;
  });
  for (const std::string& name : parts) {
    opc::remove_part_bytes(package, name);
    opc::remove_override_content_type(package.content_types, name);
  }
}

// Keeps the header cells of the worksheet's tables (a Clear edit in a
// table's header row is dropped) and their column names in step with texts
// written there.
WorkbookResult<void> keep_table_headers(opc::OpcPackage& package, const std::string& part,
                                        SheetCellEdits& edits) {
  // Must run before the sheet's edits are spliced in, since it removes entries from `edits`.
  const auto bytes = opc::part_bytes(package, part);
  if (!bytes) return std::unexpected(unsupported_edit("worksheet part is missing"));
  auto nodes = scan_worksheet_xml(*bytes, "worksheet");
  if (!nodes) return std::unexpected(nodes.error());
  const opc::RelationshipSet* rels = opc::part_relationships(package, part);
  for (const WorksheetNode& n : *nodes) {
    // Only a tablePart inside the root's own tableParts names a table of this sheet.
    if (!n.parent || !workbook_edit_is_element(n, "tablePart")) continue;
    const WorksheetNode& parts = (*nodes)[*n.parent];
    if (!workbook_edit_is_element(parts, "tableParts") || parts.parent != 0) continue;
    const std::string* id = nullptr;
    int ids = 0;
    // The relationship id is recognised by its namespace, not by a prefix, which a file may choose
    // freely. None, or more than one, is an error.
    for (const WorksheetAttribute& a : n.attributes)
      if (a.ns && *a.ns == kOfficeRelationshipsNs) id = &a.value, ++ids;
    if (ids != 1) return std::unexpected(unsupported_edit("table has no unique relationship identity"));
    const opc::Relationship* rel = nullptr;
    if (rels)
      for (const opc::Relationship& r : rels->relationships)
        if (r.id == *id) {
          rel = &r;
          break;
        }
    if (!rel) return std::unexpected(unsupported_edit("missing worksheet table relationship"));
    if (rel->rel_type != kTableType || (rel->target_mode && *rel->target_mode == "External"))
      return std::unexpected(unsupported_edit("external or unsupported worksheet table owner"));
    const std::string table_part = opc::resolve_relationship_target(part, rel->target);
    const auto table_view = opc::part_bytes(package, table_part);
    if (!table_view) return std::unexpected(unsupported_edit("missing worksheet table part"));
    // The scan offsets index this copy, and rename_table_columns cuts its output from the same
    // text.
    const std::string table(*table_view);
    auto table_nodes = scan_worksheet_xml(table, "table");
    if (!table_nodes) return std::unexpected(table_nodes.error());
    const WorksheetNode& root = (*table_nodes)[0];
    // An absent headerRowCount means one header row. With 0 the table has no header cells to
    // protect and is skipped, and 2 or more is refused.
    std::string_view count_text = "1";
    if (const std::string* c = root.attribute("headerRowCount")) count_text = *c;
    std::string_view digits = count_text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint64_t header_rows = 0;
    bool valid = !digits.empty();
    for (char ch : digits) {
      // Stops at a non-digit or before the value would pass 32 bits, so the multiplication below
      // cannot overflow.
      if (ch < '0' || ch > '9' || header_rows > (0xFFFFFFFFull - static_cast<uint64_t>(ch - '0')) / 10) {
        valid = false;
        break;
      }
      header_rows = header_rows * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (!valid) return std::unexpected(unsupported_edit("invalid table header row count"));
    if (header_rows == 0) continue;
    if (header_rows >= 2) return std::unexpected(unsupported_edit("unsupported table header row count"));
    const std::string* ref = root.attribute("ref");
    if (!ref) return std::unexpected(unsupported_edit("table has no cell range"));
    const size_t colon = ref->find(':');
    auto first = parse_cell_address(std::string_view(*ref).substr(0, colon));
    if (!first) return std::unexpected(first.error());
    // A range without a colon is a single cell, which then serves as both corners.
    auto last = parse_cell_address(colon == std::string::npos ? std::string_view(*ref)
                                                              : std::string_view(*ref).substr(colon + 1));
    if (!last) return std::unexpected(last.error());
    if (last->column < first->column || last->row < first->row)
      return std::unexpected(unsupported_edit("unordered table cell range"));
    // Dropping the clear leaves the existing header text in the cell, so it still matches the
    // column name. Clears in the table's other rows stay.
    for (uint64_t col = first->column; col <= last->column; ++col) {
      auto at = edits.find({first->row, col});
      if (at != edits.end() && std::holds_alternative<ClearCell>(at->second)) edits.erase(at);
    }
    if (auto r = rename_table_columns(package, table_part, *table_nodes, table, *first, *last, edits); !r)
      return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

WorkbookResult<std::string> apply_workbook_edits(std::string_view workbook_bytes,
                                                 const std::vector<WorkbookCellEdit>& edits) {
  auto package = opc::read_package_with_limits(workbook_bytes, opc::kWorkbookLimits);
  if (!package) return std::unexpected(package_error(package.error().message()));
  auto sheets = locate_worksheets(*package);
  if (!sheets) return std::unexpected(sheets.error());
  uint64_t cells = 0;
  // Both ranges of each edit are validated and counted before any map is filled, so a huge range
  // fails early instead of using up memory. Rendering the formula serves only as a check here; its
  // text is discarded. Rows 2 to 4 count as 3 cells.
  for (const WorkbookCellEdit& e : edits)
    for (const auto* range : {&e.previous, &e.next}) {
      if (!*range) continue;
      if (auto r = render_range_formula(**range); !r) return std::unexpected(r.error());
      cells += (*range)->last_row - (*range)->first_row + 1;
      if (cells > kMaxEditedCells)
        return std::unexpected(unsupported_edit("chart-owned cell edit limit of 4194304 cells"));
    }
  bool removed_formula = false;
  std::map<std::string, SheetCellEdits> cell_edits;
  std::map<std::string, SheetNumberFormats> number_formats;
  OwnedCellSet owned;
  for (const WorkbookCellEdit& e : edits) {
    if (e.previous) {
      SheetCellEdits& sheet = cell_edits[e.previous->sheet];
      for (uint64_t row = e.previous->first_row; row <= e.previous->last_row; ++row) {
        // Records each cell the chart held before; the set spans all sheets and is handed to every
        // worksheet splice.
        owned.insert({e.previous->sheet, row, e.previous->column});
        // emplace keeps a value that an earlier edit wrote to this cell. Together with the
        // replacement of clears below, a written value wins over a clear in either order, as when
        // one series moves into the range another has left.
        sheet.emplace(std::pair{row, e.previous->column}, ClearCell{});
      }
    }
    if (!e.next) {
      if (!e.values.empty()) return std::unexpected(unsupported_edit("removed range carries replacement values"));
      continue;
    }
    if (e.values.size() != e.next->last_row - e.next->first_row + 1)
      return std::unexpected(unsupported_edit("replacement values disagree with formula range"));
    SheetCellEdits& sheet = cell_edits[e.next->sheet];
    for (size_t i = 0; i < e.values.size(); ++i) {
      const auto key = std::pair{e.next->first_row + i, e.next->column};
      const double* number = std::get_if<double>(&e.values[i]);
      if (number && !std::isfinite(*number))
        return std::unexpected(unsupported_edit("nonfinite chart workbook cell"));
      CellEdit value = number ? CellEdit(*number) : CellEdit(std::get<std::string>(e.values[i]));
      auto at = sheet.find(key);
      // A cell not yet written, or only cleared, takes the value. A second value for the same cell
      // must be of the same type and equal, as when two series share their categories; the text 1
      // and the number 1 disagree.
      if (at == sheet.end() || std::holds_alternative<ClearCell>(at->second)) {
        sheet[key] = std::move(value);
      } else {
        const double* old_number = std::get_if<double>(&at->second);
        const bool agree = number ? old_number && *old_number == *number
                                  : std::holds_alternative<std::string>(at->second) &&
                                        std::get<std::string>(at->second) == std::get<std::string>(value);
        if (!agree) return std::unexpected(unsupported_edit("overlapping chart ranges disagree"));
        at->second = std::move(value);
      }
      // Text cells get no number format, even when the edit carries one.
      if (number && e.number_format) {
        if (e.number_format->empty()) return std::unexpected(unsupported_edit("empty chart number format"));
        auto [slot, fresh] = number_formats[e.next->sheet].emplace(key, *e.number_format);
        if (!fresh && slot->second != *e.number_format)
          return std::unexpected(unsupported_edit("overlapping chart number formats disagree"));
      }
    }
  }
  for (auto& [name, sheet] : cell_edits) {
    auto part = sheets->find(name);
    if (part == sheets->end()) return std::unexpected(unsupported_edit("formula worksheet " + name + " is missing"));
    bool tables = false;
    // Table headers can be affected only by clears and texts, so a sheet that receives numbers
    // alone skips the table lookup.
    for (const auto& [key, value] : sheet)
      tables = tables || std::holds_alternative<ClearCell>(value) || std::holds_alternative<std::string>(value);
    if (tables)
      if (auto kept = keep_table_headers(*package, part->second, sheet); !kept) return std::unexpected(kept.error());
    const auto bytes = opc::part_bytes(*package, part->second);
    if (!bytes) return std::unexpected(unsupported_edit("worksheet part is missing"));
    auto spliced = splice_worksheet_cells(*bytes, name, std::move(sheet), owned, &removed_formula);
    if (!spliced) return std::unexpected(spliced.error());
    opc::set_part_bytes(*package, part->second, std::move(*spliced));
  }
  // Runs after every sheet has been spliced, because formats are given only to cells present in
  // the stored worksheet, including those just added.
  for (const auto& [name, formats] : number_formats) {
    auto part = sheets->find(name);
    if (part == sheets->end()) return std::unexpected(unsupported_edit("formula worksheet " + name + " is missing"));
    if (auto r = edit_workbook_number_formats(*package, part->second, formats); !r) return std::unexpected(r.error());
  }
  // The flag is shared by all the splices above, so the chain is judged once, after the last
  // sheet.
  if (removed_formula) drop_calc_chain(*package);
  auto zip = opc::write_workbook_package_zip(*package);
  if (!zip) return std::unexpected(package_error(zip.error().message()));
  return std::move(*zip);
}

}  // namespace quarn::sml
