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
