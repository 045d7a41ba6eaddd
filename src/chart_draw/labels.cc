/*
 * Turns the data label settings of one plot into shaped label texts. The layout step first builds
 * an anchor for each point that lies inside the plot, keyed by series position and point index. It
 * then walks the series, takes the label settings of the series or else of the family, and lays
 * the per-point overrides over them. The selected parts are joined into one text, which is placed
 * from the point's anchor and appended to the caller's display items. A point without an anchor
 * gets no label, so the anchor map and the value cache must use the same indexes. The first
 * failure ends the work and is returned.
 */
#include "chart_draw/labels.hh"

#include <cmath>
#include <unordered_map>

#include "chart/reading.hh"
#include "chart/scalar.hh"
#include "chart_draw/chart_area.hh"
#include "chart_draw/left_out.hh"
#include "chart_draw/series.hh"
#include "chart_draw/text.hh"
#include "xml/attributes.hh"

namespace quarn::chart_draw {

namespace {

using chart::DataLabelPosition;
using chart::FamilyKind;

// `own_text`, when given, receives the label's c:tx as written.
Result<chart::DataLabelOverride> read_one_override(std::string_view fragment, const chart::Bindings& scope,
                                                   std::optional<std::string>* own_text) {
  xml::Reader reader(fragment);
  auto root = chart::find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(chart::missing_element("c:dLbl"));
  const xml::StartTag tag = (*root)->tag();
  auto in_chart = chart::element_in_namespace(tag, chart::kChartNs, scope);
  if (!in_chart) return std::unexpected(in_chart.error());
  // An empty element is refused along with a wrong name or namespace: it could not hold the c:idx
  // that the override is stored under.
  if (!*in_chart || !xml::local_name_eq(tag.name(), "dLbl") || (*root)->kind == xml::EventKind::kEmpty)
    return std::unexpected(chart::unexpected_element(tag.name()));
  // Prefixes declared on the c:dLbl itself must be in scope before its children are read.
  auto inner = chart::extend_namespace_scope(scope, tag);
  if (!inner) return std::unexpected(inner.error());
  chart::DataLabelOverride label;
  uint32_t order = 0;
  auto walked = chart::walk_children(
      reader, **root, *inner, "c:dLbl",
      [&](std::optional<std::string_view> local, std::string_view bytes) {
        // The raw bytes are kept beside the normal read, so asking for the own text does not
        // change how the override is parsed.
        if (own_text != nullptr && local == "tx") *own_text = std::string(bytes);
        return chart::read_data_label_override(label, local, bytes, *inner, order);
      },
      [](std::string_view) {});
  if (!walked) return std::unexpected(walked.error());
  if (!label.idx) return std::unexpected(chart::missing_element("c:dLbl/c:idx"));
  return label;
}

}  // namespace

// Each preserved child is a fragment cut from its ancestors, so the prefixes declared on the
// settings are bound over the default chart ones before any child is looked at. Children other
// than c:dLbl are passed over. One unreadable c:dLbl, or a second one for the same index, fails
// the whole read.
Result<OverrideMap> read_label_overrides(const chart::DataLabelSettings& settings, OwnTextMap* own_texts) {
  chart::Bindings scope = chart::default_chart_namespaces();
  chart::bind_declared_namespaces(scope, settings.namespace_declarations);
  OverrideMap out;
  for (const auto& token : settings.preserved_children) {
    auto local = chart::parse_chart_fragment(token.xml, scope);
    if (!local) return std::unexpected(local.error());
    if (!*local || **local != "dLbl") continue;
    std::optional<std::string> own_text;
    auto label = read_one_override(token.xml, scope, own_texts != nullptr ? &own_text : nullptr);
    if (!label) return std::unexpected(label.error());
    // Copied out first, because the label is moved into the map on the next line while the index
    // is still needed for the error text and the own text.
    const uint64_t idx = *label->idx;
    if (!out.emplace(idx, std::move(*label)).second)
      return std::unexpected(chart::duplicate_element("c:dLbl[c:idx=" + std::to_string(idx) + "]"));
    // `own_text` can only be set when `own_texts` was given, since the reader got a null pointer
    // otherwise; that makes the dereference valid.
    if (own_text) own_texts->emplace(idx, std::move(*own_text));
  }
  return out;
}

namespace {

bool outside(const PlotBounds& b, Point p) {
  constexpr double e = 1e-9;
  return p.x < b.x - e || p.y < b.y - e || p.x > b.x + b.width + e || p.y > b.y + b.height + e;
}

// std::clamp needs its low bound not above its high one, so the plot's width and height must not
// be negative.
Point clamp_into(const PlotBounds& b, Point p) {
  return {std::clamp(p.x, b.x, b.x + b.width), std::clamp(p.y, b.y, b.y + b.height)};
}

// Base and tip coincide and the direction is zero, so place_data_label falls back to its fixed
// offsets for the base and end positions.
LabelAnchor point_anchor(Point p) { return {p, p, p, {0, 0}}; }

}  // namespace

// Each family takes its positions from the shared layout helpers, so labels follow the geometry
// those compute. The key is the series' position in the plot and the point's index, which
// layout_data_labels looks up again.
Result<AnchorMap> build_label_anchors(const chart::PlotFamily& plot, const PlotBounds& bounds,
                                      BlankMode blanks, const PlotAxisExtents& extents) {
  AnchorMap out;
  switch (plot.kind) {
    case FamilyKind::Bar: {
      auto bars = layout_bar_rects(plot, bounds, extents);
      if (!bars) return std::unexpected(bars.error());
      for (const BarRect& r : *bars) {
        // A bar ending outside the plot gets no label. A base outside is pulled to the edge, which
        // centres the label on the visible part: with the plot spanning y 0 to 100, a base at 140
        // and a tip at 40 give a centre at 70. The direction comes from the unclamped ends, so it
        // survives when the clamped bar has no length.
        if (outside(bounds, r.tip)) continue;
        const Point base = clamp_into(bounds, r.base), tip = clamp_into(bounds, r.tip);
        out[{r.series, r.point}] = {{(base.x + tip.x) * 0.5, (base.y + tip.y) * 0.5},
                                    base,
                                    tip,
                                    {r.tip.x - r.base.x, r.tip.y - r.base.y}};
      }
      break;
    }
    case FamilyKind::Pie:
    case FamilyKind::Doughnut: {
      auto wedges = layout_pie_wedges(plot, bounds);
      if (!wedges) return std::unexpected(wedges.error());
      for (const PieWedge& w : *wedges) {
        out[{w.series, w.point}] = {w.label, w.inner, w.outer,
                                    {w.outer.x - w.inner.x, w.outer.y - w.inner.y}};
      }
      break;
    }
    case FamilyKind::Line:
    case FamilyKind::Area: {
      auto lines = category_lines(plot, blanks, extents);
      if (!lines) return std::unexpected(lines.error());
      for (size_t i = 0; i < lines->stacks.size(); ++i) {
        // A stack can hold entries for indexes the series has no cached point for. Those are
        // dropped here, so only the series' own points are labelled, each at its stacked top.
        std::unordered_map<uint64_t, bool> own;
        for (const auto& p : lines->cached[i].points) own[p.first] = true;
        std::vector<std::pair<uint64_t, double>> kept;
        for (const auto& p : lines->stacks[i])
          if (own.contains(p.index)) kept.emplace_back(p.index, p.top);
        auto mapped = map_category_points(kept, lines->count, lines->range, bounds,
                                          extents.category_orientation, lines->value_orientation);
        if (!mapped) return std::unexpected(mapped.error());
        // `mapped` runs parallel to `kept`, so position j in one is position j in the other; the
        // point index has to come from `kept`.
        for (size_t j = 0; j < kept.size(); ++j) out[{i, kept[j].first}] = point_anchor((*mapped)[j]);
      }
      break;
    }
    case FamilyKind::Scatter: {
      auto domains = scatter_domains(plot, blanks);
      if (!domains) return std::unexpected(domains.error());
      // Axis extents, where given, replace the range computed from the data. Points may then fall
      // outside the plot; the erase at the end drops them.
      const ValueDomain xr = extents.x ? ValueDomain{extents.x->lower, extents.x->upper} : domains->first;
      const ValueDomain yr = extents.y ? ValueDomain{extents.y->lower, extents.y->upper} : domains->second;
      for (size_t i = 0; i < plot.series_records.size(); ++i) {
        // The range above follows the chart's blank mode, but the points to label are read as Gap
        // whatever that mode is.
        auto points = scatter_series_points(plot.series_records[i], BlankMode::Gap);
        if (!points) return std::unexpected(points.error());
        for (const ScatterPoint& p : *points) {
          auto q = scatter_point_position(p, xr, yr, bounds, extents.x && extents.x->orientation == 1,
                                          extents.y && extents.y->orientation == 1);
          if (!q) return std::unexpected(q.error());
          out[{i, p.index}] = point_anchor(*q);
        }
      }
      break;
    }
    case FamilyKind::Radar: {
      auto projected = project_radar_points(plot, bounds, extents);
      if (!projected) return std::unexpected(projected.error());
      auto n = category_count(plot.series_records);
      if (!n) return std::unexpected(n.error());
      const Point centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
      for (size_t i = 0; i < projected->size(); ++i) {
        for (const RadarPoint& p : (*projected)[i]) {
          // Reversed categories mirror the index: with 4 categories, index 1 becomes 4 - 1 - 1 =
          // 2. The test against the count keeps the unsigned subtraction from wrapping.
          const uint64_t k = extents.category_orientation != 0 && p.index < *n ? *n - 1 - p.index : p.index;
          // Category 0 points straight up and the angle grows clockwise, as y grows downwards. Of
          // 4 categories, k = 2 gives pi/2 and the direction (0, 1). This unit direction also
          // serves a point at the centre, where base and tip coincide.
          const double theta = 2 * std::numbers::pi * double(k) / double(*n) - std::numbers::pi / 2;
          out[{i, p.index}] = {{p.x, p.y}, centre, {p.x, p.y}, {std::cos(theta), std::sin(theta)}};
        }
      }
      break;
    }
  }
  // Applies to all families, and tests the tip rather than the label point.
  std::erase_if(out, [&](const auto& entry) { return outside(bounds, entry.second.tip); });
  return out;
}

// The side positions are fixed offsets from the label point. The base and end positions move along
// the line from base to tip; if that has no usable length they follow the anchor's direction, and
// without one they use a fixed fallback.
Point place_data_label(const LabelAnchor& a, uint8_t position) {
  const Point p = a.label_point, b = a.base, t = a.tip, d = a.direction;
  const double tbx = t.x - b.x, tby = t.y - b.y;
  const double l = std::hypot(tbx, tby);
  const double m = std::hypot(d.x, d.y);
  const bool along = std::isfinite(l) && l > 0;
  const bool pointed = std::isfinite(m) && m > 0;
  switch (position) {
    case uint8_t(DataLabelPosition::T): return {p.x, p.y - 5};
    case uint8_t(DataLabelPosition::B): return {p.x, p.y + 8};
    case uint8_t(DataLabelPosition::L): return {p.x - 8, p.y};
    case uint8_t(DataLabelPosition::R): return {p.x + 8, p.y};
    case uint8_t(DataLabelPosition::InBase): {
      // At most half the length, so the label does not pass the middle: length 20 gives 5, length
      // 6 gives 3. A zero length gives 0, which leaves the label on the base.
      const double h = std::clamp(5.0, -l / 2, l / 2);
      if (along) return {b.x + h * tbx / l, b.y + h * tby / l};
      if (pointed) return {b.x + h * d.x / m, b.y + h * d.y / m};
      return {p.x, p.y + 8};
    }
    case uint8_t(DataLabelPosition::InEnd): {
      // Negative, to step back from the tip towards the base. With the base at y = 100 and the tip
      // at y = 40, h is -5 and the label lands at y = 45.
      const double h = std::clamp(-5.0, -l / 2, l / 2);
      if (along) return {t.x + h * tbx / l, t.y + h * tby / l};
      if (pointed) return {t.x + h * d.x / m, t.y + h * d.y / m};
      return p;
    }
    case uint8_t(DataLabelPosition::OutEnd):
      // No half-length limit here, as the label moves away from the bar: the same tip at y = 40
      // gives y = 35.
      if (along) return {t.x + 5 * tbx / l, t.y + 5 * tby / l};
      if (pointed) return {t.x + 5 * d.x / m, t.y + 5 * d.y / m};
      return {p.x, p.y - 5};
    // Codes without a case above, the absent position among them, use the anchor's label point
    // unchanged.
    default: return p;
  }
}

// Falls back to a number counted from one, so position 0 without a cached name reads "Series 1".
std::string series_title(const chart::ChartSeriesRecord& series, uint64_t position) {
  if (series.name_source && !series.name_source->values.empty()) return series.name_source->values.front();
  return "Series " + std::to_string(position + 1);
}

namespace {

// The settings in force for one point. Each point starts from a copy of its series' settings, so
// an override cannot carry over to the next point.
struct PointSettings {
  bool legend_key = false, value = false, category = false, series_name = false, percent = false,
       bubble = false;
  uint8_t position = chart::kNoDataLabelPosition;
  std::optional<std::string> format_code;
  std::optional<std::string> separator;
};

PointSettings settings_of(const chart::DataLabelSettings& s) {
  PointSettings out;
  // A flag that is not written counts as off.
  auto flag = [](const std::optional<chart::Scalar<bool>>& v) { return v && v->value; };
  out.legend_key = flag(s.show_legend_key);
  out.value = flag(s.show_value);
  out.category = flag(s.show_category_name);
  out.series_name = flag(s.show_series_name);
  out.percent = flag(s.show_percent);
  out.bubble = flag(s.show_bubble_size);
  if (s.label_position) out.position = uint8_t(s.label_position->value);
  if (s.number_format) out.format_code = s.number_format->format_code;
  out.separator = s.separator;
  return out;
}

// Replaces only what the override states; the rest stays as inherited from the series or the
// family.
void apply_override(PointSettings& s, const chart::DataLabelOverride& o) {
  if (o.number_format) s.format_code = o.number_format->format_code;
  if (o.label_position != chart::kNoDataLabelPosition) s.position = o.label_position;
  if (o.separator) s.separator = o.separator;
  auto set = [](bool& flag, uint8_t v) {
    // 2 means the override does not give the flag, so the inherited value stays; 1 turns it on and
    // other values turn it off.
    if (v != 2) flag = v == 1;
  };
  set(s.legend_key, o.show_legend_key);
  set(s.value, o.show_value);
  set(s.category, o.show_category_name);
  set(s.series_name, o.show_series_name);
  set(s.percent, o.show_percent);
  set(s.bubble, o.show_bubble_size);
}

}  // namespace

Result<void> layout_data_labels(const chart::ChartSpace& space, const chart::PlotFamily& plot,
                                const PlotBounds& bounds, BlankMode blanks,
                                const PlotAxisExtents& extents, text::FontDatabase& fonts,
                                const ChartTextStyle& style, std::vector<DisplayItem>& texts,
                                LeftOutNames* left_out) {
  // Without label settings no point is labelled, and the anchors (the
  // series geometry once more) would be built for nothing.
  bool any = plot.data_labels.has_value();
  for (const auto& series : plot.series_records) any = any || series.data_labels.has_value();
  if (!any) return {};
  auto anchors = build_label_anchors(plot, bounds, blanks, extents);
  if (!anchors) return std::unexpected(anchors.error());
  // The family's overrides serve every series without its own c:dLbls.
  std::optional<OverrideMap> family_overrides;
  OwnTextMap family_texts;
  // Own texts are collected only when the caller wants them reported.
  OwnTextMap* const wanted = left_out != nullptr ? &family_texts : nullptr;
  for (size_t s = 0; s < plot.series_records.size(); ++s) {
    const auto& series = plot.series_records[s];
    // A series' own settings replace the family's as a whole; the two are not merged.
    const chart::DataLabelSettings* chosen =
        series.data_labels ? &*series.data_labels : plot.data_labels ? &*plot.data_labels : nullptr;
    if (chosen == nullptr) continue;
    OverrideMap own;
    OwnTextMap own_texts;
    const OverrideMap* overrides = nullptr;
    const OwnTextMap* texts_of = nullptr;
    if (series.data_labels) {
      auto read = read_label_overrides(*chosen, left_out != nullptr ? &own_texts : nullptr);
      if (!read) return std::unexpected(read.error());
      own = std::move(*read);
      overrides = &own;
      texts_of = &own_texts;
    } else {
      // Read once, at the first series that needs it, and reused afterwards. If all series have
      // their own settings the family's overrides are never read, so an error in them does not
      // surface.
      if (!family_overrides) {
        auto read = read_label_overrides(*chosen, wanted);
        if (!read) return std::unexpected(read.error());
        family_overrides = std::move(*read);
      }
      overrides = &*family_overrides;
      texts_of = &family_texts;
    }
    const PointSettings base = settings_of(*chosen);
    const auto own_text = kept_text_properties(space, chosen->preserved_children);
    const ChartTextStyle label_style = style.over(own_text ? &*own_text : nullptr);
    auto points = numcache_points(series.value_source);
    if (!points) return std::unexpected(points.error());
    // These three are filled by the first point that needs them and then serve the rest of the
    // series. A source that no label uses is not read and cannot fail the layout.
    std::optional<std::unordered_map<uint64_t, std::string>> categories;
    std::optional<std::unordered_map<uint64_t, double>> bubbles;
    std::optional<double> total;
    for (const auto& [k, v] : points->points) {
      PointSettings settings = base;
      if (auto it = overrides->find(k); it != overrides->end()) {
        // Checked ahead of the own text, so a deleted label is not reported as left out either.
        if (it->second.delete_flag == 1) continue;
        apply_override(settings, it->second);
      }
      auto anchor = anchors->find({s, k});
      if (anchor == anchors->end()) continue;
      // A label of its own text shows that text whatever its flags select;
      // it is drawn with what they select, or not at all.
      if (left_out != nullptr)
        if (auto text = texts_of->find(k); text != texts_of->end())
          if (auto name = left_out_text_name(space, text->second, chosen->namespace_declarations))
            left_out->add(std::move(*name));
      // The order of the pushes below is the order of the parts in the label: series name,
      // category, value, percentage, bubble size.
      std::vector<std::string> parts;
      if (settings.series_name) parts.push_back(series_title(series, s));
      if (settings.category) {
        if (!categories) {
          auto labels = category_labels(series, std::nullopt);
          if (!labels) return std::unexpected(labels.error());
          categories.emplace();
          for (auto& [i, t] : *labels) categories->emplace(i, std::move(t));
        }
        if (auto it = categories->find(k); it != categories->end()) parts.push_back(it->second);
      }
      // A view into `settings`, which lives as long as this point's turn of the loop.
      std::optional<std::string_view> code;
      if (settings.format_code) code = *settings.format_code;
      if (settings.value) {
        auto text = format_number_or_general(code, v);
        if (!text) return std::unexpected(text.error());
        parts.push_back(std::move(*text));
      }
      if (settings.percent) {
        if (!total) {
          double sum = 0;
          for (const auto& p : points->points) {
            // Only positive values make up the whole: 3, -1 and 1 total 4, so the first shows as
            // 75% under the default format.
            if (p.second <= 0) continue;
            sum += p.second;
            // Finite values can still overflow when added, and a share of an infinite total would
            // mean nothing.
            if (!std::isfinite(sum))
              return std::unexpected(refuse("chart geometry aggregate", "data-label percentage total is nonfinite"));
          }
          total = sum;
        }
        // With no positive value the total is 0; the percentage is left out rather than divided by
        // zero.
        if (*total > 0) {
          // The label's own number format also governs the percentage; "0%" stands in when there
          // is none.
          auto text = format_number(code ? *code : std::string_view("0%"), v / *total);
          if (!text) return std::unexpected(text.error());
          parts.push_back(std::move(*text));
        }
      }
      if (settings.bubble && series.bubble_size_source) {
        if (!bubbles) {
          auto read = numcache_points(*series.bubble_size_source);
          if (!read) return std::unexpected(read.error());
          bubbles.emplace();
          for (auto [i, b] : read->points) bubbles->emplace(i, b);
        }
        // A point with no cached bubble size goes without this part, and the other parts are still
        // shown.
        if (auto it = bubbles->find(k); it != bubbles->end()) {
          auto text = format_number_or_general(code, it->second);
          if (!text) return std::unexpected(text.error());
          parts.push_back(std::move(*text));
        }
      }
      // Nothing selected, or nothing found for what was selected, means no label. An own text has
      // been reported by now all the same.
      if (parts.empty()) continue;
      const std::string separator = settings.separator.value_or(", ");
      std::string joined = parts.front();
      for (size_t i = 1; i < parts.size(); ++i) joined += separator + parts[i];
      const Point at = place_data_label(anchor->second, settings.position);
      auto label = shape_chart_label(fonts, joined, at.x, at.y, label_style);
      if (!label) return std::unexpected(label.error());
      append_label(texts, std::move(*label));
    }
  }
  return {};
}

}  // namespace quarn::chart_draw
