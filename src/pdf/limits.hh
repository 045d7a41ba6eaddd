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

// The cell a tiled picture repeats from on a raster page, in pixels: it
// takes no more pixels than the page shows of it, so only a tile larger
// than most pages meets this, and is then drawn a little softer.
inline constexpr uint64_t kMaxTileCellPixels = uint64_t(1) << 24;

// The least step of a tiled picture's pattern, in points, and the most
// steps one level gathers into a larger cell each way. poppler's Splash
// rasterizer paints every cell of a pattern on its own, so a fine tiling
// (a picture tiled at 1 %) took it minutes a page; cells gathered into
// steps of a few points cost it next to nothing, through as many levels
// as a tiny tile needs.
inline constexpr double kLeastPatternStep = 4;
inline constexpr uint32_t kMostGatheredCells = 64;

// Object numbers are positive 32-bit integers.
inline constexpr int64_t kMaxObjectNumber = 2147483647;

}  // namespace quarn::pdf
