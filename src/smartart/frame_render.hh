#pragma once
// SmartArt frames turned into ordinary shapes before a page is resolved:
// each diagram frame of a shape tree is replaced in place by the group the
// engine draws, or by the diagram's stored drawing, or by a labelled
// placeholder; a frame nothing can replace stays as it is. Every frame not
// drawn natively leaves one diagnostic line. Nothing here fails.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pml/shape_element.hh"
#include "smartart/emission.hh"
#include "smartart/frame_geometry.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart {

struct SmartArtRenderOutcome {
  std::vector<std::string> diagnostics;
  // Shape id of each direct child of a replacing group -> its frame's
  // rectangle in points, in the group's child space (where the child's own
  // offset lies).
  std::unordered_map<uint32_t, FrameRect> clips;
};

void render_smartart_frame(std::vector<pml::ShapeElement>& shapes, const SmartArtMap& map,
                           ShapeIdAllocator& allocator, SmartArtRenderOutcome& outcome);

[[nodiscard]] std::expected<pml::ShapeElement, std::string> write_smartart_placeholder_shape(
    const dml::Transform2D& frame, uint32_t id, std::string_view name, ShapeIdAllocator& allocator);
// The stored drawing as a group in the frame's place, its direct children
// given fresh ids.
[[nodiscard]] std::expected<pml::ShapeElement, std::string> write_stored_drawing_shape(
    const pml::GroupShape& drawing, const dml::Transform2D& frame, uint32_t id, std::string_view name,
    ShapeIdAllocator& allocator);

void record_smartart_clips(const std::vector<pml::ShapeElement>& children, const FrameRect& frame,
                           SmartArtRenderOutcome& outcome);

}  // namespace quarn::smartart
