// Pictures made ready for output: JPEG bytes passed through, PNG pictures
// decoded by our own reader, GIF and TIFF pictures by the system decoders,
// to 8-bit samples with an optional alpha mask. Anything else gives nothing
// and is left out of the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dml/paint.hh"

namespace quarn::pdf {

struct PreparedImage {
  std::string data;  // JPEG bytes, or rows of 8-bit samples
  std::optional<std::string> soft_mask;
  std::string color_space;  // "DeviceRGB" or "DeviceGray"
  uint32_t width = 0;
  uint32_t height = 0;
  bool is_jpeg = false;
};

// With a duotone every picture is decoded, JPEG included, and its samples
// recoloured (apply_duotone) before they are embedded.
[[nodiscard]] std::optional<PreparedImage> prepare_pdf_image(
    std::string_view bytes, std::string_view media_text,
    const std::optional<dml::DuotonePaint>& duotone = std::nullopt);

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

// Any picture the back-ends draw (PNG, JPEG, GIF, TIFF) as samples in the
// same form; nothing for bytes none of the decoders reads.
[[nodiscard]] std::optional<DecodedPng> decode_picture_samples(std::string_view bytes);

// Each pixel's lightness (the Rec. 601 weighting of its sRGB channels) taken
// from black to white as from the dark colour to the light one, in sRGB
// steps; alpha stays. The samples become RGB, or RGBA when they had alpha.
void apply_duotone(DecodedPng& picture, const dml::DuotonePaint& duotone);

}  // namespace quarn::pdf
