#pragma once
// Grouping a run of a parent's children into a new p:grpSp, dissolving a
// group into its parent, and the splice both use, which keeps every
// preserved child of the parent in document order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// Replaces children [start, start + count) by `replacement`, whose own
// preserved tokens count positions among the replacement children.
[[nodiscard]] Result<void> splice_shape_children(GroupShape& parent, std::size_t start,
                                                 std::size_t count,
                                                 std::vector<ShapeElement> replacement,
                                                 OpaqueTokens replacement_preserved);

// Wraps children [first, first + count) in a new group with `id` and
// `name`, which then stands at `first`.
[[nodiscard]] Result<void> group_shapes_in_xml(GroupShape& parent, std::size_t first,
                                               std::size_t count, std::uint32_t id,
                                               std::string_view name);

// Puts the members of the group at `index` in its place. `members` are its
// children with their transforms already mapped into the parent's space.
[[nodiscard]] Result<void> ungroup_shapes(GroupShape& parent, std::size_t index,
                                          std::vector<ShapeElement> members, bool identity_map);

// A raw member of a group with the group's declarations it lacks added to
// its root tag, so it reads the same in the parent.
[[nodiscard]] Result<std::string> relocate_raw_root(std::string_view member,
                                                    const ShapeAttributes& group_attributes,
                                                    const ShapeAttributes& parent_attributes);

}  // namespace quarn::pml
