/*
 * Checks, table by table, the string rules that link part names, relationship targets and zip
 * entry names. normalize_part_name settles slashes and dot segments, folded_part_name builds on
 * that to give the form in which names are compared, and the remaining functions go from a part to
 * the names that refer to it or back. A backslash is an ordinary character to the normaliser but a
 * separator to entry_name_escapes, so passing the first says nothing about the second.
 */
#include "opc/part_name.hh"

#include <gtest/gtest.h>

namespace quarn::opc {
namespace {

struct Case {
  const char* in;
  const char* out;
};

// The result begins with a slash and ends with one only when it is the root. A ".." with nothing
// left to drop is ignored, so "/../a" gives "/a", while "..." is an ordinary name. Case and
// escapes stay as they are.
TEST(PartNameTest, Normalize) {
  const Case cases[] = {
      {"", "/"},           {"/", "/"},           {"a/b", "/a/b"},
      {"/a//b/", "/a/b"},  {"/a/./b", "/a/b"},   {"/a/../b", "/b"},
      {"/../a", "/a"},     {"/a/b/..", "/a"},    {"/a/.../b", "/a/.../b"},
      {"/A/B", "/A/B"},    {"a\\..\\b", "/a\\..\\b"}, {"/a%2F/b", "/a%2F/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_part_name(c.in), c.out) << c.in;
}

TEST(PartNameTest, FoldLowersAsciiOnly) {
  // The bytes C3 84 are a capital letter past ASCII and keep their case.
  EXPECT_EQ(folded_part_name("/PPT/Slides/\xC3\x84.XML"), "/ppt/slides/\xC3\x84.xml");
  EXPECT_EQ(folded_part_name("PPT//./X.xml"), "/ppt/x.xml");
}

// Writers differ in whether an entry name or a target escapes a space or a
// letter past ASCII; both spellings fold to one name. Escapes that would
// change the path, and ones that do not decode to UTF-8, stay.
TEST(PartNameTest, FoldDecodesEscapesThatDoNotChangeThePath) {
  // Decoding comes before lowering, so %41 becomes "A" and then "a". An escape that stays has its
  // hex digits lowered like other text, %2F to %2f. %25 has to stay because decoding it would turn
  // %252F into %2F, and %C3 alone is only half a UTF-8 character.
  const Case cases[] = {
      {"/ppt/slides/folie%C3%A4.xml", "/ppt/slides/folie\xC3\xA4.xml"},
      {"/ppt/media/Two%20Words.PNG", "/ppt/media/two words.png"},
      {"/ppt/slides/slid%65%31.xml", "/ppt/slides/slide1.xml"},
      {"/ppt/slides/%41.xml", "/ppt/slides/a.xml"},
      {"/a%2Fb/c%2fd", "/a%2fb/c%2fd"},
      {"/a%5Cb%25c%3Fd%23e%0A", "/a%5cb%25c%3fd%23e%0a"},
      {"/a%C3.xml", "/a%c3.xml"},
      {"/a%zz%4", "/a%zz%4"},
  };
  for (const Case& c : cases) EXPECT_EQ(folded_part_name(c.in), c.out) << c.in;
  EXPECT_EQ(unescape_part_name("/ppt/media/Two%20Words.PNG"), "/ppt/media/Two Words.PNG");
  EXPECT_TRUE(same_part_name("/ppt/a%C3%A4.xml", "/PPT/a\xC3\xA4.xml"));
  EXPECT_TRUE(same_part_name("/ppt/A.xml", "/ppt/a.xml"));
  // The escaped slash is a character within one name; the plain one separates two.
  EXPECT_FALSE(same_part_name("/ppt/a%2Fb.xml", "/ppt/a/b.xml"));
  EXPECT_FALSE(same_part_name("/ppt/a.xml", "/ppt/b.xml"));
}

TEST(PartNameTest, ResolveRelationshipTarget) {
  // The target replaces the last segment of the source and the whole is normalised: /ppt/slides/
  // with ../media/image1.png gives /ppt/media/image1.png. A target with a leading slash ignores
  // the source, and an empty one gives the source's folder. Escaped plain letters and digits are
  // decoded, but %20 and %C3%A4 stay, unlike in the folded form.
  const struct {
    const char* source;
    const char* target;
    const char* out;
  } cases[] = {
      {"/ppt/slides/slide1.xml", "../media/image1.png", "/ppt/media/image1.png"},
      {"/", "ppt/presentation.xml", "/ppt/presentation.xml"},
      {"/ppt/presentation.xml", "/ppt/theme/theme1.xml", "/ppt/theme/theme1.xml"},
      {"slide1.xml", "x.xml", "/x.xml"},
      {"/ppt/slides/slide1.xml", "../../../x.xml", "/x.xml"},
      {"/ppt/slides/slide1.xml", "", "/ppt/slides"},
      {"/ppt/slides/slide1.xml", "a%20b.png", "/ppt/slides/a%20b.png"},
      {"/ppt/slides/slide1.xml", "../slideLayouts/slid%65Layout%32.xml", "/ppt/slideLayouts/slideLayout2.xml"},
      {"/ppt/slides/slide1.xml", "/ppt/%6Dedia/x%C3%A4.png", "/ppt/media/x%C3%A4.png"},
      {"/ppt/slides/slide1.xml", "a.xml#frag", "/ppt/slides/a.xml#frag"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_relationship_target(c.source, c.target), c.out) << c.source << " " << c.target;
  }
}

TEST(PartNameTest, RelationshipPartNamesBothWays) {
  const Case to_entry[] = {
      {"/ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels"},
      {"/ppt/presentation.xml", "ppt/_rels/presentation.xml.rels"},
      {"/notes.xml", "_rels/notes.xml.rels"},
      {"/ppt/", "ppt/_rels/.rels"},
      {"/", "_rels/.rels"},
  };
  for (const Case& c : to_entry) EXPECT_EQ(rels_entry_name_of_source(c.in), c.out) << c.in;

  // The way back accepts more than the way out produces, so it is no strict inverse:
  // "docProps/custom.rels" gives /docProps/custom, whose own entry name would be
  // docProps/_rels/custom.rels. Only the last _rels folder is removed, in either case.
  const Case to_source[] = {
      {"ppt/slides/_rels/slide1.xml.rels", "/ppt/slides/slide1.xml"},
      {"ppt/_RELS/x.xml.RELS", "/ppt/x.xml"},
      {"docProps/custom.rels", "/docProps/custom"},
      {"a/_rels/b/_rels/c.rels", "/a/_rels/b/c"},
      {"_rels/.rels", "/"},
      {"a.rels", "/a"},
      {"_rels/a.rels", "/a"},
  };
  for (const Case& c : to_source) EXPECT_EQ(source_part_of_rels_entry(c.in), c.out) << c.in;
}

TEST(PartNameTest, EntryNamesThatCouldLeaveTheirFolder) {
  // A ".." segment, an empty segment and a slash at either end all count, with both kinds of
  // slash. The empty name counts as well, but "..." does not.
  const std::pair<const char*, bool> cases[] = {
      {"ppt/slides/slide1.xml", false}, {"a/.../b", false},  {"[Content_Types].xml", false},
      {"../x", true},                   {"a/../b", true},     {"a\\..\\b", true},
      {"a//b", true},                   {"a\\\\b", true},     {"a/", true},
      {"a\\", true},                    {"", true},           {"/a", true},
  };
  for (const auto& [name, escapes] : cases) EXPECT_EQ(entry_name_escapes(name), escapes) << name;
}

}  // namespace
}  // namespace quarn::opc
