// A piece of XML moved into another document carries the declarations it
// had in scope on its own start tag, and nothing else changes.

#include "xml/fragment_namespaces.hh"

#include <gtest/gtest.h>

namespace quarn::xml {
namespace {

constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";

TEST(FragmentNamespaces, DeclarationsAreAddedToTheStartTagOnly) {
  const std::string a(kA);
  struct Case {
    std::string name, fragment;
    std::vector<NamespaceDeclaration> declarations;
    std::string expected;
  };
  // New declarations go behind the tag's own attributes: those from the list first, and xmlns=""
  // last when neither the tag nor the list sets a default. An unprefixed element x given only b
  // therefore carries xmlns:b and then xmlns="", so it cannot pick up a default namespace from its
  // new surroundings.
  const std::vector<Case> cases = {
      {"prefix a, then the default cancelled", "<a:tblStyle styleId=\"{X}\"><a:wholeTbl/></a:tblStyle>",
       {{"a", a}},
       "<a:tblStyle styleId=\"{X}\" xmlns:a=\"" + a + "\" xmlns=\"\"><a:wholeTbl/></a:tblStyle>"},
      {"own binding wins, default given", "<a:tblStyle xmlns:a=\"urn:own\" styleId=\"1\"/>",
       {{"", "urn:d"}, {"a", a}},
       "<a:tblStyle xmlns:a=\"urn:own\" styleId=\"1\" xmlns=\"urn:d\"/>"},
      {"empty list, bare empty element", "<x/>", {}, "<x xmlns=\"\"/>"},
      {"empty list, own default kept", "<x xmlns=\"urn:q\"/>", {}, "<x xmlns=\"urn:q\"/>"},
      {"own empty default kept", "<x xmlns=\"\"><y/></x>", {{"a", a}},
       "<x xmlns=\"\" xmlns:a=\"" + a + "\"><y/></x>"},
      {"uri escaped", "<x/>", {{"b", "urn:a&b<\"'>"}},
       "<x xmlns:b=\"urn:a&amp;b&lt;&quot;&apos;&gt;\" xmlns=\"\"/>"},
      {"bytes after the tag unchanged", "<x  k='v' >\n <y:z/> </x> trailing <!-- c -->",
       {{"y", "urn:y"}}, "<x  k='v'  xmlns:y=\"urn:y\" xmlns=\"\">\n <y:z/> </x> trailing <!-- c -->"},
      {"start tag without its end", "<x>text", {}, "<x xmlns=\"\">text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = qualify_fragment_namespaces(c.fragment, c.declarations);
    // Reading *out needs a value, so a refusal ends the test here and the cases after it do not
    // run.
    ASSERT_TRUE(out) << to_string(out.error());
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(FragmentNamespaces, Refusals) {
  struct Case {
    std::string fragment;
    OxmlError::Kind kind;
    std::string message;  // empty: only the kind is checked
  };
  // A fragment has to open with its element: a comment, text or nothing at all in front gives
  // MissingElement, and the message names a:tblStyle even though the element here is x. Once a tag
  // has begun, its shape decides between Xml (an end tag, or no closing ">") and XmlAttr (an
  // unquoted value or a repeated name).
  const std::vector<Case> cases = {
      {"<!-- c --><x/>", OxmlError::Kind::MissingElement, "missing required element: a:tblStyle"},
      {"text<x/>", OxmlError::Kind::MissingElement, "missing required element: a:tblStyle"},
      {"", OxmlError::Kind::MissingElement, "missing required element: a:tblStyle"},
      {"</x>", OxmlError::Kind::Xml, ""},
      {"<x a=1/>", OxmlError::Kind::XmlAttr, ""},
      {"<x a=\"1\" a=\"2\"/>", OxmlError::Kind::XmlAttr, ""},
      {"<x a=\"1\"", OxmlError::Kind::Xml, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    // The declaration passed is a plain valid one, so each refusal stems from the fragment.
    auto out = qualify_fragment_namespaces(c.fragment, {{"a", std::string(kA)}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), c.kind) << to_string(out.error());
    if (!c.message.empty()) {
      EXPECT_EQ(to_string(out.error()), c.message);
    }
  }
}

}  // namespace
}  // namespace quarn::xml
