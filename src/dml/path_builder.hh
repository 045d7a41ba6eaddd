// Path building: a geometry evaluated for a size into drawable outlines,
// with arcs and quadratic curves as cubic Bézier segments.
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "dml/geometry.hh"
#include "dml/geometry_error.hh"
#include "dml/guide_evaluation.hh"
#include "dml/path_scene.hh"

namespace quarn::dml {

struct EvaluatedGeometry {
  // Left, top, right, bottom in the text-rectangle size's space; present
  // exactly when the geometry has an `a:rect`.
  std::optional<std::array<double, 4>> text_rectangle;
  // One path per `a:path`, in order, in that path's coordinate space
  // (path_coordinate_space); nonzero fill rule.
  std::vector<ScenePath> paths;
};

// The coordinate space of a path: its `w` and `h`, each replaced by the
// shape's width or height when absent or zero. A caller maps the path onto
// the shape by scaling x by shape width / space width, y likewise.
std::pair<double, double> path_coordinate_space(const GeometryPath& path, double shape_w,
                                                double shape_h);

// The text-rectangle size of a custom geometry drawn on a shape: the first
// path's coordinate space, or the shape's size when there is no path.
std::pair<double, double> custom_text_rectangle_size(const CustomGeometry& geometry,
                                                     double shape_w, double shape_h);

// Evaluates the guides once per path (in that path's space) and once for the
// text rectangle, and resolves every command. A zero divisor in a guide
// gives 0 so that degenerate adjustments and sizes still draw; an arc with a
// zero radius becomes a line to its end. `a:quadBezTo` children are drawn
// raised to cubics. The first error in document order is returned.
[[nodiscard]] GeometryResult<EvaluatedGeometry> build_geometry_path(
    const CustomGeometry& geometry, const GuideValueMap& overrides, double shape_w,
    double shape_h, double text_w, double text_h);

// A preset shape: its definition from the catalogue, with the shape's own
// adjust values as overrides, for the shape's size (text rectangle in the
// shape's space). None when the name is not in the catalogue.
[[nodiscard]] GeometryResult<std::optional<EvaluatedGeometry>> build_preset_geometry_path(
    const PresetGeometry& shape, double w, double h);

}  // namespace quarn::dml
