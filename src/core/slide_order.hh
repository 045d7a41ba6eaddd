// Reordering: a shape among the top-level shapes of its slide, layout or
// master, and a slide within the deck.
#pragma once

#include <cstdint>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// Moves the owner's top-level shape `from` so it stands at `to`, by moving
// its bytes in the written tree: whatever stood between shapes stays where
// it was. Refusals are InvalidSlideMutation / InvalidShapeMutation "move
// shape"; works on the caller's working copy, which it does not commit.
[[nodiscard]] Result<void> move_shape_in_tree(Presentation& p, PartOwnerKind owner, uint64_t from,
                                              uint64_t to);

// Moves the slide entry and its p:sldId together; UnknownSlideIndex for
// either index out of range. No commit.
[[nodiscard]] Result<void> move_slide_entry(Presentation& p, uint64_t from, uint64_t to);

}  // namespace quarn::core
