// Lines, arrowheads and shadows in the renderer's units: a DrawingML line
// as a stroke (paint, width, dashes, cap, join in points), its line ends as
// small codes, an outer shadow as colour, offset and blur.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "dml/effect.hh"
#include "dml/line.hh"
#include "dml/paint.hh"
#include "scene/error.hh"
#include "scene/layout_context.hh"

namespace quarn::scene {

struct SceneStroke {
  std::optional<std::vector<double>> dashes;  // points, dash and gap alternating
  std::optional<dml::Paint> paint;
  double width = 1.0;
  std::uint8_t cap = 0;   // 0 flat, 1 round, 2 square
  std::uint8_t join = 0;  // 0 miter, 1 round, 2 bevel
  // How far a miter join may reach, in half widths: the line's own limit,
  // kept within 1 to 10; 10 when it gives none.
  double miter_limit = kDefaultMiterLimit;
  static constexpr double kDefaultMiterLimit = 10;
  // The limit as the outputs draw it: the default where the stroke's own
  // is not a number from 1 to 10.
  [[nodiscard]] double usable_miter_limit() const {
    return miter_limit >= 1 && miter_limit <= kDefaultMiterLimit ? miter_limit : kDefaultMiterLimit;
  }
  bool operator==(const SceneStroke&) const = default;
};

struct SceneLineEnd {
  std::uint8_t kind = 0;    // 0 triangle, 1 stealth, 2 diamond, 3 oval, 4 arrow
  std::uint8_t width = 1;   // 0 small, 1 medium, 2 large
  std::uint8_t length = 1;  // 0 small, 1 medium, 2 large
  bool operator==(const SceneLineEnd&) const = default;
};

struct SceneLineEnds {
  std::optional<SceneLineEnd> head;
  std::optional<SceneLineEnd> tail;
  bool operator==(const SceneLineEnds&) const = default;
};

struct SceneShadow {
  dml::Rgba colour;
  double offset_x = 0;
  double offset_y = 0;
  double blur = 0;
  bool operator==(const SceneShadow&) const = default;
};

// None for a line without a fill or whose fill gives no paint; the box is
// what the line's paint covers (table borders pass a unit box).
[[nodiscard]] std::expected<std::optional<SceneStroke>, StyleResolutionError> resolve_stroke(
    const LayoutContext& context, const dml::LineProperties& line, double width, double height);

[[nodiscard]] SceneLineEnds resolve_line_ends(const dml::LineProperties& line);

[[nodiscard]] std::expected<SceneShadow, StyleResolutionError> resolve_outer_shadow(
    const LayoutContext& context, const dml::OuterShadow& shadow);

// No shadow without one; otherwise as resolve_outer_shadow.
[[nodiscard]] std::expected<std::optional<SceneShadow>, StyleResolutionError> resolve_optional_shadow(
    const LayoutContext& context, const std::optional<dml::OuterShadow>& shadow);

}  // namespace quarn::scene
