/*
 * Edits a chart part's legend as text: flat records give byte offsets, and a splice there makes a
 * new string. An edit first reads the present state, then adds, removes or adjusts. Offsets hold
 * only for the string they were made from, so each adjustment flattens its input again, and the
 * second one works on the output of the first. An adjusted part is read once more and returned
 * only if it shows the wanted state.
 */
#include "chart/legend_edit.hh"

#include <array>

#include "chart/flat_scan.hh"
#include "chart/series_writer.hh"

namespace quarn::chart {

namespace {

struct ChartEvents {
  std::vector<FlatXmlEvent> events;
  // An index into events, not a byte offset.
  uint64_t chart = 0;
};

Result<ChartEvents> flatten(std::string_view bytes) {
  auto events = preflight_chart_xml(bytes);
  if (!events) return std::unexpected(events.error());
  if (events->empty()) return std::unexpected(chart_authoring_error("owned chartSpace required"));
  auto chart = find_single_owned_element(*events, 0, "chart");
  if (!chart) return std::unexpected(chart.error());
  return ChartEvents{std::move(*events), *chart};
}

// Replaces the half-open range [start, end): equal bounds insert, an empty `with` deletes. On
// "abcdef", 2, 4 and "X" give "abXef", reserved as 6 - 2 + 1 = 5 bytes. start must not exceed end,
// nor end the size.
std::string replace_span(std::string_view bytes, uint64_t start, uint64_t end, std::string_view with) {
  std::string out;
  out.reserve(bytes.size() - (end - start) + with.size());
  out.append(bytes.substr(0, start));
  out.append(with);
  out.append(bytes.substr(end));
  return out;
}

// One scalar child of the legend set to `value`: its start tag rewritten,
// or a new element before the first later child in schema order.
Result<std::string> set_legend_scalar(std::string_view bytes, std::string_view local,
                                      std::string_view value) {
  auto flat = flatten(bytes);
  if (!flat) return std::unexpected(flat.error());
  auto legend = find_single_owned_element(flat->events, flat->chart, "legend");
  if (!legend) return std::unexpected(legend.error());
  const FlatXmlEvent& l = flat->events[*legend];
  // Dereferenced unchecked: local has to be a name legend_child_order knows.
  const uint32_t rank = *legend_child_order(local);
  std::optional<uint64_t> existing, before;
  for (uint64_t i = *legend + 1; i < flat->events.size() && flat->events[i].start < l.end; ++i) {
    const FlatXmlEvent& e = flat->events[i];
    if (e.parent != *legend || !e.in_chart_namespace) continue;
    if (e.local_name == local && !existing) existing = i;
    const auto order = legend_child_order(e.local_name);
    // For overlay, rank 3, in a legend holding legendPos, layout and spPr, this picks spPr, rank
    // 4. Names without a rank are never insertion points.
    if (order && *order > rank && !before) before = i;
  }
  if (existing) {
    const FlatXmlEvent& e = flat->events[*existing];
    xml::Reader reader(bytes.substr(e.start, e.end - e.start));
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    const xml::StartTag tag = ev->tag();
    auto others = collect_chart_attributes_except(tag, "val");
    if (!others) return std::unexpected(others.error());
    std::string rewritten = "<" + std::string(tag.name());
    append_chart_attrs(rewritten, *others);
    append_chart_attr(rewritten, "val", value);
    rewritten += ev->kind == xml::EventKind::kEmpty ? "/>" : ">";
    // Only the start tag is replaced; a tag that was open stays open, so its content and end tag
    // still match.
    return replace_span(bytes, e.start, e.start + ev->raw.size(), rewritten);
  }
  std::string element = "<c:" + std::string(local);
  // The new element declares c itself, because the part may bind the chart namespace to another
  // prefix.
  append_chart_attr(element, "xmlns:c", kChartNs);
  append_chart_attr(element, "val", value);
  element += "/>";
  // Without a later child the element goes just before the end tag, whose opening bracket is the
  // last one in the legend. For an empty-element legend the splice does not use the offset.
  const uint64_t offset = before ? flat->events[*before].start : bytes.rfind('<', l.end - 1);
  return splice_chart_legend_bytes(bytes, l.start, l.end, offset, element);
}

}  // namespace

std::optional<uint32_t> legend_child_order(std::string_view local) {
  static constexpr std::array<std::string_view, 7> kOrder{
      "legendPos", "legendEntry", "layout", "overlay", "spPr", "txPr", "extLst"};
  for (uint32_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == local) return i;
  return std::nullopt;
}

Result<std::string> splice_chart_legend_bytes(std::string_view bytes, uint64_t start, uint64_t end,
                                              uint64_t offset, std::string_view insert) {
  xml::Reader reader(bytes.substr(start, end - start));
  auto ev = reader.next();
  if (!ev) return std::unexpected(reader_error(ev.error()));
  if (ev->kind == xml::EventKind::kEmpty) {
    std::string_view tag = ev->raw;
    tag.remove_suffix(2);
    std::string element(tag);
    element += '>';
    element += insert;
    element += "</" + std::string(ev->tag().name()) + ">";
    return replace_span(bytes, start, end, element);
  }
  return replace_span(bytes, offset, offset, insert);
}

// Add on a chart that has a legend falls through to the adjustment, and so does Keep; with no
// legend, Keep returns the bytes unchanged even if position or overlay is set.
Result<std::string> apply_legend_edit(std::string_view bytes, const LegendEdit& edit) {
  auto current = read_chart_legend(bytes);
  if (!current) return std::unexpected(current.error());
  if (edit.presence == LegendPresence::Add && !current->present) {
    auto flat = flatten(bytes);
    if (!flat) return std::unexpected(flat.error());
    auto plot = find_single_owned_element(flat->events, flat->chart, "plotArea");
    if (!plot) return std::unexpected(plot.error());
    std::string legend = "<c:legend";
    append_chart_attr(legend, "xmlns:c", kChartNs);
    legend += "><c:legendPos";
    append_chart_attr(legend, "val", legend_position_token(edit.position.value_or(LegendPosition::R)));
    legend += "/><c:overlay";
    append_chart_attr(legend, "val", edit.overlay.value_or(false) ? "1" : "0");
    legend += "/></c:legend>";
    const FlatXmlEvent& c = flat->events[flat->chart];
    return splice_chart_legend_bytes(bytes, c.start, c.end, flat->events[*plot].end, legend);
  }
  if (edit.presence == LegendPresence::Remove) {
    if (!current->present) return std::string(bytes);
    auto flat = flatten(bytes);
    if (!flat) return std::unexpected(flat.error());
    auto legend = find_single_owned_element(flat->events, flat->chart, "legend");
    if (!legend) return std::unexpected(legend.error());
    const FlatXmlEvent& l = flat->events[*legend];
    return replace_span(bytes, l.start, l.end, "");
  }
  if (!current->present) return std::string(bytes);
  const LegendPosition position = edit.position.value_or(current->position);
  const bool overlay = edit.overlay.value_or(current->overlay);
  std::string out(bytes);
  bool changed = false;
  // Compared with the state as read: a legend without legendPos reads as r, so asking for R leaves
  // the bytes alone and adds no element.
  if (edit.position && *edit.position != current->position) {
    auto r = set_legend_scalar(out, "legendPos", legend_position_token(position));
    if (!r) return std::unexpected(r.error());
    out = std::move(*r);
    changed = true;
  }
  if (edit.overlay && *edit.overlay != current->overlay) {
    auto r = set_legend_scalar(out, "overlay", overlay ? "1" : "0");
    if (!r) return std::unexpected(r.error());
    out = std::move(*r);
    changed = true;
  }
  if (!changed) return out;
  auto check = read_chart_legend(out);
  if (!check) return std::unexpected(check.error());
  // position and overlay hold the wanted value or, where the edit names none, the earlier one, so
  // this also catches a splice that disturbed the other scalar.
  if (!check->present || check->overlay != overlay || check->position != position)
    return std::unexpected(chart_authoring_error("legend edit projection mismatch"));
  return out;
}

}  // namespace quarn::chart
