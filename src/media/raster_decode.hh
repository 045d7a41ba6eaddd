// Bounded full decodes of PNG, JPEG, GIF and TIFF bytes through the system
// decoders (libpng, libjpeg-turbo, giflib, libtiff), and of BMP bytes by our
// own reader (bmp_decode.hh). Every image or frame's
// header is compared with the limits before its pixel buffer is allocated,
// so no input makes a decode hold more than the limits allow.
//
//   RasterLimits limits;                       // the defaults below
//   auto frames = decode_raster(ImageFormat::kPng, bytes, limits);
//   if (!frames) ... frames.error() is kDimensions or kBody ...
//
// A sink, when given, receives each decoded row as RGBA8 (GIF rows through
// the frame's colour table, the transparent index with alpha 0), from the
// top; without one the pixels are decoded and dropped. A run-length BMP
// gives only the rows its runs reach, in the order its body reaches them
// (from the bottom unless it is stored top-down): the rows it never
// reaches are transparent, and cost nothing however large the header
// says the bitmap is.
//
// With `RasterPixels::kFirstFrame` only the first image or frame is
// decoded; the later ones are still walked and held to the same limits,
// from their headers alone (a GIF frame's coded blocks are read past, a
// TIFF image's layout is checked as convertible), so a picture that is
// drawn from its first frame costs that frame, not the whole file.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "media/limits.hh"
#include "media/media_type.hh"

namespace quarn::media {

struct RasterLimits {
  uint32_t max_side = kMaxRasterSide;
  uint64_t max_pixels = kMaxRasterPixels;           // per image or frame
  uint32_t max_frames = kMaxRasterFrames;           // GIF frames, TIFF images
  uint64_t max_total_rgba = kMaxRasterTotalBytes;   // GIF: 4 x width x height summed over frames
  uint64_t decoder_memory = kMaxDecoderAllocation;  // one allocation inside a decoder
};

struct RasterFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  // A GIF frame's place on its logical screen, whose size is `screen_*`;
  // other formats fill the screen with their one image.
  uint32_t left = 0, top = 0;
  uint32_t screen_width = 0, screen_height = 0;
};

enum class RasterDecodeFailure : uint8_t {
  kDimensions,  // a width, height or pixel count outside the limits
  kBody,        // anything the decoder refused, and any other format
};

enum class RasterPixels : uint8_t {
  kEveryFrame,  // decode every image or frame
  kFirstFrame,  // decode the first only; check the rest by their headers
};

using RasterRowSink =
    std::function<void(size_t frame, const RasterFrame&, uint32_t row, std::span<const uint8_t> rgba)>;

// Every image (TIFF directory, GIF frame) in order; at least one. PNG,
// JPEG and BMP hold one image, so `pixels` changes nothing for them.
[[nodiscard]] std::expected<std::vector<RasterFrame>, RasterDecodeFailure> decode_raster(
    ImageFormat format, std::string_view data, const RasterLimits& limits,
    const RasterRowSink& sink = nullptr, RasterPixels pixels = RasterPixels::kEveryFrame);

// Whether a width and height lie within the limits.
[[nodiscard]] bool raster_dimensions_allowed(uint64_t width, uint64_t height,
                                             const RasterLimits& limits);

}  // namespace quarn::media
