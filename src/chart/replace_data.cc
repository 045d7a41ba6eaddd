/*
 * Puts new categories and series values into an existing chart and its embedded workbook together,
 * leaving chart bytes outside the edited ranges as they are. The chart is read into a model, which
 * gives formulas and old values, and into flat events, which give byte offsets. If the data is
 * unchanged, both inputs come back as they were. Otherwise series are updated, cut or added by
 * collecting workbook cell edits and chart byte edits, and none is applied until all are
 * collected. The spliced chart is then read back and compared with the request.
 */
#include "chart/replace_data.hh"

#include <algorithm>
#include <cmath>

#include "chart/chart_lookups.hh"
#include "chart/chart_space.hh"
#include "chart/flat_scan.hh"
#include "chart/new_chart.hh"
#include "chart/plot_family.hh"
#include "chart/preflight.hh"
#include "chart/series_writer.hh"
#include "sml/cell_address.hh"
#include "sml/workbook_edit.hh"
#include "sml/workbook_sheets.hh"

namespace quarn::chart {

namespace {

using sml::CellValue;
using sml::ChartRangeFormula;
using sml::WorkbookCellEdit;

// Replaces the half-open byte range [start, end) of the original chart part with `bytes`. Equal
// start and end insert, as for added series; empty bytes delete, as for a dropped one.
struct Edit {
  uint64_t start, end;
  std::string bytes;
};

template <class T>
Result<T> from_workbook(sml::WorkbookResult<T>&& r) {
  if (!r) return std::unexpected(chart_error_from_workbook_error(r.error()));
  return std::move(*r);
}

Result<ChartRangeFormula> parse_formula(std::string_view formula) {
  return from_workbook(sml::parse_range_formula(formula));
}

Result<std::string> render(const ChartRangeFormula& range) {
  return from_workbook(sml::render_range_formula(range));
}

// Moves only the last row: first_row 2 with 5 rows gives last_row 6. Zero rows is refused first,
// since rows - 1 would wrap. The overflow test subtracts from the maximum so that it cannot
// overflow itself. The result is rendered only for its error; the text is thrown away.
Result<ChartRangeFormula> extend_range_rows(const ChartRangeFormula& range, uint64_t rows) {
  if (rows == 0) return std::unexpected(chart_authoring_error("empty chart data range"));
  if (range.first_row > UINT64_MAX - (rows - 1)) return std::unexpected(chart_authoring_error("chart data row overflow"));
  ChartRangeFormula out = range;
  out.last_row = range.first_row + rows - 1;
  if (auto r = render(out); !r) return std::unexpected(r.error());
  return out;
}

const std::string* category_formula(const ChartSeriesRecord& s) {
  if (!s.category_source) return nullptr;
  if (const auto* t = std::get_if<StringReference>(&*s.category_source)) return &t->formula;
  return &std::get<NumericReference>(*s.category_source).formula;
}

bool numeric_categories(const ChartSeriesRecord& s) {
  return s.category_source && std::holds_alternative<NumericReference>(*s.category_source);
}

// Categories compare byte for byte, or as numbers for a numeric source
// (which projects in shortest form: "1e3" is 1000).
bool categories_equal(const std::vector<std::string>& a, const std::vector<std::string>& b, bool numeric) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!numeric) return false;
    // Reached only when the bytes differ. A text that does not parse makes the lists unequal:
    // "1000" matches "1e3" but not "n/a".
    auto x = parse_chart_double(a[i]), y = parse_chart_double(b[i]);
    if (!x || !y || *x != *y) return false;
  }
  return true;
}

// Values are compared exactly, without tolerance. NaN is not equal to itself, so a series with a
// missing point never compares equal, even to its own copy.
bool series_data_equal(const std::vector<ChartSeriesData>& a, const std::vector<ChartSeriesData>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].values.size() != b[i].values.size()) return false;
    for (size_t k = 0; k < a[i].values.size(); ++k)
      if (!(a[i].values[k] == b[i].values[k])) return false;
  }
  return true;
}

// No request leaves the format alone, and asking for General where the chart has no format is no
// change either.
bool number_format_unchanged(const std::optional<std::string>& requested, const std::optional<std::string>& current) {
  if (!requested) return true;
  if (current && *requested == *current) return true;
  return *requested == "General" && !current;
}

std::vector<CellValue> number_cells(const std::vector<double>& values) {
  return std::vector<CellValue>(values.begin(), values.end());
}

std::vector<CellValue> text_cells(const std::vector<std::string>& texts) {
  return std::vector<CellValue>(texts.begin(), texts.end());
}

// The reference child of a wrapper of `ser`, replaced by `bytes`.
Result<Edit> reference_edit(const std::vector<FlatXmlEvent>& events, const ChildrenIndex& children, uint64_t ser,
                            std::string_view wrapper, std::string_view reference, std::string bytes) {
  auto w = find_single_owned_element(events, children, ser, wrapper);
  if (!w) return std::unexpected(w.error());
  auto r = find_single_owned_element(events, children, *w, reference);
  if (!r) return std::unexpected(r.error());
  return Edit{events[*r].start, events[*r].end, std::move(bytes)};
}

}  // namespace

// Starts from a copy so that whatever else the old reference carries is kept. The point indices
// and count describe the old points and are dropped with them.
StringReference rebuild_str_ref(const StringReference& old, std::string formula, std::vector<std::string> texts) {
  StringReference out = old;
  out.formula = std::move(formula);
  out.values = std::move(texts);
  out.source.cache.indices.clear();
  out.source.point_count.reset();
  return out;
}

// Works as rebuild_str_ref does. Without a format_code the old code and its defaulted flag stay; a
// given one clears the flag, because the code is then explicit.
NumericReference rebuild_num_ref(const NumericReference& old, std::string formula, std::vector<double> values,
                                 std::optional<std::string> format_code) {
  NumericReference out = old;
  out.formula = std::move(formula);
  out.values = std::move(values);
  if (format_code) {
    out.format_code = std::move(*format_code);
    out.source.format_code_defaulted = false;
  }
  out.source.cache.indices.clear();
  out.source.point_count.reset();
  return out;
}

Result<ReplacedChartParts> replace_chart_data(std::string_view chart_bytes, std::string_view workbook_bytes,
                                              const ChartDataInput& data) {
  // One model read serves the projection and the series.
  auto space = read_chart_space(chart_bytes);
  if (!space) return std::unexpected(space.error());
  auto projected = project_chart_space(*space);
  if (!projected) return std::unexpected(projected.error());
  const ChartKind kind = projected->kind;
  const bool scatter = kind == kScatterLines;
  if (auto v = validate_chart_data(kind, data); !v) return std::unexpected(v.error());
  // The series read reads the whole part, so the workbook id is taken from
  // the flat scan alone.
  auto series = collect_chart_space_series(*space);
  if (!series) return std::unexpected(series.error());
  // One preflight serves the workbook id and the edits below.
  auto events = preflight_chart_xml(chart_bytes);
  if (!events) return std::unexpected(events.error());
  auto rel_id = read_external_data_rel_id_of_read_part(chart_bytes, *events);
  if (!rel_id) return std::unexpected(rel_id.error());
  if (!*rel_id) return std::unexpected(chart_authoring_error("chart has no embedded workbook reference"));
  if (series->empty()) return std::unexpected(chart_authoring_error("chart has no editable series"));

  // The first series is the pattern: its worksheet is the one all formulas must name, and its
  // title row, first value row and category range place any series added later.
  const ChartSeriesRecord& first = series->front();
  if (!first.name_source) return std::unexpected(chart_authoring_error("series title needs an owned workbook formula"));
  auto t0 = parse_formula(first.name_source->formula);
  if (!t0) return std::unexpected(t0.error());
  auto v0 = parse_formula(first.value_source.formula);
  if (!v0) return std::unexpected(v0.error());
  if (t0->first_row != t0->last_row || t0->sheet != v0->sheet)
    return std::unexpected(chart_authoring_error("series title and values must own one embedded worksheet"));
  const std::string* c0_text = category_formula(first);
  if (!c0_text) return std::unexpected(chart_authoring_error("categories need an owned workbook formula"));
  auto c0 = parse_formula(*c0_text);
  if (!c0) return std::unexpected(c0.error());
  if (c0->sheet != t0->sheet) return std::unexpected(chart_authoring_error("chart data must own one embedded worksheet"));
  // Checked for all series before any edit is made, which lets the loop below dereference
  // name_source and the category formula without testing them again. An empty value formula counts
  // as missing.
  for (const ChartSeriesRecord& s : *series) {
    const std::string* formulas[] = {s.name_source ? &s.name_source->formula : nullptr,
                                     s.value_source.formula.empty() ? nullptr : &s.value_source.formula,
                                     category_formula(s)};
    for (const std::string* f : formulas) {
      if (!f) return std::unexpected(chart_authoring_error("series needs ordinary formula-backed data"));
      auto r = parse_formula(*f);
      if (!r) return std::unexpected(r.error());
      if (r->sheet != t0->sheet) return std::unexpected(chart_authoring_error("series formula refers to a different worksheet"));
    }
  }
  const bool numeric = numeric_categories(first);
  if (data.categories == projected->data.categories && series_data_equal(data.series, projected->data.series) &&
      number_format_unchanged(data.number_format, projected->data.number_format)) {
    // Asks for no columns, so only a failure matters: a workbook that this lookup rejects is
    // reported even when there is nothing to change.
    if (auto v = from_workbook(sml::find_free_series_columns(workbook_bytes, t0->sheet, 0)); !v)
      return std::unexpected(v.error());
    return ReplacedChartParts{std::string(chart_bytes), std::string(workbook_bytes)};
  }

  const ChildrenIndex children = build_children_index(*events);
  auto chart = find_single_owned_element(*events, children, 0, "chart");
  if (!chart) return std::unexpected(chart.error());
  auto plot_area = find_single_owned_element(*events, children, *chart, "plotArea");
  if (!plot_area) return std::unexpected(plot_area.error());
  auto plot = find_single_owned_element(*events, children, *plot_area, family_element_name(static_cast<FamilyKind>(kind)));
  if (!plot) return std::unexpected(plot.error());
  std::vector<uint64_t> ser_events;
  for (uint64_t c : children[*plot])
    if ((*events)[c].in_chart_namespace && (*events)[c].local_name == "ser") ser_events.push_back(c);
  // ser_events[i] is taken below as the source of (*series)[i], so the two lists must have equal
  // length.
  if (ser_events.size() != series->size())
    return std::unexpected(chart_authoring_error("editable series source inventory disagrees"));

  const size_t n = data.series.size(), m = data.categories.size();
  std::vector<WorkbookCellEdit> book;
  std::vector<Edit> edits;
  // Parsed once up front when the first series has numeric categories or the chart is scatter.
  // Otherwise this stays empty, and a later series with a numeric source is refused in the loop.
  std::optional<std::vector<double>> category_numbers;
  if (numeric || scatter) {
    auto parsed = parse_numbers(data.categories);
    if (!parsed) return std::unexpected(parsed.error());
    category_numbers = std::move(*parsed);
  }
  for (size_t i = 0; i < series->size(); ++i) {
    const ChartSeriesRecord& s = (*series)[i];
    auto t = parse_formula(s.name_source->formula);
    if (!t) return std::unexpected(t.error());
    if (t->first_row != t->last_row) return std::unexpected(chart_authoring_error("series title formula must own one cell"));
    auto v = parse_formula(s.value_source.formula);
    auto c = parse_formula(*category_formula(s));
    if (!v || !c) return std::unexpected(!v ? v.error() : c.error());
    const FlatXmlEvent& ser = (*events)[ser_events[i]];
    // With 4 series in the chart and 2 requested, i = 2 and 3 come here. Their old ranges are
    // queued with no cells and no new range, and the whole ser element is cut.
    if (i >= n) {
      for (const auto& range : {*t, *v, *c}) book.push_back({{}, range, std::nullopt, std::nullopt});
      edits.push_back({ser.start, ser.end, ""});
      continue;
    }
    const ChartSeriesData& d = data.series[i];
    auto v2 = extend_range_rows(*v, d.values.size());
    auto c2 = extend_range_rows(*c, m);
    if (!v2 || !c2) return std::unexpected(!v2 ? v2.error() : c2.error());
    // The cells get the series' current code when none is requested. The chart reference below is
    // passed the optional itself and then keeps its old code.
    const std::string value_format = data.number_format.value_or(s.value_source.format_code);
    // Decided per series: each keeps the kind of category source it has, even if the first series
    // has the other kind.
    const bool text_categories = std::holds_alternative<StringReference>(*s.category_source);
    book.push_back({{CellValue(d.name)}, *t, *t, std::nullopt});
    book.push_back({number_cells(d.values), *v, *v2, value_format});
    if (text_categories) {
      book.push_back({text_cells(data.categories), *c, *c2, std::nullopt});
    } else {
      if (!category_numbers) return std::unexpected(chart_authoring_error("invalid float literal"));
      book.push_back({number_cells(*category_numbers), *c, *c2, std::nullopt});
    }
    auto t_text = render(*t);
    auto v_text = render(*v2);
    auto c_text = render(*c2);
    if (!t_text || !v_text || !c_text)
      return std::unexpected(!t_text ? t_text.error() : !v_text ? v_text.error() : c_text.error());
    auto title = standalone_str_ref(rebuild_str_ref(*s.name_source, *t_text, {d.name}));
    if (!title) return std::unexpected(title.error());
    auto values = standalone_num_ref(rebuild_num_ref(s.value_source, *v_text, d.values, data.number_format));
    if (!values) return std::unexpected(values.error());
    Result<std::string> cats = text_categories
        ? standalone_str_ref(rebuild_str_ref(std::get<StringReference>(*s.category_source), *c_text, data.categories))
        : standalone_num_ref(rebuild_num_ref(std::get<NumericReference>(*s.category_source), *c_text, *category_numbers,
                                             std::nullopt));
    if (!cats) return std::unexpected(cats.error());
    // A scatter series holds its data in xVal and yVal where the other kinds use cat and val. Only
    // the reference inside the wrapper is replaced.
    auto e1 = reference_edit(*events, children, ser_events[i], "tx", "strRef", std::move(*title));
    auto e2 = reference_edit(*events, children, ser_events[i], scatter ? "yVal" : "val", "numRef", std::move(*values));
    auto e3 = reference_edit(*events, children, ser_events[i], scatter ? "xVal" : "cat",
                             text_categories ? "strRef" : "numRef", std::move(*cats));
    if (!e1 || !e2 || !e3) return std::unexpected(!e1 ? e1.error() : !e2 ? e2.error() : e3.error());
    edits.push_back(std::move(*e1));
    edits.push_back(std::move(*e2));
    edits.push_back(std::move(*e3));
  }
  // With 2 series in the chart and 5 requested, k is 3, and columns 0 to 2 of the result receive
  // data.series 2 to 4.
  if (series->size() < n) {
    const size_t k = n - series->size();
    auto cols = from_workbook(sml::find_free_series_columns(workbook_bytes, t0->sheet, k));
    if (!cols) return std::unexpected(cols.error());
    // A complete chart is built from the same data just to borrow its series records at the
    // matching positions; their index, order and references are then overwritten.
    auto built = build_chart_space(kind, data, **rel_id);
    if (!built) return std::unexpected(built.error());
    auto built_series = collect_chart_series(built->chart_part);
    if (!built_series) return std::unexpected(built_series.error());
    // Numbering goes on after the highest idx and order in use: with idx 0 and 4 present, two
    // added series get 5 and 6. The sums are 64-bit so that passing the 32-bit limit is caught,
    // not wrapped.
    uint64_t max_idx = 0, max_order = 0;
    for (const ChartSeriesRecord& s : *series) max_idx = std::max<uint64_t>(max_idx, s.idx), max_order = std::max<uint64_t>(max_order, s.order);
    // Added series share the first series' category range. Its cells need no edit here, since the
    // loop above has already queued them for series 0.
    auto c2 = extend_range_rows(*c0, m);
    if (!c2) return std::unexpected(c2.error());
    auto c_text = render(*c2);
    if (!c_text) return std::unexpected(c_text.error());
    const std::string value_format = data.number_format.value_or(first.value_source.format_code);
    std::string buffer;
    for (size_t j = 0; j < k; ++j) {
      const size_t at = series->size() + j;
      const ChartSeriesData& d = data.series[at];
      ChartSeriesRecord r = (*built_series)[at];
      if (max_idx + j + 1 > 0xFFFFFFFFull) return std::unexpected(chart_authoring_error("chart series index overflow"));
      if (max_order + j + 1 > 0xFFFFFFFFull) return std::unexpected(chart_authoring_error("chart series order overflow"));
      r.idx = static_cast<uint32_t>(max_idx + j + 1);
      r.order = static_cast<uint32_t>(max_order + j + 1);
      // Titles go on the first series' title row and values start at its first value row, both in
      // the column found for this series.
      const ChartRangeFormula title{t0->sheet, (*cols)[j], t0->first_row, t0->first_row};
      auto value_range = extend_range_rows({v0->sheet, (*cols)[j], v0->first_row, v0->first_row}, d.values.size());
      if (!value_range) return std::unexpected(value_range.error());
      auto title_text = render(title);
      auto value_text = render(*value_range);
      if (!title_text || !value_text) return std::unexpected(!title_text ? title_text.error() : value_text.error());
      auto name = new_str_ref(*title_text, {d.name});
      auto values = new_num_ref(*value_text, value_format, d.values);
      if (!name || !values) return std::unexpected(!name ? name.error() : values.error());
      r.name_source = std::move(*name);
      r.value_source = std::move(*values);
      // category_numbers is set whenever the chart is scatter, so it can be dereferenced here.
      // Alternative 1 of the source is numeric, alternative 0 is text.
      if (scatter) {
        auto x = new_num_ref(*c_text, "General", *category_numbers);
        if (!x) return std::unexpected(x.error());
        r.category_source = SeriesCategories(std::in_place_index<1>, std::move(*x));
      } else {
        auto cats = new_str_ref(*c_text, data.categories);
        if (!cats) return std::unexpected(cats.error());
        r.category_source = SeriesCategories(std::in_place_index<0>, std::move(*cats));
      }
      book.push_back({{CellValue(d.name)}, std::nullopt, title, std::nullopt});
      book.push_back({number_cells(d.values), std::nullopt, *value_range, value_format});
      auto bytes = write_chart_series(r, scatter);
      if (!bytes) return std::unexpected(bytes.error());
      buffer += *bytes;
    }
    // An insertion just behind the last ser. The new series share one buffer, which keeps them in
    // request order within a single edit.
    const uint64_t end = (*events)[ser_events.back()].end;
    edits.push_back({end, end, std::move(buffer)});
  }
  auto workbook = from_workbook(sml::apply_workbook_edits(workbook_bytes, book));
  if (!workbook) return std::unexpected(workbook.error());
  // Offsets refer to the original bytes, so the edits must run in ascending order; they were
  // queued as title, values, categories, which need not be document order. At an equal start the
  // shorter range comes first.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  // Touching ranges are allowed. An overlap is refused because e.start - at in the splice would
  // wrap.
  for (size_t i = 1; i < edits.size(); ++i)
    if (edits[i].start < edits[i - 1].end)
      return std::unexpected(chart_authoring_error("overlapping chart data source edits"));
  std::string out;
  out.reserve(chart_bytes.size());
  uint64_t at = 0;
  // Bytes between edits are copied unchanged. For ranges [10, 20) and [30, 30) the output is bytes
  // 0 to 10, the first replacement, bytes 20 to 30, the insertion, then the rest from 30.
  for (const Edit& e : edits) {
    out.append(chart_bytes.substr(at, e.start - at));
    out += e.bytes;
    at = e.end;
  }
  out.append(chart_bytes.substr(at));
  // Reading the result back is the last guard: a cache that was written but projects differently
  // fails the call instead of reaching the caller. Numeric and scatter categories are compared as
  // numbers, because the projection may spell them differently from the request.
  auto check = project_chart_data(out);
  if (!check) return std::unexpected(check.error());
  if (!categories_equal(check->data.categories, data.categories, numeric || scatter) ||
      !series_data_equal(check->data.series, data.series))
    return std::unexpected(chart_authoring_error("replacement chart cache projection disagrees with requested data"));
  return ReplacedChartParts{std::move(out), std::move(*workbook)};
}

}  // namespace quarn::chart
