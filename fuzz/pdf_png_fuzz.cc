// The PNG reader, the picture preparation (every reader the bytes may
// choose: PNG, JPEG, GIF, TIFF, BMP) and its refusal over arbitrary bytes,
// and the decode taken down by as many halvings as the last byte says
// (JPEG through its decoder's scale and past it, the others as their rows
// come), alone and with a smaller size from the same decode.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/image.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)quarn::pdf::decode_png(bytes);
  (void)quarn::pdf::prepare_pdf_image(bytes);
  (void)quarn::pdf::picture_refusal(bytes);
  if (size > 0) {
    const uint32_t halvings = data[size - 1] % 16;
    auto decoded = quarn::pdf::decode_picture(bytes, halvings);
    if (decoded && decoded->samples.size() != size_t(decoded->width) * decoded->height * decoded->channels) {
      __builtin_trap();
    }
    // Two sizes from one decode, the second taken down from the first's sums.
    const uint32_t levels[] = {halvings, halvings + 2};
    auto sizes = quarn::pdf::decode_picture(bytes, levels);
    if (sizes.has_value() != decoded.has_value() || (sizes && sizes->size() != 2)) __builtin_trap();
    for (const auto& size : sizes ? *sizes : std::vector<quarn::pdf::DecodedPng>{}) {
      if (size.samples.size() != size_t(size.width) * size.height * size.channels) __builtin_trap();
    }
    (void)quarn::pdf::prepare_pdf_image(bytes, std::nullopt, halvings);
  }
  return 0;
}
