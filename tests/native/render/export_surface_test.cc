// Slides placed on notes and handout pages: scale and centring, the
// handout grid, frames, numbers and writing lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/export_surface.hh"

namespace quarn::render {
namespace {

// The lone rectangle has unusual coordinates so that tests can tell the slide's own content from
// the layers put under it.
scene::RenderedPage slide(double w = 960, double h = 540) {
  scene::RenderedPage page;
  page.width = w;
  page.height = h;
  page.items.push_back(scene::RectItem{1, 2, 3, 4, {}});
  return page;
}

TEST(ExportSurface, SlideImageScaledAndCentred) {
  struct Case {
    Box box;
    double scale;
    double tx, ty;
  };
  // The smaller ratio scales both axes. For the 225 x 178 box that is 225/960 = 0.234375, not
  // 178/540; the picture is then 126.5625 high and half the spare 51.4375, 25.71875, lies above
  // it.
  const Case cases[] = {
      {{10, 20, 432, 243}, 0.45, 10, 20},
      {{10, 20, 432, 300}, 0.45, 10, 20 + 28.5},
      {{0, 0, 225, 178}, 0.234375, 0, 25.71875},
  };
  for (const Case& c : cases) {
    const SlideImage image = slide_image_group(slide(), c.box);
    EXPECT_DOUBLE_EQ(image.group.transform.sx, c.scale);
    EXPECT_DOUBLE_EQ(image.group.transform.sy, c.scale);
    EXPECT_DOUBLE_EQ(image.placed.x, c.tx);
    EXPECT_DOUBLE_EQ(image.placed.y, c.ty);
    EXPECT_DOUBLE_EQ(image.placed.width, 960 * c.scale);
    // The clip is in slide units, before scaling, so it does not vary with the box.
    EXPECT_EQ(image.group.clip, dml::rectangle_path(0, 0, 960, 540));
  }
  scene::RenderedPage red = slide();
  red.background = dml::SolidPaint{{1, 0, 0, 1}};
  const SlideImage image = slide_image_group(red, {0, 0, 100, 100});
  ASSERT_EQ(image.group.children.size(), 3u);
  // An opaque white sheet lies under the page's own background, and the items come last.
  EXPECT_EQ(image.group.children[0], scene::DisplayItem(scene::RectItem{0, 0, 960, 540, {1, 1, 1, 1}}));
  EXPECT_EQ(std::get<scene::PathItem>(image.group.children[1]).fill, red.background);
  EXPECT_EQ(image.group.children[2], red.items[0]);
}

TEST(ExportSurface, HandoutGrid) {
  // Side margins of 36 leave 468 of 540, so two columns with an 18 pt gap get (468 - 18) / 2 =
  // 225. Three rows share 598 with two gaps of 32: (598 - 64) / 3 = 178.
  const std::vector<Box> six = handout_image_boxes(540, 720, 6);
  const std::vector<Box> expected{{36, 54, 225, 178},  {279, 54, 225, 178},
                                  {36, 264, 225, 178}, {279, 264, 225, 178},
                                  {36, 474, 225, 178}, {279, 474, 225, 178}};
  EXPECT_EQ(six, expected);
  struct Case {
    uint32_t per_page;
    size_t cells;
    Box first;
  };
  const Case cases[] = {
      {1, 1, {36, 54, 468, 598}},
      {2, 2, {36, 54, 468, 283}},
      {3, 3, {36, 54, 0.46 * 468, 178}},
      {4, 4, {36, 54, 225, 283}},
      {9, 9, {36, 54, 144, 178}},
  };
  for (const Case& c : cases) {
    const auto boxes = handout_image_boxes(540, 720, c.per_page);
    ASSERT_EQ(boxes.size(), c.cells) << c.per_page;
    EXPECT_DOUBLE_EQ(boxes[0].width, c.first.width) << c.per_page;
    EXPECT_DOUBLE_EQ(boxes[0].height, c.first.height) << c.per_page;
  }
  // The margins alone exceed this page (50 - 72 = -22), so each side is held at 1 rather than
  // going negative.
  EXPECT_EQ(handout_image_boxes(50, 50, 1), (std::vector<Box>{{36, 54, 1, 1}}));
  // A part-filled page counts as a whole one, and no slides need no page.
  for (const auto& [slides, per_page, pages] :
       {std::tuple{7u, 6u, 2u}, std::tuple{6u, 6u, 1u}, std::tuple{0u, 6u, 0u},
        std::tuple{10u, 9u, 2u}, std::tuple{3u, 1u, 3u}}) {
    EXPECT_EQ(handout_page_count(slides, per_page), pages) << slides << " " << per_page;
  }
}

TEST(ExportSurface, HandoutCellItems) {
  text::FontDatabase fonts;
  const Box box{36, 54, 225, 178};
  auto items = handout_slide_items(slide(), box, 7, false, 540, fonts);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 6u);  // image, four frame lines, number
  const auto& number = std::get<scene::GlyphRunItem>(items->back());
  EXPECT_EQ(number.text, "7");
  // The picture ends 25.71875 + 126.5625 = 152.28125 below the box's top and the baseline is 11 pt
  // lower, so the number follows the picture, not the cell's bottom.
  EXPECT_DOUBLE_EQ(number.baseline, 54 + 163.28125);
  EXPECT_DOUBLE_EQ(number.x, 36);
  EXPECT_EQ(number.size, 9);
  const auto& top = std::get<scene::LineSegmentItem>((*items)[1]);
  EXPECT_DOUBLE_EQ(top.y0, 54 + 25.71875);
  EXPECT_DOUBLE_EQ(top.x1, 36 + 225);
  EXPECT_EQ(top.thickness, 0.75);

  const Box narrow = handout_image_boxes(540, 720, 3)[1];
  auto ruled = handout_slide_items(slide(), narrow, 2, true, 540, fonts);
  ASSERT_TRUE(ruled);
  ASSERT_EQ(ruled->size(), 11u);
  // Writing lines follow the six usual items. Five of them cut the box's height into six parts,
  // 178 / 6 or about 29.67 apart, and end at the right margin, 540 - 36 = 504.
  for (size_t i = 0; i < 5; ++i) {
    const auto& line = std::get<scene::LineSegmentItem>((*ruled)[6 + i]);
    EXPECT_DOUBLE_EQ(line.x0, 36 + 0.46 * 468 + 18);
    EXPECT_DOUBLE_EQ(line.x1, 504);
    EXPECT_DOUBLE_EQ(line.y0, narrow.y + double(i + 1) * narrow.height / 6);
    EXPECT_EQ(line.thickness, 0.5);
  }
}

TEST(ExportSurface, NewDiagnosticsOnce) {
  std::vector<std::string> diagnostics{"a"};
  std::set<std::string> seen{"a"};
  // "b" repeats within one list and "c" across two calls, so `seen` has to grow during a call and
  // carry over to the next.
  append_new_diagnostics(diagnostics, seen, {"a", "b", "c", "b"});
  append_new_diagnostics(diagnostics, seen, {"c", "d"});
  EXPECT_EQ(diagnostics, (std::vector<std::string>{"a", "b", "c", "d"}));
}

}  // namespace
}  // namespace quarn::render
