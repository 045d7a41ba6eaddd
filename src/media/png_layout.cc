/*
 * Reads the fixed header of a PNG and works out how many bytes its image data holds once inflated,
 * filter bytes included. The size function relies on the depth and channel values the header
 * reader lets through, and adds up one pass or seven with overflow-checked arithmetic. The 64-bit
 * hash at the end is independent of both.
 */
#include "media/png_layout.hh"

#include <array>

namespace quarn::media {

namespace {

uint32_t png_layout_be32(std::string_view d, size_t at) {
  return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
         (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

bool checked_mul(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool checked_add(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }

struct Pass {
  uint32_t x0, dx, y0, dy;
};
// Adam7: the seven sub-images of an interlaced PNG.
constexpr std::array<Pass, 7> kAdam7{{{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                      {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}};

uint64_t pass_extent(uint32_t size, uint32_t start, uint32_t step) {
  // Rounds up to count a partly covered step: size 5, start 4, step 8 gives (1 + 7) / 8 = 1, while
  // size 4 gives 0.
  return size > start ? (uint64_t(size) - start + step - 1) / step : 0;
}

// Rows of ceil(columns x bits / 8) bytes plus one filter byte each.
std::optional<uint64_t> pass_size(uint64_t columns, uint64_t rows, uint64_t bits_per_pixel) {
  // An empty pass has no rows, so it adds no filter bytes either.
  if (columns == 0 || rows == 0) return uint64_t{0};
  uint64_t bits = 0, row = 0, total = 0;
  if (!checked_mul(columns, bits_per_pixel, bits)) return std::nullopt;
  if (!checked_add(bits / 8 + (bits % 8 != 0), 1, row)) return std::nullopt;
  if (!checked_mul(row, rows, total)) return std::nullopt;
  return total;
}

}  // namespace

std::optional<PngHeader> read_png_header(std::string_view d) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // 29 bytes reach just past the interlace byte at 28, the last one read here; the chunk's CRC is
  // not checked.
  if (d.size() < 29 || d.substr(0, 8) != kSignature || png_layout_be32(d, 8) != 13 || d.substr(12, 4) != "IHDR")
    return std::nullopt;
  PngHeader h;
  h.width = png_layout_be32(d, 16);
  h.height = png_layout_be32(d, 20);
  h.bit_depth = uint8_t(d[24]);
  h.color_type = uint8_t(d[25]);
  h.interlace = uint8_t(d[28]);
  if (h.width == 0 || h.height == 0 || d[26] != 0 || d[27] != 0 || h.interlace > 1) return std::nullopt;
  auto depth_in = [&](std::initializer_list<uint8_t> allowed) {
    for (uint8_t a : allowed)
      if (a == h.bit_depth) return true;
    return false;
  };
  switch (h.color_type) {
    // Depths below 8 are allowed only where a pixel is a single sample, so type 2 at depth 4 is
    // refused.
    case 0: h.channels = 1; if (!depth_in({1, 2, 4, 8, 16})) return std::nullopt; break;
    case 2: h.channels = 3; if (!depth_in({8, 16})) return std::nullopt; break;
    case 3: h.channels = 1; if (!depth_in({1, 2, 4, 8})) return std::nullopt; break;
    case 4: h.channels = 2; if (!depth_in({8, 16})) return std::nullopt; break;
    case 6: h.channels = 4; if (!depth_in({8, 16})) return std::nullopt; break;
    default: return std::nullopt;
  }
  return h;
}

std::optional<uint64_t> png_image_data_size(const PngHeader& h) {
  const uint64_t bits_per_pixel = uint64_t(h.channels) * h.bit_depth;
  if (h.interlace == 0) return pass_size(h.width, h.height, bits_per_pixel);
  uint64_t total = 0;
  // A 1 x 1 image has a sample in the first pass only; at 8-bit grey that is one filter byte plus
  // one pixel byte, total 2.
  for (const Pass& p : kAdam7) {
    auto size = pass_size(pass_extent(h.width, p.x0, p.dx), pass_extent(h.height, p.y0, p.dy),
                          bits_per_pixel);
    if (!size || !checked_add(total, *size, total)) return std::nullopt;
  }
  return total;
}

uint64_t fnv1a_64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    // XOR before multiply is what makes this FNV-1a. The product wraps modulo 2^64, and empty
    // input returns the starting value.
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace quarn::media
