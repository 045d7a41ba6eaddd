// Picture bytes of every format through the bounded probe: no crash, no
// allocation past the limits (the sanitizer's allocator would report it).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/picture_decode_probe.hh"

using namespace quarn::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (ImageFormat format : {ImageFormat::kPng, ImageFormat::kJpeg, ImageFormat::kGif,
                             ImageFormat::kBmp, ImageFormat::kTiff}) {
    (void)probe_picture(bytes, format);
  }
  if (auto sniffed = sniff_image_type(bytes)) (void)probe_picture(bytes, *sniffed);
  return 0;
}
