/*
 * Checks adding a text box to a slide and fitting the frames of the groups around it again. The
 * append tests call append_shape_to_slide on a presentation and look at the returned path, the
 * slide XML or the error text. The refit tests take a tree from a ShapeTreeSession and call
 * insert_shape_at_group_path, which edits that tree in place, so frames are read back through the
 * same pointer without a store().
 */
#include "core/shape_insert.hh"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/limits.hh"
#include "core/shape_authoring.hh"
#include "opc/package.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

Presentation shape_insert_deck(const std::string& tree) {
  auto p = deck_with_trees({tree});
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

pml::ShapeElement box(uint32_t id, int64_t x, int64_t y, int64_t cx, int64_t cy) {
  auto shape = add_textbox_shape(id, x, y, cx, cy);
  EXPECT_TRUE(shape) << shape.error().message();
  return pml::ShapeElement{std::move(*shape)};
}

// The page position of a member's corners: the group's child map after the
// member's own frame.
std::vector<PointF> page_corners(const pml::GroupShape& group, const pml::ShapeElement& member) {
  // Precondition: the member has a transform with an ext, and the group has a frame. Unrotated
  // example: a group at 1000, 1000 sized 200 x 200 over a 100 x 100 child space takes the member
  // corner (100, 100) to (1200, 1200).
  const dml::Transform2D& own = *shape_xfrm(member);
  Affine2D map = group_child_transform(*group.group_properties.xfrm).compose(*shape_transform(own));
  const double w = static_cast<double>(own.ext->cx), h = static_cast<double>(own.ext->cy);
  return {map.apply({0, 0}), map.apply({w, 0}), map.apply({0, h}), map.apply({w, h})};
}

TEST(ShapeInsert, AppendKeepsTrailingExtensionListLastAndTakesTheFreeId) {
  // Ids 2, 3 and 5 are taken: the new box is 4.
  Presentation p = shape_insert_deck(preset_sp(2, xfrm(0, 0, 10, 10)) + tree_sp(3) + tree_sp(5) +
                        "<p:extLst><p:ext uri=\"{X}\"/></p:extLst>");
  auto at = append_shape_to_slide(p, 0, 10, 20, 30, 40);
  ASSERT_TRUE(at) << at.error().message();
  // Id and position are separate: the box gets id 4 but is the fourth child, index 3. The
  // extension list does not count as a child.
  EXPECT_EQ(at->path, IndexPath{3});
  auto bytes = opc::part_bytes(p.package, "/ppt/slides/slide1.xml");
  ASSERT_TRUE(bytes);
  std::string_view xml = *bytes;
  const size_t box_at = xml.find("name=\"TextBox 4\"");
  ASSERT_NE(box_at, std::string_view::npos);
  EXPECT_LT(box_at, xml.find("<p:extLst>"));
  EXPECT_NE(xml.find("txBox=\"1\""), std::string_view::npos);
}

TEST(ShapeInsert, NewShapesStayInsideTheCoordinateRange) {
  struct Case {
    int64_t x, y, cx, cy;
    std::string message;
  };
  const Case cases[] = {
      {kMinPosition - 1, 0, 1, 1,
       "append shape failed: left must be between -27273042329600 and 27273042316900 EMU, got -27273042329601"},
      {0, kMaxCoordinate + 1, 1, 1,
       "append shape failed: top must be between -27273042329600 and 27273042316900 EMU, got 27273042316901"},
      {0, 0, -1, 1, "append shape failed: width must be between 0 and 27273042316900 EMU, got -1"},
      {0, 0, 1, kMaxCoordinate + 1,
       "append shape failed: height must be between 0 and 27273042316900 EMU, got 27273042316901"},
  };
  for (const Case& c : cases) {
    Presentation p = shape_insert_deck(tree_sp(2));
    const auto before = p.slides[0].slide.model;
    auto at = append_shape_to_slide(p, 0, c.x, c.y, c.cx, c.cy);
    ASSERT_FALSE(at);
    EXPECT_EQ(at.error().message(), c.message);
    EXPECT_EQ(p.slides[0].slide.model, before);  // nothing changed
  }
  Presentation p = shape_insert_deck(tree_sp(2));
  // The limits themselves are accepted, and so is a width of 0. Each value is checked by itself:
  // top plus height comes to 54546084633800 here, twice the upper limit, and still passes.
  EXPECT_TRUE(append_shape_to_slide(p, 0, kMinPosition, kMaxCoordinate, 0, kMaxCoordinate));
}

struct RefitCase {
  const char* name;
  std::string group;                     // the group's a:xfrm
  std::vector<std::array<int64_t, 4>> members;
  std::array<int64_t, 4> added;
  // Expected frame: off, ext, chOff, chExt.
  std::array<int64_t, 8> frame;
};

TEST(ShapeInsert, RefitFramesTheMembersAgain) {
  // The new child bounds are the union of the member boxes, and ext is that size times the old ext
  // / chExt ratio. In the scaled case x runs from 0 to 150 and the ratio is 200 / 100, so the
  // width is 300. A child width of 0 gives no ratio: width 40 stays 40 while height 100 still
  // doubles to 200.
  const RefitCase cases[] = {
      // No frame yet: the new member's box becomes the whole frame.
      {"empty group", "", {}, {50, 60, 10, 20}, {50, 60, 10, 20, 50, 60, 10, 20}},
      // Child space equal to the frame: shifted, not scaled.
      {"unscaled", group_xfrm(100, 100, 100, 100, 100, 100, 100, 100), {{100, 100, 100, 100}},
       {300, 100, 50, 50}, {100, 100, 250, 100, 100, 100, 250, 100}},
      // Scaled by 2 on both axes.
      {"scaled", group_xfrm(0, 0, 200, 200, 0, 0, 100, 100), {{0, 0, 100, 100}},
       {100, 0, 50, 100}, {0, 0, 300, 200, 0, 0, 150, 100}},
      // A zero child width is not scaled on x.
      {"zero child width", group_xfrm(0, 0, 200, 200, 0, 0, 0, 100), {{0, 0, 0, 100}},
       {0, 0, 40, 100}, {0, 0, 40, 200, 0, 0, 40, 100}},
  };
  for (const RefitCase& c : cases) {
    std::string inner;
    uint32_t id = 10;
    for (const auto& m : c.members) inner += preset_sp(static_cast<int>(id++), xfrm(m[0], m[1], m[2], m[3]));
    Presentation p = shape_insert_deck(tree_group(2, inner, c.group));
    ShapeTreeSession session(p);
    pml::GroupShape* tree = *session.tree(kSlide0);
    // The path names the group that receives the box, not the box itself. The added frame is in
    // that group's child units.
    insert_shape_at_group_path(*tree, {0}, box(50, c.added[0], c.added[1], c.added[2], c.added[3]));
    const dml::Transform2D& f = *tree->children[0].group()->group_properties.xfrm;
    EXPECT_EQ((std::array<int64_t, 8>{f.off->x, f.off->y, f.ext->cx, f.ext->cy, f.ch_off->x, f.ch_off->y,
                                      f.ch_ext->cx, f.ch_ext->cy}),
              c.frame)
        << c.name;
  }
}

// A group turns and flips about the centre of its frame, and the refit moves that centre: the
// child bounds grow from 0..100 on both axes to 0..350 by -200..100. The new offset must make up
// for this, or the old member would jump. Offsets are whole numbers, so a turn of 30 degrees
// (1800000 / 60000) leaves a rounding error, which the limit of 1 allows for.
TEST(ShapeInsert, RotatedAndFlippedGroupsKeepTheirMembersOnThePage) {
  for (std::string_view attrs : {"rot=\"5400000\"", "flipH=\"1\"", "rot=\"1800000\" flipV=\"1\""}) {
    Presentation p = shape_insert_deck(tree_group(
        2, preset_sp(3, xfrm(0, 0, 100, 100)),
        group_xfrm(1000, 1000, 200, 200, 0, 0, 100, 100, attrs)));
    ShapeTreeSession session(p);
    pml::GroupShape* tree = *session.tree(kSlide0);
    pml::GroupShape& group = *tree->children[0].group();
    const std::vector<PointF> before = page_corners(group, group.children[0]);
    insert_shape_at_group_path(*tree, {0}, box(9, 300, -200, 50, 50));
    const std::vector<PointF> after = page_corners(group, group.children[0]);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_LE(std::hypot(after[i].x - before[i].x, after[i].y - before[i].y), 1.0) << attrs << " corner " << i;
    }
    EXPECT_EQ(group.children.size(), 2u);
  }
}

TEST(ShapeInsert, NestedGroupsRefitInsideOut) {
  Presentation p = shape_insert_deck(tree_group(
      2, tree_group(3, preset_sp(4, xfrm(100, 100, 100, 100)), group_xfrm(100, 100, 100, 100, 100, 100, 100, 100)),
      group_xfrm(0, 0, 1000, 1000, 0, 0, 1000, 1000)));
  ShapeTreeSession session(p);
  pml::GroupShape* tree = *session.tree(kSlide0);
  // The inner bounds become 100..600. The outer group then fits that frame and shrinks from 1000
  // to 500; refitted first, it would have seen the old inner frame and come out 100 wide.
  insert_shape_at_group_path(*tree, {0, 0}, box(9, 500, 500, 100, 100));
  const pml::GroupShape& outer = *tree->children[0].group();
  const dml::Transform2D& inner = *outer.children[0].group()->group_properties.xfrm;
  EXPECT_EQ(*inner.ext, (dml::Size2D{500, 500}));
  // The outer group saw the inner group's new frame.
  const dml::Transform2D& f = *outer.group_properties.xfrm;
  EXPECT_EQ(*f.off, (dml::Point2D{100, 100}));
  EXPECT_EQ(*f.ext, (dml::Size2D{500, 500}));
  EXPECT_EQ(*f.ch_ext, (dml::Size2D{500, 500}));
}

}  // namespace
}  // namespace quarn::core
