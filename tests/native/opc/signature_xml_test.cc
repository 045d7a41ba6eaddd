// The signature XML tree: namespaces, text, processing instructions, the
// reader's refusals with their texts, the lookups verification uses, and
// the nesting bound.
#include <gtest/gtest.h>

#include "opc/signature_xml.hh"

namespace quarn::opc {
namespace {

// The tests feed literal XML to parse_signature_xml and check the resulting tree or the exact
// error text. `parsed` and `failure` unwrap the result into a plain tree or message, so a test can
// go straight on to its comparisons, and `child` and `text` then walk down by index. The lookup
// functions run on trees made the same way and hand back pointers into them, so a tree must
// outlive whatever was found in it. The tests share no mutable state, and each builds its own
// input.
constexpr std::string_view kDs = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

SignatureElement parsed(std::string_view xml) {
  auto root = parse_signature_xml(xml);
  // EXPECT is needed here because the ASSERT macros return void and would not compile in a
  // function that returns a value.
  EXPECT_TRUE(root) << xml << ": " << (root ? "" : root.error().message());
  // After a failed parse the caller gets an empty element, so its own checks fail too instead of
  // dereferencing an error.
  return root ? std::move(*root) : SignatureElement{};
}

std::string failure(std::string_view xml) {
  auto root = parse_signature_xml(xml);
  EXPECT_FALSE(root) << xml;
  return root ? std::string() : root.error().message();
}

// The reference points into `e`. A temporary tree lives until the end of the full expression, so
// `child(parsed(...), 0).namespace_uri` works inside one EXPECT, but the reference must not be
// kept beyond it.
const SignatureElement& child(const SignatureElement& e, size_t i) { return *e.children.at(i).element(); }
const std::string& text(const SignatureElement& e, size_t i) {
  // std::get throws if the child is an element or an instruction, so a wrong node kind cannot pass
  // as text.
  return std::get<SignatureText>(e.children.at(i).value).text;
}

TEST(SignatureXml, ElementsAttributesAndNamespaces) {
  const SignatureElement empty = parsed("<a/>");
  EXPECT_TRUE(empty.attributes.empty());
  EXPECT_TRUE(empty.children.empty());
  // The xml prefix is bound without any declaration. The whole map is compared, so one extra
  // binding would fail as well.
  EXPECT_EQ(empty.namespaces.all(),
            (std::map<std::string, std::string>{{"xml", std::string(kXmlNamespace)}}));

  const SignatureElement sig = parsed("<ds:Signature " + std::string(kDs) + "><ds:SignedInfo/></ds:Signature>");
  EXPECT_TRUE(sig.is_dsig("Signature"));
  EXPECT_EQ(sig.prefix, "ds");
  // The xmlns:ds declaration becomes a binding and is not listed as an attribute.
  EXPECT_TRUE(sig.attributes.empty());
  EXPECT_TRUE(child(sig, 0).is_dsig("SignedInfo"));
  EXPECT_EQ(child(sig, 0).namespaces.lookup("ds"), kXmlDsigNamespace);
  // A child that declares nothing shares its parent's bindings.
  EXPECT_TRUE(child(sig, 0).namespaces.shares(sig.namespaces));

  const SignatureElement defaulted = parsed(
      "<r xmlns=\"urn:d\" a=\"1\" xml:lang=\"en\"><c b=\"2\"/><p:q xmlns:p=\"urn:p\" p:z=\"3\"/></r>");
  EXPECT_EQ(defaulted.namespace_uri, "urn:d");
  // The start tag carries three attributes, but xmlns is consumed as a declaration, which leaves
  // `a` and xml:lang.
  EXPECT_EQ(defaulted.attributes.size(), 2u);
  // A default namespace covers elements only: `r` is in urn:d, while its unprefixed attribute `a`
  // is in none.
  EXPECT_EQ(defaulted.attributes[0].namespace_uri, "");
  EXPECT_EQ(defaulted.attributes[1].namespace_uri, kXmlNamespace);
  EXPECT_EQ(child(defaulted, 0).namespace_uri, "urn:d");
  EXPECT_EQ(child(defaulted, 0).attributes[0].namespace_uri, "");
  EXPECT_EQ(child(defaulted, 1).namespace_uri, "urn:p");
  EXPECT_EQ(child(defaulted, 1).attributes[0].namespace_uri, "urn:p");
  // Declaring xmlns:p gives this child bindings of its own, unlike a child that declares nothing.
  EXPECT_FALSE(child(defaulted, 1).namespaces.shares(defaulted.namespaces));
  // Undeclaring the default puts unprefixed names in no namespace again.
  EXPECT_EQ(child(parsed("<r xmlns=\"urn:d\"><c xmlns=\"\"/></r>"), 0).namespace_uri, "");

  const SignatureElement values = parsed("<a v=\"x&amp;&#x41;\t\ny\r\nz\"/>");
  // References are resolved inside attribute values, and literal white space turns into spaces:
  // the tab and the newline give one each, while \r\n counts as a single break and gives one.
  EXPECT_EQ(values.attributes[0].value, "x&A  y z");
}

TEST(SignatureXml, TextAndProcessingInstructions) {
  const SignatureElement e = parsed("<a>one\r\ntwo\rthree<!-- c -->four<![CDATA[<&>]]><?pi  data ?></a>");
  // The comment leaves no node but still splits the text around it, and CDATA stays apart from the
  // "four" before it. That makes three texts and one instruction. ASSERT guards the unchecked
  // index 3 below.
  ASSERT_EQ(e.children.size(), 4u);
  // Both \r\n and a lone \r are read as \n.
  EXPECT_EQ(text(e, 0), "one\ntwo\nthree");
  EXPECT_EQ(text(e, 1), "four");
  EXPECT_EQ(text(e, 2), "<&>");
  const auto& pi = std::get<SignatureProcessingInstruction>(e.children[3].value);
  EXPECT_EQ(pi.target, "pi");
  // The data keeps all white space after the target, here two leading spaces and one trailing.
  EXPECT_EQ(pi.data, "  data ");

  // Text, comments and instructions outside the root leave nothing.
  EXPECT_TRUE(parsed("<?x y?><!-- c --><a/>\n<?z?>").children.empty());

  std::string joined;
  text_content(parsed("<a>1<b>2</b><?p q?>3</a>"), joined);
  EXPECT_EQ(joined, "123");
}

TEST(SignatureXml, Refusals) {
  // References in text are refused even for amp and #65, although attribute values resolve them.
  // Binding p to an empty URI gives the same error as never declaring it. In the `<a/><b>` case
  // the unclosed element is reported, so a second root is not refused merely on opening. The index
  // in the UTF-8 message counts from the start of the text, not of the document: the bad byte is
  // at offset 3 but reported at 0.
  const std::pair<std::string, std::string> cases[] = {
      {"<p:a/>", "invalid digital signature XML: unbound namespace prefix p"},
      {"<p:a xmlns:p=\"\"/>", "invalid digital signature XML: unbound namespace prefix p"},
      {"<a q:b=\"1\"/>", "invalid digital signature XML: unbound namespace prefix q"},
      {"<a>x&amp;y</a>", "invalid digital signature XML: unresolved general entity amp"},
      {"<a>&#65;</a>", "invalid digital signature XML: unresolved general entity #65"},
      {"&lt;<a/>", "invalid digital signature XML: unresolved general entity lt"},
      {"<a/><b/>", "invalid digital signature XML: signature XML has multiple roots"},
      {"<a/><b>", "invalid digital signature XML: unclosed XML element"},
      {"", "invalid digital signature XML: signature XML has no root element"},
      {"<!-- only -->", "invalid digital signature XML: signature XML has no root element"},
      {"</a>", "invalid digital signature XML: unexpected closing element"},
      {"<a>\xff</a>", "invalid digital signature XML: cannot decode input using UTF-8: "
                      "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& [xml, message] : cases) EXPECT_EQ(failure(xml), message) << xml;
  // Faults of the reader itself travel in their own variants.
  EXPECT_EQ(parse_signature_xml("<a></b>").error().code(), OpcErrorCode::kXml);
  EXPECT_EQ(parse_signature_xml("<a b=\"1\" b=\"2\"/>").error().code(), OpcErrorCode::kXmlAttr);
  // A bad byte inside a tag has its own code, whereas the one in text above was reported as
  // invalid signature XML.
  EXPECT_EQ(parse_signature_xml("<a\xff/>").error().code(), OpcErrorCode::kUtf8);
  EXPECT_EQ(parse_signature_xml("<a b=\"&bogus;\"/>").error().code(), OpcErrorCode::kXml);
}

std::string nested(size_t depth) {
  std::string xml;
  // Each opening tag is three characters long, and the insert offsets in the nesting test depend
  // on that.
  for (size_t i = 0; i < depth; ++i) xml += "<e>";
  for (size_t i = 0; i < depth; ++i) xml += "</e>";
  return xml;
}

TEST(SignatureXml, NestingIsBounded) {
  // The root counts as level 1, so 256 nested elements are the deepest accepted tree.
  EXPECT_TRUE(parse_signature_xml(nested(256)));
  EXPECT_EQ(failure(nested(257)),
            "invalid digital signature XML: signature XML nests deeper than 256 elements");
  // An empty element one level too deep counts as well.
  EXPECT_TRUE(parse_signature_xml(nested(255).insert(255 * 3, "<e/>")));
  // Offset 256 * 3 = 768 is just past the last opening tag, so the empty element lands inside the
  // innermost one, at level 257.
  EXPECT_EQ(failure(nested(256).insert(256 * 3, "<e/>")),
            "invalid digital signature XML: signature XML nests deeper than 256 elements");
  // A million levels fail at once instead of exhausting the stack.
  std::string deep;
  // These tags are never closed, so the input is refused in any case. What matters is that the
  // call returns, hence no comparison of the text.
  for (int i = 0; i < 1000000; ++i) deep += "<e>";
  EXPECT_FALSE(parse_signature_xml(deep));
}

TEST(SignatureXml, Lookups) {
  const std::string ds(kDs);
  // The tree mixes two ds:Object children with an Object from another namespace, and hides a
  // second Manifest inside an Object of the first.
  const SignatureElement sig = parsed(
      "<ds:Signature " + ds + "><ds:KeyInfo><ds:X509Data><ds:X509Certificate>QQ==</ds:X509Certificate>"
      "</ds:X509Data></ds:KeyInfo><ds:Object/><ds:Object/><o:Object xmlns:o=\"urn:o\"/>"
      "<ds:Manifest><ds:Object><ds:Manifest/></ds:Object></ds:Manifest></ds:Signature>");
  const SignatureElement* certificate = find_descendant(sig, kXmlDsigNamespace, "X509Certificate");
  ASSERT_NE(certificate, nullptr);
  // The certificate sits two levels below KeyInfo's parent, so the search has to recurse. QQ==
  // decodes to the single byte "A".
  EXPECT_EQ(*decode_base64_text(*certificate, "X509Certificate"), "A");
  // The search starts below the given element: sig itself is a ds:Signature and is not returned.
  EXPECT_EQ(find_descendant(sig, kXmlDsigNamespace, "Signature"), nullptr);
  EXPECT_EQ(unique_dsig_child(sig.children, "Object").error().message(),
            "invalid digital signature XML: duplicate {http://www.w3.org/2000/09/xmldsig#}Object");
  // Absence is a success holding a null pointer here, so callers must check both layers. The
  // required variant turns the same absence into an error.
  EXPECT_EQ(*unique_dsig_child(sig.children, "SignedInfo"), nullptr);
  EXPECT_EQ(required_dsig_child(sig.children, "SignedInfo").error().message(),
            "invalid digital signature XML: missing {http://www.w3.org/2000/09/xmldsig#}SignedInfo");
  std::vector<const SignatureElement*> manifests;
  collect_manifests(sig, manifests);
  ASSERT_EQ(manifests.size(), 2u);
  // Manifests are collected at any depth, outer before inner. Comparing addresses shows that the
  // entries point into the tree and are not copies.
  EXPECT_EQ(manifests[1], &child(child(*manifests[0], 0), 0));

  const SignatureElement method = parsed("<m Id=\"x\" Algorithm=\"urn:a\"/>");
  // Id comes first in the tag, so the attribute must be found by name and not by position.
  EXPECT_EQ(*algorithm_attribute(method), "urn:a");
  EXPECT_TRUE(require_algorithm(method, "digest method", "urn:a"));
  // The message names the algorithm found in the document, not the one that was required.
  EXPECT_EQ(require_algorithm(method, "digest method", "urn:b").error().message(),
            "unsupported digital signature digest method: urn:a");
  EXPECT_EQ(require_algorithm(parsed("<ds:M " + ds + "/>"), "x", "urn:a").error().message(),
            "invalid digital signature XML: ds:M has no Algorithm");
}

TEST(SignatureXml, Base64Content) {
  // White space is dropped before decoding, including the non-ASCII kinds, even when it splits a
  // group of four: QU and JD join to QUJD, which is "ABC". Empty content is valid and gives no
  // bytes.
  const std::pair<std::string, std::string> good[] = {
      {"<v>\r\n  QUJD\r\n  REVG\r\n</v>", "ABCDEF"},
      {"<v>QU\xc2\xa0JD\xe3\x80\x80</v>", "ABC"},  // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"<v></v>", ""},
  };
  for (const auto& [xml, bytes] : good) EXPECT_EQ(*decode_base64_text(parsed(xml), "V"), bytes) << xml;
  // In turn: padding is missing; the last character leaves non-zero spare bits (J is 001001, and
  // its low two bits should be 00, as in QUI=); padding stands before data; and a letter lies
  // outside the alphabet.
  for (std::string xml : {"<v>QUJ</v>", "<v>QUJ=</v>", "<v>QU=D</v>", "<v>Q\xc3\xa9JD</v>"}) {
    auto decoded = decode_base64_text(parsed(xml), "SignatureValue");
    ASSERT_FALSE(decoded) << xml;
    EXPECT_TRUE(decoded.error().message().starts_with(
        "invalid digital signature XML: invalid SignatureValue: "))
        << decoded.error().message();
  }
}

}  // namespace
}  // namespace quarn::opc
