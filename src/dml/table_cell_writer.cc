// Writing a:tc and a:tcPr.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/namespaces.hh"
#include "dml/opaque_slots.hh"
#include "dml/table.hh"
#include "dml/table_reading.hh"
#include "dml/table_writing.hh"
#include "dml/text_writer.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

// Shared by all threads and only counted up. Relaxed order is enough because no other data is
// published through it.
std::atomic<std::uint64_t> cell_bodies_written{0};

// Indexed by the numeric value of TextAnchor, so the order here must match the enum and the
// reader's list, which turns a token's position into the enum value: "ctr" is read as 1 and 1 is
// written as "ctr".
constexpr std::array<std::string_view, 5> kTableCellWriterAnchorTokens = {"t", "ctr", "b", "just", "dist"};

xml::Result<void> write_cell_properties(xml::Writer& w, const TableCellProperties& p) {
  w.start("a:tcPr");
  const std::optional<std::int64_t>* margins[] = {&p.margin_left, &p.margin_right,
                                                  &p.margin_top, &p.margin_bottom};
  constexpr std::string_view kMarginNames[] = {"marL", "marR", "marT", "marB"};
  for (int k = 0; k < 4; ++k) {
    if (*margins[k]) w.attr(kMarginNames[k], decimal(**margins[k]));
  }
  if (p.anchor) w.attr("anchor", kTableCellWriterAnchorTokens[static_cast<size_t>(*p.anchor)]);
  // The reader fills both lists from the same source attributes, so writing both would repeat each
  // name. The raw spans win, since they carry their own white space and quotes;
  // preserved_attributes counts only when there are none.
  if (!p.raw_attributes.empty()) {
    for (const std::string& raw : p.raw_attributes) w.raw_attr_span(raw);
  } else {
    write_attributes(w, p.preserved_attributes);
  }
  const bool has_border = p.border_left || p.border_right || p.border_top || p.border_bottom;
  if (!has_border && !p.fill && p.preserved_children.empty()) {
    w.end("a:tcPr");
    return {};
  }
  // Slot numbers are those the reader stored. After a:lnL its stage is 1, so an unknown child
  // found there is kept under 1 and offered here at k = 1, ahead of a:lnR. Slots are visited even
  // when the border itself is absent.
  TokenSlots slots(p.preserved_children);
  constexpr std::string_view kBorderNames[] = {"a:lnL", "a:lnR", "a:lnT", "a:lnB"};
  const OptionalBox<LineProperties>* borders[] = {&p.border_left, &p.border_right,
                                                  &p.border_top, &p.border_bottom};
  for (int k = 0; k < 4; ++k) {
    slots.write_at(w, static_cast<std::uint32_t>(k));
    if (!*borders[k]) continue;
    if (auto ok = write_table_cell_border(w, kBorderNames[k], **borders[k]); !ok) return ok;
  }
  slots.write_at(w, 7);
  if (p.fill) {
    if (auto ok = write_fill(w, *p.fill); !ok) {
      return std::unexpected(invalid(fmt_fill_error(ok.error())));
    }
  }
  slots.write_rest(w);
  w.end("a:tcPr");
  return {};
}

bool declares_namespace(const AttributePairs& attributes) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [](const AttributePair& a) { return is_namespace_declaration(a.name); });
}

// Whether `list` is the table writer's own: a bound to DrawingML alone.
bool writer_bindings(const BindingList& list) {
  return list.size() == 1 && list[0].prefix == std::string_view("a") && list[0].uri == kDrawingMlNamespace;
}

// Under the writer's own bindings a body is written once and its bytes
// reused, so that a table written again after one cell changed does not
// write every other cell's text; any other bindings write it afresh.
xml::Result<void> write_cell_text_body(xml::Writer& w, const CellTextBody& body,
                                       const BindingList& in_force, const AttributePairs& cell_attributes) {
  // A declaration on the a:tc itself changes the bindings its body is written under, though
  // in_force still describes only the surroundings. Such a body neither uses kept bytes nor leaves
  // any.
  const bool declares = declares_namespace(cell_attributes);
  const bool keeps = !declares && writer_bindings(in_force);
  if (keeps) {
    if (const std::string* kept = body.written()) {
      w.raw_span(*kept);
      return {};
    }
  }
  // Counted before the attempt, so a failed write counts too, while reuse of kept bytes does not.
  cell_bodies_written.fetch_add(1, std::memory_order_relaxed);
  auto bytes = declares ? write_text_body(body.body(), "a:txBody", with_declarations(in_force, cell_attributes))
                        : write_text_body(body.body(), "a:txBody", in_force);
  if (!bytes) return std::unexpected(invalid("invalid table-cell text body: " + to_string(bytes.error())));
  w.raw_span(*bytes);
  // Must stay after raw_span, as the move gives the bytes away.
  if (keeps) body.keep_written(std::move(*bytes));
  return {};
}

}  // namespace

std::uint64_t cell_text_bodies_written() { return cell_bodies_written.load(std::memory_order_relaxed); }

xml::Result<void> write_table_cell_border(xml::Writer& w, std::string_view name,
                                          const LineProperties& line) {
  if (auto ok = write_line_properties(w, line, name); !ok) {
    return std::unexpected(invalid(fmt_line_error(ok.error())));
  }
  return {};
}

xml::Result<void> write_table_cell(xml::Writer& w, const TableCell& cell,
                                   const BindingList& in_force) {
  // Checked before anything reaches the writer. Later errors return with a:tc still open, so the
  // output of a failed call must be dropped, as write_table_cell_to_bytes does.
  if (cell.row_span == 0 || cell.grid_span == 0) {
    return std::unexpected(invalid("a:tc spans must be positive"));
  }
  w.start("a:tc");
  // Values the reader assumes for a missing attribute are left out: a span of 1 and a false merge
  // flag. A source rowSpan="1" is therefore not written back.
  if (cell.row_span != 1) w.attr("rowSpan", decimal(cell.row_span));
  if (cell.grid_span != 1) w.attr("gridSpan", decimal(cell.grid_span));
  if (cell.h_merge) w.attr("hMerge", "1");
  if (cell.v_merge) w.attr("vMerge", "1");
  write_attributes(w, cell.preserved_attributes);
  // Tokens carry the reader's stage: 0 before the text body, 1 after it, 2 after a:tcPr.
  TokenSlots slots(cell.preserved_children);
  slots.write_at(w, 0);
  if (cell.text_body) {
    if (auto ok = write_cell_text_body(w, *cell.text_body, in_force, cell.preserved_attributes); !ok) {
      return ok;
    }
  }
  slots.write_at(w, 1);
  if (cell.properties) {
    if (auto ok = write_cell_properties(w, *cell.properties); !ok) return ok;
  }
  slots.write_rest(w);
  w.end("a:tc");
  return {};
}

xml::Result<std::string> write_table_cell_to_bytes(const TableCell& cell) {
  std::string out;
  xml::Writer w(out);
  // The bindings only state what is in force around the cell; no declaration is added to the
  // bytes.
  if (auto ok = write_table_cell(w, cell, drawingml_bindings()); !ok) {
    return std::unexpected(ok.error());
  }
  return out;
}

xml::Result<std::string> write_table_cell_fragment(const TableCell& cell) {
  // The root declares a unless the cell already does; an empty cell stays
  // an empty-element tag with the declaration.
  TableCell rooted = cell;
  bool declared = false;
  for (const AttributePair& a : rooted.preserved_attributes) declared |= a.name == "xmlns:a";
  if (!declared) {
    rooted.preserved_attributes.push_back({"xmlns:a", std::string(kDrawingMlNamespace)});
  }
  return write_table_cell_to_bytes(rooted);
}

}  // namespace quarn::dml
