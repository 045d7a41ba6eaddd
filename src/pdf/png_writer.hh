// PNG encoding of finished pages: 8-bit RGBA, one IDAT, our own chunks
// over a zlib stream at the fastest level with the Up filter on every row;
// large pages are deflated in bands of rows on several threads.
#pragma once

#include <optional>
#include <string>

#include "pdf/raster_painter.hh"

namespace quarn::pdf {

// The premultiplied pixels are returned to straight alpha first.
[[nodiscard]] std::optional<std::string> encode_png(const Pixmap& pixmap);
// `max_bands` bounds the threads of the encoding: 1 keeps it on the calling
// thread (callers already working on several threads), 0 lets it use the
// machine's.
[[nodiscard]] std::optional<std::string> encode_png(const PixelView& view, unsigned max_bands = 0);

// Straight RGBA of the pixmap: what the encoders write.
[[nodiscard]] std::vector<uint8_t> straight_rgba(const Pixmap& pixmap);

// Row `y` of the view as straight RGBA, width × 4 bytes into `out`.
void straight_rgba_row(const PixelView& view, uint32_t y, uint8_t* out);

}  // namespace quarn::pdf
