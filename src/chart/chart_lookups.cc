/*
 * Answers two questions about a chart part: which relationship id its externalData child carries,
 * and which series it holds. The three id readers form a chain: the first checks the part with
 * read_chart_space, the second builds the preflight event list, the third does the search, so a
 * caller enters at the step whose work is still to be done. The series collectors copy typed
 * records when the plot area has them and otherwise read the series again from the kept fragments.
 */
#include "chart/chart_lookups.hh"

#include <algorithm>
#include <array>

#include "chart/chart_space.hh"
#include "chart/preflight.hh"

namespace quarn::chart {

namespace {

// The families whose series are listed even when the plot area is kept
// opaque.
constexpr std::array<std::string_view, 14> kSeriesFamilies{
    "pieChart",   "barChart",    "lineChart",     "areaChart",   "bar3DChart",
    "ofPieChart", "pie3DChart",  "radarChart",    "stockChart",  "line3DChart",
    "area3DChart", "surfaceChart", "doughnutChart", "surface3DChart"};

// The result is a view into qname: "r:id" gives "r", while "id" gives an empty view.
std::string_view prefix_of(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

}  // namespace

Result<std::optional<std::string>> read_external_data_rel_id(std::string_view bytes) {
  // The model is built only to refuse a part that does not read as a chart, and is dropped at
  // once.
  if (auto space = read_chart_space(bytes); !space) return std::unexpected(space.error());
  return read_external_data_rel_id_of_read_part(bytes);
}

Result<std::optional<std::string>> read_external_data_rel_id_of_read_part(std::string_view bytes) {
  auto events = preflight_chart_xml(bytes);
  if (!events) return std::unexpected(events.error());
  return read_external_data_rel_id_of_read_part(bytes, *events);
}

// flat must come from these same bytes, because its start and end values are used as offsets into
// them, and it must hold at least the root at index 0.
Result<std::optional<std::string>> read_external_data_rel_id_of_read_part(
    std::string_view bytes, const std::vector<FlatXmlEvent>& flat) {
  const std::vector<FlatXmlEvent>* events = &flat;
  xml::Reader root_reader(bytes.substr((*events)[0].start));
  auto root = find_fragment_root(root_reader);
  if (!root) return std::unexpected(root.error());
  auto root_scope = collect_namespace_declarations((*root)->tag());
  if (!root_scope) return std::unexpected(root_scope.error());
  std::optional<std::string> id;
  bool seen = false;
  for (const FlatXmlEvent& e : *events) {
    // Parent 0 means a direct child of the root event, so an externalData nested deeper is passed
    // over.
    if (e.parent != 0 || !e.in_chart_namespace || e.local_name != "externalData") continue;
    if (seen) return std::unexpected(duplicate_element("c:externalData"));
    seen = true;
    xml::Reader reader(bytes.substr(e.start, e.end - e.start));
    auto ev = find_fragment_root(reader);
    if (!ev) return std::unexpected(ev.error());
    const xml::StartTag tag = (*ev)->tag();
    auto scope = child_namespace_bindings(*root_scope, tag);
    if (!scope) return std::unexpected(scope.error());
    auto attrs = collect_all_attributes(tag);
    if (!attrs) return std::unexpected(attrs.error());
    std::optional<std::string> found;
    for (const auto& a : *attrs) {
      if (xml::local_name(a.name) != "id") continue;
      const std::string_view prefix = prefix_of(a.name);
      // An attribute without a prefix is in no namespace, and xmlns:id would only declare a prefix
      // called id.
      if (prefix.empty() || prefix == "xmlns") continue;
      // The last entry for the prefix decides, and the search stops there even if it names another
      // namespace. With x bound to the relationships namespace, x:id="rId3" yields rId3; the
      // letter r is not required.
      for (auto it = scope->rbegin(); it != scope->rend(); ++it)
        if (it->first == prefix) {
          if (it->second == kRelationshipsNs) found = a.value;
          break;
        }
    }
    // An element without the id is an error, whereas a part without the element returns an empty
    // optional.
    if (!found) return std::unexpected(missing_element("c:externalData/@r:id"));
    id = std::move(found);
  }
  return id;
}

Result<std::vector<ChartSeriesRecord>> collect_chart_series(std::string_view bytes) {
  auto space = read_chart_space(bytes);
  if (!space) return std::unexpected(space.error());
  return collect_chart_space_series(*space);
}

Result<std::vector<ChartSeriesRecord>> collect_chart_space_series(const ChartSpace& space) {
  const PlotArea& area = space.chart.plot_area;
  std::vector<ChartSeriesRecord> out;
  if (area.families) {
    for (const PlotFamily& f : *area.families)
      for (const ChartSeriesRecord& s : f.series_records) out.push_back(s);
    return out;
  }
  for (const OpaqueToken& token : area.preserved.tokens) {
    // The fragment was cut out of the plot area, so prefixes declared further out have to come
    // from child_bindings.
    auto name = parse_chart_fragment(token.xml, area.child_bindings);
    if (!name) return std::unexpected(name.error());
    if (!*name || std::find(kSeriesFamilies.begin(), kSeriesFamilies.end(), std::string_view(**name)) == kSeriesFamilies.end())
      continue;
    xml::Reader reader(token.xml);
    auto root = find_fragment_root(reader);
    if (!root) return std::unexpected(root.error());
    auto scope = extend_namespace_scope(area.child_bindings, (*root)->tag());
    if (!scope) return std::unexpected(scope.error());
    auto walked = walk_children(
        reader, **root, *scope, "c:" + **name,
        [&](std::optional<std::string_view> local, std::string_view child) -> Result<void> {
          if (!local || *local != "ser") return {};
          auto s = read_series_element(child, *scope);
          if (!s) return std::unexpected(s.error());
          out.push_back(std::move(*s));
          return {};
        },
        [](std::string_view) {});
    if (!walked) return std::unexpected(walked.error());
  }
  return out;
}

}  // namespace quarn::chart
