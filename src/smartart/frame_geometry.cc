/*
 * Turns a frame's offset and extent from EMU into points for layout, and turns laid-out points and
 * degrees back into the integers DrawingML stores. A replacing group gets the frame's transform
 * directly in EMU, with no detour through points. Both entry points that take a frame refuse one
 * without offset or extent before reading either.
 */
#include "smartart/frame_geometry.hh"

#include <cmath>
#include <limits>

namespace quarn::smartart {

namespace {

constexpr double kEmuPerPoint = 12700.0;

std::optional<std::string> missing_placement(const dml::Transform2D& frame) {
  if (!frame.off) return "SmartArt frame has no offset";
  if (!frame.ext) return "SmartArt frame has no extent";
  return std::nullopt;
}

}  // namespace

std::expected<FrameRect, std::string> smartart_frame_bounds(const dml::Transform2D& frame) {
  if (auto missing = missing_placement(frame)) return std::unexpected(*missing);
  const FrameRect r{double(frame.off->x) / kEmuPerPoint, double(frame.off->y) / kEmuPerPoint,
                    double(frame.ext->cx) / kEmuPerPoint, double(frame.ext->cy) / kEmuPerPoint};
  const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
  if (!finite || !(r.width > 0) || !(r.height > 0))
    return std::unexpected("SmartArt frame has non-finite or empty bounds");
  return r;
}

std::optional<std::string> smartart_group_transform(pml::GroupShape& group, const dml::Transform2D& frame) {
  if (auto missing = missing_placement(frame)) return missing;
  // An existing transform is reused and overwritten field by field; otherwise an empty one is
  // created in place.
  dml::Transform2D& xfrm = group.group_properties.xfrm ? *group.group_properties.xfrm
                                                       : group.group_properties.xfrm.emplace();
  xfrm.off = frame.off;
  xfrm.ext = frame.ext;
  // Child space equal to the group's own rectangle means no shift or scale, so children keep slide
  // coordinates.
  xfrm.ch_off = frame.off;
  xfrm.ch_ext = frame.ext;
  xfrm.rot = frame.rot;
  xfrm.flip_h = frame.flip_h;
  xfrm.flip_v = frame.flip_v;
  return std::nullopt;
}

int64_t points_to_emu(double points) {
  if (std::isnan(points)) return 0;
  const double emu = std::round(points * kEmuPerPoint);  // halves away from zero
  // 2^63 is the first double past the range; everything below it converts.
  if (emu >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // Strictly less, because -2^63 itself fits the type and converts exactly.
  if (emu < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(emu);
}

int32_t degrees_to_rotation(double degrees) {
  if (std::isnan(degrees)) return 0;
  const double v = degrees * 60000.0;
  // Clamped before the cast, which would be undefined out of range; 45 degrees gives 2700000.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);  // truncates toward zero
}

}  // namespace quarn::smartart
