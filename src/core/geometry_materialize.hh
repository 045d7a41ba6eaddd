// Placeholder geometry: a placeholder without a transform of its own shows
// at the position and size of the matching placeholder of its layout, or
// of that layout's master. These lookups find what it inherits, and
// materialisation writes it into the shape so an edit works on explicit
// values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hh"
#include "core/part_owners.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "dml/transform.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

inline constexpr std::string_view kLayoutMasterAbsent = "layout master is not in presentation inventory";

// The layout's master: MalformedPart "layout has no slide master
// relationship", ExternalRelationship, MalformedPart (master) "layout
// master is not in presentation inventory" or the stored reason.
[[nodiscard]] Result<LayoutMaster> layout_master_entry(const Presentation& p, uint64_t layout);

// The transform record a slide placeholder inherits (the layout match's,
// else the master match's), whole even when incomplete; nothing without
// a match or a record. Errors of the layout and master lookups pass.
[[nodiscard]] Result<std::optional<dml::Transform2D>> inherited_placeholder_transform(
    const Presentation& p, uint64_t slide, const pml::ShapeElement& shape);

// The complete transform a slide placeholder inherits; InvalidShapeMutation
// "connect connector" / "the shape has no position and size" otherwise.
[[nodiscard]] Result<dml::Transform2D> effective_slide_shape_transform(const Presentation& p,
                                                                       uint64_t slide,
                                                                       const pml::ShapeElement& shape);

// The complete transform a layout placeholder shows: the first layout
// placeholder of its key (possibly itself), else its master match.
// InvalidShapeMutation `operation` / "the part shape has no position and
// size" for anything else, masters included.
[[nodiscard]] Result<dml::Transform2D> effective_part_shape_transform(const Presentation& p,
                                                                      PartOwnerKind owner,
                                                                      const pml::ShapeElement& shape,
                                                                      const std::string& operation);

// Gives the shape at `path` the offset and extent it inherits, on the
// caller's working copy. Shapes with both of their own, and shapes that
// are no placeholders, are left alone.
[[nodiscard]] Result<void> materialize_geometry(Presentation& p, PartOwnerKind owner,
                                                const IndexPath& path);
[[nodiscard]] Result<void> materialize_slide_shape_geometry(Presentation& p, uint64_t slide,
                                                            const IndexPath& path);

// What a shape shows: its own transform, or for a placeholder without one
// the inherited one; (x, y, cx, cy) when that has an extent, the offset
// (0, 0) when it has none.
struct EffectiveGeometry {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  bool operator==(const EffectiveGeometry&) const = default;
};
[[nodiscard]] Result<std::optional<EffectiveGeometry>> read_effective_geometry(
    const Presentation& p, PartOwnerKind owner, const IndexPath& path);

}  // namespace quarn::core
