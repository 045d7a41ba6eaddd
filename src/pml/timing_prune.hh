#pragma once
// Keeping a part's timing true when shapes leave it: the media playback
// nodes and media commands aimed at a shape are cut out of the timing's
// bytes (everything else stays byte for byte), and a test tells whether
// anything in a timing still names a shape.

#include <cstdint>
#include <string_view>

#include "pml/timing.hh"

namespace quarn::pml {

// Cuts every p:audio / p:video node whose media target is `shape_id` and
// every p:cmd aimed at it out of `timing.source`, then reads the result
// again. Animation effects, conditions and build entries that name the
// shape stay. The timing is replaced only on success, and always then.
[[nodiscard]] Result<void> prune_timing_for_shape(Timing& timing, std::uint32_t shape_id);

// Whether any attribute whose local name is spid, anywhere in `text`,
// names `shape_id`. Text that does not read counts as naming it.
[[nodiscard]] bool timing_targets_shape_id(std::string_view text, std::uint32_t shape_id);

}  // namespace quarn::pml
