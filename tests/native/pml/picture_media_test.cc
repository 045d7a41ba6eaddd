// The media summary of a picture: which relationship names its movie or
// sound, under which attribute, and the trim times.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Checks how read_media_attachment turns the p:nvPicPr text of a picture into a MediaAttachment.
// The string builders nest: a media extension goes into an extension list, which goes into the
// picture properties. That text leaves its usual prefixes undeclared, so picture_scope has to be
// passed along with it. The first table varies elements and attributes and compares the whole
// attachment; the second keeps those steady, varies the p14:trim text, and compares the printed
// result before the two times.
constexpr std::string_view kMediaUri = "{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}";

// Binds the prefixes the fragments use without declaring them. A prefix that a single case brings
// in, such as x or q, is declared inside that case's own text.
NamespaceScope picture_scope() {
  return new_namespace_scope(
      {{"a", std::string(kDrawingMlNs)},
       {"p", std::string(kPresentationMlNs)},
       {"p14", std::string(kPowerPoint2010Ns)},
       {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}});
}

std::string nv_pic(std::string_view nvpr_children) {
  return R"(<p:nvPicPr><p:cNvPr id="3" name="Movie"/><p:cNvPicPr/><p:nvPr>)" + std::string(nvpr_children) +
         "</p:nvPr></p:nvPicPr>";
}

// One p:ext (the media extension unless `uri` says otherwise) holding one
// p14:media with the given attributes and children.
std::string media_ext(std::string_view attributes, std::string_view children = "",
                      std::string_view uri = kMediaUri) {
  // The attributes follow the element name directly and so must start with a space. Children are
  // pasted as they are; without them the element is self-closed.
  std::string media = "<p14:media" + std::string(attributes) +
                      (children.empty() ? "/>" : ">" + std::string(children) + "</p14:media>");
  return "<p:ext uri=\"" + std::string(uri) + "\">" + media + "</p:ext>";
}
std::string ext_list(std::string_view exts) { return "<p:extLst>" + std::string(exts) + "</p:extLst>"; }

MediaReference ref(MediaLinkKind link, std::string id, MediaKind kind = MediaKind::Video) {
  return MediaReference{link, std::move(id), std::nullopt, kind};
}

TEST(PictureMedia, ReferenceFollowsTheRelationshipAttributes) {
  const std::string video = R"(<a:videoFile r:link="rId1"/>)";
  struct Case {
    const char* label;
    std::string children;
    MediaAttachment expected;
  };
  // Expected values run in the order trim start, trim end, reference, extension ids, id on the
  // file element. The file element decides whether there is media at all: an extension without one
  // gives an empty attachment. An a:audioFile without a link still counts once an extension
  // supplies an id. When the extension does not match or gives no usable id, the reference falls
  // back to the file element's rId1.
  const Case cases[] = {
      {"no media", "", {}},
      {"file link alone", video, {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId1"), {}, "rId1"}},
      {"extension embed", video + ext_list(media_ext(R"( r:embed="rId2")", R"(<p14:trim st="1500" end="2500"/>)")),
       {1500, 2500, ref(MediaLinkKind::Embed, "rId2"), {"rId2"}, "rId1"}},
      {"extension link", video + ext_list(media_ext(R"( r:link="rId3")")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId3"), {"rId3"}, "rId1"}},
      // Both present: the link names the media, the embed comes first in
      // the ids, and equal ids count once.
      {"embed and link differ", video + ext_list(media_ext(R"( r:embed="rId2" r:link="rId3")")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId3"), {"rId2", "rId3"}, "rId1"}},
      {"link before embed", video + ext_list(media_ext(R"( r:link="rId3" r:embed="rId2")")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId3"), {"rId2", "rId3"}, "rId1"}},
      {"embed and link equal", video + ext_list(media_ext(R"( r:embed="rId2" r:link="rId2")")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId2"), {"rId2"}, "rId1"}},
      {"extension without a file element", ext_list(media_ext(R"( r:embed="rId2")")), {}},
      {"audio without link", "<a:audioFile/>", {}},
      {"audio with extension", "<a:audioFile/>" + ext_list(media_ext(R"( r:embed="rId4")")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Embed, "rId4", MediaKind::Audio), {"rId4"}, std::nullopt}},
      {"uri compared by case",
       video + ext_list(media_ext(R"( r:embed="rId2")", "", "{daa4b4d4-6d71-4841-9c94-3de7fcfb9230}")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId1"), {}, "rId1"}},
      {"first matching ext decides",
       video + ext_list("<p:ext uri=\"" + std::string(kMediaUri) + "\"><x:other xmlns:x=\"urn:x\"/></p:ext>" +
                        media_ext(R"( r:embed="rId2")")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId1"), {}, "rId1"}},
      {"a relationship id in another namespace does not count",
       video + ext_list(media_ext(R"( xmlns:q="urn:q" q:embed="rId2")")),
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId1"), {}, "rId1"}},
      {"other media elements are not attachments", R"(<a:wavAudioFile r:embed="rId7"/>)" + video,
       {std::nullopt, std::nullopt, ref(MediaLinkKind::Link, "rId1"), {}, "rId1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto media = read_media_attachment(nv_pic(c.children), picture_scope());
    ASSERT_TRUE(media) << printed(media);
    EXPECT_EQ(*media, c.expected);
  }
}

TEST(PictureMedia, TrimTimes) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string trim;
    std::optional<std::uint64_t> start, end;
    std::string error;  // "ok" when the trims read
  };
  // Values are decimal numbers rounded to whole milliseconds, halves upward: 2.5 gives 3, .5 gives
  // 1, 0.4999 gives 0. At the top, 18446744073709551616, one above the largest 64-bit value,
  // yields that largest value, while 2e19 is refused. At the bottom, -0 gives 0 and -1 is refused.
  // Character references are resolved first, so "&#49;0" is 10. An st in another namespace is
  // ignored, whereas text that is no number, including an empty string or a leading space, is
  // refused with the value quoted.
  const Case cases[] = {
      {R"(<p14:trim st="1e3" end="2.5"/>)", 1000, 3, "ok"},
      {R"(<p14:trim st="-0" end="0.4999"/>)", 0, 0, "ok"},
      {R"(<p14:trim st="+1.5E+1" end=".5"/>)", 15, 1, "ok"},
      {R"(<p14:trim st="18446744073709551616" end="1e-400"/>)", kMax, 0, "ok"},
      {R"(<p14:trim st="&#49;0"/>)", 10, std::nullopt, "ok"},
      {R"(<p14:trim x:st="5" xmlns:x="urn:x" other="1"/>)", std::nullopt, std::nullopt, "ok"},
      {"<p14:trim/>", std::nullopt, std::nullopt, "ok"},
      {R"(<p14:trim st=""/>)", {}, {}, "invalid value: invalid p14:trim st value "},
      {R"(<p14:trim end=" 1"/>)", {}, {}, "invalid value: invalid p14:trim end value  1"},
      {R"(<p14:trim st="12ms"/>)", {}, {}, "invalid value: invalid p14:trim st value 12ms"},
      {R"(<p14:trim st="1e"/>)", {}, {}, "invalid value: invalid p14:trim st value 1e"},
      {R"(<p14:trim st="."/>)", {}, {}, "invalid value: invalid p14:trim st value ."},
      {R"(<p14:trim st="-1"/>)", {}, {}, "invalid value: p14:trim st value is out of range"},
      {R"(<p14:trim end="inf"/>)", {}, {}, "invalid value: p14:trim end value is out of range"},
      {R"(<p14:trim end="NaN"/>)", {}, {}, "invalid value: p14:trim end value is out of range"},
      {R"(<p14:trim end="1e400"/>)", {}, {}, "invalid value: p14:trim end value is out of range"},
      {R"(<p14:trim end="2e19"/>)", {}, {}, "invalid value: p14:trim end value is out of range"},
      {R"(<p14:trim st="1"/><p14:trim st="2"/>)", {}, {}, "invalid value: p14:media has more than one p14:trim child"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trim);
    auto media = read_media_attachment(
        nv_pic(R"(<a:videoFile r:link="rId1"/>)" + ext_list(media_ext(R"( r:embed="rId2")", c.trim))),
        picture_scope());
    // One comparison serves both kinds of row, since a successful result prints as "ok". A
    // mismatch ends the whole test, so the rows after it do not run.
    ASSERT_EQ(printed(media), c.error);
    // An expected refusal holds no attachment, so its times must not be looked at.
    if (!media) continue;
    EXPECT_EQ(media->trim_start_ms, c.start);
    EXPECT_EQ(media->trim_end_ms, c.end);
  }
}

}  // namespace
}  // namespace quarn::pml
