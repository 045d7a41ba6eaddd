#include "sml/workbook_edit.hh"

#include <cmath>
#include <map>

#include "opc/limits.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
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

bool is_element(const WorksheetNode& n, std::string_view local) {
  return n.in_spreadsheet_namespace && n.local_name == local;
}

// Keeps the header cells of the worksheet's tables: a Clear edit in a
// table's header row is dropped.
WorkbookResult<void> keep_table_headers(const opc::OpcPackage& package, const std::string& part,
                                        SheetCellEdits& edits) {
  const auto bytes = opc::part_bytes(package, part);
  if (!bytes) return std::unexpected(unsupported_edit("worksheet part is missing"));
  auto nodes = scan_worksheet_xml(*bytes, "worksheet");
  if (!nodes) return std::unexpected(nodes.error());
  const opc::RelationshipSet* rels = opc::part_relationships(package, part);
  for (const WorksheetNode& n : *nodes) {
    if (!n.parent || !is_element(n, "tablePart")) continue;
    const WorksheetNode& parts = (*nodes)[*n.parent];
    if (!is_element(parts, "tableParts") || parts.parent != 0) continue;
    const std::string* id = nullptr;
    int ids = 0;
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
    const auto table = opc::part_bytes(package, opc::resolve_relationship_target(part, rel->target));
    if (!table) return std::unexpected(unsupported_edit("missing worksheet table part"));
    auto table_nodes = scan_worksheet_xml(*table, "table");
    if (!table_nodes) return std::unexpected(table_nodes.error());
    const WorksheetNode& root = (*table_nodes)[0];
    std::string_view count_text = "1";
    if (const std::string* c = root.attribute("headerRowCount")) count_text = *c;
    std::string_view digits = count_text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint64_t header_rows = 0;
    bool valid = !digits.empty();
    for (char ch : digits) {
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
    auto last = parse_cell_address(colon == std::string::npos ? std::string_view(*ref)
                                                              : std::string_view(*ref).substr(colon + 1));
    if (!last) return std::unexpected(last.error());
    if (last->column < first->column || last->row < first->row)
      return std::unexpected(unsupported_edit("unordered table cell range"));
    for (uint64_t col = first->column; col <= last->column; ++col) {
      auto at = edits.find({first->row, col});
      if (at != edits.end() && std::holds_alternative<ClearCell>(at->second)) edits.erase(at);
    }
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
  for (const WorkbookCellEdit& e : edits)
    for (const auto* range : {&e.previous, &e.next}) {
      if (!*range) continue;
      if (auto r = render_range_formula(**range); !r) return std::unexpected(r.error());
      cells += (*range)->last_row - (*range)->first_row + 1;
      if (cells > kMaxEditedCells)
        return std::unexpected(unsupported_edit("chart-owned cell edit limit of 4194304 cells"));
    }
  std::map<std::string, SheetCellEdits> cell_edits;
  std::map<std::string, SheetNumberFormats> number_formats;
  OwnedCellSet owned;
  for (const WorkbookCellEdit& e : edits) {
    if (e.previous) {
      SheetCellEdits& sheet = cell_edits[e.previous->sheet];
      for (uint64_t row = e.previous->first_row; row <= e.previous->last_row; ++row) {
        owned.insert({e.previous->sheet, row, e.previous->column});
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
    bool clears = false;
    for (const auto& [key, value] : sheet) clears = clears || std::holds_alternative<ClearCell>(value);
    if (clears)
      if (auto kept = keep_table_headers(*package, part->second, sheet); !kept) return std::unexpected(kept.error());
    const auto bytes = opc::part_bytes(*package, part->second);
    if (!bytes) return std::unexpected(unsupported_edit("worksheet part is missing"));
    auto spliced = splice_worksheet_cells(*bytes, name, std::move(sheet), owned);
    if (!spliced) return std::unexpected(spliced.error());
    opc::set_part_bytes(*package, part->second, std::move(*spliced));
  }
  for (const auto& [name, formats] : number_formats) {
    auto part = sheets->find(name);
    if (part == sheets->end()) return std::unexpected(unsupported_edit("formula worksheet " + name + " is missing"));
    if (auto r = edit_workbook_number_formats(*package, part->second, formats); !r) return std::unexpected(r.error());
  }
  auto zip = opc::write_workbook_package_zip(*package);
  if (!zip) return std::unexpected(package_error(zip.error().message()));
  return std::move(*zip);
}

}  // namespace quarn::sml
