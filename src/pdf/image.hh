// Pictures made ready for output: JPEG bytes passed through, PNG pictures
// decoded by our own reader, GIF and TIFF pictures by the system decoders,
// to 8-bit samples with an optional alpha mask. Anything else gives nothing
// and is left out of the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::pdf {

struct PreparedImage {
  std::string data;  // JPEG bytes, or rows of 8-bit samples
  std::optional<std::string> soft_mask;
  std::string color_space;  // "DeviceRGB" or "DeviceGray"
  uint32_t width = 0;
  uint32_t height = 0;
  bool is_jpeg = false;
};

[[nodiscard]] std::optional<PreparedImage> prepare_pdf_image(std::string_view bytes,
                                                             std::string_view media_text);

// A PNG decoded to 8 bits per sample: bit depths 1 to 16, every colour type,
// interlaced or not. Samples are grey, grey+alpha, RGB or RGBA (palette
// pictures come out as RGB, plus alpha when they carry transparency).
struct DecodedPng {
  std::string samples;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t channels = 0;  // 1, 2, 3 or 4
};
[[nodiscard]] std::optional<DecodedPng> decode_png(std::string_view bytes);

// The first frame of a GIF, or the first image of a TIFF, as RGBA samples
// in the same form; nothing for other bytes or a body the decoder refuses.
[[nodiscard]] std::optional<DecodedPng> decode_raster_picture(std::string_view bytes);

}  // namespace quarn::pdf
