// SmartArt drawings reach beyond their frames; after a page is rendered,
// each frame's render group is clipped to its frame. The records double as
// a check that every bounded shape became one scene node and one item.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hh"
#include "scene/display_list.hh"
#include "scene/group_transform.hh"
#include "scene/layout_context.hh"

namespace quarn::core {

struct ClipPoint {
  double x = 0;
  double y = 0;
};

// The frame table of one part: graphic-frame shape id to clip origin and
// extent in the part's coordinates.
struct SmartArtFrame {
  ClipPoint origin;
  ClipPoint extent;
};
using SmartArtFrames = std::unordered_map<uint32_t, SmartArtFrame>;

struct SmartArtClip {
  bool is_smartart = false;
  ClipPoint origin;
  ClipPoint extent;
};

// Whether a walked source is a bounded shape, one that the page scene must
// resolve into exactly one node: a shape or picture whose (inherited)
// extent is positive, a graphic frame or alternate content whose own is, a
// connector with a non-negative extent not zero in both directions. The
// background and groups never are.
[[nodiscard]] bool is_bounded_source(const scene::LayoutContext& context,
                                     const scene::PageWalkEntry& entry);

// The record of one bounded source: a SmartArt frame when its id is a
// number in its part's table, in the coordinates of the table (those the
// shape's own offset is given in); refused when the enclosing groups'
// scale is zero or not finite.
[[nodiscard]] Result<SmartArtClip> smartart_clip_record(std::string_view shape_id,
                                                        const SmartArtFrames& frames,
                                                        ClipPoint group_scale);

// A scene node's resolved bounds, in the coordinates of its parent group:
// those of its render group before the node's own move.
struct NodeBounds {
  ClipPoint origin;
  ClipPoint size;
};

// Checks the page against its nodes and records and clips every SmartArt
// frame's group (splitting it when it already has another clip).
[[nodiscard]] Result<void> check_rendered_page(std::vector<scene::DisplayItem>& items,
                                               const std::vector<NodeBounds>& nodes,
                                               const std::vector<SmartArtClip>& clips);

}  // namespace quarn::core
