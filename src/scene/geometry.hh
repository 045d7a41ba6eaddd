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

[[nodiscard]] std::expected<SceneGeometry, StyleResolutionError> evaluate_custom_geometry(
    const dml::CustomGeometry& geometry, double width, double height);

[[nodiscard]] std::expected<std::variant<SceneGeometry, NoDefinition>, StyleResolutionError>
evaluate_preset_geometry(const dml::PresetGeometry& geometry, double width, double height);

}  // namespace quarn::scene
