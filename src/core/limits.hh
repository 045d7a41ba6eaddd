// Bounds the core sets on what a caller or a file hands it, each with its
// reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::core {

// Largest font face embedded or decoded: far above any real face, and low
// enough that one input cannot make an edit hold gigabytes.
inline constexpr uint64_t kMaxEmbeddedFontBytes = uint64_t{64} << 20;
// Largest sfnt table count accepted; real faces have a few dozen.
inline constexpr uint32_t kMaxFontTables = 512;
// Decoded embedded faces one listing may hand out in total: a deck of
// crafted parts cannot make one listing allocate without bound.
inline constexpr uint64_t kMaxDecodedFontBytes = uint64_t{256} << 20;
// The fixed header of an Embedded OpenType container is 82 bytes; anything
// shorter than this is not worth walking.
inline constexpr size_t kMinEotContainerBytes = 80;
// Longest license identity stored with an embedding request, in bytes.
inline constexpr size_t kMaxLicenseIdentityBytes = 4096;

// The coordinate range of the format: positions from kMinPosition to
// kMaxCoordinate, sizes from kMinSize to kMaxCoordinate, in EMU. The range
// is not symmetric: the smallest position lies 12700 further from zero.
// Files with coordinates outside it are refused by other readers, and a
// negative size does not read back at all.
inline constexpr int64_t kMaxCoordinate = 27273042316900;
inline constexpr int64_t kMinPosition = -27273042329600;
inline constexpr int64_t kMinSize = 0;

// Cells one new table may hold. Rows and columns are each bounded only by
// the span range and the frame's EMU, so without this a wide frame would
// let one call allocate without bound; no real table comes near it.
inline constexpr uint64_t kMaxNewTableCells = 1048576;

// Nested modelled groups and alternate contents a raw XML replacement may
// hold, its root included: the shape tree's own nesting bound, so that no
// replacement reaches a reader with more levels than a part may have.
inline constexpr uint32_t kMaxReplacementNesting = 32;

// Staging group names one HTML or Markdown save tries before it gives up,
// as many as the package save tries for its staging file.
inline constexpr int kExportStagingAttempts = 128;

}  // namespace quarn::core
