/*
 * Applies cell edits to worksheet XML by splicing bytes, so markup that no edit touches is copied
 * unchanged. splice_worksheet_cells scans the input into a flat node list, indexes its rows, and
 * collects Replacement records whose offsets refer to the input. Edits are consumed in two passes:
 * the first rewrites cells that exist and erases their edits, the second inserts what is left,
 * clears aside, as new cells or rows. The records are then sorted, checked for overlap and joined,
 * and the result is scanned again before it is returned. A refusal at any step returns an error in
 * place of the text.
 */
#include "sml/cell_splice.hh"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "sml/cell_address.hh"
#include "sml/spreadsheet_text.hh"
#include "sml/worksheet_scan.hh"
#include "xml/writer.hh"

namespace quarn::sml {

namespace {

// Replaces the half-open byte range [start, end) of the input with `bytes`; start == end inserts
// without removing anything. Offsets are never adjusted for other replacements, since the output
// is built in one pass at the end.
struct Replacement {
  uint64_t start, end;
  std::string bytes;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Matches by namespace and local name, so the prefix a worksheet happens to use makes no
// difference.
bool is_element(const WorksheetNode& n, std::string_view local) {
  return n.in_spreadsheet_namespace && n.local_name == local;
}

// "x:row" with "row" gives "x:", and plain "row" gives "". The qualified name must end in `local`,
// so call it only after is_element has matched that name.
std::string prefix_before(const WorksheetNode& n, std::string_view local) {
  return n.qualified_name.substr(0, n.qualified_name.size() - local.size());
}

// Accepts one leading '+' and leading zeros, so "+07" is 7; an empty string or a lone '+' is
// refused. Zero passes here and is rejected by the caller.
WorkbookResult<uint64_t> parse_row_number(std::string_view text) {
  std::string_view s = text;
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::unexpected(unsupported_edit("invalid worksheet row"));
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::unexpected(unsupported_edit("invalid worksheet row"));
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so v * 10 + d cannot wrap: with v = 1844674407370955161 a next
    // digit of 5 still fits and 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::unexpected(unsupported_edit("invalid worksheet row"));
    v = v * 10 + d;
  }
  return v;
}

// The cell's start tag without its t attribute, "/>" or ">" removed, and
// t="inlineStr" appended for a text edit.
WorkbookResult<std::string> rewrite_cell_start(std::string_view s, bool text) {
  // Steps over '<' and the element name, prefix included, to reach the attributes.
  size_t i = 1;
  while (i < s.size() && !is_space(s[i]) && s[i] != '/' && s[i] != '>') ++i;
  std::string copy(s);
  if (i < s.size()) {
    // Positions are found in `s` and applied to `copy`, which stays identical until the loop has
    // ended; erasing inside the loop would shift them.
    std::optional<std::pair<size_t, size_t>> t_range;
    while (i < s.size()) {
      while (i < s.size() && is_space(s[i])) ++i;
      if (i >= s.size() || s[i] == '/' || s[i] == '>') break;
      const size_t name_start = i;
      while (i < s.size() && !is_space(s[i]) && s[i] != '=') ++i;
      const std::string_view name = s.substr(name_start, i - name_start);
      while (i < s.size() && is_space(s[i])) ++i;
      if (i >= s.size() || s[i] != '=') return std::unexpected(unsupported_edit("invalid cell attribute source"));
      ++i;
      while (i < s.size() && is_space(s[i])) ++i;
      if (i >= s.size()) return std::unexpected(unsupported_edit("truncated cell attribute"));
      const char quote = s[i];
      if (quote != '"' && quote != '\'') return std::unexpected(unsupported_edit("unquoted cell attribute"));
      const size_t close = s.find(quote, i + 1);
      if (close == std::string_view::npos)
        return std::unexpected(unsupported_edit("truncated cell attribute value"));
      i = close + 1;
      // The range runs from the name through the closing quote. `<c r="B2" t="s">` loses `t="s"`
      // and keeps the spaces around it, which are harmless in a tag. A prefixed name such as x:t
      // does not match.
      if (name == "t") t_range = std::pair{name_start, i};
    }
    if (t_range) copy.erase(t_range->first, t_range->second - t_range->first);
  }
  // A self-closing tag is opened here as well, so the caller must write an end tag in every case.
  if (copy.ends_with("/>"))
    copy.resize(copy.size() - 2);
  else if (copy.ends_with(">"))
    copy.resize(copy.size() - 1);
  else
    return std::unexpected(unsupported_edit("invalid cell start boundary"));
  if (text) copy += " t=\"inlineStr\"";
  copy += '>';
  return copy;
}

}  // namespace

// A ClearCell yields an empty string, which leaves the cell in place without a value. Text is
// written inline in the cell, so the shared string table needs no change; xml:space keeps its
// leading and trailing spaces.
std::string write_cell_content(std::string_view p, const CellEdit& value) {
  const std::string prefix(p);
  if (const double* n = std::get_if<double>(&value))
    return "<" + prefix + "v>" + format_cell_number(*n) + "</" + prefix + "v>";
  if (const std::string* t = std::get_if<std::string>(&value)) {
    std::string out = "<" + prefix + "is><" + prefix + "t xml:space=\"preserve\">";
    xml::append_escaped_entities(out, encode_spreadsheet_text(*t));
    return out + "</" + prefix + "t></" + prefix + "is>";
  }
  return {};
}

// Writes no style attribute. `prefix` must be bound to the spreadsheet namespace at the point of
// insertion, which is why callers take it from the enclosing row or sheetData.
std::string write_new_cell(std::string_view p, uint64_t column, uint64_t row, const CellEdit& value) {
  const std::string prefix(p);
  std::string out = "<" + prefix + "c r=\"" + format_cell_reference(column, row) + "\"";
  if (std::holds_alternative<std::string>(value)) out += " t=\"inlineStr\"";
  out += ">" + write_cell_content(p, value) + "</" + prefix + "c>";
  return out;
}

// `edits` is taken by value because the function consumes it: whatever remains after the pass over
// existing cells has no cell yet.
WorkbookResult<std::string> splice_worksheet_cells(std::string_view bytes, std::string_view sheet_name,
                                                   SheetCellEdits edits, const OwnedCellSet& owned,
                                                   bool* removed_formula) {
  auto scanned = scan_worksheet_xml(bytes, "worksheet");
  if (!scanned) return std::unexpected(scanned.error());
  const std::vector<WorksheetNode>& nodes = *scanned;
  std::optional<uint64_t> sheet_data;
  // Node 0 is the root, so only its direct children count; a second sheetData is refused because
  // the target would be ambiguous.
  for (uint64_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent == 0 && is_element(nodes[i], "sheetData")) {
      if (sheet_data) return std::unexpected(unsupported_edit("worksheet requires unique sheetData"));
      sheet_data = i;
    }
  if (!sheet_data) return std::unexpected(unsupported_edit("worksheet requires unique sheetData"));
  const WorksheetNode& data = nodes[*sheet_data];
  const std::string data_prefix = prefix_before(data, "sheetData");

  // Ordered by row number, so that upper_bound can find the place for a new row. row_of_node goes
  // the other way and serves below to test whether a cell's parent is an indexed row.
  std::map<uint64_t, uint64_t> rows;  // row number -> node
  std::unordered_map<uint64_t, uint64_t> row_of_node;
  for (uint64_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].parent != *sheet_data || !is_element(nodes[i], "row")) continue;
    const std::string* r = nodes[i].attribute("r");
    if (!r) return std::unexpected(unsupported_edit("row has no explicit address"));
    auto number = parse_row_number(*r);
    if (!number) return std::unexpected(number.error());
    if (*number == 0 || *number > kMaxRows || rows.contains(*number))
      return std::unexpected(unsupported_edit("duplicate or invalid worksheet row"));
    rows.emplace(*number, i);
    row_of_node.emplace(i, *number);
  }
  std::unordered_map<uint64_t, std::vector<uint64_t>> children;
  for (uint64_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent) children[*nodes[i].parent].push_back(i);

  // Shared formulas: the groups (by si) that a cell without an edit uses.
  std::set<std::string> shared_in_use;
  for (uint64_t i = 0; i < nodes.size(); ++i) {
    const WorksheetNode& f = nodes[i];
    if (!f.parent || !is_element(f, "f")) continue;
    const WorksheetNode& cell = nodes[*f.parent];
    if (!cell.parent || !row_of_node.contains(*cell.parent) || !is_element(cell, "c")) continue;
    const std::string* t = f.attribute("t");
    const std::string* si = f.attribute("si");
    const std::string* r = cell.attribute("r");
    // Cells without a usable address are passed over here; the next loop reports them.
    if (!t || *t != "shared" || !si || !r) continue;
    auto address = parse_cell_address(*r);
    if (address && !edits.contains({address->row, address->column})) shared_in_use.insert(*si);
  }
  std::vector<Replacement> replacements;
  std::set<std::pair<uint64_t, uint64_t>> seen;
  // Columns of the existing cells of each row, for the insertions.
  std::unordered_map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> row_cells;  // node -> (column, node)
  for (uint64_t i = 0; i < nodes.size(); ++i) {
    const WorksheetNode& cell = nodes[i];
    if (!cell.parent || !row_of_node.contains(*cell.parent) || !is_element(cell, "c")) continue;
    const std::string* r = cell.attribute("r");
    if (!r) return std::unexpected(unsupported_edit("cell has no address"));
    auto address = parse_cell_address(*r);
    if (!address) return std::unexpected(address.error());
    const auto key = std::pair{address->row, address->column};
    auto row = rows.find(address->row);
    // The address has to name the row element that holds the cell, and occur once. A cell C7
    // inside row 8 is refused, since an edit for row 7 would otherwise land in the wrong row.
    if (row == rows.end() || row->second != *cell.parent || !seen.insert(key).second)
      return std::unexpected(unsupported_edit("duplicate or mismatched cell address"));
    row_cells[*cell.parent].emplace_back(address->column, i);
    auto edit = edits.find(key);
    if (edit == edits.end()) continue;
    const CellEdit value = std::move(edit->second);
    edits.erase(edit);
    std::vector<uint64_t> content;
    for (uint64_t child : children[i]) {
      const WorksheetNode& c = nodes[child];
      if (is_element(c, "is") || is_element(c, "f") || is_element(c, "v")) content.push_back(child);
    }
    // Ownership matters only when the cell holds a value, inline text or formula, so an empty
    // formatted cell can be filled freely. The check applies to clearing too.
    if (!content.empty() && !owned.contains({std::string(sheet_name), address->row, address->column}))
      return std::unexpected(unsupported_edit("expanded chart range would overwrite unrelated cell " +
                                              format_cell_reference(address->column, address->row)));
    for (uint64_t child : content) {
      const WorksheetNode& f = nodes[child];
      if (!is_element(f, "f")) continue;
      // Set to true and never to false, so the caller chooses the starting value.
      if (removed_formula) *removed_formula = true;
      const std::string* t = f.attribute("t");
      const std::string* si = f.attribute("si");
      // The cell carrying `ref` defines the formula for its group. Dropping it would leave the
      // remaining users of that si without a definition, while a cell that merely uses the group
      // can be rewritten.
      if (t && *t == "shared" && si && f.attribute("ref") && shared_in_use.contains(*si))
        return std::unexpected(unsupported_edit("shared formula master " +
                                                format_cell_reference(address->column, address->row) +
                                                " is used outside the chart range"));
    }
    auto start = rewrite_cell_start(bytes.substr(cell.start, cell.start_tag_end - cell.start),
                                    std::holds_alternative<std::string>(value));
    if (!start) return std::unexpected(start.error());
    const std::string cell_prefix = prefix_before(cell, "c");
    const std::string body = write_cell_content(cell_prefix, value);
    std::string out = *start;
    if (cell.self_closing) {
      out += body;
    } else if (content.empty()) {
      // The value goes first and the cell's other contents follow unchanged.
      out += body;
      out.append(bytes.substr(cell.start_tag_end, cell.end_tag_start - cell.start_tag_end));
    } else {
      // Copies the gaps between the old value elements and puts the new body where the first one
      // stood. With f, v and extLst inside, f gives way to the body, v disappears and extLst
      // stays.
      uint64_t at = cell.start_tag_end;
      for (size_t k = 0; k < content.size(); ++k) {
        out.append(bytes.substr(at, nodes[content[k]].start - at));
        if (k == 0) out += body;
        at = nodes[content[k]].end;
      }
      out.append(bytes.substr(at, cell.end_tag_start - at));
    }
    out += "</" + cell.qualified_name + ">";
    replacements.push_back({cell.start, cell.end, std::move(out)});
  }

  // Clears for cells that do not exist are dropped, as there is nothing to remove. The pointers
  // refer into `edits`, which must not change from here on.
  std::map<uint64_t, std::vector<std::pair<uint64_t, const CellEdit*>>> new_by_row;
  for (const auto& [key, value] : edits)
    if (!std::holds_alternative<ClearCell>(value)) new_by_row[key.first].emplace_back(key.second, &value);
  std::vector<Replacement> data_insertions;
  for (const auto& [row, cells] : new_by_row) {
    auto existing = rows.find(row);
    if (existing != rows.end()) {
      const WorksheetNode& row_node = nodes[existing->second];
      const std::string row_prefix = prefix_before(row_node, "row");
      const auto& present = row_cells[existing->second];
      // Groups new cells by insertion point. With A, C and E present, B goes before C and D before
      // E, while F and G share the offset after E and are joined in column order.
      std::map<uint64_t, std::string> by_offset;
      for (const auto& [column, value] : cells) {
        uint64_t offset = row_node.start_tag_end;
        if (!present.empty()) {
          offset = nodes[present.back().second].end;
          for (const auto& [c, node] : present)
            if (c > column) {
              offset = nodes[node].start;
              break;
            }
        }
        by_offset[offset] += write_new_cell(row_prefix, column, row, *value);
      }
      if (row_node.self_closing) {
        // Cuts the final "/>" so the row can be reopened, filled and closed. The whole element is
        // replaced, because it has no interior to insert into.
        std::string out(bytes.substr(row_node.start, row_node.start_tag_end - row_node.start - 2));
        out += '>';
        for (const auto& [offset, text] : by_offset) out += text;
        out += "</" + row_node.qualified_name + ">";
        replacements.push_back({row_node.start, row_node.end, std::move(out)});
      } else {
        for (auto& [offset, text] : by_offset) replacements.push_back({offset, offset, std::move(text)});
      }
      continue;
    }
    // A new row goes before the nearest higher one: with rows 3 and 7 present, row 5 lands at the
    // start of row 7 and row 9 just before the sheetData end tag.
    auto later = rows.upper_bound(row);
    const uint64_t offset = later != rows.end() ? nodes[later->second].start : data.end_tag_start;
    std::string out = "<" + data_prefix + "row r=\"" + std::to_string(row) + "\">";
    for (const auto& [column, value] : cells) out += write_new_cell(data_prefix, column, row, *value);
    out += "</" + data_prefix + "row>";
    data_insertions.push_back({offset, offset, std::move(out)});
  }
  // A self-closing sheetData holds no rows, so each insertion is a whole new row; their offsets
  // are ignored and the texts joined in ascending row order.
  if (data.self_closing && !data_insertions.empty()) {
    std::string out(bytes.substr(data.start, data.start_tag_end - data.start - 2));
    out += '>';
    for (const Replacement& r : data_insertions) out += r.bytes;
    out += "</" + data.qualified_name + ">";
    replacements.push_back({data.start, data.end, std::move(out)});
  } else {
    for (Replacement& r : data_insertions) replacements.push_back(std::move(r));
  }
  // An insertion sorts ahead of a replacement starting at the same byte, so a new B precedes a
  // rewritten C. Stability keeps new rows 4 and 5 in order when both go before row 7.
  std::stable_sort(replacements.begin(), replacements.end(), [](const Replacement& a, const Replacement& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  // Touching ranges are allowed. An actual overlap would make the unsigned `r.start - at` below
  // wrap around.
  for (size_t k = 1; k < replacements.size(); ++k)
    if (replacements[k].start < replacements[k - 1].end)
      return std::unexpected(unsupported_edit("overlapping worksheet edit spans"));
  std::string out;
  out.reserve(bytes.size());
  uint64_t at = 0;
  for (const Replacement& r : replacements) {
    out.append(bytes.substr(at, r.start - at));
    out += r.bytes;
    at = r.end;
  }
  out.append(bytes.substr(at));
  // Makes sure the spliced text still scans as a worksheet; a failure is returned instead of the
  // text.
  if (auto again = scan_worksheet_xml(out, "worksheet"); !again) return std::unexpected(again.error());
  return out;
}

}  // namespace quarn::sml
