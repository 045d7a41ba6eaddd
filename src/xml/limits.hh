// Limits of the XML layer, each with its reason.
#pragma once

#include <cstdint>

namespace quarn::xml {

// Deepest element nesting a reader accepts. Real parts nest a few dozen
// levels; the bound keeps the open-element stack and every per-level structure
// of the readers above (namespace frames, slot counters) small on hostile
// input.
inline constexpr uint32_t kMaxElementDepth = 4096;

// Attributes of one tag checked for repeats with a linear scan; past this the
// check switches to a hash set so a hostile tag cannot make it quadratic.
inline constexpr uint32_t kLinearDuplicateCheck = 16;

}  // namespace quarn::xml
