// Our own BMP reader: core and information headers (up to the fifth
// version), 1, 4 and 8-bit palettes, 16, 24 and 32-bit pixels with or
// without bit-field masks, and RLE8 and RLE4 run-length bodies, decoded
// to RGBA rows from the top.
//
//   auto layout = read_bmp_layout(bytes);          // headers, palette, masks
//   auto frame = decode_bmp(bytes, limits, sink);  // rows in top-down order
//
// The layout is read from the headers alone and checked against the input
// before any pixel is touched; an RLE body is decoded one row at a time,
// and hands on only the rows its runs reach, in the order it reaches them
// (the others are transparent). Nothing is read past the given bytes, and
// every size computed from the file is overflow-checked.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>

#include "media/raster_decode.hh"

namespace quarn::media {

enum class BmpCompression : uint8_t { kNone, kRle8, kRle4, kBitFields };

struct BmpLayout {
  uint32_t header_size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool top_down = false;
  uint16_t planes = 0;
  uint16_t bits = 0;
  uint32_t compression_code = 0;  // as stored; `compression` when supported
  BmpCompression compression = BmpCompression::kNone;
  // Palette entries the file states (0 gives the full count for its depth)
  // and where they lie; each is 3 bytes (core header) or 4.
  uint32_t palette_size = 0;
  uint32_t palette_entry = 0;
  uint64_t palette_offset = 0;
  // Red, green, blue and alpha masks of 16 and 32-bit pixels; an alpha
  // mask of 0 leaves every pixel opaque.
  std::array<uint32_t, 4> masks{};
  uint64_t file_size = 0;     // the file header's own claim, unchecked here
  uint64_t pixel_offset = 0;  // where the pixel body starts
  uint64_t row_bytes = 0;     // one stored row of an uncompressed body, padded to 4 bytes
};

enum class BmpLayoutFailure : uint8_t {
  kHeader,       // a header the reader does not know, or one that is cut short
  kCompression,  // a compression the reader has no decoder for (embedded JPEG or PNG, ...)
};

// The headers of a BMP; the pixel body is not looked at.
[[nodiscard]] std::expected<BmpLayout, BmpLayoutFailure> read_bmp_layout(std::string_view data);

// How a body that breaks a rule is taken. A picture on a page is drawn as
// image readers draw it: a palette index past the palette is black, runs
// past a row's end are cut there, pixels an RLE body never reaches stay
// transparent and a body that stops before its end-of-bitmap code ends
// there. Checked, each of these refuses the picture.
enum class BmpBodyRules : uint8_t { kLenient, kChecked };

// One image; fails with kDimensions when the header's size is outside the
// limits, with kBody for anything else refused.
[[nodiscard]] std::expected<RasterFrame, RasterDecodeFailure> decode_bmp(
    std::string_view data, const RasterLimits& limits, const RasterRowSink& sink,
    BmpBodyRules rules = BmpBodyRules::kLenient);

}  // namespace quarn::media
