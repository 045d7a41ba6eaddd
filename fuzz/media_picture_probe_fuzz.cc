// Picture bytes of every format through the bounded probe, and through our
// own BMP reader under both of its rules with every row taken: no crash, no
// read past the bytes, no allocation past the limits (the sanitizer's
// allocator would report it).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/bmp_decode.hh"
#include "media/picture_decode_probe.hh"

using namespace quarn::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (ImageFormat format : {ImageFormat::kPng, ImageFormat::kJpeg, ImageFormat::kGif,
                             ImageFormat::kBmp, ImageFormat::kTiff}) {
    (void)probe_picture(bytes, format);
  }
  if (auto sniffed = sniff_image_type(bytes)) (void)probe_picture(bytes, *sniffed);
  const RasterRowSink sink = [](size_t, const RasterFrame& frame, uint32_t, std::span<const uint8_t> rgba) {
    if (rgba.size() != size_t(frame.width) * 4) __builtin_trap();
  };
  for (BmpBodyRules rules : {BmpBodyRules::kLenient, BmpBodyRules::kChecked}) {
    (void)decode_bmp(bytes, RasterLimits{}, sink, rules);
  }
  return 0;
}
