// The layout of a PNG's image data as its header describes it: how many
// bytes the inflated IDAT stream must hold. Decoders cap their inflate with
// it and admission checks compare against it, so both agree on one number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::media {

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bit_depth = 0;
  uint8_t color_type = 0;
  uint8_t interlace = 0;  // 0 none, 1 Adam7
  uint8_t channels = 0;   // samples per pixel, from the colour type
};

// The IHDR fields of a PNG; nothing when the signature, the chunk or a
// field (depth for its colour type, compression, filter, interlace) is off,
// or a dimension is zero.
[[nodiscard]] std::optional<PngHeader> read_png_header(std::string_view data);

// Bytes of the inflated image data: per pass (one, or the seven of Adam7),
// rows of ceil(width x channels x depth / 8) bytes plus the filter byte.
// Nothing when the size does not fit in 64 bits.
[[nodiscard]] std::optional<uint64_t> png_image_data_size(const PngHeader& header);

// The standard 64-bit FNV-1a hash of a byte string.
[[nodiscard]] uint64_t fnv1a_64(std::string_view bytes);

}  // namespace quarn::media
