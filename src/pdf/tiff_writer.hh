// A multi-page TIFF: uncompressed 8-bit RGB, one directory per page, little
// endian, each page a single strip.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "pdf/raster_painter.hh"

namespace quarn::pdf {

// Nothing for no pages or a file beyond 4 GiB (offsets are 32-bit).
[[nodiscard]] std::optional<std::string> encode_tiff(std::span<const Pixmap> pages);

// The same file built a page at a time, straight from the painter's pixels
// as each page is painted: no page is kept.
class TiffWriter {
 public:
  TiffWriter();
  // False once the file would pass 4 GiB.
  bool add(const PixelView& page);
  // Nothing for no pages or a failed add.
  [[nodiscard]] std::optional<std::string> finish() &&;

 private:
  std::string out_;
  size_t link_ = 4;  // where the next directory's offset goes
  uint64_t total_ = 8;
  bool empty_ = true;
  bool failed_ = false;
};

}  // namespace quarn::pdf
