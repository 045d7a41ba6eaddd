// The outline that paints a fill or clips: move, line, cubic-curve and
// close segments with a fill rule. Geometry evaluation produces them; the
// renderer and both back-ends draw them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quarn::dml {

struct ScenePoint {
  double x = 0;
  double y = 0;

  bool operator==(const ScenePoint&) const = default;
};

enum class ScenePathSegmentKind : uint8_t { MoveTo = 0, LineTo = 1, CubicTo = 2, Close = 3 };

// MoveTo and LineTo use points[0]; CubicTo uses all three (first control
// point, second control point, end point); Close none. Unused points are 0.
struct ScenePathSegment {
  ScenePathSegmentKind kind = ScenePathSegmentKind::Close;
  std::array<ScenePoint, 3> points{};

  static ScenePathSegment move_to(ScenePoint p) { return {ScenePathSegmentKind::MoveTo, {p}}; }
  static ScenePathSegment line_to(ScenePoint p) { return {ScenePathSegmentKind::LineTo, {p}}; }
  static ScenePathSegment cubic_to(ScenePoint c1, ScenePoint c2, ScenePoint end) {
    return {ScenePathSegmentKind::CubicTo, {c1, c2, end}};
  }
  static ScenePathSegment close() { return {}; }

  bool operator==(const ScenePathSegment&) const = default;
};

enum class FillRule : uint8_t { NonZero = 0, EvenOdd = 1 };

struct ScenePath {
  std::vector<ScenePathSegment> segments;
  FillRule fill_rule = FillRule::NonZero;

  bool operator==(const ScenePath&) const = default;
};

// The points a segment uses: three for a cubic, none for a close, else one.
[[nodiscard]] inline std::size_t segment_point_count(const ScenePathSegment& segment) {
  switch (segment.kind) {
    case ScenePathSegmentKind::CubicTo: return 3;
    case ScenePathSegmentKind::Close: return 0;
    default: return 1;
  }
}

// The least and greatest x and y of a path's points, control points
// included; a path without points gives x0 and y0 +infinity, x1 and y1
// -infinity.
struct PathPointBounds {
  double x0, y0, x1, y1;
};
[[nodiscard]] PathPointBounds path_point_bounds(const ScenePath& path);

// Move to (x, y), lines around the rectangle, close; nonzero. No checks:
// negative or non-finite values pass through.
ScenePath rectangle_path(double x, double y, double width, double height);

}  // namespace quarn::dml
