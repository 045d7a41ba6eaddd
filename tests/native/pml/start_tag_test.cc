/*
 * Checks two helpers that work on the raw text of an XML start tag: one sets, replaces or removes
 * an attribute, the other finds where the tag that ends at a given offset begins. Both take the
 * offset just past the closing bracket. Edits must leave all other bytes alone, down to the spaces
 * around a removed attribute.
 */
#include <gtest/gtest.h>

#include "pml/start_tag.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

struct SetCase {
  std::string source;
  // In the first row 9 is the length of the p:push tag, so the element after it must be copied
  // unchanged.
  std::size_t tag_end;  // 0 means: the whole source
  std::string name;
  std::optional<std::string> value;
  std::string expected;  // result, or the printed error
};

TEST(SetStartTagAttribute, Table) {
  // A replaced value keeps the source's quote character and a new attribute gets double quotes;
  // only the quote in use is escaped. Of two attributes with the same name, the first is changed.
  const SetCase cases[] = {
      {"<p:push/><rest/>", 9, "dir", "u", "<p:push dir=\"u\"/><rest/>"},
      {"<p:push dir='l'/>", 0, "dir", "u", "<p:push dir='u'/>"},
      {"<p:push dir='l'/>", 0, "dir", "a'b\"c", "<p:push dir='a&apos;b\"c'/>"},
      {"<p:push/>", 0, "dir", "a'b\"c", "<p:push dir=\"a'b&quot;c\"/>"},
      {"<p:push/>", 0, "x", "1\n2>", "<p:push x=\"1&#xA;2>\"/>"},
      {"<p:push/>", 0, "x", "a\tb\rc&<", "<p:push x=\"a&#x9;b&#xD;c&amp;&lt;\"/>"},
      {"<p:transition p14:dur=\"5\"/>", 0, "dur", "2",
       "<p:transition p14:dur=\"5\" dur=\"2\"/>"},
      {"<p:split orient=\"vert\" dir=\"in\"/>", 0, "dir", std::nullopt,
       "<p:split orient=\"vert\" />"},
      {"<a x=\"1\" y=\"2\" z=\"3\">", 0, "y", std::nullopt, "<a x=\"1\"  z=\"3\">"},
      {"<a x=\"1\" />", 0, "y", "v", "<a x=\"1\"  y=\"v\"/>"},
      {"<a x=\"1\" x=\"2\"/>", 0, "x", "9", "<a x=\"9\" x=\"2\"/>"},
      {"<a x=\"1\"/>", 0, "q", std::nullopt, "<a x=\"1\"/>"},
      {"<a x=\"1\"", 0, "q", std::nullopt, "<a x=\"1\""},
      {"<a x=\"1\"", 0, "q", "v", "invalid value: missing start-tag terminator"},
      {"<a", 0, "q", "v", "invalid value: missing start-tag terminator"},
      {"<p:wipe dir=u/>", 0, "dir", "v", "invalid value: unquoted start-tag attribute"},
      {"<p:wipe dir/>", 0, "dir", "v", "invalid value: malformed start-tag attribute"},
      {"<p:wipe dir='u/>", 0, "dir", "v", "invalid value: unterminated start-tag attribute"},
      {"<p:wipe bad dir='u'/>", 0, "dir", "v", "invalid value: malformed start-tag attribute"},
      // Attributes after the one changed are never scanned.
      {"<p:wipe dir='u' bad/>", 0, "dir", "d", "<p:wipe dir='d' bad/>"},
  };
  for (const auto& c : cases) {
    const std::size_t end = c.tag_end == 0 ? c.source.size() : c.tag_end;
    std::optional<std::string_view> value;
    // An empty optional asks for removal. The view points into the table row, which outlives the
    // call.
    if (c.value) value = *c.value;
    auto result = set_start_tag_attribute(c.source, end, c.name, value);
    EXPECT_EQ(result ? *result : printed(result), c.expected) << c.source << " " << c.name;
  }
}

TEST(LocateStartTag, FindsTheOpeningBracket) {
  auto found = locate_start_tag("<a><b x=\"1\">", 12);
  ASSERT_TRUE(found);
  // The first tag fills offsets 0 to 2, so the tag ending at 12 opens at 3.
  EXPECT_EQ(*found, (std::pair<std::size_t, std::size_t>{3, 12}));
  EXPECT_EQ(printed(locate_start_tag("<a>", 0)), "invalid value: missing start-tag boundary");
  EXPECT_EQ(printed(locate_start_tag("abc>", 4)), "invalid value: missing start-tag boundary");
}

}  // namespace
}  // namespace quarn::pml
