// Writing a:tbl from its model, and table equality.
#include <vector>

#include "dml/opaque_slots.hh"
#include "dml/table.hh"
#include "dml/table_grid.hh"
#include "dml/table_reading.hh"
#include "dml/table_writing.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

// Preserved tokens bucketed by the current item they go before; the last
// bucket holds those that go after every item. A token stood before source
// item k: it goes before the current item that continues k, or else the next
// source item that has one, or at the end. One pass over items and tokens.
class MappedTokens {
 public:
  MappedTokens(const OpaqueTokens& tokens, std::uint64_t base, const KeyMapping& inverse,
               std::size_t current_count)
      : buckets_(current_count + 1) {
    // `inverse` tells for each source item which current item continues it, if any. The extra
    // entry at the end of `target` stands for "after everything" and ends the backward fill.
    const std::size_t m = inverse.size();
    std::vector<std::size_t> target(m + 1, current_count);
    // Goes backwards so that a source item with no successor can copy the answer already found for
    // the next one. With two current items and inverse {0, none, 1}, target becomes {0, 1, 1, 2}:
    // a token that stood before the removed item 1 now goes before current item 1.
    for (std::size_t j = m; j-- > 0;) target[j] = inverse[j] ? *inverse[j] : target[j + 1];
    for (const OpaqueToken& t : tokens) {
      // Lower positions belong to fixed slots that the caller writes itself. The test must come
      // before the subtraction, which is unsigned and would wrap to a huge index.
      if (t.position < base) continue;
      const std::uint64_t k = t.position - base;
      // A position past the last source item goes to the final bucket. Buckets hold pointers, so
      // the token list has to outlive this object unchanged; tokens sharing a bucket keep their
      // original order.
      buckets_[k >= m ? current_count : target[k]].push_back(&t);
    }
  }
  // Nothing to place.
  MappedTokens() = default;
  void write_at(xml::Writer& w, std::size_t index) const {
    // A default-built object has no buckets and accepts any index. Otherwise `index` must not
    // exceed the item count, and callers use the count itself for the tokens after the last item.
    if (buckets_.empty()) return;
    for (const OpaqueToken* t : buckets_[index]) w.raw_span(t->xml);
  }

 private:
  std::vector<std::vector<const OpaqueToken*>> buckets_;
};

// The source item each current item continues, keyed by source index.
template <class Items>
KeyMapping source_inverse(const Items& items, std::uint64_t source_count) {
  // Borrows the grid's key matching for rows and cells: the keys are the source indexes, matched
  // against the plain sequence 0 to source_count - 1. The result is then inverted to answer "which
  // current item continues source item j".
  std::vector<std::uint64_t> current(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) current[k] = items[k].source_index;
  std::vector<std::uint64_t> source(source_count);
  for (std::uint64_t j = 0; j < source_count; ++j) source[j] = j;
  return invert_key_mapping(map_grid_columns(current, source), source_count);
}

// The tokens at positions from `base` on, bucketed by the items that
// continue the `source_count` items read; most containers keep none, and
// then no items are mapped.
template <class Items>
MappedTokens tokens_among(const OpaqueTokens& tokens, std::uint64_t base, const Items& items,
                          std::uint64_t source_count) {
  // Besides saving the mapping work, this returns the object without buckets, whose write_at does
  // nothing.
  if (tokens.empty()) return MappedTokens();
  return MappedTokens(tokens, base, source_inverse(items, source_count), items.size());
}

void write_table_properties(xml::Writer& w, const TableProperties& p) {
  w.start("a:tblPr");
  const std::pair<bool, std::string_view> flags[] = {
      {p.rtl, "rtl"},           {p.first_row, "firstRow"}, {p.first_col, "firstCol"},
      {p.last_row, "lastRow"},  {p.last_col, "lastCol"},   {p.band_row, "bandRow"},
      {p.band_col, "bandCol"}};
  for (const auto& [on, name] : flags) {
    // Only flags that are on are written, so a flag that was off and one that was absent give the
    // same bytes.
    if (on) w.attr(name, "1");
  }
  write_attributes(w, p.preserved_attributes);
  TokenSlots slots(p.preserved_children);
  // Tokens at slot 0 go before the style id and the remainder after it. The remainder is written
  // even when there is no id, so no token depends on the id being present.
  slots.write_at(w, 0);
  if (p.style_id) {
    w.start("a:tableStyleId");
    w.text(*p.style_id);  // an empty id still gets both tags
    w.end("a:tableStyleId");
  }
  slots.write_rest(w);
  w.end("a:tblPr");
}

xml::Result<void> write_table_grid(xml::Writer& w, const TableGrid& grid) {
  // Done before anything is written. The mapping gives, for a current column, the index of its
  // record in `grid.columns`, if it has one; inverted, it places tokens by the column that now
  // continues each record.
  auto mapping = check_grid_metadata(grid);
  if (!mapping) return std::unexpected(mapping.error());
  const std::size_t n = grid.column_widths.size();
  const MappedTokens tokens(grid.preserved_children, 0,
                            invert_key_mapping(*mapping, grid.columns.size()), n);
  w.start("a:tblGrid");
  write_attributes(w, grid.preserved_attributes);
  for (std::size_t i = 0; i < n; ++i) {
    tokens.write_at(w, i);
    w.start("a:gridCol");
    w.attr("w", decimal(grid.column_widths[i]));
    // Widths are the current columns and records describe the ones with extra content. A column
    // without a record is written with its width alone.
    if ((*mapping)[i]) {
      const GridColumn& record = grid.columns[*(*mapping)[i]];
      write_attributes(w, record.preserved_attributes);
      for (const std::string& child : record.children) w.raw_span(child);
    }
    w.end("a:gridCol");
  }
  tokens.write_at(w, n);
  w.end("a:tblGrid");
  return {};
}

xml::Result<void> write_table_row(xml::Writer& w, const TableRow& row,
                                  const BindingList& in_force) {
  w.start("a:tr");
  w.attr("h", decimal(row.height));
  write_attributes(w, row.preserved_attributes);
  // The row may declare prefixes of its own, so its cells are written under the table's bindings
  // plus the row's. Passing `in_force` unchanged would hide those declarations from the cell
  // writer.
  const BindingList here = with_declarations(in_force, row.preserved_attributes);
  const MappedTokens tokens = tokens_among(row.preserved_children, 0, row.cells, row.source_cell_count);
  for (std::size_t t = 0; t < row.cells.size(); ++t) {
    tokens.write_at(w, t);
    if (auto ok = write_table_cell(w, row.cells[t], here); !ok) return ok;
  }
  tokens.write_at(w, row.cells.size());
  w.end("a:tr");
  return {};
}

template <class F>
xml::Result<std::string> to_bytes(F&& write) {
  // The buffer is local, so a failed write returns just the error and its partial output is
  // discarded.
  std::string out;
  xml::Writer w(out);
  if (auto ok = write(w); !ok) return std::unexpected(ok.error());
  return out;
}

bool cells_eq(const TableCell& a, const TableCell& b) {
  // Cells are equal when they write to the same bytes, so differences that do not reach the output
  // are not counted. Fields are compared only if at least one of the two cannot be written.
  auto x = write_table_cell_fragment(a);
  auto y = write_table_cell_fragment(b);
  if (x && y) return *x == *y;
  return a.text_body == b.text_body && a.row_span == b.row_span && a.grid_span == b.grid_span &&
         a.h_merge == b.h_merge && a.v_merge == b.v_merge && a.properties == b.properties &&
         a.preserved_attributes == b.preserved_attributes &&
         a.preserved_children == b.preserved_children;
}

bool rows_eq(const TableRow& a, const TableRow& b) {
  // Same scheme as for cells, one level up. In the fallback the sizes are compared before the loop
  // because it indexes both rows with one counter.
  auto x = table_row_to_bytes(a);
  auto y = table_row_to_bytes(b);
  if (x && y) return *x == *y;
  if (a.height != b.height || a.cells.size() != b.cells.size()) return false;
  for (std::size_t k = 0; k < a.cells.size(); ++k) {
    if (!cells_eq(a.cells[k], b.cells[k])) return false;
  }
  return a.preserved_attributes == b.preserved_attributes &&
         a.preserved_children == b.preserved_children;
}

bool grids_eq(const TableGrid& a, const TableGrid& b) {
  auto x = table_grid_to_bytes(a);
  auto y = table_grid_to_bytes(b);
  if (x && y) return *x == *y;
  if (a.column_widths != b.column_widths || a.columns.size() != b.columns.size()) return false;
  // The records are compared by attributes and children only, the same two parts that
  // write_table_grid emits from them.
  for (std::size_t k = 0; k < a.columns.size(); ++k) {
    if (a.columns[k].preserved_attributes != b.columns[k].preserved_attributes ||
        a.columns[k].children != b.columns[k].children) {
      return false;
    }
  }
  return a.preserved_attributes == b.preserved_attributes &&
         a.preserved_children == b.preserved_children;
}

}  // namespace

xml::Result<std::string> table_properties_to_bytes(const TableProperties& p) {
  return to_bytes([&](xml::Writer& w) -> xml::Result<void> {
    write_table_properties(w, p);
    return {};
  });
}

xml::Result<std::string> table_grid_to_bytes(const TableGrid& grid) {
  return to_bytes([&](xml::Writer& w) { return write_table_grid(w, grid); });
}

xml::Result<std::string> table_row_to_bytes(const TableRow& row) {
  // A row on its own has no table to supply bindings, so it is written under the standard
  // DrawingML ones.
  return to_bytes([&](xml::Writer& w) { return write_table_row(w, row, drawingml_bindings()); });
}

namespace {

xml::Result<std::string> write_table_declaring(const TableModel& table, bool declare_a) {
  // Checked before the writer starts. It also means that a table with no rows has no byte form, so
  // table_eq has to compare such tables by their fields.
  if (table.rows.empty()) return std::unexpected(missing("at least one a:tr"));
  std::string out;
  xml::Writer w(out);
  w.start("a:tbl");
  if (declare_a) w.attr("xmlns:a", kDrawingMlNamespace);
  for (const AttributePair& a : table.preserved_attributes) {
    // Skipped in both modes. With `declare_a` set, a second declaration would repeat an attribute,
    // which XML forbids; without it, the enclosing element is relied on to bind the prefix.
    if (a.name != "xmlns:a") w.attr(a.name, a.value);
  }
  xml::write_opaque_tokens_at(w, table.preserved_children, 0);
  if (table.properties) write_table_properties(w, *table.properties);
  xml::write_opaque_tokens_at(w, table.preserved_children, 1);
  if (auto ok = write_table_grid(w, table.grid); !ok) return std::unexpected(ok.error());
  const BindingList in_force = with_declarations(drawingml_bindings(), table.preserved_attributes);
  // Positions 0 and 1 are the fixed slots around the properties, written above, so row tokens
  // start at base 2. A token at position 3 stood before source row 1 and now goes before the row
  // that continues it.
  const MappedTokens tokens = tokens_among(table.preserved_children, 2, table.rows, table.source_row_count);
  for (std::size_t t = 0; t < table.rows.size(); ++t) {
    tokens.write_at(w, t);
    if (auto ok = write_table_row(w, table.rows[t], in_force); !ok) {
      return std::unexpected(ok.error());
    }
  }
  tokens.write_at(w, table.rows.size());
  w.end("a:tbl");
  return out;
}

}  // namespace

xml::Result<std::string> write_table(const TableModel& table) { return write_table_declaring(table, true); }

// The result does not declare the `a` prefix, so it must be placed where that prefix is already
// bound.
xml::Result<std::string> write_table_inside_drawingml(const TableModel& table) {
  return write_table_declaring(table, false);
}

bool table_cell_properties_eq(const TableCellProperties& a, const TableCellProperties& b) {
  return a == b;
}

bool table_eq(const TableModel& a, const TableModel& b) {
  // Bytes decide when both tables can be written. If either cannot, the parts are compared one by
  // one, and each part again tries its own bytes first, so one unwritable cell does not force a
  // field comparison on the rest.
  auto x = write_table(a);
  auto y = write_table(b);
  if (x && y) return *x == *y;
  // Presence is settled first, so the test of `a.properties` below is enough to dereference both.
  if (a.properties.has_value() != b.properties.has_value()) return false;
  if (a.properties) {
    auto px = table_properties_to_bytes(*a.properties);
    auto py = table_properties_to_bytes(*b.properties);
    // The conditional picks the comparison: bytes when both sides were written, otherwise the
    // fields.
    if (px && py ? *px != *py : !(*a.properties == *b.properties)) return false;
  }
  if (!grids_eq(a.grid, b.grid) || a.rows.size() != b.rows.size()) return false;
  for (std::size_t k = 0; k < a.rows.size(); ++k) {
    if (!rows_eq(a.rows[k], b.rows[k])) return false;
  }
  return a.preserved_attributes == b.preserved_attributes &&
         a.preserved_children == b.preserved_children;
}

}  // namespace quarn::dml
