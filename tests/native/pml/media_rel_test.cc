// Movie and sound pictures: building them and pointing them at new media.

#include <gtest/gtest.h>

#include <string>

#include "pml/media_rel.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Builds a movie picture, checks which relationship id lands in which field and in which XML
// attribute, then rewrites the ids and compares the serialised text before and after. The second
// test gives the rewrite pictures that lack one of the two references it needs and checks the
// error for each. The shared box only supplies a valid position and size.
dml::Transform2D media_rel_box() {
  dml::Transform2D t;
  t.off = dml::Point2D{0, 0};
  t.ext = dml::Size2D{10, 10};
  return t;
}

TEST(MediaRelationships, BuildAndRewrite) {
  // The argument orders differ. Here the id paired with a kind, rId1, becomes file_link and rId2
  // goes to p14:media; in the rewrite below the plain id, rId8, is the file link and the pair goes
  // to p14:media.
  auto built = build_media_picture_xml(4, "Movie 4", true, {MediaLinkKind::Embed, "rId1"}, "rId2", "rId3",
                                       std::nullopt, 5000, media_rel_box());
  ASSERT_TRUE(built) << printed(built);
  ASSERT_TRUE(built->media.reference);
  EXPECT_EQ(built->media.reference->relationship, MediaLinkKind::Embed);
  EXPECT_EQ(built->media.reference->relationship_id, "rId2");
  EXPECT_EQ(built->media.reference->poster_relationship_id, "rId3");
  EXPECT_EQ(built->media.file_link, "rId1");
  EXPECT_FALSE(built->media.trim_start_ms);
  EXPECT_EQ(built->media.trim_end_ms, 5000u);
  auto text = picture_to_xml(*built);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"(<p14:media r:embed="rId2"><p14:trim end="5000"/></p14:media>)"), std::string::npos)
      << *text;

  ShapeElement element{*built};
  ASSERT_TRUE(rewrite_picture_media_relationships(element, "rId8", {MediaLinkKind::Link, "rId9"}));
  const PictureShape& pic = *element.pic();
  EXPECT_EQ(pic.media.file_link, "rId8");
  EXPECT_EQ(pic.media.reference->relationship, MediaLinkKind::Link);
  EXPECT_EQ(pic.media.reference->relationship_id, "rId9");
  EXPECT_EQ(pic.media.trim_end_ms, 5000u);  // children of p14:media stay
  auto after = picture_to_xml(pic);
  ASSERT_TRUE(after);
  // The expected text is the first output with two attributes swapped, so a change to any other
  // byte fails the comparison.
  std::string expected = *text;
  auto swap = [&](std::string_view from, std::string_view to) {
    expected.replace(expected.find(from), from.size(), to);
  };
  swap(R"(r:link="rId1")", R"(r:link="rId8")");
  swap(R"(<p14:media r:embed="rId2">)", R"(<p14:media r:link="rId9">)");
  EXPECT_EQ(*after, expected);
}

TEST(MediaRelationships, Refusals) {
  auto plain = build_media_picture_xml(4, "m", false, {MediaLinkKind::Link, "rId1"}, "rId2", "rId3",
                                       std::nullopt, std::nullopt, media_rel_box());
  ASSERT_TRUE(plain);
  // Each refusal starts from a copy of the valid picture with one thing removed, so the error can
  // only come from that removal.
  PictureShape no_media = *plain;
  no_media.media = MediaAttachment{};
  ShapeElement e1{no_media};
  EXPECT_EQ(printed(rewrite_picture_media_relationships(e1, "x", {})), "missing required element: picture media");
  PictureShape no_link = *plain;
  no_link.media.file_link.reset();
  ShapeElement e2{no_link};
  EXPECT_EQ(printed(rewrite_picture_media_relationships(e2, "x", {})),
            "missing required element: standard media relationship");
}

}  // namespace
}  // namespace quarn::pml
