// The Embedded OpenType container: what is written around a face, which
// name records are chosen, and which containers read back.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/eot_container.hh"
#include "core/font_face_check.hh"
#include "font_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Binary mode keeps the font bytes from being translated. A file that cannot be opened yields an
// empty string, which the caller's size assertion catches.
std::string eot_container_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Goes through validation because the writer works on the tables that validation returns. A
// failure is recorded as a test failure and gives an empty string, so the calling test carries on.
std::string container_of(std::string_view face) {
  auto tables = validate_font_face_bytes(face);
  EXPECT_TRUE(tables) << (tables ? "" : tables.error());
  if (!tables) return {};
  auto written = write_eot_container(*tables);
  EXPECT_TRUE(written);
  return written ? *written : std::string();
}

// The four names of a written container, in the container's order.
std::vector<std::string> names_of(std::string_view container) {
  std::vector<std::string> names;
  // The names start right after the 80-byte fixed header. Each is two bytes of padding, a two-byte
  // size in bytes, then the text. With a 14-byte first name the size is read at 82, the text at
  // 84, and the next entry begins at 98.
  size_t at = 80;
  for (int i = 0; i < 4; ++i) {
    at += 2;  // padding
    const uint16_t size = le16_at(container, at);
    names.emplace_back(container.substr(at + 2, size));
    at += 2 + size;
  }
  return names;
}

TEST(EotContainer, SelawikFieldByField) {
  const std::string font = eot_container_read_file(QUARN_SHARED_DATA_DIR "/fonts/selawk.ttf");
  ASSERT_EQ(font.size(), 44224u);
  const std::string eot = container_of(font);
  // 80 fixed bytes, four pairs of padding and size, the name texts in UTF-16 ("Selawik" is 7
  // characters or 14 bytes, "Version 1.01" is 12 or 24), then Padding5 and the root string size.
  // That makes 166, so the container is 44390 bytes long.
  const size_t header = 80 + 4 * 4 + (14 + 14 + 24 + 14) + 4;
  ASSERT_EQ(eot.size(), header + font.size());
  EXPECT_EQ(le32_at(eot, 0), eot.size());                 // EOTSize
  EXPECT_EQ(le32_at(eot, 4), font.size());                // FontDataSize
  EXPECT_EQ(le32_at(eot, 8), 0x00020001u);                // Version
  EXPECT_EQ(le32_at(eot, 12), 0u);                        // Flags
  // The ten PANOSE bytes, copied in order. The multi-byte fields around them are little-endian
  // here, although the font stores its numbers big-endian.
  EXPECT_EQ(eot.substr(16, 10), std::string("\x02\x0b\x05\x02\x04\x02\x04\x02\x02\x03", 10));
  EXPECT_EQ(eot[26], 1);                                  // Charset
  EXPECT_EQ(eot[27], 0);                                  // Italic
  EXPECT_EQ(le32_at(eot, 28), 400u);                      // Weight
  EXPECT_EQ(le16_at(eot, 32), 0u);                        // fsType
  EXPECT_EQ(le16_at(eot, 34), 0x504Cu);                   // MagicNumber
  EXPECT_EQ(le32_at(eot, 36), 0x7u);                      // UnicodeRange1
  // UnicodeRange2 to UnicodeRange4.
  for (size_t at : {40, 44, 48}) EXPECT_EQ(le32_at(eot, at), 0u);
  EXPECT_EQ(le32_at(eot, 52), 0x20000093u);               // CodePageRange1
  EXPECT_EQ(le32_at(eot, 56), 0u);
  EXPECT_EQ(le32_at(eot, 60), 0x03e17969u);               // CheckSumAdjustment
  // The four reserved words.
  for (size_t at : {64, 68, 72, 76}) EXPECT_EQ(le32_at(eot, at), 0u);
  EXPECT_EQ(names_of(eot), (std::vector<std::string>{utf16le("Selawik"), utf16le("Regular"),
                                                     utf16le("Version 1.01"), utf16le("Selawik")}));
  EXPECT_EQ(le16_at(eot, header - 4), 0u);  // Padding5
  EXPECT_EQ(le16_at(eot, header - 2), 0u);  // no RootString
  EXPECT_EQ(eot.substr(header), font);

  // The reader must undo the writer: same version, no flags, and the font byte for byte.
  auto read = read_eot_container(eot);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, kEotWrittenVersion);
  EXPECT_EQ(read->flags, 0u);
  EXPECT_EQ(read->font_data, font);
}

TEST(EotContainer, HeaderFieldsFromTheFace) {
  // Italic bit, weight, fsType copied; code pages only from OS/2 version 1
  // and up with room for them.
  const std::string italic = container_of(test_face("A", 0, {.version = 4, .length = 96, .weight = 700,
                                                             .fs_type = 2, .fs_selection = 0x21}));
  // fs_selection 0x21 sets bit 0 (italic) and bit 5 (bold). The field must be exactly 1, so the
  // bold bit may not leak into it.
  EXPECT_EQ(italic[27], 1);
  EXPECT_EQ(le32_at(italic, 28), 700u);
  EXPECT_EQ(le16_at(italic, 32), 2u);
  // The fixture fills bytes with their own offsets: 78 is 0x4E and 81 is 0x51, so the value shows
  // which bytes were read.
  EXPECT_EQ(le32_at(italic, 52), 0x4E4F5051u);  // OS/2 bytes 78 to 81 as the fixture fills them
  // The table is as long as the one above, so the code page bytes are there; version 0 alone keeps
  // them out.
  const std::string version0 = container_of(test_face("A", 0, {.version = 0, .length = 96}));
  EXPECT_EQ(le32_at(version0, 52), 0u);
  EXPECT_EQ(le32_at(version0, 56), 0u);

  // Tables shorter than the check allows still give defined fields.
  const std::string os2 = os2_table({.version = 1, .length = 63, .fs_selection = 1});
  const std::string head = head_table();
  const std::string name = name_table({});
  // Calls the writer directly, since validation would refuse this table. fsSelection occupies
  // bytes 62 and 63 and the table ends after 62, so Italic is 0 although fs_selection asks for 1.
  // The Unicode ranges at 42 to 57 still fit, and the code pages at 78 do not, despite version 1.
  auto short_os2 = write_eot_container({"font", os2, head, name});
  ASSERT_TRUE(short_os2);
  EXPECT_EQ((*short_os2)[27], 0);
  EXPECT_EQ(le32_at(*short_os2, 36), 0x2A2B2C2Du);
  EXPECT_EQ(le32_at(*short_os2, 48), 0x36373839u);  // bytes 54 to 57 still fit
  EXPECT_EQ(le32_at(*short_os2, 52), 0u);
  EXPECT_EQ(names_of(*short_os2), std::vector<std::string>(4));
}

TEST(EotContainer, NameRecordChoice) {
  const std::string mac_ascii = "Mac";
  struct Case {
    const char* what;
    std::vector<NameRecord> records;
    std::string expected;  // UTF-16LE
  };
  // Records are given as platform, encoding, language, name ID and raw bytes. The ranking under
  // test is Windows US English, other Windows records, Unicode, then Macintosh; the earlier record
  // wins a tie. UTF-16 text is swapped to little-endian, and a stray last byte is dropped: 7 bytes
  // give the 3 characters of "Odd". Macintosh text is widened, so "Mac" becomes 6 bytes.
  const Case cases[] = {
      {"Windows US English over Macintosh",
       {{1, 0, 0, 1, mac_ascii}, {3, 1, 0x0409, 1, utf16be("Win")}}, utf16le("Win")},
      {"Windows US English over other Windows languages",
       {{3, 1, 0x0407, 1, utf16be("De")}, {3, 1, 0x0409, 1, utf16be("Us")}}, utf16le("Us")},
      {"Windows symbol over Unicode", {{0, 3, 0, 1, utf16be("Uni")}, {3, 0, 0, 1, utf16be("Sym")}},
       utf16le("Sym")},
      {"first of equals", {{3, 10, 0, 1, utf16be("One")}, {3, 1, 0x0407, 1, utf16be("Two")}},
       utf16le("One")},
      {"Unicode over Macintosh", {{1, 0, 0, 1, mac_ascii}, {0, 4, 0, 1, utf16be("Uni")}},
       utf16le("Uni")},
      {"Macintosh widened", {{1, 0, 0, 1, mac_ascii}}, utf16le("Mac")},
      {"Macintosh byte of 0x80", {{1, 0, 0, 1, "Caf\x8e"}}, ""},
      {"Macintosh other language", {{1, 0, 1, 1, mac_ascii}}, ""},
      {"other platform", {{2, 0, 0, 1, "abcd"}}, ""},
      {"odd UTF-16 length", {{3, 1, 0x0409, 1, utf16be("Odd") + "\x01"}}, utf16le("Odd")},
      {"other name ID only", {{3, 1, 0x0409, 2, utf16be("Style")}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eot_name_string(name_table(c.records), 1), c.expected) << c.what;
  }
  // Records past a cut-short table stop the scan; a string past it is skipped.
  std::string table = name_table({{3, 1, 0x0409, 1, utf16be("Kept")}});
  // 6 bytes of header and one 12-byte record: the record is whole, but its string lies beyond the
  // cut.
  EXPECT_EQ(eot_name_string(table.substr(0, 6 + 12), 1), "");
  EXPECT_EQ(eot_name_string(table.substr(0, 3), 1), "");
  std::string second_outside = name_table({{3, 1, 0x0409, 1, utf16be("Far")}, {1, 0, 0, 1, "Near"}});
  // Byte 11 of a record is the low byte of its string offset. The unreachable string must not end
  // the scan, so the lower-ranked second record is chosen.
  second_outside[6 + 11] = 100;  // the first record's string moves off the table
  EXPECT_EQ(eot_name_string(second_outside, 1), utf16le("Near"));
}

// A container of `version` around `font` written field by field, with
// room to break any one field.
struct ContainerFields {
  // The defaults describe a container that reads. The two deltas are added to the true sizes, so a
  // case can make a size wrong by one byte without knowing the font's length.
  uint32_t version = 0x00020002;
  uint32_t flags = 0;
  uint16_t padding = 0;
  uint16_t family_size = 4;
  int32_t eot_size_delta = 0;
  int32_t data_size_delta = 0;
  uint16_t magic = 0x504C;
};

// Builds the bytes independently of write_eot_container, so the reader is not tested against its
// own writer alone. EOTSize comes first but depends on everything after it, so it is written as 0
// and patched at the end.
std::string container(std::string_view font, const ContainerFields& s) {
  std::string out;
  put_u32(out, 0);
  // A negative delta wraps in the unsigned sum, and the cast to 32 bits brings it back to size -
  // 1.
  put_u32(out, uint32_t(font.size() + s.data_size_delta));
  put_u32(out, s.version);
  put_u32(out, s.flags);
  // Skips PANOSE, charset, italic, weight and fsType: 16 + 18 = 34, the offset of the magic
  // number.
  out.append(18, '\0');
  put_u16(out, s.magic);
  out.resize(80, '\0');
  put_u16(out, s.padding);
  put_u16(out, s.family_size);
  out.append(s.family_size, 'f');
  for (int i = 0; i < 3; ++i) {
    put_u16(out, 0);
    put_u16(out, 2);
    out += "ab";
  }
  // The tail grows with the version: 1.0 ends after the names, 2.1 adds the root string, and 2.2
  // also adds the checksum, signature and EUDC fields. Each size must match the text appended
  // after it.
  if (s.version >= 0x00020001) {
    put_u16(out, 0);
    put_u16(out, 6);
    out += "root!!";
  }
  if (s.version == 0x00020002) {
    put_u32(out, 0x1234);  // RootStringCheckSum
    put_u32(out, 0);       // EUDCCodePage
    put_u16(out, 0);
    put_u16(out, 3);
    out += "sig";
    put_u32(out, 0);  // EUDCFlags
    put_u32(out, 5);
    out += "eudc!";
  }
  out += font;
  const uint32_t size = uint32_t(int64_t(out.size()) + s.eot_size_delta);
  std::string word;
  put_u32(word, size);
  out.replace(0, 4, word);
  return out;
}

TEST(EotContainer, ReadsEveryVersionAndRefusesInconsistentOnes) {
  const std::string font = test_face();
  struct Case {
    const char* what;
    ContainerFields fields;
    bool reads;
  };
  const Case cases[] = {
      {"version 2.2 with root string, signature and EUDC data", {}, true},
      {"version 2.1", {.version = 0x00020001}, true},
      {"version 1.0", {.version = 0x00010000}, true},
      {"compressed flags", {.flags = 0x4}, true},
      {"version 3.0", {.version = 0x00030000}, false},
      {"magic number", {.magic = 0x4C50}, false},
      {"EOTSize short of the part", {.eot_size_delta = -1}, false},
      {"nonzero padding", {.padding = 1}, false},
      {"odd name size", {.family_size = 3}, false},
      {"font data short of the rest", {.data_size_delta = -1}, false},
      {"font data past the end", {.data_size_delta = 1}, false},
  };
  for (const Case& c : cases) {
    const std::string part = container(font, c.fields);
    auto read = read_eot_container(part);
    EXPECT_EQ(read.has_value(), c.reads) << c.what;
    if (read && c.reads) {
      EXPECT_EQ(read->font_data, font) << c.what;
      // Compressed flags do not stop the container from reading. The reader hands back the flags
      // and the stored bytes, and acting on them is left to the caller.
      EXPECT_EQ(read->flags, c.fields.flags) << c.what;
    }
  }
  // Cut anywhere, a container never reads.
  const std::string whole = container(font, {});
  // Covers each cut inside the header, before any font byte.
  for (size_t cut = 0; cut < whole.size() - font.size(); ++cut) {
    std::string part = whole.substr(0, cut);
    // EOTSize is set to the shortened length, so the refusal comes from the missing fields and not
    // from a size mismatch. Below four bytes there is no size field to patch.
    if (part.size() >= 4) {
      std::string word;
      put_u32(word, uint32_t(part.size()));
      part.replace(0, 4, word);
    }
    EXPECT_FALSE(read_eot_container(part)) << cut;
  }
}

}  // namespace
}  // namespace quarn::core
