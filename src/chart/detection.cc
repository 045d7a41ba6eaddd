/*
 * Turns a chart part's markup into one chart-type integer. The part is flattened into element
 * records, the path chartSpace, chart, plotArea is walked through a children index, and the plot
 * families under plotArea are collected. The series of the first family are then read for marker
 * and explosion settings, which end up in two flags. Last, the single family's name, its grouping
 * or style child and those flags select the number. Malformed markup and unknown values come back
 * as errors, while a readable chart without a matching number comes back as an empty optional.
 */
#include "chart/detection.hh"

#include <array>

#include "chart/flat_scan.hh"
#include "chart/limits.hh"
#include "chart/plot_options.hh"
#include "chart/preflight.hh"

namespace quarn::chart {

namespace {

// Matched exactly, case included; a symbol outside this list fails the whole detection.
constexpr std::array<std::string_view, 12> kMarkerSymbols{
    "x", "dot", "auto", "dash", "none", "plus", "star", "circle", "square", "diamond", "picture",
    "triangle"};

// Accepts an optional plus sign, then at least one digit, so a lone "+" fails and leading zeros
// pass. The range test runs after each digit, so v stays below 2^32 before the next multiplication
// and cannot overflow 64 bits: 4294967295 passes, 4294967296 fails on its last digit.
bool is_u32_decimal(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  return true;
}

// Both flags start false and are only ever turned on, so one series is enough to set a flag for
// the whole chart.
struct Flags {
  bool markers_off = false;
  bool exploded = false;
};

// The flat scans' questions asked of the children lists: a part's records
// are nearly all cache points, which the lists pass over.
std::vector<uint64_t> owned_children(const std::vector<FlatXmlEvent>& events,
                                     const ChildrenIndex& children, uint64_t parent,
                                     bool (*wanted)(std::string_view)) {
  std::vector<uint64_t> out;
  for (uint64_t i : children[parent])
    if (events[i].in_chart_namespace && wanted(events[i].local_name)) out.push_back(i);
  return out;
}

// Matches by suffix, so a family the name tests below do not handle still counts toward the number
// of families.
bool is_family(std::string_view local) { return local.size() >= 5 && local.ends_with("Chart"); }
bool is_series(std::string_view local) { return local == "ser"; }

}  // namespace

Result<std::optional<int64_t>> detect_chart_type(std::string_view bytes) {
  using Answer = std::optional<int64_t>;
  // The deepest question is the symbol of a series' marker: chartSpace,
  // chart, plotArea, the family, ser, marker and symbol are levels 0 to 6.
  constexpr uint64_t kDeepestAsked = 6;
  auto flat = checked_preflight_chart_levels(bytes, kDeepestAsked);
  if (!flat) return std::unexpected(flat.error());
  const std::vector<FlatXmlEvent>& events = flat->events;
  uint64_t roots = 0;
  // A record without a parent is a root. The count must come to exactly one, and the emptiness
  // test below has to stay ahead of the reads of events[0].
  for (const FlatXmlEvent& e : events) roots += e.parent ? 0 : 1;
  if (events.empty() || !events[0].in_chart_namespace || events[0].local_name != "chartSpace" ||
      roots != 1)
    return std::unexpected(chart_authoring_error("owned chartSpace required"));
  const ChildrenIndex children = build_children_index(events);
  auto chart = find_single_owned_element(events, children, 0, "chart");
  if (!chart) return std::unexpected(chart.error());
  auto plot_area = find_single_owned_element(events, children, *chart, "plotArea");
  if (!plot_area) return std::unexpected(plot_area.error());

  const std::vector<uint64_t> families = owned_children(events, children, *plot_area, is_family);
  const bool single = families.size() == 1;

  // One allowance shared by the scalar and marker lookups below, each of which takes one unit per
  // child it looks at. It grows with the element count, so the total work stays proportional to
  // the size of the part.
  uint64_t budget = kScanBudgetPerElement * flat->elements;
  Flags flags;
  // Runs before the single-family test, so a bad marker symbol or explosion in the first family is
  // an error even when several families would give an empty answer. Series of later families are
  // not looked at.
  if (!families.empty()) {
    for (uint64_t ser : owned_children(events, children, families.front(), is_series)) {
      auto marker = find_unique_child_bounded(events, children, ser, "marker", budget);
      if (!marker) return std::unexpected(marker.error());
      if (*marker) {
        auto symbol = read_child_scalar_value(bytes, events, children, **marker, "symbol", budget);
        if (!symbol) return std::unexpected(symbol.error());
        if (*symbol) {
          bool known = false;
          for (auto s : kMarkerSymbols) known = known || s == **symbol;
          if (!known) return std::unexpected(chart_authoring_error("invalid marker symbol"));
          if (**symbol == "none") flags.markers_off = true;
        }
      }
      auto explosion = read_child_scalar_value(bytes, events, children, ser, "explosion", budget);
      if (!explosion) return std::unexpected(explosion.error());
      if (*explosion) {
        if (!is_u32_decimal(**explosion))
          return std::unexpected(chart_authoring_error("invalid series explosion"));
        flags.exploded = true;
      }
    }
  }
  // No family and several families both end here with an empty answer; below, families.front() is
  // the only one.
  if (!single) return Answer();

  const uint64_t f = families.front();
  const std::string_view name = events[f].local_name;
  // An absent child gives an empty optional and a repeated one an error, so callers test the
  // result first and the optional second.
  auto child_value = [&](std::string_view local) {
    return read_child_scalar_value(bytes, events, children, f, local, budget);
  };
  // Shared by line and area charts. A missing c:grouping counts as "standard", but one that is
  // present with an unknown value is an error.
  auto line_grouping = [&]() -> Result<LineGrouping> {
    auto g = child_value("grouping");
    if (!g) return std::unexpected(g.error());
    auto parsed = parse_line_grouping(*g ? std::string_view(**g) : "standard");
    if (!parsed) return std::unexpected(chart_authoring_error("invalid chart grouping"));
    return *parsed;
  };

  if (name == "pieChart") return Answer(flags.exploded ? 69 : 5);
  if (name == "doughnutChart") return Answer(flags.exploded ? 80 : -4120);
  if (name == "barChart") {
    auto dir = child_value("barDir");
    if (!dir) return std::unexpected(dir.error());
    if (!*dir) return std::unexpected(missing_element("c:barDir"));
    auto direction = parse_bar_direction(**dir);
    if (!direction) return std::unexpected(chart_authoring_error("invalid bar direction"));
    auto g = child_value("grouping");
    if (!g) return std::unexpected(g.error());
    auto grouping = parse_bar_grouping(*g ? std::string_view(**g) : "standard");
    if (!grouping) return std::unexpected(chart_authoring_error("invalid bar grouping"));
    // The direction picks the base and the stacking adds 0, 1 or 2: a percent-stacked Col chart
    // gives 51 + 2 = 53, a clustered chart of the other direction 57. Standard grouping, also
    // assumed when c:grouping is missing, has no number.
    const int64_t base = *direction == BarDirection::Col ? 51 : 57;
    switch (*grouping) {
      case BarGrouping::Clustered: return Answer(base);
      case BarGrouping::Stacked: return Answer(base + 1);
      case BarGrouping::PercentStacked: return Answer(base + 2);
      case BarGrouping::Standard: return Answer();
    }
  }
  if (name == "lineChart") {
    auto g = line_grouping();
    if (!g) return std::unexpected(g.error());
    switch (*g) {
      // With standard grouping, a series whose marker symbol is "none" changes the answer from 65
      // to 4.
      case LineGrouping::Standard: return Answer(flags.markers_off ? 4 : 65);
      case LineGrouping::Stacked: return Answer(flags.markers_off ? 63 : 66);
      case LineGrouping::PercentStacked: return Answer(flags.markers_off ? 64 : 67);
    }
  }
  if (name == "areaChart") {
    auto g = line_grouping();
    if (!g) return std::unexpected(g.error());
    switch (*g) {
      case LineGrouping::Standard: return Answer(1);
      case LineGrouping::Stacked: return Answer(76);
      case LineGrouping::PercentStacked: return Answer(77);
    }
  }
  if (name == "radarChart") {
    auto s = child_value("radarStyle");
    if (!s) return std::unexpected(s.error());
    if (!*s) return std::unexpected(missing_element("c:radarStyle"));
    auto style = parse_radar_style(**s);
    if (!style) return std::unexpected(chart_authoring_error("invalid radar style"));
    // Radar with markers is written as the style marker; decks written
    // before that say standard and still read as the same kind.
    return *style != RadarStyle::Filled && !flags.markers_off ? Answer(81) : Answer();
  }
  if (name == "scatterChart") {
    auto s = child_value("scatterStyle");
    if (!s) return std::unexpected(s.error());
    if (!*s) return std::unexpected(missing_element("c:scatterStyle"));
    auto style = parse_scatter_style(**s);
    if (!style) return std::unexpected(chart_authoring_error("invalid scatter style"));
    return *style == ScatterStyle::LineMarker && !flags.markers_off ? Answer(74) : Answer();
  }
  // A family with another name is no error; it just has no number here.
  return Answer();
}

}  // namespace quarn::chart
