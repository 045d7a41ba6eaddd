/*
 * Checks that hyperlinks in text are read by namespace and written back with as little change as
 * possible. A hyperlink read inside a scope is written from its original tokens, with only changed
 * attributes replaced; one built in memory, or read without a scope, is written from its fields.
 * The tests read a link, alter its public fields and compare exact output, so attribute order,
 * spacing and the placing of declarations are all part of what is checked.
 */
#include "dml/text_hyperlink.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

const std::string kTextHyperlinkA(kDrawingMlMainUri);
const std::string kTextHyperlinkR(kOfficeRelationshipsUri);
const std::string kTextHyperlinkDeclA = " xmlns:a=\"" + kTextHyperlinkA + "\"";
const std::string kDeclR = " xmlns:r=\"" + kTextHyperlinkR + "\"";

// The scope of run properties inside a slide that binds a and r at its root.
TextElementScope part_scope(BindingList b = {{"a", kTextHyperlinkA}, {"r", kTextHyperlinkR}}) {
  return scope_from_bindings(b);
}

// No surrounding bindings are given to the writer here, so a link read in a scope comes out with
// the xmlns:a and xmlns:r it depends on added at the end of its tag.
std::string text_hyperlink_write(const TextHyperlink& l, std::string_view name = "a:hlinkClick") {
  std::string out;
  xml::Writer w(out);
  auto r = write_hyperlink(l, w, name);
  EXPECT_TRUE(r) << (r ? "" : to_string(r.error()));
  return out;
}

TEST(TextHyperlink, ReadsRelationshipIdUnderBoundPrefixOnly) {
  auto l = read_hyperlink(R"(<a:hlinkClick r:id="rId2" id="x" o:id="y" xmlns:o="urn:o"/>)",
                          "hlinkClick", part_scope());
  ASSERT_TRUE(l);
  EXPECT_EQ(l->relationship_id, "rId2");
  EXPECT_EQ(l->relationship_id_name, "r:id");
  // The relationship id has its own field, which leaves id, o:id and xmlns:o as the three kept
  // attributes.
  ASSERT_EQ(l->attributes.size(), 3u);
  EXPECT_EQ(l->attributes[0].name, "id");
  EXPECT_EQ(l->attributes[1].name, "o:id");
  // q is bound to the same URI as r, so both ids are relationship ids and the read fails rather
  // than picking one.
  auto two = read_hyperlink(R"(<a:hlinkClick r:id="1" q:id="2" xmlns:q=")" + kTextHyperlinkR + R"("/>)",
                            "hlinkClick", part_scope());
  ASSERT_FALSE(two);
  EXPECT_EQ(to_string(two.error()), "DrawingML text contains duplicate hyperlink relationship id");
}

// Where it lands with its bindings in force, an unchanged hyperlink goes
// back as read; a change rewrites only what changed.
TEST(TextHyperlink, UnchangedGoesBackAsRead) {
  const BindingList part{{"a", kTextHyperlinkA}, {"r", kTextHyperlinkR}};
  const std::string xml =
      R"(<a:hlinkClick r:id="rId2" action='ppaction://hlinkshowjump?jump=firstslide' />)";
  auto l = read_hyperlink(xml, "hlinkClick", part_scope());
  ASSERT_TRUE(l) << to_string(l.error());
  const auto written = [&](const TextHyperlink& link) {
    std::string out;
    xml::Writer w(out);
    // The part's bindings tell the writer that a and r are already in force at the destination. No
    // declarations are added, which is what makes a byte-for-byte copy possible.
    auto r = write_hyperlink(link, w, "a:hlinkClick", &part);
    return r ? out : to_string(r.error());
  };
  EXPECT_EQ(written(*l), xml);
  l->tooltip = "t";
  // The new attribute goes after those read, and the space that stood before the closing "/>" is
  // gone. The single-quoted action stays as written.
  EXPECT_EQ(written(*l),
            R"(<a:hlinkClick r:id="rId2" action='ppaction://hlinkshowjump?jump=firstslide' tooltip="t"/>)");
}

// The two namespace errors differ by cause: an unbound b prefix gives "foreign owner", while a
// prefix that the tag itself binds to another URI gives "foreign root".
TEST(TextHyperlink, ReadErrors) {
  struct Row {
    std::string xml;
    std::string error;
  } rows[] = {
      {R"(<a:hlinkClick history="yes"/>)", "DrawingML hlinkClick has invalid @history: yes"},
      {"<a:hlinkClick><a:snd/><a:snd/></a:hlinkClick>", "DrawingML text contains duplicate snd"},
      {"<a:hlinkClick><a:snd/>", "missing required element: closing DrawingML hlinkClick"},
      {"<a:hlinkMouseOver/>", "unexpected DrawingML text element: a:hlinkMouseOver"},
      {"", "missing required element: hlinkClick"},
      {"<b:hlinkClick/>", "DrawingML hyperlink has invalid @namespace: foreign owner"},
      {R"(<a:hlinkClick xmlns:a="urn:x"/>)", "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {"<a:hlinkClick/><a:x/>", "unexpected DrawingML text element: trailing XML content"},
  };
  for (const auto& row : rows) {
    auto l = read_hyperlink(row.xml, "hlinkClick", part_scope());
    ASSERT_FALSE(l) << row.xml;
    EXPECT_EQ(to_string(l.error()), row.error) << row.xml;
  }
}

TEST(TextHyperlink, SourcePathRewritesOnlyChangedAttributes) {
  auto l = read_hyperlink(R"(<a:hlinkClick   r:id="rId1"  tooltip='t &amp; u' history="true"/>)",
                          "hlinkClick", part_scope());
  ASSERT_TRUE(l);
  const std::string tail = kTextHyperlinkDeclA + kDeclR + "/>";
  // Unchanged: every token as written.
  EXPECT_EQ(text_hyperlink_write(*l), R"(<a:hlinkClick   r:id="rId1"  tooltip='t &amp; u' history="true")" + tail);
  auto changed = *l;
  changed.relationship_id = "rId9";
  changed.history = false;
  // Each untouched attribute keeps the whitespace before it, and a rewritten one gets a single
  // space. The three spaces before r:id become one, the two before tooltip stay, and false is
  // written as "0".
  EXPECT_EQ(text_hyperlink_write(changed), R"(<a:hlinkClick r:id="rId9"  tooltip='t &amp; u' history="0")" + tail);
  auto removed = *l;
  removed.relationship_id.reset();
  removed.action = "ppaction://hlinksldjump";
  // The two spaces left after the element name belong to tooltip; the removed r:id took its own
  // three with it. The added action follows the attributes that were read.
  EXPECT_EQ(text_hyperlink_write(removed),
            R"(<a:hlinkClick  tooltip='t &amp; u' history="true" action="ppaction://hlinksldjump")" + tail);
  // Changed and set back: the same bytes as unchanged, every time.
  auto back = changed;
  // The outcome depends on comparing values with the source, not on whether a field was ever
  // assigned, so history returns to the spelling "true" that was read.
  back.relationship_id = "rId1";
  back.history = true;
  EXPECT_EQ(text_hyperlink_write(back), text_hyperlink_write(*l));
}

TEST(TextHyperlink, NewRelationshipIdPicksAFreePrefix) {
  // r bound to relationships: r:id after the attributes read, then xmlns:r.
  auto l = read_hyperlink(R"(<a:hlinkClick action="x"/>)", "hlinkClick", part_scope());
  ASSERT_TRUE(l);
  l->relationship_id = "rId3";
  EXPECT_EQ(text_hyperlink_write(*l), R"(<a:hlinkClick action="x" r:id="rId3")" + kTextHyperlinkDeclA + kDeclR + "/>");
  // r bound elsewhere: the second candidate with its own declaration.
  auto o = read_hyperlink(R"(<a:hlinkClick/>)", "hlinkClick", part_scope({{"a", kTextHyperlinkA}, {"r", "urn:o"}}));
  ASSERT_TRUE(o);
  o->relationship_id = "rId3";
  // The r prefix cannot be used because it means urn:o here. Only the binding in use is declared,
  // so xmlns:rLink1 appears and xmlns:r does not.
  EXPECT_EQ(text_hyperlink_write(*o), R"(<a:hlinkClick rLink1:id="rId3")" + kTextHyperlinkDeclA + " xmlns:rLink1=\"" + kTextHyperlinkR + "\"/>");
}

TEST(TextHyperlink, ChildrenKeptOnBothPaths) {
  std::string x = "<a:hlinkClick r:id=\"rId1\"><a:snd r:embed=\"rId2\" name=\"s\"/><!-- c --><a:extLst/></a:hlinkClick>";
  auto l = read_hyperlink(x, "hlinkClick", part_scope());
  ASSERT_TRUE(l);
  // The comment is not counted as a child, so a:snd and a:extLst have positions 0 and 1. It
  // survives on the source path only because the original text is copied.
  ASSERT_EQ(l->children.size(), 2u);
  EXPECT_EQ(l->children[0].position, 0u);
  EXPECT_EQ(l->children[1].position, 1u);
  EXPECT_EQ(text_hyperlink_write(*l), "<a:hlinkClick r:id=\"rId1\"" + kTextHyperlinkDeclA + kDeclR +
                           "><a:snd r:embed=\"rId2\" name=\"s\"/><!-- c --><a:extLst/></a:hlinkClick>");
  // Read as a fragment on its own: the model path writes only the children.
  auto alone = read_hyperlink(x, "hlinkClick", {});
  ASSERT_TRUE(alone);
  EXPECT_EQ(text_hyperlink_write(*alone), "<a:hlinkClick" + kDeclR +
                               " r:id=\"rId1\"><a:snd r:embed=\"rId2\" name=\"s\"/><a:extLst/></a:hlinkClick>");
}

TEST(TextHyperlink, InMemoryHyperlinkDeclaresItsPrefix) {
  TextHyperlink l;
  l.relationship_id = "rId4";
  l.action = "ppaction://hlinksldjump";
  EXPECT_EQ(text_hyperlink_write(l), "<a:hlinkClick" + kDeclR + R"( r:id="rId4" action="ppaction://hlinksldjump"/>)");
  TextHyperlink declared = l;
  // The link already carries a matching xmlns:r among its attributes, so the writer reuses it and
  // does not declare r twice. It comes last because kept attributes follow the modelled ones.
  declared.attributes = {{"xmlns:r", kTextHyperlinkR}};
  EXPECT_EQ(text_hyperlink_write(declared), R"(<a:hlinkClick r:id="rId4" action="ppaction://hlinksldjump")" + kDeclR + "/>");
  TextHyperlink clash = l;
  // r:foo uses the r prefix without saying what it is bound to. Declaring r here would give that
  // attribute a meaning, so the id moves to rLink1 and r:foo is left as it was.
  clash.attributes = {{"r:foo", "1"}};
  EXPECT_EQ(text_hyperlink_write(clash), "<a:hlinkClick xmlns:rLink1=\"" + kTextHyperlinkR +
                              R"(" rLink1:id="rId4" action="ppaction://hlinksldjump" r:foo="1"/>)");
}

}  // namespace
}  // namespace quarn::dml
