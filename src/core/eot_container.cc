/*
 * Turns a font face into an Embedded OpenType container and takes such a container apart again.
 * Writing gathers four name strings, adds up the header size so that the total is known before the
 * first byte, then appends little-endian fields strictly in file order. Reading checks the fixed
 * fields first, then moves one cursor over the variable ones until only the font data is left.
 * Both sides depend on the same 80-byte fixed header and on the stored total matching the real
 * size.
 */
#include "core/eot_container.hh"

#include <array>

#include "core/embedded_font_inventory.hh"
#include "core/font_bytes.hh"

namespace quarn::core {
namespace {

// Both sizes in the header are 32-bit fields, so a total of 4 GiB or more cannot be stated.
constexpr uint64_t kFourGiB = uint64_t{1} << 32;
// Each name's size is a 16-bit field. A Macintosh name of 40000 bytes widens to 80000 and is
// refused.
constexpr size_t kMaxNameBytes = 0xFFFF;
// Fields from EOTSize through Reserved4.
constexpr size_t kFixedHeader = 80;

PresentationError too_large() {
  return invalid_font_embedding("embedded font is too large for Embedded OpenType");
}

// How much a name record is worth; lower is better, none for records that
// cannot be written as UTF-16.
std::optional<int> record_priority(uint16_t platform, uint16_t encoding, uint16_t language) {
  // Language 0x0409 is US English, which beats other Windows languages; those still beat the
  // Unicode and Macintosh platforms.
  if (platform == 3 && encoding == 1) return language == 0x0409 ? 0 : 1;
  if (platform == 3 && (encoding == 0 || encoding == 10)) return 1;
  if (platform == 0) return 2;
  if (platform == 1 && encoding == 0 && language == 0) return 3;
  return std::nullopt;
}

bool plain_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Short OS/2 tables lack the later fields, which then count as zero instead of being read past the
// end.
uint32_t os2_u32_or_zero(std::string_view os2, size_t at) {
  return at + 4 <= os2.size() ? be32(os2, at) : 0;
}

}  // namespace

std::string eot_name_string(std::string_view name, uint16_t name_id) {
  // The size test must come first, as the count is read from bytes 2 and 3.
  if (name.size() < 4 || be16(name, 2) == 0) return {};
  const uint16_t count = be16(name, 2);
  const uint64_t storage = name.size() >= 6 ? be16(name, 4) : 0;
  std::optional<int> best_priority;
  bool best_macintosh = false;
  std::string_view best;
  for (size_t i = 0; i < count; ++i) {
    // Records are 12 bytes each after a 6-byte header, so record 2 starts at 30. Once one is cut
    // off, so are all after it, and the loop can end.
    const size_t record = 6 + i * 12;
    if (record + 12 > name.size()) break;
    if (be16(name, record + 6) != name_id) continue;
    const uint64_t length = be16(name, record + 8);
    const uint64_t offset = be16(name, record + 10);
    // A record whose text leaves the table is only skipped, since a later one may still be usable.
    if (storage + offset + length > name.size()) continue;
    const uint16_t platform = be16(name, record);
    auto priority = record_priority(platform, be16(name, record + 2), be16(name, record + 4));
    // Only a strictly better record replaces the current one, so the first in the table wins a
    // tie.
    if (!priority || (best_priority && *priority >= *best_priority)) continue;
    std::string_view text = name.substr(size_t(storage + offset), size_t(length));
    // Bytes from 0x80 up would need a Macintosh code page; adding a zero byte gives correct UTF-16
    // for ASCII only.
    if (platform == 1 && !plain_ascii(text)) continue;
    best_priority = priority;
    best_macintosh = platform == 1;
    best = text;
  }
  std::string out;
  if (best_macintosh) {
    for (char c : best) {
      out.push_back(c);
      out.push_back('\0');
    }
    return out;
  }
  // UTF-16BE to UTF-16LE; an odd last byte is no code unit.
  for (size_t i = 0; i + 1 < best.size(); i += 2) {
    // Swaps each pair: 00 41 for "A" becomes 41 00.
    out.push_back(best[i + 1]);
    out.push_back(best[i]);
  }
  return out;
}

Result<std::string> write_eot_container(const FontFaceTables& font) {
  if (font.bytes.size() >= kFourGiB) return std::unexpected(too_large());
  // Family, style, version and full name, in the container's order.
  const std::array<std::string, 4> names = {
      eot_name_string(font.name, 1), eot_name_string(font.name, 2),
      eot_name_string(font.name, 5), eot_name_string(font.name, 4)};
  // With four empty names the header comes to 80 + 4 + 4 * 4 = 100 bytes.
  uint64_t header = kFixedHeader + 4;  // Padding5 and RootStringSize
  for (const std::string& name : names) {
    if (name.size() > kMaxNameBytes) return std::unexpected(too_large());
    header += 4 + name.size();
  }
  // This must equal the bytes appended below, because the reader compares the stored total with
  // the part's size.
  const uint64_t total = header + font.bytes.size();
  if (total >= kFourGiB) return std::unexpected(too_large());

  const std::string_view os2 = font.os2;
  std::string out;
  out.reserve(size_t(total));
  put_le32(out, uint32_t(total));
  put_le32(out, uint32_t(font.bytes.size()));
  put_le32(out, kEotWrittenVersion);
  put_le32(out, 0);  // Flags: not subset, compressed or obfuscated
  // The ten PANOSE bytes of OS/2, zero where the table is too short.
  for (size_t i = 32; i < 42; ++i) out.push_back(i < os2.size() ? os2[i] : '\0');
  out.push_back('\1');  // Charset: DEFAULT_CHARSET
  // Byte 63 is the low byte of the big-endian fsSelection, and its bit 0 marks an italic face.
  out.push_back(os2.size() >= 64 && (static_cast<unsigned char>(os2[63]) & 1) ? '\1' : '\0');
  put_le32(out, be16(os2, 4));   // usWeightClass
  put_le16(out, be16(os2, 8));   // fsType, copied as the font states it
  put_le16(out, kEotMagicNumber);
  // The four Unicode range fields of OS/2, changed from big-endian to little-endian.
  for (size_t at : {42, 46, 50, 54}) put_le32(out, os2_u32_or_zero(os2, at));
  // Version 0 of OS/2 has no code page ranges; the two end at byte 86.
  const bool code_pages = be16(os2, 0) != 0 && os2.size() >= 86;
  put_le32(out, code_pages ? be32(os2, 78) : 0);
  put_le32(out, code_pages ? be32(os2, 82) : 0);
  put_le32(out, be32(font.head, 8));  // checkSumAdjustment
  // Four reserved words complete the 80 fixed bytes.
  for (int i = 0; i < 4; ++i) put_le32(out, 0);
  for (const std::string& name : names) {
    put_le16(out, 0);
    put_le16(out, uint16_t(name.size()));
    out += name;
  }
  put_le16(out, 0);
  put_le16(out, 0);  // no RootString
  out += font.bytes;
  return out;
}

std::optional<EotContents> read_eot_container(std::string_view part) {
  LittleEndianCursor head(part);
  uint32_t eot_size = 0;
  uint32_t font_data_size = 0;
  EotContents contents;
  if (!head.u32(eot_size) || !head.u32(font_data_size) || !head.u32(contents.version) ||
      !head.u32(contents.flags)) {
    return std::nullopt;
  }
  // The magic number sits at byte 34 in each accepted version, so foreign data is turned away
  // before the walk.
  LittleEndianCursor magic(part, 34);
  uint16_t magic_number = 0;
  if (!magic.u16(magic_number) || magic_number != kEotMagicNumber || eot_size != part.size()) {
    return std::nullopt;
  }
  const uint32_t version = contents.version;
  if (version != 0x00010000 && version != 0x00020001 && version != 0x00020002) return std::nullopt;

  LittleEndianCursor at(part, 0);
  if (!at.skip(kFixedHeader)) return std::nullopt;
  uint16_t value = 0;
  // A zero padding, then an even size and that many bytes.
  auto padded_string = [&] {
    // Every call moves the shared cursor, so the calls must follow the order of the fields.
    uint16_t padding = 0;
    uint16_t size = 0;
    return at.u16(padding) && padding == 0 && at.u16(size) && size % 2 == 0 && at.skip(size);
  };
  for (int name = 0; name < 4; ++name) {
    if (!padded_string()) return std::nullopt;
  }
  // Version 0x00010000 goes straight from the four names to the font data.
  if (version >= 0x00020001 && !padded_string()) return std::nullopt;  // RootString
  if (version == 0x00020002) {
    uint32_t word = 0;
    uint16_t signature = 0;
    if (!at.u32(word) || !at.u32(word)) return std::nullopt;  // checksum, EUDC code page
    if (!at.u16(value) || value != 0 || !at.u16(signature) || !at.skip(signature)) {
      return std::nullopt;
    }
    uint32_t eudc_size = 0;
    // Flags word, then the size of the EUDC font and its bytes, which are passed over.
    if (!at.u32(word) || !at.u32(eudc_size) || !at.skip(eudc_size)) return std::nullopt;
  }
  if (font_data_size != at.remaining()) return std::nullopt;
  // A view into `part`, so the result must not outlive the caller's buffer.
  contents.font_data = part.substr(at.offset());
  return contents;
}

}  // namespace quarn::core
