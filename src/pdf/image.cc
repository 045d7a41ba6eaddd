#include "pdf/image.hh"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "media/media_type.hh"
#include "media/png_layout.hh"
#include "media/raster_decode.hh"
#include "pdf/jpeg_codec.hh"
#include "pdf/limits.hh"
#include "pdf/reduced_picture.hh"

namespace quarn::pdf {

namespace {

uint32_t be32(std::string_view d, size_t at) {
  return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
         (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

// Inflates one zlib stream, stopping at `limit` output bytes: the rows need
// no more, and a stream that claims more cannot grow memory beyond them.
std::optional<std::string> inflate_capped(std::string_view input, uint64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = uInt(input.size());
  int status = Z_OK;
  while (out.size() < limit) {
    const size_t chunk = size_t(std::min<uint64_t>(limit - out.size(), 1 << 16));
    const size_t before = out.size();
    out.resize(before + chunk);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = uInt(chunk);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(before + chunk - z.avail_out);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) break;
    if (z.avail_out == chunk && z.avail_in == 0) break;  // no progress possible
  }
  inflateEnd(&z);
  if (status != Z_OK && status != Z_STREAM_END) return std::nullopt;
  return out;
}

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// Reverses the row filters in place; rows are filter byte + row_bytes. The
// row above the first is zeros; the left neighbour is `bpp` bytes back.
void unfilter(uint8_t* data, uint64_t rows, uint64_t row_bytes, uint32_t bpp) {
  const uint8_t* previous = nullptr;
  const uint64_t lead = std::min<uint64_t>(bpp, row_bytes);
  for (uint64_t r = 0; r < rows; ++r) {
    uint8_t* row = data + r * (row_bytes + 1);
    uint8_t* x = row + 1;
    switch (row[0]) {
      case 1:
        for (uint64_t i = bpp; i < row_bytes; ++i) x[i] = uint8_t(x[i] + x[i - bpp]);
        break;
      case 2:
        if (previous) {
          for (uint64_t i = 0; i < row_bytes; ++i) x[i] = uint8_t(x[i] + previous[i]);
        }
        break;
      case 3:
        for (uint64_t i = 0; i < lead; ++i) x[i] = uint8_t(x[i] + ((previous ? previous[i] : 0) >> 1));
        for (uint64_t i = lead; i < row_bytes; ++i) {
          x[i] = uint8_t(x[i] + ((x[i - bpp] + (previous ? previous[i] : 0)) >> 1));
        }
        break;
      case 4:
        for (uint64_t i = 0; i < lead; ++i) x[i] = uint8_t(x[i] + (previous ? previous[i] : 0));
        for (uint64_t i = lead; i < row_bytes; ++i) {
          x[i] = uint8_t(x[i] + (previous ? paeth(x[i - bpp], previous[i], previous[i - bpp])
                                          : paeth(x[i - bpp], 0, 0)));
        }
        break;
      default: break;  // 0, and unknown filters, leave the row as stored
    }
    previous = x;
  }
}

struct Pass {
  uint32_t x0, dx, y0, dy;
};
constexpr std::array<Pass, 7> kAdam7{{{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                      {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}};

uint32_t extent(uint32_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// One sample of a packed row, widened to 8 bits. Palette indices keep
// their value; grey levels of small depths are scaled to 0..255.
uint8_t sample_at(const uint8_t* row, uint64_t index, uint8_t depth, bool scale) {
  switch (depth) {
    case 8: return row[index];
    case 16: return row[index * 2];
    default: {
      const uint64_t bit = index * depth;
      const uint8_t byte = row[bit / 8];
      const unsigned shift = unsigned(8 - depth - bit % 8);
      const unsigned value = (byte >> shift) & ((1u << depth) - 1);
      return scale ? uint8_t(value * 255 / ((1u << depth) - 1)) : uint8_t(value);
    }
  }
}

// Decoded samples split into colour samples and, where some pixel is not
// opaque (always for grey and alpha), an alpha mask.
PreparedImage prepared_samples(DecodedPng decoded) {
  const uint64_t pixels = uint64_t(decoded.width) * decoded.height;
  const uint8_t colours = decoded.channels >= 3 ? 3 : 1;
  const bool alpha = decoded.channels == 2 || decoded.channels == 4;
  PreparedImage image;
  image.width = decoded.width;
  image.height = decoded.height;
  image.color_space = colours == 3 ? "DeviceRGB" : "DeviceGray";
  if (!alpha) {
    image.data = std::move(decoded.samples);
    return image;
  }
  image.data.resize(size_t(pixels) * colours);
  std::string mask(size_t(pixels), '\0');
  bool translucent = false;
  for (uint64_t i = 0; i < pixels; ++i) {
    const char* px = decoded.samples.data() + i * decoded.channels;
    for (uint8_t k = 0; k < colours; ++k) image.data[size_t(i * colours + k)] = px[k];
    mask[size_t(i)] = px[colours];
    translucent = translucent || uint8_t(px[colours]) != 255;
  }
  // Grey-and-alpha pictures always keep their mask; RGBA and palette ones
  // only when some pixel is not opaque.
  if (translucent || decoded.channels == 2) image.soft_mask = std::move(mask);
  return image;
}

// A BMP holds one image of plain rows, as a PNG does, and takes the PNG
// reader's bound; GIF and TIFF keep the bounded decoders' own.
media::RasterLimits raster_picture_limits(media::ImageFormat format) {
  media::RasterLimits limits;
  if (format == media::ImageFormat::kBmp) {
    limits.max_side = UINT32_MAX;
    limits.max_pixels = kMaxImagePixels;
  }
  return limits;
}

// Whether a JPEG's markers reach a start of scan with coded data after it:
// one that holds only its headers has no picture to pass on.
bool jpeg_scan_present(std::string_view d) {
  size_t at = 2;
  while (at < d.size()) {
    if (uint8_t(d[at]) != 0xFF) return false;
    while (at < d.size() && uint8_t(d[at]) == 0xFF) ++at;
    if (at >= d.size()) return false;
    const uint8_t marker = uint8_t(d[at++]);
    if (marker == 0xD9 || marker == 0x00) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (d.size() - at < 2) return false;
    const size_t length = size_t(uint8_t(d[at])) << 8 | uint8_t(d[at + 1]);
    if (length < 2 || length > d.size() - at) return false;
    at += length;
    if (marker == 0xDA) return at < d.size();
  }
  return false;
}

std::string_view picture_kind_name(media::ImageFormat format) {
  constexpr std::string_view kNames[] = {"PNG", "JPEG", "GIF", "BMP", "TIFF", "WebP", "SVG", "EMF", "WMF"};
  return kNames[size_t(format)];
}

std::string pixel_budget_refusal(uint64_t width, uint64_t height, uint64_t budget) {
  return "its " + std::to_string(width) + " x " + std::to_string(height) + " pixels exceed the " +
         std::to_string(budget) + "-pixel budget";
}

// Why the bounded decoders refused a GIF, TIFF or BMP.
std::string raster_refusal(media::ImageFormat format, std::string_view bytes, media::RasterDecodeFailure failure) {
  const std::string kind(picture_kind_name(format));
  if (failure == media::RasterDecodeFailure::kDimensions) {
    const media::RasterLimits limits = raster_picture_limits(format);
    if (auto info = media::image_pixel_size(bytes)) {
      return pixel_budget_refusal(info->width, info->height, limits.max_pixels);
    }
    return "its " + kind + " image exceeds the " + std::to_string(limits.max_pixels) + "-pixel budget";
  }
  return "its " + kind + " image data does not decode";
}

// Why a JPEG is not drawn before it is decoded: its header, samples of a
// kind the colour spaces cannot declare, or no scan to decode.
std::optional<std::string> jpeg_refusal(std::string_view bytes) {
  auto info = media::image_pixel_size(bytes);
  if (!info || info->format != media::ImageFormat::kJpeg) return "its JPEG header does not read";
  // Only 8-bit grey and RGB pictures are declared truthfully by these
  // colour spaces; CMYK and 12-bit pictures are left out.
  if (info->bits_per_component != 8 || (info->components != 1 && info->components != 3)) {
    return "its " + std::to_string(info->bits_per_component) + "-bit JPEG samples of " +
           std::to_string(info->components) + " components are not drawn";
  }
  if (!jpeg_scan_present(bytes)) return "it holds no JPEG image data";
  return std::nullopt;
}

// What the reader needs besides the inflate, told by a PNG's chunks when
// they are whole, their checksums right and IEND reached: then the data is
// what its writer deflated. Nothing when the chunks are not intact.
struct IntactPngChunks {
  bool image_data = false;  // an IDAT of some length
  bool palette = false;     // a PLTE of one entry or more
};
std::optional<IntactPngChunks> intact_png_chunks(std::string_view bytes) {
  IntactPngChunks found;
  size_t at = 8;
  while (bytes.size() - at >= 12) {
    const uint64_t length = be32(bytes, at);
    if (length > bytes.size() - at - 12) return std::nullopt;
    const std::string_view covered = bytes.substr(at + 4, size_t(4 + length));
    const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(covered.data()), uInt(covered.size())));
    if (crc != be32(bytes, at + 8 + size_t(length))) return std::nullopt;
    const std::string_view type = covered.substr(0, 4);
    if (type == "IEND") return found;
    found.image_data = found.image_data || (type == "IDAT" && length > 0);
    if (type == "PLTE") found.palette = length >= 3;
    at += 12 + size_t(length);
  }
  return std::nullopt;
}

std::optional<std::string> png_refusal(std::string_view bytes) {
  auto header = media::read_png_header(bytes);
  if (!header) return "its PNG header does not read";
  if (uint64_t(header->width) * header->height > kMaxImagePixels) {
    return pixel_budget_refusal(header->width, header->height, kMaxImagePixels);
  }
  if (const auto chunks = intact_png_chunks(bytes)) {
    if (!chunks->image_data) return "it holds no PNG image data";
    if (header->color_type == 3 && !chunks->palette) return "its PNG palette is missing";
    return std::nullopt;
  }
  if (auto decoded = decode_png(bytes); !decoded) return decoded.error();
  return std::nullopt;
}

// The first frame of a GIF, the first image of a TIFF, or a BMP, as RGBA.
// Only the first frame or image is shown, as a still picture, on the
// logical screen of a GIF (transparent where the frame does not reach);
// the later ones are held to the limits but their pixels stay undecoded.
std::expected<std::vector<DecodedPng>, PictureFailure> decode_raster_picture(
    media::ImageFormat format, std::string_view bytes, std::span<const uint32_t> levels) {
  std::optional<ReducedPicture> canvas;
  std::vector<uint8_t> screen_row;
  uint32_t screen_width = 0;
  auto start = [&](const media::RasterFrame& size) {
    const bool screen = size.screen_width > 0 && size.screen_height > 0 &&
                        media::raster_dimensions_allowed(size.screen_width, size.screen_height, media::RasterLimits{});
    screen_width = screen ? size.screen_width : size.width;
    canvas.emplace(screen_width, screen ? size.screen_height : size.height, 4, levels.front());
  };
  auto frames = media::decode_raster(
      format, bytes, raster_picture_limits(format),
      [&](size_t, const media::RasterFrame& size, uint32_t row, std::span<const uint8_t> rgba) {
        if (!canvas) start(size);
        if (size.left >= screen_width || rgba.size() != size_t(size.width) * 4) return;
        const uint64_t y = uint64_t(size.top) + row;
        if (y > UINT32_MAX) return;
        if (size.left == 0 && size.width == screen_width) {
          canvas->add_row(uint32_t(y), rgba.data());
          return;
        }
        screen_row.assign(size_t(screen_width) * 4, 0);
        const size_t columns = std::min<size_t>(size.width, screen_width - size.left);
        std::memcpy(screen_row.data() + size_t(size.left) * 4, rgba.data(), columns * 4);
        canvas->add_row(uint32_t(y), screen_row.data());
      },
      media::RasterPixels::kFirstFrame);
  if (!frames) return std::unexpected(raster_refusal(format, bytes, frames.error()));
  // A run-length BMP whose runs reach no row is all transparent.
  if (!canvas) start(frames->front());
  return std::move(*canvas).finish(levels);
}

// Decodes of picture bytes for drawing, over the process's life.
std::atomic<uint64_t> pictures_decoded_count{0};

// A JPEG at 1 / 2^halvings for each of `levels`. libjpeg scales by up to an
// eighth in its transform, which no box mean of a larger decode gives, so
// each size comes from a decode at the scale a decode for it alone takes:
// one decode per scale the levels need (four at most), each taken down
// further as its rows come, and from those sums to its other levels.
std::expected<std::vector<DecodedPng>, PictureFailure> decode_jpeg_picture(std::string_view bytes,
                                                                         std::span<const uint32_t> levels) {
  if (auto refused = jpeg_refusal(bytes)) {
    pictures_decoded_count.fetch_add(1, std::memory_order_relaxed);
    return std::unexpected(std::move(*refused));
  }
  std::vector<DecodedPng> out;
  out.reserve(levels.size());
  while (out.size() < levels.size()) {
    pictures_decoded_count.fetch_add(1, std::memory_order_relaxed);
    const std::span<const uint32_t> rest = levels.subspan(out.size());
    const uint32_t scale = uint32_t(1) << std::min<uint32_t>(rest.front(), 3);
    std::optional<ReducedPicture> canvas;
    uint32_t reached = 0;
    size_t taken = 0;
    auto decoded = decode_jpeg_rows(
        bytes, scale,
        [&](uint32_t width, uint32_t height, uint32_t used) {
          // The decoder may have scaled further, for the pixel bound: a
          // decode for any level up to that scale alone reaches it too.
          reached = uint32_t(std::countr_zero(used));
          while (taken < rest.size() && std::min<uint32_t>(rest[taken], 3) <= reached) ++taken;
          canvas.emplace(width, height, 4, rest.front() > reached ? rest.front() - reached : 0);
        },
        [&](uint32_t y, const uint8_t* rgba) { canvas->add_row(y, rgba); });
    if (!decoded) {
      if (decoded.error() == JpegDecodeFailure::kMemory) {
        return std::unexpected("decoding its JPEG data needs more than the " +
                               std::to_string(kMaxJpegDecoderMemory) + " bytes of memory it may take");
      }
      return std::unexpected(std::string("its JPEG image data does not decode"));
    }
    // Each pass takes a level at least, or the loop would not end.
    if (!canvas || taken == 0) return std::unexpected(std::string("its JPEG image data does not decode"));
    std::vector<uint32_t> further(taken);
    for (size_t i = 0; i < taken; ++i) further[i] = rest[i] > reached ? rest[i] - reached : 0;
    for (DecodedPng& picture : std::move(*canvas).finish(further)) out.push_back(std::move(picture));
  }
  return out;
}

}  // namespace

std::optional<std::string> picture_refusal(std::string_view bytes) {
  const auto format = media::sniff_image_type(bytes);
  if (!format) return std::string("its bytes are in no picture format");
  const std::string kind(picture_kind_name(*format));
  switch (*format) {
    case media::ImageFormat::kPng: return png_refusal(bytes);
    case media::ImageFormat::kJpeg: return jpeg_refusal(bytes);
    case media::ImageFormat::kGif:
    case media::ImageFormat::kTiff:
    case media::ImageFormat::kBmp: {
      const media::RasterLimits limits = raster_picture_limits(*format);
      auto frames = media::decode_raster(*format, bytes, limits, nullptr, media::RasterPixels::kFirstFrame);
      if (frames) return std::nullopt;
      return raster_refusal(*format, bytes, frames.error());
    }
    default: return kind + " pictures are not drawn";
  }
}

std::expected<DecodedPng, PictureFailure> decode_png(std::string_view bytes) {
  auto header = media::read_png_header(bytes);
  if (!header) return std::unexpected(std::string("its PNG header does not read"));
  const uint64_t pixels = uint64_t(header->width) * header->height;
  if (pixels > kMaxImagePixels) {
    return std::unexpected(pixel_budget_refusal(header->width, header->height, kMaxImagePixels));
  }
  auto needed = media::png_image_data_size(*header);
  if (!needed) return std::unexpected(std::string("its PNG header does not read"));

  std::string compressed, palette, transparency;
  bool ended = false;  // at IEND, rather than cut short
  size_t at = 8;
  while (bytes.size() - at >= 8) {
    const uint32_t length = be32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (length > bytes.size() - at - 8) break;
    const std::string_view data = bytes.substr(at + 8, length);
    if (type == "IEND") {
      ended = true;
      break;
    }
    if (type == "IDAT") compressed += data;
    if (type == "PLTE") palette = data;
    if (type == "tRNS") transparency = data;
    if (bytes.size() - at - 8 - length < 4) break;
    at += size_t(8) + length + 4;
  }
  // What is missing is named only of a PNG that reached its end; in one
  // cut short, it is what was cut.
  const std::string damaged = "its PNG image data is damaged or cut short";
  if (compressed.empty()) return std::unexpected(ended ? "it holds no PNG image data" : damaged);
  const bool indexed = header->color_type == 3;
  if (indexed && palette.size() < 3) return std::unexpected(ended ? "its PNG palette is missing" : damaged);
  auto inflated = inflate_capped(compressed, *needed);
  if (!inflated || inflated->size() < *needed) return std::unexpected(damaged);

  const uint8_t depth = header->bit_depth;
  const uint8_t in_channels = header->channels;
  const bool palette_alpha = indexed && !transparency.empty();
  const uint8_t out_channels = indexed ? (palette_alpha ? 4 : 3) : in_channels;

  DecodedPng out;
  out.width = header->width;
  out.height = header->height;
  out.channels = out_channels;
  out.samples.assign(size_t(pixels) * out_channels, '\0');
  const uint32_t bpp = std::max<uint32_t>(1, uint32_t(in_channels) * depth / 8);
  const size_t palette_entries = palette.size() / 3;

  auto* data = reinterpret_cast<uint8_t*>(inflated->data());
  auto place = [&](const uint8_t* row, uint32_t column_count, uint32_t y, uint32_t x0,
                   uint32_t dx) {
    for (uint32_t c = 0; c < column_count; ++c) {
      uint8_t* px = reinterpret_cast<uint8_t*>(out.samples.data()) +
                    (uint64_t(y) * out.width + x0 + uint64_t(c) * dx) * out_channels;
      if (indexed) {
        const uint8_t index = sample_at(row, c, depth, false);
        if (index < palette_entries) {
          px[0] = uint8_t(palette[size_t(index) * 3]);
          px[1] = uint8_t(palette[size_t(index) * 3 + 1]);
          px[2] = uint8_t(palette[size_t(index) * 3 + 2]);
        }
        if (palette_alpha) px[3] = index < transparency.size() ? uint8_t(transparency[index]) : 255;
      } else {
        for (uint8_t k = 0; k < in_channels; ++k) {
          px[k] = sample_at(row, uint64_t(c) * in_channels + k, depth, depth < 8);
        }
      }
    }
  };

  uint64_t offset = 0;
  auto decode_pass = [&](uint32_t columns, uint32_t rows, const Pass& p) {
    if (columns == 0 || rows == 0) return;
    const uint64_t row_bytes = (uint64_t(columns) * in_channels * depth + 7) / 8;
    unfilter(data + offset, rows, row_bytes, bpp);
    // Whole 8-bit rows of a picture that is not interlaced are its samples.
    const bool direct = depth == 8 && !indexed && p.dx == 1;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = data + offset + uint64_t(r) * (row_bytes + 1) + 1;
      if (direct) {
        std::memcpy(out.samples.data() + uint64_t(p.y0 + r * p.dy) * out.width * out_channels, row,
                    size_t(row_bytes));
      } else {
        place(row, columns, p.y0 + r * p.dy, p.x0, p.dx);
      }
    }
    offset += rows * (row_bytes + 1);
  };
  if (header->interlace == 0) {
    decode_pass(out.width, out.height, Pass{0, 1, 0, 1});
  } else {
    for (const Pass& p : kAdam7) {
      decode_pass(extent(out.width, p.x0, p.dx), extent(out.height, p.y0, p.dy), p);
    }
  }
  return out;
}

std::expected<std::vector<DecodedPng>, PictureFailure> decode_picture(std::string_view bytes,
                                                                      std::span<const uint32_t> levels) {
  if (levels.empty()) return std::vector<DecodedPng>{};
  const auto format = media::sniff_image_type(bytes);
  // A JPEG counts each of its decodes.
  if (format != media::ImageFormat::kJpeg) pictures_decoded_count.fetch_add(1, std::memory_order_relaxed);
  if (!format) return std::unexpected(std::string("its bytes are in no picture format"));
  switch (*format) {
    case media::ImageFormat::kPng: {
      auto png = decode_png(bytes);
      if (!png) return std::unexpected(std::move(png.error()));
      return reduce_picture(std::move(*png), levels);
    }
    case media::ImageFormat::kJpeg: return decode_jpeg_picture(bytes, levels);
    case media::ImageFormat::kGif:
    case media::ImageFormat::kTiff:
    case media::ImageFormat::kBmp: return decode_raster_picture(*format, bytes, levels);
    default: return std::unexpected(std::string(picture_kind_name(*format)) + " pictures are not drawn");
  }
}

std::expected<DecodedPng, PictureFailure> decode_picture(std::string_view bytes, uint32_t halvings) {
  auto decoded = decode_picture(bytes, std::span<const uint32_t>(&halvings, 1));
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return std::move(decoded->front());
}

uint64_t pictures_decoded() { return pictures_decoded_count.load(std::memory_order_relaxed); }

void apply_duotone(DecodedPng& picture, const dml::DuotonePaint& duotone) {
  // One table per channel over the 256 lightness steps.
  std::array<std::array<uint8_t, 256>, 3> table{};
  const double dark[3] = {duotone.dark.red, duotone.dark.green, duotone.dark.blue};
  const double light[3] = {duotone.light.red, duotone.light.green, duotone.light.blue};
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < 256; ++v) {
      const double c = std::clamp(dark[k] + (light[k] - dark[k]) * (v / 255.0), 0.0, 1.0);
      table[k][v] = uint8_t(c * 255 + 0.5);
    }
  }
  const uint8_t in_channels = picture.channels;
  const bool alpha = in_channels == 2 || in_channels == 4;
  const uint8_t out_channels = alpha ? 4 : 3;
  const uint64_t pixels = uint64_t(picture.width) * picture.height;
  if (picture.samples.size() < pixels * in_channels) return;
  std::string out(size_t(pixels * out_channels), '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(picture.samples.data());
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  for (uint64_t i = 0; i < pixels; ++i, in += in_channels, o += out_channels) {
    const uint32_t lightness =
        in_channels <= 2 ? in[0] : (299u * in[0] + 587u * in[1] + 114u * in[2] + 500) / 1000;
    for (int k = 0; k < 3; ++k) o[k] = table[k][lightness];
    if (alpha) o[3] = in[in_channels - 1];
  }
  picture.samples = std::move(out);
  picture.channels = out_channels;
}

std::expected<PreparedImage, PictureFailure> prepare_pdf_image(std::string_view bytes,
                                                               const std::optional<dml::DuotonePaint>& duotone,
                                                               uint32_t halvings) {
  // The bytes choose the reader, as they do on raster pages: a part's name
  // or content type may say another kind than it holds.
  if (!duotone && media::sniff_image_type(bytes) == media::ImageFormat::kJpeg) {
    if (auto refused = jpeg_refusal(bytes)) return std::unexpected(std::move(*refused));
    const auto info = media::image_pixel_size(bytes);
    PreparedImage image;
    image.data = std::string(bytes);
    image.color_space = info->components == 1 ? "DeviceGray" : "DeviceRGB";
    image.width = info->width;
    image.height = info->height;
    image.is_jpeg = true;
    return image;
  }
  auto decoded = decode_picture(bytes, halvings);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (duotone) apply_duotone(*decoded, *duotone);
  return prepared_samples(std::move(*decoded));
}

}  // namespace quarn::pdf
