/*
 * Turns encoded pictures into RGBA8 rows for a sink and a list of frame sizes in file order. Each
 * decoder here passes the header's width and height through raster_dimensions_allowed before it
 * allocates pixels; a refusal there ends as kDimensions, a library error as kBody. PNG and TIFF
 * images are decoded whole before their first row goes out, while JPEG and GIF rows go out as they
 * are decoded, so a sink may have received rows of a decode that then fails.
 */
#include "media/raster_decode.hh"

#include "media/bmp_decode.hh"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace quarn::media {
namespace {

using Frames = std::expected<std::vector<RasterFrame>, RasterDecodeFailure>;
constexpr auto kBody = RasterDecodeFailure::kBody;
constexpr auto kDimensions = RasterDecodeFailure::kDimensions;

// ------------------------------------------------------------------ PNG

Frames decode_png(std::string_view data, const RasterLimits& limits, const RasterRowSink& sink) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data.data(), data.size()) == 0) {
    return std::unexpected(kBody);
  }
  const RasterFrame frame{image.width, image.height};
  if (!raster_dimensions_allowed(frame.width, frame.height, limits)) {
    png_image_free(&image);
    return std::unexpected(kDimensions);
  }
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it: a 10 x 5
  // picture at 4 bytes a pixel needs 200 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::unexpected(kBody);
  }
  if (sink) {
    const size_t stride = size_t(frame.width) * 4;
    for (uint32_t y = 0; y < frame.height; ++y) {
      sink(0, frame, y, std::span<const uint8_t>(pixels.data() + y * stride, stride));
    }
  }
  return std::vector<RasterFrame>{frame};
}

// ----------------------------------------------------------------- JPEG

struct JpegFailure {
  // First member, so that the jpeg_error_mgr pointer libjpeg keeps is also the address of the
  // whole struct; jpeg_fail casts it back to reach the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. This one
// lands in run_jpeg's setjmp branch instead, without running destructors on the way.
[[noreturn]] void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}
void jpeg_silent(j_common_ptr) {}

// Holds everything that changes after setjmp. Locals of run_jpeg changed after that point would
// have indeterminate values once a jump lands, whereas this object belongs to decode_jpeg, which
// also frees the row buffer whichever way the run ends.
struct JpegRun {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  std::vector<uint8_t> row;
  RasterFrame frame;
  bool dimensions_refused = false;
};

// No C++ object is created between setjmp and the calls that may jump.
bool run_jpeg(JpegRun& run, std::string_view data, const RasterLimits& limits,
              const RasterRowSink& sink) {
  run.info.err = jpeg_std_error(&run.failure.manager);
  run.failure.manager.error_exit = jpeg_fail;
  run.failure.manager.output_message = jpeg_silent;
  // Returns 0 when first reached and 1 when jpeg_fail jumps here. If creation itself failed,
  // destroy finds no memory manager and releases nothing.
  if (setjmp(run.failure.jump)) {
    jpeg_destroy_decompress(&run.info);
    return false;
  }
  jpeg_create_decompress(&run.info);
  // Set after creation, which installs the memory manager and its default limit.
  run.info.mem->max_memory_to_use = long(limits.decoder_memory);
  jpeg_mem_src(&run.info, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&run.info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&run.info);
    return false;
  }
  run.frame = RasterFrame{run.info.image_width, run.info.image_height};
  if (!raster_dimensions_allowed(run.frame.width, run.frame.height, limits)) {
    run.dimensions_refused = true;
    jpeg_destroy_decompress(&run.info);
    return false;
  }
  // Chosen after the header read, which sets a default output space, and before
  // jpeg_start_decompress, which fixes the converter. A source space that libjpeg-turbo cannot
  // convert to RGBA, such as CMYK, jumps out as an error.
  run.info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&run.info);
  run.row.resize(size_t(run.info.output_width) * 4);
  while (run.info.output_scanline < run.info.output_height) {
    JSAMPROW rows[1] = {run.row.data()};
    const uint32_t y = run.info.output_scanline;
    if (jpeg_read_scanlines(&run.info, rows, 1) != 1) {
      jpeg_destroy_decompress(&run.info);
      return false;
    }
    if (sink) sink(0, run.frame, y, run.row);
  }
  jpeg_finish_decompress(&run.info);
  jpeg_destroy_decompress(&run.info);
  return true;
}

Frames decode_jpeg(std::string_view data, const RasterLimits& limits, const RasterRowSink& sink) {
  auto run = std::make_unique<JpegRun>();
  if (!run_jpeg(*run, data, limits, sink)) {
    return std::unexpected(run->dimensions_refused ? kDimensions : kBody);
  }
  return std::vector<RasterFrame>{run->frame};
}

// ------------------------------------------------------------------ GIF

struct GifSource {
  std::string_view data;
  size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const size_t n = std::min(size_t(wanted), source->data.size() - source->at);
  std::memcpy(out, source->data.data() + source->at, n);
  source->at += n;
  return int(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The coded blocks of the frame whose descriptor was just read, passed
// over without decompressing them.
bool skip_gif_frame_code(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

Frames decode_gif(std::string_view data, const RasterLimits& limits, const RasterRowSink& sink,
                  RasterPixels pixels) {
  // The trailer must be reached, not be the last byte: writers leave bytes
  // after it, and readers take the image it closes.
  GifSource source{data};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gif_read, &error));
  if (!gif) return std::unexpected(kBody);
  std::vector<RasterFrame> frames;
  uint64_t total = 0;
  int transparent = -1;
  std::vector<GifPixelType> line;
  std::vector<uint8_t> rgba;
  while (true) {
    GifRecordType record{};
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return std::unexpected(kBody);
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::unexpected(kBody);
      // block[0] is the byte count of the block and the data starts at block[1], so a count of at
      // least 4 is needed before block[4] may be read. The bytes 4, 1, 0, 0, 7 have the lowest
      // flag bit set and make index 7 transparent for the next frame; with flags 0 there is none.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 1) ? block[4] : -1;
      }
      // The remaining sub-blocks must be consumed, or the next record read would start inside this
      // extension.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return std::unexpected(kBody);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return std::unexpected(kBody);
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::unexpected(kBody);
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0) return std::unexpected(kDimensions);
    RasterFrame frame{uint32_t(desc.Width), uint32_t(desc.Height)};
    frame.left = uint32_t(std::max(desc.Left, 0));
    frame.top = uint32_t(std::max(desc.Top, 0));
    frame.screen_width = uint32_t(std::max(gif->SWidth, 0));
    frame.screen_height = uint32_t(std::max(gif->SHeight, 0));
    if (!raster_dimensions_allowed(frame.width, frame.height, limits)) return std::unexpected(kDimensions);
    // Both this count and the byte total are taken before the skip below, so frames that are not
    // decoded still use up the limits. Two frames of 100 x 50 add 20,000 bytes each, for a total
    // of 40,000.
    if (frames.size() + 1 > limits.max_frames) return std::unexpected(kBody);
    total += 4 * uint64_t(frame.width) * frame.height;
    if (total > limits.max_total_rgba) return std::unexpected(kBody);
    if (pixels == RasterPixels::kFirstFrame && !frames.empty()) {
      if (!skip_gif_frame_code(gif.get())) return std::unexpected(kBody);
      frames.push_back(frame);
      transparent = -1;
      continue;
    }
    line.resize(frame.width);
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    for (uint32_t y = 0; y < frame.height; ++y) {
      if (DGifGetLine(gif.get(), line.data(), int(frame.width)) == GIF_ERROR) return std::unexpected(kBody);
      // The line was decoded before this test, so damaged data fails the picture even without a
      // sink.
      if (!sink) continue;
      // Starts the row as transparent black, so pixels skipped below for a transparent or
      // out-of-table index need no write.
      rgba.assign(size_t(frame.width) * 4, 0);
      for (uint32_t x = 0; x < frame.width; ++x) {
        const int index = line[x];
        if (colours == nullptr || index >= colours->ColorCount || index == transparent) continue;
        const GifColorType& c = colours->Colors[index];
        uint8_t* px = rgba.data() + size_t(x) * 4;
        px[0] = c.Red;
        px[1] = c.Green;
        px[2] = c.Blue;
        px[3] = 255;
      }
      // Interlaced frames deliver rows in pass order; the sink gets each
      // row's own index.
      uint32_t row = y;
      if (desc.Interlace) {
        // The passes hold rows 0, 8, 16..., then 4, 12..., then 2, 6, 10..., then the odd rows.
        // For h = 10 the first three have 2, 1 and 2 rows, so y = 0 to 9 map to 0, 8, 4, 2, 6, 1,
        // 3, 5, 7, 9.
        const uint32_t h = frame.height;
        const uint32_t pass1 = (h + 7) / 8, pass2 = (h + 3) / 8, pass3 = (h + 1) / 4;
        if (y < pass1) row = y * 8;
        else if (y < pass1 + pass2) row = (y - pass1) * 8 + 4;
        else if (y < pass1 + pass2 + pass3) row = (y - pass1 - pass2) * 4 + 2;
        else row = (y - pass1 - pass2 - pass3) * 2 + 1;
      }
      sink(frames.size(), frame, row, rgba);
    }
    frames.push_back(frame);
    transparent = -1;
  }
  if (frames.empty()) return std::unexpected(kBody);
  return frames;
}

// ----------------------------------------------------------------- TIFF

struct TiffSource {
  std::string_view data;
  toff_t at = 0;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  // A seek may have moved `at` past the end; testing that first keeps the subtraction below from
  // wrapping.
  if (size <= 0 || source->at >= source->data.size()) return 0;
  const size_t n = std::min(size_t(size), size_t(source->data.size() - source->at));
  std::memcpy(out, source->data.data() + source->at, n);
  source->at += n;
  return tmsize_t(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
// SEEK_SET leaves the base at 0. toff_t is unsigned, so a negative offset works by wrap-around:
// from the end of 100 bytes, -10 gives 90. The result is not bounded here.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->data.size();
  source->at = base + offset;
  return source->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->data.size(); }
// A nonzero return tells libtiff the message is handled, so it is not passed on to the global
// handlers.
int tiff_silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Whether the current image passes what the RGBA read tests before it reads
// a strip or tile: a layout it can convert, with the tables that needs.
bool tiff_rgba_layout_allowed(TIFF* tiff) {
  char message[1024] = {};
  if (TIFFRGBAImageOK(tiff, message) != 1) return false;
  TIFFRGBAImage image{};
  if (TIFFRGBAImageBegin(&image, tiff, 1, message) != 1) return false;
  TIFFRGBAImageEnd(&image);
  return true;
}

Frames decode_tiff(std::string_view data, const RasterLimits& limits, const RasterRowSink& sink,
                   RasterPixels pixels) {
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return std::unexpected(kBody);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(limits.decoder_memory));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_silent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_silent, nullptr);
  TiffSource source{data};
  // The source is declared before the handle that keeps its address, so it outlives it. The m in
  // the mode turns off memory mapping.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &source, tiff_read,
                                                            tiff_write, tiff_seek, tiff_close,
                                                            tiff_size, nullptr, nullptr,
                                                            options.get()));
  if (!tiff) return std::unexpected(kBody);
  std::vector<RasterFrame> frames;
  std::vector<uint32_t> raster;
  do {
    if (frames.size() + 1 > limits.max_frames) return std::unexpected(kBody);
    uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1) {
      return std::unexpected(kBody);
    }
    const RasterFrame frame{width, height};
    if (!raster_dimensions_allowed(width, height, limits)) return std::unexpected(kDimensions);
    if (pixels == RasterPixels::kFirstFrame && !frames.empty()) {
      if (!tiff_rgba_layout_allowed(tiff.get())) return std::unexpected(kBody);
      frames.push_back(frame);
      // In a do-while loop this goes to the condition, so the next directory is still read.
      continue;
    }
    raster.assign(size_t(width) * height, 0);
    // Top-left orientation makes raster row 0 the top row, the order the sink gets; the last
    // argument stops at the first decoding error instead of leaving a partly filled image.
    if (TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1) != 1) {
      return std::unexpected(kBody);
    }
    if (sink) {
      std::vector<uint8_t> row(size_t(width) * 4);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint32_t px = raster[size_t(y) * width + x];
          // libtiff's RGBA image is premultiplied, unassociated alpha
          // included; rows leave here with straight alpha, as PNG rows do.
          const uint32_t a = TIFFGetA(px);
          auto straight = [a](uint32_t c) {
            // Divides by alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128.
            // Alpha 0 has nothing to divide by and 255 needs no change; the cap at 255 covers a
            // colour larger than its alpha.
            return uint8_t(a == 0 || a == 255 ? c : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
          };
          row[x * 4 + 0] = straight(TIFFGetR(px));
          row[x * 4 + 1] = straight(TIFFGetG(px));
          row[x * 4 + 2] = straight(TIFFGetB(px));
          row[x * 4 + 3] = uint8_t(a);
        }
        sink(frames.size(), frame, y, row);
      }
    }
    frames.push_back(frame);
  } while (TIFFReadDirectory(tiff.get()) == 1);
  return frames;
}

}  // namespace

// The side checks come first and max_side is 32 bits wide, so by the time width * height is
// computed the product cannot wrap in 64 bits.
bool raster_dimensions_allowed(uint64_t width, uint64_t height, const RasterLimits& limits) {
  return width >= 1 && height >= 1 && width <= limits.max_side && height <= limits.max_side &&
         width * height <= limits.max_pixels;
}

std::expected<std::vector<RasterFrame>, RasterDecodeFailure> decode_raster(
    ImageFormat format, std::string_view data, const RasterLimits& limits,
    const RasterRowSink& sink, RasterPixels pixels) {
  switch (format) {
    case ImageFormat::kPng: return decode_png(data, limits, sink);
    case ImageFormat::kJpeg: return decode_jpeg(data, limits, sink);
    case ImageFormat::kGif: return decode_gif(data, limits, sink, pixels);
    case ImageFormat::kTiff: return decode_tiff(data, limits, sink, pixels);
    case ImageFormat::kBmp: {
      auto frame = decode_bmp(data, limits, sink);
      if (!frame) return std::unexpected(frame.error());
      return std::vector<RasterFrame>{*frame};
    }
    default: return std::unexpected(kBody);
  }
}

}  // namespace quarn::media
