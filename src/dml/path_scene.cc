/*
 * Measures an outline by its segment points and builds rectangles as closed outlines.
 */
#include "dml/path_scene.hh"

#include <algorithm>
#include <cmath>

namespace quarn::dml {

PathPointBounds path_point_bounds(const ScenePath& path) {
  // Inverted infinities let the first point replace each bound, whatever its sign.
  PathPointBounds b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const ScenePathSegment& s : path.segments) {
    for (std::size_t i = 0; i < segment_point_count(s); ++i) {
      // The running bound is the first argument, so a NaN coordinate, which compares false, leaves
      // it unchanged.
      b.x0 = std::min(b.x0, s.points[i].x);
      b.y0 = std::min(b.y0, s.points[i].y);
      b.x1 = std::max(b.x1, s.points[i].x);
      b.y1 = std::max(b.y1, s.points[i].y);
    }
  }
  return b;
}

ScenePath rectangle_path(double x, double y, double width, double height) {
  ScenePath path;
  path.segments = {
      ScenePathSegment::move_to({x, y}),
      ScenePathSegment::line_to({x + width, y}),
      ScenePathSegment::line_to({x + width, y + height}),
      ScenePathSegment::line_to({x, y + height}),
      ScenePathSegment::close(),
  };
  return path;
}

}  // namespace quarn::dml
