#pragma once
// The geometry a SmartArt frame shares with what is drawn for it: its
// rectangle in points, the transform of a group that replaces it, and the
// unit conversions of laid-out plans.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "dml/transform.hh"
#include "pml/shape_element.hh"

namespace quarn::smartart {

struct FrameRect {
  double x = 0, y = 0, width = 0, height = 0;  // points
};

// From the frame's offset and extent; refused without either, or when not
// finite with a positive size.
[[nodiscard]] std::expected<FrameRect, std::string> smartart_frame_bounds(const dml::Transform2D& frame);
// Places a replacing group where the frame stands: offset, extent and child
// space all the frame's, its rotation and flips copied.
[[nodiscard]] std::optional<std::string> smartart_group_transform(pml::GroupShape& group,
                                                                  const dml::Transform2D& frame);

// Points to EMU: x 12700, halves away from zero, clamped to 64 bits, NaN 0.
[[nodiscard]] int64_t points_to_emu(double points);
// Degrees to 60000ths: clamped to 32 bits, truncated toward zero, NaN 0.
[[nodiscard]] int32_t degrees_to_rotation(double degrees);

}  // namespace quarn::smartart
