// The exclusive canonical form of signature elements.
#include <gtest/gtest.h>

#include "opc/exclusive_c14n.hh"

namespace quarn::opc {
namespace {

constexpr std::string_view kExclusiveC14nDsDecl = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

// The canonical form of the element at `path` (child element indices).
std::string exclusive_c14n_canonical(std::string_view xml, std::vector<size_t> path = {}) {
  auto root = parse_signature_xml(xml);
  EXPECT_TRUE(root) << xml;
  if (!root) return {};
  const SignatureElement* e = &*root;
  for (size_t i : path) {
    std::vector<const SignatureElement*> elements;
    for (const SignatureNode& n : e->children) {
      if (n.element()) elements.push_back(n.element());
    }
    e = elements.at(i);
  }
  return canonicalize_element(*e);
}

TEST(ExclusiveC14n, Table) {
  const std::string ds(kExclusiveC14nDsDecl);
  struct Case {
    std::string xml;
    std::vector<size_t> path;
    std::string expected;
  };
  const Case cases[] = {
      // A prefix declared on an ancestor is declared where first used, once.
      {"<ds:Signature " + ds + " xmlns:mdssi=\"urn:m\"><ds:SignedInfo><ds:Reference URI=\"a\"/>"
       "</ds:SignedInfo></ds:Signature>",
       {0},
       "<ds:SignedInfo " + ds + "><ds:Reference URI=\"a\"></ds:Reference></ds:SignedInfo>"},
      // Unused declarations are dropped.
      {"<ds:SignedInfo " + ds + " xmlns:mdssi=\"urn:m\"/>", {}, "<ds:SignedInfo " + ds + "></ds:SignedInfo>"},
      // An unprefixed element declares its default namespace.
      {"<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>", {},
       "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"></SignedInfo>"},
      {"<r xmlns=\"urn:other\"><SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></r>", {},
       "<r xmlns=\"urn:other\"><SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"></SignedInfo></r>"},
      // xml: attributes need no declaration and sort by the XML namespace.
      {"<a z=\"1\" xml:lang=\"en\" p:b=\"2\" xmlns:p=\"urn:p\"/>", {},
       "<a xmlns:p=\"urn:p\" z=\"1\" xml:lang=\"en\" p:b=\"2\"></a>"},
      {"<m Id=\"x\" Algorithm=\"y\"/>", {}, "<m Algorithm=\"y\" Id=\"x\"></m>"},
      // White space between elements is content.
      {"<a>\n  <b/>\n</a>", {}, "<a>\n  <b></b>\n</a>"},
      {"<a><![CDATA[a<b>&c]]>\r</a>", {}, "<a>a&lt;b&gt;&amp;c\n</a>"},
      {"<a v=\"&#9;&quot;&lt;&gt;\"/>", {}, "<a v=\"&#x9;&quot;&lt;>\"></a>"},
      {"<a v=\"&#13;&#10;\"/>", {}, "<a v=\"&#xD;&#xA;\"></a>"},
      // No namespace below a prefixed parent: no declaration; below a
      // written default namespace: an empty one.
      {"<p:a xmlns:p=\"urn:p\"><b/></p:a>", {}, "<p:a xmlns:p=\"urn:p\"><b></b></p:a>"},
      {"<a xmlns=\"urn:d\"><b xmlns=\"\"/></a>", {}, "<a xmlns=\"urn:d\"><b xmlns=\"\"></b></a>"},
      {"<a><?pi   data  ?><?empty   ?></a>", {}, "<a><?pi data  ?><?empty?></a>"},
      // A sibling does not see its sibling's declarations.
      {"<r><p:a xmlns:p=\"urn:p\"/><p:b xmlns:p=\"urn:p\"/></r>", {},
       "<r><p:a xmlns:p=\"urn:p\"></p:a><p:b xmlns:p=\"urn:p\"></p:b></r>"},
      {"<p:r xmlns:p=\"urn:p\"><p:a xmlns:p=\"urn:q\"/></p:r>", {},
       "<p:r xmlns:p=\"urn:p\"><p:a xmlns:p=\"urn:q\"></p:a></p:r>"},
  };
  for (const Case& c : cases) EXPECT_EQ(exclusive_c14n_canonical(c.xml, c.path), c.expected) << c.xml;
}

}  // namespace
}  // namespace quarn::opc
