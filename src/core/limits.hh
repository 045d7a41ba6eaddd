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

}  // namespace quarn::core
