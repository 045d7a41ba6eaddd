// Paints: the grid pattern's invariants, gradients of one stop, and copies
// that own their lists.
#include <gtest/gtest.h>

#include <cmath>

#include "dml/paint.hh"
#include "dml/path_scene.hh"

namespace quarn::dml {
namespace {

// The grid is bounded at 256 by 256, which is 65536 cells; 256 by 257 is refused although its
// 65792 cells match the count. Sizes must be finite and above zero, and a channel just over 1 is
// already too much, while -0.0 passes as 0.
TEST(Paint, GridPatternInvariants) {
  auto cells = [](size_t n) { return std::vector<Rgba>(n, Rgba{0.5, 0.5, 0.5, 1}); };
  struct Case {
    const char* name;
    double x, y, w, h;
    uint16_t columns, rows;
    std::vector<Rgba> cells;
    bool accepted;
  } cases[] = {
      {"256 by 256", 0, 0, 8, 8, 256, 256, cells(65536), true},
      {"256 by 257", 0, 0, 8, 8, 256, 257, cells(65792), false},
      {"count mismatch", 0, 0, 8, 8, 8, 8, cells(63), false},
      {"no columns", 0, 0, 8, 8, 0, 8, {}, false},
      {"zero width", 0, 0, 0, 8, 1, 1, cells(1), false},
      {"NaN x", NAN, 0, 8, 8, 1, 1, cells(1), false},
      {"infinite height", 0, 0, 8, INFINITY, 1, 1, cells(1), false},
      {"alpha above 1", 0, 0, 8, 8, 1, 1, {Rgba{0, 0, 0, 1.0000001}}, false},
      {"negative zero", 0, 0, 8, 8, 1, 1, {Rgba{-0.0, 0, 0, 1}}, true},
  };
  for (const Case& c : cases) {
    auto paint = pattern_grid_paint(c.x, c.y, c.w, c.h, c.columns, c.rows, c.cells);
    EXPECT_EQ(paint.has_value(), c.accepted) << c.name;
    if (paint) {
      // Pins the place of the grid pattern among the alternatives of Paint, so reordering them
      // fails here.
      EXPECT_EQ(paint->index(), 3u);
      EXPECT_EQ(std::get<GridPatternPaint>(*paint).cells.size(), c.cells.size());
    }
  }
}

TEST(Paint, LinearGradients) {
  // With a single stop there is nothing to blend, so the result is a solid paint of that colour
  // and the offset 0.3 plays no part.
  Paint one = linear_gradient_paint(0, 0, 1, 1, {PaintStop{Rgba{1, 0, 0, 1}, 0.3}});
  ASSERT_TRUE(std::holds_alternative<SolidPaint>(one));
  EXPECT_EQ(std::get<SolidPaint>(one).color, (Rgba{1, 0, 0, 1}));
  // No stops at all stays a gradient with an empty list, so code that draws one has to cope with
  // that.
  Paint none = linear_gradient_paint(0, 0, 1, 1, {});
  ASSERT_TRUE(std::holds_alternative<LinearGradientPaint>(none));
  EXPECT_TRUE(std::get<LinearGradientPaint>(none).stops.empty());
  EXPECT_TRUE(std::get<LinearGradientPaint>(none).extend_start);
  EXPECT_TRUE(std::get<LinearGradientPaint>(none).extend_end);
}

TEST(Paint, CopiesOwnTheirStops) {
  auto original = std::make_unique<Paint>(linear_gradient_paint(
      0, 0, 10, 0, {PaintStop{Rgba{1, 0, 0, 1}, 0}, PaintStop{Rgba{0, 0, 1, 1}, 1}}));
  Paint copy = clone_paint(*original);
  // The original is destroyed before the copy is read, so a copy that merely pointed at its stops
  // would be left dangling.
  original.reset();
  const auto& stops = std::get<LinearGradientPaint>(copy).stops;
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1].color, (Rgba{0, 0, 1, 1}));
}

TEST(Paint, RectanglePath) {
  ScenePath path = rectangle_path(10, 20, 30, 40);
  ASSERT_EQ(path.segments.size(), 5u);
  EXPECT_EQ(path.segments[0], ScenePathSegment::move_to({10, 20}));
  // The arguments are x, y, width and height: the right edge is 10 + 30 = 40 and the bottom edge
  // 20 + 40 = 60.
  EXPECT_EQ(path.segments[1], ScenePathSegment::line_to({40, 20}));
  EXPECT_EQ(path.segments[2], ScenePathSegment::line_to({40, 60}));
  EXPECT_EQ(path.segments[3], ScenePathSegment::line_to({10, 60}));
  EXPECT_EQ(path.segments[4], ScenePathSegment::close());
  EXPECT_EQ(path.fill_rule, FillRule::NonZero);
}

}  // namespace
}  // namespace quarn::dml
