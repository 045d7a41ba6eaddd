/*
 * Gives chosen cells of one worksheet a number format by editing the XML text of two parts. The
 * workbook's styles part is found or created, its formats and cell formats are indexed, and each
 * listed cell is then matched to an existing style or to a copy of its present one with another
 * format id. Changes are collected as byte ranges against the unchanged source text and applied
 * together, so everything outside them stays byte for byte. Both new texts are scanned again
 * before either part is overwritten.
 */
#include "sml/styles_edit.hh"

#include <algorithm>
#include <set>
#include <vector>

#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "sml/cell_address.hh"
#include "sml/spreadsheet_text.hh"
#include "xml/writer.hh"

namespace quarn::sml {

namespace {

constexpr std::string_view kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr std::string_view kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

bool styles_edit_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool styles_edit_is_element(const WorksheetNode& n, std::string_view local) {
  return n.in_spreadsheet_namespace && n.local_name == local;
}

// Reads decimal digits with one optional leading plus sign. Empty text, a lone plus, a minus,
// spaces or a value above `max` give nothing.
std::optional<uint64_t> parse_unsigned(std::string_view s, uint64_t max) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With max 4294967295 and v 429496729, the digit 5
    // passes because (max - 5) / 10 is 429496729, while the digit 6 lowers that bound to 429496728
    // and is refused.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Replaces the half-open byte range from `start` to `end` with `bytes`; equal ends make it a pure
// insertion.
struct Splice {
  uint64_t start, end;
  std::string bytes;
};

// Offsets refer to the original `bytes`, not to the growing output, so callers can collect splices
// in any order of position. The ranges must not overlap: `s.start - at` is unsigned and would
// wrap.
std::string apply_splices(std::string_view bytes, std::vector<Splice> splices) {
  std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.start < b.start; });
  std::string out;
  uint64_t at = 0;
  for (const Splice& s : splices) {
    out.append(bytes.substr(at, s.start - at));
    out += s.bytes;
    at = s.end;
  }
  out.append(bytes.substr(at));
  return out;
}

// True only for a row directly inside a sheetData that is itself a child of the root, node 0.
// Elements of the same name nested elsewhere are left alone.
bool is_sheet_data_row(const std::vector<WorksheetNode>& nodes, uint64_t i) {
  const WorksheetNode& n = nodes[i];
  if (!styles_edit_is_element(n, "row") || !n.parent) return false;
  const WorksheetNode& data = nodes[*n.parent];
  return styles_edit_is_element(data, "sheetData") && data.parent == 0;
}

// Returns the name of the part that the workbook's single styles relationship points to. Without
// such a relationship it adds a new part, together with its relationship and content type. Two
// relationships, an external target or a missing target part are errors, not reasons to create
// one.
WorkbookResult<std::string> locate_styles_part(opc::OpcPackage& package, const std::string& workbook) {
  const opc::RelationshipSet* rels = opc::part_relationships(package, workbook);
  const opc::Relationship* found = nullptr;
  if (rels)
    for (const opc::Relationship& r : rels->relationships)
      if (r.rel_type == kStylesType) {
        if (found) return std::unexpected(unsupported_edit("ambiguous workbook style owner"));
        found = &r;
      }
  if (found) {
    if (found->target_mode && *found->target_mode == "External")
      return std::unexpected(unsupported_edit("external workbook styles"));
    const std::string name = opc::resolve_relationship_target(workbook, found->target);
    if (!opc::resolve_part_data_key(package, name)) return std::unexpected(unsupported_edit("missing workbook style part"));
    return name;
  }
  const std::string dir = workbook.substr(0, workbook.rfind('/'));
  std::string name = dir + "/styles.xml";
  // Tries styles.xml, then styles1.xml, styles2.xml and so on, until a name is free, so that an
  // unrelated part of that name is not overwritten.
  for (uint64_t n = 1; opc::resolve_part_data_key(package, name); ++n) name = dir + "/styles" + std::to_string(n) + ".xml";
  opc::add_relationship(opc::part_relationships_entry(package, workbook), kStylesType, name);
  opc::set_override_content_type(package.content_types, name, kStylesContentType);
  // Even with no custom formats this part holds one cell format, which the caller needs as the
  // base for cells of style 0.
  opc::set_part_bytes(package, name, write_styles_part({}));
  return name;
}

}  // namespace

// Walks the tag's source text instead of rebuilding it from parsed attributes, so the other
// attributes keep their order, spacing and quotes. `value` is passed unescaped, because entities
// are escaped here. `name` is compared with the whole written name, prefix included.
WorkbookResult<std::string> set_source_attribute(std::string_view t, std::string_view name,
                                                 std::string_view value) {
  std::string escaped;
  xml::append_escaped_entities(escaped, value);
  // Starts after the opening angle bracket and skips the element name.
  size_t i = 1;
  while (i < t.size() && !styles_edit_is_space(t[i]) && t[i] != '/' && t[i] != '>') ++i;
  while (true) {
    while (i < t.size() && styles_edit_is_space(t[i])) ++i;
    if (i >= t.size() || t[i] == '/' || t[i] == '>') break;
    const size_t name_start = i;
    while (i < t.size() && !styles_edit_is_space(t[i]) && t[i] != '=') ++i;
    const std::string_view attr = t.substr(name_start, i - name_start);
    while (i < t.size() && styles_edit_is_space(t[i])) ++i;
    if (i >= t.size() || t[i] != '=') return std::unexpected(unsupported_edit("invalid source attribute"));
    ++i;
    while (i < t.size() && styles_edit_is_space(t[i])) ++i;
    if (i >= t.size()) return std::unexpected(unsupported_edit("truncated source attribute"));
    const char quote = t[i];
    if (quote != '"' && quote != '\'') return std::unexpected(unsupported_edit("unquoted source attribute"));
    const size_t close = t.find(quote, i + 1);
    if (close == std::string_view::npos) return std::unexpected(unsupported_edit("truncated source attribute value"));
    // Everything through the opening quote and from the closing quote on is kept, so the attribute
    // retains its own quote style.
    if (attr == name) return std::string(t.substr(0, i + 1)) + escaped + std::string(t.substr(close));
    i = close + 1;
  }
  // Reached only when no attribute matched; the new one goes just before the tag's closing
  // characters.
  const std::string added = " " + std::string(name) + "=\"" + escaped + "\"";
  if (t.ends_with("/>")) return std::string(t.substr(0, t.size() - 2)) + added + "/>";
  if (t.ends_with(">")) return std::string(t.substr(0, t.size() - 1)) + added + ">";
  return std::unexpected(unsupported_edit("invalid XML start span"));
}

// Builds the whole element anew, to replace the bytes from its start to its end. New children
// follow the existing ones, which keeps the positions of the old ones; cell styles depend on that,
// as they refer to cell formats by position.
WorkbookResult<std::string> rewrite_container_count(std::string_view bytes, const WorksheetNode& e,
                                                    std::string_view children, uint64_t count) {
  auto start = set_source_attribute(bytes.substr(e.start, e.start_tag_end - e.start), "count", std::to_string(count));
  if (!start) return std::unexpected(start.error());
  std::string out = std::move(*start);
  if (e.self_closing) {
    // Turns an empty-element tag into an opening one by dropping its last two characters, the
    // slash and the bracket, so that children and an end tag can follow.
    out.resize(out.size() - 2);
    out += '>';
  } else {
    out.append(bytes.substr(e.start_tag_end, e.end_tag_start - e.start_tag_end));
  }
  out += children;
  out += "</" + e.qualified_name + ">";
  return out;
}

// Cells must already exist in the worksheet: a format whose address has no cell element there has
// no effect. An error can come after a styles part was added, so a caller should not go on with
// the package after a failure.
WorkbookResult<void> edit_workbook_number_formats(opc::OpcPackage& package, std::string_view worksheet_part,
                                                  const SheetNumberFormats& formats) {
  const auto workbook = opc::main_document_part(package.package_relationships.relationships);
  if (!workbook) return std::unexpected(unsupported_edit("missing workbook main part"));
  auto styles_name = locate_styles_part(package, *workbook);
  if (!styles_name) return std::unexpected(styles_name.error());
  // The offsets in `nodes` index this copy, and later substrings and splices are all cut from it.
  const std::string styles(*opc::part_bytes(package, *styles_name));
  auto nodes = scan_worksheet_xml(styles, "styleSheet");
  if (!nodes) return std::unexpected(nodes.error());
  // The root's local name styleSheet has 10 letters, so what precedes it is the namespace prefix
  // with its colon: x:styleSheet gives x: and a plain styleSheet gives an empty prefix. Added
  // elements need it to land in the same namespace.
  const std::string prefix = (*nodes)[0].qualified_name.substr(0, (*nodes)[0].qualified_name.size() - 10);
  std::optional<uint64_t> cell_xfs, num_fmts;
  for (uint64_t i = 1; i < nodes->size(); ++i) {
    if ((*nodes)[i].parent != 0) continue;
    if (styles_edit_is_element((*nodes)[i], "cellXfs")) {
      if (cell_xfs) return std::unexpected(unsupported_edit("styles require unique cellXfs"));
      cell_xfs = i;
    } else if (styles_edit_is_element((*nodes)[i], "numFmts")) {
      if (num_fmts) return std::unexpected(unsupported_edit("ambiguous custom number formats"));
      num_fmts = i;
    }
  }
  if (!cell_xfs) return std::unexpected(unsupported_edit("styles require unique cellXfs"));
  // Node indexes of the cell formats in document order; the position in this list is the style
  // index that a cell's s attribute holds.
  std::vector<uint64_t> xfs;
  for (uint64_t i = *cell_xfs + 1; i < nodes->size(); ++i)
    if ((*nodes)[i].parent == *cell_xfs && styles_edit_is_element((*nodes)[i], "xf")) xfs.push_back(i);
  if (xfs.empty()) return std::unexpected(unsupported_edit("styles have no base cell format"));
  std::set<uint64_t> used_ids;
  std::map<std::string, uint64_t> code_map;
  uint64_t custom_count = 0;
  if (num_fmts)
    for (uint64_t i = *num_fmts + 1; i < nodes->size(); ++i) {
      const WorksheetNode& n = (*nodes)[i];
      if (n.parent != *num_fmts || !styles_edit_is_element(n, "numFmt")) continue;
      const std::string* id_text = n.attribute("numFmtId");
      if (!id_text) return std::unexpected(unsupported_edit("number format has no identity"));
      auto id = parse_unsigned(*id_text, 0xFFFFFFFFull);
      if (!id) return std::unexpected(unsupported_edit("invalid number format identity"));
      if (!used_ids.insert(*id).second) return std::unexpected(unsupported_edit("duplicate number format identity"));
      const std::string* code = n.attribute("formatCode");
      if (!code) return std::unexpected(unsupported_edit("number format has no code"));
      code_map[*code] = *id;
      ++custom_count;
    }
  // Built-in ids that need no numFmt element. Since emplace does not replace an entry, a code that
  // the workbook declares itself keeps the workbook's id.
  for (const auto& [code, id] : {std::pair{"General", 0}, {"0", 1}, {"0.00", 2}, {"0%", 9}, {"0.00%", 10}})
    code_map.emplace(code, id);

  const auto sheet_bytes = opc::part_bytes(package, worksheet_part);
  if (!sheet_bytes) return std::unexpected(unsupported_edit("formatted worksheet missing"));
  const std::string sheet(*sheet_bytes);
  auto cells = scan_worksheet_xml(sheet, "worksheet");
  if (!cells) return std::unexpected(cells.error());
  std::string added_formats;
  // Maps a base style and a format id to the new style made for them, so cells that share both get
  // one added cell format between them.
  std::map<std::pair<uint64_t, std::string>, uint64_t> derived_index;
  std::string derived;
  uint64_t derived_count = 0;
  std::vector<Splice> sheet_splices;
  for (uint64_t i = 0; i < cells->size(); ++i) {
    const WorksheetNode& c = (*cells)[i];
    if (!c.parent || !styles_edit_is_element(c, "c") || !is_sheet_data_row(*cells, *c.parent)) continue;
    const std::string* r = c.attribute("r");
    if (!r) return std::unexpected(unsupported_edit("formatted cell missing address"));
    auto address = parse_cell_address(*r);
    if (!address) return std::unexpected(address.error());
    auto format = formats.find({address->row, address->column});
    if (format == formats.end()) continue;
    const std::string* s = c.attribute("s");
    // A cell without an s attribute uses style 0.
    auto base = parse_unsigned(s ? *s : "0", UINT64_MAX);
    if (!base) return std::unexpected(unsupported_edit("invalid cell style identity"));
    if (*base >= xfs.size()) return std::unexpected(unsupported_edit("cell style identity is out of range"));
    uint64_t id = 0;
    if (auto known = code_map.find(format->second); known != code_map.end()) {
      id = known->second;
    } else {
      // Custom ids start at 164, as lower ones are reserved for built-in formats. The next id is
      // one past the highest in use: a highest id of 170 gives 171, and a highest id of 5 gives
      // 164.
      uint64_t candidate = 164;
      if (!used_ids.empty()) {
        const uint64_t m = *used_ids.rbegin();
        if (m == 0xFFFFFFFFull) return std::unexpected(unsupported_edit("number format identity overflow"));
        candidate = m >= 164 ? m + 1 : 164;
      }
      while (used_ids.contains(candidate))
        if (++candidate > 0xFFFFFFFFull) return std::unexpected(unsupported_edit("number format identity overflow"));
      id = candidate;
      used_ids.insert(id);
      // Recorded at once, so the next cell with the same code reuses this id.
      code_map[format->second] = id;
      added_formats += "<" + prefix + "numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"";
      xml::append_escaped_entities(added_formats, encode_spreadsheet_text(format->second));
      added_formats += "\"/>";
      ++custom_count;
    }
    const std::string id_text = std::to_string(id);
    const WorksheetNode& base_xf = (*nodes)[xfs[*base]];
    const std::string* base_fmt = base_xf.attribute("numFmtId");
    uint64_t style = *base;
    // When the base style already has the wanted format id, the cell keeps its style; an absent
    // numFmtId counts as 0.
    if ((base_fmt ? *base_fmt : std::string("0")) != id_text) {
      auto known = derived_index.find({*base, id_text});
      if (known != derived_index.end()) {
        style = known->second;
      } else {
        // The new cell format is a copy of the base with two attributes changed, so font, fill,
        // border and any child elements carry over. The shared base is not modified, as other
        // cells may use it.
        auto tag = set_source_attribute(std::string_view(styles).substr(base_xf.start, base_xf.start_tag_end - base_xf.start),
                                        "numFmtId", id_text);
        if (!tag) return std::unexpected(tag.error());
        auto applied = set_source_attribute(*tag, "applyNumberFormat", "1");
        if (!applied) return std::unexpected(applied.error());
        derived += *applied;
        if (!base_xf.self_closing)
          derived.append(std::string_view(styles).substr(base_xf.start_tag_end, base_xf.end - base_xf.start_tag_end));
        // Added formats are numbered after the existing ones: with 3 present, the first gets index
        // 3 and the second 4.
        style = xfs.size() + derived_count++;
        derived_index.emplace(std::pair{*base, id_text}, style);
      }
    }
    auto tag = set_source_attribute(std::string_view(sheet).substr(c.start, c.start_tag_end - c.start), "s",
                                    std::to_string(style));
    if (!tag) return std::unexpected(tag.error());
    sheet_splices.push_back({c.start, c.start_tag_end, std::move(*tag)});
  }
  std::string new_sheet = apply_splices(sheet, std::move(sheet_splices));
  if (auto again = scan_worksheet_xml(new_sheet, "worksheet"); !again) return std::unexpected(again.error());
  std::vector<Splice> style_splices;
  if (derived_count > 0) {
    const WorksheetNode& e = (*nodes)[*cell_xfs];
    auto text = rewrite_container_count(styles, e, derived, xfs.size() + derived_count);
    if (!text) return std::unexpected(text.error());
    style_splices.push_back({e.start, e.end, std::move(*text)});
  }
  if (!added_formats.empty()) {
    if (num_fmts) {
      const WorksheetNode& e = (*nodes)[*num_fmts];
      auto text = rewrite_container_count(styles, e, added_formats, custom_count);
      if (!text) return std::unexpected(text.error());
      style_splices.push_back({e.start, e.end, std::move(*text)});
    } else {
      // The schema puts numFmts first in the styleSheet, hence right after the root's start tag.
      // The root cannot be an empty element here, since cellXfs was found inside it.
      const uint64_t at = (*nodes)[0].start_tag_end;
      style_splices.push_back({at, at, "<" + prefix + "numFmts count=\"" + std::to_string(custom_count) + "\">" +
                                           added_formats + "</" + prefix + "numFmts>"});
    }
  }
  std::string new_styles = apply_splices(styles, std::move(style_splices));
  if (auto again = scan_worksheet_xml(new_styles, "styleSheet"); !again) return std::unexpected(again.error());
  opc::set_part_bytes(package, worksheet_part, std::move(new_sheet));
  opc::set_part_bytes(package, *styles_name, std::move(new_styles));
  return {};
}

}  // namespace quarn::sml
