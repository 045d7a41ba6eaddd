/*
 * Checks aligning and distributing shapes by rereading their stored offsets after each edit, then
 * the refusals, the connector that follows a moved shape, and the rounding and matrix helpers.
 * Each deck test joins markup from the fixture builders, turns it into a presentation, aims a
 * target at one child list and runs a single edit on it. Selections are zero-based positions in
 * that list, while results are read by shape id, so position 0 is usually id 2.
 */
#include "core/arrange.hh"

#include <gtest/gtest.h>

#include <cmath>

#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

// A failed build is recorded without stopping the test, since a fatal assertion cannot be used in
// a function that returns a value.
Presentation arrange_deck(const std::string& tree) {
  auto p = deck_with_trees({tree});
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

// The empty path means the slide's own child list; the target keeps a pointer, so p must outlive
// it.
GroupTarget top(Presentation& p) { return GroupTarget{kSlide0, {}, &p}; }

std::vector<int64_t> lefts(const Presentation& p, std::initializer_list<uint32_t> ids) {
  std::vector<int64_t> out;
  auto tree = slide_tree(p);
  for (uint32_t id : ids) out.push_back(xfrm_of(*tree, id)->off->x);
  return out;
}

TEST(Arrange, DistributeEqualisesGapsBetweenTheOuterShapes) {
  // The span is 0..1100 and the widths take 300, so two gaps share 800. The middle shape lands at
  // 100 + 400 = 500.
  Presentation p = arrange_deck(preset_sp(2, xfrm(1000, 0, 100, 10)) + preset_sp(3, xfrm(0, 0, 100, 10)) +
                        preset_sp(4, xfrm(100, 0, 100, 10)));
  ASSERT_TRUE(distribute_shapes(top(p), {0, 1, 2}, Direction::kHorizontal, Reference::kSelection));
  EXPECT_EQ(lefts(p, {3, 4, 2}), (std::vector<int64_t>{0, 500, 1000}));
  // Equal leading edges keep ascending index: 3 before 4.
  Presentation q = arrange_deck(preset_sp(2, xfrm(0, 0, 100, 10)) + preset_sp(3, xfrm(0, 0, 100, 10)) +
                        preset_sp(4, xfrm(900, 0, 100, 10)));
  // The reversed selection shows that the tie at 0 is not settled by selection order: id 2 stays
  // and id 3 moves to 100 + 350 = 450.
  ASSERT_TRUE(distribute_shapes(top(q), {2, 1, 0}, Direction::kHorizontal, Reference::kSelection));
  EXPECT_EQ(lefts(q, {2, 3, 4}), (std::vector<int64_t>{0, 450, 900}));
}

TEST(Arrange, AlignUsesRotatedBoxesAndGroupScale) {
  // A quarter-turned 200 x 100 box spans x 50..150 on the page.
  Presentation p = arrange_deck(preset_sp(2, xfrm(0, 0, 200, 100, "rot=\"5400000\"")) + preset_sp(3, xfrm(500, 0, 10, 10)));
  // The common left edge is 50, not 0. With unrotated boxes shape 3 would go to 0.
  ASSERT_TRUE(align_shapes(top(p), {0, 1}, AlignKind::kLeft, Reference::kSelection));
  EXPECT_EQ(lefts(p, {2, 3}), (std::vector<int64_t>{0, 50}));
  // Inside a group scaling by 2, a slide-space move of 1000 is 500 stored.
  Presentation q = arrange_deck(tree_group(5, preset_sp(2, xfrm(0, 0, 10, 10)) + preset_sp(3, xfrm(500, 0, 10, 10)),
                                   group_xfrm(0, 0, 2000, 2000, 0, 0, 1000, 1000)));
  GroupTarget inner{kSlide0, {0}, &q};
  ASSERT_TRUE(align_shapes(inner, {0, 1}, AlignKind::kRight, Reference::kSelection));
  EXPECT_EQ(lefts(q, {2, 3}), (std::vector<int64_t>{500, 500}));
  // One shape against the slide: to its right edge.
  Presentation r = arrange_deck(preset_sp(2, xfrm(0, 0, 100, 10)));
  // The slide reference accepts a single shape, which the selection reference refuses.
  ASSERT_TRUE(align_shapes(top(r), {0}, AlignKind::kRight, Reference::kSlide));
  const int64_t width = r.presentation_part.get().slide_size->cx;
  EXPECT_EQ(lefts(r, {2}), (std::vector<int64_t>{width - 100}));
}

TEST(Arrange, SelectionRefusals) {
  struct Case {
    std::vector<uint64_t> selection;
    bool distribute;
    std::string message;
  };
  // In the first case index 2 also lacks geometry, yet the repeat is what gets reported.
  const Case cases[] = {
      {{2, 0, 2}, false, "align shapes failed: shape index 2 is given twice"},
      {{0, 7}, false, "align shapes failed: shape index 7 is out of range for 3 shapes"},
      {{}, false, "align shapes failed: no shapes were given"},
      {{1}, false, "align shapes failed: too few selected shapes: selection reference requires at least 2, got 1"},
      {{0, 1}, true,
       "distribute shapes failed: too few selected shapes: selection reference requires at least 3, got 2"},
      {{0, 2}, false, "align shapes failed: shape 2 has no position and size"},
  };
  for (const Case& c : cases) {
    Presentation p = arrange_deck(preset_sp(2, xfrm(0, 0, 1, 1)) + preset_sp(3, xfrm(5, 0, 1, 1)) + tree_sp(4));
    const auto before = p.slides[0].slide.model;
    auto done = c.distribute ? distribute_shapes(top(p), c.selection, Direction::kVertical, Reference::kSelection)
                             : align_shapes(top(p), c.selection, AlignKind::kTop, Reference::kSelection);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
    // A refusal must leave no partly applied move behind.
    EXPECT_EQ(p.slides[0].slide.model, before);
  }
}

TEST(Arrange, ConnectorEndpointsAndGlueFollowAnAlign) {
  Presentation p = arrange_deck(preset_sp(2, xfrm(100, 200, 400, 200)) + preset_sp(3, xfrm(0, 0, 10, 10)) +
                        connector(9, xfrm(0, 0, 500, 300, "flipH=\"1\""), glue("endCxn", 2, 3)));
  auto tree = slide_tree(p);
  const pml::ShapeElement& cxn = *by_id(*tree, 9);
  // flipH: the begin point is at the right edge.
  EXPECT_EQ(*connector_endpoint_point(cxn, ConnectorEnd::kBegin), (EmuPoint{500, 0}));
  EXPECT_EQ(*connector_endpoint_point(cxn, ConnectorEnd::kEnd), (EmuPoint{0, 300}));
  EXPECT_EQ(connector_endpoint_point(*by_id(*tree, 2), ConnectorEnd::kEnd).error().message(),
            "read connector endpoint is not supported for Shape");
  // The connector is not selected; its glue pulls it along. Its stored end (0, 300) was off the
  // site at (500, 300), so the new end comes from the site, not from shifting the old point by
  // 200.
  ASSERT_TRUE(align_shapes(top(p), {0, 1}, AlignKind::kTop, Reference::kSelection));
  // Rect 2 moved up by 200; its site 3 is now (500, 100), the begin stays.
  auto moved = slide_tree(p);
  EXPECT_EQ(*connector_endpoint_point(*by_id(*moved, 9), ConnectorEnd::kEnd), (EmuPoint{500, 100}));
  EXPECT_EQ(*connector_endpoint_point(*by_id(*moved, 9), ConnectorEnd::kBegin), (EmuPoint{500, 0}));
}

TEST(Arrange, RoundingAndComposition) {
  // Halves go away from zero; rounding to even would give 2 and -2.
  EXPECT_EQ(*round_to_emu(2.5), 3);
  EXPECT_EQ(*round_to_emu(-2.5), -3);
  // 1e19 is finite but above the int64 maximum of about 9.22e18.
  EXPECT_EQ(round_to_emu(1e19).error().message(), "shape geometry failed: nonfinite or out of range EMU");
  EXPECT_FALSE(round_to_emu(std::nan("")));
  const Affine2D scale{2, 0, 0, 2, 0, 0};
  const Affine2D shift{1, 0, 0, 1, 10, 0};
  // Scale first, then shift.
  PointF q = compose_affine(scale, shift).apply({1, 1});
  EXPECT_DOUBLE_EQ(q.x, 12);
  EXPECT_DOUBLE_EQ(q.y, 2);
}

}  // namespace
}  // namespace quarn::core
