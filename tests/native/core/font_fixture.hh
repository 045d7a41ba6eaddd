#pragma once
// Small sfnt faces and Embedded OpenType containers assembled in code: only
// the tables the font checks read (OS/2, head, name) plus whatever a case
// adds, with every field a test looks at under its control.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::core::testing {

inline void put_be16(std::string& out, uint16_t v) {
  out.push_back(char(v >> 8));
  out.push_back(char(v & 0xFF));
}
inline void put_be32(std::string& out, uint32_t v) {
  put_be16(out, uint16_t(v >> 16));
  put_be16(out, uint16_t(v & 0xFFFF));
}
inline void put_u16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}
inline void put_u32(std::string& out, uint32_t v) {
  put_u16(out, uint16_t(v & 0xFFFF));
  put_u16(out, uint16_t(v >> 16));
}
inline uint32_t le32_at(std::string_view bytes, size_t at) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
inline uint16_t le16_at(std::string_view bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

struct Table {
  std::string tag;
  std::string bytes;
};

// A face whose tables follow the directory in order, 4-byte aligned.
inline std::string sfnt(const std::vector<Table>& tables, std::string_view version = "true") {
  std::string out(version);
  put_be16(out, uint16_t(tables.size()));
  put_be16(out, 0);
  put_be16(out, 0);
  put_be16(out, 0);
  size_t offset = 12 + 16 * tables.size();
  std::string data;
  for (const Table& table : tables) {
    out += table.tag;
    put_be32(out, 0);  // checksum, never verified
    put_be32(out, uint32_t(offset + data.size()));
    put_be32(out, uint32_t(table.bytes.size()));
    data += table.bytes;
    while (data.size() % 4 != 0) data.push_back('\0');
  }
  return out + data;
}

struct Os2Fields {
  uint16_t version = 4;
  size_t length = 96;
  uint16_t weight = 400;
  uint16_t fs_type = 8;
  uint16_t fs_selection = 0x40;
};

// Every byte not named is its offset's low byte, so copied ranges show
// where they came from.
inline std::string os2_table(const Os2Fields& f = {}) {
  std::string out;
  for (size_t i = 0; i < f.length; ++i) out.push_back(char(i & 0xFF));
  auto set16 = [&](size_t at, uint16_t v) {
    if (at + 2 > out.size()) return;
    out[at] = char(v >> 8);
    out[at + 1] = char(v & 0xFF);
  };
  set16(0, f.version);
  set16(4, f.weight);
  set16(8, f.fs_type);
  set16(62, f.fs_selection);
  return out;
}

inline std::string head_table(uint32_t checksum_adjustment = 0xB1B0AFBA, size_t length = 54) {
  std::string out(length, '\0');
  for (int i = 0; i < 4; ++i) out[8 + i] = char((checksum_adjustment >> (24 - 8 * i)) & 0xFF);
  return out;
}

struct NameRecord {
  uint16_t platform = 3;
  uint16_t encoding = 1;
  uint16_t language = 0x0409;
  uint16_t name_id = 1;
  std::string bytes;
};

inline std::string utf16be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back('\0');
    out.push_back(c);
  }
  return out;
}
inline std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

inline std::string name_table(const std::vector<NameRecord>& records, uint16_t format = 0) {
  std::string out;
  put_be16(out, format);
  put_be16(out, uint16_t(records.size()));
  put_be16(out, uint16_t(6 + 12 * records.size()));
  std::string strings;
  for (const NameRecord& r : records) {
    put_be16(out, r.platform);
    put_be16(out, r.encoding);
    put_be16(out, r.language);
    put_be16(out, r.name_id);
    put_be16(out, uint16_t(r.bytes.size()));
    put_be16(out, uint16_t(strings.size()));
    strings += r.bytes;
  }
  return out + strings;
}

inline std::vector<NameRecord> windows_names(std::string_view family) {
  return {{3, 1, 0x0409, 1, utf16be(family)},
          {3, 1, 0x0409, 2, utf16be("Regular")},
          {3, 1, 0x0409, 4, utf16be(std::string(family) + " Regular")},
          {3, 1, 0x0409, 5, utf16be("Version 1.0")}};
}

// A face that passes every check; `filler` pads it with a table of that
// many bytes so that faces of one family differ.
inline std::string test_face(std::string_view family = "Test", size_t filler = 0,
                             const Os2Fields& os2 = {}) {
  std::vector<Table> tables = {{"OS/2", os2_table(os2)},
                               {"head", head_table()},
                               {"name", name_table(windows_names(family))}};
  if (filler > 0) tables.push_back({"zzzz", std::string(filler, 'z')});
  return sfnt(tables);
}

}  // namespace quarn::core::testing
