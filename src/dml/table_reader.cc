// Reading a:tbl: properties, grid and rows typed; every other attribute and
// child kept where it stood.
#include <array>

#include "dml/table.hh"
#include "dml/table_reader_in.hh"
#include "dml/table_reading.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

// Shared by the order checks in read_table_body, so a misplaced a:tblPr, a:tblGrid or a:tr gives
// the same message.
constexpr std::string_view kTableOrder = "a:tbl children must be a:tblPr?, a:tblGrid, then a:tr+";

// Judges single bytes. A byte from 0x80 up passes, so names with multi-byte UTF-8 characters are
// accepted without being decoded. The colon fails here and in is_name_char, which keeps prefixed
// names out of is_ncname.
bool is_name_start(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool is_name_char(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
// The first character has the stricter test: a1 passes, while 1a, -a and the empty string fail.
bool is_ncname(std::string_view s) {
  if (s.empty() || !is_name_start(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!is_name_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Children are read before the flags on the start tag, so with faults in both, the one in the
// children is reported.
xml::Result<TableProperties> read_table_properties(std::string_view text) {
  xml::Reader reader(text);
  auto opened = open_root_element(reader, "tblPr", "a:tblPr");
  if (!opened) return std::unexpected(opened.error());
  const xml::Event start = *opened;
  const xml::StartTag tag = start.tag();
  TableProperties p;
  // Counts the typed child only: 0 for tokens before a:tableStyleId and 1 for those after it,
  // which is enough to tell on which side they stood.
  std::uint64_t position = 0;
  const ChildVisitor visit = [&](const xml::Event& ev) -> xml::Result<void> {
    if (local_name(ev.name()) != "tableStyleId") {
      auto captured = capture_element(reader, ev);
      if (!captured) return std::unexpected(captured.error());
      push_opaque_token(p.preserved_children, position, std::move(*captured));
      return {};
    }
    if (auto ok = check_drawingml_prefix_binding(ev.tag()); !ok) {
      return std::unexpected(ok.error());
    }
    // An element without text still sets style_id to an empty string, so a second element is
    // refused in that case too.
    if (p.style_id) return std::unexpected(invalid("duplicate a:tableStyleId"));
    // The character data directly inside, references resolved.
    std::string id;
    std::string scratch;
    xml::SubReader content(reader, ev);
    const std::size_t depth = reader.depth();
    while (true) {
      auto inner = content.next();
      if (!inner) return std::unexpected(OxmlError(inner.error()));
      if (inner->kind == xml::EventKind::kEof) break;
      // The reader also walks through nested elements. A different depth means such content, which
      // is not part of the id.
      if (reader.depth() != depth) continue;
      if (inner->kind == xml::EventKind::kText) {
        // Pieces are joined in the order they arrive: an id with a character reference in the
        // middle comes as text, reference, text. CDATA is added as it stands, because references
        // have no meaning inside it.
        auto t = xml::decode_text(inner->raw, scratch);
        if (!t) return std::unexpected(OxmlError(t.error()));
        id.append(*t);
      } else if (inner->kind == xml::EventKind::kCData) {
        id.append(inner->content);
      } else if (inner->kind == xml::EventKind::kReference) {
        if (auto ok = xml::append_reference(inner->name(), id); !ok) {
          return std::unexpected(OxmlError(ok.error()));
        }
      }
    }
    p.style_id = std::move(id);
    position = 1;
    return {};
  };
  if (auto ok = for_each_child_element(reader, start, "closing a:tblPr", visit); !ok) {
    return std::unexpected(ok.error());
  }
  // Two parallel lists: entry k here is stored through entry k of fields, so a new flag needs the
  // same place in both. For example, lastRow is entry 3 and fills last_row.
  constexpr std::array<std::string_view, 7> kFlags = {"rtl",     "firstRow", "firstCol", "lastRow",
                                                      "lastCol", "bandRow",  "bandCol"};
  bool* fields[] = {&p.rtl,      &p.first_row, &p.first_col, &p.last_row,
                    &p.last_col, &p.band_row,  &p.band_col};
  const std::string_view element = local_name(tag.name());
  for (std::size_t k = 0; k < kFlags.size(); ++k) {
    // An absent flag ends up as false, and the model does not tell it from one written as false.
    auto flag = read_bool_attribute(tag, element, kFlags[k]);
    if (!flag) return std::unexpected(flag.error());
    *fields[k] = flag->value_or(false);
  }
  // Names the flags already held in typed fields, so that they are not kept a second time among
  // the preserved attributes.
  auto rest = collect_attributes(tag, [&](std::string_view n) {
    for (std::string_view f : kFlags) {
      if (n == f) return true;
    }
    return false;
  });
  if (!rest) return std::unexpected(rest.error());
  p.preserved_attributes = std::move(*rest);
  return p;
}

// Fills two lists in step, column_widths for the current grid and columns for the records as read.
// Both get the same width, so check_grid_metadata sees a freshly read grid as unchanged and
// returns the identity.
xml::Result<TableGrid> read_table_grid(std::string_view text) {
  xml::Reader reader(text);
  auto opened = open_root_element(reader, "tblGrid", "a:tblGrid");
  if (!opened) return std::unexpected(opened.error());
  const xml::Event start = *opened;
  const xml::StartTag tag = start.tag();
  TableGrid grid;
  const ChildVisitor visit = [&](const xml::Event& ev) -> xml::Result<void> {
    const xml::StartTag child = ev.tag();
    if (local_name(child.name()) != "gridCol") {
      auto captured = capture_element(reader, ev);
      if (!captured) return std::unexpected(captured.error());
      // The position is the number of a:gridCol elements read so far. A child between the first
      // and second column gets 1, that is, before column 1, which is how
      // associate_grid_column_metadata counts.
      push_opaque_token(grid.preserved_children, grid.columns.size(), std::move(*captured));
      return {};
    }
    if (auto ok = check_drawingml_prefix_binding(child); !ok) return std::unexpected(ok.error());
    auto w = required_int64_attribute(child, local_name(child.name()), "w");
    if (!w) return std::unexpected(w.error());
    GridColumn column;
    column.width = *w;
    auto attributes = collect_attributes(child, [](std::string_view n) { return n == "w"; });
    if (!attributes) return std::unexpected(attributes.error());
    column.preserved_attributes = std::move(*attributes);
    // An element closed in its own tag has no content to walk through.
    if (ev.kind == xml::EventKind::kStart) {
      const ChildVisitor keep = [&](const xml::Event& e) -> xml::Result<void> {
        auto captured = capture_element(reader, e);
        if (!captured) return std::unexpected(captured.error());
        column.children.push_back(std::move(*captured));
        return {};
      };
      if (auto ok = for_each_child_element(reader, ev, "closing a:gridCol", keep); !ok) {
        return std::unexpected(ok.error());
      }
    }
    grid.column_widths.push_back(*w);
    grid.columns.push_back(std::move(column));
    return {};
  };
  // A grid without columns is valid markup that decks hold and their
  // clients open; it is read as it stands.
  if (start.kind == xml::EventKind::kStart) {
    if (auto ok = for_each_child_element(reader, start, "closing a:tblGrid", visit); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // No attribute of a:tblGrid has a typed field, so none is left out here.
  auto attributes = collect_all_attributes(tag);
  if (!attributes) return std::unexpected(attributes.error());
  grid.preserved_attributes = std::move(*attributes);
  return grid;
}

xml::Result<TableRow> read_table_row(xml::Reader& reader, const xml::Event& start,
                                     const NamespaceBindings& bindings) {
  const xml::StartTag tag = start.tag();
  // Namespace declarations on the row itself count for its children, so they are added before a
  // child's name is resolved.
  auto scope = extend_namespace_bindings(bindings, tag);
  if (!scope) return std::unexpected(scope.error());
  TableRow row;
  const ChildVisitor visit = [&](const xml::Event& ev) -> xml::Result<void> {
    const xml::StartTag child = ev.tag();
    auto local = drawingml_local_name(child, *scope);
    if (!local) return std::unexpected(local.error());
    const bool is_cell = *local == "tc";
    if (is_cell) {
      // Children other than cells are kept as text, so this check does not apply to them.
      if (auto ok = check_drawingml_prefix_binding(child); !ok) return std::unexpected(ok.error());
    }
    // A cell is consumed once, either in place here or through the captured copy below, and gets
    // the same source_index both ways: the number of cells before it.
    if (is_cell && !copying_table_cells()) {
      // Read on from this reader instead of copied out and read again.
      auto cell = read_table_cell_in(reader, ev, *scope);
      if (!cell) return std::unexpected(cell.error());
      cell->source_index = row.cells.size();
      row.cells.push_back(std::move(*cell));
      return {};
    }
    auto captured = capture_element(reader, ev);
    if (!captured) return std::unexpected(captured.error());
    if (!is_cell) {
      // Positions count cells: a child that follows two cells gets 2.
      push_opaque_token(row.preserved_children, row.cells.size(), std::move(*captured));
      return {};
    }
    // The copy is cut off from its ancestors, so the bindings in scope are handed along to resolve
    // prefixes declared further out.
    auto cell = read_table_cell(*captured, *scope);
    if (!cell) return std::unexpected(cell.error());
    cell->source_index = row.cells.size();
    row.cells.push_back(std::move(*cell));
    return {};
  };
  // A row without cells is valid markup too, and read as it stands.
  if (start.kind == xml::EventKind::kStart) {
    if (auto ok = for_each_child_element(reader, start, "closing a:tr", visit); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // Read after the cells, so a fault in a cell is reported ahead of a missing or malformed h.
  auto h = required_int64_attribute(tag, local_name(tag.name()), "h");
  if (!h) return std::unexpected(h.error());
  row.height = *h;
  // The number of cells as read. The edits in table_grid.cc change the cells but leave this count
  // alone.
  row.source_cell_count = row.cells.size();
  auto attributes = collect_attributes(tag, [](std::string_view n) { return n == "h"; });
  if (!attributes) return std::unexpected(attributes.error());
  row.preserved_attributes = std::move(*attributes);
  return row;
}

// Entry for a row captured as text. The root is checked against the outer bindings, since the text
// itself need not declare its prefix; the rest is shared with rows read in place.
xml::Result<TableRow> read_table_row_text(std::string_view text,
                                          const NamespaceBindings& bindings) {
  xml::Reader reader(text);
  auto opened = open_root_element(reader, "tr", "a:tr", &bindings);
  if (!opened) return std::unexpected(opened.error());
  return read_table_row(reader, *opened, bindings);
}

xml::Result<TableModel> read_table_body(xml::Reader& reader, const xml::Event& start,
                                        const NamespaceBindings& bindings) {
  const xml::StartTag tag = start.tag();
  auto scope = extend_namespace_bindings(bindings, tag);
  if (!scope) return std::unexpected(scope.error());
  TableModel table;
  bool has_grid = false;
  // The place reached among the typed children: 0 at the start, 1 after a:tblPr, 2 after
  // a:tblGrid, then 2 plus the rows read. It drives the order checks and is also the position
  // given to other children, so one that follows the second row gets 4.
  std::uint64_t slot = 0;
  const ChildVisitor visit = [&](const xml::Event& ev) -> xml::Result<void> {
    const xml::StartTag child = ev.tag();
    auto local = drawingml_local_name(child, *scope);
    if (!local) return std::unexpected(local.error());
    const std::string_view name = *local;
    const bool typed = name == "tblPr" || name == "tblGrid" || name == "tr";
    if (typed) {
      if (auto ok = check_drawingml_prefix_binding(child); !ok) return std::unexpected(ok.error());
    }
    // A row that comes before the grid falls through to the branches below and fails there with
    // the order message. A row closed in its own tag goes that way too and is read from its copy.
    if (name == "tr" && ev.kind == xml::EventKind::kStart && has_grid &&
        !copying_table_cells()) {
      // Read on from this reader rather than copied out and read again. A
      // copy would have met a fault in the row's bytes before anything was
      // read: on a failure the row is read to its end, and the first such
      // fault wins. No other fault carries a position in the input.
      const std::size_t depth = reader.depth();
      auto row = read_table_row(reader, ev, *scope);
      if (!row) {
        // The depth drops below its value at the start tag once the row is closed, which ends the
        // loop.
        while (reader.depth() >= depth) {
          auto rest = reader.next();
          if (!rest) return std::unexpected(OxmlError(rest.error()));
          if (rest->kind == xml::EventKind::kEof) break;
        }
        return std::unexpected(row.error());
      }
      row->source_index = table.rows.size();
      table.rows.push_back(std::move(*row));
      slot = table.rows.size() + 2;
      return {};
    }
    auto captured = capture_element(reader, ev);
    if (!captured) return std::unexpected(captured.error());
    if (name == "tblPr") {
      if (slot != 0 || table.properties) return std::unexpected(invalid(std::string(kTableOrder)));
      auto p = read_table_properties(*captured);
      if (!p) return std::unexpected(p.error());
      table.properties = std::move(*p);
      slot = 1;
    } else if (name == "tblGrid") {
      if (slot > 1 || has_grid) return std::unexpected(invalid(std::string(kTableOrder)));
      auto g = read_table_grid(*captured);
      if (!g) return std::unexpected(g.error());
      table.grid = std::move(*g);
      has_grid = true;
      // Set to 2 even when there was no a:tblPr, so a position means the same with and without it.
      slot = 2;
    } else if (name == "tr") {
      if (!has_grid) return std::unexpected(invalid(std::string(kTableOrder)));
      auto row = read_table_row_text(*captured, *scope);
      if (!row) return std::unexpected(row.error());
      row->source_index = table.rows.size();
      table.rows.push_back(std::move(*row));
      slot = table.rows.size() + 2;
    } else {
      // Leaves slot as it is, so other children may stand between typed ones without upsetting the
      // order checks, and neighbours share a position.
      push_opaque_token(table.preserved_children, slot, std::move(*captured));
    }
    return {};
  };
  if (auto ok = for_each_child_element(reader, start, "closing a:tbl", visit); !ok) {
    return std::unexpected(ok.error());
  }
  // The visitor judges order only. Whether the grid and a row are present at all is known once the
  // children have ended.
  if (!has_grid) return std::unexpected(missing("a:tblGrid"));
  if (table.rows.empty()) return std::unexpected(missing("at least one a:tr"));
  table.source_row_count = table.rows.size();
  // xmlns:a is not kept with the rest. The callers look it up themselves and pass it to
  // declare_inherited as root_a.
  auto attributes = collect_attributes(tag, [](std::string_view n) { return n == "xmlns:a"; });
  if (!attributes) return std::unexpected(attributes.error());
  table.preserved_attributes = std::move(*attributes);
  return table;
}

}  // namespace

namespace {

// `inherited` with a bound to DrawingML unless it binds a itself.
NamespaceBindings table_bindings(const NamespaceBindings& inherited) {
  // Starts with the default so that an inherited a overwrites it. A prefix ends up in the list
  // once, with the last URI given for it.
  NamespaceBindings bindings = {{"a", std::string(kDrawingMlNamespace)}};
  for (const auto& [prefix, uri] : inherited) {
    bool replaced = false;
    for (auto& [p, u] : bindings) {
      if (p == prefix) {
        u = uri;
        replaced = true;
      }
    }
    if (!replaced) bindings.emplace_back(prefix, uri);
  }
  return bindings;
}

// The checks of the inherited bindings, and their declarations put on the
// root, so kept children that use them still read when the table is
// written on its own. `root_a`: the root's own xmlns:a.
xml::Result<void> declare_inherited(TableModel& table, const NamespaceBindings& inherited,
                                    const std::optional<std::string>& root_a) {
  for (const auto& [prefix, uri] : inherited) {
    if (prefix == "a") {
      // A foreign inherited a is accepted if the root binds a to DrawingML itself. An absent
      // root_a compares unequal, so in that case the foreign binding would apply and the table is
      // refused.
      if (uri != kDrawingMlNamespace && root_a != kDrawingMlNamespace) {
        return std::unexpected(
            invalid("inherited xmlns:a conflicts with the fixed DrawingML writer namespace"));
      }
      continue;
    }
    // The XML standard binds this prefix without a declaration, so it is checked but not added to
    // the root.
    if (prefix == "xml") {
      if (uri != kXmlNamespace) {
        return std::unexpected(invalid("inherited xmlns:xml has the wrong namespace URI"));
      }
      continue;
    }
    // The namespaces standard reserves this name; it can be neither declared nor bound to another
    // URI.
    if (prefix == "xmlns") {
      return std::unexpected(invalid("xmlns cannot be used as an inherited namespace prefix"));
    }
    if (!prefix.empty() && !is_ncname(prefix)) {
      return std::unexpected(invalid("invalid inherited namespace prefix " + prefix));
    }
    // An empty prefix stands for the default namespace, which is declared by the plain name xmlns.
    std::string name = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    bool present = false;
    // A declaration already on the table stays and hides the inherited one, as an inner
    // declaration does in XML. Adding the name again would give the tag a duplicate attribute,
    // which is not well-formed.
    for (const AttributePair& a : table.preserved_attributes) present |= a.name == name;
    if (!present) table.preserved_attributes.push_back({std::move(name), uri});
  }
  return {};
}

}  // namespace

xml::Result<TableModel> read_table(std::string_view text, const NamespaceBindings& inherited) {
  // Needs a name: it lives until the function returns, while an unnamed temporary would end with
  // this line.
  const RecallCellBordersWhileAlive borders;
  std::optional<std::string> root_a;
  {
    // A short pass of its own over the first element, because the merged bindings no longer show
    // whether a was declared on the root or inherited. The second reader starts again from the
    // top.
    xml::Reader reader(text);
    auto first = first_element(reader);
    if (!first) return std::unexpected(first.error());
    // Text without an element leaves root_a empty and goes on to open_root_element.
    if (*first) {
      auto a = attribute_by_name((*first)->tag(), "xmlns:a");
      if (!a) return std::unexpected(a.error());
      root_a = std::move(*a);
    }
  }
  const NamespaceBindings bindings = table_bindings(inherited);
  xml::Reader reader(text);
  auto opened = open_root_element(reader, "tbl", "a:tbl", &bindings);
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind == xml::EventKind::kEmpty) {
    return std::unexpected(missing("a:tblGrid and a:tr"));
  }
  auto table = read_table_body(reader, *opened, bindings);
  if (!table) return std::unexpected(table.error());
  // Here the text holds the table alone. read_table_in makes no such check, because what follows
  // its table belongs to the enclosing document.
  if (auto ok = expect_only_blank_after(reader, "trailing table XML content"); !ok) {
    return std::unexpected(ok.error());
  }
  // Has to follow read_table_body, which assigns preserved_attributes as a whole and would discard
  // declarations added earlier.
  if (auto ok = declare_inherited(*table, inherited, root_a); !ok) return std::unexpected(ok.error());
  return std::move(*table);
}

// Reads a table in the middle of a larger document. The start event must be the one the reader
// stands at, because the children are read on from there.
xml::Result<TableModel> read_table_in(xml::Reader& reader, const xml::Event& start,
                                      const NamespaceBindings& inherited) {
  const RecallCellBordersWhileAlive borders;
  const xml::StartTag tag = start.tag();
  std::optional<std::string> root_a;
  {
    auto a = attribute_by_name(tag, "xmlns:a");
    if (!a) return std::unexpected(a.error());
    root_a = std::move(*a);
  }
  const NamespaceBindings bindings = table_bindings(inherited);
  // The checks open_root_element makes of a table's first element.
  auto local = drawingml_local_name(tag, bindings);
  if (!local) return std::unexpected(local.error());
  if (*local != "tbl") return std::unexpected(xml::unexpected_element_error(tag.name()));
  if (auto ok = check_drawingml_prefix_binding(tag); !ok) return std::unexpected(ok.error());
  if (start.kind == xml::EventKind::kEmpty) return std::unexpected(missing("a:tblGrid and a:tr"));
  auto table = read_table_body(reader, start, bindings);
  if (!table) return std::unexpected(table.error());
  if (auto ok = declare_inherited(*table, inherited, root_a); !ok) return std::unexpected(ok.error());
  return std::move(*table);
}

}  // namespace quarn::dml
