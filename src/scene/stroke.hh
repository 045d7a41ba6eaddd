// The stroke of a path and the outer shadow of a group, as the page scene
// resolves them from the drawing model and the display list carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dml/paint.hh"

namespace quarn::scene {

enum class LineCap : uint8_t { Flat = 0, Round = 1, Square = 2 };
enum class LineJoin : uint8_t { Miter = 0, Round = 1, Bevel = 2 };

struct SceneStroke {
  // Dash and gap lengths in points, alternating from a dash; absent when solid.
  std::optional<std::vector<double>> dashes;
  std::optional<dml::Paint> paint;
  double width = 0;
  LineCap cap = LineCap::Flat;
  LineJoin join = LineJoin::Miter;

  bool operator==(const SceneStroke&) const = default;
};

// Cast by the whole content of its group: the children's alpha, displaced
// and blurred in the group's coordinates.
struct SceneShadow {
  dml::Rgba color;
  double offset_x = 0;
  double offset_y = 0;
  double blur = 0;

  bool operator==(const SceneShadow&) const = default;
};

}  // namespace quarn::scene
