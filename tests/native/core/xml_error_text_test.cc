#include "core/xml_error_text.hh"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

// The first attribute error of a start tag named "a", taken as written (a
// tokenizer would already refuse a quote left open to the end).
std::optional<xml::AttrError> first_attribute_error(std::string_view xml_text) {
  xml::StartTag tag{xml_text, 0, 1, xml_text.ends_with("/>")};
  xml::Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return a.error();
    if (!*a) return std::nullopt;
  }
}

struct XmlErrorTextCase {
  const char* xml;
  const char* text;
};

TEST(XmlErrorText, MalformedAttributesAsTheReaderReportsThem) {
  const XmlErrorTextCase cases[] = {
      {"<a x/>", "position 4: attribute key must be directly followed by `=` or space"},
      {"<a x=/>", "position 5: `=` must be followed by an attribute value"},
      {"<a x=1/>", "position 5: attribute value must be enclosed in `\"` or `'`"},
      {"<a x=\"1>", "position 5: missing closing quote `\"` in attribute value"},
      {"<a x='1>", "position 5: missing closing quote `'` in attribute value"},
      {"<a x=\"1\" x=\"2\"/>",
       "position 9: duplicated attribute, previous declaration at position 3"},
      {"<a x=\"1\"y=\"2\"/>", "position 8: attributes must be separated by white space"},
  };
  for (const XmlErrorTextCase& c : cases) {
    auto error = first_attribute_error(c.xml);
    ASSERT_TRUE(error.has_value()) << c.xml;
    EXPECT_EQ(xml_error_text(*error), c.text) << c.xml;
  }
}

TEST(XmlErrorText, CarriesNoLeadInOrPartName) {
  xml::AttrError error{xml::AttrErrorKind::kExpectedValue, 12, 0, '"'};
  EXPECT_EQ(xml_error_text(error), "position 12: `=` must be followed by an attribute value");
  // The wrapped read error adds its own lead-in around the same text.
  EXPECT_EQ(xml::to_string(xml::OxmlError(error)),
            "XML attribute error: " + xml_error_text(error));
}

}  // namespace
}  // namespace quarn::core
