// Group child transforms and the page walk's entries: the affine map from a
// group's child space to its parent, and each walked shape's composed frame
// in a decomposed form the scene can check for shear and singularity.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dml/transform.hh"
#include "pml/shape_element.hh"

namespace quarn::scene {

// x' = xx·x + yx·y + tx, y' = xy·x + yy·y + ty, in points.
struct Affine {
  double xx = 1, xy = 0, yx = 0, yy = 1, tx = 0, ty = 0;
  bool operator==(const Affine&) const = default;
};

// `parent` applied after `child`.
[[nodiscard]] Affine compose(const Affine& parent, const Affine& child);

// Approximation flags of a walk entry.
inline constexpr std::uint8_t kZeroChildWidth = 1;
inline constexpr std::uint8_t kZeroChildHeight = 2;
inline constexpr std::uint8_t kShearedOrSingular = 4;

struct GroupChildTransform {
  Affine map;
  std::uint8_t flags = 0;
};

// Absent unless the group's a:xfrm has off, ext, chOff and chExt.
[[nodiscard]] std::optional<GroupChildTransform> group_child_transform(
    const dml::Transform2D& xfrm);

enum class WalkEntryKind : std::uint8_t { Background = 0, Shape = 1 };

struct PageWalkEntry {
  WalkEntryKind kind = WalkEntryKind::Shape;
  std::uint8_t flags = 0;
  std::uint8_t level = 0;  // 1 master, 2 layout, 3 slide
  double x_scale = 1;
  double y_scale = 1;
  double x_axis[2] = {1, 0};
  double y_axis[2] = {0, 1};
  double translation[2] = {0, 0};
  const pml::ShapeElement* shape = nullptr;
};

void push_walk_entry(std::vector<PageWalkEntry>& walk, std::uint8_t level,
                     const pml::ShapeElement* shape, const Affine& map, std::uint8_t flags);

}  // namespace quarn::scene
