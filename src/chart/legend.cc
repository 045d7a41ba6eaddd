/*
 * Reads the position and overlay of a chart's legend from XML bytes, through flat element records
 * whose start and end are offsets into those bytes. Both entry points, for a single legend
 * fragment and for a whole chart part, find the legend record and hand it to one scalar reader, so
 * records and bytes have to come from the same string. That reader parses each of the two elements
 * again to get its val and turns the text into an enum value or a flag.
 */
#include "chart/legend.hh"

#include <array>
#include <optional>

#include "chart/flat_scan.hh"
#include "xml/writer.hh"

namespace quarn::chart {

namespace {

// Indexed by the LegendPosition value, so the order has to match the enum: "b" at index 3 is
// LegendPosition::B. Reordering either one alone changes what is read and written.
constexpr std::array<std::string_view, 5> kPositions{"r", "l", "t", "b", "tr"};

bool legend_is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  return true;
}

// The val of one legend scalar, its default when absent.
Result<std::string> legend_scalar_value(std::string_view slice, std::string_view fallback) {
  xml::Reader reader(slice);
  auto first = reader.next();
  if (!first) return std::unexpected(reader_error(first.error()));
  if (!first->is_element()) return std::unexpected(chart_authoring_error("legend scalar root"));
  auto val = find_chart_attribute(first->tag(), "val");
  if (!val) return std::unexpected(val.error());
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd || ev->kind == xml::EventKind::kComment ||
        ev->kind == xml::EventKind::kPi)
      continue;
    if (ev->kind == xml::EventKind::kText && legend_is_blank(ev->raw)) continue;
    return std::unexpected(chart_authoring_error("legend scalar has non-scalar content"));
  }
  // The fallback stands in only for a missing attribute; a val that is there is returned whatever
  // its text, and the caller judges it.
  return *val ? std::move(**val) : std::string(fallback);
}

}  // namespace

Result<LegendPosition> parse_legend_position(std::string_view token) {
  for (size_t i = 0; i < kPositions.size(); ++i)
    if (kPositions[i] == token) return static_cast<LegendPosition>(i);
  return std::unexpected(
      chart_authoring_error_from_string("unknown legend position " + std::string(token)));
}

std::string_view legend_position_token(LegendPosition position) {
  return kPositions[static_cast<size_t>(position)];
}

Result<LegendScalars> read_legend_scalar(std::string_view bytes,
                                         const std::vector<FlatXmlEvent>& events,
                                         uint64_t legend) {
  std::optional<LegendPosition> position;
  std::optional<bool> overlay;
  // Runs to the end of the list and picks direct children by parent index, so a legendPos deeper
  // down is passed over.
  for (uint64_t i = legend + 1; i < events.size(); ++i) {
    const FlatXmlEvent& e = events[i];
    if (!e.parent || *e.parent != legend || !e.in_chart_namespace) continue;
    const bool is_pos = e.local_name == "legendPos";
    if (!is_pos && e.local_name != "overlay") continue;
    // Descendants follow contiguously: a child element is the next record.
    if (i + 1 < events.size() && events[i + 1].parent && *events[i + 1].parent == i)
      return std::unexpected(chart_authoring_error("legend scalar has child elements"));
    // The defaults for a missing val: an overlay element without one reads as "1", thus true,
    // while a legend with no overlay element at all gets false at the end.
    auto value = legend_scalar_value(bytes.substr(e.start, e.end - e.start), is_pos ? "r" : "1");
    if (!value) return std::unexpected(value.error());
    if (is_pos) {
      auto p = parse_legend_position(*value);
      if (!p) return std::unexpected(p.error());
      if (position) return std::unexpected(duplicate_element("c:legendPos"));
      position = *p;
    } else {
      bool flag;
      if (*value == "true" || *value == "1") {
        flag = true;
      } else if (*value == "false" || *value == "0") {
        flag = false;
      } else {
        return std::unexpected(invalid_attribute("c:overlay", "val", *value));
      }
      if (overlay) return std::unexpected(duplicate_element("c:overlay"));
      overlay = flag;
    }
  }
  return LegendScalars{true, overlay.value_or(false), position.value_or(LegendPosition::R)};
}

Result<LegendRecord> read_legend(std::string_view fragment, const Bindings& scope) {
  // The fragment may use prefixes declared on its ancestors, so it is wrapped in an element that
  // declares them all; that wrapper is record 0 and the legend its child.
  std::string wrapper;
  {
    xml::Writer w(wrapper);
    w.start("scope");
    for (const auto& [prefix, uri] : scope)
      w.attr(prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix, uri);
    w.raw_span(fragment);
    w.end("scope");
  }
  auto events = preflight_chart_xml(wrapper);
  if (!events) return std::unexpected(events.error());
  auto legend = find_single_owned_element(*events, 0, "legend");
  if (!legend) return std::unexpected(legend.error());
  // The record offsets count from the start of the wrapper, so the scalars are read from wrapper
  // and not from fragment.
  auto scalars = read_legend_scalar(wrapper, *events, *legend);
  if (!scalars) return std::unexpected(scalars.error());
  auto payload = read_opaque_element(fragment, "legend", "c:legend");
  if (!payload) return std::unexpected(payload.error());
  xml::Reader reader(fragment);
  auto root = find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  bool foreign_c = false;
  // If the legend itself binds c to another namespace, the name c:legend would no longer mean a
  // chart element, so the name as written is kept.
  for (const auto& a : payload->attributes)
    if (a.name == "xmlns:c" && a.value != kChartNs) foreign_c = true;
  LegendRecord out;
  out.element_name = foreign_c && *root ? xml::lossy_utf8((*root)->tag().name()) : "c:legend";
  out.payload = std::move(*payload);
  out.scalars = *scalars;
  return out;
}

std::vector<uint64_t> legend_event_indices(const std::vector<FlatXmlEvent>& events,
                                           uint64_t chart) {
  std::vector<uint64_t> out;
  for (uint64_t i = chart + 1; i < events.size(); ++i) {
    const FlatXmlEvent& e = events[i];
    if (e.parent && *e.parent == chart && e.in_chart_namespace && e.local_name == "legend")
      out.push_back(i);
  }
  return out;
}

Result<LegendScalars> read_chart_legend(std::string_view bytes) {
  // The deepest question is whether a legend's scalar has a child:
  // chartSpace, chart, legend, its scalar and that child are levels 0 to 4.
  constexpr uint64_t kDeepestAsked = 4;
  auto levels = checked_preflight_chart_levels(bytes, kDeepestAsked);
  if (!levels) return std::unexpected(levels.error());
  const std::vector<FlatXmlEvent>* events = &levels->events;
  uint64_t roots = 0;
  // A record without a parent is a root; exactly one is accepted, and record 0 has to be the
  // chartSpace, since the lookup below starts there.
  for (const FlatXmlEvent& e : *events) roots += e.parent ? 0 : 1;
  if (events->empty() || !(*events)[0].in_chart_namespace ||
      (*events)[0].local_name != "chartSpace" || roots != 1)
    return std::unexpected(chart_authoring_error("owned chartSpace required"));
  auto chart = find_single_owned_element(*events, 0, "chart");
  if (!chart) return std::unexpected(chart.error());
  const auto legends = legend_event_indices(*events, *chart);
  // No legend is a normal state: the default has present false, unlike the true set by
  // read_legend_scalar.
  if (legends.empty()) return LegendScalars{};
  if (legends.size() > 1) return std::unexpected(duplicate_element("c:legend"));
  return read_legend_scalar(bytes, *events, legends[0]);
}

}  // namespace quarn::chart
