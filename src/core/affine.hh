// Page geometry of shapes: a shape's own frame, a group's child space and
// their composition, as 2x3 affine maps in EMU (x to the right, y down).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/error.hh"
#include "core/shape_path.hh"
#include "dml/transform.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

struct PointF {
  double x = 0;
  double y = 0;
};

// (u, v) -> (a·u + c·v + e, b·u + d·v + f): (a, b) is the image of the x
// unit vector, (c, d) that of the y unit vector, (e, f) the translation.
struct Affine2D {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  [[nodiscard]] PointF apply(PointF p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This map after `inner`: p -> this(inner(p)).
  [[nodiscard]] Affine2D compose(const Affine2D& inner) const;
};

// The shape's own frame (measured from its top-left corner) to its parent's
// coordinates: flipped, then turned clockwise by the rotation, about the
// shape's centre. Nothing without an offset and an extent.
[[nodiscard]] std::optional<Affine2D> shape_transform(const dml::Transform2D& xfrm);
// A group's child coordinates to its parent's: scaled from the child box
// into the group's frame, then flipped and rotated about its centre. The
// identity without an offset or extent; a missing or zero child extent
// scales by 1 on that axis.
[[nodiscard]] Affine2D group_child_transform(const dml::Transform2D& xfrm);
// The composed child transforms of the groups along `path` (outermost
// first), mapping the innermost group's child space to the page. The
// identity for an empty path; nothing when a step is no group or a group
// lacks a transform or a child extent of at least 1 on both axes.
[[nodiscard]] std::optional<Affine2D> group_path_transforms(
    const std::vector<pml::ShapeElement>& shapes, const IndexPath& path);
// outer(inner(p)).
[[nodiscard]] PointF apply_affine_pair(const std::pair<Affine2D, Affine2D>& outer_inner, PointF p);
// Nothing when a coefficient is not finite or the determinant is not finite
// or smaller in magnitude than the double epsilon.
[[nodiscard]] std::optional<Affine2D> invert_affine(const Affine2D& m);
// The images of the frame's corners (0, 0) and (cx, cy): a connector's
// begin and end, flips and rotation included. Nothing without offset and
// extent.
[[nodiscard]] std::optional<std::pair<PointF, PointF>> transform_end_points(
    const dml::Transform2D& xfrm);
// Spans the transform between two points: offset the smaller coordinates,
// extent the distances (each rounded half away from zero), no rotation,
// flips where the first point lies right of or below the second. An
// existing record keeps its child box and other attributes. Coordinates
// that are not finite or leave the signed 64-bit range fail with
// InvalidShapeMutation "shape geometry" / "nonfinite or out of range EMU"
// and leave the slot as it was.
[[nodiscard]] Result<void> set_transform_from_points(std::optional<dml::Transform2D>& slot,
                                                     PointF p1, PointF p2);

}  // namespace quarn::core
