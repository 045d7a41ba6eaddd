// A bounds-checked reader of the sfnt container and of the few tables the
// font database reads itself: head, hhea, maxp, OS/2, name, cmap, fvar and
// post. Every read goes through ByteReader, which answers 0 past the end,
// so no font can make the reader touch memory outside its data. Shaping
// reads the fonts through HarfBuzz; this reader only decides what a face is
// called, how it is styled and which characters it maps.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::text {

enum class SfntFailure : uint8_t {
  MalformedFont,
  UnknownMagic,
  FaceIndexOutOfBounds,
  NoHeadTable,
  NoHheaTable,
  NoMaxpTable,
};

// "malformed font", "unknown magic", ...: the message of a refusal.
std::string_view sfnt_failure_message(SfntFailure failure);
// "MalformedFont", "UnknownMagic", ...: the kind's name.
std::string_view sfnt_failure_kind(SfntFailure failure);

constexpr uint32_t sfnt_tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
         uint32_t(uint8_t(d));
}

// Big-endian reads that answer 0 beyond the span, so a short table reads
// its missing fields as 0.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] uint8_t u8(size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  [[nodiscard]] uint16_t u16(size_t at) const { return uint16_t(u8(at) << 8 | u8(at + 1)); }
  [[nodiscard]] int16_t i16(size_t at) const { return int16_t(u16(at)); }
  [[nodiscard]] uint32_t u32(size_t at) const { return uint32_t(u16(at)) << 16 | u16(at + 2); }
  [[nodiscard]] int32_t i32(size_t at) const { return int32_t(u32(at)); }
  [[nodiscard]] bool has(size_t at, size_t length) const {
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }
  [[nodiscard]] std::span<const uint8_t> sub(size_t at, size_t length) const {
    if (!has(at, length)) return {};
    return bytes_.subspan(at, length);
  }
  [[nodiscard]] size_t size() const { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
};

// The number of faces the data holds: a collection's count, else 1.
// Refuses data without a known magic or with a truncated collection header.
std::expected<uint32_t, SfntFailure> sfnt_face_count(std::span<const uint8_t> data);

struct NameRecord {
  uint16_t platform = 0;
  uint16_t encoding = 0;
  uint16_t language = 0;
  uint16_t name_id = 0;
  std::span<const uint8_t> bytes;
};

struct VariationAxis {
  uint32_t tag = 0;
  float minimum = 0;
  float default_value = 0;
  float maximum = 0;
};

// One face of the data, its table directory checked. Tables whose records
// point outside the data are treated as absent.
struct SfntFace {
  std::span<const uint8_t> data;
  uint32_t index = 0;
  uint16_t units_per_em = 0;
  uint16_t mac_style = 0;
  int16_t hhea_ascender = 0;
  int16_t hhea_descender = 0;
  int16_t hhea_line_gap = 0;
  uint16_t glyph_count = 0;

  [[nodiscard]] std::span<const uint8_t> table(uint32_t tag) const;
  [[nodiscard]] bool has_table(uint32_t tag) const { return !table(tag).empty(); }

  // Name records in stored order, stopping at the first record with a
  // platform above 4 or a string outside the string storage.
  [[nodiscard]] std::vector<NameRecord> name_records() const;
  [[nodiscard]] std::vector<VariationAxis> variation_axes() const;

  struct TableRecord {
    uint32_t tag;
    uint32_t offset;
    uint32_t length;
  };
  std::vector<TableRecord> tables;
};

std::expected<SfntFace, SfntFailure> parse_sfnt_face(std::span<const uint8_t> data,
                                                     uint32_t index);

// A name record's text when it is stored in a Unicode encoding (UTF-16BE:
// the Unicode platform, or the Windows platform with encoding 0, 1 or 10)
// or in Mac Roman (ASCII only); otherwise nothing.
std::optional<std::string> decode_name(const NameRecord& record);
// Only the Unicode encodings: the Unicode platform, Windows encodings 0 and 1.
bool name_is_unicode(const NameRecord& record);

// The characters a face maps to a glyph: sorted, disjoint, inclusive ranges
// from its Unicode subtables (the Unicode platform, Windows encoding 1, and
// Windows encoding 10 in formats 12 and 13); a character counts when any of
// them maps it to a glyph other than 0.
class CharacterMap {
 public:
  CharacterMap() = default;
  explicit CharacterMap(const SfntFace& face);
  [[nodiscard]] bool covers(char32_t c) const;
  [[nodiscard]] size_t range_count() const { return ranges_.size(); }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  void add(char32_t first, char32_t last);
  void finish();
  std::vector<Range> ranges_;
};

// OS/2 fields the database reads; fields beyond the table's end read 0.
struct Os2Fields {
  bool present = false;
  size_t length = 0;
  uint16_t version = 0;
  uint16_t weight_class = 0;
  uint16_t width_class = 0;
  uint16_t fs_selection = 0;
  int16_t typo_ascender = 0;
  int16_t typo_descender = 0;
  int16_t typo_line_gap = 0;
  uint16_t win_ascent = 0;
  uint16_t win_descent = 0;
};
Os2Fields read_os2(const SfntFace& face);

}  // namespace quarn::text
