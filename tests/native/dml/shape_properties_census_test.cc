/*
 * Checks a census that walks shape-property XML and counts attributes, comments, text, CDATA and
 * processing instructions under keys that spell out their place. A second function compares two
 * censuses and reports the first key that one holds more often than the other. Names in keys are
 * expanded to namespace URIs, so prefixes must resolve or the census fails.
 */
#include "dml/shape_properties_census.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

const std::string kShapePropertiesCensusA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::vector<std::pair<std::string, std::string>> kBindings = {
    {"a", kShapePropertiesCensusA}, {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"}};

// A failed census is recorded as a test failure and an empty one is returned, so the caller can go
// on without reading a missing value.
ShapePropertyCensus census_of(const std::string& text) {
  auto c = shape_property_metadata_census(text, kBindings);
  EXPECT_TRUE(c) << fmt_shape_properties_error(c.error());
  return c ? *c : ShapePropertyCensus{};
}

TEST(ShapePropertyCensus, CountsAttributesAndContentByPlace) {
  // Each path step is "/", then the URI and the local name, each with its length in front: the URI
  // has 53 characters and "xfrm" has 4. The root adds no step, so both root names below give the
  // same keys.
  const std::string off = "/53:" + kShapePropertiesCensusA + "4:xfrm" + "/53:" + kShapePropertiesCensusA + "3:off";
  for (const char* root : {"a:spPr", "p:spPr"}) {
    const std::string text = std::string("<") + root + " bwMode=\"auto\"><a:xfrm rot=\"5\" flipH=\"1\">"
                             "<a:off x=\"1\" y=\"2\"/></a:xfrm></" + root + ">";
    auto c = census_of(text);
    // Entries come in byte order, where "/" sorts before "@", so nested keys precede those of the
    // root. An attribute without a namespace has length 0 for its URI. The rot and flipH of the
    // transform give no entry.
    EXPECT_EQ(c.entries(), (std::vector<std::pair<std::string, uint64_t>>{
                               {off + "@0:1:x", 1}, {off + "@0:1:y", 1}, {"@0:6:bwMode", 1}}));
  }

  auto content = census_of("<a:spPr><!--c--><a:ln xmlns:r=\"urn:r\" r:id=\"x\">t&amp;<![CDATA[ ]]>"
                           "<?pi d?>\n </a:ln><a:ln/></a:spPr>");
  const std::string ln = "/53:" + kShapePropertiesCensusA + "2:ln";
  // Content is spelled as a list of character codes: 99 is "c", 116 is "t", and 112, 105, 32, 100
  // is "pi d".
  EXPECT_EQ(content.count("!comment:[99]"), 1u);
  EXPECT_EQ(content.count(ln + "@5:urn:r2:id"), 1u);
  EXPECT_EQ(content.count(ln + "!text:[116]"), 1u);
  EXPECT_EQ(content.count(ln + "!cdata:[32]"), 1u);
  EXPECT_EQ(content.count(ln + "!pi:[112, 105, 32, 100]"), 1u);
  // Five keys in all: the xmlns:r declaration, the reference and the white space after the
  // instruction add none, while the space inside CDATA does count.
  EXPECT_EQ(content.size(), 5u);
}

TEST(ShapePropertyCensus, RefusesUnboundPrefixes) {
  const std::pair<std::string, std::string> cases[] = {
      {"<a:spPr><q:x/></a:spPr>", "invalid value: unbound shape-property metadata owner"},
      {"<a:spPr><a:x xmlns:a=\"\"/></a:spPr>", "invalid value: unbound shape-property metadata owner"},
      {"<a:spPr q:x=\"1\"/>", "invalid value: unbound inherited shape-property attribute prefix"},
  };
  // An empty xmlns:a removes the binding from kBindings, so that prefix is refused just like the
  // undeclared q.
  for (const auto& [text, message] : cases) {
    auto c = shape_property_metadata_census(text, kBindings);
    ASSERT_FALSE(c) << text;
    EXPECT_EQ(c.error().kind, ShapePropertiesError::Kind::kXml);
    EXPECT_EQ(fmt_shape_properties_error(c.error()), message);
  }
  EXPECT_FALSE(shape_property_metadata_census("<a:spPr><a:x></a:spPr>", kBindings));
}

TEST(ShapePropertyCensus, FindsTheFirstExcessInKeyOrder) {
  auto source = census_of("<a:spPr z=\"1\"><a:ln w=\"1\"><!--keep--></a:ln></a:spPr>");
  auto same = census_of("<a:spPr z=\"2\"><a:ln w=\"3\"><!--keep--><!--keep--></a:ln></a:spPr>");
  auto lost = census_of("<a:spPr z=\"2\"><a:ln w=\"3\"/></a:spPr>");
  // Counts are compared, not attribute values, and extra content on the second side is allowed:
  // one comment against two is no excess. With the arguments swapped, two against one is.
  EXPECT_EQ(first_metadata_excess(source, same), std::nullopt);
  EXPECT_EQ(first_metadata_excess(source, lost), "/53:" + kShapePropertiesCensusA + "2:ln!comment:[107, 101, 101, 112]");
  EXPECT_EQ(first_metadata_excess(same, source), "/53:" + kShapePropertiesCensusA + "2:ln!comment:[107, 101, 101, 112]");
  auto nothing = census_of("<a:spPr/>");
  EXPECT_EQ(first_metadata_excess(nothing, source), std::nullopt);
  // The z attribute is in excess here too, but the comment's key starts with "/" and so comes
  // first.
  EXPECT_EQ(first_metadata_excess(source, nothing), "/53:" + kShapePropertiesCensusA + "2:ln!comment:[107, 101, 101, 112]");
}

TEST(ShapePropertyCensus, DeepNestingStaysLinear) {
  // 2000 nested elements: the stored keys are one segment each, while the
  // full key texts would hold millions of bytes.
  std::string text = "<a:spPr>";
  for (int i = 0; i < 2000; ++i) text += "<a:e k=\"1\">";
  for (int i = 0; i < 2000; ++i) text += "</a:e>";
  text += "</a:spPr>";
  auto c = census_of(text);
  EXPECT_EQ(c.size(), 2000u);
  auto same = census_of(text);
  EXPECT_EQ(first_metadata_excess(c, same), std::nullopt);
  // Only the key that is reported is built, the deepest coming first.
  text.replace(text.find("<a:e k=\"1\"></a:e>"), 17, "<a:e></a:e>");
  auto shallower = census_of(text);
  auto excess = first_metadata_excess(c, shallower);
  ASSERT_TRUE(excess);
  // Each step takes 4 + 53 + 3 = 60 characters and the ending "@0:1:k" takes 6, so this one key
  // has 120,006.
  EXPECT_EQ(excess->size(), 2000 * (std::string("/53:").size() + kShapePropertiesCensusA.size() + std::string("1:e").size()) + 6);
}

}  // namespace
}  // namespace quarn::dml
