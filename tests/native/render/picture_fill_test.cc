// Picture fills: stretch with crop and fill rectangle, a tiled fill as one
// repeated item with its cell, flip phase and crop, counter-rotation,
// clipping and alpha.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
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

// The one tiled picture under the shape's clip.
const ImageItem& tiled_image(const DisplayItem& item) {
  std::vector<const ImageItem*> images;
  collect_images(item, images);
  EXPECT_EQ(images.size(), 1u);
  EXPECT_TRUE(images.at(0)->tiling);
  return *images.at(0);
}

TEST(PictureFill, ATiledFillIsOnePictureHoweverManyTiles) {
  // 96 px at 96 dpi is 72 pt; at 10 % a tile is 7.2 pt. The picture's size
  // and the tile count no longer matter: each fill is one item whose tiling
  // the back-ends repeat.
  struct Case {
    const char* name;
    size_t bytes;
    double scale, width, height;
  };
  const Case cases[] = {
      {"8 x 8 tiles of a 1 MiB picture", 1024 * 1024, 0.1, 57, 57},
      {"278 x 278 tiles", 64, 0.1, 2000, 2000},
      {"770 million tiles of a picture past 64 MiB", 65ull << 20, 0.001, 2000, 2000},
  };
  for (const Case& c : cases) {
    const MediaMap media = media_of(png(96, 96, c.bytes));
    auto result = render_picture_fill(media, {c.width, c.height, 0, true, {}}, tile_fill(c.scale));
    ASSERT_TRUE(result) << c.name << ": " << result.error().display();
    const ImageItem& image = tiled_image(*result);
    const double g = c.scale * 914400 / 12700;  // 72 pt, scaled, as the fill computes it
    EXPECT_EQ(*image.tiling, (scene::ImageTiling{0, 0, g, g, false, false, 0, 0, c.width, c.height})) << c.name;
    EXPECT_EQ((std::array<double, 4>{image.x, image.y, image.width, image.height}),
              (std::array<double, 4>{0, 0, g, g}))
        << c.name;
    // The item shares the one buffer of the media.
    EXPECT_EQ(image.bytes.buffer().get(), media.at(7).bytes.buffer().get()) << c.name;
  }
  auto missing = render_picture_fill(MediaMap{}, {10, 10, 0, true, {}}, tile_fill(1));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "missing picture media 7");
}

TEST(PictureFill, TiledCropAndUprightArea) {
  // The crop enlarges the picture about its cell, which cuts it; a fill
  // that does not turn with its turned shape tiles the bounds of the turned
  // box, upright.
  PictureFill fill = tile_fill(0.125);
  fill.source_crop = std::array<double, 4>{0.5, 0, 0, 0.25};
  auto cropped = render_picture_fill(media_of(png(96, 96)), {40, 20, 0, true, {}}, fill);
  ASSERT_TRUE(cropped) << cropped.error().display();
  const ImageItem& image = tiled_image(*cropped);
  EXPECT_EQ((std::array<double, 4>{image.x, image.y, image.width, image.height}),
            (std::array<double, 4>{-9, 0, 18, 12}));
  EXPECT_EQ(image.tiling->cell_width, 9);

  fill.source_crop.reset();
  fill.rotate_with_shape = false;
  auto turned = render_picture_fill(media_of(png(96, 96)), {40, 20, 90, true, {}}, fill);
  ASSERT_TRUE(turned) << turned.error().display();
  const auto& clip = std::get<GroupItem>(*turned);
  const auto& rotation = std::get<GroupItem>(clip.children.at(0));
  EXPECT_NEAR(rotation.transform.ky, -1, 1e-12);
  const ImageItem& upright = tiled_image(*turned);
  const auto& t = *upright.tiling;
  EXPECT_NEAR(t.area_x, 10, 1e-9);
  EXPECT_NEAR(t.area_y, -10, 1e-9);
  EXPECT_NEAR(t.area_width, 20, 1e-9);
  EXPECT_NEAR(t.area_height, 40, 1e-9);
  // The cell is the grid's tile at or before the area's corner.
  EXPECT_NEAR(t.cell_x, 9, 1e-9);
  EXPECT_NEAR(t.cell_y, -18, 1e-9);
}

TEST(PictureFill, FillsThatCannotBeDrawnDrawNothing) {
  // Each refusal costs the fill alone, with its text, and the page goes on.
  const MediaMap small = media_of(png(96, 96));
  // A PNG signature with no header after it: its kind is known, its size
  // is not.
  const MediaMap unreadable = media_of(std::string("\x89PNG\r\n\x1a\n", 8));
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

TEST(PictureFill, ATiledFillOfNoPictureFormatIsLaidAsAStretchedOne) {
  // No size to tile by: the picture is placed, cropped, turned upright and
  // clipped as a stretched fill of the same picture, so that what names a
  // stretched picture the back-ends leave out names this one too.
  struct Shape {
    const char* name;
    FillShape shape;
    bool rotate_with_shape;
    std::optional<std::array<double, 4>> crop;
  };
  const Shape shapes[] = {
      {"plain", {40, 20, 0, true, {}}, true, std::nullopt},
      {"cropped", {40, 20, 0, true, {}}, true, std::array<double, 4>{0.25, 0, 0, 0.5}},
      {"upright in a turned shape", {40, 20, 30, true, {}}, false, std::nullopt},
  };
  for (const std::string& bytes : {std::string(), std::string("x"), std::string("not an image")}) {
    const MediaMap media = media_of(bytes);
    for (const Shape& s : shapes) {
      PictureFill tiled = tile_fill(0.5, 3);
      tiled.rotate_with_shape = s.rotate_with_shape;
      tiled.source_crop = s.crop;
      PictureFill stretched = tiled;
      stretched.mode = PictureFillMode::Stretch;
      std::vector<std::string> diagnostics;
      auto drawn = render_picture_if_present(media, s.shape, tiled, diagnostics);
      ASSERT_TRUE(drawn && *drawn) << s.name << " of " << bytes.size() << " bytes";
      EXPECT_TRUE(diagnostics.empty()) << s.name << " of " << bytes.size() << " bytes";
      auto expected = render_picture_fill(media, s.shape, stretched);
      ASSERT_TRUE(expected) << expected.error().display();
      EXPECT_EQ(**drawn, *expected) << s.name << " of " << bytes.size() << " bytes";
      std::vector<const ImageItem*> images;
      collect_images(**drawn, images);
      ASSERT_EQ(images.size(), 1u);
      EXPECT_FALSE(images[0]->tiling);
      EXPECT_EQ(images[0]->bytes.buffer().get(), media.at(7).bytes.buffer().get());
    }
  }
}

TEST(PictureFill, FlipPhaseFollowsTheAnchor) {
  // 96 px at 96 dpi, 12.5 %: 9 pt tiles; the anchor tile sits at x = 5, so
  // the first visible tile starts at -4 and is its mirrored neighbour. The
  // cell the pattern repeats is the unmirrored tile before it, at -13; with
  // no flip along an axis it is the first tile itself.
  struct Case {
    uint8_t flip;
    double tx, ty, cell_x, cell_y;
  };
  const Case cases[] = {
      {3, 5, 0, -13, 0}, {1, 5, 0, -13, 0}, {2, 5, 0, -4, 0}, {0, 5, 0, -4, 0},
      {3, 5, 4, -13, -14}, {3, 5, -4, -13, -4}, {2, 0, 13, 0, -5},
  };
  for (const Case& c : cases) {
    PictureFill fill = tile_fill(0.125, c.flip);
    fill.tile_tx = c.tx;
    fill.tile_ty = c.ty;
    auto result = render_picture_fill(media_of(png(96, 96)), {20, 9, 0, true, {}}, fill);
    ASSERT_TRUE(result) << result.error().display();
    const auto& clip = std::get<GroupItem>(*result);
    ASSERT_TRUE(clip.clip);
    const ImageItem& image = tiled_image(*result);
    const bool fx = c.flip & 1, fy = (c.flip & 2) != 0;
    EXPECT_EQ(*image.tiling, (scene::ImageTiling{c.cell_x, c.cell_y, 9, 9, fx, fy, 0, 0, 20, 9}))
        << int(c.flip) << " " << c.tx << " " << c.ty;
    EXPECT_DOUBLE_EQ(image.x, c.cell_x);
    EXPECT_DOUBLE_EQ(image.y, c.cell_y);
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
