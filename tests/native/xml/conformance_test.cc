/*
 * Runs the conformance check over a table of small documents and pins the resulting diagnostics,
 * then tests the character check and the name predicates on their own. The table covers encoding,
 * characters, references, declarations, names and namespace scopes, and a helper reduces each
 * result to one string. The name tests restate the ASCII rules as two small lambdas and compare
 * them with the predicates for the characters 1 to 127.
 */
#include "xml/conformance.hh"

#include <gtest/gtest.h>

namespace quarn::xml {
namespace {

// Folds success and failure into one string, so that a table row can hold either. An error without
// a message prints as its bare kind, such as InvalidUtf8; others carry the message in quotes.
std::string check(std::string_view in) {
  auto r = check_xml_conformance(in);
  return r ? "ok" : debug_string(r.error());
}

TEST(Conformance, Table) {
  struct Case {
    std::string_view in;
    std::string_view want;  // full diagnostic form, or a prefix ending in "*"
  };
  // Elements left open at the end of input pass, as "<a><b>" shows, while a wrong end tag does
  // not. Positions in messages count bytes from the tag's "<": in the repeated x case the names
  // stand at 3 and 9. Attributes are compared by namespace and local name: with p and q both bound
  // to "u", p:x and q:x collide, but once an inner element rebinds p to "v" they differ. An
  // unprefixed x beside p:x is no repeat. A reference to character 1 is an InvalidReference in
  // text but a ForbiddenLiteralCharacter in an attribute value.
  const Case cases[] = {
      {"", "ok"},
      {"<a><b>", "ok"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>", "ok"},
      {"<a xml:lang=\"en\" xmlns=\"\"/>", "ok"},
      {"<p:a xmlns:p=\"urn:p\" p:x=\"1\" x=\"2\"><p:b/></p:a>", "ok"},
      {"<a>&lt;&#65;&#x1F600;</a>", "ok"},
      {"<a\xFF/>", "InvalidUtf8"},
      {"<a><!-- \x01 --></a>", "ForbiddenLiteralCharacter"},
      {"<a>\xEF\xBF\xBE</a>", "ForbiddenLiteralCharacter"},
      // Invalid UTF-8 anywhere wins over a forbidden character before it,
      // whether plain bytes or others above ASCII come first.
      {"<a>\x01</a>\xFF", "InvalidUtf8"},
      {"<a>\x01\xC3\xA9</a>\xC3", "InvalidUtf8"},
      {"<a>\xC3\xA9\x01</a>\xFF", "InvalidUtf8"},
      {"<a>\xEF\xBF\xBE\xE2\x82</a>", "InvalidUtf8"},
      {"<a>\xC3\xA9\x01\xC3\xA9</a>", "ForbiddenLiteralCharacter"},
      {"<a>\x01\xC3\xA9</a>", "ForbiddenLiteralCharacter"},
      {"<abcdefghijklmnop>\x01</abcdefghijklmnop>\xFF", "InvalidUtf8"},
      {"<a>&#1;</a>", "InvalidReference(\"character reference is not legal in XML 1.0\")"},
      {"<a v=\"&#1;\"/>", "ForbiddenLiteralCharacter"},
      {"<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", "DuplicateExpandedAttribute"},
      {"<a x=\"1\" x=\"2\"/>",
       "InvalidName(\"position 9: duplicated attribute, previous declaration at position 3\")"},
      {"<p:a/>", "InvalidNamespace(\"unbound namespace prefix p\")"},
      {"<a p:x=\"1\"/>", "InvalidNamespace(\"unbound namespace prefix p\")"},
      {"<xmlns:a/>", "InvalidNamespace(\"element uses the reserved xmlns prefix\")"},
      {"<a v=\"x<y\"/>", "InvalidReference(\"attribute contains a literal less-than sign\")"},
      {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>",
       "InvalidDeclaration(\"attributes are invalid, duplicated, or out of order\")"},
      {"<?xml version=\"1.0\" encoding=\"9x\"?><a/>",
       "InvalidDeclaration(\"attributes are invalid, duplicated, or out of order\")"},
      {"<?xml version=\"1.0\" standalone=\"maybe\"?>",
       "InvalidDeclaration(\"attributes are invalid, duplicated, or out of order\")"},
      {"<?xml version=\"1.0\" version=\"1.0\"?>",
       "InvalidDeclaration(\"attributes are invalid, duplicated, or out of order\")"},
      {"<?xml version=\"1.1\"?><a/>", "InvalidDeclaration(\"version must be 1.0\")"},
      {"<?xml encoding=\"UTF-8\"?>", "InvalidDeclaration(*"},
      {"<?xml version=\"1.0\"", "InvalidDeclaration(*"},
      {"<a/><?xml version=\"1.0\"?>", "InvalidProcessingInstruction(\"reserved XML target\")"},
      {"<?XmL x?><a/>", "InvalidProcessingInstruction(\"reserved XML target\")"},
      {"<?1pi x?><a/>", "InvalidProcessingInstruction(\"name 1pi\")"},
      {"<?a:pi x?><a/>", "ok"},
      {"<?pi x", "InvalidProcessingInstruction(*"},
      {"<a>&nbsp;</a>", "InvalidReference(\"undeclared entity reference &nbsp;\")"},
      {"<a>&#xD800;</a>", "InvalidReference(*"},
      {"<a>x & y</a>", "InvalidReference(*"},
      {"<a v=\"&bad;\"/>", "InvalidReference(*"},
      {"<a xmlns:p=\"\"/>", "InvalidNamespace(\"invalid namespace declaration\")"},
      {"<a xmlns:xml=\"urn:other\"/>", "InvalidNamespace(\"invalid namespace declaration\")"},
      {"<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>", "ok"},
      {"<a xmlns:xmlns=\"urn:x\"/>", "InvalidNamespace(\"invalid namespace declaration\")"},
      {"<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>",
       "InvalidNamespace(\"invalid namespace declaration\")"},
      {"<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>",
       "InvalidNamespace(\"invalid namespace declaration\")"},
      {"<a:b:c xmlns:a=\"u\"/>", "InvalidName(\"qualified name a:b:c\")"},
      {"<1a/>", "InvalidName(\"qualified name 1a\")"},
      {"<a 1x=\"1\"/>", "InvalidName(\"qualified name 1x\")"},
      {"<a><!-- x -- y --></a>", "InvalidComment(*"},
      {"<a><!-- x", "InvalidComment(*"},
      {"<a></b>", "InvalidName(*"},
      {"<a><![CDATA[x</a>", "InvalidName(*"},
      {"<a b=x/>", "InvalidName(*"},
      {"<p:a xmlns:p=\"u\"></p:a>", "ok"},
      // A declaration holds for its element's descendants and ends with it.
      {"<a><b xmlns:p=\"u\"><c><p:d p:x=\"1\"/></c></b></a>", "ok"},
      {"<a><b xmlns:p=\"u\"/><p:c/></a>", "InvalidNamespace(\"unbound namespace prefix p\")"},
      // A prefix found bound in one scope is looked up again in the next.
      {"<a><b xmlns:p=\"u\"><p:c/><p:c/></b><p:c/></a>", "InvalidNamespace(\"unbound namespace prefix p\")"},
      {"<a xmlns:p=\"u\"><p:c/><b xmlns:p=\"v\"><p:c/></b><p:c/><d xmlns:q=\"w\"><q:e/><p:e/></d><q:f/></a>",
       "InvalidNamespace(\"unbound namespace prefix q\")"},
      {"<a><b xmlns:p=\"u\"></b><c p:x=\"1\"/></a>",
       "InvalidNamespace(\"unbound namespace prefix p\")"},
      {"<a xmlns:p=\"u\"><b xmlns:q=\"u\"><c p:x=\"1\" q:x=\"2\"/></b></a>",
       "DuplicateExpandedAttribute"},
      {"<a xmlns:p=\"u\"><b xmlns:p=\"v\" xmlns:q=\"u\"><c p:x=\"1\" q:x=\"2\"/></b></a>", "ok"},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", "ok"},
  };
  for (const auto& c : cases) {
    std::string got = check(c.in);
    // A trailing star asks for a prefix match: "InvalidReference(*" compares the first 17
    // characters. A shorter result does not throw in substr; it just compares unequal. None of the
    // full forms in the table ends in a star, so the two cases cannot be confused.
    if (!c.want.empty() && c.want.back() == '*') {
      EXPECT_EQ(got.substr(0, c.want.size() - 1), c.want.substr(0, c.want.size() - 1)) << c.in;
    } else {
      EXPECT_EQ(got, c.want) << c.in;
    }
  }
}

TEST(CheckXmlChars, Messages) {
  EXPECT_TRUE(check_xml_chars("section name", ""));
  // A tab is allowed, and so is a character outside the basic plane, here one of four bytes.
  EXPECT_TRUE(check_xml_chars("section name", "tab\tok \xF0\x9F\x98\x80"));
  // The first argument names the value in the message, and the position counts from 1.
  auto a = check_xml_chars("section name", "ab\x01z");
  EXPECT_EQ(to_string(a.error()),
            "invalid value: section name holds U+0001 at character 3, a character XML 1.0 cannot carry");
  // Counts characters, not bytes: the two-byte é and b come first, so U+FFFE is character 3
  // although it starts at the fourth byte. The literal is split because b is a hex digit and would
  // otherwise be read as part of the escape.
  auto b = check_xml_chars("shape name", "\xC3\xA9" "b\xEF\xBF\xBE");
  EXPECT_EQ(to_string(b.error()),
            "invalid value: shape name holds U+FFFE at character 3, a character XML 1.0 cannot carry");
  // Broken UTF-8 has its own kind and is not reported as a forbidden character.
  EXPECT_EQ(check_xml_chars("x", "\xFF").error().kind(), OxmlError::Kind::Utf8);
}

TEST(Names, Productions) {
  // A qualified name takes a colon only between two non-empty parts, each of which must itself
  // start like a name.
  EXPECT_TRUE(is_xml_qname("p:sp"));
  EXPECT_TRUE(is_xml_qname("_x.y-z\xC3\x80"));
  EXPECT_FALSE(is_xml_qname("a:"));
  EXPECT_FALSE(is_xml_qname(":a"));
  EXPECT_FALSE(is_xml_qname("-a"));
  // A plain name may hold colons anywhere, even first; an NCName may hold none.
  EXPECT_TRUE(is_xml_name(":a:b"));
  EXPECT_FALSE(is_xml_ncname("a:b"));
}

// Every ASCII character first and later in a name, in an all-ASCII name and
// in one that also holds a non-ASCII letter (À, a name start character).
TEST(Names, EveryAsciiCharacterAtEitherPosition) {
  // The ASCII characters that may open a name, colon included, written out apart from the code
  // under test.
  auto starts = [](char c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  // Later positions also take hyphen, full stop and digits, so "a-" is a name and "-" is not.
  auto continues = [&](char c) {
    return starts(c) || c == '-' || c == '.' || (c >= '0' && c <= '9');
  };
  // Starts at 1, which leaves out the NUL character.
  for (int i = 1; i < 128; ++i) {
    const char c = static_cast<char>(i);
    const std::string first(1, c);
    const std::string later = std::string("a") + c;
    // Shows the character's number on failure, since control characters would not be readable in
    // the output.
    SCOPED_TRACE(i);
    EXPECT_EQ(is_xml_name(first), starts(c));
    // The added letter is valid in either place, so it must not change the verdict: "-" and "-À"
    // both fail, "a-" and "Àa-" both pass.
    EXPECT_EQ(is_xml_name(first + "\xC3\x80"), starts(c));
    EXPECT_EQ(is_xml_name(later), continues(c));
    EXPECT_EQ(is_xml_name("\xC3\x80" + later), continues(c));
    // An NCName follows the same rules minus the colon.
    EXPECT_EQ(is_xml_ncname(first), c != ':' && starts(c));
    EXPECT_EQ(is_xml_ncname(later), c != ':' && continues(c));
  }
}

}  // namespace
}  // namespace quarn::xml
