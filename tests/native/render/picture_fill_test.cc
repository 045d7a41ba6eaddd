// Picture fills: stretch with crop and fill rectangle, tiles with their
// limit and flip phase, counter-rotation, clipping and alpha.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "render/picture_fill.hh"
#include "render/table_borders.hh"

namespace quarn::render {
namespace {

using scene::DisplayItem;
using scene::GroupItem;
using scene::ImageItem;

void put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(v >> shift));
}

// A PNG header of the pixel size at 96 dpi, padded by an IDAT chunk to
// `total` bytes (only headers are read).
std::string png(uint32_t width, uint32_t height, size_t total = 64) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  put32(s, 13);
  s += "IHDR";
  put32(s, width);
  put32(s, height);
  s += std::string("\x08\x02\x00\x00\x00", 5);
  put32(s, 0);
  const size_t data = total > s.size() + 12 ? total - s.size() - 12 : 0;
  put32(s, uint32_t(data));
  s += "IDAT";
  s += std::string(data, '\0');
  put32(s, 0);
  return s;
}

MediaMap media_of(std::string bytes, uint64_t key = 7) {
  MediaMap media;
  media[key] = MediaEntry{pml::SharedBytes(std::move(bytes)), "png"};
  return media;
}

void collect_images(const DisplayItem& item, std::vector<const ImageItem*>& out) {
  if (const auto* image = std::get_if<ImageItem>(&item)) out.push_back(image);
  if (const auto* group = std::get_if<GroupItem>(&item)) {
    for (const auto& child : group->children) collect_images(child, out);
  }
}

PictureFill tile_fill(double scale, uint8_t flip = 0) {
  PictureFill fill;
  fill.mode = PictureFillMode::Tile;
  fill.tile_sx = fill.tile_sy = scale;
  fill.tile_flip = flip;
  fill.media_key = 7;
  return fill;
}

TEST(PictureFill, TileLimits) {
  // 96 px at 96 dpi is 72 pt; at 10 % a tile is 7.2 pt.
  const MediaMap big = media_of(png(96, 96, 1024 * 1024));
  struct Case {
    const char* name;
    double width;
    std::optional<uint64_t> refused_count;
  };
  const Case cases[] = {
      {"8 x 8 tiles pass", 57, std::nullopt},
      {"9 x 8 tiles pass the 1 MiB limit of 64", 58, 72},
  };
  for (const Case& c : cases) {
    auto result = render_picture_fill(big, {c.width, 57, 0, true, {}}, tile_fill(0.1));
    if (!c.refused_count) {
      ASSERT_TRUE(result) << c.name << ": " << result.error().display();
      std::vector<const ImageItem*> images;
      collect_images(*result, images);
      ASSERT_EQ(images.size(), 64u) << c.name;
      // Every tile shares the one buffer of the media.
      for (const ImageItem* image : images) {
        EXPECT_EQ(image->bytes.buffer().get(), big.at(7).bytes.buffer().get());
      }
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), RenderError::picture_tile_limit(7, *c.refused_count, 64)) << c.name;
    }
  }
  // A small picture: a stock theme's 16 pixels at half size on a 16:9
  // slide is 120 x 68 tiles; 278 x 278 tiles of 7.2 pt pass the cap.
  PictureFill half = tile_fill(0.5);
  half.declared_dpi = 72;
  auto stock = render_picture_fill(media_of(png(16, 16)), {960, 540, 0, true, {}}, half);
  ASSERT_TRUE(stock) << stock.error().display();
  std::vector<const ImageItem*> tiles;
  collect_images(*stock, tiles);
  EXPECT_EQ(tiles.size(), 120u * 68u);
  auto many = render_picture_fill(media_of(png(96, 96)), {2000, 2000, 0, true, {}}, tile_fill(0.1));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error(), RenderError::picture_tile_limit(7, 278u * 278u, 65536));
  auto missing = render_picture_fill(MediaMap{}, {10, 10, 0, true, {}}, tile_fill(1));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "missing picture media 7");
}

TEST(PictureFill, FillsThatCannotBeDrawnDrawNothing) {
  // Each refusal costs the fill alone, with its text, and the page goes on.
  const MediaMap small = media_of(png(96, 96));
  const MediaMap unreadable = media_of("not an image");
  PictureFill cropped;
  cropped.media_key = 7;
  cropped.source_crop = std::array<double, 4>{0.5, 0, 0.5, 0};
  struct Case {
    const char* name;
    const MediaMap* media;
    PictureFill fill;
    const char* diagnostic;
  };
  const MediaMap none;
  const Case cases[] = {
      {"past the limit", &small, tile_fill(0.1),
       "picture media 7 requests 77284 tiles, above the 65536 tile limit"},
      {"missing media", &none, tile_fill(1), "missing picture media 7"},
      {"crop leaving nothing", &small, cropped, "invalid picture media 7: source crop"},
      {"tiled image of no size", &unreadable, tile_fill(1),
       "invalid picture media 7: tile image metadata is unavailable"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> diagnostics;
    auto drawn = render_picture_if_present(*c.media, {2000, 2000, 0, true, {}}, c.fill, diagnostics);
    ASSERT_TRUE(drawn) << c.name << ": " << drawn.error().display();
    EXPECT_FALSE(*drawn) << c.name;
    EXPECT_EQ(diagnostics, std::vector<std::string>{c.diagnostic}) << c.name;
  }
}

TEST(PictureFill, FlipPhaseFollowsTheAnchor) {
  // 96 px at 96 dpi, 12.5 %: 9 pt tiles; the anchor tile sits at x = 5,
  // so the first visible tile starts at -4 and is its mirrored neighbour.
  PictureFill fill = tile_fill(0.125, 3);
  fill.tile_tx = 5;
  auto result = render_picture_fill(media_of(png(96, 96)), {20, 9, 0, true, {}}, fill);
  ASSERT_TRUE(result) << result.error().display();
  const auto& clip = std::get<GroupItem>(*result);
  ASSERT_TRUE(clip.clip);
  ASSERT_EQ(clip.children.size(), 3u);
  const std::vector<bool> mirrored{true, false, true};
  for (size_t i = 0; i < 3; ++i) {
    const auto* group = std::get_if<GroupItem>(&clip.children[i]);
    EXPECT_EQ(group != nullptr, mirrored[i]) << i;
    std::vector<const ImageItem*> images;
    collect_images(clip.children[i], images);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_DOUBLE_EQ(images[0]->x, -4 + 9.0 * double(i));
    if (group) {
      // Mirrored inside its own rectangle: x' = 2·x + G − x.
      EXPECT_DOUBLE_EQ(group->transform.sx, -1);
      EXPECT_DOUBLE_EQ(group->transform.tx, 2 * images[0]->x + 9);
    }
  }
}

TEST(PictureFill, StretchCropRotationAndAlpha) {
  const MediaMap media = media_of(png(10, 10));
  PictureFill fill;
  fill.media_key = 7;

  fill.source_crop = std::array<double, 4>{0.5, 0, 0.5, 0};
  auto refused = render_picture_fill(media, {100, 50, 0, true, {}}, fill);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "invalid picture media 7: source crop");

  // The middle half of the image over the whole target, clipped to it.
  fill.source_crop = std::array<double, 4>{0.25, 0, 0.25, 0};
  auto cropped = render_picture_fill(media, {100, 50, 0, true, {}}, fill);
  ASSERT_TRUE(cropped);
  const auto& clip = std::get<GroupItem>(*cropped);
  EXPECT_EQ(clip.clip, dml::rectangle_path(0, 0, 100, 50));
  const auto& image = std::get<ImageItem>(clip.children.at(0));
  EXPECT_DOUBLE_EQ(image.x, -50);
  EXPECT_DOUBLE_EQ(image.width, 200);

  // Negative edges reach past the image: the source from half its height
  // to a quarter beyond its bottom fills the target, so the image's lower
  // half takes the top two thirds and the rest stays empty; outsets on both
  // sides shrink it to two thirds of the width, centred.
  const struct {
    std::array<double, 4> crop;
    double x, y, width, height;
  } outsets[] = {
      {{0, 0.5, 0, -0.25}, 0, -100.0 / 3, 100, 200.0 / 3},
      {{-0.25, 0, -0.25, 0}, 50.0 / 3, 0, 200.0 / 3, 50},
  };
  for (const auto& c : outsets) {
    fill.source_crop = c.crop;
    auto extended = render_picture_fill(media, {100, 50, 0, true, {}}, fill);
    ASSERT_TRUE(extended);
    const auto& within = std::get<GroupItem>(*extended);
    EXPECT_EQ(within.clip, dml::rectangle_path(0, 0, 100, 50));
    const auto& placed = std::get<ImageItem>(within.children.at(0));
    EXPECT_NEAR(placed.x, c.x, 1e-9);
    EXPECT_NEAR(placed.y, c.y, 1e-9);
    EXPECT_NEAR(placed.width, c.width, 1e-9);
    EXPECT_NEAR(placed.height, c.height, 1e-9);
  }

  // Not rotating with a turned shape: turned back, clipped to the shape.
  fill.source_crop.reset();
  fill.rotate_with_shape = false;
  auto turned = render_picture_fill(media, {100, 50, 30, true, {}}, fill);
  ASSERT_TRUE(turned);
  const auto& outer = std::get<GroupItem>(*turned);
  EXPECT_EQ(outer.clip, dml::rectangle_path(0, 0, 100, 50));
  const auto& rotation = std::get<GroupItem>(outer.children.at(0));
  EXPECT_NEAR(rotation.transform.ky, -0.5, 1e-12);
  const auto centre = rotation.transform.apply({50, 25});
  EXPECT_NEAR(centre.x, 50, 1e-9);
  EXPECT_NEAR(centre.y, 25, 1e-9);
  // The image covers the turned box's bounds.
  const auto& upright = std::get<ImageItem>(rotation.children.at(0));
  EXPECT_GT(upright.width, 100);

  fill.rotate_with_shape = true;
  fill.alpha = 1;
  auto plain = render_picture_fill(media, {100, 50, 30, true, {}}, fill);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(std::holds_alternative<ImageItem>(*plain));
  fill.alpha = 0.5;
  auto faded = render_picture_fill(media, {100, 50, 30, true, {}}, fill);
  ASSERT_TRUE(faded);
  EXPECT_EQ(std::get<GroupItem>(*faded).opacity, 0.5);
}

TEST(TableBorders, BoundariesAndContest) {
  EXPECT_EQ(grid_boundaries(std::vector<double>{10, -5, NAN, 20}),
            (std::vector<double>{0, 10, 10, 10, 30}));
  EXPECT_EQ(grid_boundaries({}), (std::vector<double>{0}));

  auto stroke = [](double width) {
    scene::SceneStroke s;
    s.width = width;
    s.paint = dml::SolidPaint{};
    return s;
  };
  const scene::SceneStroke no_line;  // no paint: an explicit absence
  struct Case {
    const char* name;
    CellBorder first;
    uint8_t first_side;
    CellBorder second;
    uint8_t second_side;
    bool second_wins;
  };
  const Case cases[] = {
      {"cell's own beats style, whatever the width", {stroke(5), 3}, 2, {stroke(1), 255}, 4, true},
      {"wider wins in one layer", {stroke(2), 3}, 4, {stroke(1), 3}, 2, false},
      {"equal: lower cell's top", {stroke(1), 3}, 2, {stroke(1), 3}, 4, true},
      {"equal: right cell's left", {stroke(1), 3}, 3, {stroke(1), 3}, 1, false},
      {"infinite width counts as 0", {stroke(INFINITY), 3}, 4, {stroke(0.5), 3}, 2, true},
      {"negative width counts as 0", {stroke(0.5), 3}, 2, {stroke(-4), 3}, 4, false},
      {"higher absence erases", {stroke(3), 3}, 4, {no_line, 4}, 2, true},
  };
  for (const Case& c : cases) {
    BorderEdgeMap map;
    const BorderEdgeKey key{1, true, 0};
    record_border_edge(map, key, &c.first, c.first_side);
    record_border_edge(map, key, nullptr, 1);  // nothing declared: no change
    record_border_edge(map, key, &c.second, c.second_side);
    const BorderCandidate& held = map.at(key);
    EXPECT_EQ(held.side, c.second_wins ? c.second_side : c.first_side) << c.name;
  }

  BorderEdgeMap map;
  const CellBorder border{stroke(1), 0};
  for (const BorderEdgeKey& key : {BorderEdgeKey{3, false, 1}, BorderEdgeKey{0, true, 0},
                                   BorderEdgeKey{3, false, 0}, BorderEdgeKey{0, false, 5}}) {
    record_border_edge(map, key, &border, 1);
  }
  const auto sorted = sorted_border_edges(std::move(map));
  const std::vector<BorderEdgeKey> expected{{0, false, 5}, {3, false, 0}, {3, false, 1},
                                            {0, true, 0}};
  ASSERT_EQ(sorted.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sorted[i].first, expected[i]) << i;
}

}  // namespace
}  // namespace quarn::render
