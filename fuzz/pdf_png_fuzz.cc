// The PNG reader and the picture preparation over arbitrary bytes, under
// both media texts that choose a route.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/image.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)quarn::pdf::decode_png(bytes);
  (void)quarn::pdf::prepare_pdf_image(bytes, "png");
  (void)quarn::pdf::prepare_pdf_image(bytes, "jpeg");
  return 0;
}
