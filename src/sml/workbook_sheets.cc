/*
 * Turns a chart workbook's package into a map from worksheet name to part name, and picks columns
 * of one worksheet that hold no cell. The lookup goes from the package's main document
 * relationship to the workbook part, scans its XML, and joins each sheet's relationship id to the
 * workbook's own relationships. The column search opens the package from bytes, reaches the
 * worksheet through that map and scans it with the same scanner. Both stop at the first
 * irregularity with an error and return no partial result.
 */
#include "sml/workbook_sheets.hh"

#include <set>

#include "opc/limits.hh"
#include "opc/package_reader.hh"
#include "opc/part_name.hh"
#include "sml/cell_address.hh"
#include "sml/spreadsheet_text.hh"
#include "sml/worksheet_scan.hh"

namespace quarn::sml {

namespace {

constexpr std::string_view kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

bool workbook_sheets_is_element(const WorksheetNode& n, std::string_view local) {
  return n.in_spreadsheet_namespace && n.local_name == local;
}

}  // namespace

WorkbookResult<WorksheetMap> locate_worksheets(const opc::OpcPackage& package) {
  const auto workbook = opc::main_document_part(package.package_relationships.relationships);
  if (!workbook) return std::unexpected(unsupported_edit("missing workbook relationship"));
  const auto bytes = opc::part_bytes(package, *workbook);
  if (!bytes) return std::unexpected(unsupported_edit("missing workbook part"));
  auto nodes = scan_worksheet_xml(*bytes, "workbook");
  if (!nodes) return std::unexpected(nodes.error());
  const opc::RelationshipSet* rels = opc::part_relationships(package, *workbook);
  if (!rels) return std::unexpected(unsupported_edit("missing worksheet relationships"));
  WorksheetMap out;
  for (const WorksheetNode& n : *nodes) {
    if (!n.parent || !workbook_sheets_is_element(n, "sheet")) continue;
    const WorksheetNode& sheets = (*nodes)[*n.parent];
    // The scanner puts the root at index 0, so this keeps a `sheet` only when its `sheets` parent
    // sits directly under the root. The same element elsewhere is ignored, not refused.
    if (!workbook_sheets_is_element(sheets, "sheets") || sheets.parent != 0) continue;
    const std::string* name = n.attribute("name");
    if (!name) return std::unexpected(unsupported_edit("worksheet has no name"));
    const std::string* id = nullptr;
    int ids = 0;
    // The id is matched by namespace URI, not by prefix, since a document may bind another prefix
    // to it. A second attribute in that namespace leaves the choice open, so the count must be
    // exactly one.
    for (const WorksheetAttribute& a : n.attributes)
      if (a.ns && *a.ns == kOfficeRelationshipsNs) id = &a.value, ++ids;
    if (ids != 1) return std::unexpected(unsupported_edit("worksheet has no unique relationship identity"));
    const opc::Relationship* rel = nullptr;
    for (const opc::Relationship& r : rels->relationships)
      if (r.id == *id) {
        rel = &r;
        break;
      }
    if (!rel) return std::unexpected(unsupported_edit("missing owned worksheet relationship"));
    if (rel->rel_type != kWorksheetType || (rel->target_mode && *rel->target_mode == "External"))
      return std::unexpected(unsupported_edit("external or unsupported worksheet owner"));
    // emplace keeps an existing entry and reports false, so a repeated name becomes an error
    // instead of silently hiding one of the two sheets.
    if (!out.emplace(*name, opc::resolve_relationship_target(*workbook, rel->target)).second)
      return std::unexpected(unsupported_edit("duplicate worksheet name"));
  }
  return out;
}

WorkbookResult<std::vector<uint64_t>> find_free_series_columns(std::string_view workbook_bytes,
                                                               std::string_view sheet_name,
                                                               uint64_t count) {
  auto package = opc::read_package_with_limits(workbook_bytes, opc::kWorkbookLimits);
  if (!package) return std::unexpected(package_error(package.error().message()));
  auto sheets = locate_worksheets(*package);
  if (!sheets) return std::unexpected(sheets.error());
  auto sheet = sheets->find(std::string(sheet_name));
  if (sheet == sheets->end()) return std::unexpected(unsupported_edit("new series worksheet is missing"));
  const auto bytes = opc::part_bytes(*package, sheet->second);
  if (!bytes) return std::unexpected(unsupported_edit("new series worksheet part is missing"));
  auto nodes = scan_worksheet_xml(*bytes, "worksheet");
  if (!nodes) return std::unexpected(nodes.error());
  std::set<uint64_t> used;
  for (const WorksheetNode& n : *nodes) {
    // A cell element marks its column as used even when it holds no value, so columns with only
    // styled, empty cells are not handed out.
    if (!n.parent || !workbook_sheets_is_element(n, "c")) continue;
    const WorksheetNode& row = (*nodes)[*n.parent];
    if (!workbook_sheets_is_element(row, "row") || !row.parent) continue;
    const WorksheetNode& data = (*nodes)[*row.parent];
    if (!workbook_sheets_is_element(data, "sheetData") || data.parent != 0) continue;
    const std::string* r = n.attribute("r");
    if (!r) return std::unexpected(unsupported_edit("cell has no address"));
    auto address = parse_cell_address(*r);
    if (!address) return std::unexpected(address.error());
    used.insert(address->column);
  }
  std::vector<uint64_t> free;
  // With cells in columns 0, 1 and 3 and a count of 2, the loop keeps 2 and 4 and then stops. A
  // count of 0 gives an empty list.
  for (uint64_t c = 0; c < kMaxColumns && free.size() < count; ++c)
    if (!used.contains(c)) free.push_back(c);
  if (free.size() < count)
    return std::unexpected(unsupported_edit("no free worksheet columns for new chart series"));
  return free;
}

}  // namespace quarn::sml
