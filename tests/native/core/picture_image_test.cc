/*
 * Checks three helpers for placing an image: the crop that makes a picture cover a box, the count
 * of relationships that lead to a media part, and the registration of a part's content type. Each
 * is tested by itself on small inputs, with packages built in memory. The count combines a
 * prebuilt target index with one owner's edited relationships, which need not be stored in the
 * package yet.
 */
#include "core/picture_image.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/relationship_target_index.hh"
#include "opc/relationships.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kPictureImageImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The crop is per side, in units where 100000 is the whole picture. A 400x200 picture covering a
// square keeps 200 of its 400 columns; the lost half is split into 25000 left and 25000 right. At
// most one of the two pairs is nonzero.
TEST(PictureImage, CoverCropTakesTheLongerSide) {
  struct Case {
    double w, h, cx, cy;
    int32_t left_right, top_bottom;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In the row 1e9 by 1 nearly all the width goes, and each side rounds up to 50000. A size that
  // is not a number gives no crop. The 1944x1535 row has almost the box's ratio, and its tiny
  // excess rounds to 0.
  const std::vector<Case> cases = {
      {400, 200, 100, 100, 25000, 0},
      {200, 400, 100, 100, 0, 25000},
      {100, 100, 100, 100, 0, 0},
      {400, 200, 6172200, 4873625, 18339, 0},
      {200, 400, 6172200, 4873625, 0, 30260},
      {1944, 1535, 6172200, 4873625, 0, 0},
      {3, 1, 1, 1, 33333, 0},   // 33333.33 rounds down
      {1, 1, 3, 2, 0, 16667},   // 16666.67 rounds up
      {1e9, 1, 1, 1, 50000, 0},
      {nan, 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const CoverCrop crop = cover_crop(c.w, c.h, c.cx, c.cy);
    EXPECT_EQ(crop.left_right, c.left_right) << c.w << "x" << c.h << " in " << c.cx << "x" << c.cy;
    EXPECT_EQ(crop.top_bottom, c.top_bottom) << c.w << "x" << c.h << " in " << c.cx << "x" << c.cy;
  }
}

TEST(PictureImage, RelationshipsTargetingAPartAreCountedAcrossThePackage) {
  opc::OpcPackage package;
  opc::set_part_bytes(package, "/ppt/media/image1.png", std::string("x"));
  // Of these four, three count for image1.png: the plain target, the one in other letter case and
  // the absolute one. The external relationship has the same target text but names no part of the
  // package.
  opc::RelationshipSet slide1, slide2, layout;
  (void)opc::add_relationship(slide1, kPictureImageImage, "../media/image1.png");
  (void)opc::add_relationship(slide2, kPictureImageImage, "../media/IMAGE1.PNG");
  (void)opc::add_external_relationship(slide2, kPictureImageImage, "../media/image1.png");
  (void)opc::add_relationship(layout, kPictureImageImage, "/ppt/media/image1.png");
  opc::set_part_relationships(package, "/ppt/slides/slide1.xml", slide1);
  opc::set_part_relationships(package, "/ppt/slides/slide2.xml", slide2);
  opc::set_part_relationships(package, "/ppt/slideLayouts/slideLayout1.xml", layout);

  // A target whose last segment differs does not count; one whose last
  // segment may resolve anywhere (".") is read and counts.
  opc::RelationshipSet other;
  (void)opc::add_relationship(other, kPictureImageImage, "../media/image2.png");
  (void)opc::add_relationship(other, kPictureImageImage, "../media/image1.png/.");
  opc::set_part_relationships(package, "/ppt/slides/slide4.xml", other);
  const auto targets = opc::RelationshipTargetIndex::of(package.part_relationship_sets, nullptr);

  // The owner's stored set is replaced by the edited one.
  opc::RelationshipSet edited = slide1;
  (void)opc::add_relationship(edited, kPictureImageImage, "../media/image1.png");
  // The edited set gives 2 for slide1, and slide2, the layout and slide4 give 1 each, so 5.
  // Counting slide1's stored set too would give 6.
  EXPECT_EQ(count_relationships_targeting(package, *targets, "/ppt/slides/slide1.xml", edited,
                                          "/ppt/media/image1.png"),
            5u);
  // An empty edited set takes slide1 out of the count and leaves the other three.
  EXPECT_EQ(count_relationships_targeting(package, *targets, "/ppt/slides/slide1.xml", opc::RelationshipSet{},
                                          "/ppt/media/image1.png"),
            3u);
  // The owner slide3.xml has no stored set, which is allowed; the one hit comes from slide4.
  EXPECT_EQ(count_relationships_targeting(package, *targets, "/ppt/slides/slide3.xml", opc::RelationshipSet{},
                                          "/ppt/media/image2.png"),
            1u);
  EXPECT_EQ(count_relationships_targeting(package, *targets, "/ppt/slides/slide3.xml", opc::RelationshipSet{},
                                          "/ppt/media/image3.png"),
            0u);
}

TEST(PictureImage, ContentTypeRegistration) {
  struct Case {
    std::string_view part;
    std::string_view extension;
    std::string_view type;
    std::string_view expected;
    bool override_added;
  };
  const std::vector<Case> cases = {
      {"/ppt/media/image1.png", "png", "image/png", "image/png", false},   // the Default already says so
      {"/ppt/media/image1.jpg", "jpg", "image/jpeg", "image/jpeg", false},  // a new Default
      {"/ppt/media/image1.bin", "bin", "image/png", "image/png", true},    // the Default says otherwise
  };
  for (const Case& c : cases) {
    opc::OpcPackage package;
    // Only png and bin have a Default beforehand, so the jpg row has to add its own.
    opc::add_default_content_type(package.content_types, "png", "image/png");
    opc::add_default_content_type(package.content_types, "bin", "application/octet-stream");
    register_part_content_type(package.content_types, c.part, c.extension, c.type);
    EXPECT_EQ(opc::content_type_of(*package.content_types, c.part), std::optional<std::string_view>(c.expected));
    // Removing the override doubles as the test for whether one was added, so it must come after
    // the content type has been read.
    auto removed = opc::remove_override_content_type(package.content_types, c.part);
    EXPECT_EQ(removed.has_value(), c.override_added) << c.part;
  }
}

}  // namespace
}  // namespace quarn::core
