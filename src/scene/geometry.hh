// Shape outlines as drawable paths in the shape's own space (points from its
// top-left corner), with the text rectangle the geometry defines.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "dml/geometry.hh"
#include "dml/path_scene.hh"
#include "scene/error.hh"

namespace quarn::scene {

struct SceneGeometry {
  std::optional<std::array<double, 4>> text_rectangle;  // x, y, width, height
  std::vector<dml::ScenePath> paths;
  bool operator==(const SceneGeometry&) const = default;
};

// The preset name has no stored definition.
struct NoDefinition {};

// `width` and `height` are the drawn size in points; `own_space` is the
// shape's own size in EMU (its transform's extent), the coordinate space of
// a path that states no `w` or `h`. Without it, the drawn size in EMU.
[[nodiscard]] std::expected<SceneGeometry, StyleResolutionError> evaluate_custom_geometry(
    const dml::CustomGeometry& geometry, double width, double height,
    std::optional<std::array<double, 2>> own_space = std::nullopt);

[[nodiscard]] std::expected<std::variant<SceneGeometry, NoDefinition>, StyleResolutionError>
evaluate_preset_geometry(const dml::PresetGeometry& geometry, double width, double height);

}  // namespace quarn::scene
