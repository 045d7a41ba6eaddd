/*
 * Turns a plot's axes into display items: axis lines, gridlines, tick marks and tick labels,
 * gathered in an AxisAnnotations. build_axis_annotations sends radar plots down their own path.
 * For other plots it walks the axes that are not deleted, draws each line on its plot edge and
 * hands the rest to value_axis or category_axis. Both find a coordinate for each tick, then draw
 * gridline, mark and label there through the shared push helpers. Label text is placed by
 * label_place and push_label, which also handle turned and stacked text. Any failure is returned
 * at once and what was gathered so far is dropped.
 */
#include "chart_draw/axes.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "chart_draw/geometry.hh"
#include "chart_draw/limits.hh"
#include "chart_draw/paints.hh"
#include "chart_draw/scale.hh"
#include "chart_draw/text.hh"
#include "chart_draw/values.hh"
#include "text/unicode.hh"

namespace quarn::chart_draw {

namespace {

using chart::AxisPosition;
using chart::TickLabelPosition;
using chart::TickMark;
constexpr double kPi = std::numbers::pi;
// The defaults that axis_look and grid_look start from; the radar path draws with these two
// colours directly.
constexpr Rgba kAxisColour{0, 0, 0, 1};
constexpr Rgba kGridColour{0.82, 0.82, 0.82, 1};

// The line of the element's own c:spPr over the drawing's default; a line
// without ink (a:noFill) is not drawn. A paint this drawing does not model
// keeps the default colour.
LineLook line_look(const std::optional<dml::ShapeProperties>& properties, LineLook look,
                   const PaintContext& paint) {
  // Without shape properties, or with properties that hold no line, the caller's defaults stand
  // untouched. Below, width and fill are overridden separately, so a line that gives only a width
  // keeps the default colour.
  if (!properties || !properties->line) return look;
  const dml::LineProperties& line = *properties->line;
  // Line widths are stored in EMU, 12700 to the point, so 25400 becomes a width of 2.
  if (line.w) look.width = double(*line.w) / 12700.0;
  if (line.fill) {
    if (std::holds_alternative<dml::NoFill>(*line.fill)) {
      look.drawn = false;
    } else if (std::holds_alternative<dml::SolidFill>(*line.fill)) {
      // The colour is replaced only when the fill resolves to one; otherwise the default already
      // in `look` survives.
      if (auto colour = describe_chart_fill(*line.fill, 0, "c:spPr/a:ln", paint)) look.colour = *colour;
    }
  }
  return look;
}

// Black, 1 wide and drawn unless the axis says otherwise. The same look serves the axis line and
// its tick marks, so an axis line with no fill loses its marks too, while its labels still appear.
LineLook axis_look(const chart::ChartAxis& axis, const PaintContext& paint) {
  return line_look(axis.sp_pr, {kAxisColour, 1, true}, paint);
}

// An axis without major gridlines still gets a look here, made of the defaults. It doesn't mean
// that gridlines are wanted: callers test major_gridlines separately before drawing.
LineLook grid_look(const chart::ChartAxis& axis, const PaintContext& paint) {
  const std::optional<dml::ShapeProperties> none;
  return line_look(axis.major_gridlines ? axis.major_gridlines->sp_pr : none, {kGridColour, 0.5, true}, paint);
}

// Every straight line in these annotations ends up here as a two-segment path with a stroke and no
// fill set. It doesn't know about LineLook::drawn, so the decision not to draw has to be made
// before the call.
void push_line(std::vector<DisplayItem>& list, Point a, Point b, Rgba colour, double width) {
  scene::PathItem item;
  item.path.segments = {dml::ScenePathSegment::move_to(a), dml::ScenePathSegment::line_to(b)};
  scene::SceneStroke stroke;
  stroke.paint = dml::SolidPaint{colour};
  stroke.width = width;
  item.stroke = stroke;
  list.emplace_back(std::move(item));
}

bool horizontal(AxisPosition p) { return p == AxisPosition::B || p == AxisPosition::T; }

// The pair is the length towards the plot, then the length away from it. Each visible kind is 4
// long in all, and Cross is split evenly. Callers rely on this order when they unpack it as inside
// and outside.
std::pair<double, double> tick_lengths(TickMark kind) {
  switch (kind) {
    case TickMark::Cross: return {2, 2};
    case TickMark::In: return {4, 0};
    case TickMark::Out: return {0, 4};
    case TickMark::None: break;
  }
  return {0, 0};
}

// Where a tick label stands: its anchor, the share of its width that lies
// before the anchor, and its baseline's drop below the anchor per point of
// its size. Labels of a horizontal axis are centred on their tick; those of
// a vertical axis end before the plot on its left and start after it on its
// right, their middle at the tick. `away` points from the plot to the
// labels; a turned label's box keeps the anchor's distance from the plot.
struct LabelPlace {
  // Only the first member is required. The radar code gives just an anchor, which leaves the
  // others at zero and puts the label's left end and baseline exactly there.
  Point anchor;
  double before = 0;
  double drop = 0;
  Point away{};
};

LabelPlace label_place(const PlotBounds& b, AxisPosition position, TickLabelPosition where, double at) {
  const double left = b.x, top = b.y, right = b.x + b.width, bottom = b.y + b.height;
  // NextTo keeps the axis's own side, and Low or High overrides it. A right-hand axis with Low
  // therefore has its labels left of the plot, and a bottom axis with High has them above the top
  // edge. None isn't handled here, since both callers skip such labels first.
  bool low = position == AxisPosition::B || position == AxisPosition::L;
  if (where == TickLabelPosition::Low) low = true;
  if (where == TickLabelPosition::High) low = false;
  if (horizontal(position))
    return low ? LabelPlace{{at, bottom + 4}, 0.5, 8.0 / 9, {0, 1}} : LabelPlace{{at, top - 4}, 0.5, 0, {0, -1}};
  // With a font size of 9, the drop of 1/3 puts the baseline 3 below the tick, which brings the
  // middle of the text roughly level with it. The 8/9 used below the plot gives 8, so the baseline
  // is 12 under the bottom edge once the gap of 4 is added.
  return low ? LabelPlace{{left - 6, at}, 1, 1.0 / 3, {-1, 0}} : LabelPlace{{right + 6, at}, 0, 1.0 / 3, {1, 0}};
}

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// A clockwise turn on the page (y grows downwards), exact at quarter turns.
scene::ItemTransform turning(double degrees) {
  const double r = degrees * kPi / 180;
  double c = std::cos(r), s = std::sin(r);
  // cos of a quarter turn comes out near 6e-17 rather than 0. Snapping such residues keeps upright
  // text exactly upright and lets the two ends of a label parallel to its axis compare as equal.
  if (std::fabs(c) < 1e-12) c = 0;
  if (std::fabs(s) < 1e-12) s = 0;
  return {c, s, -s, c, 0, 0};
}

// A label turned about its box and placed by the turned box: the end of its
// middle line nearer the plot stands level with the tick (the middle when
// both ends are as near, as for a label parallel to its axis), and the
// turned box's edge nearer the plot lies where the anchor does. So a label
// rising to the right below the plot ends at its tick, one falling to the
// right starts there, and a label on its side is centred on it.
DisplayItem turned_label(ChartLabel label, const LabelPlace& place, double degrees) {
  // The label arrives shaped at the anchor. Moving it back to the origin makes the box, the turn
  // and the pivot relative to the label itself, so the translation found below is the only thing
  // that places it.
  label.x = 0;
  label.baseline = 0;
  const LabelBox box = label_box(label);
  scene::ItemTransform t = turning(degrees);
  const double middle = (box.y0 + box.y1) / 2;
  const Point start = t.apply({box.x0, middle}), end = t.apply({box.x1, middle});
  // Projected on `away`, the smaller value is the end nearer the plot. For a label 40 wide turned
  // by -45 degrees below the plot, the start projects to about 0 and the end to about -28, so the
  // end becomes the pivot.
  const double from_start = dot(start, place.away), from_end = dot(end, place.away);
  // Rounding can leave two equally near ends slightly apart. The tolerance grows with the label's
  // width and never falls below 1e-9, so the choice doesn't flip between ends on noise.
  const double tie = 1e-9 * std::max(1.0, box.x1 - box.x0);
  Point pivot = from_end < from_start ? end : start;
  if (std::fabs(from_end - from_start) <= tie) pivot = {(start.x + end.x) / 2, (start.y + end.y) / 2};
  // All four corners are tried because which one lies nearest the plot changes with the angle and
  // with the side the label is on.
  double nearest = std::numeric_limits<double>::infinity();
  for (const Point corner : {Point{box.x0, box.y0}, Point{box.x1, box.y0}, Point{box.x0, box.y1}, Point{box.x1, box.y1}})
    nearest = std::min(nearest, dot(t.apply(corner), place.away));
  // Along the axis the pivot meets the anchor; across it the nearest corner
  // meets the anchor's line.
  const Point along{place.away.y, -place.away.x};
  // `away` must be a unit vector: `along` is then its unit perpendicular and the two shifts can be
  // worked out independently. A zero `away` would leave both shifts without effect and the label
  // at the origin.
  const double shift_along = dot(place.anchor, along) - dot(pivot, along);
  // For a bottom axis with its anchor at y 204 and the nearest turned corner at y -7, the shift is
  // 211, which brings that corner to 204.
  const double shift_across = dot(place.anchor, place.away) - nearest;
  // The translation is filled in last, because the pivot and corners above were measured with it
  // at zero.
  t.tx = shift_along * along.x + shift_across * place.away.x;
  t.ty = shift_along * along.y + shift_across * place.away.y;
  scene::GroupItem group;
  // The group carries the turn and the shift, while the label inside keeps its own untransformed
  // coordinates.
  group.transform = t;
  append_label(group.children, std::move(label));
  return group;
}

// Letters stacked one below the other, each centred on the column and a
// label box high, the column centred on the tick along the axis and its
// edge nearer the plot where the anchor is.
Result<DisplayItem> stacked_label(text::FontDatabase& fonts, std::string_view text, const LabelPlace& place,
                                  const ChartTextStyle& style) {
  // The text is cut at grapheme boundaries, not bytes or code points, so a base letter and its
  // combining marks stay in one cell. Neighbouring boundaries delimit one letter, and fewer than
  // two of them give an empty group.
  const std::vector<size_t> bounds = text::grapheme_boundaries(text);
  std::vector<ChartLabel> letters;
  double column = 0, line = 0;
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    // Letters are shaped at the origin first, since the column's corner depends on the widest
    // letter and on how many there are.
    auto letter = shape_chart_label(fonts, text.substr(bounds[k], bounds[k + 1] - bounds[k]), 0, 0, style);
    if (!letter) return std::unexpected(letter.error());
    const LabelBox box = label_box(*letter);
    column = std::max(column, box.x1 - box.x0);
    // Overwritten on each pass, so the last letter's box height becomes the step for the whole
    // column.
    line = box.y1 - box.y0;
    letters.push_back(std::move(*letter));
  }
  const double height = line * double(letters.size());
  Point corner;
  // With three letters 10 high, the column is 30 tall. It hangs from the anchor below the plot,
  // starts 30 above the anchor over the plot, and starts 15 above the tick beside it.
  if (place.away.y != 0) {
    corner = {place.anchor.x - column / 2, place.away.y > 0 ? place.anchor.y : place.anchor.y - height};
  } else {
    corner = {place.away.x > 0 ? place.anchor.x : place.anchor.x - column, place.anchor.y - height / 2};
  }
  scene::GroupItem group;
  group.children.reserve(letters.size());
  for (size_t k = 0; k < letters.size(); ++k) {
    ChartLabel& letter = letters[k];
    letter.x = corner.x + (column - label_width(letter)) / 2;
    // The baseline is still 0 when the box is read, so y0 is the offset of the box top from the
    // baseline. With corner.y 100, a step of 11, k = 2 and y0 = -9, the baseline is 131 and the
    // box top 122.
    letter.baseline = corner.y + double(k) * line - label_box(letter).y0;
    append_label(group.children, std::move(letter));
  }
  return group;
}

// The view points into the axis's own format code, so it must not outlive the axis. An empty
// result means the axis has no number format, and the formatting calls receive it as such.
std::optional<std::string_view> format_code_of(const chart::ChartAxis& axis) {
  if (axis.num_fmt) return std::string_view(axis.num_fmt->format_code);
  return std::nullopt;
}

// The axis's text properties are laid over the chart's style; an axis without any passes a null
// pointer.
ChartTextStyle axis_text(const ChartTextStyle& chart, const chart::ChartAxis& axis) {
  return chart.over(axis.tx_pr ? &*axis.tx_pr : nullptr);
}

// Only the axis's own body properties turn its labels: the chart's apply
// to its titles and legend as much.
LabelTurn axis_turn(const chart::ChartAxis& axis) { return label_turn(axis.tx_pr ? &*axis.tx_pr : nullptr); }

Result<void> push_label(std::vector<DisplayItem>& list, text::FontDatabase& fonts,
                        std::string_view text, const LabelPlace& place, const ChartTextStyle& style,
                        LabelTurn turn = {}) {
  // Stacking is tested first and takes precedence over any angle in the same turn.
  if (turn.stacked) {
    auto stacked = stacked_label(fonts, text, place, style);
    if (!stacked) return std::unexpected(stacked.error());
    list.push_back(std::move(*stacked));
    return {};
  }
  auto label = shape_chart_label(fonts, text, place.anchor.x, place.anchor.y, style);
  if (!label) return std::unexpected(label.error());
  if (turn.degrees != 0) {
    list.push_back(turned_label(std::move(*label), place, turn.degrees));
    return {};
  }
  // The label was shaped with its left end and baseline at the anchor, and its width is known only
  // now. A centred label 30 wide moves 15 to the left, and a positive drop moves the baseline down
  // the page.
  label->x -= place.before * label_width(*label);
  label->baseline += place.drop * label->size;
  append_label(list, std::move(*label));
  return {};
}

Result<std::unordered_map<uint64_t, std::string>> category_texts(const chart::PlotFamily& plot,
                                                                  const chart::ChartAxis& axis) {
  std::unordered_map<uint64_t, std::string> out;
  // An empty map is how labels are switched off: the callers find no text for any index but still
  // draw the marks and lines. Otherwise the first series names the categories for the whole plot.
  if (axis.tick_lbl_pos == TickLabelPosition::None || plot.series_records.empty()) return out;
  auto labels = category_labels(plot.series_records.front(), format_code_of(axis));
  if (!labels) return std::unexpected(labels.error());
  for (auto& [k, t] : *labels) out.emplace(k, std::move(t));
  return out;
}

// Scatter x values that come from texts are drawn at 1 … N; their axis
// names the whole positions with the texts.
const chart::StringReference* text_x_values(const chart::PlotFamily& plot, int64_t axis_id) {
  // Only the plot's first axis id is taken as the x axis, so the y axis of the same scatter plot
  // gets null and keeps its numeric labels. A non-null result points into the plot.
  if (plot.kind != chart::FamilyKind::Scatter || plot.series_records.empty() ||
      plot.axis_ids.empty() || plot.axis_ids[0] != axis_id)
    return nullptr;
  const auto& first = plot.series_records.front();
  if (!first.category_source) return nullptr;
  return std::get_if<chart::StringReference>(&*first.category_source);
}

Result<void> value_axis(const chart::PlotFamily& plot, const chart::ChartAxis& axis,
                        const PlotBounds& b, BlankMode blanks, text::FontDatabase& fonts,
                        const ChartTextStyle& style, const PaintContext& paint, AxisAnnotations& out) {
  const LineLook grid = grid_look(axis, paint);
  const LineLook line = axis_look(axis, paint);
  auto extent = axis_data_extent(plot, axis.ax_id, blanks);
  if (!extent) return std::unexpected(extent.error());
  // The scale's ticks and its minimum and maximum come from one computation, and the coordinates
  // below must use those same bounds for ticks and labels to agree. The axis's own limits are
  // passed in beside the data's extent.
  auto scale = compute_axis_scale(extent->low, extent->high, axis.scaling.min, axis.scaling.max);
  if (!scale) return std::unexpected(scale.error());
  const bool reversed = axis.scaling.orientation == chart::ScalingOrientation::MaxMin;
  const LabelTurn turn = axis_turn(axis);
  std::unordered_map<uint64_t, std::string> texts;
  const chart::StringReference* named = text_x_values(plot, axis.ax_id);
  if (named) {
    auto labels = category_labels(plot.series_records.front(), std::nullopt);
    if (!labels) return std::unexpected(labels.error());
    // Category labels are keyed from 0 while positions start at 1, so the text with key 0 names
    // the tick at 1.
    for (auto& [k, t] : *labels) texts.emplace(uint64_t(k) + 1, std::move(t));
  }
  for (double t : scale->ticks) {
    auto at = horizontal(axis.ax_pos)
                  ? domain_x_coordinate(t, scale->minimum, scale->maximum, b.x, b.width, reversed)
                  : domain_y_coordinate(t, scale->minimum, scale->maximum, b.y, b.height, reversed);
    if (!at) return std::unexpected(at.error());
    if (axis.major_gridlines && grid.drawn) push_gridline(out.gridlines, b, axis.ax_pos, *at, grid);
    if (line.drawn) push_tick_mark(out.tick_marks, b, axis.ax_pos, *at, axis.major_tick_mark, line);
    // The gridline and mark are already out by this point, so hiding the labels or finding no name
    // for a tick leaves both in place.
    if (axis.tick_lbl_pos == TickLabelPosition::None) continue;
    std::string text;
    if (named) {
      // A tick at 1.5 lies between two named points and stays bare. The test for values below 1
      // also keeps negative numbers away from the unsigned conversion on the next step.
      if (t < 1 || t != std::floor(t)) continue;
      auto it = texts.find(uint64_t(t));
      if (it == texts.end()) continue;
      text = it->second;
    } else {
      auto formatted = format_number_or_general(format_code_of(axis), t);
      if (!formatted) return std::unexpected(formatted.error());
      text = std::move(*formatted);
    }
    if (auto r = push_label(out.tick_labels, fonts, text, label_place(b, axis.ax_pos, axis.tick_lbl_pos, *at),
                            axis_text(style, axis), turn);
        !r)
      return r;
  }
  return {};
}

Result<void> category_axis(const chart::PlotFamily& plot, const chart::ChartAxis& axis,
                           const PlotBounds& b, uint64_t count, text::FontDatabase& fonts,
                           const ChartTextStyle& style, const PaintContext& paint, AxisAnnotations& out) {
  const LineLook grid = grid_look(axis, paint);
  const LineLook line = axis_look(axis, paint);
  // Tested before the loop, as each category can add a gridline, a mark and a shaped label.
  if (count > kMaxCategories) {
    return std::unexpected(refuse("c:catAx annotations", "logical category count " +
                                                             std::to_string(count) + " exceeds " +
                                                             std::to_string(kMaxCategories)));
  }
  auto texts = category_texts(plot, axis);
  if (!texts) return std::unexpected(texts.error());
  const bool reversed = axis.scaling.orientation == chart::ScalingOrientation::MaxMin;
  const LabelTurn turn = axis_turn(axis);
  for (uint64_t i = 0; i < count; ++i) {
    // Each category sits in the middle of an equal share of the axis. With 4 categories the first
    // is at 0.125 of the length, or at 0.875 when reversed. A count of 0 never enters the loop, so
    // the division below is not reached.
    const uint64_t slot = reversed ? count - 1 - i : i;
    const double f = (double(slot) + 0.5) / double(count);
    // Along a vertical axis categories run upward.
    const double at = horizontal(axis.ax_pos) ? b.x + f * b.width : b.y + (1 - f) * b.height;
    if (axis.major_gridlines && grid.drawn) push_gridline(out.gridlines, b, axis.ax_pos, at, grid);
    if (line.drawn) push_tick_mark(out.tick_marks, b, axis.ax_pos, at, axis.major_tick_mark, line);
    // Looked up by category index, not by slot, so on a reversed axis each text moves along with
    // its category.
    auto it = texts->find(i);
    if (it == texts->end()) continue;
    if (auto r = push_label(out.tick_labels, fonts, it->second, label_place(b, axis.ax_pos, axis.tick_lbl_pos, at),
                            axis_text(style, axis), turn);
        !r)
      return r;
  }
  return {};
}

// The line follows the axis position alone; moving the labels with Low or High does not move it.
void push_axis_line(std::vector<DisplayItem>& list, const PlotBounds& b, AxisPosition position,
                    const LineLook& look) {
  if (!look.drawn) return;
  const double left = b.x, top = b.y, right = b.x + b.width, bottom = b.y + b.height;
  const Rgba c = look.colour;
  const double w = look.width;
  switch (position) {
    case AxisPosition::B: push_line(list, {left, bottom}, {right, bottom}, c, w); break;
    case AxisPosition::T: push_line(list, {left, top}, {right, top}, c, w); break;
    case AxisPosition::L: push_line(list, {left, top}, {left, bottom}, c, w); break;
    case AxisPosition::R: push_line(list, {right, top}, {right, bottom}, c, w); break;
  }
}

Result<AxisAnnotations> radar_annotations(const chart::PlotFamily& plot,
                                          const std::vector<chart::ChartAxis>& axes,
                                          const PlotBounds& b, BlankMode blanks,
                                          text::FontDatabase& fonts, const ChartTextStyle& style) {
  AxisAnnotations out;
  auto n = category_count(plot.series_records);
  if (!n) return std::unexpected(n.error());
  const uint64_t count = *n;
  if (count > kMaxCategories) {
    return std::unexpected(refuse("c:radarChart annotations", "logical category count " +
                                                                  std::to_string(count) + " exceeds " +
                                                                  std::to_string(kMaxCategories)));
  }
  // The web is a circle's worth of spokes fitted to the shorter side, so in a wide plot there is
  // spare room left and right.
  const double cx = b.x + b.width / 2, cy = b.y + b.height / 2;
  const double radius = std::min(b.width, b.height) / 2;
  for (const auto& axis : axes) {
    if (axis.delete_axis) continue;
    const auto [inside, outside] = tick_lengths(axis.major_tick_mark);
    // Any axis that isn't a value axis is drawn as the set of spokes, one per category, with its
    // marks and labels near the rim.
    if (axis.kind != chart::AxisKind::Value) {
      auto texts = category_texts(plot, axis);
      if (!texts) return std::unexpected(texts.error());
      const bool reversed = axis.scaling.orientation == chart::ScalingOrientation::MaxMin;
      for (uint64_t i = 0; i < count; ++i) {
        const uint64_t slot = reversed ? count - 1 - i : i;
        // Subtracting a quarter turn puts slot 0 at the top, and as y grows downwards the slots go
        // round clockwise. With 4 categories slot 1 points right; reversed, category 0 takes slot
        // 3 and points left.
        const double a = double(slot) * 2 * kPi / double(count) - kPi / 2;
        const double dx = std::cos(a), dy = std::sin(a);
        push_line(out.axis_lines, {cx, cy}, {cx + radius * dx, cy + radius * dy}, kAxisColour, 1);
        if (axis.major_tick_mark != TickMark::None) {
          push_line(out.tick_marks, {cx + (radius - inside) * dx, cy + (radius - inside) * dy},
                    {cx + (radius + outside) * dx, cy + (radius + outside) * dy}, kAxisColour, 1);
        }
        auto it = texts->find(i);
        if (it == texts->end()) continue;
        double rho = 0;
        switch (axis.tick_lbl_pos) {
          case TickLabelPosition::High: rho = radius + 18; break;
          // Held at 0 so that in a very small plot the label stops at the centre instead of
          // crossing to the opposite spoke.
          case TickLabelPosition::Low: rho = std::max(radius - 10, 0.0); break;
          case TickLabelPosition::NextTo: rho = radius + 10; break;
          case TickLabelPosition::None: continue;
        }
        // A fixed nudge left and down stands in for centring on the label's measured width.
        Point anchor{cx + rho * dx - 4, cy + rho * dy + 3};
        // Labels furthest out are held within a margin around the plot bounds; the other positions
        // are left where the spoke puts them.
        if (axis.tick_lbl_pos == TickLabelPosition::High) {
          anchor.x = std::clamp(anchor.x, b.x - 36, b.x + b.width + 12);
          anchor.y = std::clamp(anchor.y, b.y - 12, b.y + b.height + 28);
        }
        if (auto r = push_label(out.tick_labels, fonts, it->second, {anchor}, axis_text(style, axis)); !r)
          return std::unexpected(r.error());
      }
      continue;
    }
    auto extent = axis_data_extent(plot, axis.ax_id, blanks);
    if (!extent) return std::unexpected(extent.error());
    auto scale = compute_axis_scale(extent->low, extent->high, axis.scaling.min, axis.scaling.max);
    if (!scale) return std::unexpected(scale.error());
    const bool reversed = axis.scaling.orientation == chart::ScalingOrientation::MaxMin;
    // The value axis is the spoke pointing straight up, the same one that slot 0 uses.
    push_line(out.axis_lines, {cx, cy}, {cx, cy - radius}, kAxisColour, 1);
    for (double t : scale->ticks) {
      auto f = normalize_in_domain(t, scale->minimum, scale->maximum, reversed);
      if (!f) return std::unexpected(f.error());
      // A tick a quarter of the way up the scale with a radius of 80 gives 20, and its mark and
      // label stand 20 above the centre. On a reversed axis the minimum lies at the rim.
      const double r = *f * radius;
      // A ring of radius 0 would collapse to a point at the centre, so that tick has no gridline.
      if (r > 0 && axis.major_gridlines) {
        std::vector<Point> ring;
        ring.reserve(count);
        // Corners use the same angles as the spokes, so the closed ring is a polygon with its
        // corners on them. Reversing the categories only reorders the spokes, which is why it
        // plays no part here.
        for (uint64_t j = 0; j < count; ++j) {
          const double a = double(j) * 2 * kPi / double(count) - kPi / 2;
          ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        scene::PathItem item;
        item.path = polyline_path(ring, true);
        scene::SceneStroke stroke;
        stroke.paint = dml::SolidPaint{kGridColour};
        stroke.width = 0.5;
        item.stroke = stroke;
        out.gridlines.emplace_back(std::move(item));
      }
      const double y = cy - r;
      switch (axis.major_tick_mark) {
        case TickMark::Cross: push_line(out.tick_marks, {cx - 2, y}, {cx + 2, y}, kAxisColour, 1); break;
        case TickMark::In: push_line(out.tick_marks, {cx - 4, y}, {cx, y}, kAxisColour, 1); break;
        case TickMark::Out: push_line(out.tick_marks, {cx, y}, {cx + 4, y}, kAxisColour, 1); break;
        case TickMark::None: break;
      }
      if (axis.tick_lbl_pos == TickLabelPosition::None) continue;
      auto text = format_number_or_general(format_code_of(axis), t);
      if (!text) return std::unexpected(text.error());
      const double x = axis.tick_lbl_pos == TickLabelPosition::High  ? cx + radius + 4
                       : axis.tick_lbl_pos == TickLabelPosition::Low ? cx - radius - 30
                                                                     : cx + 4;
      if (auto pushed = push_label(out.tick_labels, fonts, *text, {{x, y + 3}}, axis_text(style, axis));
          !pushed)
        return std::unexpected(pushed.error());
    }
  }
  return out;
}

}  // namespace

// `at` is an x for a top or bottom axis and a y for a side axis, and the line runs across the
// whole plot at right angles to the axis. look.drawn is not consulted, so callers test it first.
void push_gridline(std::vector<DisplayItem>& list, const PlotBounds& b, AxisPosition position, double at,
                   const LineLook& look) {
  if (horizontal(position)) {
    push_line(list, {at, b.y}, {at, b.y + b.height}, look.colour, look.width);
  } else {
    push_line(list, {b.x, at}, {b.x + b.width, at}, look.colour, look.width);
  }
}

void push_tick_mark(std::vector<DisplayItem>& list, const PlotBounds& b, AxisPosition position, double at,
                    TickMark kind, const LineLook& look) {
  if (kind == TickMark::None) return;
  const auto [inside, outside] = tick_lengths(kind);
  const double left = b.x, top = b.y, right = b.x + b.width, bottom = b.y + b.height;
  const Rgba c = look.colour;
  const double w = look.width;
  // The outward direction changes sign with the edge. A Cross mark on a top edge at y 20 runs from
  // 22 to 18, while on a bottom edge the outer end has the larger y. As with gridlines, look.drawn
  // is left to the caller.
  switch (position) {
    case AxisPosition::B: push_line(list, {at, bottom - inside}, {at, bottom + outside}, c, w); break;
    case AxisPosition::T: push_line(list, {at, top + inside}, {at, top - outside}, c, w); break;
    case AxisPosition::L: push_line(list, {left + inside, at}, {left - outside, at}, c, w); break;
    case AxisPosition::R: push_line(list, {right - inside, at}, {right + outside, at}, c, w); break;
  }
}

Result<AxisAnnotations> build_axis_annotations(const chart::PlotFamily& plot,
                                               const std::vector<chart::ChartAxis>& axes,
                                               const PlotBounds& bounds, BlankMode blanks,
                                               text::FontDatabase& fonts, const ChartTextStyle& style,
                                               const PaintContext& paint) {
  if (plot.kind == chart::FamilyKind::Radar)
    return radar_annotations(plot, axes, bounds, blanks, fonts, style);
  AxisAnnotations out;
  // A plot without series keeps this count of 1, so a category axis still gets one slot with its
  // mark at the middle of the axis.
  uint64_t count = 1;
  if (!plot.series_records.empty()) {
    auto n = category_count(plot.series_records);
    if (!n) return std::unexpected(n.error());
    count = *n;
  }
  for (const auto& axis : axes) {
    if (axis.delete_axis) continue;
    push_axis_line(out.axis_lines, bounds, axis.ax_pos, axis_look(axis, paint));
    // Both builders append to the same `out`, so items in each list follow the order of the axes.
    // Every kind other than Value is laid out as categories.
    const auto drawn = axis.kind == chart::AxisKind::Value
                           ? value_axis(plot, axis, bounds, blanks, fonts, style, paint, out)
                           : category_axis(plot, axis, bounds, count, fonts, style, paint, out);
    if (!drawn) return std::unexpected(drawn.error());
  }
  return out;
}

}  // namespace quarn::chart_draw
