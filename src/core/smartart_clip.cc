/*
 * Works out which shapes of a page belong to a SmartArt frame and clips their render groups to it.
 * is_bounded_source picks the sources that count, smartart_clip_record looks a shape's id up in
 * its part's frame table, and check_rendered_page applies the records once the page is rendered.
 * Records, node bounds and the trailing display items are matched by position alone, so their
 * order must not change between these steps.
 */
#include "core/smartart_clip.hh"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "scene/shape_content.hh"

namespace quarn::core {

namespace {

PresentationError render_error(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

bool finite(ClipPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool positive(ClipPoint p) { return p.x > 0 && p.y > 0; }

}  // namespace

bool is_bounded_source(const scene::LayoutContext& context, const scene::PageWalkEntry& entry) {
  if (entry.kind != scene::WalkEntryKind::Shape || entry.shape == nullptr) return false;
  const pml::ShapeElement& element = *entry.shape;
  using Kind = pml::ShapeElement::Kind;
  if (element.kind() == Kind::Group) return false;
  // A hidden picture is not counted, even when it has a valid extent.
  if (element.kind() == Kind::Pic && pml::shape_is_hidden(*element.pic())) return false;
  const auto transform = scene::element_transform(context, element);
  if (!transform || !transform->ext) return false;
  const int64_t cx = transform->ext->cx;
  const int64_t cy = transform->ext->cy;
  // A shape that may be flat needs length in one direction only: 500 by 0 counts, while 0 by 0 or
  // a negative side does not. Other shapes need both sides positive.
  if (scene::may_be_flat(element)) return cx >= 0 && cy >= 0 && (cx > 0 || cy > 0);
  return cx > 0 && cy > 0;
}

Result<SmartArtClip> smartart_clip_record(std::string_view shape_id, const SmartArtFrames& frames,
                                          ClipPoint group_scale) {
  uint32_t id = 0;
  const auto [end, ec] = std::from_chars(shape_id.data(), shape_id.data() + shape_id.size(), id);
  // The whole id must be a number that fits uint32_t: "12a" stops early and "4294967296"
  // overflows. Both give a record that is not SmartArt, not an error.
  if (ec != std::errc() || end != shape_id.data() + shape_id.size() || shape_id.empty()) {
    return SmartArtClip{};
  }
  const auto found = frames.find(id);
  if (found == frames.end()) return SmartArtClip{};
  const SmartArtFrame& frame = found->second;
  // The frame and the shape share the drawing's coordinates, which the
  // shape's render group keeps (scaled and moved by the enclosing groups):
  // the clip needs no scaling of its own, only a scale that can be drawn.
  SmartArtClip clip{true, frame.origin, frame.extent};
  // A mirrored group has a negative scale, hence fabs: -1 is accepted and 0 is refused. Finiteness
  // is tested separately because infinity would pass as positive.
  if (!finite(group_scale) || !positive({std::fabs(group_scale.x), std::fabs(group_scale.y)}) ||
      !finite(clip.origin) || !finite(clip.extent) || !positive(clip.extent)) {
    return std::unexpected(render_error("SmartArt parent group has invalid clip scale"));
  }
  return clip;
}

Result<void> check_rendered_page(std::vector<scene::DisplayItem>& items,
                                 const std::vector<NodeBounds>& nodes,
                                 const std::vector<SmartArtClip>& clips) {
  if (clips.size() != nodes.size()) {
    return std::unexpected(render_error("SmartArt clip count " + std::to_string(clips.size()) +
                                        ", resolved shape count " + std::to_string(nodes.size())));
  }
  if (items.size() < nodes.size()) {
    return std::unexpected(render_error("rendered page dropped resolved shapes"));
  }
  // Nodes own the items at the end of the list: with 5 items and 3 nodes, node 0 owns item 2, and
  // items 0 and 1 are left alone.
  const size_t first = items.size() - nodes.size();
  for (size_t i = 0; i < clips.size(); ++i) {
    const SmartArtClip& clip = clips[i];
    if (!clip.is_smartart) continue;
    const NodeBounds& node = nodes[i];
    // The clip path is drawn inside the node's group, so the frame's corner is taken relative to
    // the node: a frame at x 100 and a node at x 120 give -20.
    const ClipPoint corner{clip.origin.x - node.origin.x, clip.origin.y - node.origin.y};
    if (!finite(corner) || !finite(clip.extent) || !finite(node.origin) || !finite(node.size) ||
        !positive(clip.extent) || !positive(node.size)) {
      return std::unexpected(render_error("SmartArt clip has invalid resolved geometry"));
    }
    auto* group = std::get_if<scene::GroupItem>(&items[first + i]);
    if (group == nullptr) {
      return std::unexpected(
          render_error("SmartArt resolved shape did not lower to a render group"));
    }
    dml::ScenePath frame = dml::rectangle_path(corner.x, corner.y, clip.extent.x, clip.extent.y);
    if (!group->clip) {
      group->clip = std::move(frame);
    } else if (*group->clip != frame) {
      // The drawing keeps its own clip inside; the frame clips around it.
      scene::GroupItem inner;
      inner.children = std::move(group->children);
      inner.clip = std::move(group->clip);
      // A moved-from vector has no promised content, so it is cleared before the inner group
      // becomes the only child.
      group->children.clear();
      group->children.emplace_back(std::move(inner));
      group->clip = std::move(frame);
    }
  }
  return {};
}

}  // namespace quarn::core
