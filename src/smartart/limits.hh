#pragma once
// Bounds on the work one picture may cost a render before any decoding.

#include <cstdint>

namespace quarn::smartart {

// Encoded bytes of a picture, and the PNG image data gathered from it.
inline constexpr uint64_t kMaxEncodedImageBytes = 16u * 1024 * 1024;
// Pixels of a decoded picture: 4096 x 4096, 64 MiB at four bytes each.
inline constexpr uint64_t kMaxDecodedPixels = 16u * 1024 * 1024;
// Inflated PNG image data.
inline constexpr uint64_t kMaxDecodedImageBytes = 64u * 1024 * 1024;
// A pixel count at or past this is taken as overflow, not as a size.
inline constexpr uint64_t kPixelCountOverflow = uint64_t{1} << 62;

}  // namespace quarn::smartart
