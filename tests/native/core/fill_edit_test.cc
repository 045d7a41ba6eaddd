/*
 * Exercises picture fills, solid fills and the switch between an own and a followed background on
 * small decks held in memory, reading the outcome back from package parts and from the slide
 * model. The helpers assemble the header of a PNG, count the first slide's image relationships and
 * parse a red fill. Edits within a test act on one deck and build on each other, so their order is
 * part of what is asserted. Refusals are told apart by message, but a bad slide index by its error
 * code.
 */
#include "core/fill_edit.hh"

#include <gtest/gtest.h>
#include <zlib.h>

#include "opc/package.hh"
#include "opc/relationships.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders
namespace fo = fill_owners;

// Big-endian, as PNG stores its integers: 4 becomes the bytes 00 00 00 04.
void fill_edit_put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
// The result is 33 bytes: 8 of signature, 4 of length, 17 of chunk type and data, 4 of checksum.
// No pixel data follows, so it can be recognized and measured but not drawn.
std::string fill_edit_png(uint32_t width, uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string body = "IHDR";
  fill_edit_put32(body, width);
  fill_edit_put32(body, height);
  // The length is given because the literal holds zero bytes; without it the string would end
  // after two.
  body += std::string("\x08\x02\x00\x00\x00", 5);
  // The chunk length counts the data alone, 4 + 4 + 5, and leaves out the four type letters.
  fill_edit_put32(out, 13);
  out += body;
  // A PNG checksum covers the type letters and the data but not the length, hence the separate
  // body string.
  fill_edit_put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return out;
}

size_t image_relationships(const Presentation& p) {
  const auto* rels = opc::part_relationships(p.package, "/ppt/slides/slide1.xml");
  size_t n = 0;
  for (const auto& rel : rels->relationships) n += rel.rel_type.ends_with("/image") ? 1 : 0;
  return n;
}

dml::Fill solid() {
  auto fill = dml::read_fill(
      "<a:solidFill xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:srgbClr val=\"FF0000\"/>"
      "</a:solidFill>");
  EXPECT_TRUE(fill);
  return *fill;
}

TEST(FillEdit, PictureFillsShareOneImageUntilTheLastOneGoes) {
  auto deck = deck_with_trees({preset_sp(2, xfrm(0, 0, 10, 10)) + preset_sp(3, xfrm(0, 0, 10, 10))});
  ASSERT_TRUE(deck);
  Presentation& p = *deck;
  const opc::SharedBytes image = opc::make_shared_bytes(fill_edit_png(4, 4));
  ASSERT_TRUE(set_picture_fill(p, fo::SlideShape{0, {0}}, image, "a.png"));
  ASSERT_TRUE(set_picture_fill(p, fo::SlideShape{0, {0}}, image, "a.png"));
  // Another shape and another file name, yet the same bytes: neither a second relationship nor a
  // second media part may appear.
  ASSERT_TRUE(set_picture_fill(p, fo::SlideShape{0, {1}}, image, "b.png"));
  EXPECT_EQ(image_relationships(p), 1u);
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/media/image2.png"));
  // One shape goes solid: the other still embeds the image.
  ASSERT_TRUE(set_fill_core(p, fo::SlideShape{0, {0}}, solid()));
  EXPECT_EQ(image_relationships(p), 1u);
  // With the last user gone, both the relationship and the media part have to go.
  ASSERT_TRUE(set_fill_core(p, fo::SlideShape{0, {1}}, solid()));
  EXPECT_EQ(image_relationships(p), 0u);
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/media/image1.png"));
  EXPECT_TRUE(std::holds_alternative<dml::SolidFill>(*by_id(*slide_tree(p), 2)->sp()->shape_properties.fill));
}

TEST(FillEdit, RefusedOwners) {
  auto deck = deck_with_trees({tree_group(2, preset_sp(3, xfrm(0, 0, 1, 1)), group_xfrm(0, 0, 1, 1, 0, 0, 1, 1))});
  ASSERT_TRUE(deck);
  struct Case {
    FillOwner owner;
    std::string message;
  };
  // Child 0 is the group, child 4 does not exist, the group is no table, and the deck has one
  // slide.
  const Case cases[] = {
      {fo::SlideShape{0, {0}}, "set fill is not supported for Group"},
      {fo::SlideShape{0, {4}}, "shape owner failed: missing physical path"},
      {fo::SlideTableCell{0, {0}, 0, 0}, "set owned fill failed: fill owner is absent or unsupported"},
      {fo::SlideShape{3, {0}}, "slide index 3 is out of range (1 slides)"},
  };
  for (const Case& c : cases) {
    auto done = set_fill_core(*deck, c.owner, solid());
    ASSERT_FALSE(done);
    // This row's message only selects the branch; the error code is what gets compared.
    if (c.message.starts_with("slide index")) {
      EXPECT_EQ(done.error().code(), PresentationErrorCode::kUnknownSlideIndex);
    } else {
      EXPECT_EQ(done.error().message(), c.message);
    }
  }
  // The path {0, 0} reaches the shape inside the group, so the owner is not the cause of the
  // refusal.
  EXPECT_EQ(set_picture_fill(*deck, fo::SlideShape{0, {0, 0}}, opc::make_shared_bytes("nope"), "n.png")
                .error()
                .message(),
            "picture n.png has unsupported image bytes");
}

TEST(FillEdit, FollowingTheMasterBackground) {
  auto deck = deck_with_trees({tree_sp(2)});
  ASSERT_TRUE(deck);
  Presentation& p = *deck;
  const auto before = p.slides[0].slide.model;
  ASSERT_TRUE(set_follow_master_background(p, kSlide0, true));  // already follows
  EXPECT_EQ(p.slides[0].slide.model, before);
  auto own = set_follow_master_background(p, kSlide0, false);
  ASSERT_TRUE(own) << own.error().message();
  ASSERT_TRUE(p.slides[0].slide.get().common.background);
  // The layout has none; the master's p:bgRef idx 1001 is what was copied.
  const auto* copied = std::get_if<pml::BackgroundReference>(&p.slides[0].slide.get().common.background->choice);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->idx, 1001u);
  // Filling turns the copied reference into background properties, another alternative of the same
  // choice.
  ASSERT_TRUE(set_fill_core(p, fo::SlideBackground{0}, solid()));
  const auto& bg = *p.slides[0].slide.get().common.background;
  const auto* props = std::get_if<pml::BackgroundProperties>(&bg.choice);
  ASSERT_TRUE(props && props->fill);
  EXPECT_TRUE(std::holds_alternative<dml::SolidFill>(*props->fill));
  ASSERT_TRUE(set_follow_master_background(p, kSlide0, true));
  EXPECT_FALSE(p.slides[0].slide.get().common.background);
}

}  // namespace
}  // namespace quarn::core
