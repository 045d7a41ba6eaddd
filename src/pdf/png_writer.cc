#include "pdf/png_writer.hh"

#include <zlib.h>

#include <array>

namespace quarn::pdf {

namespace {

void put32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start));
  put32(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> straight_rgba(const Pixmap& pixmap) {
  std::vector<uint8_t> out(pixmap.rgba);
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    const uint32_t a = out[i + 3];
    if (a == 255) continue;
    if (a == 0) {
      out[i] = out[i + 1] = out[i + 2] = 0;
      continue;
    }
    for (int c = 0; c < 3; ++c) out[i + c] = uint8_t(std::min<uint32_t>(255, (out[i + c] * 255 + a / 2) / a));
  }
  return out;
}

std::optional<std::string> encode_png(const Pixmap& pixmap) {
  if (pixmap.width == 0 || pixmap.height == 0) return std::nullopt;
  const std::vector<uint8_t> pixels = straight_rgba(pixmap);
  const size_t row = size_t(pixmap.width) * 4;
  // Up filter: slides are mostly flat colour, so rows repeat and deflate
  // well at level 1.
  std::string filtered;
  filtered.resize((row + 1) * pixmap.height);
  for (uint32_t y = 0; y < pixmap.height; ++y) {
    char* o = filtered.data() + size_t(y) * (row + 1);
    const uint8_t* cur = pixels.data() + size_t(y) * row;
    if (y == 0) {
      o[0] = 0;
      std::copy(cur, cur + row, o + 1);
    } else {
      o[0] = 2;
      const uint8_t* up = cur - row;
      for (size_t i = 0; i < row; ++i) o[1 + i] = char(uint8_t(cur[i] - up[i]));
    }
  }
  uLongf bound = compressBound(uLong(filtered.size()));
  std::string compressed(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &bound,
                reinterpret_cast<const Bytef*>(filtered.data()), uLong(filtered.size()), 1) != Z_OK) {
    return std::nullopt;
  }
  compressed.resize(bound);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, pixmap.width);
  put32(header, pixmap.height);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", compressed);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace quarn::pdf
