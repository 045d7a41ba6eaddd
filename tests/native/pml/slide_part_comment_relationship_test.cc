// Finding a slide's modern-comments relationship and its root end tag.

#include <gtest/gtest.h>

#include "pml/slide_part_comment_relationship.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

// Checks two lookups on a slide's XML: the id of its modern comments relationship, and the byte
// position where the root's end tag starts. Small builders wrap a body in a root that binds p and
// r, so each case states little more than what sets it apart. Scan results are turned into text
// first, which lets a found id, an absent one and an error share one table.
constexpr std::string_view kSlidePartCommentRelationshipRoot =
    R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";

// The result ends in the 8-byte end tag of p:sld with nothing after it, which the position checks
// below count on.
std::string slide(std::string_view inner) {
  return std::string(kSlidePartCommentRelationshipRoot) + "<p:cSld><p:spTree/></p:cSld>" + std::string(inner) + "</p:sld>";
}

std::string ext(std::string_view uri, std::string_view inner) {
  return "<p:extLst><p:ext uri=\"" + std::string(uri) + "\">" + std::string(inner) +
         "</p:ext></p:extLst>";
}

// Binds p188 itself but relies on the root around it for r.
constexpr std::string_view kRel =
    R"(<p188:commentRel xmlns:p188="http://schemas.microsoft.com/office/powerpoint/2018/8/main" r:id="rId7"/>)";
// Compared with regard to case: the same value in lower case is expected to find nothing.
constexpr std::string_view kUri = "{6950BFC3-D8DA-4A85-94F7-54DA5524770B}";

TEST(SlideCommentRelationship, Scan) {
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;  // "none", the id, or the printed error
  };
  const Case cases[] = {
      {"no extension list", slide(""), "none"},
      {"found", slide(ext(kUri, kRel)), "rId7"},
      {"other uri", slide(ext("{00000000-0000-0000-0000-000000000000}", kRel)), "none"},
      {"lower-case uri", slide(ext("{6950bfc3-d8da-4a85-94f7-54da5524770b}", kRel)), "none"},
      {"nested deeper", slide(ext(kUri, "<x:w xmlns:x=\"urn:x\">" + std::string(kRel) + "</x:w>")),
       "none"},
      {"other prefixes",
       slide(ext(kUri,
                 R"(<c:commentRel xmlns:c="http://schemas.microsoft.com/office/powerpoint/2018/8/main" xmlns:q="http://schemas.openxmlformats.org/officeDocument/2006/relationships" q:id="rId9"/>)")),
       "rId9"},
      {"two relationships", slide(ext(kUri, std::string(kRel) + std::string(kRel))),
       "invalid value: duplicate PresentationML modern comment relationship"},
      {"unprefixed id",
       slide(ext(kUri,
                 R"(<p188:commentRel xmlns:p188="http://schemas.microsoft.com/office/powerpoint/2018/8/main" id="rId7"/>)")),
       "missing required element: p188:commentRel requires r:id"},
      {"root not closed", std::string(kSlidePartCommentRelationshipRoot) + "<p:cSld>",
       "invalid value: slide XML ended before its root closed"},
  };
  for (const auto& c : cases) {
    auto id = slide_comment_relationship_id(c.xml);
    // The outer test separates a failed scan from a finished one; the inner one separates an id
    // from a slide that has none.
    std::string got = !id ? xml::to_string(id.error()) : (*id ? **id : "none");
    EXPECT_EQ(got, c.expected) << c.label;
  }
}

// The root's own end tag, never look-alike bytes inside a comment or CDATA.
TEST(SlideCommentRelationship, EndTagIsTheRoots) {
  const std::string plain = slide("");
  // The end tag is 8 bytes long, so it starts at size minus 8.
  EXPECT_EQ(find_slide_end_tag(plain), plain.size() - 8);
  const std::string commented = slide("<!-- </p:sld> -->");
  EXPECT_EQ(find_slide_end_tag(commented), commented.size() - 8);
  const std::string cdata = std::string(kSlidePartCommentRelationshipRoot) +
                            "<p:cSld name=\"x\"><p:spTree/></p:cSld><x:t xmlns:x=\"urn:x\">"
                            "<![CDATA[</p:sld>]]></x:t></p:sld>";
  EXPECT_EQ(find_slide_end_tag(cdata), cdata.size() - 8);
  // The prefix matters here: a properly closed q:sld root gives no position, although q is bound
  // to the namespace p usually has.
  EXPECT_EQ(find_slide_end_tag(
                R"(<q:sld xmlns:q="http://schemas.openxmlformats.org/presentationml/2006/main"></q:sld>)"),
            std::nullopt);
  EXPECT_EQ(find_slide_end_tag(std::string(kSlidePartCommentRelationshipRoot) + "<p:cSld/>"), std::nullopt);
}

}  // namespace
}  // namespace quarn::pml
