// The unit conversions the scene's builders share: EMU to points, degrees
// to radians.
#pragma once

namespace quarn::scene {

inline constexpr double kEmuPerPoint = 12700.0;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace quarn::scene
