#include "media/bmp_decode.hh"

#include <algorithm>
#include <bit>
#include <vector>

namespace quarn::media {
namespace {

constexpr auto kBmpBody = RasterDecodeFailure::kBody;

uint16_t bmp_le16(std::string_view d, size_t at) {
  return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}
uint32_t bmp_le32(std::string_view d, size_t at) {
  return uint32_t(bmp_le16(d, at)) | uint32_t(bmp_le16(d, at + 2)) << 16;
}

bool info_header_size(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// One mask's field widened to 8 bits: the value over the field's full
// scale, rounded. Masks need not be contiguous; the field is what lies
// under the mask, shifted down to its lowest set bit.
struct Channel {
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint32_t full = 0;  // mask >> shift

  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = uint32_t(std::countr_zero(m));
    full = m >> shift;
  }
  uint8_t take(uint32_t pixel, uint8_t absent) const {
    if (full == 0) return absent;
    const uint64_t value = (pixel & mask) >> shift;
    return uint8_t((value * 255 + full / 2) / full);
  }
};

// The palette as RGBA; entries past those the file holds are absent.
struct Palette {
  std::array<uint32_t, 256> rgba{};
  uint32_t count = 0;
};

Palette read_palette(std::string_view data, const BmpLayout& layout) {
  Palette palette;
  if (layout.bits > 8) return palette;
  const uint32_t stated = layout.palette_size == 0 ? 1u << layout.bits : layout.palette_size;
  // Entries end where the data ends, or where the pixels begin when they
  // begin after the palette.
  uint64_t end = data.size();
  if (layout.pixel_offset > layout.palette_offset) end = std::min<uint64_t>(end, layout.pixel_offset);
  const uint64_t room = end > layout.palette_offset ? (end - layout.palette_offset) / layout.palette_entry : 0;
  palette.count = uint32_t(std::min<uint64_t>({stated, room, 256}));
  for (uint32_t i = 0; i < palette.count; ++i) {
    const size_t at = size_t(layout.palette_offset + uint64_t(i) * layout.palette_entry);
    const uint32_t b = uint8_t(data[at]), g = uint8_t(data[at + 1]), r = uint8_t(data[at + 2]);
    palette.rgba[i] = r | g << 8 | b << 16 | 0xFF000000u;
  }
  return palette;
}

void put_rgba(uint8_t* px, uint32_t rgba) {
  px[0] = uint8_t(rgba);
  px[1] = uint8_t(rgba >> 8);
  px[2] = uint8_t(rgba >> 16);
  px[3] = uint8_t(rgba >> 24);
}

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// ------------------------------------------------------- uncompressed rows

std::expected<RasterFrame, RasterDecodeFailure> decode_rows(std::string_view data, const BmpLayout& layout,
                                                            const RasterFrame& frame, const RasterRowSink& sink,
                                                            BmpBodyRules rules) {
  const uint64_t used = (uint64_t(layout.width) * layout.bits + 7) / 8;
  // The last row needs its pixels, not its padding.
  if (layout.pixel_offset > data.size() ||
      (uint64_t(layout.height) - 1) * layout.row_bytes + used > data.size() - layout.pixel_offset) {
    return std::unexpected(kBmpBody);
  }
  // Taken as they come, rows can refuse nothing more, and checked only a
  // palette index can: there is nothing else to look at when no one takes
  // the pixels.
  if (!sink && (rules == BmpBodyRules::kLenient || layout.bits > 8)) return frame;
  const Palette palette = read_palette(data, layout);
  const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]), alpha(layout.masks[3]);
  std::vector<uint8_t> row(size_t(layout.width) * 4);
  for (uint32_t y = 0; y < layout.height; ++y) {
    const uint32_t stored = layout.top_down ? y : layout.height - 1 - y;
    const char* in = data.data() + layout.pixel_offset + uint64_t(stored) * layout.row_bytes;
    for (uint32_t x = 0; x < layout.width; ++x) {
      uint8_t* px = row.data() + size_t(x) * 4;
      switch (layout.bits) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = uint64_t(x) * layout.bits;
          const uint32_t index =
              (uint8_t(in[bit / 8]) >> (8 - layout.bits - bit % 8)) & ((1u << layout.bits) - 1);
          if (index >= palette.count && rules == BmpBodyRules::kChecked) return std::unexpected(kBmpBody);
          put_rgba(px, index < palette.count ? palette.rgba[index] : kOpaqueBlack);
          break;
        }
        case 24:
          px[0] = uint8_t(in[size_t(x) * 3 + 2]);
          px[1] = uint8_t(in[size_t(x) * 3 + 1]);
          px[2] = uint8_t(in[size_t(x) * 3]);
          px[3] = 255;
          break;
        default: {
          const size_t at = size_t(x) * (layout.bits / 8);
          const std::string_view here(in + at, layout.bits / 8);
          const uint32_t pixel = layout.bits == 16 ? bmp_le16(here, 0) : bmp_le32(here, 0);
          px[0] = red.take(pixel, 0);
          px[1] = green.take(pixel, 0);
          px[2] = blue.take(pixel, 0);
          px[3] = alpha.take(pixel, 255);
          break;
        }
      }
    }
    if (sink) sink(0, frame, y, row);
  }
  return frame;
}

// ------------------------------------------------------------- RLE bodies

// RLE8 and RLE4: pairs of a count and a value, or an escape (count 0)
// that ends a line (0), the bitmap (1), moves right and up (2, then two
// bytes) or starts a literal run of that many pixels, padded to two bytes.
// Rows are counted from the bottom unless the bitmap is stored top-down.
// The body only ever moves on to later rows, so one row is held: each is
// handed on once the body leaves it, and a row the body never reaches is
// not handed on at all (it is transparent). A header may claim any size at
// no cost: what this costs is what the runs cover.
std::expected<RasterFrame, RasterDecodeFailure> decode_runs(std::string_view data, const BmpLayout& layout,
                                                            const RasterFrame& frame, const RasterRowSink& sink,
                                                            BmpBodyRules rules) {
  const bool checked = rules == BmpBodyRules::kChecked;
  const bool nibbles = layout.compression == BmpCompression::kRle4;
  const Palette palette = read_palette(data, layout);
  const size_t stride = size_t(layout.width) * 4;
  std::vector<uint8_t> pixels;  // the row `held`, transparent until a run reaches it
  uint64_t held = 0;
  bool touched = false;
  auto hand_on = [&]() {
    if (!touched) return;
    if (sink) {
      const uint64_t row = layout.top_down ? held : layout.height - 1 - held;
      sink(0, frame, uint32_t(row), std::span<const uint8_t>(pixels.data(), stride));
    }
    std::fill(pixels.begin(), pixels.end(), uint8_t(0));
    touched = false;
  };
  uint64_t x = 0, y = 0;
  bool overrun = false;
  auto put = [&](uint32_t index) {
    if (x >= layout.width || y >= layout.height) {
      overrun = true;
      ++x;
      return;
    }
    if (index >= palette.count) overrun = overrun || checked;
    if (y != held) {
      hand_on();
      held = y;
    }
    if (pixels.empty()) pixels.assign(stride, 0);
    put_rgba(pixels.data() + x * 4, index < palette.count ? palette.rgba[index] : kOpaqueBlack);
    touched = true;
    ++x;
  };
  size_t at = layout.pixel_offset <= data.size() ? size_t(layout.pixel_offset) : data.size();
  bool ended = false;
  while (!ended && y < layout.height && data.size() - at >= 2) {
    const uint8_t count = uint8_t(data[at]), value = uint8_t(data[at + 1]);
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i) put(nibbles ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      ended = true;
    } else if (value == 2) {
      if (data.size() - at < 2) break;
      x += uint8_t(data[at]);
      y += uint8_t(data[at + 1]);
      at += 2;
      if (x > layout.width || y > layout.height) overrun = true;
    } else {
      const size_t bytes = nibbles ? (size_t(value) + 1) / 2 : value;
      const size_t padded = bytes + bytes % 2;
      if (data.size() - at < bytes) break;
      for (uint32_t i = 0; i < value; ++i) {
        const uint8_t byte = uint8_t(data[at + (nibbles ? i / 2 : i)]);
        put(nibbles ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte);
      }
      at += std::min(padded, data.size() - at);
    }
    if (overrun && checked) return std::unexpected(kBmpBody);
  }
  // A body that runs out before its end-of-bitmap code is cut short; one
  // that fills every row without the code has said all it can.
  if (checked && !ended && y < layout.height) return std::unexpected(kBmpBody);
  hand_on();
  return frame;
}

}  // namespace

std::expected<BmpLayout, BmpLayoutFailure> read_bmp_layout(std::string_view data) {
  using enum BmpLayoutFailure;
  if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') return std::unexpected(kHeader);
  BmpLayout layout;
  layout.header_size = bmp_le32(data, 14);
  layout.file_size = bmp_le32(data, 2);
  layout.pixel_offset = bmp_le32(data, 10);
  if (layout.header_size == 12) {
    if (data.size() < 26) return std::unexpected(kHeader);
    layout.width = bmp_le16(data, 18);
    layout.height = bmp_le16(data, 20);
    layout.planes = bmp_le16(data, 22);
    layout.bits = bmp_le16(data, 24);
    layout.palette_entry = 3;
    if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 24) {
      return std::unexpected(kHeader);
    }
  } else if (info_header_size(layout.header_size)) {
    if (data.size() < 14 + uint64_t(layout.header_size)) return std::unexpected(kHeader);
    const int32_t width = int32_t(bmp_le32(data, 18));
    const int32_t height = int32_t(bmp_le32(data, 22));
    if (width <= 0 || height == 0 || height == INT32_MIN) return std::unexpected(kHeader);
    layout.width = uint32_t(width);
    layout.height = uint32_t(height < 0 ? -int64_t(height) : height);
    layout.top_down = height < 0;
    layout.planes = bmp_le16(data, 26);
    layout.bits = bmp_le16(data, 28);
    layout.compression_code = bmp_le32(data, 30);
    layout.palette_size = bmp_le32(data, 46);
    layout.palette_entry = 4;
  } else {
    return std::unexpected(kHeader);
  }
  if (layout.width == 0 || layout.height == 0 || layout.planes != 1) return std::unexpected(kHeader);
  const uint16_t bits = layout.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return std::unexpected(kHeader);
  }
  uint64_t masks_after_header = 0;
  switch (layout.compression_code) {
    case 0:
      layout.compression = BmpCompression::kNone;
      // The stored masks of a later header do not apply to plain pixels.
      if (bits == 16) layout.masks = {0x7C00, 0x03E0, 0x001F, 0};
      if (bits == 32) layout.masks = {0xFF0000, 0xFF00, 0xFF, 0};
      break;
    case 1:
    case 2:
      layout.compression = layout.compression_code == 1 ? BmpCompression::kRle8 : BmpCompression::kRle4;
      if (bits != (layout.compression_code == 1 ? 8 : 4)) return std::unexpected(kHeader);
      break;
    case 3:
    case 6: {
      if (bits != 16 && bits != 32) return std::unexpected(kHeader);
      layout.compression = BmpCompression::kBitFields;
      const bool with_alpha = layout.compression_code == 6;
      if (layout.header_size == 40) masks_after_header = with_alpha ? 16 : 12;
      const uint64_t at = 54;
      const uint64_t count = layout.header_size >= 56 || with_alpha ? 4 : 3;
      if (data.size() < at + count * 4) return std::unexpected(kHeader);
      for (uint64_t i = 0; i < count; ++i) layout.masks[i] = bmp_le32(data, size_t(at + i * 4));
      break;
    }
    default: return std::unexpected(kCompression);
  }
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    if (layout.palette_size == 0 || layout.palette_size > full) layout.palette_size = full;
  } else {
    layout.palette_size = 0;
  }
  layout.palette_offset = 14 + uint64_t(layout.header_size) + masks_after_header;
  layout.row_bytes = ((uint64_t(layout.width) * bits + 31) / 32) * 4;
  return layout;
}

std::expected<RasterFrame, RasterDecodeFailure> decode_bmp(std::string_view data, const RasterLimits& limits,
                                                           const RasterRowSink& sink, BmpBodyRules rules) {
  auto layout = read_bmp_layout(data);
  if (!layout) return std::unexpected(kBmpBody);
  if (!raster_dimensions_allowed(layout->width, layout->height, limits)) {
    return std::unexpected(RasterDecodeFailure::kDimensions);
  }
  RasterFrame frame{layout->width, layout->height};
  frame.screen_width = layout->width;
  frame.screen_height = layout->height;
  if (layout->compression == BmpCompression::kRle8 || layout->compression == BmpCompression::kRle4) {
    return decode_runs(data, *layout, frame, sink, rules);
  }
  return decode_rows(data, *layout, frame, sink, rules);
}

}  // namespace quarn::media
