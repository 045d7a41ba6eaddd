// Dissolving a group: its members move up into the group's place, each
// with a transform of its own that puts it exactly where the group drew
// it. Refused, never approximated, when a member's own transform cannot
// say that within two EMU.
#pragma once

#include <cstdint>
#include <utility>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"

namespace quarn::core {

// `Shape.ungroup`: the group at `group_index` of the collection at
// `group_path`. On success `p` holds the committed copy and the result is
// the range [first, end) of positions the members now hold; on failure `p`
// is unchanged. Errors are "ungroup shapes" refusals.
[[nodiscard]] Result<std::pair<uint64_t, uint64_t>> ungroup_shapes_core(Presentation& p, PartOwnerKind owner,
                                                                        const IndexPath& group_path,
                                                                        uint64_t group_index);

}  // namespace quarn::core
