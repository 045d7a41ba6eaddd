/*
 * Accepts bytes as one sfnt face only if the directory and three required tables can be read
 * without leaving the buffer. Checks run from the outside in: signature, table count and total
 * size, directory records, table lengths, then name records. Later steps index without bounds
 * tests of their own and lean on earlier ones, so the order must stay. The result holds views into
 * the caller's bytes, which must outlive it.
 */
#include "core/font_face_check.hh"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/font_bytes.hh"
#include "core/limits.hh"

namespace quarn::core {
namespace {

// With 10 tables the directory ends at 12 + 16 * 10 = 172.
constexpr size_t kDirectoryHeader = 12;
constexpr size_t kTableRecord = 16;
constexpr size_t kNameRecord = 12;

std::unexpected<std::string> font_face_check_fail(std::string reason) { return std::unexpected(std::move(reason)); }

std::unexpected<std::string> malformed() {
  return font_face_check_fail("embedded font bytes have a malformed sfnt table directory");
}

// Packs four characters in big-endian order, so the value equals be32 of the same bytes in the
// file: "head" gives 0x68656164. The tag must have at least four characters.
constexpr uint32_t tag_value(std::string_view tag) {
  return (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
         (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
}

// The table of `tag` in a directory already checked whole.
std::optional<std::string_view> find_table(std::string_view bytes, uint16_t tables,
                                           std::string_view tag) {
  const uint32_t wanted = tag_value(tag);
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = kDirectoryHeader + i * kTableRecord;
    if (be32(bytes, record) != wanted) continue;
    // No bounds test here: the caller has already refused records that reach past the end, and
    // duplicates, so the first match is the only one.
    return bytes.substr(be32(bytes, record + 8), be32(bytes, record + 12));
  }
  return std::nullopt;
}

// The OS/2 length each version needs for the fields it adds.
size_t os2_minimum(uint16_t version) {
  if (version == 0) return 78;
  if (version == 1) return 86;
  if (version <= 4) return 96;
  return 100;
}

bool name_table_sound(std::string_view name) {
  if (name.size() < 6) return false;
  const uint16_t format = be16(name, 0);
  if (format != 0 && format != 1) return false;
  const uint64_t count = be16(name, 2);
  const uint64_t storage = be16(name, 4);
  // The records must end before the string storage starts: 2 records need storage at 6 + 12 * 2 =
  // 30 or later. This also keeps the reads in the loop inside the table.
  if (6 + kNameRecord * count > storage || storage > name.size()) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t record = 6 + size_t(i) * kNameRecord;
    const uint16_t platform = be16(name, record);
    const uint64_t length = be16(name, record + 8);
    const uint64_t offset = be16(name, record + 10);
    if (storage + offset + length > name.size()) return false;
    // Platforms 0 and 3 hold UTF-16 strings.
    if ((platform == 0 || platform == 3) && length % 2 != 0) return false;
  }
  return true;
}

}  // namespace

std::expected<FontFaceTables, std::string> validate_font_face_bytes(std::string_view bytes) {
  if (bytes.size() < 4) return font_face_check_fail("embedded font bytes are not a supported sfnt font");
  const uint32_t version = be32(bytes, 0);
  if (version == tag_value("ttcf")) {
    return font_face_check_fail("a font collection cannot be embedded, pass one TrueType or OpenType face");
  }
  if (version != 0x00010000 && version != tag_value("true") && version != tag_value("OTTO")) {
    return font_face_check_fail("embedded font bytes are not a supported sfnt font");
  }
  if (bytes.size() < 6) return malformed();
  const uint16_t tables = be16(bytes, 4);
  const uint64_t directory_end = kDirectoryHeader + uint64_t{kTableRecord} * tables;
  // The upper limit on the count also keeps the loop below inside the fixed tags array.
  if (tables < 1 || tables > kMaxFontTables || bytes.size() > kMaxEmbeddedFontBytes ||
      bytes.size() < directory_end) {
    return malformed();
  }
  std::array<uint32_t, kMaxFontTables> tags{};
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = kDirectoryHeader + i * kTableRecord;
    // Held in 64 bits so that the sum cannot wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32 bits and
    // pass.
    const uint64_t offset = be32(bytes, record + 8);
    const uint64_t length = be32(bytes, record + 12);
    if (offset + length > bytes.size()) return malformed();
    // An empty table may carry an offset inside the directory, since nothing is read from it.
    if (length != 0 && offset < directory_end) return malformed();
    tags[i] = be32(bytes, record);
  }
  // Sorting puts equal tags side by side. Only the filled slots take part, as the unused ones are
  // all zero and would count as duplicates.
  std::sort(tags.begin(), tags.begin() + tables);
  if (std::adjacent_find(tags.begin(), tags.begin() + tables) != tags.begin() + tables) {
    return malformed();
  }
  FontFaceTables found{bytes, {}, {}, {}};
  constexpr std::pair<std::string_view, std::string_view FontFaceTables::*> kRequired[] = {
      {"OS/2", &FontFaceTables::os2},
      {"head", &FontFaceTables::head},
      {"name", &FontFaceTables::name},
  };
  for (const auto& [tag, field] : kRequired) {
    auto table = find_table(bytes, tables, tag);
    if (!table) return font_face_check_fail("embedded font has no " + std::string(tag) + " table");
    found.*field = *table;
  }
  // Also makes sure the OS/2 version can be read just below. A version 4 table of 90 bytes passes
  // here and fails there.
  if (found.os2.size() < 78 || found.head.size() < 54) {
    return font_face_check_fail("embedded font has a truncated OS/2 or head table");
  }
  if (found.os2.size() < os2_minimum(be16(found.os2, 0))) {
    return font_face_check_fail("embedded font has a truncated OS/2 table");
  }
  if (!name_table_sound(found.name)) return malformed();
  return found;
}

}  // namespace quarn::core
