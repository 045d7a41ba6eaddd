#include "pdf/png_writer.hh"

#include <zlib.h>

#include <algorithm>

namespace quarn::pdf {

namespace {

void put32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

void chunk(std::string& out, const char* type, std::string_view data) {
  put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start));
  put32(out, uint32_t(crc));
}

// One premultiplied pixel back to straight alpha.
inline void unpremultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint8_t* out) {
  out[3] = uint8_t(a);
  if (a == 255) {
    out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b);
  } else if (a == 0) {
    out[0] = out[1] = out[2] = 0;
  } else {
    out[0] = uint8_t(std::min<uint32_t>(255, (r * 255 + a / 2) / a));
    out[1] = uint8_t(std::min<uint32_t>(255, (g * 255 + a / 2) / a));
    out[2] = uint8_t(std::min<uint32_t>(255, (b * 255 + a / 2) / a));
  }
}

void straight_rgba_row(const uint8_t* in, uint8_t* out, size_t pixels) {
  for (size_t x = 0; x < pixels; ++x) unpremultiply(in[4 * x], in[4 * x + 1], in[4 * x + 2], in[4 * x + 3], out + 4 * x);
}

void straight_native_row(const uint8_t* in, uint8_t* out, size_t pixels) {
  const auto* words = reinterpret_cast<const uint32_t*>(in);
  for (size_t x = 0; x < pixels; ++x) {
    const uint32_t p = words[x];
    unpremultiply((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24, out + 4 * x);
  }
}

// Rows made straight one at a time, Up-filtered (slides are mostly flat
// colour, so rows repeat) and deflated as they come at the fastest level:
// no page-sized copy is made.
template <typename StraightRow>
std::optional<std::string> encode_rows(uint32_t width, uint32_t height, StraightRow straight_row) {
  if (width == 0 || height == 0) return std::nullopt;
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> previous(row), current(row), filtered(row + 1);
  z_stream stream{};
  if (deflateInit(&stream, 1) != Z_OK) return std::nullopt;
  std::string compressed;
  bool failed = false;
  auto feed = [&](const uint8_t* data, size_t size, int flush) {
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    do {
      const size_t used = compressed.size();
      compressed.resize(used + std::max<size_t>(65536, size / 2));
      stream.next_out = reinterpret_cast<Bytef*>(compressed.data() + used);
      stream.avail_out = uInt(compressed.size() - used);
      const int status = deflate(&stream, flush);
      compressed.resize(compressed.size() - stream.avail_out);
      if (status == Z_STREAM_ERROR) {
        failed = true;
        return;
      }
      if (flush == Z_FINISH && status == Z_STREAM_END) return;
    } while (stream.avail_out == 0 || (flush == Z_FINISH));
  };
  for (uint32_t y = 0; y < height && !failed; ++y) {
    straight_row(y, current.data());
    if (y == 0) {
      filtered[0] = 0;
      std::copy(current.begin(), current.end(), filtered.begin() + 1);
    } else {
      filtered[0] = 2;
      for (size_t i = 0; i < row; ++i) filtered[1 + i] = uint8_t(current[i] - previous[i]);
    }
    current.swap(previous);
    feed(filtered.data(), filtered.size(), Z_NO_FLUSH);
  }
  if (!failed) feed(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  if (failed) return std::nullopt;
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, width);
  put32(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", compressed);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace

std::vector<uint8_t> straight_rgba(const Pixmap& pixmap) {
  std::vector<uint8_t> out(pixmap.rgba.size());
  straight_rgba_row(pixmap.rgba.data(), out.data(), pixmap.rgba.size() / 4);
  return out;
}

std::optional<std::string> encode_png(const Pixmap& pixmap) {
  const size_t row = size_t(pixmap.width) * 4;
  if (pixmap.rgba.size() < row * pixmap.height) return std::nullopt;
  return encode_rows(pixmap.width, pixmap.height, [&](uint32_t y, uint8_t* out) {
    straight_rgba_row(pixmap.rgba.data() + size_t(y) * row, out, pixmap.width);
  });
}

std::optional<std::string> encode_png(const PixelView& view) {
  if (view.data == nullptr) return std::nullopt;
  return encode_rows(view.width, view.height, [&](uint32_t y, uint8_t* out) {
    straight_native_row(view.data + size_t(y) * view.stride, out, view.width);
  });
}

}  // namespace quarn::pdf
