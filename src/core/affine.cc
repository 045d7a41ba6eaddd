/*
 * Builds, chains and inverts the affine maps that place shapes and nested groups on a page, and
 * derives a transform record from two end points. A record's flips and rotation become a linear
 * part, and a translation is then chosen so that the centre of the frame stays where it is. Group
 * maps also scale the child box into the group's frame and are composed from the innermost group
 * outwards. Records or numbers that give no usable map yield an empty optional, an identity or an
 * error, depending on the function.
 */
#include "core/affine.hh"

#include <cmath>
#include <limits>

namespace quarn::core {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
// The largest int64_t has no exact double and would round up to this value, so the upper bound in
// to_emu excludes it while the lower bound, which is exact, is allowed.
constexpr double kTwoTo63 = 9223372036854775808.0;

struct Frame {
  double x, y, cx, cy;
};

// The flip-then-rotate linear part of a transform record.
Affine2D linear_part(const dml::Transform2D& xfrm) {
  // Rotation is stored in 60000ths of a degree: 5400000 is 90 degrees. With y pointing down, a
  // positive angle turns clockwise.
  double theta = static_cast<double>(xfrm.rot) / 60000.0 * kRadiansPerDegree;
  double sx = xfrm.flip_h ? -1.0 : 1.0;
  double sy = xfrm.flip_v ? -1.0 : 1.0;
  double cos_t = std::cos(theta);
  double sin_t = std::sin(theta);
  return Affine2D{sx * cos_t, sx * sin_t, -sy * sin_t, sy * cos_t, 0, 0};
}

std::optional<Frame> frame_of(const dml::Transform2D& xfrm) {
  if (!xfrm.off || !xfrm.ext) return std::nullopt;
  return Frame{static_cast<double>(xfrm.off->x), static_cast<double>(xfrm.off->y),
               static_cast<double>(xfrm.ext->cx), static_cast<double>(xfrm.ext->cy)};
}

// Rounds half away from zero into an EMU; nothing when not finite or out of
// the signed 64-bit range.
std::optional<int64_t> to_emu(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  double r = std::round(value);
  // This test has to come before the cast, since converting an out of range double to an integer
  // is undefined.
  if (r < -kTwoTo63 || r >= kTwoTo63) return std::nullopt;
  return static_cast<int64_t>(r);
}

}  // namespace

// The inner translation passes through this map's linear part before e and f are added, so order
// matters: doubling after a shift by 3 shifts by 6, while shifting after doubling shifts by 3.
Affine2D Affine2D::compose(const Affine2D& in) const {
  return Affine2D{a * in.a + c * in.b,     b * in.a + d * in.b,     a * in.c + c * in.d,
                  b * in.c + d * in.d,     a * in.e + c * in.f + e, b * in.e + d * in.f + f};
}

std::optional<Affine2D> shape_transform(const dml::Transform2D& xfrm) {
  auto fr = frame_of(xfrm);
  if (!fr) return std::nullopt;
  Affine2D m = linear_part(xfrm);
  // Translation M·(x, y) + C − M·C, C the centre.
  double cx = fr->x + fr->cx / 2, cy = fr->y + fr->cy / 2;
  PointF mo = m.apply({fr->x, fr->y});
  PointF mc = m.apply({cx, cy});
  // For an offset of (100, 200), an extent of 40 by 20 and a quarter turn, the centre is (120,
  // 210) and the translation becomes (130, 190). The frame's own corner (0, 0) lands there, at the
  // top right of the turned box.
  m.e = mo.x + cx - mc.x;
  m.f = mo.y + cy - mc.y;
  return m;
}

Affine2D group_child_transform(const dml::Transform2D& xfrm) {
  auto fr = frame_of(xfrm);
  if (!fr) return Affine2D{};
  double kx = 1, ky = 1;
  if (xfrm.ch_ext && xfrm.ch_ext->cx != 0) kx = fr->cx / static_cast<double>(xfrm.ch_ext->cx);
  if (xfrm.ch_ext && xfrm.ch_ext->cy != 0) ky = fr->cy / static_cast<double>(xfrm.ch_ext->cy);
  double ux = xfrm.ch_off ? static_cast<double>(xfrm.ch_off->x) : fr->x;
  double uy = xfrm.ch_off ? static_cast<double>(xfrm.ch_off->y) : fr->y;
  Affine2D m = linear_part(xfrm);
  double cx = fr->x + fr->cx / 2, cy = fr->y + fr->cy / 2;
  // A child point p maps to M·(offset + k·(p − u)) + C − M·C, and this is the constant part of its
  // first term. A child box of 200 by 100 at the origin, in an unturned group of 100 by 50 at (50,
  // 50), scales by 0.5 and sends (200, 100) to (150, 100).
  PointF mt = m.apply({fr->x - kx * ux, fr->y - ky * uy});
  PointF mc = m.apply({cx, cy});
  Affine2D out{m.a * kx, m.b * kx, m.c * ky, m.d * ky, 0, 0};
  out.e = mt.x + cx - mc.x;
  out.f = mt.y + cy - mc.y;
  return out;
}

std::optional<Affine2D> group_path_transforms(const std::vector<pml::ShapeElement>& shapes,
                                              const IndexPath& path) {
  std::vector<Affine2D> maps;
  maps.reserve(path.size());
  const std::vector<pml::ShapeElement>* list = &shapes;
  for (uint64_t index : path) {
    if (index >= list->size()) return std::nullopt;
    const pml::GroupShape* group = (*list)[index].group();
    if (group == nullptr || !group->group_properties.xfrm) return std::nullopt;
    const dml::Transform2D& xfrm = *group->group_properties.xfrm;
    // Stricter than group_child_transform, which would fall back to a scale of 1 for a missing or
    // zero child extent.
    if (!xfrm.ch_ext || xfrm.ch_ext->cx < 1 || xfrm.ch_ext->cy < 1) return std::nullopt;
    maps.push_back(group_child_transform(xfrm));
    list = &group->children;
  }
  // From the innermost group outwards.
  Affine2D result;
  for (auto it = maps.rbegin(); it != maps.rend(); ++it) result = it->compose(result);
  return result;
}

PointF apply_affine_pair(const std::pair<Affine2D, Affine2D>& outer_inner, PointF p) {
  return outer_inner.first.apply(outer_inner.second.apply(p));
}

std::optional<Affine2D> invert_affine(const Affine2D& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  double det = m.a * m.d - m.c * m.b;
  // The threshold is absolute, so a map that shrinks both axes to 1e-9 has a determinant of 1e-18
  // and is refused, although it is not singular.
  if (!std::isfinite(det) || std::fabs(det) < std::numeric_limits<double>::epsilon()) {
    return std::nullopt;
  }
  Affine2D inv{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
  // Works only while the inverse still has a zero translation: its linear part is applied to (e,
  // f) and the result negated.
  PointF t = inv.apply({m.e, m.f});
  inv.e = -t.x;
  inv.f = -t.y;
  return inv;
}

std::optional<std::pair<PointF, PointF>> transform_end_points(const dml::Transform2D& xfrm) {
  auto m = shape_transform(xfrm);
  if (!m) return std::nullopt;
  return std::pair{m->apply({0, 0}),
                   m->apply({static_cast<double>(xfrm.ext->cx), static_cast<double>(xfrm.ext->cy)})};
}

Result<void> set_transform_from_points(std::optional<dml::Transform2D>& slot, PointF p1, PointF p2) {
  auto x = to_emu(std::min(p1.x, p2.x));
  auto y = to_emu(std::min(p1.y, p2.y));
  auto cx = to_emu(std::fabs(p1.x - p2.x));
  auto cy = to_emu(std::fabs(p1.y - p2.y));
  // NaN compares false with everything, so min() alone may hide one.
  bool finite = std::isfinite(p1.x) && std::isfinite(p1.y) && std::isfinite(p2.x) &&
                std::isfinite(p2.y);
  if (!finite || !x || !y || !cx || !cy) {
    return std::unexpected(
        PresentationError::shape_mutation("shape geometry", "nonfinite or out of range EMU"));
  }
  // The slot is touched only after the checks have passed. Points (300, 100) and (100, 250) give
  // offset (100, 100), extent 200 by 150 and a horizontal flip, from which transform_end_points
  // returns the same two points in the same order.
  if (!slot) slot.emplace();
  slot->off = dml::Point2D{*x, *y};
  slot->ext = dml::Size2D{*cx, *cy};
  slot->rot = 0;
  slot->flip_h = p1.x > p2.x;
  slot->flip_v = p1.y > p2.y;
  return {};
}

}  // namespace quarn::core
