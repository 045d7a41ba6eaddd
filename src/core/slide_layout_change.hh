// Moving a slide to another layout, keeping where its placeholders show.
#pragma once

#include <cstdint>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// Points slide `slide` at layout `layout` and commits. A placeholder
// without a transform of its own that the new layout (or its master) gives
// no transform keeps the one it showed under the old layout as its own.
// The layout it already uses changes nothing and commits nothing.
[[nodiscard]] Result<void> set_slide_layout(Presentation& p, uint64_t slide, uint64_t layout);

}  // namespace quarn::core
