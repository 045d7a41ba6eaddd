// The PNG reader, the picture preparation (every reader the bytes may
// choose: PNG, JPEG, GIF, TIFF, BMP) and its refusal over arbitrary bytes,
// and the decode taken down by as many halvings as the last byte says
// (JPEG through its decoder's scale and past it, the others as their rows
// come).
#include <cstddef>
#include <cstdint>
#include <string_view>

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
    (void)quarn::pdf::prepare_pdf_image(bytes, std::nullopt, halvings);
  }
  return 0;
}
