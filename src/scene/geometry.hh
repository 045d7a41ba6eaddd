// Shape outlines as drawable paths in the shape's own space (points from its
// top-left corner), with the text rectangle the geometry defines.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "dml/geometry.hh"
#include "dml/paint.hh"
#include "dml/path_scene.hh"
#include "scene/error.hh"

namespace quarn::scene {

// How one path of a geometry takes the shape's fill and line: a path may
// go unfilled or unstroked (a brace's outline, the fill behind it), or take
// a darker or lighter form of the fill (a cube's faces).
enum class PathFill : uint8_t { Normal, None, Darken, DarkenLess, Lighten, LightenLess };

struct PathPaint {
  PathFill fill = PathFill::Normal;
  bool stroke = true;
  bool operator==(const PathPaint&) const = default;
};

// The paint of a path read from the geometry's `fill` and `stroke`; an
// unknown fill token fills normally.
[[nodiscard]] PathPaint path_paint_of(const dml::GeometryPath& path);

// The fill a path of that kind takes from the shape's; nothing for None.
[[nodiscard]] std::optional<dml::Paint> path_fill_paint(const dml::Paint& fill, PathFill kind);

struct SceneGeometry {
  std::optional<std::array<double, 4>> text_rectangle;  // x, y, width, height
  std::vector<dml::ScenePath> paths;
  // One per path, in order; empty when every path is filled and stroked.
  std::vector<PathPaint> paints;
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

// The text rectangle (x, y, width, height) that a shape's geometry gives it
// at a drawn size, as the page scene evaluates it (`own_space` as above);
// none when the geometry defines none, has no definition or does not
// evaluate, where the text takes the shape's box.
[[nodiscard]] std::optional<std::array<double, 4>> geometry_text_rectangle(
    const dml::Geometry& geometry, double width, double height, const std::array<double, 2>& own_space);

}  // namespace quarn::scene
