/*
 * Checks the affine maps that place shapes, connectors and nested groups on a page, by sending
 * known points through them and comparing the results. Single transforms come first, then group
 * maps from child space to parent space, then chains of groups found by index path in a parsed
 * tree. The last tests cover composing and inverting raw matrices, and the way back from two end
 * points to a stored transform. Refusals are tested next to the valid cases, since missing frames,
 * singular matrices and values out of range must not yield a map.
 */
#include "core/affine.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/shape_path.hh"
#include "shape_tree_fixture.hh"

namespace quarn::core {
namespace {

// Builds a complete frame without a child box; rot is in 60000ths of a degree, so 5400000 is 90
// degrees. Group tests add the child offset and extent themselves.
dml::Transform2D affine_xfrm(int64_t x, int64_t y, int64_t cx, int64_t cy, int32_t rot = 0,
                      bool flip_h = false, bool flip_v = false) {
  dml::Transform2D t;
  t.off = dml::Point2D{x, y};
  t.ext = dml::Size2D{cx, cy};
  t.rot = rot;
  t.flip_h = flip_h;
  t.flip_v = flip_v;
  return t;
}

// The tolerance absorbs the rounding of sines, cosines and divisions.
void expect_point(PointF got, double x, double y) {
  EXPECT_NEAR(got.x, x, 1e-6);
  EXPECT_NEAR(got.y, y, 1e-6);
}

// The corner is given in the shape's own space, from (0, 0) to its extent, and expected is the
// same point on the page.
struct CornerCase {
  const char* name;
  dml::Transform2D t;
  PointF corner;
  PointF expected;
};

TEST(Affine, ShapeTransformCorners) {
  // With y downward, a clockwise quarter turn sends an offset (x, y) from the centre to (-y, x).
  // The origin lies at (-100, -50) from (100, 50), moves to (50, -100) and lands on (150, -50).
  // Flips mirror within the box: x 0 becomes 10 + 200 = 210.
  const CornerCase cases[] = {
      {"plain", affine_xfrm(10, 20, 200, 100), {0, 0}, {10, 20}},
      {"plain far", affine_xfrm(10, 20, 200, 100), {200, 100}, {210, 120}},
      // 90 degrees clockwise about the centre (100, 50).
      {"rot90 origin", affine_xfrm(0, 0, 200, 100, 5400000), {0, 0}, {150, -50}},
      {"rot90 far", affine_xfrm(0, 0, 200, 100, 5400000), {200, 100}, {50, 150}},
      {"flipH", affine_xfrm(10, 20, 200, 100, 0, true), {0, 0}, {210, 20}},
      {"flipV", affine_xfrm(10, 20, 200, 100, 0, false, true), {0, 0}, {10, 120}},
      {"both flips", affine_xfrm(10, 20, 200, 100, 0, true, true), {200, 100}, {10, 20}},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = shape_transform(c.t);
    ASSERT_TRUE(m);
    expect_point(m->apply(c.corner), c.expected.x, c.expected.y);
  }
  // Starts from a complete frame and removes one part, so the refusal can only come from that
  // part.
  dml::Transform2D no_ext = affine_xfrm(0, 0, 1, 1);
  no_ext.ext.reset();
  EXPECT_FALSE(shape_transform(no_ext));
  dml::Transform2D no_off = affine_xfrm(0, 0, 1, 1);
  no_off.off.reset();
  EXPECT_FALSE(shape_transform(no_off));
  EXPECT_FALSE(transform_end_points(no_ext));
}

TEST(Affine, EndPointsOfAConnector) {
  auto ends = transform_end_points(affine_xfrm(100, 100, 50, 30, 0, true, false));
  ASSERT_TRUE(ends);
  // The horizontal flip puts the start at the top right corner and the end at the bottom left.
  expect_point(ends->first, 150, 100);
  expect_point(ends->second, 100, 130);
}

TEST(Affine, GroupChildTransform) {
  dml::Transform2D g = affine_xfrm(1000, 1000, 2000, 2000);
  g.ch_off = dml::Point2D{0, 0};
  g.ch_ext = dml::Size2D{1000, 1000};
  // The scale is 2000 / 1000 = 2, so 500 maps to 1000 + 2 × 500 = 2000.
  expect_point(group_child_transform(g).apply({500, 500}), 2000, 2000);
  expect_point(group_child_transform(g).apply({0, 0}), 1000, 1000);
  // Without a child offset the group's own offset stands in; a zero child
  // extent scales by 1 on that axis.
  dml::Transform2D h = affine_xfrm(100, 100, 400, 400);
  h.ch_ext = dml::Size2D{0, 200};
  expect_point(group_child_transform(h).apply({100, 100}), 100, 100);
  // x keeps its distance of 10 from the offset, while y doubles its distance: 100 + 2 × 50 = 200.
  expect_point(group_child_transform(h).apply({110, 150}), 110, 200);
  // A group with a flip mirrors its children about its centre.
  dml::Transform2D f = affine_xfrm(0, 0, 100, 100, 0, true);
  f.ch_off = dml::Point2D{0, 0};
  f.ch_ext = dml::Size2D{100, 100};
  expect_point(group_child_transform(f).apply({10, 10}), 90, 10);
  // No frame: identity.
  dml::Transform2D none;
  expect_point(group_child_transform(none).apply({7, 9}), 7, 9);
}

TEST(Affine, GroupPathTransforms) {
  using namespace testing;  // NOLINT: fixture builders
  const std::string outer_xfrm =
      R"(<a:xfrm><a:off x="1000" y="1000"/><a:ext cx="2000" cy="2000"/><a:chOff x="0" y="0"/><a:chExt cx="1000" cy="1000"/></a:xfrm>)";
  const std::string inner_xfrm =
      R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/><a:chOff x="0" y="0"/><a:chExt cx="50" cy="50"/></a:xfrm>)";
  const std::string zero_xfrm =
      R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="50"/></a:xfrm>)";
  // The outer group holds three groups: one with a shape inside, one without a transform and one
  // whose child width is zero.
  auto p = deck_with_trees({tree_group(2, tree_group(3, tree_sp(4), inner_xfrm) + tree_group(5, "") +
                                              tree_group(6, "", zero_xfrm),
                                       outer_xfrm)});
  ASSERT_TRUE(p) << p.error().message();
  auto tree = read_owner_shape_tree(*p, {PartOwnerType::kSlide, 0});
  ASSERT_TRUE(tree);
  // Refers into the tree, which must stay alive while the paths are resolved.
  const auto& shapes = (*tree)->children;

  // An empty path names no group, so nothing is applied.
  auto identity = group_path_transforms(shapes, {});
  ASSERT_TRUE(identity);
  expect_point(identity->apply({3, 4}), 3, 4);
  auto outer = group_path_transforms(shapes, {0});
  ASSERT_TRUE(outer);
  expect_point(outer->apply({500, 500}), 2000, 2000);
  // Innermost first: (10, 10) -> (20, 20) in the outer child space -> page.
  auto both = group_path_transforms(shapes, {0, 0});
  ASSERT_TRUE(both);
  expect_point(both->apply({10, 10}), 1040, 1040);
  // Refusals: a group without a transform, a zero child extent, a shape
  // that is no group, an index past the end.
  for (const IndexPath& path : {IndexPath{0, 1}, IndexPath{0, 2}, IndexPath{0, 0, 0}, IndexPath{3}}) {
    // Unlike the single group map above, which scales a zero child extent by 1, the path version
    // refuses it.
    EXPECT_FALSE(group_path_transforms(shapes, path)) << format_index_path(path);
  }
}

TEST(Affine, PairAndInverse) {
  Affine2D outer{2, 0, 0, 2, 10, 0};
  Affine2D inner{1, 0, 0, 1, 0, 5};
  // The second matrix of the pair is applied first: (1, 1) becomes (1, 6) and then (12, 12). The
  // other order would give (12, 7).
  expect_point(apply_affine_pair({outer, inner}, {1, 1}), 12, 12);
  Affine2D m{0, 1, -2, 0, 7, -3};  // rotation and scale with translation
  auto inv = invert_affine(m);
  ASSERT_TRUE(inv);
  // The point goes to (-15, 2) and has to come back, which also exercises the inverse translation.
  expect_point(inv->apply(m.apply({5, 11})), 5, 11);
  EXPECT_FALSE(invert_affine(Affine2D{1e-9, 0, 0, 1e-8, 0, 0}));  // determinant 1e-17
  // The linear part is the identity here, so the translation alone causes the refusal.
  EXPECT_FALSE(invert_affine(Affine2D{1, 0, 0, 1, std::numeric_limits<double>::infinity(), 0}));
  EXPECT_FALSE(invert_affine(Affine2D{1e200, 0, 0, 1e200, 0, 0}));  // determinant overflows
}

TEST(Affine, SetTransformFromPoints) {
  std::optional<dml::Transform2D> slot;
  // The frame starts at the smaller coordinates, 100.5 rounding to 101. The width is rounded from
  // the difference, 199.9 to 200; subtracting rounded ends would give 199. The start lies right of
  // the end, which sets the horizontal flip.
  ASSERT_TRUE(set_transform_from_points(slot, {300.4, 10}, {100.5, 20}));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->off, (dml::Point2D{101, 10}));
  EXPECT_EQ(slot->ext, (dml::Size2D{200, 10}));
  EXPECT_TRUE(slot->flip_h);
  EXPECT_FALSE(slot->flip_v);

  // An existing record keeps its child box and other attributes, loses its
  // rotation.
  dml::Transform2D kept = affine_xfrm(0, 0, 1, 1, 60000);
  kept.ch_off = dml::Point2D{5, 5};
  kept.attributes.push_back({"extra", "1"});
  std::optional<dml::Transform2D> existing = kept;
  ASSERT_TRUE(set_transform_from_points(existing, {0, 50}, {10, 0}));
  EXPECT_EQ(existing->rot, 0);
  EXPECT_EQ(existing->ch_off, (dml::Point2D{5, 5}));
  EXPECT_EQ(existing->attributes.size(), 1u);
  EXPECT_FALSE(existing->flip_h);
  // The start at y 50 lies below the end at y 0, which is stored as a vertical flip.
  EXPECT_TRUE(existing->flip_v);

  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Offsets and extents are 64-bit integers with a limit near 9.22e18, so 1e19 cannot be stored.
  const std::pair<PointF, PointF> refused[] = {
      {{inf, 0}, {0, 0}}, {{0, 0}, {0, nan}}, {{-1e19, 0}, {0, 0}}, {{0, 0}, {1e19, 0}},
      {{-5e18, 0}, {5e18, 0}},  // each end fits, the extent does not
  };
  for (const auto& [a, b] : refused) {
    std::optional<dml::Transform2D> before = kept;
    auto r = set_transform_from_points(before, a, b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "shape geometry failed: nonfinite or out of range EMU");
    // A refusal must leave the whole record as it was, not partly rewritten.
    EXPECT_EQ(before, kept);
  }
}

}  // namespace
}  // namespace quarn::core
