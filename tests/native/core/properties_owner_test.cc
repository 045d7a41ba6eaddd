/*
 * Runs find_properties_owner over small XML strings and checks the byte offsets it returns for the
 * root's children and closing tag, by cutting the source text at them. Failures are checked by
 * error code and by message.
 */
#include "core/properties_owner.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

constexpr std::string_view kPropertiesOwnerNs = "urn:owner";

// The prefixes o and p stand for one namespace, c takes the default one and d cancels it, so each
// child must be resolved to its URI. The nested o:deep belongs to the text of a and is no entry of
// its own.
TEST(PropertiesOwner, ListsDirectChildren) {
  std::string xml =
      "<?xml version=\"1.0\"?><o:root xmlns:o=\"urn:owner\" xmlns:p=\"urn:owner\" "
      "xmlns=\"urn:default\"><o:a>x<o:deep/></o:a><p:b/><c/><d xmlns=\"\"/></o:root>";
  auto owner = find_properties_owner(xml, kPropertiesOwnerNs, "root");
  ASSERT_TRUE(owner) << owner.error().message();
  ASSERT_EQ(owner->children.size(), 4u);
  const auto& c = owner->children;
  EXPECT_EQ(c[0].local_name, "a");
  EXPECT_EQ(xml.substr(c[0].start, c[0].end - c[0].start), "<o:a>x<o:deep/></o:a>");
  EXPECT_EQ(c[1].namespace_uri, "urn:owner");
  EXPECT_EQ(xml.substr(c[1].start, c[1].end - c[1].start), "<p:b/>");
  EXPECT_EQ(c[2].namespace_uri, "urn:default");
  EXPECT_FALSE(c[3].namespace_uri);
  EXPECT_EQ(xml.substr(owner->closing_tag_start), "</o:root>");
}

TEST(PropertiesOwner, EmptyOwnerWithEndTag) {
  std::string xml = "<x:root xmlns:x=\"urn:owner\"></x:root>";
  auto owner = find_properties_owner(xml, kPropertiesOwnerNs, "root");
  ASSERT_TRUE(owner);
  EXPECT_TRUE(owner->children.empty());
  EXPECT_EQ(owner->closing_tag_start, xml.find("</"));
}

// A self-closing root is refused even with the right name and namespace, since it has no closing
// tag to point at. In the last case the wrong closing tag starts at byte 27: 24 bytes of root tag
// plus 3 for the tag of a.
TEST(PropertiesOwner, Failures) {
  const std::pair<std::string, const char*> cases[] = {
      {"<root xmlns=\"urn:owner\"/>", "properties failed: missing core closing owner"},
      {"<other/>", "properties failed: missing core closing owner"},
      {"<o:root xmlns:o=\"urn:else\"></o:root>", "properties failed: unqualified core owner"},
      {"<o:root></o:root>", "properties failed: unqualified core owner"},
      {"<root xmlns=\"urn:owner\"><a></b></root>",
       "properties failed: closing tag does not match the open element at position 27: "},
  };
  for (const auto& [xml, message] : cases) {
    auto owner = find_properties_owner(xml, kPropertiesOwnerNs, "root");
    ASSERT_FALSE(owner) << xml;
    EXPECT_EQ(owner.error().code(), PresentationErrorCode::kInvalidShapeMutation);
    // Only the start is compared, which leaves the wording after the position open.
    EXPECT_TRUE(owner.error().message().starts_with(message)) << owner.error().message();
  }
}

TEST(PropertiesOwner, MalformedPartFromParse) {
  PresentationError e =
      malformed_part_error_from_parse("/ppt/x.xml", xml::OxmlError(xml::UnexpectedElement{"q"}));
  EXPECT_EQ(e.message(), "malformed PresentationML part /ppt/x.xml: unexpected element: q");
}

}  // namespace
}  // namespace quarn::core
