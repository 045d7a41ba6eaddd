// A multi-page TIFF: uncompressed 8-bit RGB, one directory per page, little
// endian, each page a single strip.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "pdf/raster_painter.hh"

namespace quarn::pdf {

// Nothing for no pages or a file beyond 4 GiB (offsets are 32-bit).
[[nodiscard]] std::optional<std::string> encode_tiff(std::span<const Pixmap> pages);

}  // namespace quarn::pdf
