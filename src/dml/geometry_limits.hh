// Bounds of geometry evaluation, each with its reason.
#pragma once

#include <cstddef>

namespace quarn::dml {

// One arc is split into one cubic per started 90 degrees of sweep; a sweep
// past 4096 quarter turns draws nothing a reader could see and would only
// spend memory.
inline constexpr size_t kMaxArcSegments = 4096;

// All segments one path build may emit, over every path of a geometry. The
// largest preset needs a few hundred; a traced drawing a few tens of
// thousands. 1 << 20 segments is 56 MiB, the most one shape may cost, so
// many huge arcs cannot multiply into unbounded memory.
inline constexpr size_t kMaxGeometrySegments = size_t{1} << 20;

}  // namespace quarn::dml
