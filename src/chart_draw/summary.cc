#include "chart_draw/summary.hh"

#include <algorithm>
#include <limits>

namespace quarn::chart_draw {

namespace {

void add(const DisplayItem& item, bool clipped, std::vector<ItemSummary>& out) {
  if (const auto* text = std::get_if<scene::GlyphRunItem>(&item)) {
    ItemSummary s;
    s.kind = "text";
    s.x0 = s.x1 = text->x;
    s.y0 = s.y1 = text->baseline;
    s.fill = text->color;
    s.text = text->text;
    s.size = text->size;
    s.clipped = clipped;
    out.push_back(std::move(s));
    return;
  }
  const auto* path = std::get_if<scene::PathItem>(&item);
  if (path == nullptr) return;
  ItemSummary s;
  s.kind = "path";
  s.clipped = clipped;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const auto& seg : path->path.segments) {
    const int n = seg.kind == dml::ScenePathSegmentKind::CubicTo ? 3
                  : seg.kind == dml::ScenePathSegmentKind::Close ? 0
                                                                  : 1;
    for (int i = 0; i < n; ++i) {
      const auto& p = seg.points[size_t(i)];
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  }
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  if (path->fill) {
    if (const auto* solid = std::get_if<dml::SolidPaint>(&*path->fill)) s.fill = solid->color;
  }
  if (path->stroke) {
    if (path->stroke->paint) {
      if (const auto* solid = std::get_if<dml::SolidPaint>(&*path->stroke->paint)) s.stroke = solid->color;
    }
    s.stroke_width = path->stroke->width;
  }
  out.push_back(std::move(s));
}

}  // namespace

std::vector<ItemSummary> summarize_chart(const scene::GroupItem& chart) {
  std::vector<ItemSummary> out;
  for (const DisplayItem& item : chart.children) {
    if (const auto* group = std::get_if<scene::GroupItem>(&item)) {
      for (const DisplayItem& child : group->children) add(child, true, out);
    } else {
      add(item, false, out);
    }
  }
  return out;
}

}  // namespace quarn::chart_draw
