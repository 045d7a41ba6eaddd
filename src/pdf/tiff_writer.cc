/*
 * Builds a little-endian TIFF in one growing string, each page as pixels, small tables and then
 * its directory. The directories form a linked list: `link` is the position of the last four-byte
 * offset, zero until the next page's directory is known, so a file that stops after any page is
 * already ended properly. encode_tiff checks the size of all pages before it writes one, while
 * TiffWriter checks as pages arrive and stays failed after the first refusal. Both go through
 * append_page, so the bytes are laid out alike.
 */
#include "pdf/tiff_writer.hh"

#include <algorithm>
#include <functional>
#include <vector>

#include "pdf/png_writer.hh"

namespace quarn::pdf {

namespace {

void tiff_writer_put16(std::string& out, uint16_t v) {
  out.push_back(char(v));
  out.push_back(char(v >> 8));
}
void tiff_writer_put32(std::string& out, uint32_t v) {
  tiff_writer_put16(out, uint16_t(v));
  tiff_writer_put16(out, uint16_t(v >> 16));
}
void tiff_writer_set32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (8 * i));
}

// The bytes a page adds at most (pixels, padding, directory).
uint64_t page_bytes(uint32_t width, uint32_t height) { return uint64_t(width) * height * 3 + 256; }

// One page: its pixels first (the ground is painted: pages are opaque),
// then the directory pointing back at them; `link` is where the previous
// directory (or the header) names this one, and becomes this one's.
void append_page(std::string& out, size_t& link, uint32_t width, uint32_t height,
                 const std::function<void(uint32_t, uint8_t*)>& straight_row) {
  // Offsets are cut to 32 bits here without a check; the callers' running total has to refuse the
  // page first.
  const uint32_t strip = uint32_t(out.size());
  const uint64_t count = uint64_t(width) * height;
  std::vector<uint8_t> rgba(size_t(width) * 4);
  size_t at = out.size();
  out.resize(at + count * 3);
  for (uint32_t y = 0; y < height; ++y) {
    straight_row(y, rgba.data());
    for (uint32_t x = 0; x < width; ++x, at += 3) {
      out[at] = char(rgba[4 * x]), out[at + 1] = char(rgba[4 * x + 1]), out[at + 2] = char(rgba[4 * x + 2]);
    }
  }
  // A directory has to begin on an even offset; the 6 bytes of bits and 8 of the rational keep it
  // even. A first page of 1 x 1 has pixels at 8 to 10, a pad byte, bits at 12, the rational at 18
  // and the directory at 26; its 14 entries end at 196, the new link.
  if (out.size() % 2) out.push_back('\0');
  const uint32_t bits = uint32_t(out.size());
  tiff_writer_put16(out, 8), tiff_writer_put16(out, 8), tiff_writer_put16(out, 8);
  const uint32_t one = uint32_t(out.size());  // the rational 1/1
  tiff_writer_put32(out, 1), tiff_writer_put32(out, 1);
  const uint32_t directory = uint32_t(out.size());
  tiff_writer_set32(out, link, directory);
  struct Entry { uint16_t tag, type; uint32_t count, value; };
  // TIFF wants the entries in ascending tag order, so a new one goes in at its place.
  const Entry entries[] = {
      {256, 4, 1, width},  {257, 4, 1, height},
      {258, 3, 3, bits},        {259, 3, 1, 1},
      {262, 3, 1, 2},           {273, 4, 1, strip},
      {277, 3, 1, 3},           {278, 4, 1, height},
      {279, 4, 1, uint32_t(count * 3)}, {282, 5, 1, one},
      {283, 5, 1, one},         {284, 3, 1, 1},
      {296, 3, 1, 1},           {317, 3, 1, 1},
  };
  tiff_writer_put16(out, uint16_t(std::size(entries)));
  for (const Entry& e : entries) {
    tiff_writer_put16(out, e.tag);
    tiff_writer_put16(out, e.type);
    tiff_writer_put32(out, e.count);
    // A single 16-bit value sits in the field itself; the three bit depths do not fit in four
    // bytes, so that entry holds their offset.
    if (e.type == 3 && e.count == 1) {
      tiff_writer_put16(out, uint16_t(e.value));
      tiff_writer_put16(out, 0);
    } else {
      tiff_writer_put32(out, e.value);
    }
  }
  link = out.size();
  tiff_writer_put32(out, 0);
}

}  // namespace

std::optional<std::string> encode_tiff(std::span<const Pixmap> pages) {
  if (pages.empty()) return std::nullopt;
  uint64_t total = 8;
  for (const Pixmap& p : pages) total += page_bytes(p.width, p.height);
  if (total > 0xFFFFFFFFull) return std::nullopt;
  std::string out("II*\0", 4);
  size_t link = out.size();
  tiff_writer_put32(out, 0);
  for (const Pixmap& page : pages) {
    const size_t row = size_t(page.width) * 4;
    const std::vector<uint8_t> rgba = straight_rgba(page);
    append_page(out, link, page.width, page.height, [&](uint32_t y, uint8_t* into) {
      std::copy(rgba.begin() + ptrdiff_t(size_t(y) * row), rgba.begin() + ptrdiff_t(size_t(y + 1) * row), into);
    });
  }
  return out;
}

TiffWriter::TiffWriter() : out_("II*\0", 4) { tiff_writer_put32(out_, 0); }

bool TiffWriter::add(const PixelView& page) {
  // The total grows before anything is written, so a refused page leaves the buffer as it was.
  total_ += page_bytes(page.width, page.height);
  if (failed_ || page.data == nullptr || total_ > 0xFFFFFFFFull) {
    failed_ = true;
    return false;
  }
  append_page(out_, link_, page.width, page.height,
              [&](uint32_t y, uint8_t* into) { straight_rgba_row(page, y, into); });
  empty_ = false;
  return true;
}

std::optional<std::string> TiffWriter::finish() && {
  if (empty_ || failed_) return std::nullopt;
  return std::move(out_);
}

}  // namespace quarn::pdf
