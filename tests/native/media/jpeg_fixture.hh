// Baseline and progressive JPEGs of one grey, made with libjpeg, for the
// decoding tests.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace quarn::media {

// Encodes a solid RGB image, every sample 128, into a buffer that libjpeg allocates, and returns
// the bytes as a string. The progressive script is chosen after the defaults, which would replace
// it, and before compression starts.
inline std::string grey_jpeg(uint32_t width, uint32_t height, bool progressive = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(size_t(width) * 3, 128);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer and size are final only once jpeg_finish_compress has flushed the destination.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  // Destroying the compressor leaves the jpeg_mem_dest buffer to its caller.
  std::free(buffer);
  return out;
}

}  // namespace quarn::media
