// Writing table-style lists: typed content regenerated in schema order,
// every token put back at its slot.
#include "dml/table_reading.hh"
#include "dml/table_style.hh"
#include "dml/table_writing.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

// Each writer below has to visit the slots its reader can assign, including the one past the last
// typed child. Tokens at a slot that is not visited would be missing from the output.
void table_style_writer_tokens_at(xml::Writer& w, const OpaqueTokens& tokens, std::uint64_t position) {
  xml::write_opaque_tokens_at(w, tokens, position);
}

// An absent reference is a success that writes nothing, so callers can pass the optional field
// straight in without testing it.
xml::Result<void> write_reference(xml::Writer& w, const std::optional<StyleMatrixReference>& r) {
  if (!r) return {};
  if (auto ok = write_style_matrix_reference(w, *r); !ok) {
    return std::unexpected(invalid(fmt_style_reference_error(ok.error())));
  }
  return {};
}

xml::Result<void> write_wrapped_fill(xml::Writer& w, const std::optional<Fill>& fill) {
  if (!fill) return {};
  w.start("a:fill");
  // On failure a:fill is left open in the writer. That does no harm because the error travels up
  // to write_table_style_list, which returns it in place of the partial text.
  if (auto ok = write_fill(w, *fill); !ok) return std::unexpected(invalid(fmt_fill_error(ok.error())));
  w.end("a:fill");
  return {};
}

xml::Result<void> write_background(xml::Writer& w, const TableBackground& bg) {
  w.start("a:tblBg");
  write_attributes(w, bg.preserved_attributes);
  table_style_writer_tokens_at(w, bg.preserved_children, 0);
  if (auto ok = write_wrapped_fill(w, bg.fill); !ok) return ok;
  if (auto ok = write_reference(w, bg.fill_ref); !ok) return ok;
  // Position 1 holds kept effects and anything unknown that came after a fill; position 2 holds
  // what followed an effect. Both are visited because the reader's counter can reach 2.
  table_style_writer_tokens_at(w, bg.preserved_children, 1);
  table_style_writer_tokens_at(w, bg.preserved_children, 2);
  w.end("a:tblBg");  // nothing inside: an empty-element tag
  return {};
}

// Failure is reported through `status`, which is assigned only on error, so the caller must pass
// in a successful value. Writing goes on to the end tag even then, and the caller has to test
// `status` afterwards.
void write_text_style(xml::Writer& w, const TableTextStyle& s, xml::Result<void>& status) {
  w.start("a:tcTxStyle");
  // The value is regenerated as "on" or "off" whatever spelling was read. An inherited flag has no
  // value here, so nothing is written, and a kept "def" comes out with the preserved attributes.
  if (s.bold) w.attr("b", *s.bold ? "on" : "off");
  if (s.italic) w.attr("i", *s.italic ? "on" : "off");
  write_attributes(w, s.preserved_attributes);
  table_style_writer_tokens_at(w, s.preserved_children, 0);
  if (auto ok = write_reference(w, s.font_ref); !ok) status = ok;
  table_style_writer_tokens_at(w, s.preserved_children, 1);
  if (s.color) write_color(w, *s.color);
  table_style_writer_tokens_at(w, s.preserved_children, 2);
  w.end("a:tcTxStyle");
}

xml::Result<void> write_borders(xml::Writer& w, const TableCellBorders& b) {
  w.start("a:tcBdr");
  write_attributes(w, b.preserved_attributes);
  const bool any_edge = b.left || b.right || b.top || b.bottom || b.inside_h || b.inside_v;
  // With no edges, attributes or tokens this is skipped, and the element can close as an
  // empty-element tag.
  if (!any_edge && (!b.preserved_attributes.empty() || !b.preserved_children.empty())) {
    w.text("");  // attributes alone still give a start and an end tag
  }
  constexpr std::string_view kWrappers[] = {"a:left",   "a:right",   "a:top",
                                            "a:bottom", "a:insideH", "a:insideV"};
  const std::optional<LineProperties>* edges[] = {&b.left,   &b.right,    &b.top,
                                                  &b.bottom, &b.inside_h, &b.inside_v};
  for (std::uint64_t k = 0; k < 6; ++k) {
    // For a model as read, slot k has either a typed line or the kept bytes of that edge. Writing
    // the tokens first also restores unknown children that stood ahead of the edge.
    table_style_writer_tokens_at(w, b.preserved_children, k);
    if (!*edges[k]) continue;
    w.start(kWrappers[k]);
    if (auto ok = write_line_properties(w, **edges[k]); !ok) {
      return std::unexpected(invalid(fmt_line_error(ok.error())));
    }
    w.end(kWrappers[k]);
  }
  // Slots 6 and 7 are the diagonals, which are never typed, and 8 takes unknown children found
  // after the second diagonal.
  for (std::uint64_t k = 6; k <= 8; ++k) table_style_writer_tokens_at(w, b.preserved_children, k);
  w.end("a:tcBdr");
  return {};
}

xml::Result<void> write_cell_style(xml::Writer& w, const TableCellStyle& s) {
  w.start("a:tcStyle");
  write_attributes(w, s.preserved_attributes);
  table_style_writer_tokens_at(w, s.preserved_children, 0);
  if (s.borders) {
    if (auto ok = write_borders(w, *s.borders); !ok) return ok;
  }
  table_style_writer_tokens_at(w, s.preserved_children, 1);
  // At most one of the fill and the reference is expected from a read. Tokens at 2 go between
  // them, since that is the counter's value once a fill has been accepted.
  if (auto ok = write_wrapped_fill(w, s.fill); !ok) return ok;
  table_style_writer_tokens_at(w, s.preserved_children, 2);
  if (auto ok = write_reference(w, s.fill_ref); !ok) return ok;
  table_style_writer_tokens_at(w, s.preserved_children, 3);
  table_style_writer_tokens_at(w, s.preserved_children, 4);
  w.end("a:tcStyle");
  return {};
}

xml::Result<void> write_region(xml::Writer& w, std::string_view name, const TablePartStyle& p) {
  w.start(name);
  write_attributes(w, p.preserved_attributes);
  table_style_writer_tokens_at(w, p.preserved_children, 0);
  if (p.text_style) {
    // Starts out as success, as write_text_style requires.
    xml::Result<void> status;
    write_text_style(w, *p.text_style, status);
    if (!status) return status;
  }
  table_style_writer_tokens_at(w, p.preserved_children, 1);
  if (p.cell_style) {
    if (auto ok = write_cell_style(w, *p.cell_style); !ok) return ok;
  }
  table_style_writer_tokens_at(w, p.preserved_children, 2);
  w.end(name);
  return {};
}

xml::Result<void> write_style(xml::Writer& w, const TableStyle& style) {
  w.start("a:tblStyle");
  w.attr("styleId", style.style_id);
  w.attr("styleName", style.style_name);
  write_attributes(w, style.preserved_attributes);
  w.text("");  // a style always has a start and an end tag
  table_style_writer_tokens_at(w, style.preserved_children, 0);
  if (style.background) {
    if (auto ok = write_background(w, *style.background); !ok) return ok;
  }
  for (std::size_t k = 0; k < kTableRegionCount; ++k) {
    // The tokens are written before the test for a region, so those filed under an absent region's
    // slot are not lost.
    table_style_writer_tokens_at(w, style.preserved_children, k + 1);
    if (!style.regions[k]) continue;
    const std::string name = "a:" + std::string(kTableRegionNames[k]);
    if (auto ok = write_region(w, name, *style.regions[k]); !ok) return ok;
  }
  // These fixed positions cover tokens that followed the last region, so they depend on
  // `kTableRegionCount` and must be revisited if the region list changes.
  table_style_writer_tokens_at(w, style.preserved_children, 14);
  table_style_writer_tokens_at(w, style.preserved_children, 15);
  w.end("a:tblStyle");
  return {};
}

}  // namespace

xml::Result<std::string> write_table_style_list(const TableStyleList& list) {
  std::string out;
  xml::Writer w(out);
  w.start("a:tblStyleLst");
  w.attr("xmlns:a", kDrawingMlNamespace);
  if (list.default_style_id) w.attr("def", *list.default_style_id);
  write_attributes(w, list.preserved_attributes);
  // Runs one step past the last style so that tokens at the end of the list are written; the inner
  // test keeps that extra step from indexing a style. An empty list still makes one pass, for
  // position 0.
  for (std::size_t p = 0; p <= list.styles.size(); ++p) {
    table_style_writer_tokens_at(w, list.preserved_children, p);
    if (p < list.styles.size()) {
      if (auto ok = write_style(w, list.styles[p]); !ok) return std::unexpected(ok.error());
    }
  }
  w.end("a:tblStyleLst");
  return out;
}

}  // namespace quarn::dml
