// Pictures made ready for output: JPEG bytes passed through, PNG and BMP
// pictures decoded by our own readers, GIF and TIFF pictures by the system
// decoders, to 8-bit samples with an optional alpha mask. Anything else is
// refused with the reason the diagnostics give, and left out of the page.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Why a back-end could not draw a picture, in the words its line gives
// ("its PNG image data is damaged or cut short").
using PictureFailure = std::string;

// The kind the bytes hold chooses the reader. With a duotone every picture
// is decoded, JPEG included, and its samples recoloured (apply_duotone)
// before they are embedded. A picture that is decoded is taken down by
// `halvings` (decode_picture); a JPEG passed through keeps its bytes.
[[nodiscard]] std::expected<PreparedImage, PictureFailure> prepare_pdf_image(
    std::string_view bytes, const std::optional<dml::DuotonePaint>& duotone = std::nullopt,
    uint32_t halvings = 0);

// Why neither back-end draws these bytes (no picture kind, a kind pages do
// not draw, a header that does not read, a size above the pixel budget,
// image data that is missing, damaged or cut short); nothing when they are
// drawn. A PNG is inflated here only when its chunks are not intact, a JPEG
// never: its markers are walked to the start of its scan. GIF, TIFF and BMP
// pictures are decoded as for drawing, the pixels dropped. This foresees
// what it can from the bytes alone; what a back-end meets while it draws
// (data that inflates wrong behind sound chunks, a decode past its memory)
// it notes itself.
[[nodiscard]] std::optional<std::string> picture_refusal(std::string_view bytes);

// A picture decoded to 8 bits per sample. Samples are grey, grey+alpha,
// RGB or RGBA.
struct DecodedPng {
  std::string samples;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t channels = 0;  // 1, 2, 3 or 4
};

// A PNG: bit depths 1 to 16, every colour type, interlaced or not (palette
// pictures come out as RGB, plus alpha when they carry transparency).
[[nodiscard]] std::expected<DecodedPng, PictureFailure> decode_png(std::string_view bytes);

// Any picture the back-ends draw (PNG, JPEG, GIF's first frame, TIFF's
// first image, BMP) as samples, taken down by `halvings` for a drawing
// that needs fewer pixels: each side ceil(side / 2^halvings), each pixel
// the mean of the block it stands for. A JPEG is scaled by its decoder, the
// others as their rows come (ReducedPicture), so that a picture drawn small
// is never held at its full size but a PNG's, which is inflated whole.
[[nodiscard]] std::expected<DecodedPng, PictureFailure> decode_picture(std::string_view bytes,
                                                                        uint32_t halvings = 0);

// The picture at each of `levels` of halvings (ascending, distinct), in that
// order, each exactly as decode_picture gives it at its halvings alone.
// One decode at the first serves them all, each further one taken down
// from that decode's block sums; but a JPEG's decoder scales by up to an
// eighth through a transform of its own, which no mean of a larger decode
// gives, so a JPEG is decoded once for each of its scales (1, 1/2, 1/4,
// 1/8) the levels need, as a decode for each level alone would scale it.
[[nodiscard]] std::expected<std::vector<DecodedPng>, PictureFailure> decode_picture(
    std::string_view bytes, std::span<const uint32_t> levels);

// How many decodes of picture bytes (decode_picture, either form) the
// process has run, a JPEG's at each scale counted apart: for tests that
// count what a render decodes.
[[nodiscard]] uint64_t pictures_decoded();

// Each pixel's lightness (the Rec. 601 weighting of its sRGB channels) taken
// from black to white as from the dark colour to the light one, in sRGB
// steps; alpha stays. The samples become RGB, or RGBA when they had alpha.
void apply_duotone(DecodedPng& picture, const dml::DuotonePaint& duotone);

}  // namespace quarn::pdf
