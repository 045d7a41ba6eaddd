// Pictures made ready for output: JPEG bytes passed through, PNG and BMP
// pictures decoded by our own readers, GIF and TIFF pictures by the system
// decoders, to 8-bit samples with an optional alpha mask. Anything else
// gives nothing and is left out of the page; `picture_refusal` says why.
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

// The kind the bytes hold chooses the reader. With a duotone every picture
// is decoded, JPEG included, and its samples recoloured (apply_duotone)
// before they are embedded.
[[nodiscard]] std::optional<PreparedImage> prepare_pdf_image(
    std::string_view bytes, const std::optional<dml::DuotonePaint>& duotone = std::nullopt);

// Why neither back-end draws these bytes (no picture kind, a kind pages do
// not draw, a header that does not read, a size above the pixel budget,
// image data that is missing, damaged or cut short); nothing when they are
// drawn. A PNG is inflated here only when its chunks are not intact, a JPEG
// never: its markers are walked to the start of its scan. GIF, TIFF and BMP
// pictures are decoded as for drawing, the pixels dropped.
[[nodiscard]] std::optional<std::string> picture_refusal(std::string_view bytes);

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

// The first frame of a GIF, the first image of a TIFF, or a BMP, as RGBA
// samples in the same form; nothing for other bytes or a body the decoder
// refuses.
[[nodiscard]] std::optional<DecodedPng> decode_raster_picture(std::string_view bytes);

// Any picture the back-ends draw (PNG, JPEG, GIF, TIFF, BMP) as samples in the
// same form; nothing for bytes none of the decoders reads.
[[nodiscard]] std::optional<DecodedPng> decode_picture_samples(std::string_view bytes);

// Each pixel's lightness (the Rec. 601 weighting of its sRGB channels) taken
// from black to white as from the dark colour to the light one, in sRGB
// steps; alpha stays. The samples become RGB, or RGBA when they had alpha.
void apply_duotone(DecodedPng& picture, const dml::DuotonePaint& duotone);

}  // namespace quarn::pdf
