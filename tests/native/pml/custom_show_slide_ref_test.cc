// Relationship ids named by the p:sld entries of custom shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pml/custom_show_slide_ref.hh"
#include "pml/namespaces.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

// Feeds single start tags to read_custom_show_slide_ref and checks what it appends to the caller's
// list. The accepting cases go through a helper that first layers the tag's own namespace
// declarations over those of the part; the failing ones call the reader directly. Both start the
// list with one entry, so that a reader which cleared or replaced it would be noticed.
constexpr std::string_view kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct RefCase {
  const char* tag;
  std::vector<std::string> expected;  // appended after "earlier"
};

// The bindings an enclosing part would supply; most tags in the tables use p and r without
// declaring them.
NamespaceScope part_scope() {
  return new_namespace_scope({{"p", std::string(kPresentationMlNs)}, {"r", std::string(kRels)}});
}

// Read with the scope of the tag itself, as a caller walking the part has.
Result<void> custom_show_slide_ref_read(std::string_view text, std::vector<std::string>& ids) {
  auto tag = xml::parse_start_tag(text);
  if (!tag) return std::unexpected(xml::invalid_value_error("test tag does not parse"));
  // A declaration on the tag overrides the part's: with xmlns:r="urn:elsewhere", r:id is no longer
  // a relationship id and nothing is collected.
  auto scope = xml::child_namespace_scope(part_scope(), *tag);
  if (!scope) return std::unexpected(scope.error());
  return read_custom_show_slide_ref(*tag, *scope, ids);
}

TEST(CustomShowSlideRef, CollectsRelationshipIdsOfSlideEntries) {
  // Values are expected decoded: in the second case &#49; becomes 1 and &amp; becomes &, giving
  // rId1&x.
  const RefCase cases[] = {
      {R"(<p:sld r:id="rId2"/>)", {"rId2"}},
      {R"(<p:sld r:id="rId&#49;&amp;x"/>)", {"rId1&x"}},
      // Every relationships-namespace `id`, in attribute order, whatever
      // its prefix; a bare `id` or another local name does not count.
      {R"(<p:sld xmlns:q="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
       R"( id="bare" q:id="a" r:name="n" r:id="b"/>)",
       {"a", "b"}},
      {R"(<x:sld xmlns:x="http://schemas.openxmlformats.org/presentationml/2006/main" r:id="c">)", {"c"}},
      {R"(<sld xmlns="http://schemas.openxmlformats.org/presentationml/2006/main" r:id="d">)", {"d"}},
      {R"(<p:sldId r:id="rId3"/>)", {}},
      {R"(<p:sld xmlns:p="urn:elsewhere" r:id="rId4"/>)", {}},
      {R"(<p:sld xmlns:r="urn:elsewhere" r:id="rId5"/>)", {}},
      {R"(<p:custShow name="s" id="0">)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    std::vector<std::string> ids{"earlier"};
    ASSERT_TRUE(custom_show_slide_ref_read(c.tag, ids));
    std::vector<std::string> expected{"earlier"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(ids, expected);
  }
}

TEST(CustomShowSlideRef, UnreadableAttributesFailAndAddNothing) {
  const std::pair<const char*, xml::OxmlError::Kind> cases[] = {
      {R"(<p:sld r:id="a" r:id="b"/>)", xml::OxmlError::Kind::XmlAttr},
      {R"(<p:sld r:id="a" broken/>)", xml::OxmlError::Kind::XmlAttr},
      {R"(<p:sld r:id="a&unknown;"/>)", xml::OxmlError::Kind::Xml},
  };
  for (const auto& [text, kind] : cases) {
    SCOPED_TRACE(text);
    std::vector<std::string> ids{"earlier"};
    auto tag = xml::parse_start_tag(text);
    // The tag itself must parse even with bad attributes, so that the error checked below comes
    // from the reader.
    ASSERT_TRUE(tag);
    auto r = read_custom_show_slide_ref(*tag, part_scope(), ids);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), kind) << xml::to_string(r.error());
    // In the first two cases a readable r:id="a" stands before the faulty attribute, and it must
    // not be left in the list.
    EXPECT_EQ(ids, std::vector<std::string>{"earlier"});
  }
}

}  // namespace
}  // namespace quarn::pml
