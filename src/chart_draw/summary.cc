/*
 * Flattens a chart's item tree into a list of plain records by walking its children and opening
 * the groups among them one level deep. Both kinds of text run go through one helper, so they give
 * records of the same form, while paths are measured by their points. Records are appended in the
 * order the children are stored.
 */
#include "chart_draw/summary.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "chart_draw/text.hh"

namespace quarn::chart_draw {

namespace {

void add(const DisplayItem& item, bool clipped, std::vector<ItemSummary>& out,
         const scene::ItemTransform& turn = {}) {
  auto add_text = [&](double x, double baseline, Rgba colour, const std::string& text, double size, double width) {
    ItemSummary s;
    s.kind = "text";
    const dml::ScenePoint origin = turn.apply({x, baseline});
    s.x0 = s.x1 = origin.x;
    s.y0 = s.y1 = origin.y;
    s.fill = colour;
    s.text = text;
    s.size = size;
    s.width = width;
    // The angle comes from where the transform sends the x axis: sx 1 and ky 0 give 0 degrees, sx
    // 0 and ky 1 give 90.
    s.angle = std::atan2(turn.ky, turn.sx) * 180 / std::numbers::pi;
    s.clipped = clipped;
    out.push_back(std::move(s));
  };
  if (const auto* text = std::get_if<scene::GlyphRunItem>(&item)) {
    add_text(text->x, text->baseline, text->color, text->text, text->size, run_width(*text));
    return;
  }
  if (const auto* shaped = std::get_if<scene::ShapedRunItem>(&item)) {
    const text::ShapedText& piece = shaped->run.piece;
    add_text(shaped->x, shaped->baseline, piece.color, piece.text, piece.size, run_width(*shaped));
    return;
  }
  const auto* path = std::get_if<scene::PathItem>(&item);
  // Any other kind of item, a group inside a group included, adds no record.
  if (path == nullptr) return;
  ItemSummary s;
  s.kind = "path";
  s.clipped = clipped;
  const dml::PathPointBounds bounds = dml::path_point_bounds(path->path);
  s.x0 = bounds.x0;
  s.y0 = bounds.y0;
  s.x1 = bounds.x1;
  s.y1 = bounds.y1;
  if (path->fill) {
    // A fill that is not solid leaves the colour empty, just as no fill does.
    if (const auto* solid = std::get_if<dml::SolidPaint>(&*path->fill)) s.fill = solid->color;
  }
  if (path->stroke) {
    if (path->stroke->paint) {
      if (const auto* solid = std::get_if<dml::SolidPaint>(&*path->stroke->paint)) s.stroke = solid->color;
    }
    // The width is kept even when the stroke has no solid paint, so a record can have a width and
    // no stroke colour.
    s.stroke_width = path->stroke->width;
  }
  out.push_back(std::move(s));
}

}  // namespace

std::vector<ItemSummary> summarize_chart(const scene::GroupItem& chart) {
  std::vector<ItemSummary> out;
  for (const DisplayItem& item : chart.children) {
    if (const auto* group = std::get_if<scene::GroupItem>(&item)) {
      // The series are the clipped group; a turned or stacked label is a
      // group of its own.
      for (const DisplayItem& child : group->children) add(child, group->clip.has_value(), out, group->transform);
    } else {
      add(item, false, out);
    }
  }
  return out;
}

}  // namespace quarn::chart_draw
