/*
 * Checks the rules an XML payload must meet and the rewriting of relationship ids inside it. A
 * rename first applies the payload rules, then finds attributes whose namespace is the
 * relationships one and replaces their values as byte ranges, leaving the other bytes as they are.
 * The lower steps are tested alone as well: finding the ranges in one tag, and splicing a sorted
 * list of replacements into a text. The last tests cover listing the ids a payload uses and
 * blanking a hyperlink whose relationship was removed.
 */
#include "xml/payload.hh"

#include <gtest/gtest.h>

#include "xml/splice.hh"

namespace quarn::xml {
namespace {

constexpr std::string_view kR =
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The root binds r to the relationships namespace and p to another one, so a body can use both
// prefixes without declaring them.
std::string with_r(std::string_view body) {
  std::string s = "<p:sld xmlns:p=\"urn:p\" ";
  s += kR;
  s += ">";
  s += body;
  s += "</p:sld>";
  return s;
}

std::string message(const Result<void>& r) {
  if (r) return "ok";
  return to_string(r.error());
}

TEST(PayloadRules, Messages) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // Positions are byte offsets from the start of the payload and point at the start of the faulty
  // construct: the comment holding "--" begins at 3, right behind the three bytes of the root tag.
  // For a repeated attribute both names are given, here 9 and 3. An input with no root at all and
  // one whose root never closes have different messages, and a form feed outside the root passes
  // as white space.
  const Case cases[] = {
      {"<a/>", "ok"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", "ok"},
      {" \t\r\n\f<!-- c --><?pi x?><a>x</a>\n<!-- after --><?pi?>\f ", "ok"},
      {"<!DOCTYPE a><a/>", "ok"},
      {"", "invalid value: XML payload must contain exactly one root"},
      {"  \n", "invalid value: XML payload must contain exactly one root"},
      {"<?xml version=\"1.0\"?>", "invalid value: XML payload must contain exactly one root"},
      {"\n<?xml version=\"1.0\"?><a/>", "invalid value: XML declaration is not first"},
      {"<a/><?xml version=\"1.0\"?>", "invalid value: XML declaration is not first"},
      {"<a><!DOCTYPE a></a>", "invalid value: document type is not in the prolog"},
      {"<a/><!DOCTYPE a>", "invalid value: document type is not in the prolog"},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", "invalid value: document type is not in the prolog"},
      {"<a/><b/>", "invalid value: XML payload has more than one root"},
      {"<a></a><b></b>", "invalid value: XML payload has more than one root"},
      {"<a/>x", "invalid value: text is not allowed outside the root"},
      {"x<a/>", "invalid value: text is not allowed outside the root"},
      {"<a/><![CDATA[x]]>", "invalid value: content is not allowed outside the root"},
      {"<a/>&amp;", "invalid value: content is not allowed outside the root"},
      {"<a><b>", "invalid value: XML payload ended before its root closed"},
      {"<a><!-- x -- y --></a>", "XML error: \"--\" inside a comment at position 3"},
      {"<a></b>", "XML error: closing tag does not match the open element at position 3: "
                  "expected </a>, found </b>"},
      {"</a>", "XML error: closing tag without an open element at position 0: </a>"},
      {"<a b=\"1\" b=\"2\"/>",
       "XML attribute error: position 9: duplicated attribute, previous declaration at position 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(check_payload_rules(c.in)), c.want) << c.in;
    // The rename runs the same rules.
    auto r = remap_relationship_ids(c.in, {{"rId1", "rId2"}}, false);
    // None of the inputs holds a relationship attribute, so the rename has nothing to change and
    // this compares its refusals, word for word, with those of the check.
    EXPECT_EQ(r ? "ok" : to_string(r.error()), c.want) << c.in;
  }
}

TEST(RemapRelationshipIds, RenamesOnlyRelationshipAttributes) {
  // The namespace decides, not the prefix or the local name: q is bound to the relationships
  // namespace, so q:link is renamed, while p:id and the unprefixed id keep the same value rId1.
  std::string in = with_r(
      "<p:pic><a:blip r:embed=\"rId1\" p:id=\"rId1\" id=\"rId1\"/>"
      "<x xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "q:link='rId1'/></p:pic>");
  auto out = remap_relationship_ids(in, {{"rId1", "rId22"}}, false);
  ASSERT_TRUE(out);
  std::string want = in;
  // The 9 is the length of r:embed=" and the 4 that of rId1. Each search runs on the text as
  // already changed, so the byte added by the first replacement does not shift the second.
  want.replace(want.find("r:embed=\"rId1\"") + 9, 4, "rId22");
  want.replace(want.find("q:link='rId1'") + 8, 4, "rId22");
  EXPECT_EQ(*out, want);
  // An empty map only checks and copies.
  EXPECT_EQ(*remap_relationship_ids(in, {}, false), in);
}

TEST(RemapRelationshipIds, RidOnlyFlagAndEscaping) {
  std::string in = with_r("<a r:id=\"rIdx\" r:embed=\"rId\" r:link=\"rId3\" r:pict=\"img\"/>");
  // With the flag set, an old id must be "rId" followed by digits to be renamed: rId3 is, while
  // rIdx, rId and img stay although the map lists them. The new id is not held to that form, and
  // its "&" and quote are escaped when written.
  IdMap map = {{"rIdx", "A"}, {"rId", "B"}, {"rId3", "a&b\"c"}, {"img", "rId4"}};
  auto strict = remap_relationship_ids(in, map, true);
  ASSERT_TRUE(strict);
  EXPECT_NE(strict->find("r:id=\"rIdx\" r:embed=\"rId\" r:link=\"a&amp;b&quot;c\" r:pict=\"img\""),
            std::string::npos);
  auto loose = remap_relationship_ids(in, map, false);
  EXPECT_NE(loose->find("r:id=\"A\" r:embed=\"B\" r:link=\"a&amp;b&quot;c\" r:pict=\"rId4\""),
            std::string::npos);
  // Ids are matched on their decoded value.
  std::string enc = with_r("<a r:id=\"&#x72;Id1\"/>");
  // The reference stands for "r", so the value decodes to rId1 and passes the flag's test too.
  EXPECT_NE(remap_relationship_ids(enc, {{"rId1", "rId2"}}, true)->find("r:id=\"rId2\""),
            std::string::npos);
}

TEST(RemapRelationshipIds, DecodesByTheDeclaredVersion) {
  // "&#1;" is a legal reference only in XML 1.1.
  std::string body = "<a r:id=\"x&#1;\"/>";
  IdMap map = {{"x\x01", "rId3"}};
  auto v11 = remap_relationship_ids("<?xml version=\"1.1\"?>" + with_r(body), map, false);
  ASSERT_TRUE(v11);
  EXPECT_NE(v11->find("r:id=\"rId3\""), std::string::npos);
  // Without a declaration the 1.0 rules apply, and the same reference makes the whole rename fail
  // instead of leaving the id alone.
  auto v10 = remap_relationship_ids(with_r(body), map, false);
  ASSERT_FALSE(v10);
  EXPECT_EQ(v10.error().kind(), OxmlError::Kind::Xml);
}

TEST(RewriteRelationshipIds, RangeChecks) {
  std::string payload = with_r("<a r:id=\"rId1\"/>");
  auto scope = new_namespace_scope({{"r", std::string(kRelationshipsNamespace)}});
  IdMap map = {{"rId1", "rId2"}};
  size_t at = payload.find("<a ");
  // Passing the tag's place in the payload as its offset makes the value positions count from the
  // start of the payload, as the ranges read below require.
  auto tag = parse_start_tag(std::string_view(payload).substr(at), at).value();
  auto ok = rewrite_relationship_ids(payload, at, tag, scope, XmlVersion::k10, map, true);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 1u);
  // The range covers the value between the quotes, not the quotes themselves.
  EXPECT_EQ(payload.substr((*ok)[0].start, (*ok)[0].end - (*ok)[0].start), "rId1");
  struct Case {
    uint64_t offset;
    std::string_view want;
  };
  // The offset must point at a "<", which at + 1 and the payload's end do not. Offset 0 does, but
  // it is the root's tag, where the bytes of this attribute are not found. The last offset is so
  // high that adding 3 to it wraps round to 0, so a sum of offset and length cannot be relied on
  // to detect it.
  const Case cases[] = {
      {at + 1, "invalid value: XML event position does not begin at markup"},
      {payload.size(), "invalid value: XML event position does not begin at markup"},
      {0, "invalid value: attribute byte range did not match the source"},
      {UINT64_MAX - 2, "invalid value: XML event position does not begin at markup"},
  };
  for (const auto& c : cases) {
    auto r = rewrite_relationship_ids(payload, c.offset, tag, scope, XmlVersion::k10, map, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), c.want);
  }
  // A tag whose value would end past the payload.
  std::string shorter = "<a r:id=\"rI";
  // The text begins with "<" and so passes the first check, but it has 11 bytes and the tag puts
  // the value at 9 to 13.
  auto far = rewrite_relationship_ids(shorter, 0, tag, scope, XmlVersion::k10, map, true);
  EXPECT_EQ(to_string(far.error()), "invalid value: attribute byte range did not match the source");
}

TEST(ApplyReplacements, SpliceRule) {
  std::string_view p = "0123456789";
  struct Case {
    ReplacementList edits;
    std::string want;
  };
  // Ranges are half open, so 2 to 4 and 4 to 6 touch without overlapping, and an equal start and
  // end is an insertion, even at the end of the text. Insertions at one place keep their list
  // order. Overlapping, reversed, unsorted and out-of-range edits are refused with one and the
  // same message.
  const Case cases[] = {
      {{}, "0123456789"},
      {{{"ab", 2, 4}, {"cd", 4, 6}}, "01abcd6789"},
      {{{"x", 3, 3}, {"y", 3, 3}}, "012xy3456789"},
      {{{"", 0, 10}}, ""},
      {{{"END", 10, 10}}, "0123456789END"},
      {{{"ab", 2, 5}, {"cd", 4, 6}}, "invalid value: relationship replacement ranges overlap"},
      {{{"ab", 2, 11}}, "invalid value: relationship replacement ranges overlap"},
      {{{"ab", 5, 4}}, "invalid value: relationship replacement ranges overlap"},
      {{{"a", 6, 7}, {"b", 2, 3}}, "invalid value: relationship replacement ranges overlap"},
  };
  for (const auto& c : cases) {
    auto r = apply_replacements(p, c.edits);
    EXPECT_EQ(r ? *r : to_string(r.error()), c.want);
  }
  auto own = apply_replacements(p, {{"a", 6, 7}, {"b", 2, 3}}, "shape edits overlap");
  EXPECT_EQ(to_string(own.error()), "invalid value: shape edits overlap");
  ReplacementList unsorted = {{"a", 6, 7}, {"x", 2, 2}, {"y", 2, 2}};
  // The sort has to be stable: x and y both start at 2, and swapping them would change the result.
  sort_replacements(unsorted);
  EXPECT_EQ(*apply_replacements(p, unsorted), "01xy2345a789");
}

TEST(ReferencedRelationshipIds, DocumentOrderWithRepeats) {
  std::string in = with_r("<a r:id=\"rId2\"/><b r:embed=\"\"/><c r:id=\"rId2\" id=\"rId9\"/>");
  EXPECT_EQ(*referenced_relationship_ids(in), (std::vector<std::string>{"rId2", "rId2"}));
  // A payload without a root gives an empty list here, where the payload rules would refuse it.
  EXPECT_TRUE(referenced_relationship_ids("<?xml version=\"1.0\"?>")->empty());
  EXPECT_TRUE(referenced_relationship_ids("")->empty());
  EXPECT_EQ(to_string(referenced_relationship_ids("<a><b/>").error()),
            "invalid value: XML payload ended before its root closed");
  // No root rules here: two roots are fine.
  EXPECT_TRUE(referenced_relationship_ids("<a/><b/>"));
}

TEST(NeutralizeRemovedHyperlink, Cases) {
  auto scope = new_namespace_scope({{"r", std::string(kRelationshipsNamespace)}});
  std::set<std::string, std::less<>> removed = {"rId5"};
  struct Case {
    std::string_view tag;
    std::optional<std::string> want;
  };
  // No value means the tag can stay as it is. A hit keeps the namespace declarations, requoted
  // with double quotes, empties r:id, sets the no-action link and drops the rest, such as the
  // tooltip. The scope binds r but not a, so the hyperlink element is recognised without its
  // prefix being bound.
  const Case cases[] = {
      {"<a:hlinkClick r:id=\"rId5\" tooltip=\"t\" action=\"ppaction://hlinksldjump\"/>",
       "<a:hlinkClick r:id=\"\" action=\"ppaction://noaction\"/>"},
      {"<a:hlinkHover xmlns:x=\"urn:x\" r:id=\"rId5\" xmlns:a='urn:&apos;a'>",
       "<a:hlinkHover xmlns:x=\"urn:x\" xmlns:a=\"urn:&apos;a\" r:id=\"\" "
       "action=\"ppaction://noaction\"/>"},
      {"<a:hlinkClick r:id=\"rId6\"/>", std::nullopt},
      {"<a:hlinkClick id=\"rId5\"/>", std::nullopt},
      {"<a:other r:id=\"rId5\"/>", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = neutralize_removed_hyperlink(parse_start_tag(c.tag).value(), scope, removed);
    ASSERT_TRUE(r) << c.tag;
    EXPECT_EQ(*r, c.want) << c.tag;
  }
  auto bad = neutralize_removed_hyperlink(parse_start_tag("<a:hlinkClick tooltip=\"a\" tooltip=\"b\" r:id=\"rId5\"/>").value(),
                                          scope, removed);
  // A repeated attribute is an error, not a missing value, so a caller cannot mistake the tag for
  // one that needs no change.
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), OxmlError::Kind::XmlAttr);
}

}  // namespace
}  // namespace quarn::xml
