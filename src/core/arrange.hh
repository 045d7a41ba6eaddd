// Arranging shapes of one collection (the top level of a slide, layout or
// master, or the members of a group): aligning and distributing selected
// shapes, the helpers of grouping, and reading a connector's end points.
// Geometry is computed in slide coordinates and rounded back to EMU only
// when offsets are stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/affine.hh"
#include "core/connectors.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// The checked address of a shape collection.
struct GroupTarget {
  PartOwnerKind owner;
  IndexPath group_path;  // empty: the owner's own tree
  Presentation* presentation = nullptr;
};

// The owner (its errors pass; a layout or master is marked modified), then
// every step of the path must be a group: InvalidShapeMutation "shape
// collection" / "path is not a physical group" otherwise.
[[nodiscard]] Result<GroupTarget> resolve_group_path(Presentation& p, PartOwnerKind owner,
                                                     const IndexPath& group_path);

// Sorted and free of duplicates, every index below `count`; refusals under
// `operation`.
[[nodiscard]] Result<std::vector<uint64_t>> check_shape_selection(const std::string& operation,
                                                                  std::vector<uint64_t> selection,
                                                                  uint64_t count);

enum class AlignKind : uint8_t { kLeft, kCenter, kRight, kTop, kMiddle, kBottom };
enum class Direction : uint8_t { kHorizontal, kVertical };
enum class Reference : uint8_t { kSelection, kSlide };

struct Bounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct SelectionBounds {
  std::vector<uint64_t> selection;  // checked
  std::vector<Bounds> bounds;       // in the caller's selection order
  Bounds reference;
};

// The slide-space boxes of the selected shapes and the reference box, on
// the target's presentation (selected placeholders get their inherited
// geometry written on them first).
[[nodiscard]] Result<SelectionBounds> shape_bounds_in_parent(GroupTarget& target,
                                                             const std::string& operation,
                                                             const std::vector<uint64_t>& selection,
                                                             Reference reference, uint64_t minimum);

// Moves each selected shape by its slide-space delta (dx, dy), in the
// session's tree. All offsets are computed before any is stored.
struct Delta {
  double dx = 0, dy = 0;
};
[[nodiscard]] Result<void> translate_selected_shapes(ShapeTreeSession& session, const GroupTarget& target,
                                                     const std::string& operation,
                                                     const std::vector<uint64_t>& selection,
                                                     const std::vector<Delta>& deltas);

// `ShapeCollection.align` and `distribute`: on a committed copy that
// replaces the target's presentation; unchanged on failure.
[[nodiscard]] Result<void> align_shapes(GroupTarget target, const std::vector<uint64_t>& selection,
                                        AlignKind kind, Reference reference);
[[nodiscard]] Result<void> distribute_shapes(GroupTarget target, const std::vector<uint64_t>& selection,
                                             Direction direction, Reference reference);

// Deepest group / alternate-content nesting among the selected shapes,
// each counted from 1.
[[nodiscard]] Result<uint32_t> selection_nesting_depth(const std::vector<uint64_t>& selection,
                                                       const std::vector<pml::ShapeElement>& shapes);
// The tree edits of grouping and ungrouping with their errors under
// "group shapes" / "ungroup shapes".
[[nodiscard]] Result<void> group_shapes_in_tree(pml::GroupShape& parent, uint64_t first, uint64_t count,
                                                uint32_t id, const std::string& name);
[[nodiscard]] PresentationError new_group_missing_error();
[[nodiscard]] Result<void> ungroup_in_tree(pml::GroupShape& parent, uint64_t index,
                                           std::vector<pml::ShapeElement> members, bool identity_map);
[[nodiscard]] PresentationError ungroup_member_error(uint64_t member, const std::string& message);
[[nodiscard]] std::string core_error_text(const PresentationError& error);
inline constexpr const char* kMissingTransformMessage = "missing transform";
inline constexpr const char* kInvalidDecomposedTransformMessage = "invalid decomposed transform";

// R(p) = b(a(p)).
[[nodiscard]] Affine2D compose_affine(const Affine2D& a, const Affine2D& b);
// Half away from zero; "shape geometry" / "nonfinite or out of range EMU".
[[nodiscard]] Result<int64_t> round_to_emu(double value);

// A connector's begin or end point on its parent, flips and rotation
// included; "read connector endpoint" errors.
struct EmuPoint {
  int64_t x = 0, y = 0;
  bool operator==(const EmuPoint&) const = default;
};
[[nodiscard]] Result<EmuPoint> connector_endpoint_point(const pml::ShapeElement& shape, ConnectorEnd end);

}  // namespace quarn::core
