/*
 * Adds pictures to slides and checks what ends up in the package and in the slide model. The image
 * bytes are built here: a PNG with a header and no pixel data, enough for its native size to be
 * read. The tests first cover how a missing width or height is derived, then how media parts and
 * relationships are shared between repeated adds, and last how sizes and positions outside the
 * coordinate range are refused.
 */
#include "core/picture_insert.hh"

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/limits.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

// Most significant byte first, the order PNG uses for its integers.
void picture_insert_put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
// A PNG header of the given pixel size: signature, IHDR, IEND.
std::string picture_insert_png(uint32_t width, uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](std::string_view type, const std::string& data) {
    picture_insert_put32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the chunk type and the data but not the length, so the two are joined
    // before it is taken.
    std::string body = std::string(type) + data;
    out += body;
    picture_insert_put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string ihdr;
  picture_insert_put32(ihdr, width);
  picture_insert_put32(ihdr, height);
  // The explicit length keeps the zero bytes, at which a plain C string would end. With the two
  // sizes this makes the 13 bytes an IHDR must have.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  chunk("IEND", "");
  return out;
}

TEST(PictureInsert, ExtentFromGivenAndNativeSizes) {
  const std::string image = picture_insert_png(300, 200);
  struct Case {
    std::optional<int64_t> width, height;
    std::pair<int64_t, int64_t> expected;
  };
  // At 72 dpi a pixel is 12700 EMU, so 300x200 gives 3810000 by 2540000. One given size sets the
  // other by the picture's ratio: 914400 * 200 / 300 = 609600. With both given, the ratio is
  // ignored, as in 5 by 7.
  const Case cases[] = {
      {std::nullopt, std::nullopt, {3810000, 2540000}},  // 72 dpi
      {914400, std::nullopt, {914400, 609600}},
      {std::nullopt, 2540000, {3810000, 2540000}},
      {5, 7, {5, 7}},
  };
  for (const Case& c : cases) {
    auto extent = picture_extent(image, "a.png", c.width, c.height);
    ASSERT_TRUE(extent) << extent.error().message();
    EXPECT_EQ(*extent, c.expected);
  }
  // The height would be four times the width, 2 to the power 64, which no int64_t can hold; it
  // must be reported and not wrap around.
  auto tall = picture_extent(picture_insert_png(1, 4), "tall.png", int64_t{1} << 62, std::nullopt);
  ASSERT_FALSE(tall);
  EXPECT_EQ(tall.error().message(), "picture tall.png has an inferred height outside the EMU range");
  EXPECT_EQ(picture_extent("not an image", "x.png", std::nullopt, 5).error().message(),
            "picture x.png has unsupported image bytes");
  // Both sizes given: unrecognised bytes are taken as they are.
  EXPECT_TRUE(picture_extent("not an image", "x.png", 5, 5));
}

TEST(PictureInsert, OneMediaPartPerContentAndOneRelationshipPerOwner) {
  auto deck = deck_with_trees({tree_sp(2), tree_sp(2)});
  ASSERT_TRUE(deck);
  Presentation& p = *deck;
  // The same bytes go in three times under different file names, so sharing has to depend on the
  // content and not on the name.
  const opc::SharedBytes image = opc::make_shared_bytes(picture_insert_png(30, 20));
  auto a = add_picture_core(p, kSlide0, {}, image, "a.png", 0, 0, std::nullopt, std::nullopt);
  auto b = add_picture_core(p, kSlide0, {}, image, "b.png", 10, 10, std::nullopt, std::nullopt);
  auto c = add_picture_core(p, {PartOwnerType::kSlide, 1}, {}, image, "c.png", 0, 0, std::nullopt, std::nullopt);
  ASSERT_TRUE(a && b && c) << (a ? b ? c.error().message() : b.error().message() : a.error().message());
  EXPECT_EQ(*b, IndexPath{2});
  auto tree = slide_tree(p);
  const auto& first = *tree->children[1].pic();
  const auto& second = *tree->children[2].pic();
  ASSERT_TRUE(first.blip_fill && second.blip_fill);
  // Equal embed ids mean both pictures on the first slide use one relationship.
  EXPECT_EQ(first.blip_fill->blip->embed, second.blip_fill->blip->embed);
  EXPECT_EQ(pml::shape_element_name(tree->children[2]), "Picture 4");
  EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/media/image1.png"));
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/media/image2.png"));
  // Relationship ids belong to the part that holds them, so the second slide needs its own
  // relationship to the shared image.
  const auto* rels = opc::part_relationships(p.package, "/ppt/slides/slide2.xml");
  ASSERT_NE(rels, nullptr);
  bool found = false;
  for (const auto& rel : rels->relationships) found |= rel.target == "../media/image1.png";
  EXPECT_TRUE(found);
}

TEST(PictureInsert, ContentTypesAndTheCoordinateRange) {
  auto deck = deck_with_trees({tree_sp(2)});
  ASSERT_TRUE(deck);
  Presentation& p = *deck;
  // Unrecognised bytes named .jpg with both sizes: stored as JPEG.
  auto jpeg = add_picture_core(p, kSlide0, {}, opc::make_shared_bytes("????"), "photo.jpg", 0, 0, 5, 5);
  // The part is stored with the extension jpeg although the file was named .jpg.
  ASSERT_TRUE(jpeg) << jpeg.error().message();
  EXPECT_EQ(opc::content_type_of(p.package.content_types, "/ppt/media/image1.jpeg"), "image/jpeg");
  // Taken after the successful add and compared once both refused adds are done, to show that
  // neither changed the slide.
  const auto before = p.slides[0].slide.model;
  auto far = add_picture_core(p, kSlide0, {}, opc::make_shared_bytes(picture_insert_png(2, 2)), "a.png", kMaxCoordinate + 1, 0,
                              std::nullopt, std::nullopt);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(),
            "add picture failed: left must be between -27273042329600 and 27273042316900 EMU, got 27273042316901");
  // The picture is twice as wide as high, so the largest allowed height asks for a width of twice
  // the limit. The range check must therefore cover derived sizes as well as given ones.
  auto wide = add_picture_core(p, kSlide0, {}, opc::make_shared_bytes(picture_insert_png(2, 1)), "a.png", 0, 0, std::nullopt,
                               kMaxCoordinate);
  ASSERT_FALSE(wide);  // the derived width leaves the range
  EXPECT_NE(wide.error().message().find("width must be between"), std::string::npos);
  EXPECT_EQ(p.slides[0].slide.model, before);
}

}  // namespace
}  // namespace quarn::core
