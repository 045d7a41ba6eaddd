// Where a resolved shape sits on the page, and the filled outlines drawn
// at the ends of an open stroked path.
#pragma once

#include <cstdint>
#include <optional>

#include "dml/path_scene.hh"
#include "scene/display_list.hh"

namespace quarn::render {

// A shape's box as the page scene resolves it: offset and size in points,
// clockwise rotation in degrees, flips, and the enclosing groups' map.
struct ShapePlacement {
  double x = 0, y = 0, width = 0, height = 0;
  double rotation = 0;
  bool flip_h = false;
  bool flip_v = false;
  scene::ItemTransform parent;
};

// Box to page: flip within the box, turn about its centre, move by the
// offset, then the parent map.
[[nodiscard]] scene::ItemTransform shape_transform(const ShapePlacement& shape);

// The kind codes of a line end; width and length codes are 0 small,
// 1 medium, 2 large.
enum class LineEndKind : uint8_t { Triangle = 0, Stealth = 1, Diamond = 2, Oval = 3, Arrow = 4 };
using LineEndShape = scene::SceneLineEnd;

// The end point of the path and the unit direction pointing out of it.
struct EndAnchor {
  dml::ScenePoint tip;
  dml::ScenePoint dir;
};

// The end's closed outline, or nothing for an unusable line width or a
// result that is not finite.
[[nodiscard]] std::optional<dml::ScenePath> line_end_outline(const LineEndShape& end,
                                                             const EndAnchor& anchor,
                                                             double line_width);

}  // namespace quarn::render
