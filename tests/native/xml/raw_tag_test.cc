/*
 * Checks edits and reads made on the raw text of an element rather than on a parsed tree. Setting,
 * replacing or removing an attribute touches the first start tag and keeps the bytes around it,
 * and a read must return the value that was set. Further tests write whole elements, build scopes
 * from attribute lists, filter declarations and look up required relationship attributes. The rest
 * find where elements begin and end, by Reader or by plain search.
 */
#include "xml/raw_tag.hh"

#include <gtest/gtest.h>

#include "xml/payload.hh"

namespace quarn::xml {
namespace {

// Works on its own copy of the text and turns a refusal into its message, so one table can hold
// both kinds of outcome.
std::string set(std::string text, std::string_view name, std::optional<std::string_view> v) {
  auto r = set_raw_tag_attribute(text, name, v);
  return r ? text : to_string(r.error());
}

TEST(SetRawTagAttribute, SetReplaceRemove) {
  struct Case {
    std::string_view text;
    std::string_view name;
    std::optional<std::string_view> value;
    std::string_view want;
  };
  // A new attribute goes behind the last one, a replaced one keeps its place but gets double
  // quotes, and a removed one takes the white space in front of it along. Line ends and tabs are
  // written as character references, because a reader would turn literal ones into spaces. The
  // text must start with the tag itself: one leading space is enough for a refusal. The setter
  // also checks the attributes it does not touch, so an unknown reference in a stops the setting
  // of descr.
  const Case cases[] = {
      {"<p:cNvPr id=\"2\" name=\"A\"/>", "descr", "a<b",
       "<p:cNvPr id=\"2\" name=\"A\" descr=\"a&lt;b\"/>"},
      {"<p:cNvPr id=\"2\"/>", "descr", "l1\nl2\tx\r",
       "<p:cNvPr id=\"2\" descr=\"l1&#10;l2&#9;x&#13;\"/>"},
      {"<p:cNvPr id=\"2\" descr='old' name=\"A\"><a:ext/></p:cNvPr>", "descr", "new",
       "<p:cNvPr id=\"2\" descr=\"new\" name=\"A\"><a:ext/></p:cNvPr>"},
      {"<p:cNvPr id=\"2\"  title=\"t\"/>", "title", std::nullopt, "<p:cNvPr id=\"2\"/>"},
      {"<p:cNvPr id=\"2\"/>", "title", std::nullopt, "<p:cNvPr id=\"2\"/>"},
      {"<p:cNvPr/>", "id", "5", "<p:cNvPr id=\"5\"/>"},
      {"<p:cNvPr>tail</p:cNvPr>", "id", "5", "<p:cNvPr id=\"5\">tail</p:cNvPr>"},
      {"<p:cNvPr r:id=\"x\" id=\"1\"/>", "r:id", "rId2", "<p:cNvPr r:id=\"rId2\" id=\"1\"/>"},
      {" <p:cNvPr/>", "id", "1", "missing required element: p:cNvPr"},
      {"<?xml version=\"1.0\"?><p:cNvPr/>", "id", "1", "missing required element: p:cNvPr"},
      {"<p:cNvPr/>", "descr", "bad\x01",
       "invalid value: shape accessibility text holds U+0001 at character 4, a character XML "
       "1.0 cannot carry"},
      {"<p:cNvPr a=\"1\" a=\"2\"/>", "descr", "x",
       "XML attribute error: position 15: duplicated attribute, previous declaration at position 9"},
      {"<p:cNvPr a=\"&zz;\"/>", "descr", "x", "XML error: unknown entity reference at position 12: &zz;"},
  };
  for (const auto& c : cases) EXPECT_EQ(set(std::string(c.text), c.name, c.value), c.want) << c.text;
  // A removal never runs the character check.
  EXPECT_EQ(set("<p:cNvPr id=\"1\"/>", "descr", std::nullopt), "<p:cNvPr id=\"1\"/>");
}

TEST(SetRawTagAttribute, FailureLeavesTextUnchanged) {
  std::string text = " <p:cNvPr/>";
  EXPECT_FALSE(set_raw_tag_attribute(text, "id", "1"));
  // The text is edited in place, so a caller may go on using it after a failure.
  EXPECT_EQ(text, " <p:cNvPr/>");
}

TEST(RootAttributeValue, ReferencesKeptLiteralLineEndsAsSpaces) {
  std::string text = "<p:cNvPr id=\"1\"/>";
  ASSERT_TRUE(set_raw_tag_attribute(text, "descr", "a\nb\tc"));
  // The line end was written as a reference and comes back intact, whereas the literal one two
  // lines below is normalized to a space.
  EXPECT_EQ(root_attribute_value(text, "descr"), "a\nb\tc");
  EXPECT_EQ(collect_attributes(parse_start_tag(text).value())->back().value, "a\nb\tc");
  EXPECT_EQ(root_attribute_value("<x descr=\"a\nb\"/>", "descr"), "a b");
  // A read takes the first match and does not refuse the repeat, unlike the setter.
  EXPECT_EQ(root_attribute_value("<x descr=\"1\" descr=\"2\"/>", "descr"), "1");
  // A value that cannot be decoded looks the same to the caller as an absent attribute.
  EXPECT_EQ(root_attribute_value("<x descr=\"&nbsp;\"/>", "descr"), std::nullopt);
  EXPECT_EQ(root_attribute_value("<?xml version=\"1.0\"?><x descr=\"1\"/>", "descr"), std::nullopt);
  EXPECT_EQ(root_attribute_value("<x a:descr=\"1\"/>", "descr"), std::nullopt);
}

TEST(WriteRawElement, AllValuesSurviveARead) {
  RawElement e;
  e.attributes = {{"id", "3"}, {"name", "a\tb"}, {"descr", "l1\nl2"}, {"title", "<t>"}};
  e.empty = true;
  EXPECT_EQ(*write_cnvpr_element(e),
            "<p:cNvPr id=\"3\" name=\"a&#9;b\" descr=\"l1&#10;l2\" title=\"&lt;t&gt;\"/>");
  e.empty = false;
  // The content is markup and is written as it stands, without the escaping that attribute values
  // get.
  e.content = "<a:hlinkClick r:id=\"\"/>";
  EXPECT_EQ(*write_cnvpr_element(e),
            "<p:cNvPr id=\"3\" name=\"a&#9;b\" descr=\"l1&#10;l2\" title=\"&lt;t&gt;\">"
            "<a:hlinkClick r:id=\"\"/></p:cNvPr>");
  RawElement bare;
  // An element not marked empty gets a separate end tag even when it has no content.
  EXPECT_EQ(*write_cnvpr_element(bare), "<p:cNvPr></p:cNvPr>");
}

TEST(ScopeWithCanonicalPrefixes, OuterThenInner) {
  auto s = scope_with_canonical_prefixes({{"xmlns:a", "urn:outer"}, {"xmlns", "urn:d"}, {"x", "1"}},
                                         {{"xmlns:a", "urn:inner"}});
  // Inner declarations are applied after outer ones, so the nearer binding of a wins.
  EXPECT_EQ(*s.lookup("a"), "urn:inner");
  // Neither list declares p: it comes from the canonical bindings, which set no default namespace,
  // as the check on two empty lists shows.
  EXPECT_EQ(*s.lookup("p"), kPresentationMLNamespace);
  EXPECT_EQ(*s.default_namespace(), "urn:d");
  EXPECT_FALSE(scope_with_canonical_prefixes({}, {}).default_namespace());
  EXPECT_EQ(join_element_pieces("<a>", {"<b/>", "<c/>"}, "</a>"), "<a><b/><c/></a>");
}

TEST(CollectOpaqueAttributes, DropsFixedDeclarations) {
  auto tag = parse_start_tag(
                 "<p:sld xmlns:a=\"urn:any\" xmlns:r=\"http://schemas.openxmlformats.org/"
                 "officeDocument/2006/relationships\" xmlns:p14=\"urn:p14\" xmlns=\"urn:d\" "
                 "show=\"0\" xmlns:p=\"urn:p\"/>")
                 .value();
  auto kept = collect_opaque_attributes(tag, {"p", "a", "r"});
  // The declarations of p and a are dropped whatever they are bound to. The r declaration goes
  // when it names the relationships namespace, and the next case shows it kept when bound to
  // something else.
  EXPECT_EQ(*kept, (AttributePairs{{"xmlns:p14", "urn:p14"}, {"xmlns", "urn:d"}, {"show", "0"}}));
  auto foreign = collect_opaque_attributes(parse_start_tag("<x xmlns:r=\"urn:other\"/>").value(),
                                           {"p", "a", "r"});
  EXPECT_EQ(*foreign, (AttributePairs{{"xmlns:r", "urn:other"}}));
  // Kept lists come at their exact size, whether anything was dropped or not.
  EXPECT_EQ(kept->capacity(), kept->size());
  EXPECT_EQ(foreign->capacity(), foreign->size());
}

TEST(RequiredRelationshipAttribute, NamespaceDecides) {
  auto rel = new_namespace_scope({{"r", std::string(kRelationshipsNamespace)}});
  auto other = new_namespace_scope({{"r", "urn:other"}});
  auto tag = parse_start_tag("<dgm:relIds r:dm=\"rId1\" r:lo=\"rId&#50;\"/>").value();
  EXPECT_EQ(*required_relationship_attribute(tag, rel, "dm"), "rId1");
  EXPECT_EQ(*required_relationship_attribute(tag, rel, "lo"), "rId2");
  EXPECT_EQ(to_string(required_relationship_attribute(tag, other, "dm").error()),
            "missing required element: r:dm");
  EXPECT_EQ(to_string(required_relationship_attribute(tag, rel, "qs").error()),
            "missing required element: r:qs");
  auto bad = parse_start_tag("<x r:dm=\"1\" r:dm=\"2\"/>").value();
  // The repeat is reported although qs, the name asked for, is not there: the whole tag is checked
  // before an attribute is called missing.
  EXPECT_EQ(required_relationship_attribute(bad, rel, "qs").error().kind(), OxmlError::Kind::XmlAttr);
}

TEST(ElementNamespaceDiffers, ByUri) {
  auto s = new_namespace_scope({{"dgm", "urn:dgm"}});
  EXPECT_FALSE(element_namespace_differs(s, parse_start_tag("<dgm:pt>").value(), "urn:dgm"));
  // An unbound prefix, or no prefix where no default is set, counts as a different namespace.
  EXPECT_TRUE(element_namespace_differs(s, parse_start_tag("<x:pt>").value(), "urn:dgm"));
  EXPECT_TRUE(element_namespace_differs(s, parse_start_tag("<pt>").value(), "urn:dgm"));
}

TEST(CheckNothingAfterRoot, Cases) {
  struct Case {
    std::string_view in;
    bool ok;
  };
  // Comments, processing instructions and white space may follow, a form feed included. A CDATA
  // section may not, even an empty one.
  const Case cases[] = {{"<r/>", true},           {"<r/><!-- c -->\r\n", true},
                        {"<r/><?pi?> \f", true},  {"<r/><s/>", false},
                        {"<r/>x", false},         {"<r/><![CDATA[]]>", false}};
  for (const auto& c : cases) {
    Reader r(c.in);
    // Reads the root, so that the check starts right behind it.
    ASSERT_TRUE(r.next());
    auto res = check_nothing_after_root(r);
    EXPECT_EQ(res.has_value(), c.ok) << c.in;
    if (!res && res.error().kind() == OxmlError::Kind::InvalidValue) {
      EXPECT_EQ(to_string(res.error()), "invalid value: content is not allowed after the diagram root");
    }
  }
}

TEST(LocateClosingTag, SkipsNestedElementsOfTheSameName) {
  // The nested empty a:stCxn has no end tag and must not be counted as open. The end tag of
  // x:stCxn shares the local name but not the prefix and must not be taken for the one sought.
  std::string_view in = "<a:stCxn id=\"1\"><a:stCxn/><x:stCxn>t</x:stCxn></a:stCxn><z/>";
  Reader r(in);
  auto start = r.next();
  auto at = locate_closing_tag(r, start->tag());
  ASSERT_TRUE(at);
  EXPECT_EQ(in.substr(*at), "</a:stCxn><z/>");
  // The reader is left behind the closing tag, so the caller goes on with the next sibling.
  EXPECT_EQ(r.next()->name(), "z");
  Reader cut("<a:stCxn><b>");
  auto s2 = cut.next();
  EXPECT_EQ(to_string(locate_closing_tag(cut, s2->tag()).error()),
            "missing required element: closing connector endpoint");
}

TEST(DropDeclarationsInForce, LeavesWhatTheLandingPlaceDoesNotBindAlike) {
  const NamespaceScope here = NamespaceScope().with({{"a", "urn:a"}, {"b", "urn:b"}});
  struct Case {
    std::string_view in, out;
  };
  // The outermost tag alone is cleaned: the same declaration on the nested a:y stays.
  const Case cases[] = {
      // alike: dropped, with the white space before it
      {"<a:x xmlns:a=\"urn:a\" v=\"1\"><a:y xmlns:a=\"urn:a\"/></a:x>", "<a:x v=\"1\"><a:y xmlns:a=\"urn:a\"/></a:x>"},
      // bound otherwise, or not at all there: kept
      {"<b:x xmlns:b=\"urn:other\" xmlns:c=\"urn:c\"/>", "<b:x xmlns:b=\"urn:other\" xmlns:c=\"urn:c\"/>"},
      // an empty default declaration where none is in force says nothing
      {"<x xmlns=\"\" xmlns:b=\"urn:b\"/>", "<x/>"},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) {
    std::string text(c.in);
    ASSERT_TRUE(drop_declarations_in_force(text, here)) << c.in;
    EXPECT_EQ(text, c.out);
  }
  std::string bad = "<x xmlns:a=\"urn:a\" xmlns:a=\"urn:a\"/>";
  EXPECT_FALSE(drop_declarations_in_force(bad, here));
  EXPECT_EQ(bad, "<x xmlns:a=\"urn:a\" xmlns:a=\"urn:a\"/>");
}

TEST(FindElementSpan, FirstWholeElementOfTheName) {
  // A span runs from the "<" to just behind the element's last byte, its end tag included: the
  // second case covers all 19 bytes of the first p:pic. A search from 1 starts inside that
  // element's tag and so finds the next one, 19 to 27. An element that does not close has no span.
  const struct {
    std::string_view text;
    size_t from;
    std::optional<std::pair<size_t, size_t>> span;
  } cases[] = {
      {"<a><p:pic x=\"1\"/></a>", 0, std::pair<size_t, size_t>{3, 17}},
      {"<p:pic><b/></p:pic><p:pic/>", 0, std::pair<size_t, size_t>{0, 19}},
      {"<p:pic><b/></p:pic><p:pic/>", 1, std::pair<size_t, size_t>{19, 27}},
      // A longer name that begins the same is not the element.
      {"<p:picture/><p:pic\n/>", 0, std::pair<size_t, size_t>{12, 21}},
      {"<p:pic>", 0, std::nullopt},
      {"<p:pic", 0, std::nullopt},
      {"<a/>", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_element_span(c.text, "p:pic", c.from), c.span) << c.text;
  }
}

}  // namespace
}  // namespace quarn::xml
