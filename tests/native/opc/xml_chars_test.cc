#include "opc/xml_chars.hh"

#include <gtest/gtest.h>

namespace quarn::opc {
namespace {

TEST(XmlCharsTest, FindsTheFirstRefusedCharacterWithItsPosition) {
  const struct {
    std::string bytes;
    std::optional<IllegalXmlChar> found;
  } cases[] = {
      {"", std::nullopt},
      {"<a>\t\r\n\x7F\xC2\x85</a>", std::nullopt},  // TAB, CR, LF, DEL, C1 pass
      {std::string("a\n\r\n\x0B", 5), IllegalXmlChar{3, 0x0B, 1}},
      {std::string("<a>\x01", 4), IllegalXmlChar{1, 0x01, 4}},
      {std::string("\xEF\xBB\xBF<a>\x01", 7), IllegalXmlChar{1, 0x01, 4}},  // BOM takes no column
      {"\xC3\xA9\xC3\xA9\x1F", IllegalXmlChar{1, 0x1F, 3}},  // columns count characters
      {"a\rb\x0C", IllegalXmlChar{2, 0x0C, 2}},
      {"<a>\xEF\xBF\xBF", IllegalXmlChar{1, 0xFFFF, 4}},
      {"\xEF\xBF\xBE", IllegalXmlChar{1, 0xFFFE, 1}},
      {"\xEF\xBF", std::nullopt},
      {std::string(63, 'a') + "\xEF\xBF\xBF", IllegalXmlChar{1, 0xFFFF, 64}},  // across a block edge
      {std::string(200, 'a') + "\xEF\xBB\xBF\xEF\xBF", std::nullopt},
      {[] { std::string t; for (int i = 0; i < 40; ++i) t += "x\n"; return t + "ab\x01"; }(),
       IllegalXmlChar{41, 0x01, 3}},
      {std::string("\xFF\xFE<\0\x0B\0", 6), IllegalXmlChar{1, 0x0B, 2}},
      {std::string("<\0\x0B\0", 4), IllegalXmlChar{1, 0x0B, 2}},
      {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), IllegalXmlChar{1, 0xD800, 1}},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE\x0B\x00", 8), IllegalXmlChar{1, 0x0B, 2}},  // pair counts once
      {std::string("\xFF\xFE\x00\xDC", 4), IllegalXmlChar{1, 0xDC00, 1}},
      {std::string("\xFF\xFE\x41\x00\xFF\xFF", 6), IllegalXmlChar{1, 0xFFFF, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_illegal_xml_char(c.bytes), c.found) << c.bytes;
}

TEST(XmlCharsTest, EveryByteAtEveryPlaceOfABlock) {
  // The scan tests many bytes at once and looks closely only where a block
  // is suspect: each byte value, at the start, middle and end of a step, of
  // a block, and in the short tail, must get the answer a byte loop gives.
  const std::size_t places[] = {0, 1, 7, 8, 15, 16, 17, 31, 47, 63, 64, 65, 79, 80, 88, 90};
  constexpr std::size_t kLength = 91;  // a block, a step and a tail of eleven
  for (unsigned b = 0; b < 256; ++b) {
    const bool refused = b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    for (std::size_t at : places) {
      std::string bytes(kLength, 'a');
      bytes[at] = static_cast<char>(b);
      const auto found = find_illegal_xml_char(bytes);
      if (refused) {
        EXPECT_EQ(found, (IllegalXmlChar{1, b, at + 1})) << b << " at " << at;
      } else if (!(b == '\n' || b == '\r')) {
        EXPECT_EQ(found, std::nullopt) << b << " at " << at;
      }
    }
  }
  for (std::size_t at : places) {
    if (at + 3 > kLength) continue;
    for (const char* ff : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
      std::string bytes(kLength, '\t');
      bytes.replace(at, 3, ff);
      const std::uint32_t code = ff[2] == '\xBE' ? 0xFFFE : 0xFFFF;
      EXPECT_EQ(find_illegal_xml_char(bytes), (IllegalXmlChar{1, code, at + 1})) << at;
    }
  }
  // Line breaks and tabs everywhere, as pretty-printed parts have them.
  std::string pretty;
  for (int i = 0; i < 100; ++i) pretty += "\t<a>\r\n  <b/>\n";
  EXPECT_EQ(find_illegal_xml_char(pretty), std::nullopt);
  EXPECT_EQ(find_illegal_xml_char(pretty + "\x1F"), (IllegalXmlChar{201, 0x1F, 1}));
}

TEST(XmlCharsTest, SymbolBulletsAroundUFFFEAtEveryPlace) {
  // Symbol-font bullets (U+F0A7, EF 82 A7) share the lead byte of U+FFFE
  // and U+FFFF: they are clean wherever they stand, and a refused character
  // among them is found at every place, across lanes and blocks.
  std::string bullets;
  for (int i = 0; i < 70; ++i) bullets += "\xEF\x82\xA7";
  EXPECT_EQ(find_illegal_xml_char(bullets), std::nullopt);
  for (std::size_t at = 0; at + 3 <= bullets.size(); ++at) {
    for (const char* ff : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
      std::string bytes(at, 'a');
      bytes += ff;
      bytes += bullets;
      const std::uint32_t code = ff[2] == '\xBE' ? 0xFFFE : 0xFFFF;
      ASSERT_EQ(find_illegal_xml_char(bytes), (IllegalXmlChar{1, code, at + 1})) << at;
      // After the bullets, whose three bytes take one column each.
      bytes = std::string(bullets.substr(0, at / 3 * 3)) + std::string(at % 3, 'b') + ff + "z";
      ASSERT_EQ(find_illegal_xml_char(bytes), (IllegalXmlChar{1, code, at / 3 + at % 3 + 1}))
          << at;
    }
  }
  // A pair cut short by the end of the part is no character to refuse.
  EXPECT_EQ(find_illegal_xml_char(bullets + "\xEF\xBF"), std::nullopt);
  EXPECT_EQ(find_illegal_xml_char(bullets + "\xEF"), std::nullopt);
}

TEST(XmlCharsTest, XmlEntriesByNameOrContentType) {
  ContentTypes types;
  types.defaults = {{"xml", "application/xml"}, {"png", "image/png"}, {"svg", "image/svg+xml"}};
  types.overrides = {{"/ppt/slides/slide1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slide+XML"},
                     {"/ppt/blob.xml", "application/octet-stream"}};
  const std::pair<const char*, bool> cases[] = {
      {"ppt/slides/_rels/slide1.xml.RELS", true}, {"/x/[CONTENT_TYPES].xml", true},
      {"/ppt/slides/slide1.xml", true},           {"ppt/slides/slide1.xml", true},
      {"/docProps/app.xml", true},                {"/ppt/media/a.svg", true},
      {"/ppt/media/a.png", false},                {"/ppt/blob.xml", false},
      {"/ppt/media/noext", false},
  };
  const ContentTypeLookup lookup(types);
  for (const auto& [name, xml] : cases) EXPECT_EQ(is_xml_entry(lookup, name), xml) << name;
}

}  // namespace
}  // namespace quarn::opc
