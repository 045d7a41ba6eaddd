/*
 * Builds a new chart and the workbook behind it from categories and series held in memory. The
 * input is checked first, then laid out as worksheet columns, and that one column list gives both
 * the range formulas in the chart and the cells of the workbook, so the two agree. The series
 * records go into a plot family with its payload, the family and its axes into a plot area, and
 * the plot area into a chart space parsed from a small skeleton part. Validation comes before
 * writing at each of these stages, and both parts are returned together or an error is returned
 * instead.
 */
#include "chart/new_chart.hh"

#include <cmath>

#include "chart/chart_writer.hh"
#include "chart/series_writer.hh"
#include "sml/cell_address.hh"
#include "sml/new_workbook.hh"

namespace quarn::chart {

namespace {

// The name formulas and the format check spell this name out in their own literals, so a new sheet
// name has to be changed there too.
constexpr std::string_view kSheet = "Sheet1";

// Turns a failed result into an authoring error that carries the printed text of the first one; a
// good result passes through by move.
template <class T>
Result<T> wrap(Result<T>&& r) {
  if (!r) return std::unexpected(authoring_error_from_chart_error(r.error()));
  return std::move(r);
}

// These two kinds have no axes, take one series, and get label flags, varyColors and a legend of
// their own.
bool is_pie_like(ChartKind kind) { return kind == kPie || kind == kDoughnut; }

// The id and the crossing id are each stored as a number and as the element text made from it, so
// both forms must come from the same argument. `crosses` is the id of the other axis of the pair.
ChartAxis new_chart_axis(AxisKind kind, int64_t id, AxisPosition position, int64_t crosses) {
  ChartAxis axis;
  axis.kind = kind;
  axis.ax_id = id;
  axis.ax_id_element = AxisIdElement{{}, i64_to_decimal_string(id), id};
  axis.ax_pos = position;
  axis.cross_ax = crosses;
  axis.cross_ax_element = AxisIdElement{{}, i64_to_decimal_string(crosses), crosses};
  axis.major_tick_mark = TickMark::None;
  axis.minor_tick_mark = TickMark::None;
  axis.tick_lbl_pos = TickLabelPosition::NextTo;
  return axis;
}

// The bottom axis comes first and the left value axis second, each crossing the other. A scatter
// chart measures both directions, so its bottom axis is a value axis too. finish_new_axes relies
// on this order.
std::vector<ChartAxis> new_category_value_axes(ChartKind kind) {
  std::vector<ChartAxis> axes;
  axes.push_back(new_chart_axis(kind == kScatterLines ? AxisKind::Value : AxisKind::Category,
                                kFirstAxisId, AxisPosition::B, kSecondAxisId));
  axes.push_back(new_chart_axis(AxisKind::Value, kSecondAxisId, AxisPosition::L, kFirstAxisId));
  return axes;
}

// The data's number format goes on the axis at index 1, the one the series values are measured on;
// the category or x axis gets none. Without a format neither axis has one.
void finish_new_axes(std::vector<ChartAxis>& axes, const std::optional<std::string>& format) {
  for (ChartAxis& a : axes) a.delete_parts = PreservedScalarParts{};
  if (format && axes.size() == 2) axes[1].num_fmt = ChartNumberFormat{*format, false, {}, {}};
}

// Stored as raw XML, since it goes into the family as an opaque token and not as a typed field.
constexpr std::string_view kVaryColorsEach = R"(<c:varyColors val="1"/>)";
// Said on every line and scatter series: readers smooth a series that
// leaves c:smooth out. It follows the series' values, before c:extLst.
constexpr std::string_view kSeriesStraight = R"(<c:smooth val="0"/>)";
constexpr uint64_t kSeriesSmoothSlot = 7;

// The family and its payload, with the elements it writes at their defaults
// marked as present.
struct NewFamily {
  PlotFamily family;
  PlotFamilyPayload payload;
};

// Takes a code that build_chart_space has already limited to 0 to 6, and takes over the series
// records.
NewFamily new_family(ChartKind kind, std::vector<ChartSeriesRecord> series) {
  NewFamily out;
  PlotFamily& f = out.family;
  // The cast needs the chart codes to run in the same order as FamilyKind: 3 is kDoughnut here and
  // the fourth name, doughnutChart, in the family name table.
  f.kind = static_cast<FamilyKind>(kind);
  f.series_records = std::move(series);
  // The same two ids that new_category_value_axes gives its axes; validate_plot_area_view looks up
  // both.
  if (!is_pie_like(kind)) f.axis_ids = {kFirstAxisId, kSecondAxisId};
  switch (kind) {
    case kColumnClustered:
      f.bar_direction = BarDirection::Col;
      f.bar_grouping = BarGrouping::Clustered;
      out.payload.element_kind.tag = FamilyElementKind::Tag::Bar;
      break;
    case kLineMarkers:
      f.line_grouping = LineGrouping::Standard;
      f.marker = true;
      // An entry in scalar_parts marks the element as present, so marker and smooth are written
      // even where the value is the default.
      out.payload.scalar_parts[kMarker] = PreservedScalarParts{};
      out.payload.scalar_parts[kSmooth] = PreservedScalarParts{};
      out.payload.element_kind.tag = FamilyElementKind::Tag::Line;
      break;
    case kScatterLines: f.scatter_style = ScatterStyle::LineMarker; break;
    case kRadarMarkers: f.radar_style = RadarStyle::Marker; break;
    case kArea: f.line_grouping = LineGrouping::Standard; break;
    default: break;
  }
  // The token goes into each series record, in the slot after its values, because smoothing is
  // said per series here and not for the chart as a whole.
  if (kind == kLineMarkers || kind == kScatterLines)
    for (ChartSeriesRecord& s : f.series_records)
      xml::push_opaque_token(s.preserved_children, kSeriesSmoothSlot, std::string(kSeriesStraight));
  if (is_pie_like(kind)) {
    // Said outright: a reader takes a pie without varyColors for one of a
    // single colour, and label flags left out for shown.
    out.payload.preserved.tokens.push_back({std::string(kVaryColorsEach), 0});
    // Five flags are set to false and the percentage to true, so a new pie labels its slices with
    // their share alone.
    DataLabelSettings labels;
    for (auto flag : {&DataLabelSettings::show_legend_key, &DataLabelSettings::show_value,
                      &DataLabelSettings::show_category_name, &DataLabelSettings::show_series_name,
                      &DataLabelSettings::show_bubble_size}) {
      labels.*flag = Scalar<bool>{false, {}};
    }
    labels.show_percent = Scalar<bool>{true, {}};
    f.data_labels = std::move(labels);
    if (kind == kDoughnut) out.payload.scalar_parts[kHoleSize] = PreservedScalarParts{};
  }
  // Column and line families are identified by a tag, set in the switch above; the others carry
  // their element name. read_plot_family fills element_kind by the same split.
  if (kind != kColumnClustered && kind != kLineMarkers)
    out.payload.element_kind.name = std::string(family_element_name(f.kind));
  return out;
}

// Checks sizes and numbers before any formula or sheet is made from the columns.
Result<void> check_workbook_limits(const std::vector<sml::WorkbookColumn>& columns) {
  if (columns.size() > sml::kMaxColumns)
    return std::unexpected(chart_error_from_workbook_error(sml::too_many_columns(columns.size())));
  // Starts at the column count because each header is a string as well. Three columns with four
  // text categories give 3 + 4 = 7; repeated texts are counted again.
  uint64_t strings = columns.size();
  bool any_text = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (const auto* t = std::get_if<sml::TextColumn>(&columns[i])) {
      // One row is taken by the header, so a column holds one value fewer than the sheet has rows.
      if (t->values.size() > sml::kMaxRows - 1)
        return std::unexpected(
            chart_error_from_workbook_error(sml::too_many_values(i, t->values.size())));
      any_text = true;
      // A sum smaller than what it started from has wrapped, and is then held at the largest value
      // so that the limit test below still refuses it.
      strings = strings + t->values.size() < strings ? UINT64_MAX : strings + t->values.size();
      continue;
    }
    const auto& n = std::get<sml::NumberColumn>(columns[i]);
    if (n.values.size() > sml::kMaxRows - 1)
      return std::unexpected(
          chart_error_from_workbook_error(sml::too_many_values(i, n.values.size())));
    // Values start in row 2, so index 0 is reported as row 2.
    for (size_t r = 0; r < n.values.size(); ++r)
      if (!std::isfinite(n.values[r]))
        return std::unexpected(chart_error_from_workbook_error(sml::nonfinite_number(i, r + 2)));
  }
  if (any_text && strings > 0xFFFFFFFFull)
    return std::unexpected(chart_error_from_workbook_error(sml::shared_string_overflow(strings)));
  return {};
}

// The smallest part that read_chart_space is given to start from. It carries the link to the
// embedded workbook through the relationship id; the empty plot area is replaced in
// build_chart_space.
std::string skeleton_chart_part(std::string_view relationship_id) {
  std::string out = "<c:chartSpace";
  append_standard_declarations(out);
  out += "><c:chart><c:plotArea/></c:chart><c:externalData";
  append_chart_attr(out, "r:id", relationship_id);
  out += R"(><c:autoUpdate val="0"/></c:externalData></c:chartSpace>)";
  return out;
}

}  // namespace

// Only the printed text survives the change of type, so callers of this code deal with one error
// type but cannot branch on the workbook error's kind.
ChartError chart_error_from_workbook_error(const sml::WorkbookError& e) {
  return chart_authoring_error_from_string(sml::to_string(e));
}

ChartError authoring_error_from_chart_error(const ChartError& e) {
  return chart_authoring_error_from_string(to_string(e));
}

// The formula, the texts and their count are checked before anything is moved into the reference,
// so a failure returns no half-filled one.
Result<StringReference> new_str_ref(std::string formula, std::vector<std::string> texts) {
  if (auto v = validate_formula_text(formula, "c:strRef/c:f"); !v) return std::unexpected(v.error());
  for (const std::string& t : texts)
    if (auto v = check_chart_xml_text(t, "c:strCache/c:pt/c:v"); !v) return std::unexpected(v.error());
  if (auto v = check_point_count_u32(texts.size(), "c:strCache"); !v)
    return std::unexpected(v.error());
  StringReference out;
  out.formula = std::move(formula);
  out.values = std::move(texts);
  return out;
}

Result<NumericReference> new_num_ref(std::string formula, std::string format_code,
                                     std::vector<double> values) {
  if (auto v = validate_formula_text(formula, "c:numRef/c:f"); !v) return std::unexpected(v.error());
  // An empty format code is refused here; a caller without a format passes "General" instead.
  if (format_code.empty()) return std::unexpected(invalid_value("c:formatCode", ""));
  if (auto v = check_chart_xml_text(format_code, "c:formatCode"); !v)
    return std::unexpected(v.error());
  if (auto v = check_cache_values_finite(values); !v) return std::unexpected(v.error());
  if (auto v = check_point_count_u32(values.size(), "c:numCache"); !v)
    return std::unexpected(v.error());
  NumericReference out;
  out.formula = std::move(formula);
  out.format_code = std::move(format_code);
  out.values = std::move(values);
  return out;
}

// Stops at the first text that does not parse. Infinities and nan are accepted, so a caller that
// needs finite numbers must test for that itself, as validate_chart_data does.
Result<std::vector<double>> parse_numbers(const std::vector<std::string>& texts) {
  std::vector<double> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) {
    if (t.empty()) return std::unexpected(chart_authoring_error("cannot parse float from empty string"));
    auto v = parse_chart_double(t);
    if (!v) return std::unexpected(chart_authoring_error("invalid float literal"));
    out.push_back(*v);
  }
  return out;
}

// Checks run from the shape of the data to its contents, so the size comparisons below can count
// on at least one category and one series.
Result<void> validate_chart_data(ChartKind kind, const ChartDataInput& data) {
  if (data.categories.empty())
    return std::unexpected(chart_authoring_error("at least one category is required"));
  if (data.series.empty())
    return std::unexpected(chart_authoring_error("at least one series is required"));
  if (is_pie_like(kind) && data.series.size() != 1)
    return std::unexpected(
        chart_authoring_error("pie and doughnut charts require exactly one series"));
  for (const ChartSeriesData& s : data.series) {
    // Lengths must match exactly: three categories with two values is refused, not padded.
    if (s.values.size() != data.categories.size())
      return std::unexpected(chart_authoring_error_from_string(
          "series " + s.name + " has " + std::to_string(s.values.size()) + " values for " +
          std::to_string(data.categories.size()) + " categories"));
    for (double v : s.values)
      if (!std::isfinite(v))
        return std::unexpected(
            chart_authoring_error_from_string("series " + s.name + " contains a nonfinite value"));
  }
  // Scatter categories become x values, so each must be a number. The finite test is separate
  // because the parser also accepts inf and nan.
  if (kind == kScatterLines)
    for (const std::string& c : data.categories) {
      auto v = parse_chart_double(c);
      if (!v || !std::isfinite(*v))
        return std::unexpected(
            chart_authoring_error_from_string("scatter category " + c + " is not a finite number"));
    }
  // Checks the format by building a reference that is thrown away. Its formula and value are
  // fixed, so the format code is the part under test; an empty one fails, an absent one is
  // allowed.
  if (data.number_format)
    if (auto r = new_num_ref("Sheet1!$A$2", *data.number_format, {0.0}); !r)
      return std::unexpected(r.error());
  return {};
}

Result<NewChartParts> build_chart_space(ChartKind kind, const ChartDataInput& data,
                                        std::string_view relationship_id) {
  // Must come first, as new_family casts the code straight to a family kind.
  if (kind > kRadarMarkers) return std::unexpected(chart_authoring_error("unknown chart kind"));
  if (auto v = validate_chart_data(kind, data); !v) return std::unexpected(v.error());
  const bool scatter = kind == kScatterLines;
  std::vector<double> x_values;
  std::vector<sml::WorkbookColumn> columns;
  if (scatter) {
    auto x = parse_numbers(data.categories);
    if (!x) return std::unexpected(x.error());
    x_values = std::move(*x);
    // The categories are column 0 and series k is column k + 1; the formulas below depend on that
    // order. Scatter writes them as numbers so that the cells match the numeric x cache.
    columns.emplace_back(sml::NumberColumn{"Category", x_values, std::nullopt});
  } else {
    columns.emplace_back(sml::TextColumn{"Category", data.categories});
  }
  for (const ChartSeriesData& s : data.series)
    columns.emplace_back(sml::NumberColumn{s.name, s.values, data.number_format});
  if (auto v = sml::validate_sheet_name(kSheet); !v)
    return std::unexpected(chart_error_from_workbook_error(v.error()));
  if (auto v = check_workbook_limits(columns); !v) return std::unexpected(v.error());

  const std::string category_range = *sml::column_range_formula(kSheet, columns, 0);
  const std::string format = data.number_format.value_or("General");
  std::vector<ChartSeriesRecord> series;
  series.reserve(data.series.size());
  for (size_t k = 0; k < data.series.size(); ++k) {
    ChartSeriesRecord r;
    // Series 0 is column index 1, which is column B: its values start in row 2 and its name is
    // Sheet1!$B$1.
    auto values = wrap(new_num_ref(*sml::column_range_formula(kSheet, columns, k + 1), format,
                                   data.series[k].values));
    if (!values) return std::unexpected(values.error());
    r.value_source = std::move(*values);
    auto name = wrap(new_str_ref("Sheet1!$" + sml::column_letters(k + 1) + "$1",
                                 {data.series[k].name}));
    if (!name) return std::unexpected(name.error());
    r.name_source = std::move(*name);
    if (scatter) {
      auto x = wrap(new_num_ref(category_range, "General", x_values));
      if (!x) return std::unexpected(x.error());
      // Alternative 1 holds numbers and alternative 0 texts. validate_typed_plot refuses a scatter
      // series built in memory whose alternative is not 1.
      r.category_source = SeriesCategories(std::in_place_index<1>, std::move(*x));
    } else {
      auto c = wrap(new_str_ref(category_range, data.categories));
      if (!c) return std::unexpected(c.error());
      r.category_source = SeriesCategories(std::in_place_index<0>, std::move(*c));
    }
    r.idx = static_cast<uint32_t>(k);
    r.order = static_cast<uint32_t>(k);
    // Must match the family: validate_typed_plot refuses x/y wrappers outside scatter plots.
    r.uses_xy_wrappers = scatter;
    series.push_back(std::move(r));
  }
  NewFamily family = new_family(kind, std::move(series));
  if (auto v = validate_typed_plot(family.family); !v)
    return std::unexpected(authoring_error_from_chart_error(v.error()));

  PlotArea area;
  // Giving the optional a value, even an empty list, marks the area as typed; the family and its
  // payload are then added side by side.
  area.families = std::vector<PlotFamily>{};
  area.families->push_back(std::move(family.family));
  area.family_payloads.push_back(std::move(family.payload));
  // Pie and doughnut leave the axis list empty, and validation refuses them otherwise.
  if (!is_pie_like(kind)) {
    area.axes = new_category_value_axes(kind);
    finish_new_axes(area.axes, data.number_format);
  }
  area.child_bindings = default_chart_namespaces();
  if (auto v = validate_plot_area_view(area); !v)
    return std::unexpected(authoring_error_from_chart_error(v.error()));

  auto space = read_chart_space(skeleton_chart_part(relationship_id));
  if (!space) return std::unexpected(space.error());
  space->chart.plot_area = std::move(area);
  // Marks the automatic title as deleted, so a chart without a title element stays untitled.
  space->chart.auto_title_deleted = true;
  // A single series on axes needs no legend, while a pie needs one to name its slices.
  if (data.series.size() > 1 || is_pie_like(kind)) {
    LegendRecord legend;
    legend.element_name = "c:legend";
    space->chart.legend = std::move(legend);
  }
  auto chart = write_chart_space(*space);
  if (!chart) return std::unexpected(chart.error());
  // Written from the same columns the formulas were made from, so cached values and cells cannot
  // drift apart.
  auto workbook = sml::write_new_workbook(kSheet, columns);
  if (!workbook) return std::unexpected(chart_error_from_workbook_error(workbook.error()));
  return NewChartParts{std::move(*chart), std::move(*workbook)};
}

}  // namespace quarn::chart
