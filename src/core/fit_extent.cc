#include "core/fit_extent.hh"

#include <algorithm>

#include "core/limits.hh"
#include "scene/geometry.hh"

namespace quarn::core {

render::TextRect outline_text_rect(const dml::Geometry& outline, double width, double height,
                                   const std::array<double, 2>& own_space) {
  if (auto r = scene::geometry_text_rectangle(outline, width, height, own_space)) {
    return {(*r)[0], (*r)[1], (*r)[2], (*r)[3]};
  }
  return {0, 0, width, height};
}

std::optional<int64_t> least_extent_with_room(const std::function<double(int64_t)>& room, double needed,
                                              int64_t estimate) {
  // A NaN room is never enough.
  const auto enough = [&](int64_t extent) { return room(extent) >= needed; };
  int64_t hi = std::clamp<int64_t>(estimate, 1, kMaxCoordinate);
  int64_t lo = 0;  // an extent known to be too small; 0 stands below every extent
  if (enough(hi)) {
    // Down from the estimate by growing steps: a good estimate is one
    // extent above one too small.
    for (int64_t step = 1;; step *= 2) {
      const int64_t probe = hi - step;
      if (probe < 1) break;
      if (!enough(probe)) {
        lo = probe;
        break;
      }
      hi = probe;
    }
  } else {
    lo = hi;
    for (int64_t step = std::max<int64_t>(hi, 1);; step *= 2) {
      if (lo >= kMaxCoordinate) return std::nullopt;
      const int64_t probe = kMaxCoordinate - lo <= step ? kMaxCoordinate : lo + step;
      if (enough(probe)) {
        hi = probe;
        break;
      }
      lo = probe;
    }
  }
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    (enough(mid) ? hi : lo) = mid;
  }
  return hi;
}

}  // namespace quarn::core
