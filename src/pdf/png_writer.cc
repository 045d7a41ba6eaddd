#include "pdf/png_writer.hh"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "opc/parallel.hh"

namespace quarn::pdf {

namespace {

void png_writer_put32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

void chunk(std::string& out, const char* type, std::string_view data) {
  png_writer_put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  // libdeflate's checksums use the vector units; zlib's do not.
  const uint32_t crc = libdeflate_crc32(0, out.data() + start, out.size() - start);
  png_writer_put32(out, crc);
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
  // Rows of a slide on its white ground are nearly always opaque: such a
  // row only swaps its red and blue bytes, a loop the compiler vectorises.
  uint32_t all = 0xFFFFFFFFu;
  for (size_t x = 0; x < pixels; ++x) all &= words[x];
  if ((all >> 24) == 255 && std::endian::native == std::endian::little) {
    for (size_t x = 0; x < pixels; ++x) {
      const uint32_t p = words[x];
      const uint32_t rgba = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
      std::memcpy(out + 4 * x, &rgba, 4);
    }
    return;
  }
  for (size_t x = 0; x < pixels; ++x) {
    const uint32_t p = words[x];
    unpremultiply((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24, out + 4 * x);
  }
}

// Encoding below this many bytes of rows per band is not worth a thread.
constexpr uint64_t kMinBandBytes = uint64_t(256) << 10;

// One band of rows deflated on its own: raw deflate blocks ending on a byte
// boundary (a sync flush, or the final block for the last band), so that
// the bands joined in order are one deflate stream, and the Adler-32 of the
// band's filtered bytes for the stream's trailer.
struct Band {
  std::string deflated;
  uLong adler = 1;
  uLong length = 0;
  bool failed = false;
};

// Rows made straight one at a time, Up-filtered (slides are mostly flat
// colour, so rows repeat) and deflated as they come at the fastest level:
// no page-sized copy is made.
template <typename StraightRow>
void deflate_band(uint32_t width, uint32_t first, uint32_t end, bool last, StraightRow& straight_row, Band& band) {
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> previous(row), current(row), filtered(row + 1);
  if (first > 0) straight_row(first - 1, previous.data());
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    band.failed = true;
    return;
  }
  std::string& compressed = band.deflated;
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
        band.failed = true;
        return;
      }
      if (flush == Z_FINISH && status == Z_STREAM_END) return;
    } while (stream.avail_out == 0 || flush == Z_FINISH);
  };
  for (uint32_t y = first; y < end && !band.failed; ++y) {
    straight_row(y, current.data());
    if (y == 0) {
      filtered[0] = 0;
      std::copy(current.begin(), current.end(), filtered.begin() + 1);
    } else {
      filtered[0] = 2;
      for (size_t i = 0; i < row; ++i) filtered[1 + i] = uint8_t(current[i] - previous[i]);
    }
    current.swap(previous);
    band.adler = libdeflate_adler32(uint32_t(band.adler), filtered.data(), filtered.size());
    band.length += uLong(filtered.size());
    feed(filtered.data(), filtered.size(), Z_NO_FLUSH);
  }
  if (!band.failed) feed(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
  deflateEnd(&stream);
}

// Large images are cut into bands of rows deflated on the machine's cores;
// the bands joined make one zlib stream whatever their number.
template <typename StraightRow>
std::optional<std::string> encode_rows(uint32_t width, uint32_t height, unsigned max_bands, StraightRow straight_row) {
  if (width == 0 || height == 0) return std::nullopt;
  const uint64_t bytes = (uint64_t(width) * 4 + 1) * height;
  uint64_t wanted = std::min<uint64_t>(opc::workers_for(bytes), bytes / kMinBandBytes + 1);
  if (max_bands > 0) wanted = std::min<uint64_t>(wanted, max_bands);
  const uint32_t count = uint32_t(std::clamp<uint64_t>(wanted, 1, height));
  std::vector<Band> bands(count);
  auto band_start = [&](uint32_t b) { return uint32_t(uint64_t(height) * b / count); };
  opc::run_indexed(count, count, [&](size_t b) {
    deflate_band(width, band_start(uint32_t(b)), band_start(uint32_t(b) + 1), b + 1 == count, straight_row,
                 bands[b]);
  });
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  png_writer_put32(header, width);
  png_writer_put32(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(out, "IHDR", header);
  // The zlib header of a 32 KiB window at the fastest level, the bands,
  // then the Adler-32 of everything they hold.
  std::string stream("\x78\x01", 2);
  uLong adler = 1;
  for (const Band& band : bands) {
    if (band.failed) return std::nullopt;
    stream += band.deflated;
    adler = adler32_combine(adler, band.adler, z_off_t(band.length));
  }
  png_writer_put32(stream, uint32_t(adler));
  chunk(out, "IDAT", stream);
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
  return encode_rows(pixmap.width, pixmap.height, 0, [&](uint32_t y, uint8_t* out) {
    straight_rgba_row(pixmap.rgba.data() + size_t(y) * row, out, pixmap.width);
  });
}

void straight_rgba_row(const PixelView& view, uint32_t y, uint8_t* out) {
  straight_native_row(view.data + size_t(y) * view.stride, out, view.width);
}

std::optional<std::string> encode_png(const PixelView& view, unsigned max_bands) {
  if (view.data == nullptr) return std::nullopt;
  return encode_rows(view.width, view.height, max_bands, [&](uint32_t y, uint8_t* out) {
    straight_native_row(view.data + size_t(y) * view.stride, out, view.width);
  });
}

}  // namespace quarn::pdf
