#include "pdf/jpeg_codec.hh"

#include <cstdio>
// libjpeg's header needs stdio first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdf/limits.hh"

namespace quarn::pdf {

namespace {

// libjpeg reports fatal errors through a callback that must not return:
// it jumps back to the call that set the point.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

void no_message(j_common_ptr) {}

}  // namespace

std::expected<void, JpegDecodeFailure> decode_jpeg_rows(std::string_view bytes, uint32_t scale,
                                                        const std::function<void(uint32_t, uint32_t, uint32_t)>& size,
                                                        const std::function<void(uint32_t, const uint8_t*)>& row_of) {
  if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8) {
    return std::unexpected(JpegDecodeFailure::kData);
  }
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.output_message = no_message;
  // Made before the jump point: a jump back must not skip its destructor.
  std::vector<uint8_t> row;
  if (setjmp(errors.jump)) {
    // libjpeg asks for backing store once its memory would pass the limit;
    // it has none, so that is where a decode too large for memory ends.
    const int code = errors.base.msg_code;
    jpeg_destroy_decompress(&info);
    return std::unexpected(code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY ? JpegDecodeFailure::kMemory
                                                                                       : JpegDecodeFailure::kData);
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = long(kMaxJpegDecoderMemory);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return std::unexpected(JpegDecodeFailure::kData);
  }
  // A photo beyond the pixel bound is decoded at a half, a quarter or an
  // eighth of its size, which the decoder does in its transform at no cost;
  // an eighth of the largest JPEG is within the bound. Pages draw it scaled
  // to its rectangle either way.
  info.scale_num = 1;
  info.scale_denom = std::clamp<uint32_t>(std::bit_floor(std::max<uint32_t>(scale, 1)), 1, 8);
  jpeg_calc_output_dimensions(&info);
  while (uint64_t(info.output_width) * info.output_height > kMaxImagePixels && info.scale_denom < 8) {
    info.scale_denom *= 2;
    jpeg_calc_output_dimensions(&info);
  }
  if (uint64_t(info.output_width) * info.output_height > kMaxImagePixels) {
    jpeg_destroy_decompress(&info);
    return std::unexpected(JpegDecodeFailure::kData);
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  // What the callers do with the rows may fail for memory; libjpeg's own
  // memory goes with the decoder before that goes on.
  try {
    size(info.output_width, info.output_height, info.scale_denom);
    row.resize(size_t(info.output_width) * 4);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  while (info.output_scanline < info.output_height) {
    const uint32_t y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    try {
      row_of(y, row.data());
    } catch (...) {
      jpeg_destroy_decompress(&info);
      throw;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return {};
}

std::optional<std::string> encode_jpeg(const uint8_t* rgb, uint32_t width, uint32_t height, int quality) {
  return encode_jpeg_rows(width, height, quality, [&](uint32_t y, uint8_t* out) {
    std::memcpy(out, rgb + size_t(y) * width * 3, size_t(width) * 3);
  });
}

std::optional<std::string> encode_jpeg_rows(uint32_t width, uint32_t height, int quality,
                                             const std::function<void(uint32_t, uint8_t*)>& row_of) {
  if (width == 0 || height == 0 || quality < 1 || quality > 100) return std::nullopt;
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.output_message = no_message;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Made before the jump point: a jump back must not skip its destructor.
  std::vector<uint8_t> samples(size_t(width) * 3);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.write_JFIF_header = TRUE;
  info.JFIF_major_version = 1;
  info.JFIF_minor_version = 2;
  info.density_unit = 0;
  info.X_density = 1;
  info.Y_density = 1;
  const int sampling = quality < 90 ? 2 : 1;
  info.comp_info[0].h_samp_factor = sampling;
  info.comp_info[0].v_samp_factor = sampling;
  for (int c = 1; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    row_of(info.next_scanline, samples.data());
    JSAMPROW row = samples.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace quarn::pdf
