/*
 * Checks the display list: how a walk hands out leaf items with their composed transforms, where
 * the group depth limit is reported, and what copies share. Small builders make rectangles and
 * nested groups, and the rectangle's x serves as its identity in the results. The walk tests
 * compare both the order of visits and the matrix at each visit. The copy tests cover two kinds of
 * sharing: picture bytes stay shared between copied items, while a page is copied only when a
 * second holder exists at the time of an update.
 */
#include "scene/display_list.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::scene {
namespace {

RectItem rect(double x) { return RectItem{x, 0, 1, 1, {}}; }

GroupItem group(ItemTransform m, std::vector<DisplayItem> children) {
  GroupItem g;
  g.transform = m;
  g.children = std::move(children);
  return g;
}

struct Visit {
  double rect_x;
  ItemTransform transform;
};

std::vector<Visit> walk(const std::vector<DisplayItem>& items) {
  std::vector<Visit> out;
  // std::get throws if the callback is given anything but a rectangle, so a walk that reported a
  // group or a list itself would fail here as well.
  walk_display_items(items, ItemTransform{}, [&](const DisplayItem& item, const ItemTransform& m) {
    out.push_back({std::get<RectItem>(item).x, m});
  });
  return out;
}

TEST(DisplayWalk, ComposesTransformsInListOrder) {
  const ItemTransform move{1, 0, 0, 1, 10, 20};
  const ItemTransform scale{2, 0, 0, 2, 0, 0};
  struct Case {
    const char* name;
    std::vector<DisplayItem> items;
    std::vector<Visit> expected;
  };
  // Parent and child do not commute. A move by (10, 20) inside a scale by 2 ends at (20, 40),
  // because the scale also acts on the child's offset; a scale inside the move keeps (10, 20).
  const Case cases[] = {
      {"moved inside scaled", {group(scale, {group(move, {rect(1)})})}, {{1, {2, 0, 0, 2, 20, 40}}}},
      {"list inside group keeps the group's", {group(move, {ItemList{{rect(1)}, 7}})},
       {{1, move}}},
      {"empty group is skipped", {group(move, {}), rect(2)}, {{2, {}}}},
      {"children before the next sibling",
       {rect(1), group(move, {rect(2), group(scale, {rect(3)})}), rect(4)},
       {{1, {}}, {2, move}, {3, {2, 0, 0, 2, 10, 20}}, {4, {}}}},
  };
  for (const Case& c : cases) {
    const auto got = walk(c.items);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rect_x, c.expected[i].rect_x) << c.name << " " << i;
      EXPECT_EQ(got[i].transform, c.expected[i].transform) << c.name << " " << i;
    }
  }
}

// Builds from the innermost group outwards, so levels counts the groups on the deepest path, and 1
// skips the loop. With through_list, 40 levels put 20 groups below the list and leave 20 above it,
// fewer than the limit of 32.
GroupItem nested(int levels, bool through_list = false) {
  GroupItem inner;
  inner.children.push_back(rect(0));
  for (int i = 1; i < levels; ++i) {
    GroupItem outer;
    if (through_list && i == levels / 2) {
      outer.children.push_back(ItemList{{std::move(inner)}, 0});
    } else {
      // The rectangle stands before the group, so the depth search has to go past a leaf to find
      // the deeper path.
      outer.children.push_back(rect(0));
      outer.children.push_back(std::move(inner));
    }
    inner = std::move(outer);
  }
  return inner;
}

TEST(DisplayWalk, GroupDepthLimit) {
  struct Case {
    int levels;
    bool through_list;
    std::optional<uint64_t> expected;
  };
  // The result is the first level past the limit, not the full depth: 33 and 40 levels both give
  // 33, and exactly 32 gives nothing.
  const Case cases[] = {
      {1, false, std::nullopt},
      {32, false, std::nullopt},
      {33, false, 33},
      {40, false, 33},
      // Lists are not entered, so what lies below one is not counted.
      {40, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(group_depth_beyond(nested(c.levels, c.through_list), 32), c.expected)
        << c.levels << (c.through_list ? " through a list" : "");
  }
}

TEST(DisplayItems, TagsAndDeepCopies) {
  const std::pair<DisplayItem, DisplayTag> tags[] = {
      {GlyphRunItem{}, DisplayTag::GlyphRun}, {ShapedRunItem{}, DisplayTag::ShapedRun},
      {LineSegmentItem{}, DisplayTag::LineSegment}, {RectItem{}, DisplayTag::Rect},
      {ImageItem{}, DisplayTag::Image}, {LinkAreaItem{}, DisplayTag::LinkArea},
      {PathItem{}, DisplayTag::Path}, {GroupItem{}, DisplayTag::Group},
      {ItemList{}, DisplayTag::List},
  };
  for (const auto& [item, tag] : tags) EXPECT_EQ(item.tag(), tag);

  ImageItem image;
  image.bytes = pml::SharedBytes(std::string(1000, 'x'));
  DisplayItem original = group(ItemTransform{}, {image, group(ItemTransform{}, {rect(5)})});
  DisplayItem copy = original;
  auto& copied_group = std::get<GroupItem>(std::get<GroupItem>(copy).children[1]);
  std::get<RectItem>(copied_group.children[0]).x = 6;
  EXPECT_NE(copy, original);
  const auto& kept = std::get<GroupItem>(std::get<GroupItem>(original).children[1]);
  EXPECT_EQ(std::get<RectItem>(kept.children[0]).x, 5);
  // The picture's bytes are shared by the copy, never duplicated.
  const auto& a = std::get<ImageItem>(std::get<GroupItem>(original).children[0]);
  const auto& b = std::get<ImageItem>(std::get<GroupItem>(copy).children[0]);
  // The buffer addresses are compared because equal contents would also hold for a duplicate.
  EXPECT_EQ(a.bytes.buffer().get(), b.bytes.buffer().get());
}

TEST(RenderedPages, UpdateCopiesOnlyShared) {
  SharedPage page = std::make_shared<RenderedPage>();
  page->items.push_back(rect(1));
  // A raw pointer is used on purpose: a second SharedPage would make the page shared and force the
  // copy that this step rules out.
  RenderedPage* before = page.get();
  page_for_update(page).width = 10;
  EXPECT_EQ(page.get(), before);  // sole holder: changed in place

  SharedPage other = page;
  page_for_update(page).items.push_back(rect(2));
  EXPECT_NE(page.get(), other.get());
  EXPECT_EQ(other->items.size(), 1u);
  EXPECT_EQ(page->items.size(), 2u);
  // The width set before the split is still there, so the new page starts from the old page's
  // contents.
  EXPECT_EQ(page->width, 10);
}

}  // namespace
}  // namespace quarn::scene
