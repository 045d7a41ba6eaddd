// JPEG through libjpeg-turbo: decoding to RGBA for the painter, encoding of
// finished pages (JFIF 1.02, no density units; 4:2:0 below quality 90,
// 4:4:4 from 90).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::pdf {

enum class JpegDecodeFailure : uint8_t {
  kData,    // not a JPEG libjpeg reads, or data it refuses
  kMemory,  // libjpeg would need more than kMaxJpegDecoderMemory
};

// Each row of straight RGBA (alpha 255) as it is decoded, to `row(y,
// rgba)`, at 1 / `scale` of the picture's size each way (1, 2, 4 or 8;
// each side rounded up), which libjpeg reaches in its transform at no
// cost; the output size and the scale taken are given to `size(width,
// height, scale)` before the first row. A picture whose output would pass
// the decoded-pixel bound is scaled further, up to an eighth. libjpeg's
// working memory (a progressive picture buffers every coefficient of its
// full size, whatever the scale) is held to kMaxJpegDecoderMemory.
[[nodiscard]] std::expected<void, JpegDecodeFailure> decode_jpeg_rows(
    std::string_view bytes, uint32_t scale, const std::function<void(uint32_t, uint32_t, uint32_t)>& size,
    const std::function<void(uint32_t, const uint8_t*)>& row);

// `rgb` holds width × height × 3 bytes; quality 1 to 100.
[[nodiscard]] std::optional<std::string> encode_jpeg(const uint8_t* rgb, uint32_t width,
                                                     uint32_t height, int quality);

// The same with each row written by `row(y, out)` (width × 3 bytes) as the
// encoder asks for it: no page-sized copy.
[[nodiscard]] std::optional<std::string> encode_jpeg_rows(
    uint32_t width, uint32_t height, int quality, const std::function<void(uint32_t, uint8_t*)>& row);

}  // namespace quarn::pdf
