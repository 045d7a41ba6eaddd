#include "render/shape_transform.hh"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quarn::render {

using dml::ScenePath;
using dml::ScenePathSegment;
using dml::ScenePoint;

scene::ItemTransform shape_transform(const ShapePlacement& s) {
  const double fx = s.flip_h ? -1 : 1;
  const double fy = s.flip_v ? -1 : 1;
  const scene::ItemTransform flip{fx, 0, 0, fy, s.flip_h ? s.width : 0, s.flip_v ? s.height : 0};
  const double theta = s.rotation * std::numbers::pi / 180;
  const double c = std::cos(theta);
  const double n = std::sin(theta);
  const double cx = s.width / 2;
  const double cy = s.height / 2;
  // Turn about the centre: p -> R(p - c) + c.
  const scene::ItemTransform turn{c, n, -n, c, cx - c * cx + n * cy, cy - n * cx - c * cy};
  const scene::ItemTransform move{1, 0, 0, 1, s.x, s.y};
  return s.parent.then_inner(move.then_inner(turn.then_inner(flip)));
}

namespace {

double size_factor(uint8_t code) {
  switch (code) {
    case 0: return 2.0;
    case 2: return 5.0;
    default: return 3.0;
  }
}

bool finite(const ScenePath& path) {
  return std::ranges::all_of(path.segments, [](const ScenePathSegment& s) {
    return std::ranges::all_of(s.points, [](ScenePoint p) {
      return std::isfinite(p.x) && std::isfinite(p.y);
    });
  });
}

ScenePath polygon(const std::vector<ScenePoint>& points) {
  ScenePath path;
  path.segments.push_back(ScenePathSegment::move_to(points.front()));
  for (size_t i = 1; i < points.size(); ++i) {
    path.segments.push_back(ScenePathSegment::line_to(points[i]));
  }
  path.segments.push_back(ScenePathSegment::close());
  return path;
}

}  // namespace

std::optional<ScenePath> line_end_outline(const LineEndShape& end, const EndAnchor& anchor,
                                          double line_width) {
  if (!std::isfinite(line_width) || !(line_width > 0)) return std::nullopt;
  // A line thinner than 2 points takes the heads of a 2-point line: sized by
  // a hairline's width they would be a pixel or two, too small to be seen.
  // The chevron's stroke stays as thin as the line.
  const double base = std::fmax(line_width, 2.0);
  const double w = size_factor(end.width) * base;
  const double l = size_factor(end.length) * base;
  const double half = w / 2;
  const ScenePoint tip = anchor.tip;
  const ScenePoint d = anchor.dir;
  const ScenePoint normal{-d.y, d.x};
  // back by s along the line, then s2 along the left normal
  auto at = [&](double back, double side) {
    return ScenePoint{tip.x - back * d.x + side * normal.x, tip.y - back * d.y + side * normal.y};
  };
  ScenePath path;
  switch (static_cast<LineEndKind>(end.kind)) {
    case LineEndKind::Triangle:
      path = polygon({tip, at(l, half), at(l, -half)});
      break;
    case LineEndKind::Stealth:
      path = polygon({tip, at(l, half), at(l / 2, 0), at(l, -half)});
      break;
    case LineEndKind::Diamond:
      path = polygon({tip, at(l / 2, half), at(l, 0), at(l / 2, -half)});
      break;
    case LineEndKind::Arrow: {
      // std::fmin keeps a number when one side is NaN.
      const double t = std::fmin(line_width, half);
      path = polygon({tip, at(l, half), at(l, half - t), at(t, 0), at(l, -(half - t)),
                      at(l, -half)});
      break;
    }
    default: {  // oval, and any code past the known kinds
      // Four quarter arcs around the centre l/2 behind the tip, from the tip.
      constexpr double k = 0.5522847498307936;
      const double a = l / 2;
      const double b = half;
      auto e = [&](double u, double v) { return at(a - u, v); };  // u along, v across
      path.segments.push_back(ScenePathSegment::move_to(e(a, 0)));
      path.segments.push_back(ScenePathSegment::cubic_to(e(a, k * b), e(k * a, b), e(0, b)));
      path.segments.push_back(ScenePathSegment::cubic_to(e(-k * a, b), e(-a, k * b), e(-a, 0)));
      path.segments.push_back(
          ScenePathSegment::cubic_to(e(-a, -k * b), e(-k * a, -b), e(0, -b)));
      path.segments.push_back(ScenePathSegment::cubic_to(e(k * a, -b), e(a, -k * b), e(a, 0)));
      path.segments.push_back(ScenePathSegment::close());
      break;
    }
  }
  if (!finite(path)) return std::nullopt;
  return path;
}

}  // namespace quarn::render
