/*
 * Turns one resolved node into a group of display items in paint order, with text collected apart
 * from the rest so that it can be appended last. Line ends take their position and direction from
 * path_end_anchors, and ready-made content is duplicated by copy_group. A failing picture, text or
 * table step returns its error at once, while notes already pushed to the caller's diagnostics
 * stay there. The font database is shared state: its approximation notes are swapped out and back
 * around a text layout when the caller asks for the frame.
 */
#include "render/element.hh"

#include <cmath>
#include <span>
#include <utility>

#include "render/text_fit.hh"
#include "text/trace.hh"

namespace quarn::render {

namespace {

using dml::ScenePoint;
using scene::DisplayItem;
using scene::GroupItem;

// Scales (dx, dy) to length 1, so (3, 4) gives (0.6, 0.8). A length that is not finite or is at
// most 1e-10 gives nothing, which lets callers try another pair of points instead of dividing by
// nearly zero.
std::optional<ScenePoint> unit(double dx, double dy) {
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(length) || !(length > 1e-10)) return std::nullopt;
  return ScenePoint{dx / length, dy / length};
}

}  // namespace

// Reads the segments of all paths as one sequence. The first usable start tangent fixes the head,
// and each usable end tangent overwrites the tail, so with two open paths the head sits on the
// first and the tail on the second. A line from (0, 0) to (10, 0) gives a head at (0, 0) pointing
// to (-1, 0) and a tail at (10, 0) pointing to (1, 0).
PathEnds path_end_anchors(const std::vector<dml::ScenePath>& paths) {
  PathEnds ends;
  std::optional<ScenePoint> current;
  std::optional<ScenePoint> subpath_start;
  for (const dml::ScenePath& path : paths) {
    for (const dml::ScenePathSegment& s : path.segments) {
      using Kind = dml::ScenePathSegmentKind;
      if (s.kind == Kind::MoveTo) {
        current = subpath_start = s.points[0];
        continue;
      }
      // Without an earlier move there is no point to measure a tangent from.
      if (!current) continue;
      const ScenePoint from = *current;
      ScenePoint to = from;
      std::optional<ScenePoint> start_tangent;
      std::optional<ScenePoint> end_tangent;
      // A close is a straight line back to the subpath's start. If the pen already stands there,
      // the tangent is absent and the earlier tail stays.
      if (s.kind == Kind::LineTo || s.kind == Kind::Close) {
        to = s.kind == Kind::LineTo ? s.points[0] : subpath_start.value_or(from);
        start_tangent = end_tangent = unit(to.x - from.x, to.y - from.y);
      } else {
        const ScenePoint c1 = s.points[0];
        const ScenePoint c2 = s.points[1];
        to = s.points[2];
        // A cubic leaves its start towards the first control point. Where the two coincide, the
        // second control point and then the end point give the direction: from and c1 at (0, 0)
        // with c2 at (0, 5) give (0, 1).
        start_tangent = unit(c1.x - from.x, c1.y - from.y);
        if (!start_tangent) start_tangent = unit(c2.x - from.x, c2.y - from.y);
        if (!start_tangent) start_tangent = unit(to.x - from.x, to.y - from.y);
        // The same fallback seen from the end, with the control points tried in reverse order.
        end_tangent = unit(to.x - c2.x, to.y - c2.y);
        if (!end_tangent) end_tangent = unit(to.x - c1.x, to.y - c1.y);
        if (!end_tangent) end_tangent = unit(to.x - from.x, to.y - from.y);
      }
      // The start tangent points into the path, so it is negated to point outwards; the end
      // tangent below already does.
      if (start_tangent && !ends.head) {
        ends.head = EndAnchor{from, {-start_tangent->x, -start_tangent->y}};
      }
      if (end_tangent) ends.tail = EndAnchor{to, *end_tangent};
      current = to;
    }
  }
  return ends;
}

// Walks the tree depth first with its stack on the heap, so deep nesting does not use up the call
// stack. A finished copy is moved into its parent's children before the parent goes on, which
// keeps the child order.
GroupItem copy_group(const GroupItem& group) {
  auto shell = [](const GroupItem& g) {
    GroupItem copy;
    copy.shadows = g.shadows;
    copy.clip = g.clip;
    copy.transform = g.transform;
    copy.opacity = g.opacity;
    copy.children.reserve(g.children.size());
    return copy;
  };
  // source is borrowed from the input; next is the index of the first child not yet handled.
  struct Frame {
    const GroupItem* source;
    size_t next;
    GroupItem copy;
  };
  std::vector<Frame> stack;
  stack.push_back({&group, 0, shell(group)});
  while (true) {
    Frame& top = stack.back();
    if (top.next == top.source->children.size()) {
      if (stack.size() == 1) return std::move(top.copy);
      // Moved out before the pop, which destroys the frame that top refers to.
      GroupItem done = std::move(top.copy);
      stack.pop_back();
      stack.back().copy.children.emplace_back(std::move(done));
      continue;
    }
    // next advances before the push below, because push_back may reallocate the stack and leave
    // top dangling.
    const DisplayItem& child = top.source->children[top.next++];
    if (const auto* nested = std::get_if<GroupItem>(&child)) {
      stack.push_back({nested, 0, shell(*nested)});
    } else {
      top.copy.children.push_back(child);
    }
  }
}

// The children use the shape's own coordinates, with the box from (0, 0) to (w, h); the group's
// transform alone places them. text_frame is written only when the node holds text and its layout
// succeeds, and otherwise keeps the caller's value.
RenderResult<GroupItem> render_element(const MediaMap& media, const ElementNode& node,
                                       text::FontDatabase& fonts, uint64_t slide_number,
                                       const std::vector<std::vector<uint8_t>>& directions,
                                       std::vector<std::string>& diagnostics,
                                       std::optional<RenderedTextFrame>* text_frame) {
  const double w = node.placement.width;
  const double h = node.placement.height;
  const bool is_table = std::holds_alternative<TableInput>(node.content);
  // The node's own paths are read in place; each is copied once, into its
  // path item.
  std::vector<dml::ScenePath> box;
  // A table gets neither its own paths nor a box, so the path loop and the line ends below find no
  // geometry for it.
  const bool own_paths = !is_table && node.geometry_kind <= 1;
  if (!is_table && !own_paths) box.push_back(dml::rectangle_path(0, 0, w, h));
  const std::vector<dml::ScenePath>& geometry = own_paths ? node.paths : box;
  std::optional<scene::SceneStroke> line = node.line;
  // Such a shape's path would have no paint at all, so it gets a black stroke. node.line stays
  // empty, so this stroke never gets line ends.
  if (node.geometry_kind == 4 && !node.fill && !node.picture_fill && !node.line) {
    line = scene::SceneStroke{std::nullopt, dml::SolidPaint{{0, 0, 0, 1}}, 1,
                              0, 0};
  }
  const FillShape fill_shape{w, h, node.placement.rotation,
                             node.geometry_kind >= 2 || geometry.empty(), geometry};

  std::vector<DisplayItem> items;
  std::vector<DisplayItem> text_items;
  // A flat shape has no area for a picture to fill.
  if (node.picture_fill && w > 0 && h > 0) {
    // The result has two layers: an error fails the whole element, while an empty optional means
    // there is no picture to add.
    auto picture = render_picture_if_present(media, fill_shape, *node.picture_fill, diagnostics);
    if (!picture) return std::unexpected(std::move(picture.error()));
    if (*picture) items.push_back(std::move(**picture));
  }
  const std::vector<uint8_t>* first_directions = directions.empty() ? nullptr : &directions[0];
  if (const auto* body = std::get_if<TextFrameInput>(&node.content)) {
    const FrameRect rect = node.text_rect.value_or(FrameRect{0, 0, w, h});
    // A report that reads the frame back wants the notes of this frame
    // alone, so the render's notes are set aside while it is laid out.
    std::optional<std::vector<std::string>> earlier_notes;
    if (text_frame != nullptr) earlier_notes = text::set_aside_approximation_notes(fonts);
    auto placed = layout_shape_text(rect, *body, fonts, slide_number, first_directions, 1.0);
    if (earlier_notes) {
      // Copied out before the restore touches the trace. The restore itself comes before the check
      // for a failed layout, so it runs on that path too.
      std::vector<std::string> own = fonts.trace.approximation_notes;
      text::restore_approximation_notes(fonts, std::move(*earlier_notes));
      if (placed) {
        const LaidOutText& laid = placed->layout;
        // Copied, not moved, because the layout's diagnostics are still handed to the caller's
        // list below.
        std::vector<std::string> frame_notes = laid.diagnostics;
        frame_notes.insert(frame_notes.end(), own.begin(), own.end());
        *text_frame = RenderedTextFrame{placed->frame,
                                        LaidOutText{{}, laid.lines, {}, {}, laid.max_line_width,
                                                    laid.text_height, laid.font_scale, laid.width_fits},
                                        std::move(frame_notes)};
      }
    }
    if (!placed) return std::unexpected(std::move(placed.error()));
    for (auto& d : placed->layout.diagnostics) diagnostics.push_back(std::move(d));
    attach_bullet_pictures(placed->layout.items, media, diagnostics);
    if (placed->rotated) {
      // A group of its own keeps this transform on the text alone, away from the shape's paths.
      GroupItem turned;
      turned.children = std::move(placed->layout.items);
      turned.transform = placed->transform;
      text_items.emplace_back(std::move(turned));
    } else {
      text_items = std::move(placed->layout.items);
    }
  } else if (const auto* picture = std::get_if<PictureContent>(&node.content)) {
    auto drawn = render_picture_if_present(media, fill_shape, picture->fill, diagnostics);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    if (*drawn) items.push_back(std::move(**drawn));
  } else if (const auto* table = std::get_if<TableInput>(&node.content)) {
    auto drawn = draw_table(*table, fonts, slide_number, directions, diagnostics);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    attach_bullet_pictures(*drawn, media, diagnostics);
    for (auto& item : *drawn) items.push_back(std::move(item));
  } else if (const auto* group = std::get_if<GroupItem>(&node.content)) {
    items.emplace_back(copy_group(*group));
  }

  // Paths, at most two line ends, then the text.
  items.reserve(items.size() + geometry.size() + 2 + text_items.size());
  // Per-path paints count only when there is exactly one for each drawn path. On a mismatch the
  // span is empty and every path takes the node's fill and line, so paints[i] stays in range.
  const std::span<const scene::PathPaint> paints =
      own_paths && node.path_paints.size() == geometry.size() ? std::span(node.path_paints)
                                                             : std::span<const scene::PathPaint>();
  for (size_t i = 0; i < geometry.size(); ++i) {
    scene::PathItem item;
    item.path = geometry[i];
    item.fill = node.fill;
    item.stroke = line;
    if (!paints.empty()) {
      if (item.fill) item.fill = scene::path_fill_paint(*item.fill, paints[i].fill);
      if (!paints[i].stroke) item.stroke.reset();
      // A path whose own settings leave it neither fill nor stroke is dropped.
      if (!item.fill && !item.stroke) continue;
    }
    items.emplace_back(std::move(item));
  }
  if (node.line && (node.line_ends.head || node.line_ends.tail)) {
    // The ends sit on the outline that is drawn, not on a fill behind it.
    std::vector<dml::ScenePath> stroked;
    for (size_t i = 0; i < paints.size(); ++i)
      if (paints[i].stroke) stroked.push_back(geometry[i]);
    // Of three paths with only the second stroked, both ends sit on the second. Without per-path
    // paints stroked is empty, so the whole geometry is used.
    const PathEnds ends = path_end_anchors(paints.empty() ? geometry : stroked);
    auto add_end = [&](const std::optional<LineEndShape>& end,
                       const std::optional<EndAnchor>& anchor) {
      if (!end || !anchor) return;
      auto outline = line_end_outline(*end, *anchor, node.line->width);
      if (!outline) return;
      scene::PathItem item;
      item.path = std::move(*outline);
      item.fill = node.line->paint;
      items.emplace_back(std::move(item));
    };
    add_end(node.line_ends.head, ends.head);
    add_end(node.line_ends.tail, ends.tail);
  }
  for (auto& item : text_items) items.push_back(std::move(item));

  GroupItem element;
  if (node.shadow) element.shadows.push_back(*node.shadow);
  // Shadow and transform belong to the group, so they apply to picture, paths and text together.
  element.children = std::move(items);
  element.transform = shape_transform(node.placement);
  return element;
}

}  // namespace quarn::render
