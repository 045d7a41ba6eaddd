// Removing one top-level shape (a group with everything in it) from a
// slide, layout or master, leaving the part and the package consistent:
// media playback of removed media leaves the timing, connectors glued to
// removed shapes are unglued, relationships only the shape used go, and
// parts nobody reaches any more leave the package.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.hh"
#include "core/presentation.hh"
#include "pml/timing.hh"

namespace quarn::core {

// `ShapeCollection.remove`: the shape at `position` of the owner's own
// tree. Refused while an animation still targets a removed shape or an id
// of the removed shapes is not unique in the part. `p` is replaced by the
// committed copy on success and unchanged on failure.
[[nodiscard]] Result<void> remove_shape_core(Presentation& p, PartOwnerKind owner, uint64_t position);
// The same in a working copy that its caller publishes as it stands: the
// shape leaves the tree, and the relationships and parts only it used leave
// the package. Refused as remove_shape_core is; `working` is then to be
// dropped.
[[nodiscard]] Result<void> remove_shape_in_working_copy(Presentation& working, PartOwnerKind owner,
                                                        uint64_t position);

// The owner's timing, for reading and (the model taken for writing) for
// editing; nullptr for a master that failed to read. The owner must exist.
[[nodiscard]] const dml::OptionalBox<pml::Timing>* owner_timing(const Presentation& p, PartOwnerKind owner);
[[nodiscard]] dml::OptionalBox<pml::Timing>* owner_timing_mut(Presentation& p, PartOwnerKind owner);

}  // namespace quarn::core
