// Edits of the layout list and of the flags slides and layouts carry:
// removing an unused layout, duplicating one within its master, the slides
// that use a layout, the show-master-shapes flag and a layout's name.
//
// A layout sits in a triangle: its master lists it (p:sldLayoutId and a
// slideLayout relationship), it points back with a slideMaster
// relationship, and slides point at it. Removal and duplication keep the
// triangle whole by splicing the master's part and relationships, then
// commit the whole record (written and read back). Every operation works on
// a copy and changes `p` only on success.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Removes layout `index` when nothing but its own master's listed
// relationship reaches it; later layouts move down by one. Refusals are
// InvalidShapeMutation "remove layout".
[[nodiscard]] Result<void> remove_layout_core(Presentation& p, uint64_t index);

// Copies layout `index` into a fresh part of the same master, sharing its
// images and keeping its external hyperlinks, listed with an id one past
// every master and layout id in use. Returns the new layout's index in the
// committed list. Refusals are InvalidShapeMutation "duplicate layout".
[[nodiscard]] Result<uint64_t> duplicate_layout_core(Presentation& p, uint64_t index);

// The slides whose first slideLayout relationship leads to the layout, in
// slide order. ExternalRelationship for such a relationship that is
// external.
[[nodiscard]] Result<std::vector<uint64_t>> layouts_used_by_slides(const Presentation& p,
                                                                   uint64_t layout);

// Sets showMasterSp of a slide or layout (absent removes it); an equal
// value commits nothing.
[[nodiscard]] Result<void> apply_show_master_shapes(Presentation& p, PartOwnerKind owner,
                                                    std::optional<bool> value);

// Sets the p:cSld name of a layout (absent removes it); an equal name
// commits nothing. A character XML 1.0 cannot carry is refused with
// InvalidShapeMutation "set layout name".
[[nodiscard]] Result<void> set_layout_name(Presentation& p, uint64_t index,
                                           std::optional<std::string_view> name);

// Whether an internal package-level relationship targets the part.
[[nodiscard]] bool package_root_targets_part(const opc::RelationshipSet& package_relationships,
                                             std::string_view part_name);
// The first layout with exactly this part name.
[[nodiscard]] std::optional<uint64_t> layout_position_by_part_name(
    const SharedEntries<LayoutEntry>& layouts, std::string_view part_name);

[[nodiscard]] PresentationError qualified_master_absent_error();
[[nodiscard]] PresentationError layout_ids_exhausted_error();

}  // namespace quarn::core
