// Shapes of every part kind keep their shape-properties source as a view of
// the part's buffer, which they hold: a tree outlives the part's bytes and
// model and still writes each unchanged a:spPr back as read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dml/shape_properties.hh"
#include "pml/shape_element.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Pasted straight after the root's name when a part is built, so the text has to begin with white
// space.
constexpr std::string_view kKeptShapeSourceNs = testing::kRootDeclarations;
// Spacing and attribute order a fresh write would not give.
constexpr std::string_view kKeptShapeSourceSpPr =
    R"(<p:spPr  bwMode="auto"><a:xfrm ><a:off y="2" x="1"/><a:ext cx="3" cy="4"/></a:xfrm>)"
    R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>)";
// Used in the master and notes master cases.
constexpr std::string_view kKeptShapeSourceClrMap =
    R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2")"
    R"( accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6")"
    R"( hlink="hlink" folHlink="folHlink"/>)";
constexpr std::string_view kKeptShapeSourceStyles =
    "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles>";
// Follows p:cSld in one slide case. The shape stands outside the alternate content, yet its source
// must still lie in the part's own buffer and not in a copy made while reading.
constexpr std::string_view kAlternate =
    "<mc:AlternateContent><mc:Choice Requires=\"p\"><p:transition/></mc:Choice>"
    "<mc:Fallback><p:transition/></mc:Fallback></mc:AlternateContent>";

// One p:sp is the tree's sole child, so the test can take children[0] without searching. Its
// p:spPr is the constant's exact text, which makes a byte comparison possible.
std::string common() {
  return std::string("<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/>"
                     "<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
                     "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"A\"/><p:cNvSpPr/><p:nvPr/>"
                     "</p:nvSpPr>") +
         std::string(kKeptShapeSourceSpPr) + "</p:sp></p:spTree></p:cSld>";
}

std::string kept_shape_source_part(std::string_view root, std::string_view before, std::string_view after) {
  return "<" + std::string(root) + std::string(kKeptShapeSourceNs) + ">" + std::string(before) + common() +
         std::string(after) + "</" + std::string(root) + ">";
}

// The part parsers return different models. Wrapping each one gives the case table a single
// function type, and an error passes through as it came.
template <class Parse>
std::function<Result<CommonSlideData>(const SharedBytes&)> common_of(Parse parse) {
  return [parse](const SharedBytes& bytes) -> Result<CommonSlideData> {
    auto read = parse(bytes);
    if (!read) return std::unexpected(read.error());
    // Moves the common data out and lets the rest of the part model die with this call, so nothing
    // later can lean on it.
    return std::move(read->common);
  };
}

TEST(KeptShapeSource, ViewsThePartAndOutlivesIt) {
  struct Case {
    const char* name;
    std::string xml;
    std::function<Result<CommonSlideData>(const SharedBytes&)> parse;
  };
  const Case cases[] = {
      {"slide", kept_shape_source_part("p:sld", "", ""), common_of(parse_slide_part)},
      {"slide read through copies", kept_shape_source_part("p:sld", "", kAlternate), common_of(parse_slide_part)},
      {"layout", kept_shape_source_part("p:sldLayout", "", ""), common_of(parse_layout_part)},
      {"master", kept_shape_source_part("p:sldMaster", "", std::string(kKeptShapeSourceClrMap) + std::string(kKeptShapeSourceStyles)),
       common_of(parse_master_part)},
      {"notes slide", kept_shape_source_part("p:notes", "", ""), common_of(parse_notes_slide)},
      {"notes master", kept_shape_source_part("p:notesMaster", "", kKeptShapeSourceClrMap), common_of(parse_notes_master)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Optional so that the test can destroy this holder halfway through while the case's own
    // string lives on.
    std::optional<SharedBytes> bytes = SharedBytes(c.xml);
    // Watches the buffer without owning it. A shared_ptr here would keep the buffer alive and make
    // the final expiry check fail.
    const std::weak_ptr<const std::string> buffer = bytes->buffer();
    const std::string_view whole = bytes->view();
    auto read = c.parse(*bytes);
    ASSERT_TRUE(read) << printed(read);
    auto tree = shared_shape_tree(*read);
    ASSERT_TRUE(tree) << printed(tree);
    ASSERT_EQ((*tree)->children.size(), 1u);
    // Points into the tree, so it may be used until the tree is dropped at the end of the loop
    // body.
    const SpShape* sp = (*tree)->children[0].sp();
    ASSERT_NE(sp, nullptr);
    const std::string_view source = sp->shape_properties.source_xml.view();
    EXPECT_EQ(source, kKeptShapeSourceSpPr);
    // Equal text alone would also pass for a copy, so the addresses are compared: the source must
    // begin and end within the part's bytes. std::less_equal orders pointers even when they belong
    // to different objects, which the built-in operator does not promise.
    EXPECT_TRUE(std::less_equal<>()(whole.data(), source.data()) &&
                std::less_equal<>()(source.data() + source.size(), whole.data() + whole.size()));
    // The bytes and the part model go; the tree holds the buffer alone.
    bytes.reset();
    // Assigning an error destroys the common data held in the result, leaving the tree as the one
    // owner still to be tested.
    read = std::unexpected(xml::invalid_value_error("dropped"));
    EXPECT_FALSE(buffer.expired());
    auto written = dml::shape_properties_bytes_for_write(sp->shape_properties, "p:spPr");
    ASSERT_TRUE(written) << dml::fmt_shape_properties_error(written.error());
    // The doubled space after p:spPr and y before x must survive, which shows the stored bytes
    // were used and not a fresh serialisation.
    EXPECT_EQ(*written, kKeptShapeSourceSpPr);
    tree = std::unexpected(xml::invalid_value_error("dropped"));
    // With the tree gone the last hold on the buffer goes too, so nothing else kept it. The views
    // taken above dangle from here on.
    EXPECT_TRUE(buffer.expired());
  }
}

}  // namespace
}  // namespace quarn::pml
