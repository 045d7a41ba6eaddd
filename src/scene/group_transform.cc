/*
 * Turns a group's a:xfrm into an affine map from child space to parent space, and splits a shape's
 * composed map into axis lengths, axis directions and translation. Maps from nested groups are
 * joined with compose, outer map first. Approximations are not errors: they travel as flag bits,
 * from the child transform or the caller into the walk entry. Nothing is kept between calls.
 */
#include "scene/group_transform.hh"
#include "scene/units.hh"

#include <cmath>

namespace quarn::scene {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kPerpendicularTolerance = 1e-9;

}  // namespace

// The child's axes and origin go through the parent's linear part; the parent's translation is
// added to the origin only. Swapping the arguments gives a different map.
Affine compose(const Affine& p, const Affine& c) {
  return Affine{
      p.xx * c.xx + p.yx * c.xy,        p.xy * c.xx + p.yy * c.xy,
      p.xx * c.yx + p.yx * c.yy,        p.xy * c.yx + p.yy * c.yy,
      p.xx * c.tx + p.yx * c.ty + p.tx, p.xy * c.tx + p.yy * c.ty + p.ty,
  };
}

// Scales, then flips, then rotates, all in points. With off 50, ext 200, chOff 10 and chExt 100
// along x, the scale is 2 and tx is 50 - 2 * 10 = 30, so child x 10 lands on 50.
std::optional<GroupChildTransform> group_child_transform(const dml::Transform2D& xfrm) {
  if (!xfrm.off || !xfrm.ext || !xfrm.ch_off || !xfrm.ch_ext) return std::nullopt;
  GroupChildTransform out;
  double sx = 1, sy = 1;
  // A zero child extent would divide by zero, so that axis keeps scale 1 and the flag records it.
  if (xfrm.ch_ext->cx == 0) {
    out.flags |= kZeroChildWidth;
  } else {
    sx = static_cast<double>(xfrm.ext->cx) / static_cast<double>(xfrm.ch_ext->cx);
  }
  if (xfrm.ch_ext->cy == 0) {
    out.flags |= kZeroChildHeight;
  } else {
    sy = static_cast<double>(xfrm.ext->cy) / static_cast<double>(xfrm.ch_ext->cy);
  }
  const double ox = xfrm.off->x / kEmuPerPoint, oy = xfrm.off->y / kEmuPerPoint;
  const double cx = xfrm.ch_off->x / kEmuPerPoint, cy = xfrm.ch_off->y / kEmuPerPoint;
  const double w = xfrm.ext->cx / kEmuPerPoint, h = xfrm.ext->cy / kEmuPerPoint;
  Affine m{sx, 0, 0, sy, ox - sx * cx, oy - sy * cy};
  const double centre_x = ox + w / 2, centre_y = oy + h / 2;
  // Mirrors the output about the box's centre, x' = 2 * centre - x, hence the negated row and the
  // new translation.
  if (xfrm.flip_h) {
    m.xx = -m.xx;
    m.yx = -m.yx;
    m.tx = 2 * centre_x - m.tx;
  }
  if (xfrm.flip_v) {
    m.xy = -m.xy;
    m.yy = -m.yy;
    m.ty = 2 * centre_y - m.ty;
  }
  // Angles are in 60000ths of a degree, so 5400000 is 90 degrees and takes the x axis onto the y
  // axis.
  if (xfrm.rot != 0) {
    const double theta = xfrm.rot / 60000.0 * kRadiansPerDegree;
    const double c = std::cos(theta), s = std::sin(theta);
    const Affine r{c, s, -s, c, 0, 0};
    Affine rotated = compose(r, m);
    // Rotation about the centre: t' = R·t + centre − R·centre.
    rotated.tx += centre_x - (c * centre_x - s * centre_y);
    rotated.ty += centre_y - (s * centre_x + c * centre_y);
    m = rotated;
  }
  out.map = m;
  return out;
}

void push_walk_entry(std::vector<PageWalkEntry>& walk, std::uint8_t level,
                     const pml::ShapeElement* shape, const Affine& map, std::uint8_t flags) {
  PageWalkEntry e;
  e.kind = WalkEntryKind::Shape;
  e.level = level;
  e.shape = shape;
  const double xs = std::hypot(map.xx, map.xy);
  const double ys = std::hypot(map.yx, map.yy);
  const bool finite = std::isfinite(map.xx) && std::isfinite(map.xy) && std::isfinite(map.yx) &&
                      std::isfinite(map.yy) && std::isfinite(map.tx) && std::isfinite(map.ty) &&
                      std::isfinite(xs) && std::isfinite(ys);
  // A sheared map still keeps the lengths of its axes as scales: its shapes
  // then have their extents scaled and only sheared, while line widths and
  // text sizes stay in points instead of growing with the child units
  // (a group in 576-per-inch units would draw a 4-point line 1440 times too
  // wide).
  const bool scalable = finite && xs > kEpsilon && ys > kEpsilon;
  if (scalable) {
    // The cosine of the angle between the axes: (1, 0) and (1, 1) give about 0.71, which is
    // flagged.
    const bool perpendicular =
        std::fabs(map.xx * map.yx + map.xy * map.yy) / (xs * ys) <= kPerpendicularTolerance;
    if (!perpendicular) flags |= kShearedOrSingular;
    e.x_scale = xs;
    e.y_scale = ys;
    e.x_axis[0] = map.xx / xs;
    e.x_axis[1] = map.xy / xs;
    e.y_axis[0] = map.yx / ys;
    e.y_axis[1] = map.yy / ys;
  } else {
    // Dividing by such lengths is unusable, so the raw axes are stored and both scales stay 1.
    flags |= kShearedOrSingular;
    e.x_axis[0] = map.xx;
    e.x_axis[1] = map.xy;
    e.y_axis[0] = map.yx;
    e.y_axis[1] = map.yy;
  }
  e.flags = flags;
  e.translation[0] = map.tx;
  e.translation[1] = map.ty;
  walk.push_back(e);
}

}  // namespace quarn::scene
