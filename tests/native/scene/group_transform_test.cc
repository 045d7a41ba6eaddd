// Group child transforms and the decomposed frames of walk entries.
#include <gtest/gtest.h>

#include <cmath>

#include "dml/transform.hh"
#include "scene/group_transform.hh"

namespace quarn::scene {
namespace {

// A parse failure is recorded with EXPECT, which does not stop the test, and a default transform
// is handed back so that the caller still has a value to work on.
dml::Transform2D group_xfrm(const char* xml) {
  auto t = dml::read_transform2d(xml);
  EXPECT_TRUE(t) << xml;
  return t ? *t : dml::Transform2D{};
}

struct Point {
  double x, y;
};

// The matrix holds the images of the axes: (xx, xy) is where child x goes and (yx, yy) where child
// y goes. With xx = 0, xy = 1, yx = -1, yy = 0 a step along x becomes a step down the page.
Point apply(const Affine& m, Point p) {
  return {m.xx * p.x + m.yx * p.y + m.tx, m.xy * p.x + m.yy * p.y + m.ty};
}

TEST(GroupTransform, MapsChildPointsToTheParent) {
  struct Case {
    const char* name;
    const char* xfrm;
    Point child;     // in points
    Point expected;  // in points
    std::uint8_t flags;
  };
  // 127000 EMU = 10 pt.
  const Case cases[] = {
      {"scale and offset",
       R"(<a:xfrm><a:off x="127000" y="254000"/><a:ext cx="254000" cy="127000"/>)"
       R"(<a:chOff x="127000" y="127000"/><a:chExt cx="127000" cy="254000"/></a:xfrm>)",
       {20, 30}, {10 + 2 * (20 - 10), 20 + 0.5 * (30 - 10)}, 0},
      {"flipH mirrors about the centre",
       R"(<a:xfrm flipH="1"><a:off x="0" y="0"/><a:ext cx="1270000" cy="127000"/>)"
       R"(<a:chOff x="0" y="0"/><a:chExt cx="1270000" cy="127000"/></a:xfrm>)",
       {30, 5}, {100 - 30, 5}, 0},
      {"rot 90 turns child x onto page down",
       R"(<a:xfrm rot="5400000"><a:off x="0" y="0"/><a:ext cx="254000" cy="254000"/>)"
       R"(<a:chOff x="0" y="0"/><a:chExt cx="254000" cy="254000"/></a:xfrm>)",
       {20, 10}, {10, 20}, 0},
      {"zero child width keeps unit scale",
       R"(<a:xfrm><a:off x="127000" y="0"/><a:ext cx="254000" cy="127000"/>)"
       R"(<a:chOff x="0" y="0"/><a:chExt cx="0" cy="127000"/></a:xfrm>)",
       {4, 4}, {14, 4}, kZeroChildWidth},
      {"both zero",
       R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/>)"
       R"(<a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm>)",
       {4, 4}, {4, 4}, kZeroChildWidth | kZeroChildHeight},
  };
  // In the first row child x 20 lies 10 pt into a child box 10 pt wide that is drawn 20 pt wide,
  // so it lands at 10 + 2 * 10 = 30. In the rotated row (20, 10) is 10 pt right of the centre (10,
  // 10) and ends 10 pt below it, at (10, 20).
  for (const Case& c : cases) {
    auto t = group_child_transform(group_xfrm(c.xfrm));
    ASSERT_TRUE(t) << c.name;
    const Point p = apply(t->map, c.child);
    EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.name;
    EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.name;
    EXPECT_EQ(t->flags, c.flags) << c.name;
  }
  // Rotation keeps the child x axis pointing down the page.
  auto turned = group_child_transform(group_xfrm(cases[2].xfrm));
  // Index 2 must stay the quarter-turn row. The loop has already asserted that this row gives a
  // transform, so it can be read here directly.
  EXPECT_NEAR(turned->map.xx, 0, 1e-12);
  EXPECT_NEAR(turned->map.xy, 1, 1e-12);
}

TEST(GroupTransform, IncompleteTransformsGiveNone) {
  // The first string has no a:chExt, the second no a:off. An absent element gives no transform at
  // all, unlike a zero child extent, which gives one with a flag.
  for (const char* xml : {R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="1" cy="1"/><a:chOff x="0" y="0"/></a:xfrm>)",
                          R"(<a:xfrm><a:ext cx="1" cy="1"/><a:chOff x="0" y="0"/><a:chExt cx="1" cy="1"/></a:xfrm>)"}) {
    EXPECT_FALSE(group_child_transform(group_xfrm(xml))) << xml;
  }
}

TEST(GroupTransform, WalkEntriesKeepSimilaritiesAndFlagTheRest) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Affine map;
    bool accepted;
    double x_scale, y_scale;
  };
  // The scaled shear is a near miss: its axes have the dot product 855000 - 855570 = -570, about
  // 0.0003 of the product of their lengths, and it must still be flagged.
  const Case cases[] = {
      {"scaled rotation", Affine{0, 2, -3, 0, 5, 6}, true, 2, 3},
      {"45 degree shear", Affine{1, 0, 1, 1, 0, 0}, false, 1, std::sqrt(2.0)},
      // A rotated group inside a group stretched unevenly from small child
      // units: its shapes keep their sizes in points.
      {"scaled shear", Affine{1250, -722, 684, 1185, 7, 8}, false, std::hypot(1250.0, 722.0),
       std::hypot(684.0, 1185.0)},
      {"singular", Affine{0, 0, 0, 1, 0, 0}, false, 1, 1},
      {"not finite", Affine{nan, 0, 0, 1, 0, 0}, false, 1, 1},
      {"infinite translation", Affine{1, 0, 0, 1, INFINITY, 0}, false, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<PageWalkEntry> walk;
    push_walk_entry(walk, 2, nullptr, c.map, kZeroChildWidth);
    ASSERT_EQ(walk.size(), 1u);
    const PageWalkEntry& e = walk[0];
    EXPECT_EQ(e.level, 2) << c.name;
    EXPECT_EQ((e.flags & kShearedOrSingular) != 0, !c.accepted) << c.name;
    EXPECT_TRUE(e.flags & kZeroChildWidth) << c.name << ": flags gathered so far are kept";
    EXPECT_DOUBLE_EQ(e.x_scale, c.x_scale) << c.name;
    EXPECT_DOUBLE_EQ(e.y_scale, c.y_scale) << c.name;
    // Rows whose map is singular or not finite expect both scales to be 1 and fall through to the
    // raw axes. The NaN row is left out there, since NaN equals nothing, itself included.
    if (c.accepted || c.x_scale != 1 || c.y_scale != 1) {
      EXPECT_DOUBLE_EQ(std::hypot(e.x_axis[0], e.x_axis[1]), 1) << c.name;
      EXPECT_DOUBLE_EQ(std::hypot(e.y_axis[0], e.y_axis[1]), 1) << c.name;
      // Scaled axes give back the map: shapes land where the map puts them.
      EXPECT_NEAR(e.x_axis[0] * e.x_scale, c.map.xx, 1e-9) << c.name;
      EXPECT_NEAR(e.x_axis[1] * e.x_scale, c.map.xy, 1e-9) << c.name;
      EXPECT_NEAR(e.y_axis[0] * e.y_scale, c.map.yx, 1e-9) << c.name;
      EXPECT_NEAR(e.y_axis[1] * e.y_scale, c.map.yy, 1e-9) << c.name;
    } else if (std::isfinite(c.map.xx)) {
      EXPECT_EQ(e.x_axis[0], c.map.xx) << c.name << ": raw axes are kept";
      EXPECT_EQ(e.y_axis[0], c.map.yx) << c.name;
    }
  }
}

TEST(GroupTransform, ComposeAppliesTheParentAfterTheChild) {
  const Affine parent{2, 0, 0, 3, 10, 20};
  const Affine child{0, 1, -1, 0, 1, 1};
  const Point p{4, 5};
  // The child takes (4, 5) to (-4, 5) and the parent takes that to (2, 35). In the wrong order the
  // result would be (-34, 19).
  const Point direct = apply(parent, apply(child, p));
  const Point composed = apply(compose(parent, child), p);
  EXPECT_DOUBLE_EQ(direct.x, composed.x);
  EXPECT_DOUBLE_EQ(direct.y, composed.y);
}

}  // namespace
}  // namespace quarn::scene
