// Frame rectangle, the replacing group's transform and the plan units.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "smartart/frame_geometry.hh"

namespace quarn::smartart {
namespace {

// Bounds come back in points, at 12700 units to the point: 127000 by 63500 becomes 10 by 5. A
// missing offset is reported ahead of a missing extent, and a zero on either side is refused.
TEST(FrameGeometry, Bounds) {
  struct Case { std::optional<dml::Point2D> off; std::optional<dml::Size2D> ext; std::string expected; };
  const Case cases[] = {
      {dml::Point2D{12700, 25400}, dml::Size2D{127000, 63500}, "1 2 10 5"},
      {std::nullopt, std::nullopt, "SmartArt frame has no offset"},
      {dml::Point2D{0, 0}, std::nullopt, "SmartArt frame has no extent"},
      {dml::Point2D{0, 0}, dml::Size2D{0, 10}, "SmartArt frame has non-finite or empty bounds"},
      {dml::Point2D{0, 0}, dml::Size2D{10, 0}, "SmartArt frame has non-finite or empty bounds"},
  };
  for (const auto& c : cases) {
    dml::Transform2D t;
    t.off = c.off;
    t.ext = c.ext;
    auto r = smartart_frame_bounds(t);
    // Both outcomes become one string so that a single comparison covers them. The casts cut
    // fractions off, so expected values should be whole points.
    const std::string got = r ? std::to_string(int(r->x)) + " " + std::to_string(int(r->y)) + " " +
                                    std::to_string(int(r->width)) + " " + std::to_string(int(r->height))
                              : r.error();
    EXPECT_EQ(got, c.expected);
  }
}

TEST(FrameGeometry, GroupTransform) {
  dml::Transform2D frame;
  frame.off = dml::Point2D{10, 20};
  frame.ext = dml::Size2D{30, 40};
  // 5400000 is 90 degrees in units of 1/60000 degree.
  frame.rot = 5400000;
  frame.flip_v = true;
  pml::GroupShape group;
  // A transform already on the group must be overwritten, not merged; the old child offset of 1, 1
  // has to be gone afterwards.
  group.group_properties.xfrm.emplace().ch_off = dml::Point2D{1, 1};
  ASSERT_EQ(smartart_group_transform(group, frame), std::nullopt);
  const dml::Transform2D& x = *group.group_properties.xfrm;
  EXPECT_EQ(x.off, frame.off);
  // The child space equals the group's own rectangle, so children given in slide coordinates are
  // neither moved nor scaled.
  EXPECT_EQ(x.ch_off, frame.off);
  EXPECT_EQ(x.ext, frame.ext);
  EXPECT_EQ(x.ch_ext, frame.ext);
  EXPECT_EQ(x.rot, 5400000);
  EXPECT_TRUE(x.flip_v);
  EXPECT_FALSE(x.flip_h);
  frame.ext.reset();
  EXPECT_EQ(smartart_group_transform(group, frame), "SmartArt frame has no extent");
}

TEST(FrameGeometry, Units) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Emu { double points; int64_t emu; };
  // Lengths round to the nearest unit, halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
  // NaN gives 0, and values out of range stop at the integer limits.
  const Emu emus[] = {{2.5 / 12700, 3}, {-2.5 / 12700, -3}, {1, 12700}, {nan, 0}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}};
  for (const auto& c : emus) EXPECT_EQ(points_to_emu(c.points), c.emu) << c.points;
  struct Rot { double degrees; int32_t rot; };
  // Rotations are cut towards zero, not rounded: 0.0000166 degrees is 0.996 units and gives 0, and
  // -0.0000249 is -1.494 and gives -1. Values out of range stop at the 32-bit limits.
  const Rot rots[] = {{90, 5400000}, {-0.0000249, -1}, {0.0000166, 0}, {nan, 0}, {1e9, INT32_MAX}, {-1e9, INT32_MIN}};
  for (const auto& c : rots) EXPECT_EQ(degrees_to_rotation(c.degrees), c.rot) << c.degrees;
}

}  // namespace
}  // namespace quarn::smartart
