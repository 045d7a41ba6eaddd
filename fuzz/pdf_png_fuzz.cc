// The PNG reader, the picture preparation (every reader the bytes may
// choose: PNG, JPEG, GIF, TIFF, BMP) and its refusal over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/image.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)quarn::pdf::decode_png(bytes);
  (void)quarn::pdf::prepare_pdf_image(bytes);
  (void)quarn::pdf::picture_refusal(bytes);
  return 0;
}
