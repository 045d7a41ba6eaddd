/*
 * Reduces a chart with one plot family to plain data: a kind, one category list, and a name and
 * values for each series. The caches hold points with their positions, so both categories and
 * values are spread into full-length lists with blanks in the gaps. The first series sets the
 * categories and the number format, and a later series with different categories fails the
 * projection. Errors are passed up at once, so no partial result is returned.
 */
#include "chart/projection.hh"

#include <cmath>
#include <limits>

#include "chart/chart_space.hh"
#include "chart/limits.hh"

namespace quarn::chart {

namespace {

// Places `entries` at their cache positions in a list of the cache's count.
template <class T>
Result<std::vector<T>> place_by_position(std::vector<T> entries, const SeriesDataSource& source,
                                         T blank) {
  auto list = point_index_list(source.cache.indices, source.point_count, entries.size());
  if (!list) return std::unexpected(list.error());
  // The count is checked before it sizes the vector, so an oversized count in the source fails
  // here instead of causing a huge allocation.
  auto count = check_projected_point_count(list->count);
  if (!count) return std::unexpected(count.error());
  std::vector<T> out(*count, blank);
  const size_t n = std::min(entries.size(), list->positions.size());
  // Entries "a" and "b" at positions 0 and 2 with a count of 3 give "a", blank, "b". A position at
  // or past the count is dropped, and if a position repeats, the later entry wins.
  for (size_t i = 0; i < n; ++i)
    if (list->positions[i] < out.size()) out[list->positions[i]] = std::move(entries[i]);
  return out;
}

// The name of a series whose c:tx was kept whole: the text of its c:v.
Result<std::string> kept_series_name(const ChartSeriesRecord& series) {
  Bindings declared;
  for (const auto& a : series.namespace_declarations) {
    if (a.name == "xmlns") bind_namespace_prefix(declared, "", a.value);
    else if (a.name.starts_with("xmlns:")) bind_namespace_prefix(declared, a.name.substr(6), a.value);
  }
  // The series' own declarations are bound after the defaults, because the kept tokens may use
  // prefixes declared on the series element rather than inside the token.
  Bindings scope = default_chart_namespaces();
  for (const auto& [p, u] : declared) bind_namespace_prefix(scope, p, u);
  for (const OpaqueToken& t : series.preserved_children) {
    if (t.position != 2) continue;
    xml::Reader reader(t.xml);
    auto root = find_fragment_root(reader);
    if (!root) return std::unexpected(root.error());
    if (!*root) continue;
    auto name = chart_local_name((*root)->tag(), scope);
    if (!name) return std::unexpected(name.error());
    if (!*name || **name != "tx" || (*root)->kind == xml::EventKind::kEmpty) continue;
    auto tx_scope = extend_namespace_scope(scope, (*root)->tag());
    if (!tx_scope) return std::unexpected(tx_scope.error());
    xml::SubReader sub(reader, **root);
    while (true) {
      auto ev = sub.next();
      if (!ev) return std::unexpected(reader_error(ev.error()));
      if (ev->kind == xml::EventKind::kEof) break;
      if (ev->kind != xml::EventKind::kStart) continue;
      auto local = chart_local_name(ev->tag(), *tx_scope);
      if (!local) return std::unexpected(local.error());
      // The child is captured whole before its name is tested, so the loop moves past its content
      // and a v nested inside another child isn't taken for the name.
      auto captured = xml::capture_subtree(reader, *ev);
      if (!captured) return std::unexpected(ooxml_error(captured.error()));
      if (!*local || **local != "v") continue;
      auto text = read_text_element(captured->xml, "v", *tx_scope);
      if (!text) return std::unexpected(text.error());
      return std::move(text->text);
    }
  }
  return std::unexpected(chart_authoring_error("unsupported series name projection"));
}

}  // namespace

// A count equal to kMaxProjectedPoints still passes; only a larger one is refused.
Result<uint32_t> check_projected_point_count(uint32_t count) {
  if (count > kMaxProjectedPoints)
    return std::unexpected(invalid_attribute("ptCount", "val", std::to_string(count)));
  return count;
}

// No category source gives an empty list, which is a valid result, unless categories were kept
// whole: those exist but can't be projected, so that is an error. Numeric categories are formatted
// as text before placing, so both kinds compare as strings.
Result<std::vector<std::string>> project_series_categories(const ChartSeriesRecord& series) {
  if (!series.category_source) {
    if (series.categories_kept_whole)
      return std::unexpected(
          chart_authoring_error("unsupported literal or multilevel category projection"));
    return std::vector<std::string>();
  }
  if (const auto* s = std::get_if<StringReference>(&*series.category_source))
    return place_by_position(s->values, s->source, std::string());
  const auto& n = std::get<NumericReference>(*series.category_source);
  std::vector<std::string> texts;
  texts.reserve(n.values.size());
  for (double v : n.values) texts.push_back(format_chart_double(v));
  return place_by_position(std::move(texts), n.source, std::string());
}

Result<ChartDataProjection> project_chart_data(std::string_view bytes) {
  auto space = read_chart_space(bytes);
  if (!space) return std::unexpected(space.error());
  return project_chart_space(*space);
}

Result<ChartDataProjection> project_chart_space(const ChartSpace& space) {
  const PlotArea& area = space.chart.plot_area;
  if (!area.families)
    return std::unexpected(
        invalid_value("c:plotArea", "unsupported or combination plot area is opaque"));
  if (area.families->size() != 1)
    return std::unexpected(chart_authoring_error("chart data projection requires one supported plot"));
  const PlotFamily& family = area.families->front();
  if (family.series_records.empty())
    return std::unexpected(chart_authoring_error("chart has no series"));
  ChartDataProjection out;
  // The cast carries the number over unchanged, so FamilyKind and ChartKind must keep the same
  // order.
  out.kind = static_cast<ChartKind>(family.kind);
  auto categories = project_series_categories(family.series_records.front());
  if (!categories) return std::unexpected(categories.error());
  out.data.categories = std::move(*categories);
  out.data.series.reserve(family.series_records.size());
  for (size_t i = 0; i < family.series_records.size(); ++i) {
    const ChartSeriesRecord& s = family.series_records[i];
    if (i > 0) {
      auto mine = project_series_categories(s);
      if (!mine) return std::unexpected(mine.error());
      // The placed lists are compared, blanks and length included: "a", "b" differs from "a", "b",
      // blank.
      if (*mine != out.data.categories)
        return std::unexpected(
            chart_authoring_error("chart series use different category or X vectors"));
    }
    ChartSeriesData data;
    if (s.name_source) {
      // An empty name cache leaves data.name at its default and isn't an error.
      if (!s.name_source->values.empty()) data.name = s.name_source->values.front();
    } else if (s.name_kept_whole) {
      auto name = kept_series_name(s);
      if (!name) return std::unexpected(name.error());
      data.name = std::move(*name);
    }
    // NaN marks a point missing from the cache, which keeps it distinct from a stored zero.
    auto values = place_by_position(s.value_source.values, s.value_source.source,
                                    std::numeric_limits<double>::quiet_NaN());
    if (!values) return std::unexpected(values.error());
    data.values = std::move(*values);
    out.data.series.push_back(std::move(data));
  }
  const std::string& code = family.series_records.front().value_source.format_code;
  if (code != "General") out.data.number_format = code;
  return out;
}

}  // namespace quarn::chart
