#include "pdf/tiff_writer.hh"

#include "pdf/png_writer.hh"

namespace quarn::pdf {

namespace {

void put16(std::string& out, uint16_t v) {
  out.push_back(char(v));
  out.push_back(char(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  put16(out, uint16_t(v));
  put16(out, uint16_t(v >> 16));
}
void set32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (8 * i));
}

}  // namespace

std::optional<std::string> encode_tiff(std::span<const Pixmap> pages) {
  if (pages.empty()) return std::nullopt;
  uint64_t total = 8;
  for (const Pixmap& p : pages) total += uint64_t(p.width) * p.height * 3 + 256;
  if (total > 0xFFFFFFFFull) return std::nullopt;
  std::string out("II*\0", 4);
  const size_t first_link = out.size();
  put32(out, 0);
  size_t link = first_link;
  for (const Pixmap& page : pages) {
    // Pixels first (ground already painted: pages are opaque), then the
    // directory pointing back at them.
    const std::vector<uint8_t> rgba = straight_rgba(page);
    const uint32_t strip = uint32_t(out.size());
    const uint64_t count = uint64_t(page.width) * page.height;
    for (uint64_t i = 0; i < count; ++i) out.append(reinterpret_cast<const char*>(&rgba[i * 4]), 3);
    if (out.size() % 2) out.push_back('\0');
    const uint32_t bits = uint32_t(out.size());
    put16(out, 8), put16(out, 8), put16(out, 8);
    const uint32_t one = uint32_t(out.size());  // the rational 1/1
    put32(out, 1), put32(out, 1);
    const uint32_t directory = uint32_t(out.size());
    set32(out, link, directory);
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    const Entry entries[] = {
        {256, 4, 1, page.width},  {257, 4, 1, page.height},
        {258, 3, 3, bits},        {259, 3, 1, 1},
        {262, 3, 1, 2},           {273, 4, 1, strip},
        {277, 3, 1, 3},           {278, 4, 1, page.height},
        {279, 4, 1, uint32_t(count * 3)}, {282, 5, 1, one},
        {283, 5, 1, one},         {284, 3, 1, 1},
        {296, 3, 1, 1},           {317, 3, 1, 1},
    };
    put16(out, uint16_t(std::size(entries)));
    for (const Entry& e : entries) {
      put16(out, e.tag);
      put16(out, e.type);
      put32(out, e.count);
      if (e.type == 3 && e.count == 1) {
        put16(out, uint16_t(e.value));
        put16(out, 0);
      } else {
        put32(out, e.value);
      }
    }
    link = out.size();
    put32(out, 0);
  }
  return out;
}

}  // namespace quarn::pdf
