// JPEG through libjpeg-turbo: decoding to RGBA for the painter, encoding of
// finished pages (JFIF 1.02, no density units; 4:2:0 below quality 90,
// 4:4:4 from 90).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::pdf {

struct DecodedJpeg {
  std::string rgba;  // straight RGBA, alpha 255
  uint32_t width = 0;
  uint32_t height = 0;
};

// Nothing for bytes that are not a JPEG libjpeg can read. A picture beyond
// the decoded-pixel bound comes out at the first of a half, a quarter or an
// eighth of its size that is within it.
[[nodiscard]] std::optional<DecodedJpeg> decode_jpeg(std::string_view bytes);

// `rgb` holds width × height × 3 bytes; quality 1 to 100.
[[nodiscard]] std::optional<std::string> encode_jpeg(const uint8_t* rgb, uint32_t width,
                                                     uint32_t height, int quality);

// The same with each row written by `row(y, out)` (width × 3 bytes) as the
// encoder asks for it: no page-sized copy.
[[nodiscard]] std::optional<std::string> encode_jpeg_rows(
    uint32_t width, uint32_t height, int quality, const std::function<void(uint32_t, uint8_t*)>& row);

}  // namespace quarn::pdf
