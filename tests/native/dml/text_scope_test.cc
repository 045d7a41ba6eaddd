/*
 * Feeds small hand-written tags and fragments to the namespace scope, attribute and re-emission
 * functions that the text reader and writer share, and compares exact results and error texts.
 * Most cases turn a literal into a start tag, build a scope from a list of prefix bindings, and
 * ask what a name resolves to or which declarations a fragment must carry when it stands alone.
 * Where a function has a quicker or view-returning twin, both are run on the same input and must
 * agree, faults included. The tests share constants and one helper, so they can run in any order;
 * the one mark on scanned bytes lasts only for its enclosing block.
 */
#include "dml/text_scope.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dml/text_attributes.hh"
#include "dml/text_error.hh"
#include "dml/text_reader_support.hh"

namespace quarn::dml {
namespace {

const std::string kTextScopeA(kDrawingMlMainUri);
const std::string kTextScopeR(kOfficeRelationshipsUri);

// Text given here must parse as a start tag, because the result is dereferenced even after the
// expectation has recorded a failure. Attribute faults do not stop it: tags with a repeated
// attribute or a name without a value pass through here, and the tests below expect the fault from
// the function that reads the attributes.
xml::StartTag tag_of(std::string_view text) {
  auto t = xml::parse_start_tag(text);
  EXPECT_TRUE(t.has_value()) << text;
  return *t;
}

// The messages are compared whole, so a change of wording fails here. The text puts "DrawingML "
// before the owner it is given, which is why the owner "DrawingML text" yields the doubled
// "DrawingML DrawingML text".
TEST(TextError, EveryKindPrintsItsText) {
  struct Case {
    DrawingTextError error;
    std::string text;
  } cases[] = {
      {text_xml_error(xml::MissingElement{"closing DrawingML txBody"}),
       "missing required element: closing DrawingML txBody"},
      {unexpected_text_element_error("trailing XML content"),
       "unexpected DrawingML text element: trailing XML content"},
      {missing_text_attribute_error("buChar", "char"), "DrawingML buChar requires @char"},
      {missing_body_properties_error(), "DrawingML txBody requires bodyPr"},
      {missing_paragraph_error(), "DrawingML txBody requires at least one p"},
      {duplicate_element_error("lnSpc"), "DrawingML text contains duplicate lnSpc"},
      {invalid_text_attribute_error("DrawingML text", "namespace", "foreign root"),
       "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {missing_closing_error("pPr"), "missing required element: closing DrawingML pPr"},
      {text_color_error(ColorError::with_text(ColorError::Kind::kUnexpectedElement, "a:hslClr")),
       fmt_color_error(ColorError::with_text(ColorError::Kind::kUnexpectedElement, "a:hslClr"))},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(c.error), c.text);
  // The conversion keeps the whole message and puts the parse error's own "invalid value: " in
  // front of it.
  auto parse = text_error_into_parse_error(invalid_text_attribute_error("fld", "id", "x"));
  EXPECT_EQ(xml::to_string(parse), "invalid value: DrawingML fld has invalid @id: x");
}

// The range 0 to 8 includes both ends: 8 passes, while 9 and -1 fail. A sign or leading zeros are
// accepted, so "+5" gives 5 and "007" gives 7, but a sign alone, white space on either side or a
// decimal point is refused. 2147483648 is one more than an int32_t holds and must come back as a
// fault, not as a wrapped number.
TEST(TextScope, IntegerAttributeBounds) {
  struct Case {
    std::string_view text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"+5", true, 5},        {"-0", true, 0},     {"007", true, 7},   {"8", true, 8},
      {"", false, 0},         {"+", false, 0},     {"-", false, 0},    {"1.0", false, 0},
      {" 1", false, 0},       {"1 ", false, 0},    {"9", false, 0},    {"-1", false, 0},
      {"2147483648", false, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_integer_attribute("pPr", "lvl", c.text, 0, 8);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*r, c.value);
    } else {
      // The error repeats the attribute as written, so " 1" keeps its space in the message.
      EXPECT_EQ(to_string(r.error()), "DrawingML pPr has invalid @lvl: " + std::string(c.text));
    }
  }
  // The bounded form reports the number, not the text as written.
  auto r = parse_bounded_integer("buAutoNum", "startAt", "+0", 1, 32767);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().value, "0");
}

// Digits are needed on both sides of a point, and a minus is the only sign taken. "+1" fails here
// although the integer form above accepts "+5", so the two checks cannot stand in for each other.
TEST(TextScope, DecimalText) {
  for (auto ok : {"12", "-12.50", "0.5", "0"}) EXPECT_TRUE(is_decimal_text(ok)) << ok;
  for (auto bad : {".5", "5.", "+1", "1.2.3", "1e5", "", "-", " 1"}) {
    EXPECT_FALSE(is_decimal_text(bad)) << bad;
  }
}

// An inherited prefix that the tag redeclares takes its new URI in its old place, so a stays first
// with urn:o. New prefixes follow in the order the tag declares them. The empty default namespace
// is kept as an entry with an empty URI, which lets a later lookup tell an undeclared default from
// one never mentioned.
TEST(TextScope, BindingsKeepPositionsAndUndeclarations) {
  BindingList inherited{{"a", kTextScopeA}, {"r", kTextScopeR}};
  auto b = scope_with_element_bindings(tag_of(R"(<x:e xmlns:a="urn:o" xmlns:x="urn:x" xmlns="">)"),
                                       inherited);
  ASSERT_TRUE(b);
  BindingList want{{"a", "urn:o"}, {"r", kTextScopeR}, {"x", "urn:x"}, {"", ""}};
  EXPECT_EQ(*b, want);
  // The tag declares no namespace at all, yet its repeated attribute is still a fault, and the XML
  // error is kept inside the text error.
  auto bad = scope_with_element_bindings(tag_of(R"(<e a="1" a="2">)"), {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().xml->kind(), xml::OxmlError::Kind::XmlAttr);
}

// The check sees only the tag, so it can object only to what the tag itself declares. A prefix
// with no declaration on the tag passes, as does a declaration for some other prefix. Binding the
// root's own prefix, or the default namespace of an unprefixed root, to a foreign URI fails.
TEST(TextScope, RootNamespaceCheck) {
  EXPECT_TRUE(check_drawingml_element_namespace(tag_of("<a:pPr>")));
  EXPECT_TRUE(check_drawingml_element_namespace(tag_of(R"(<a:pPr xmlns:b="urn:x">)")));
  auto r = check_drawingml_element_namespace(tag_of(R"(<a:pPr xmlns:a="urn:x">)"));
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()), "DrawingML DrawingML text has invalid @namespace: foreign root");
  EXPECT_FALSE(check_drawingml_element_namespace(tag_of(R"(<pPr xmlns="urn:x">)")));
}

// A child outside DrawingML is no fault: the call succeeds with an empty name. An absent result
// means that the tag could not be read.
TEST(TextScope, ChildRecognition) {
  // A fragment read alone resolves a: through the writer defaults, and an
  // unprefixed root makes its default namespace DrawingML for its children.
  auto alone = text_element_scope(tag_of("<a:p>"), {});
  ASSERT_TRUE(alone);
  // The a: default serves to resolve names but is not recorded as a binding of the source, so this
  // list stays empty while the next line still recognises a:pPr.
  EXPECT_TRUE(alone->source_bindings.empty());
  EXPECT_EQ(*drawingml_child_name(tag_of("<a:pPr>"), *alone), "pPr");
  auto bare = text_element_scope(tag_of("<rPr>"), {});
  ASSERT_TRUE(bare);
  EXPECT_EQ(*drawingml_child_name(tag_of("<latin>"), *bare), "latin");
  // A root under another prefix that declares itself DrawingML.
  auto x = text_element_scope(tag_of(R"(<x:rPr xmlns:x=")" + kTextScopeA + R"(">)"),
                              scope_from_bindings({{"a", kTextScopeA}}));
  // The child tag does not declare x, so its recognition shows that the root's own declaration was
  // added to the scope.
  ASSERT_TRUE(x);
  EXPECT_EQ(*drawingml_child_name(tag_of("<x:latin>"), *x), "latin");
  // A child that rebinds its own prefix elsewhere is not recognised.
  EXPECT_EQ(*drawingml_child_name(tag_of(R"(<x:latin xmlns:x="urn:o">)"), *x), "");
  // Under xmlns="" an unprefixed child is in no namespace.
  auto none = text_element_scope(tag_of(R"(<a:rPr xmlns="">)"), scope_from_bindings({{"a", kTextScopeA}}));
  ASSERT_TRUE(none);
  EXPECT_EQ(*drawingml_child_name(tag_of("<latin>"), *none), "");
  // The name as a view answers as the copy does, faults alike, and views
  // the child's own tag.
  const TextElementScope slide = scope_from_bindings({{"a", kTextScopeA}, {"r", kTextScopeR}});
  // The mix covers a DrawingML child, prefixes bound elsewhere or not at all, a redeclared a, a
  // byte that is not UTF-8, an unknown entity in a declaration and an unquoted value. No outcome
  // is fixed for any one tag; only agreement between the two forms is required.
  for (std::string_view text : {"<a:pPr>", "<a:rPr lang=\"en\"/>", "<r:id>", "<q:latin>",
                                "<a:latin xmlns:a=\"urn:o\">", "<a:\xff>", "<a:t xmlns:a=\"&bogus;\">",
                                "<a:t k=1>"}) {
    SCOPED_TRACE(text);
    const xml::StartTag tag = tag_of(text);
    auto view = text_reading::drawingml_child_local(tag, slide);
    auto copy = drawingml_child_name(tag, slide);
    ASSERT_EQ(view.has_value(), copy.has_value());
    if (!view) {
      EXPECT_EQ(to_string(view.error()), to_string(copy.error()));
      continue;
    }
    EXPECT_EQ(*view, *copy);
    // An empty name need not point anywhere in the tag, so the bounds are checked only when there
    // is a name.
    if (!view->empty()) {
      EXPECT_GE(view->data(), tag.text.data());
      EXPECT_LE(view->data() + view->size(), tag.text.data() + tag.text.size());
    }
  }
}

// The result joins the local name of the first argument to the prefix of the second, but only if
// that prefix is bound to the namespace the first one stands for. So a:pPr with source x:lvl1pPr
// gives x:pPr, since x is bound to DrawingML. With y bound elsewhere, with no prefix or with no
// source name, the first argument comes back unchanged. The namespaces meant by p and c do not
// come from the list, which binds neither.
TEST(TextScope, WriterElementName) {
  BindingList b{{"a", kTextScopeA}, {"x", kTextScopeA}, {"y", "urn:o"}, {"q", std::string(kPresentationMlMainUri)}};
  EXPECT_EQ(writer_element_name("a:pPr", "x:lvl1pPr", b), "x:pPr");
  EXPECT_EQ(writer_element_name("a:pPr", "y:pPr", b), "a:pPr");
  EXPECT_EQ(writer_element_name("a:pPr", "pPr", b), "a:pPr");
  EXPECT_EQ(writer_element_name("a:pPr", "", b), "a:pPr");
  EXPECT_EQ(writer_element_name("p:txBody", "q:txBody", b), "q:txBody");
  EXPECT_EQ(writer_element_name("c:rich", "x:rich", b), "c:rich");
}

TEST(TextScope, AttributeTokensKeepSpacingAndQuotes) {
  // A token runs from the white space before a name to the closing quote. The space and line break
  // before the slash follow the last quote, so they belong to no token.
  auto t = source_attribute_tokens(tag_of("<a:pPr marL='1'   algn=\"ctr\" \n/>"));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 2u);
  EXPECT_EQ((*t)[0], (SourceAttributeToken{" marL='1'"}));
  EXPECT_EQ((*t)[1], (SourceAttributeToken{"   algn=\"ctr\""}));
  EXPECT_EQ((*t)[0].name(), "marL");
  EXPECT_EQ((*t)[1].name(), "algn");
  // The name ends at white space before "=" as well as at "=" itself, and
  // keeps its prefix.
  auto spaced = source_attribute_tokens(tag_of("<a:rPr\n\tr:id = 'x' xml:lang='en'/>"));
  ASSERT_TRUE(spaced);
  ASSERT_EQ(spaced->size(), 2u);
  EXPECT_EQ((*spaced)[0].text, "\n\tr:id = 'x'");
  EXPECT_EQ((*spaced)[0].name(), "r:id");
  EXPECT_EQ((*spaced)[1].name(), "xml:lang");
  auto bad = source_attribute_tokens(tag_of("<a:pPr marL>"));
  ASSERT_FALSE(bad);
}

// Records keep a tag's tokens, unmodelled pairs and attribute texts for the
// document's life: each comes back in order, as written, in a vector with
// no room to spare, below, at and past the number held without allocating.
TEST(TextScope, KeptAttributeListsAreExactlySized) {
  // Each attribute varies its white space, quote character and value length with k, so a token
  // that is swapped, shortened or normalised cannot match its neighbour. Tokens keep the escaped
  // value as written, while unmodelled pairs hold the decoded one with a plain ampersand.
  for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 11u, 12u, 13u, 20u}) {
    SCOPED_TRACE(n);
    std::string tag = "<a:r";
    std::vector<SourceAttributeToken> tokens;
    AttributePairs unmodelled;
    for (std::size_t k = 0; k < n; ++k) {
      const std::string name = "k" + std::to_string(k);
      const std::string value = "v&amp;" + std::string(k, 'x');
      const std::string space = k % 3 == 0 ? " " : k % 3 == 1 ? "\n  " : "\t";
      const std::string text = space + name + (k % 2 ? "='" + value + "'" : "=\"" + value + "\"");
      tag += text;
      tokens.push_back({text});
      // The names left out, those with k % 4 equal to 1, are exactly the ones passed to unmodelled
      // below: k1, k5, k9, k13 and k17 cover every n up to 20. With n = 13, three are left out and
      // ten pairs are expected.
      if (k % 4 != 1) unmodelled.push_back({name, "v&" + std::string(k, 'x')});
    }
    tag += "/>";
    const xml::StartTag start = tag_of(tag);

    auto read = source_attribute_tokens(start);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, tokens);
    EXPECT_EQ(read->capacity(), read->size());
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ((*read)[k].name(), "k" + std::to_string(k));

    const AttributeWalk walk(start);
    auto pairs = walk.unmodelled({"k1", "k5", "k9", "k13", "k17"});
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, unmodelled);
    EXPECT_EQ(pairs->capacity(), pairs->size());

    // With r bound where the element stands, an r: attribute needs its
    // declaration among the texts.
    for (bool declared : {false, true}) {
      // Dropping the first 4 characters (the opening a:r) and the last 2 (the slash and bracket)
      // leaves just the attributes. For n = 0 the tag has 6 characters, so the piece is empty and
      // r:id becomes the only attribute.
      const std::string element = declared ? "<a:r" + tag.substr(4, tag.size() - 6) + " r:id=\"x\"/>" : tag;
      const BindingList part{{"a", kTextScopeA}, {"r", kTextScopeR}};
      auto texts = start_tag_tokens_with_declarations(tag_of(element), scope_from_bindings(part),
                                                      element);
      ASSERT_TRUE(texts);
      std::vector<std::string> expect;
      for (const auto& t : tokens) expect.push_back(t.text);
      if (declared) {
        expect.push_back(" r:id=\"x\"");
        // The added declaration comes after all the tag's own attributes. Prefix a gets none,
        // although the root's name uses it.
        expect.push_back(" xmlns:r=\"" + kTextScopeR + "\"");
      }
      EXPECT_EQ(*texts, expect);
      // The added declaration has to be counted before the vector is sized, or its capacity would
      // exceed its size here.
      EXPECT_EQ(texts->capacity(), texts->size());
    }
  }
}

// Declaration tokens as the writer would write the attribute, escapes and
// all; a name is a prefix's declaration exactly when it is that prefix's
// declaration_name.
TEST(TextScope, DeclarationTokensAndNames) {
  struct Case {
    std::string_view prefix, uri, token;
  } cases[] = {
      {"a", "http://schemas.openxmlformats.org/drawingml/2006/main",
       " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""},
      {"", "urn:d", " xmlns=\"urn:d\""},
      {"long_prefix", "u", " xmlns:long_prefix=\"u\""},
      {"q", "", " xmlns:q=\"\""},
      {"q", "urn:a&b<c>\"d'e\tf\ng\rh", " xmlns:q=\"urn:a&amp;b&lt;c&gt;&quot;d&apos;e&#9;f&#10;g&#13;h\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(declaration_token(c.prefix, c.uri), c.token);
  }
  // The names are near misses of one another: "xmlnsa" lacks the colon, "xmlnz:a" has the right
  // length but a wrong letter, and "xmlns:ab" begins with the whole declaration of a. Crossing 12
  // names with 6 prefixes catches a comparison that looks only at length, start or end.
  const std::string_view names[] = {"xmlns", "xmlns:", "xmlns:a", "xmlns:ab", "xmlnsa", "xmlns:a:",
                                    "xmlnz:a", "xmlns::a", "a", "", "Xmlns:a", "xmlns:id"};
  const std::string_view prefixes[] = {"", "a", "ab", ":a", "b", "id"};
  for (std::string_view name : names) {
    for (std::string_view prefix : prefixes) {
      EXPECT_EQ(text_reading::names_declaration_of(name, prefix), name == declaration_name(prefix))
          << name << " / " << prefix;
    }
  }
}

TEST(TextScope, EndOfContent) {
  for (std::string_view ok : {"", " \n\t", "<!-- c -->\n", "<?pi x?>"}) {
    xml::Reader r(ok);
    EXPECT_TRUE(expect_end_of_content(r)) << ok;
  }
  // A reference or a CDATA section counts as content even where it stands for a mere space, unlike
  // plain white space, which passes above.
  for (std::string_view bad : {"<a:b/>", "x", "&amp;", "<![CDATA[ ]]>"}) {
    xml::Reader r(bad);
    auto e = expect_end_of_content(r);
    ASSERT_FALSE(e) << bad;
    EXPECT_EQ(to_string(e.error()), "unexpected DrawingML text element: trailing XML content");
  }
}

TEST(TextScope, RequiredAttributeTreatsEmptyAsMissing) {
  auto t = tag_of(R"(<a:buChar char="" x="1">)");
  auto r = required_attribute_value(t, "char");
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()), "DrawingML buChar requires @char");
  // The names passed are those to leave out of the result. An empty char is still left out, so
  // only x remains.
  auto attrs = read_element_attributes(t, {"char"});
  ASSERT_TRUE(attrs);
  ASSERT_EQ(attrs->size(), 1u);
  EXPECT_EQ((*attrs)[0].name, "x");
}

// The root itself does not use r; a descendant's attribute does, and the declaration is collected
// onto the root's tag. Prefix p is bound but unused, so it adds nothing.
TEST(TextScope, NeededDeclarationsAndTokens) {
  BindingList part{{"a", kTextScopeA}, {"r", kTextScopeR}, {"p", std::string(kPresentationMlMainUri)}};
  std::string p = R"(<a:p><a:r><a:rPr><a:hlinkClick r:id="rId1"/></a:rPr><a:t>x</a:t></a:r></a:p>)";
  auto tokens = start_tag_tokens_with_declarations(tag_of(p), scope_from_bindings(part), p);
  ASSERT_TRUE(tokens);
  ASSERT_EQ(tokens->size(), 1u);
  EXPECT_EQ((*tokens)[0], " xmlns:r=\"" + kTextScopeR + "\"");
  // With no bindings in scope there is no URI to declare for r, and the result is an empty list,
  // not a fault.
  auto alone = start_tag_tokens_with_declarations(tag_of(p), {}, p);
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->empty());
  // An a: root that declares xmlns:a itself needs a.
  auto own = needed_namespace_declarations(R"(<a:p xmlns:a="urn:x"/>)", part);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->size(), 1u);
}

// Inside bytes already scanned, a fragment that names none of the prefixes
// is answered without a scan; every answer must be the scan's.
TEST(TextScope, NeededDeclarationsInsideScannedBytesAreTheScansOwn) {
  const std::string kP(kPresentationMlMainUri);
  const BindingList part{{"a", kTextScopeA}, {"r", kTextScopeR}, {"p", kP}};
  const BindingList with_default{{"a", kTextScopeA}, {"", kP}};
  struct Case {
    const char* what;
    std::string fragment;
    BindingList bindings;
    BindingList needed;
  };
  const std::vector<Case> cases = {
      {"no prefix named", "<a:r><a:t>x</a:t></a:r>", part, {}},
      {"a prefix named only in text", "<a:r><a:t>r:id p:x</a:t></a:r>", part, {}},
      {"a prefix in use", R"(<a:r><a:rPr><a:hlinkClick r:id="rId1"/></a:rPr></a:r>)", part,
       {{"r", kTextScopeR}}},
      {"a root that declares a itself", R"(<a:r xmlns:a=")" + kTextScopeA + R"("/>)", part, {{"a", kTextScopeA}}},
      {"a root under another prefix", R"(<p:r/>)", part, {{"p", kP}}},
      {"an unprefixed element under a default namespace", "<a:r><t/></a:r>", with_default,
       {{"", kP}}},
      {"a default namespace nothing uses", "<a:r><a:t/></a:r>", with_default, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This call comes before any mark exists, so it gives the plain scan's answer, which the
    // marked call must match.
    auto scanned_alone = needed_namespace_declarations(c.fragment, c.bindings);
    ASSERT_TRUE(scanned_alone);
    EXPECT_EQ(*scanned_alone, c.needed);
    // The same bytes inside a larger text marked as scanned.
    const std::string around = "<a:txBody>" + c.fragment + "</a:txBody>";
    // The mark refers to the bytes of the string above it. Declared in this order, the mark ends
    // before the string is destroyed.
    text_reading::ScannedBytes mark(around);
    // The offset 10 is the length of the opening a:txBody tag. The cut is made on a view so that
    // it still points into the marked string; a copied substring would lie outside it.
    const std::string_view inside = std::string_view(around).substr(10, c.fragment.size());
    // Without this check, a fragment that fell outside the mark would simply be scanned again, and
    // the comparison below would prove nothing.
    ASSERT_TRUE(text_reading::inside_scanned_bytes(inside));
    auto answered = needed_namespace_declarations(inside, c.bindings);
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, c.needed);
  }
  // Outside the marked bytes, and after the mark ends, nothing is inside.
  const std::string other = "<a:r/>";
  {
    const std::string around = "<a:p/>";
    text_reading::ScannedBytes mark(around);
    EXPECT_FALSE(text_reading::inside_scanned_bytes(other));
  }
  // This repeats the text that was marked in the block above, whose mark has ended, so equal
  // characters alone must not count as inside.
  const std::string gone = "<a:p/>";
  EXPECT_FALSE(text_reading::inside_scanned_bytes(gone));
}

TEST(TextScope, ReemitSourceElement) {
  BindingList part{{"a", kTextScopeA}, {"x", kTextScopeA}};
  // Unchanged bytes but for the root name and added declarations.
  auto same = reemit_source_element("<a:pPr  marL='5' ><!--c--> <a:lnSpc/></a:pPr>", part, "a:lvl2pPr");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "<a:lvl2pPr  marL='5'><!--c--> <a:lnSpc/></a:lvl2pPr>");
  auto x = reemit_source_element("<x:pPr/>", part, "a:pPr");
  ASSERT_TRUE(x);
  // The source's prefix x wins over the requested a, since both are bound to DrawingML. The added
  // declarations follow the order of the binding list.
  EXPECT_EQ(*x, "<x:pPr xmlns:a=\"" + kTextScopeA + "\" xmlns:x=\"" + kTextScopeA + "\"/>");
  // The root must be the very first thing in the source: even one space or an XML declaration
  // ahead of it is refused.
  for (std::string_view bad : {" <a:pPr/>", "<?xml version=\"1.0\"?><a:pPr/>"}) {
    auto r = reemit_source_element(bad, part, "a:pPr");
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "DrawingML text source has invalid @root: missing owner");
  }
  auto open = reemit_source_element("<a:pPr>", part, "a:pPr");
  ASSERT_FALSE(open);
  EXPECT_EQ(to_string(open.error()), "missing required element: closing DrawingML a:pPr");
}

TEST(TextScope, FixedADeclarationOnlyWhereANeedsIt) {
  const std::string decl = " xmlns:a=\"" + kTextScopeA + "\"";
  // a bound to DrawingML: untouched.
  EXPECT_EQ(*ensure_fixed_a_declaration("<a:buNone/>", {{"a", kTextScopeA}}), "<a:buNone/>");
  // a bound elsewhere, and a unbound (a deck with DrawingML as its default
  // namespace): the declaration goes after the existing attributes.
  for (const BindingList& b : {BindingList{{"a", "urn:o"}}, BindingList{{"", kTextScopeA}}, BindingList{}}) {
    // The space before the slash is kept and the declaration brings its own, so two spaces stand
    // between them.
    EXPECT_EQ(*ensure_fixed_a_declaration("<a:buNone x=\"1\" />", b), "<a:buNone x=\"1\" " + decl + "/>");
    EXPECT_EQ(*ensure_fixed_a_declaration("<a:lnSpc><a:spcPts val=\"1\"/></a:lnSpc>", b),
              "<a:lnSpc" + decl + "><a:spcPts val=\"1\"/></a:lnSpc>");
  }
  BindingList foreign{{"a", "urn:o"}};
  // A root that already declares a is left alone whatever the URI, because a second declaration of
  // the same prefix would be a duplicate attribute.
  EXPECT_EQ(*ensure_fixed_a_declaration("<a:buNone xmlns:a=\"urn:q\"/>", foreign),
            "<a:buNone xmlns:a=\"urn:q\"/>");
  // Prefix a is not used here, so its foreign binding does not matter.
  EXPECT_EQ(*ensure_fixed_a_declaration("<b:buNone/>", foreign), "<b:buNone/>");
}

// First scopes made from equal surroundings share one list; more distinct
// surroundings than are remembered, met in turn, each still give their own
// bindings, and an empty surrounding gives an empty scope.
TEST(TextScope, FirstScopesShareTheirSurroundings) {
  const TextElementScope first = scope_from_bindings({{"a", kTextScopeA}, {"r", kTextScopeR}});
  const TextElementScope again = scope_from_bindings({{"a", kTextScopeA}, {"r", kTextScopeR}});
  EXPECT_TRUE(first.source_bindings.shares(again.source_bindings));
  EXPECT_TRUE(first.source_bindings.shares(first.reading_bindings));
  std::vector<BindingList> surroundings;
  // i % 7 makes seven distinct lists, and the last two of the nine repeat the first two. Three
  // rounds bring each list back after others have been met, so a remembered entry returned for the
  // wrong surroundings would show.
  for (int i = 0; i < 9; ++i) surroundings.push_back({{"a", kTextScopeA}, {"n", "urn:n" + std::to_string(i % 7)}});
  for (int round = 0; round < 3; ++round) {
    for (const BindingList& list : surroundings) {
      const TextElementScope scope = scope_from_bindings(list);
      EXPECT_EQ(scope.source_bindings.get(), list);
      EXPECT_EQ(scope.reading_bindings.get(), list);
    }
  }
  const TextElementScope empty = scope_from_bindings({});
  EXPECT_TRUE(empty.source_bindings.empty());
  EXPECT_EQ(empty, scope_from_bindings({}));
}

}  // namespace
}  // namespace quarn::dml
