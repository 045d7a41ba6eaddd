/*
 * Computes where slides land on an export page and builds the items drawn there. The boxes of
 * handout_image_boxes are meant for handout_slide_items, which fits the slide with
 * slide_image_group and then draws the frame and number around the rectangle that call reports
 * back.
 */
#include "render/export_surface.hh"

#include <algorithm>
#include <cmath>
#include <utility>

#include "text/shaping_cache.hh"

namespace quarn::render {

// The smaller of the two ratios fits both sides. A 960 by 540 slide in a 480 by 480 box at (0, 0)
// gets scale 0.5, covers 480 by 270 and starts at y = 105.
SlideImage slide_image_group(const scene::RenderedPage& slide, const Box& box) {
  const double w = slide.width;
  const double h = slide.height;
  double s = std::min(box.width / w, box.height / h);
  if (std::isnan(s)) s = box.width / w;
  const double tx = box.x + (box.width - s * w) * 0.5;
  const double ty = box.y + (box.height - s * h) * 0.5;
  SlideImage image;
  scene::GroupItem& g = image.group;
  g.children.reserve(slide.items.size() + 2);
  // White goes first, so a slide with no background or a translucent one does not let the page
  // show through.
  g.children.emplace_back(scene::RectItem{0, 0, w, h, {1, 1, 1, 1}});
  if (slide.background) {
    scene::PathItem background;
    background.path = dml::rectangle_path(0, 0, w, h);
    background.fill = *slide.background;
    g.children.emplace_back(std::move(background));
  }
  g.children.insert(g.children.end(), slide.items.begin(), slide.items.end());
  // The clip is in slide units, like the children; the transform below maps both into the box.
  g.clip = dml::rectangle_path(0, 0, w, h);
  g.transform = {s, 0, 0, s, tx, ty};
  image.placed = {tx, ty, s * w, s * h};
  return image;
}

// Margins are 36 at the sides and 54 at top and bottom, with gaps of 18. On a 612 by 792 page with
// six cells, a cell is 261 by 216, and the box at index 3 (column 1, row 1) starts at (315, 288).
// Any count not listed gives one full cell.
std::vector<Box> handout_image_boxes(double page_width, double page_height, uint32_t per_page) {
  constexpr double kGap = 18;
  const double mw = std::max(page_width - 72, 1.0);
  const double mh = std::max(page_height - 108, 1.0);
  uint32_t columns = 1;
  uint32_t rows = 1;
  double fw = mw;
  double fh = mh;
  double image_width = mw;
  switch (per_page) {
    case 2: rows = 2; fh = (mh - kGap) / 2; break;
    // The image takes 46% of the width, which leaves the right side free for writing lines.
    case 3: rows = 3; fh = (mh - 2 * kGap) / 3; image_width = 0.46 * mw; break;
    case 4: columns = rows = 2; fw = (mw - kGap) / 2; fh = (mh - kGap) / 2; image_width = fw; break;
    case 6: columns = 2; rows = 3; fw = (mw - kGap) / 2; fh = (mh - 2 * kGap) / 3; image_width = fw; break;
    case 9: columns = rows = 3; fw = (mw - 2 * kGap) / 3; fh = (mh - 2 * kGap) / 3; image_width = fw; break;
    default: break;
  }
  std::vector<Box> boxes;
  boxes.reserve(size_t(columns) * rows);
  for (uint32_t i = 0; i < columns * rows; ++i) {
    const uint32_t col = i % columns;
    const uint32_t row = i / columns;
    // The 14 taken off the cell's height makes room for the slide number, whose baseline is 11
    // below the image.
    boxes.push_back({36 + col * (fw + kGap), 54 + row * (fh + kGap), image_width,
                     std::max(fh - 14, 1.0)});
  }
  return boxes;
}

// Adding a page for the remainder avoids the overflow that rounding up by addition could cause: 10
// slides at 4 per page give 3, and no slides give 0.
uint64_t handout_page_count(uint64_t slides, uint32_t per_page) {
  return slides / per_page + (slides % per_page != 0 ? 1 : 0);
}

std::expected<std::vector<scene::DisplayItem>, std::string> handout_slide_items(
    const scene::RenderedPage& slide, const Box& box, uint64_t number, bool ruled,
    double page_width, text::FontDatabase& fonts) {
  std::vector<scene::DisplayItem> items;
  SlideImage image = slide_image_group(slide, box);
  // Frame and number follow the placed image, not the box, because fitting can leave empty bands
  // inside the box.
  const double x0 = image.placed.x;
  const double y0 = image.placed.y;
  const double x1 = x0 + image.placed.width;
  const double y1 = y0 + image.placed.height;
  items.emplace_back(std::move(image.group));
  const dml::Rgba black{0, 0, 0, 1};
  auto segment = [&](double ax, double ay, double bx, double by, double width) {
    items.emplace_back(scene::LineSegmentItem{false, 0, 0, ax, ay, bx, by, width, black});
  };
  segment(x0, y0, x1, y0, 0.75);
  segment(x1, y0, x1, y1, 0.75);
  segment(x1, y1, x0, y1, 0.75);
  segment(x0, y1, x0, y0, 0.75);

  const std::string digits = std::to_string(number);
  auto face = text::face_for_text(fonts, "Carlito", false, false, digits);
  if (!face) {
    return std::unexpected("handout slide number font: " + face.error().display());
  }
  auto shaped = text::shape_cached(fonts, *face, digits, 9);
  if (!shaped) {
    return std::unexpected("handout slide number shaping: " + shaped.error().display());
  }
  scene::GlyphRunItem label;
  label.glyphs = std::move(shaped->glyphs);
  label.advances = std::move(shaped->advances);
  label.text = digits;
  label.x = x0;
  label.baseline = y1 + 11;
  label.size = 9;
  label.color = black;
  label.font = *face;
  items.emplace_back(std::move(label));

  if (ruled) {
    const double xs = box.x + box.width + 18;
    // No lines are drawn when the box leaves no room before the right margin. Otherwise five lines
    // cut the box height into six equal parts: a box at y = 54 of height 120 has them at 74, 94,
    // 114, 134 and 154.
    if (xs < page_width - 36) {
      for (int i = 1; i <= 5; ++i) {
        const double y = box.y + i * box.height / 6;
        segment(xs, y, page_width - 36, y, 0.5);
      }
    }
  }
  return items;
}

// Passing the same set to several calls keeps a text from being added again by a later one.
void append_new_diagnostics(std::vector<std::string>& diagnostics, std::set<std::string>& seen,
                            const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (seen.insert(text).second) diagnostics.push_back(text);
  }
}

}  // namespace quarn::render
