// Bounds of the PDF output path, each with its reason.
#pragma once

#include <cstdint>

namespace quarn::pdf {

// Decoded picture pixels: a PNG header may claim any size and deflate
// reaches ratios near 1000:1, so samples are bounded before allocation
// (8192 x 8192, more than any slide shows).
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

// The longest side of a raster page, in pixels: cairo's image surfaces
// stop there.
inline constexpr uint64_t kMaxRasterSide = 32767;

// Object numbers are positive 32-bit integers.
inline constexpr int64_t kMaxObjectNumber = 2147483647;

}  // namespace quarn::pdf
