/*
 * Turns a ChartSpace back into the text of a chart part. write_chart_space prints the root and
 * calls down through the chart element, plot area, families and axes. Between typed children these
 * levels print the kept tokens of the next slot, using the numbering of the readers, so a skipped
 * or shifted slot would lose or move content. Where series or axis ids were added, removed or
 * reordered, the match functions pair source items with current ones, and Region places the tokens
 * around them. A failure comes back as an error, and write_chart_space then returns no text.
 */
#include "chart/chart_writer.hh"

#include <array>
#include <unordered_map>

#include "chart/series_writer.hh"
#include "dml/text_writer.hh"

namespace quarn::chart {

namespace {

// These tables are indexed by the number of an enumerator, so their order must be that of the
// enum: kBlanks[1] is "zero" for DisplayBlanksAs::Zero.
constexpr std::array<std::string_view, 3> kBlanks{"gap", "zero", "span"};
constexpr std::array<std::string_view, 4> kChartWriterAxisPositions{"b", "l", "r", "t"};
constexpr std::array<std::string_view, 4> kChartWriterTickMarks{"cross", "in", "none", "out"};
constexpr std::array<std::string_view, 4> kChartWriterTickLabelPositions{"high", "low", "nextTo", "none"};
constexpr std::array<std::string_view, 2> kChartWriterOrientations{"minMax", "maxMin"};

// There is no range check, so value must be an enumerator that has an entry in table.
template <class E, size_t N>
std::string_view token(const std::array<std::string_view, N>& table, E value) {
  return table[static_cast<size_t>(value)];
}

// The pointer leads into the model and is null when the source had no such element.
const PreservedScalarParts* parts_of(const std::optional<PreservedScalarParts>& p) {
  return p ? &*p : nullptr;
}

// in_force tells the text writer which prefixes the surrounding elements already bind. A failure
// from the dml side is wrapped so that callers here see one error type.
Result<void> write_chart_text_body(const dml::TextBody& body, std::string_view name,
                                   std::string& out) {
  dml::BindingList in_force{{"c", std::string(kChartNs)},
                            {"a", std::string(kDrawingNs)},
                            {"r", std::string(kRelationshipsNs)}};
  xml::Writer writer(out);
  auto r = dml::write_named_text_body(body, writer, name, in_force);
  if (!r) return std::unexpected(ChartError(r.error()));
  return {};
}

// Which payload a family can be written with: one read from the same family
// element, or an empty one.
Result<void> check_family_payload(const PlotFamily& f, const PlotFamilyPayload& payload) {
  // Bar and line payloads have tags of their own and carry no name; the other families share the
  // tag Other and differ by name.
  const FamilyElementKind& got = payload.element_kind;
  if (got.tag == FamilyElementKind::Tag::Other && !got.name) return {};
  bool same = false;
  switch (f.kind) {
    case FamilyKind::Bar: same = got.tag == FamilyElementKind::Tag::Bar && !got.name; break;
    case FamilyKind::Line: same = got.tag == FamilyElementKind::Tag::Line && !got.name; break;
    default:
      // The name can be read here because an Other payload without one has already returned, and a
      // different tag stops the test before the dereference.
      same = got.tag == FamilyElementKind::Tag::Other && *got.name == family_element_name(f.kind);
  }
  if (same) return {};
  return std::unexpected(invalid_value(
      "c:plotArea", "a parsed plot family cannot be replaced while preserved payload remains"));
}

// Tokens of a region (series, or axis ids) that stood after source item
// j - 1 go before the current item matched to the next surviving source
// item, or after the last current item.
class Region {
 public:
  // match maps each source index to a current index. The tokens are held by reference, so they
  // must outlive the region.
  Region(const OpaqueTokens& tokens, uint64_t base, const std::vector<std::optional<size_t>>& match,
         size_t current_count)
      : tokens_(tokens), base_(base), slots_after_(current_count + 1) {
    const size_t n = match.size();
    size_t next = current_count;
    // next(j) for j from n down to 1: the match of the first matched source
    // item at or after j.
    std::vector<size_t> next_of(n + 1, current_count);
    // Going backwards lets an unmatched source item take over the target of the one behind it.
    // With match {0, none, 1} and two current items, slot 3 goes after the last item, slot 2
    // before item 1, and slot 1 also before item 1, as source item 1 is gone.
    for (size_t j = n; j >= 1; --j) {
      if (j < n && match[j]) next = *match[j];
      next_of[j] = j == n ? current_count : next;
    }
    // Slots are added in rising order, so those that meet in one gap keep their source order.
    for (size_t j = 1; j <= n; ++j) slots_after_[next_of[j]].push_back(j);
  }
  // Before current item k (k = current count: after the last).
  void write(std::string& out, size_t k) const {
    // Slot base stood before the first source item, so it does not depend on the match. It is
    // printed here even when no item is left.
    if (k == 0) xml::write_opaque_tokens_at(out, tokens_, base_);
    for (size_t j : slots_after_[k]) xml::write_opaque_tokens_at(out, tokens_, base_ + j);
  }

 private:
  const OpaqueTokens& tokens_;
  uint64_t base_;
  std::vector<std::vector<size_t>> slots_after_;
};

// Call write once for each k from 0 to the current count, in order; this is what prints each slot
// of the region exactly once, whatever the match looks like.
Result<void> write_series_region(const PlotFamily& f, const PlotFamilyPayload& payload,
                                 uint64_t base, std::string& out) {
  std::vector<std::pair<uint32_t, uint32_t>> current;
  current.reserve(f.series_records.size());
  for (const ChartSeriesRecord& s : f.series_records) current.emplace_back(s.idx, s.order);
  // Series are paired by their idx and order values, so tokens follow a series that has moved.
  const auto match = match_preserved_series(payload.series_identities, current);
  Region region(payload.preserved.tokens, base, match, current.size());
  region.write(out, 0);
  for (size_t k = 0; k < f.series_records.size(); ++k) {
    const ChartSeriesRecord& s = f.series_records[k];
    // Scatter uses the xy form regardless of the flag; bar and line use it only when the record
    // asks for it, and the other families ignore the flag.
    const bool series_xy = f.kind == FamilyKind::Scatter ||
                           ((f.kind == FamilyKind::Bar || f.kind == FamilyKind::Line) && s.uses_xy_wrappers);
    auto bytes = write_chart_series(s, series_xy);
    if (!bytes) return std::unexpected(bytes.error());
    out += *bytes;
    region.write(out, k + 1);
  }
  return {};
}

// Works like the series region, but also carries over the extra attributes and text of each source
// axis id to the current id it was matched with.
Result<void> write_axis_region(const PlotFamily& f, const PlotFamilyPayload& payload, uint64_t base,
                               std::string& out) {
  std::vector<int64_t> source;
  for (const AxisIdElement& e : payload.axis_id_elements) source.push_back(e.value);
  const auto match = match_preserved_axis_ids(source, f.axis_ids);
  std::vector<const AxisIdElement*> extras_of(f.axis_ids.size(), nullptr);
  // match runs from source to current while the loop below runs over current ids, so it is
  // inverted here. An id with no source partner keeps a null pointer and is written plainly.
  for (size_t i = 0; i < match.size(); ++i)
    if (match[i]) extras_of[*match[i]] = &payload.axis_id_elements[i];
  Region region(payload.preserved.tokens, base, match, f.axis_ids.size());
  region.write(out, 0);
  for (size_t k = 0; k < f.axis_ids.size(); ++k) {
    if (auto r = write_axis_id_element("c:axId", f.axis_ids[k], extras_of[k], out); !r) return r;
    region.write(out, k + 1);
  }
  // Tokens past every region (a model with fewer items than its source).
  xml::write_opaque_tokens_from(out, payload.preserved.tokens, base + source.size() + 1);
  return {};
}

Result<void> write_family_labels(const PlotFamily& f, std::string& out) {
  if (!f.data_labels) return {};
  // The labels are built in a separate string, so a failure adds none of their text to out.
  std::string bytes;
  if (auto r = write_data_labels(*f.data_labels, bytes, true); !r) return r;
  out += bytes;
  return {};
}

Result<void> write_family(const PlotFamily& f, const PlotFamilyPayload& payload, std::string& out) {
  // Both checks come before the first character is written, so a refused family leaves out
  // unchanged.
  if (auto v = validate_typed_plot(f); !v) return v;
  if (auto v = check_family_payload(f, payload); !v) return v;
  const std::string name = "c:" + std::string(family_element_name(f.kind));
  const OpaqueTokens& t = payload.preserved.tokens;
  // n counts the series of the source, not the current ones, because slots were numbered from the
  // source. For a bar chart with n = 2, the series region covers slots 2 to 4, slot 5 follows the
  // labels, slot 6 follows gapWidth, and the axis ids start at 7.
  const uint64_t n = payload.series_identities.size();
  const auto& sp = payload.scalar_parts;
  out += '<';
  out += name;
  append_chart_attrs(out, payload.preserved.attributes);
  out += '>';
  switch (f.kind) {
    case FamilyKind::Bar:
      xml::write_opaque_tokens_at(out, t, 0);
      write_val_element(out, "c:barDir", token(kBarDirectionTokens, f.bar_direction), parts_of(sp[kBarDir]));
      xml::write_opaque_tokens_at(out, t, 1);
      write_val_element(out, "c:grouping", token(kBarGroupingTokens, f.bar_grouping), parts_of(sp[kGrouping]));
      if (auto r = write_series_region(f, payload, 2, out); !r) return r;
      if (auto r = write_family_labels(f, out); !r) return r;
      xml::write_opaque_tokens_at(out, t, n + 3);
      // The element is written when the source had it or the value differs from 150. A source that
      // spells out 150 keeps it, and one without it does not gain it.
      if (sp[kGapWidth] || f.gap_width != 150)
        write_val_element(out, "c:gapWidth", std::to_string(f.gap_width), parts_of(sp[kGapWidth]));
      xml::write_opaque_tokens_at(out, t, n + 4);
      if (sp[kOverlap] || f.overlap != 0)
        write_val_element(out, "c:overlap", std::to_string(int{f.overlap}), parts_of(sp[kOverlap]));
      if (auto r = write_axis_region(f, payload, n + 5, out); !r) return r;
      break;
    // With n = 2 the series region covers slots 1 to 3, slot 4 follows the labels, slot 5 follows
    // marker, and the axis ids start at 6.
    case FamilyKind::Line:
      xml::write_opaque_tokens_at(out, t, 0);
      write_val_element(out, "c:grouping", token(kLineGroupingTokens, f.line_grouping), parts_of(sp[kGrouping]));
      if (auto r = write_series_region(f, payload, 1, out); !r) return r;
      if (auto r = write_family_labels(f, out); !r) return r;
      xml::write_opaque_tokens_at(out, t, n + 2);
      if (sp[kMarker] || f.marker)
        write_val_element(out, "c:marker", f.marker ? "1" : "0", parts_of(sp[kMarker]));
      xml::write_opaque_tokens_at(out, t, n + 3);
      if (sp[kSmooth] || f.smooth)
        write_val_element(out, "c:smooth", f.smooth ? "1" : "0", parts_of(sp[kSmooth]));
      if (auto r = write_axis_region(f, payload, n + 4, out); !r) return r;
      break;
    case FamilyKind::Area:
    case FamilyKind::Scatter:
    case FamilyKind::Radar: {
      xml::write_opaque_tokens_at(out, t, 0);
      if (f.kind == FamilyKind::Area)
        write_val_element(out, "c:grouping", token(kLineGroupingTokens, f.line_grouping), parts_of(sp[kGrouping]));
      else if (f.kind == FamilyKind::Scatter)
        write_val_element(out, "c:scatterStyle", token(kScatterStyleTokens, f.scatter_style), parts_of(sp[kStyle]));
      else
        write_val_element(out, "c:radarStyle", token(kRadarStyleTokens, f.radar_style), parts_of(sp[kStyle]));
      if (auto r = write_series_region(f, payload, 1, out); !r) return r;
      if (auto r = write_family_labels(f, out); !r) return r;
      // These three have no typed child between the labels and the axis ids, so the axis region
      // starts right at n + 2.
      if (auto r = write_axis_region(f, payload, n + 2, out); !r) return r;
      break;
    }
    case FamilyKind::Pie:
    case FamilyKind::Doughnut:
      // No typed child comes before the series here, so the region starts at slot 0 and ends at n.
      if (auto r = write_series_region(f, payload, 0, out); !r) return r;
      if (auto r = write_family_labels(f, out); !r) return r;
      xml::write_opaque_tokens_at(out, t, n + 1);
      if (sp[kFirstSliceAng] || f.first_slice_angle != 0)
        write_val_element(out, "c:firstSliceAng", std::to_string(f.first_slice_angle),
                          parts_of(sp[kFirstSliceAng]));
      if (f.kind == FamilyKind::Pie) {
        // A pie has no holeSize and no axis ids, so all that is left is printed at once.
        xml::write_opaque_tokens_from(out, t, n + 2);
        break;
      }
      xml::write_opaque_tokens_at(out, t, n + 2);
      if (sp[kHoleSize] || f.doughnut_hole_size != 50)
        write_val_element(out, "c:holeSize", std::to_string(int{f.doughnut_hole_size}),
                          parts_of(sp[kHoleSize]));
      xml::write_opaque_tokens_from(out, t, n + 3);
      break;
  }
  out += "</";
  out += name;
  out += '>';
  return {};
}

// Slot k of the axis stands before its typed child k, counting axId as 0 and crossAx as 13.
// Optional children may be missing, but their slots are still printed, or tokens kept there would
// be lost.
Result<void> write_axis(const ChartAxis& axis, std::string& out) {
  // Validation runs before any text is produced.
  if (auto v = validate_axis(axis); !v) return v;
  if (auto v = validate_axis_scaling(axis.scaling); !v) return v;
  const std::string name = "c:" + std::string(axis_kind_name(axis.kind));
  const OpaqueTokens& t = axis.children;
  out += '<';
  out += name;
  append_standard_declarations(out);
  append_chart_attrs(out, axis.namespace_declarations);
  append_chart_attrs(out, axis.attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, t, 0);
  if (auto r = write_axis_id_element("c:axId", axis.ax_id, &axis.ax_id_element, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 1);
  const AxisScaling& s = axis.scaling;
  // Scaling has its own token list with slots from 0, separate from the slots of the axis.
  const OpaqueTokens& st = s.preserved.tokens;
  out += "<c:scaling";
  append_chart_attrs(out, s.preserved.attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, st, 0);
  if (s.log_base) write_val_element(out, "c:logBase", format_cache_number(*s.log_base), parts_of(s.log_base_parts));
  xml::write_opaque_tokens_at(out, st, 1);
  // Reversed order has to be written, while minMax is written only if the source had the element.
  // The optional children below follow the same pattern with their own defaults.
  if (s.orientation_parts || s.orientation == ScalingOrientation::MaxMin)
    write_val_element(out, "c:orientation", token(kChartWriterOrientations, s.orientation), parts_of(s.orientation_parts));
  xml::write_opaque_tokens_at(out, st, 2);
  if (s.max) write_val_element(out, "c:max", format_cache_number(*s.max), parts_of(s.max_parts));
  xml::write_opaque_tokens_at(out, st, 3);
  if (s.min) write_val_element(out, "c:min", format_cache_number(*s.min), parts_of(s.min_parts));
  xml::write_opaque_tokens_from(out, st, 4);
  out += "</c:scaling>";
  xml::write_opaque_tokens_at(out, t, 2);
  if (axis.delete_parts || axis.delete_axis)
    write_val_element(out, "c:delete", axis.delete_axis ? "1" : "0", parts_of(axis.delete_parts));
  xml::write_opaque_tokens_at(out, t, 3);
  // Written without a condition, like axId, scaling and crossAx; its parts are a plain member, not
  // an optional one.
  write_val_element(out, "c:axPos", token(kChartWriterAxisPositions, axis.ax_pos), &axis.ax_pos_parts);
  xml::write_opaque_tokens_at(out, t, 4);
  if (axis.major_gridlines)
    if (auto r = write_gridlines("c:majorGridlines", *axis.major_gridlines, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 5);
  if (axis.minor_gridlines)
    if (auto r = write_gridlines("c:minorGridlines", *axis.minor_gridlines, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 6);
  if (axis.title)
    if (auto r = write_chart_title(*axis.title, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 7);
  if (axis.num_fmt)
    if (auto r = write_number_format(*axis.num_fmt, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 8);
  if (axis.major_tick_mark_parts || axis.major_tick_mark != TickMark::None)
    write_val_element(out, "c:majorTickMark", token(kChartWriterTickMarks, axis.major_tick_mark),
                      parts_of(axis.major_tick_mark_parts));
  xml::write_opaque_tokens_at(out, t, 9);
  if (axis.minor_tick_mark_parts || axis.minor_tick_mark != TickMark::None)
    write_val_element(out, "c:minorTickMark", token(kChartWriterTickMarks, axis.minor_tick_mark),
                      parts_of(axis.minor_tick_mark_parts));
  xml::write_opaque_tokens_at(out, t, 10);
  if (axis.tick_lbl_pos_parts || axis.tick_lbl_pos != TickLabelPosition::NextTo)
    write_val_element(out, "c:tickLblPos", token(kChartWriterTickLabelPositions, axis.tick_lbl_pos),
                      parts_of(axis.tick_lbl_pos_parts));
  xml::write_opaque_tokens_at(out, t, 11);
  if (axis.sp_pr)
    if (auto r = write_chart_shape_properties(out, *axis.sp_pr); !r) return r;
  xml::write_opaque_tokens_at(out, t, 12);
  if (axis.tx_pr)
    if (auto r = write_chart_text_body(*axis.tx_pr, "c:txPr", out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 13);
  if (auto r = write_axis_id_element("c:crossAx", axis.cross_ax, &axis.cross_ax_element, out); !r)
    return r;
  // Everything from 14 up is printed, so content behind crossAx needs no slot of its own.
  xml::write_opaque_tokens_from(out, t, 14);
  out += "</";
  out += name;
  out += '>';
  return {};
}

Result<void> write_chart_element(const ChartElement& chart, std::string& out) {
  const OpaqueTokens& t = chart.preserved.tokens;
  out += "<c:chart";
  append_chart_attrs(out, chart.preserved.attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, t, 0);
  if (chart.title)
    if (auto r = write_chart_title(*chart.title, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 1);
  if (chart.auto_title_deleted_element || chart.auto_title_deleted)
    write_val_element(out, "c:autoTitleDeleted", chart.auto_title_deleted ? "1" : "0",
                      parts_of(chart.auto_title_deleted_element));
  // These slots hold the untyped children from pivotFmts to backWall, and slot 7 holds what
  // followed backWall. They must all be out before the plot area.
  for (uint64_t k = 2; k <= 7; ++k) xml::write_opaque_tokens_at(out, t, k);
  if (auto r = write_plot_area(chart.plot_area, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 8);
  // The legend is not rebuilt from fields: its attributes and tokens are printed as they were
  // kept.
  if (chart.legend)
    write_preserved_element(chart.legend->element_name, chart.legend->payload.attributes,
                            chart.legend->payload.tokens, out);
  xml::write_opaque_tokens_at(out, t, 9);
  // The default is true, so the value alone forces the element only when it is false.
  if (chart.plot_vis_only_element || !chart.plot_vis_only)
    write_val_element(out, "c:plotVisOnly", chart.plot_vis_only ? "1" : "0",
                      parts_of(chart.plot_vis_only_element));
  xml::write_opaque_tokens_at(out, t, 10);
  if (chart.disp_blanks_as_element || chart.disp_blanks_as != DisplayBlanksAs::Gap)
    write_val_element(out, "c:dispBlanksAs", token(kBlanks, chart.disp_blanks_as),
                      parts_of(chart.disp_blanks_as_element));
  // showDLblsOverMax and extLst are both kept at 11, since no typed child follows dispBlanksAs.
  xml::write_opaque_tokens_from(out, t, 11);
  out += "</c:chart>";
  return {};
}

}  // namespace

void write_preserved_element(std::string_view name, const AttributePairs& attributes,
                             const OpaqueTokens& tokens, std::string& out) {
  out += '<';
  out += name;
  append_chart_attrs(out, attributes);
  bool any = false;
  // Only tokens at position 0 count and are printed, so callers must keep the whole content there.
  // Without one the element is closed at once.
  for (const OpaqueToken& t : tokens) any = any || t.position == 0;
  if (!any) {
    out += "/>";
    return;
  }
  out += '>';
  xml::write_opaque_tokens_at(out, tokens, 0);
  out += "</";
  out += name;
  out += '>';
}

Result<void> write_chart_title(const ChartTitle& title, std::string& out) {
  // Without a typed rich body, the whole content of the title is in its tokens.
  if (!title.rich) {
    write_preserved_element("c:title", title.attributes, title.tokens, out);
    return {};
  }
  out += "<c:title";
  append_chart_attrs(out, title.attributes);
  out += '>';
  // Slot 0 stands before c:tx, and all later slots follow it.
  xml::write_opaque_tokens_at(out, title.tokens, 0);
  out += "<c:tx>";
  if (auto r = write_chart_text_body(*title.rich, "c:rich", out); !r) return r;
  out += "</c:tx>";
  xml::write_opaque_tokens_from(out, title.tokens, 1);
  out += "</c:title>";
  return {};
}

Result<void> write_axis_id_element(std::string_view name, int64_t id, const AxisIdElement* extras,
                                   std::string& out) {
  // The range joins signed and unsigned 32-bit numbers, so both -1 and 4294967295 are accepted.
  if (id < -2147483648LL || id > 4294967295LL)
    return std::unexpected(invalid_value("c:axId", i64_to_decimal_string(id)));
  // The kept text is reused only while the id is unchanged. An id of 7 kept with the text "007" is
  // written as "007"; once set to 8 it is written as "8". The parts are carried over in both
  // cases.
  const bool same = extras && extras->value == id && !extras->text.empty();
  write_val_element(out, name, same ? extras->text : i64_to_decimal_string(id),
                    extras ? &extras->parts : nullptr);
  return {};
}

Result<void> write_gridlines(std::string_view name, const ChartGridlines& g, std::string& out) {
  out += '<';
  out += name;
  append_chart_attrs(out, g.preserved.attributes);
  // The short form is used only if there are neither shape properties nor tokens at any slot.
  if (!g.sp_pr && g.preserved.tokens.empty()) {
    out += "/>";
    return {};
  }
  out += '>';
  xml::write_opaque_tokens_at(out, g.preserved.tokens, 0);
  if (g.sp_pr)
    if (auto r = write_chart_shape_properties(out, *g.sp_pr); !r) return r;
  xml::write_opaque_tokens_from(out, g.preserved.tokens, 1);
  out += "</";
  out += name;
  out += '>';
  return {};
}

// Pairs source series with current ones in four passes, from the strongest evidence to the
// weakest: same place and identity, same identity elsewhere, same place, then the lowest free
// item. Each current item is claimed at most once. Source {(0,0), (1,1), (2,2)} against current
// {(1,1), (2,2)} gives {none, 0, 1}: the removed series stays unmatched.
std::vector<std::optional<size_t>> match_preserved_series(
    const std::vector<std::pair<uint32_t, uint32_t>>& source,
    const std::vector<std::pair<uint32_t, uint32_t>>& current) {
  std::vector<std::optional<size_t>> match(source.size());
  std::vector<bool> claimed(current.size(), false);
  for (size_t i = 0; i < source.size() && i < current.size(); ++i)
    if (source[i] == current[i]) match[i] = i, claimed[i] = true;
  // Equal identities elsewhere: first unclaimed current item with the pair.
  std::unordered_multimap<uint64_t, size_t> by_identity;
  // The key packs idx into the upper 32 bits and order into the lower, so two pairs share a key
  // only if both halves agree. The map keeps lookups short when there are many series.
  for (size_t k = current.size(); k-- > 0;)
    if (!claimed[k]) by_identity.emplace((uint64_t{current[k].first} << 32) | current[k].second, k);
  for (size_t i = 0; i < source.size(); ++i) {
    if (match[i]) continue;
    auto [lo, hi] = by_identity.equal_range((uint64_t{source[i].first} << 32) | source[i].second);
    // Several series may share an identity, and the map promises nothing useful about their order,
    // so the lowest unclaimed index is picked explicitly.
    std::optional<size_t> best;
    for (auto it = lo; it != hi; ++it)
      if (!claimed[it->second] && (!best || it->second < *best)) best = it->second;
    if (best) match[i] = *best, claimed[*best] = true;
  }
  // This pass must come after the identity pass, or a series that was merely edited in place could
  // take an item that belongs to another one.
  for (size_t i = 0; i < source.size() && i < current.size(); ++i)
    if (!match[i] && !claimed[i]) match[i] = i, claimed[i] = true;
  // Claims are never undone, so lowest can move forward across the whole loop without starting
  // again.
  size_t lowest = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    if (match[i]) continue;
    while (lowest < current.size() && claimed[lowest]) ++lowest;
    // No current item is free, so the remaining source items stay unmatched.
    if (lowest == current.size()) break;
    match[i] = lowest;
    claimed[lowest] = true;
  }
  return match;
}

// Pairs axis ids by value first, then by place, then with any free one. Source {10, 20} against
// current {20, 30} gives {1, 0}: 20 is found at position 0, and 10 takes the position left over.
std::vector<std::optional<size_t>> match_preserved_axis_ids(const std::vector<int64_t>& source,
                                                            const std::vector<int64_t>& current) {
  std::vector<std::optional<size_t>> match(source.size());
  std::vector<bool> claimed(current.size(), false);
  // Only the first two current positions are compared by value. The claim keeps a repeated id from
  // being matched twice to one position.
  for (size_t i = 0; i < source.size(); ++i)
    for (size_t p = 0; p < current.size() && p < 2; ++p)
      if (!claimed[p] && current[p] == source[i]) {
        match[i] = p;
        claimed[p] = true;
        break;
      }
  if (!source.empty() && !match[0] && !current.empty() && !claimed[0])
    match[0] = 0, claimed[0] = true;
  if (source.size() >= 2 && !match[1] && current.size() >= 2 && !claimed[1])
    match[1] = 1, claimed[1] = true;
  // What is still unmatched takes the lowest free position; with none free it stays empty.
  for (size_t i = 0; i < source.size(); ++i) {
    if (match[i]) continue;
    for (size_t p = 0; p < current.size(); ++p)
      if (!claimed[p]) {
        match[i] = p;
        claimed[p] = true;
        break;
      }
  }
  return match;
}

// An opaque plot area is printed from its tokens alone. On an error out may already hold part of
// the element, so a caller must discard it, as write_chart_space does.
Result<void> write_plot_area(const PlotArea& area, std::string& out) {
  if (!area.families) {
    write_preserved_element("c:plotArea", area.preserved.attributes, area.preserved.tokens, out);
    return {};
  }
  // The typed view is checked as a whole before its first tag is written.
  if (auto v = validate_plot_area_view(area); !v) return v;
  out += "<c:plotArea";
  append_chart_attrs(out, area.preserved.attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, area.preserved.tokens, 0);
  // Stands in for a family with no payload, such as one added to the model. Being static and
  // const, it can be passed by reference without a copy.
  static const PlotFamilyPayload kEmpty{};
  for (size_t i = 0; i < area.families->size(); ++i)
    if (auto r = write_family((*area.families)[i],
                              i < area.family_payloads.size() ? area.family_payloads[i] : kEmpty, out);
        !r)
      return r;
  // Slot 1 separates the families from the axes, and slot k + 2 follows axis k.
  xml::write_opaque_tokens_at(out, area.preserved.tokens, 1);
  for (size_t k = 0; k < area.axes.size(); ++k) {
    std::string axis;
    if (auto r = write_axis(area.axes[k], axis); !r) return r;
    out += axis;
    // The last axis prints all remaining slots. If the source had three axes and the model has
    // one, the tokens of slots 3 and 4 follow slot 2 here and are not lost.
    if (k + 1 == area.axes.size())
      xml::write_opaque_tokens_from(out, area.preserved.tokens, k + 2);
    else
      xml::write_opaque_tokens_at(out, area.preserved.tokens, k + 2);
  }
  // Without axes the loop never reaches its final flush, so the slots from 2 up are printed here.
  if (area.axes.empty()) xml::write_opaque_tokens_from(out, area.preserved.tokens, 2);
  out += "</c:plotArea>";
  return {};
}

Result<std::string> write_chart_space(const ChartSpace& space) {
  std::string out;
  const OpaqueTokens& t = space.preserved.tokens;
  out += "<c:chartSpace";
  // The declarations come before the attributes, and namespace_declarations holds none for c, a or
  // r when the model came from read_chart_space, so those are not declared twice.
  append_standard_declarations(out);
  append_chart_attrs(out, space.namespace_declarations);
  append_chart_attrs(out, space.preserved.attributes);
  out += '>';
  // Slots 0 to 6 hold the untyped children before c:chart, and 7 holds unknown content met after
  // the last of them.
  for (uint64_t k = 0; k <= 7; ++k) xml::write_opaque_tokens_at(out, t, k);
  if (auto r = write_chart_element(space.chart, out); !r) return std::unexpected(r.error());
  xml::write_opaque_tokens_at(out, t, 8);
  if (space.shape_properties)
    if (auto r = write_chart_shape_properties(out, *space.shape_properties); !r)
      return std::unexpected(r.error());
  xml::write_opaque_tokens_at(out, t, 9);
  if (space.text_properties)
    if (auto r = write_chart_text_body(*space.text_properties, "c:txPr", out); !r)
      return std::unexpected(r.error());
  // externalData, printSettings, userShapes and extLst are kept at 10 to 13, so this one call
  // prints them in schema order with whatever stood around them.
  xml::write_opaque_tokens_from(out, t, 10);
  out += "</c:chartSpace>";
  return out;
}

}  // namespace quarn::chart
