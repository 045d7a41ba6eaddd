// Bounds of the PDF output path, each with its reason.
#pragma once

#include <cstdint>

namespace quarn::pdf {

// Decoded picture pixels: a PNG header may claim any size and deflate
// reaches ratios near 1000:1, so samples are bounded before allocation
// (8192 x 8192, more than any slide shows).
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

// A picture the PDF decodes (every kind but a JPEG without a duotone,
// which passes through as it is) keeps all its pixels up to this many. A
// larger one is halved while it keeps the pixels its largest placement
// shows at kPdfPictureDpi, more than print needs: a header that claims
// millions of pixels for a small picture costs the PDF what the page shows.
inline constexpr uint64_t kPdfWholePicturePixels = uint64_t(1) << 22;
inline constexpr double kPdfPictureDpi = 600;

// libjpeg's working memory for one picture. A progressive JPEG keeps every
// coefficient of its full size while it decodes, at any output scale, so
// a header may otherwise claim gigabytes; this takes a progressive photo of
// 44 megapixels in full colour resolution, or of 89 with its colour
// subsampled as cameras store it.
inline constexpr uint64_t kMaxJpegDecoderMemory = uint64_t(256) << 20;

// The longest side of a raster page, in pixels: cairo's image surfaces
// stop there.
inline constexpr uint64_t kMaxRasterSide = 32767;

// The cell a tiled picture repeats from on a raster page, in pixels: it
// takes no more pixels than the page shows of it, so only a tile larger
// than most pages meets this, and is then drawn a little softer.
inline constexpr uint64_t kMaxTileCellPixels = uint64_t(1) << 24;

// The longest side of that cell: cairo takes images up to kMaxRasterSide,
// but a pattern repeated from one of 16384 pixels or more a side, scaled,
// draws nothing (pixman's fixed-point wrapping overflows), so a longer
// cell is drawn with fewer pixels.
inline constexpr uint64_t kMaxTileCellSide = 8192;

// The least step of a tiled picture's pattern on a raster page, in page
// pixels: a finer cell is gathered with its neighbours into one this
// large. pixman brings the coordinates of a turned, repeating pattern back
// into its cell a step at a time, so a cell of a pixel or less cost it
// thousands of steps for every pixel (a picture tiled at 3 % on a shape
// turned by a degree took most of a minute a page).
inline constexpr double kLeastTileStepPixels = 64;

// The least step of a tiled picture's pattern, in points, and the most
// steps one level gathers into a larger cell each way. poppler's Splash
// rasterizer paints every cell of a pattern on its own, so a fine tiling
// (a picture tiled at 1 %) took it minutes a page; cells gathered into
// steps of a few points cost it next to nothing, through as many levels
// as a tiny tile needs.
inline constexpr double kLeastPatternStep = 4;
inline constexpr uint32_t kMostGatheredCells = 64;

// Glyphs of one font program: TrueType counts them in 16 bits, so CIDs,
// copies and the components composites need share ids 0 to 65,534.
inline constexpr uint32_t kMaxFontGlyphs = 65535;

// Object numbers are positive 32-bit integers.
inline constexpr int64_t kMaxObjectNumber = 2147483647;

}  // namespace quarn::pdf
