#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "opc/parallel.hh"
#include "pdf/glyph_painter.hh"
#include "pdf/image.hh"
#include "pdf/jpeg_codec.hh"
#include "pdf/png_writer.hh"
#include "pdf/raster_export.hh"
#include "pdf/raster_painter.hh"
#include "pdf/tiff_writer.hh"
#include "pdf_fixture.hh"

namespace quarn::pdf {
namespace {

using scene::DisplayItem;
using scene::GroupItem;
using scene::RectItem;

constexpr dml::Rgba kBlack{0, 0, 0, 1};
constexpr dml::Rgba kRed{1, 0, 0, 1};
constexpr dml::Rgba kBlue{0, 0, 1, 1};

struct Pixel {
  uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

constexpr Pixel kWhitePixel{255, 255, 255, 255};

// A page of points at 72 dpi: one pixel per point.
Pixmap paint(std::vector<DisplayItem> items, double width = 60, double height = 40,
             std::vector<text::FaceDescriptor> faces = {}, bool transparent = false) {
  scene::RenderedPage page;
  page.width = width;
  page.height = height;
  page.items = std::move(items);
  auto pixmap = render_page_pixmap(page, faces, 72, transparent);
  EXPECT_TRUE(pixmap);
  return pixmap ? std::move(*pixmap) : Pixmap{};
}

Pixel at(const Pixmap& p, uint32_t x, uint32_t y) {
  const uint8_t* d = p.rgba.data() + (size_t(y) * p.width + x) * 4;
  return {d[0], d[1], d[2], d[3]};
}

DisplayItem raster_rect(double x, double y, double w, double h, dml::Rgba colour) {
  return RectItem{x, y, w, h, colour};
}

scene::PathItem filled(dml::ScenePath path, dml::Paint paint) {
  scene::PathItem item;
  item.path = std::move(path);
  item.fill = std::move(paint);
  return item;
}

TEST(RasterPainter, ColourChannelsAreTruncatedAfterScaling) {
  const std::vector<std::pair<double, uint8_t>> cases = {
      {0.5, 127}, {1.0, 255}, {0.999, 254}, {-1, 0}, {2, 255},
      {std::numeric_limits<double>::quiet_NaN(), 0}, {1.0 / 255, 1}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(quantise_channel(value), expected) << value;
    const Pixmap p = paint({raster_rect(0, 0, 60, 40, {value, value, value, 1})});
    EXPECT_EQ(at(p, 30, 20), (Pixel{expected, expected, expected, 255})) << value;
  }
}

TEST(RasterPainter, PixelSizesMultiplyBeforeDividing) {
  struct Case {
    double points, dpi;
    uint64_t pixels;
  };
  const Case cases[] = {{960, 150, 2000}, {540, 150, 1125}, {960, 300, 4000}, {960, 600, 8000},
                        {720, 150, 1500}, {720.5, 96, 961}, {960, 72, 960},   {0.01, 72, 1},
                        {0, 72, 0}};
  for (const Case& c : cases) EXPECT_EQ(raster_extent(c.points, c.dpi), c.pixels) << c.points << " at " << c.dpi;
  scene::RenderedPage empty;
  EXPECT_FALSE(render_page_pixmap(empty, {}, 72, false));
}

TEST(RasterPainter, RectanglesAreSharpAndPathsSmooth) {
  // Both cover half of column 10.
  const Pixmap sharp = paint({raster_rect(10.5, 5, 20, 20, kBlack)});
  const Pixmap smooth = paint({filled(dml::rectangle_path(10.5, 5, 20, 20), dml::SolidPaint{kBlack})});
  const Pixel edge = at(sharp, 10, 10);
  EXPECT_TRUE(edge == kWhitePixel || edge == (Pixel{0, 0, 0, 255})) << edge;
  const Pixel soft = at(smooth, 10, 10);
  EXPECT_GT(soft.r, 60);
  EXPECT_LT(soft.r, 200);
  EXPECT_EQ(at(smooth, 20, 10), (Pixel{0, 0, 0, 255}));
}

TEST(RasterPainter, GradientStopsAndExtendFlags) {
  // Equal offsets collapse to the last stop given.
  dml::LinearGradientPaint equal{true, true, 0, 0, 60, 0, {{kRed, 0.5}, {kBlue, 0.5}}};
  const Pixmap collapsed = paint({filled(dml::rectangle_path(0, 0, 60, 40), equal)});
  EXPECT_EQ(at(collapsed, 5, 20), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(collapsed, 55, 20), (Pixel{0, 0, 255, 255}));

  struct Case {
    bool start, end;
    Pixel before, after;
  };
  const Case cases[] = {{true, true, {255, 0, 0, 255}, {0, 0, 255, 255}},
                        {false, true, kWhitePixel, {0, 0, 255, 255}},
                        {true, false, {255, 0, 0, 255}, kWhitePixel},
                        {false, false, kWhitePixel, kWhitePixel}};
  for (const Case& c : cases) {
    dml::LinearGradientPaint band{c.start, c.end, 20, 0, 40, 0, {{kRed, 0}, {kBlue, 1}}};
    const Pixmap p = paint({filled(dml::rectangle_path(0, 0, 60, 40), band)});
    EXPECT_EQ(at(p, 5, 20), c.before) << c.start << c.end;
    EXPECT_EQ(at(p, 55, 20), c.after) << c.start << c.end;
    const Pixel middle = at(p, 30, 20);
    EXPECT_GT(middle.r, 60) << c.start << c.end;
    EXPECT_GT(middle.b, 60) << c.start << c.end;
  }
  // A radial gradient without its end extension stops at its circle.
  dml::RadialGradientPaint disc{true, false, 30, 20, 10, 30, 20, {{kRed, 0}, {kBlue, 1}}};
  const Pixmap r = paint({filled(dml::rectangle_path(0, 0, 60, 40), disc)});
  EXPECT_GT(at(r, 30, 20).r, 200);
  EXPECT_EQ(at(r, 2, 2), kWhitePixel);
}

TEST(RasterPainter, DashesFollowTheirRules) {
  struct Case {
    const char* name;
    bool dashed;
    double on, off;
    bool gap_drawn;
  };
  const Case cases[] = {{"dashed", true, 4, 4, false},
                        {"solid", false, 4, 4, true},
                        {"negative length draws solid", true, -1, 4, true},
                        {"zero sum draws solid", true, 0, 0, true}};
  for (const Case& c : cases) {
    scene::LineSegmentItem line{c.dashed, c.on, c.off, 0, 20, 60, 20, 4, kBlack};
    const Pixmap p = paint({line});
    EXPECT_EQ(at(p, 2, 20), (Pixel{0, 0, 0, 255})) << c.name;
    EXPECT_EQ(at(p, 6, 20) != kWhitePixel, c.gap_drawn) << c.name;
  }
  // A path stroke with an odd dash list strokes solid.
  scene::PathItem path;
  path.path.segments = {dml::ScenePathSegment::move_to({0, 10}), dml::ScenePathSegment::line_to({60, 10})};
  scene::SceneStroke stroke;
  stroke.paint = dml::SolidPaint{kBlack};
  stroke.width = 4;
  for (const auto& [dashes, gap_drawn] :
       std::vector<std::pair<std::vector<double>, bool>>{{{4, 4}, false}, {{4, 4, 4}, true}, {{4, -4}, true}}) {
    stroke.dashes = dashes;
    path.stroke = stroke;
    const Pixmap p = paint({path});
    EXPECT_EQ(at(p, 6, 10) != kWhitePixel, gap_drawn) << dashes.size();
  }
}

GroupItem group_of(std::vector<DisplayItem> children, double opacity = 1) {
  GroupItem g;
  g.children = std::move(children);
  g.opacity = opacity;
  return g;
}

TEST(RasterPainter, GroupOpacityClipAndShadow) {
  // Overlapping children of a translucent group are composed first.
  const Pixmap half = paint({group_of({raster_rect(0, 0, 40, 40, kBlack), raster_rect(20, 0, 40, 40, kBlack)}, 0.5)});
  EXPECT_EQ(at(half, 10, 10), at(half, 30, 10));
  EXPECT_NEAR(at(half, 30, 10).r, 128, 2);

  struct Case {
    const char* name;
    double opacity;
    bool drawn;
  };
  const Case cases[] = {{"NaN draws", std::numeric_limits<double>::quiet_NaN(), true},
                        {"infinity draws", std::numeric_limits<double>::infinity(), true},
                        {"-1 hides", -1, false},
                        {"0 hides", 0, false},
                        {"2 draws", 2, true}};
  for (const Case& c : cases) {
    const Pixmap p = paint({group_of({raster_rect(0, 0, 60, 40, kBlack)}, c.opacity)});
    EXPECT_EQ(at(p, 30, 20) == (Pixel{0, 0, 0, 255}), c.drawn) << c.name;
    EXPECT_EQ(at(p, 30, 20) == kWhitePixel, !c.drawn) << c.name;
  }

  GroupItem empty_clip = group_of({raster_rect(0, 0, 60, 40, kBlack)});
  empty_clip.clip = dml::ScenePath{};
  EXPECT_EQ(at(paint({empty_clip}), 30, 20), kWhitePixel);

  GroupItem clipped = group_of({raster_rect(0, 0, 60, 40, kBlack)});
  clipped.clip = dml::rectangle_path(0, 0, 20, 20);
  const Pixmap c = paint({clipped});
  EXPECT_EQ(at(c, 10, 10), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(c, 30, 30), kWhitePixel);

  // The shadow falls outside the group's own clip; an enclosing clip cuts it.
  GroupItem shadowed = group_of({raster_rect(0, 0, 10, 10, kBlack)});
  shadowed.clip = dml::rectangle_path(0, 0, 10, 10);
  shadowed.shadows = {scene::SceneShadow{kRed, 20, 20, 0}};
  const Pixmap s = paint({shadowed});
  EXPECT_EQ(at(s, 25, 25), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(s, 5, 5), (Pixel{0, 0, 0, 255}));
  GroupItem outer = group_of({shadowed});
  outer.clip = dml::rectangle_path(0, 0, 24, 24);
  const Pixmap cut = paint({outer});
  EXPECT_EQ(at(cut, 22, 22), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(cut, 26, 26), kWhitePixel);
  // A blurred shadow spreads beyond the content's edge.
  shadowed.shadows = {scene::SceneShadow{kRed, 20, 20, 4}};
  const Pixmap blurred = paint({shadowed});
  EXPECT_NE(at(blurred, 18, 25), kWhitePixel);
  EXPECT_NE(at(blurred, 20, 25), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(blurred, 25, 25), (Pixel{255, 0, 0, 255}));
}

Pixmap paint_at(std::vector<DisplayItem> items, double dpi, std::vector<text::FaceDescriptor> faces = {}) {
  scene::RenderedPage page;
  page.width = 60;
  page.height = 40;
  page.items = std::move(items);
  auto pixmap = render_page_pixmap(page, faces, dpi, false);
  EXPECT_TRUE(pixmap);
  return pixmap ? std::move(*pixmap) : Pixmap{};
}

// A translucent or shadowed group is painted through a layer: the layer
// must come back where the group is, at any scale, not through the group's
// matrix a second time.
TEST(RasterPainter, LayersLandWhereTheirGroupIs) {
  struct Case {
    const char* name;
    double opacity;
    bool shadow;
  };
  const Case cases[] = {{"translucent", 0.5, false}, {"shadowed", 1, true}, {"both", 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupItem g = group_of({raster_rect(0, 0, 10, 10, kBlack)}, c.opacity);
    g.transform.tx = 20;
    g.transform.ty = 10;
    if (c.shadow) g.shadows = {scene::SceneShadow{kRed, 10, 10, 0}};
    // 144 dpi: two pixels a point.
    const Pixmap p = paint_at({g}, 144);
    const Pixel inside = at(p, 50, 30);  // (25, 15) points
    EXPECT_NEAR(inside.r, c.opacity < 1 ? 128 : 0, 2);
    EXPECT_EQ(inside.r, inside.g);
    if (c.shadow) {
      // The shadow, 10 points down and right, where the content is not.
      const Pixel shade = at(p, 70, 50);  // (35, 25) points
      EXPECT_GT(shade.r, shade.g + 100);
    }
    // Nothing near the page origin, nor anywhere else outside the group and its shadow.
    for (uint32_t y = 0; y < p.height; ++y) {
      for (uint32_t x = 0; x < p.width; ++x) {
        const bool content = x >= 40 && x < 60 && y >= 20 && y < 40;
        const bool shade = c.shadow && x >= 60 && x < 80 && y >= 40 && y < 60;
        if (!content && !shade) {
          ASSERT_EQ(at(p, x, y), kWhitePixel) << x << ", " << y;
        }
      }
    }
  }
}

// A group's layer covers only what the group can paint; that must change no
// pixel. Each case is painted as is and with an invisible page-sized
// rectangle added, which makes the layer cover the whole page.
TEST(RasterPainter, LayerExtentChangesNoPixel) {
  auto face = testing::builtin_face(1, 3, "Builtin");
  face.synthetic_bold = face.synthetic_italic = true;
  auto opened = FontFace::open(face.data, 0, {});
  ASSERT_TRUE(opened);
  const uint16_t glyph = opened->nominal_glyph(U'W');
  ASSERT_NE(glyph, 0);
  scene::GlyphRunItem text;
  text.glyphs = {glyph, glyph};
  text.advances = {9, 9};
  text.x = 2;
  text.baseline = 18;
  text.size = 16;
  text.color = kBlack;
  text.font = 3;

  using S = dml::ScenePathSegment;
  scene::PathItem spike;
  spike.path.segments = {S::move_to({5, 30}), S::line_to({20, 5}), S::line_to({35, 30})};
  spike.stroke = scene::SceneStroke{std::nullopt, dml::SolidPaint{kBlue}, 6, 2, 0};
  scene::PathItem banded = filled(dml::rectangle_path(2, 2, 30, 30),
                                  dml::LinearGradientPaint{false, false, 10, 0, 20, 0, {{kRed, 0}, {kBlue, 1}}});
  scene::LineSegmentItem line;
  line.x0 = 3, line.y0 = 35, line.x1 = 40, line.y1 = 12, line.thickness = 4, line.color = kBlack;

  std::string png_bytes = *encode_png(paint({raster_rect(0, 0, 2, 2, kRed), raster_rect(2, 2, 2, 2, kBlue)}, 4, 4));
  const scene::ImageItem image{pml::SharedBytes(png_bytes), "png", 12, 4, 14, 9, 0, {}, {}};

  GroupItem inner = group_of({raster_rect(4, 4, 8, 8, kBlack)});
  inner.clip = dml::rectangle_path(6, 6, 12, 12);
  inner.shadows = {scene::SceneShadow{{0, 0.5, 0, 0.8}, 7, -5, 3}};

  const std::vector<std::pair<const char*, DisplayItem>> contents = {
      {"bold italic text", text}, {"mitred stroke", spike}, {"gradient band", banded},
      {"line", line},             {"picture", image},       {"clipped shadowed group", inner}};
  struct Layer {
    const char* name;
    double opacity;
    std::vector<scene::SceneShadow> shadows;
  };
  const Layer layers[] = {{"translucent", 0.6, {}},
                          {"shadow", 1, {scene::SceneShadow{{0.2, 0.2, 0.2, 0.7}, 4, 3, 2}}},
                          {"both", 0.6, {scene::SceneShadow{{0.2, 0.2, 0.2, 0.7}, -3, 5, 5}}}};
  for (const auto& [name, item] : contents) {
    for (const Layer& layer : layers) {
      SCOPED_TRACE(std::string(name) + ", " + layer.name);
      GroupItem g = group_of({item}, layer.opacity);
      g.shadows = layer.shadows;
      // Rotated and moved, so that boxes go through a matrix.
      g.transform = {0.9, 0.35, -0.35, 0.9, 12, 2};
      GroupItem full = g;
      full.children.push_back(raster_rect(-100, -100, 300, 300, {0, 0, 0, 0}));
      for (double dpi : {72.0, 150.0}) {
        const Pixmap bounded = paint_at({g}, dpi, {face});
        const Pixmap whole = paint_at({full}, dpi, {face});
        EXPECT_TRUE(bounded.rgba == whole.rgba) << dpi;
        EXPECT_FALSE(bounded.rgba == paint_at({}, dpi).rgba) << dpi;  // something was drawn
      }
    }
  }
}

TEST(RasterPainter, LinksAndUnusableItemsChangeNoPixel) {
  const Pixmap blank = paint({});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  GroupItem singular = group_of({raster_rect(0, 0, 60, 40, kBlack)});
  singular.transform.sx = 0;
  singular.transform.sy = 0;
  GroupItem non_finite = group_of({raster_rect(0, 0, 60, 40, kBlack)});
  non_finite.transform.tx = nan;
  scene::PathItem nan_path = filled(dml::rectangle_path(0, 0, nan, 40), dml::SolidPaint{kBlack});
  scene::GlyphRunItem faceless;
  faceless.glyphs = {1};
  faceless.advances = {10};
  faceless.size = 12;
  faceless.font = 99;
  const std::vector<std::pair<const char*, DisplayItem>> cases = {
      {"link", scene::LinkAreaItem{"https://example.com", 0, 0, 60, 40}},
      {"singular group", singular},
      {"non-finite group", non_finite},
      {"non-finite path", nan_path},
      {"inverted rectangle", raster_rect(40, 0, -20, 40, kBlack)},
      {"empty picture", scene::ImageItem{{}, "png", 0, 0, 60, 40, 0, {}, {}}},
      {"run without a face", faceless}};
  for (const auto& [name, item] : cases) {
    EXPECT_EQ(paint({item}).rgba, blank.rgba) << name;
  }
  // Whatever follows a refused item is still drawn.
  EXPECT_EQ(at(paint({singular, raster_rect(0, 0, 60, 40, kBlack)}), 30, 20), (Pixel{0, 0, 0, 255}));
}

// A picture drawn at a quarter or an eighth of its pixels keeps its
// one-pixel lines as that share of their ink, in the device row and column
// they fall in; one drawn a little smaller averages its pixels too; a
// picture drawn larger than its pixels is still interpolated between them.
TEST(RasterPainter, PicturesAverageThePixelsTheyShrink) {
  for (const auto& [side, ink] : {std::pair{40.0, 191}, std::pair{80.0, 223}}) {
    SCOPED_TRACE(side);
    const double middle = side / 2;
    const std::string lines = *encode_png(paint(
        {raster_rect(middle, 0, 1, side, kBlack), raster_rect(0, middle, side, 1, kBlack)}, side, side));
    const Pixmap small = paint({scene::ImageItem{pml::SharedBytes(lines), "png", 10, 10, 10, 10, 0, {}, {}}});
    // The middle source row and column land on device row and column 15.
    for (const auto& [name, pixel] : {std::pair{"row", at(small, 12, 15)}, std::pair{"column", at(small, 15, 12)}}) {
      SCOPED_TRACE(name);
      EXPECT_NEAR(pixel.r, ink, 8);
      EXPECT_EQ(pixel.r, pixel.b);
    }
    for (uint32_t i : {11u, 13u, 14u, 16u, 18u}) {
      EXPECT_EQ(at(small, 12, i), kWhitePixel) << i;
      EXPECT_EQ(at(small, i, 12), kWhitePixel) << i;
    }
  }

  // Shrunk by less than half, one-pixel stripes still average to grey
  // rather than sampling to near black and near white by turns.
  std::vector<DisplayItem> stripes;
  for (int x = 0; x < 20; x += 2) stripes.push_back(raster_rect(x, 0, 1, 20, kBlack));
  const std::string striped = *encode_png(paint(stripes, 20, 20));
  const Pixmap shrunk = paint({scene::ImageItem{pml::SharedBytes(striped), "png", 10, 10, 14, 14, 0, {}, {}}});
  for (uint32_t x = 11; x < 23; ++x) {
    EXPECT_GT(at(shrunk, x, 16).r, 40) << x;
    EXPECT_LT(at(shrunk, x, 16).r, 215) << x;
  }

  const std::string halves = *encode_png(paint({raster_rect(0, 0, 1, 2, kBlack)}, 2, 2));
  const Pixmap large = paint({scene::ImageItem{pml::SharedBytes(halves), "png", 0, 0, 20, 20, 0, {}, {}}});
  EXPECT_EQ(at(large, 2, 10), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(large, 17, 10), kWhitePixel);
  EXPECT_GT(at(large, 10, 10).r, 64);  // the edge is a ramp, not a step
  EXPECT_LT(at(large, 10, 10).r, 192);
}

// A tiled picture paints what its tiles laid one by one paint: a handful
// drawn tile by tile, and many from one cell the rasterizer repeats, with
// its flips, its crop cut at the tile and its phase from a cell starting
// between pixels of no tile.
TEST(RasterPainter, ATiledPictureMatchesItsTilesLaidOneByOne) {
  struct Case {
    const char* name;
    double width, height;  // of a tile, in points and in pixels of the picture's kept part
    bool flip_x, flip_y;
    bool crop;  // the picture twice as wide, its left half cut away
  };
  const Case cases[] = {
      {"many", 6, 4, false, false, false},      {"many, flip x", 6, 4, true, false, false},
      {"many, flip y", 6, 4, false, true, false}, {"many, flip xy", 6, 4, true, true, false},
      {"many, cropped", 6, 4, true, false, true}, {"few, flip xy", 25, 20, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double picture_width = c.crop ? 2 * c.width : c.width;
    // A picture with no symmetry: a dark corner and ramps across and down.
    std::vector<DisplayItem> marks;
    for (double x = 0; x < picture_width; ++x) {
      for (double y = 0; y < c.height; ++y) {
        const double v = (x < 2 && y < 2) ? 0 : 0.3 + 0.6 * x / picture_width;
        marks.push_back(raster_rect(x, y, 1, 1, {v, 1 - 0.7 * y / c.height, 0.5, 1}));
      }
    }
    const pml::SharedBytes bytes(*encode_png(paint(marks, picture_width, c.height)));
    const double cell_x = -2 * c.width - 3, cell_y = -c.height + 1;
    scene::ImageItem tiled{bytes, "png", cell_x - (c.crop ? c.width : 0), cell_y, picture_width, c.height, 0, {}, {}};
    tiled.tiling = scene::ImageTiling{cell_x, cell_y, c.width, c.height, c.flip_x, c.flip_y, 0, 0, 60, 40};
    std::vector<DisplayItem> one_by_one;
    for (int row = 0; cell_y + row * c.height < 40; ++row) {
      for (int column = 0; cell_x + column * c.width < 60; ++column) {
        const double x = cell_x + column * c.width, y = cell_y + row * c.height;
        scene::ImageItem tile = tiled;
        tile.tiling.reset();
        tile.x += column * c.width;
        tile.y += row * c.height;
        GroupItem placed = group_of({tile});
        placed.clip = dml::rectangle_path(x, y, c.width, c.height);
        const bool fx = c.flip_x && column % 2 == 1, fy = c.flip_y && row % 2 == 1;
        placed.transform = {fx ? -1.0 : 1.0, 0, 0, fy ? -1.0 : 1.0, fx ? 2 * x + c.width : 0,
                            fy ? 2 * y + c.height : 0};
        one_by_one.push_back(placed);
      }
    }
    const Pixmap expected = paint(one_by_one), drawn = paint({tiled});
    for (uint32_t y = 0; y < 40; ++y) {
      for (uint32_t x = 0; x < 60; ++x) {
        const Pixel e = at(expected, x, y), d = at(drawn, x, y);
        ASSERT_LE(std::max({std::abs(e.r - d.r), std::abs(e.g - d.g), std::abs(e.b - d.b)}), 2)
            << x << ", " << y << ": " << d << " for " << e;
      }
    }
  }
}

// A red RGB PNG of `width` x `height` pixels with sound chunks.
std::string red_png(uint32_t width, uint32_t height) {
  std::string row(1, '\0');
  for (uint32_t x = 0; x < width; ++x) row += "\xC8\x1E\x1E";
  std::string rows;
  for (uint32_t y = 0; y < height; ++y) rows += row;
  return testing::sound_png(width, height, testing::deflated(rows), 2);
}

bool reddish(const Pixel& p) { return p.r > 150 && p.g < 80 && p.b < 80; }

// A picture, or a tiled picture's cell, wider than a raster image may be
// is drawn from fewer pixels rather than left out; so is a tiling so fine
// that its cells are gathered, on a page drawn turned.
TEST(RasterPainter, PicturesPastTheRasterBoundsAreDrawnWithFewerPixels) {
  const pml::SharedBytes wide(red_png(40000, 2));
  scene::ImageItem stretched{wide, "png", 10, 10, 40, 20, 0, {}, {}};
  // One tile of 40000 points a row, at one pixel a point: a cell of 40000 pixels.
  scene::ImageItem tiled{wide, "png", 0, 0, 40000, 1, 0, {}, {}};
  tiled.tiling = scene::ImageTiling{0, 0, 40000, 1, false, false, 0, 0, 60, 40};
  const pml::SharedBytes small(red_png(2, 3));
  scene::ImageItem fine{small, "png", 0, 0, 0.05, 0.02, 0, {}, {}};
  fine.tiling = scene::ImageTiling{0, 0, 0.05, 0.02, false, true, -20, -20, 100, 80};
  GroupItem turned = group_of({fine});
  turned.transform = {std::cos(0.02), std::sin(0.02), -std::sin(0.02), std::cos(0.02), 0, 0};
  for (const auto& [name, item] : {std::pair<const char*, DisplayItem>{"stretched", stretched},
                                   {"tiled", tiled}, {"fine tiles turned", turned}}) {
    scene::PageNotes notes;
    scene::RenderedPage page;
    page.width = 60, page.height = 40;
    page.items = {item};
    PagePainter painter({});
    auto view = painter.paint(page, 72, false, scene::PageNoteSink(notes, 0));
    ASSERT_TRUE(view) << name;
    const Pixmap drawn = pixmap_of(*view);
    EXPECT_TRUE(reddish(at(drawn, 30, 20))) << name << ": " << at(drawn, 30, 20);
    EXPECT_TRUE(reddish(at(drawn, 45, 25))) << name << ": " << at(drawn, 45, 25);
    EXPECT_TRUE(notes.empty()) << name;
  }
}

// A picture the painter cannot draw is noted wherever it is drawn, on the
// page it is painting, with the reason; one it draws is not.
TEST(PagePainter, NotesEachPictureItLeavesOut) {
  const pml::SharedBytes corrupt(testing::sound_png(2, 2, "x\x9c not deflated data"));
  const pml::SharedBytes sound(red_png(2, 2));
  scene::ImageItem tiled{corrupt, "png", 0, 0, 2, 2, 0, {}, {}};
  tiled.tiling = scene::ImageTiling{0, 0, 2, 2, false, false, 0, 0, 60, 40};
  scene::RenderedPage page;
  page.width = 60, page.height = 40;
  page.items = {scene::ImageItem{corrupt, "png", 0, 0, 10, 10, 0, {}, {}},
                scene::ImageItem{sound, "png", 20, 0, 10, 10, 0, {}, {}}, tiled,
                scene::ImageItem{corrupt, "png", 40, 0, 10, 10, 0, {}, {}}};
  PagePainter painter({});
  scene::PageNotes notes;
  ASSERT_TRUE(painter.paint(page, 72, false, scene::PageNoteSink(notes, 3)));
  ASSERT_EQ(notes.size(), 3u);
  for (const scene::PageNote& note : notes) {
    EXPECT_EQ(note.kind, scene::PageNoteKind::kPictureLeftOut);
    EXPECT_EQ(note.page, 3u);
    EXPECT_EQ(note.subject.data(), corrupt.view().data());
    EXPECT_EQ(note.detail, "its PNG image data is damaged or cut short");
  }
  // Drawn again, from the painter's cache, it is noted again.
  ASSERT_TRUE(painter.paint(page, 72, false, scene::PageNoteSink(notes, 4)));
  EXPECT_EQ(notes.size(), 6u);
  EXPECT_EQ(notes.back().page, 4u);
  EXPECT_TRUE(painter.paint(page, 72, false));  // noted nowhere
}

TEST(RasterPainter, TransparentGroundStaysClear) {
  const Pixmap p = paint({raster_rect(0, 0, 10, 10, kBlack)}, 60, 40, {}, true);
  EXPECT_EQ(at(p, 30, 30), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(at(p, 5, 5), (Pixel{0, 0, 0, 255}));
}

// The leftmost column holding ink in the rows of the page, from `from`.
int first_inked_column(const Pixmap& p, uint32_t from) {
  for (uint32_t x = from; x < p.width; ++x)
    for (uint32_t y = 0; y < p.height; ++y)
      if (at(p, x, y) != kWhitePixel) return int(x);
  return -1;
}

// A black run of face 3 whose origin is (5, 30).
scene::GlyphRunItem black_run(std::vector<uint16_t> glyphs, std::vector<double> advances, double size) {
  scene::GlyphRunItem item;
  item.glyphs = std::move(glyphs);
  item.advances = std::move(advances);
  item.x = 5;
  item.baseline = 30;
  item.size = size;
  item.color = kBlack;
  item.font = 3;
  return item;
}

TEST(GlyphPainter, AdvancesPlaceGlyphsAndItalicLeansRight) {
  auto face = testing::builtin_face(1, 3, "Builtin");
  auto opened = FontFace::open(face.data, 0, {});
  ASSERT_TRUE(opened);
  const uint16_t glyph = opened->nominal_glyph(U'I');
  ASSERT_NE(glyph, 0);
  auto run = [&](std::vector<uint16_t> glyphs, std::vector<double> advances, bool italic) {
    scene::GlyphRunItem item = black_run(std::move(glyphs), std::move(advances), 20);
    // Only a face without italic is slanted.
    text::FaceDescriptor styled = face;
    styled.synthetic_italic = italic;
    return paint({item}, 60, 40, {styled});
  };
  const Pixmap one = run({glyph}, {10}, false);
  const int single = first_inked_column(one, 0);
  ASSERT_GE(single, 5);
  const Pixmap three = run({glyph, glyph, glyph}, {10, 12, 8}, false);
  // Each glyph's ink starts where the first one's did, shifted by the pen.
  for (int offset : {0, 10, 22}) {
    EXPECT_NE(at(three, uint32_t(single + offset + 1), 25), kWhitePixel) << offset;
  }
  EXPECT_EQ(first_inked_column(three, 0), single);
  // Synthetic italic: a point 10 above the baseline moves 2.1255656 right,
  // the baseline stays.
  EXPECT_DOUBLE_EQ(kSyntheticItalicShear * 10, 2.1255656);
  const Pixmap upright = run({glyph}, {10}, false);
  const Pixmap leaning = run({glyph}, {10}, true);
  auto row_start = [](const Pixmap& p, uint32_t y) {
    for (uint32_t x = 0; x < p.width; ++x)
      if (at(p, x, y).r < 128) return int(x);
    return -1;
  };
  EXPECT_NEAR(row_start(leaning, 29), row_start(upright, 29), 1);
  EXPECT_NEAR(row_start(leaning, 20) - row_start(upright, 20), 2, 1);
}

// A face that has the weight is painted as it is, as the PDF draws it;
// only a face without it is stroked heavier.
TEST(GlyphPainter, OnlyAFaceWithoutBoldIsEmboldened) {
  const auto face = testing::builtin_face(1, 3, "Builtin");
  auto opened = FontFace::open(face.data, 0, {});
  ASSERT_TRUE(opened);
  auto paint_bold = [&](bool synthetic) {
    scene::GlyphRunItem item = black_run({opened->nominal_glyph(U'H')}, {20}, 30);
    text::FaceDescriptor d = face;
    d.synthetic_bold = synthetic;
    return paint({item}, 60, 40, {d});
  };
  auto inked = [](const Pixmap& p) {
    size_t n = 0;
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t x = 0; x < p.width; ++x) n += at(p, x, y).r < 128;
    return n;
  };
  EXPECT_GT(inked(paint_bold(true)), inked(paint_bold(false)) + 10);
}

TEST(RasterEncoders, PngJpegAndTiffCarryThePixels) {
  const Pixmap p = paint({raster_rect(0, 0, 30, 40, kRed)}, 60, 40, {}, true);
  auto png = encode_png(p);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Decoded by the reader of pictures: straight RGBA back.
  auto back = decode_png(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 60u);
  EXPECT_EQ(back->channels, 4);
  EXPECT_EQ(back->samples.substr(0, 4), std::string("\xff\0\0\xff", 4));
  EXPECT_EQ(back->samples.substr((40 * 60 - 1) * 4, 4), std::string("\0\0\0\0", 4));

  std::vector<uint8_t> rgb(60 * 40 * 3, 200);
  for (int quality : {1, 89, 90, 100}) {
    auto jpeg = encode_jpeg(rgb.data(), 60, 40, quality);
    ASSERT_TRUE(jpeg) << quality;
    // Decoded by the reader of pictures: straight RGBA back.
    auto decoded = decode_picture(*jpeg);
    ASSERT_TRUE(decoded) << quality;
    EXPECT_EQ(decoded->width, 60u);
    EXPECT_EQ(decoded->channels, 4);
    EXPECT_NEAR(uint8_t(decoded->samples[4 * 100]), 200, 12) << quality;
  }
  EXPECT_FALSE(encode_jpeg(rgb.data(), 60, 40, 0));
  EXPECT_FALSE(decode_picture("\xff\xd8 not really"));

  const Pixmap pages[] = {p, paint({}, 20, 10)};
  auto tiff = encode_tiff(pages);
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->substr(0, 4), std::string("II*\0", 4));
  EXPECT_FALSE(encode_tiff({}));
  EXPECT_FALSE(TiffWriter().finish());
}

// JPEG and TIFF are written straight from the painter's pixels, a row at a
// time: the files are those written from a copy of the whole page.
TEST(RasterEncoders, JpegAndTiffFromThePainterMatchTheCopies) {
  scene::RenderedPage first;
  first.width = 60;
  first.height = 40;
  first.items = {raster_rect(0, 0, 30, 40, kRed), raster_rect(20, 10, 30, 20, {0, 0, 1, 0.5})};
  scene::RenderedPage second = first;
  second.width = 30;
  second.items.push_back(filled(dml::rectangle_path(0, 0, 30, 40),
                                dml::LinearGradientPaint{true, true, 0, 0, 30, 40, {{kBlack, 0}, {kBlue, 1}}}));
  PagePainter painter({});
  std::vector<Pixmap> copies;
  TiffWriter writer;
  for (const scene::RenderedPage* page : {&first, &second}) {
    auto view = painter.paint(*page, 150, false);
    ASSERT_TRUE(view);
    const Pixmap copy = pixmap_of(*view);
    const std::vector<uint8_t> rgba = straight_rgba(copy);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    for (int quality : {89, 90}) {
      std::vector<uint8_t> row(size_t(view->width) * 4);
      auto from_rows = encode_jpeg_rows(view->width, view->height, quality, [&](uint32_t y, uint8_t* out) {
        straight_rgba_row(*view, y, row.data());
        for (uint32_t x = 0; x < view->width; ++x) std::copy_n(row.data() + 4 * x, 3, out + 3 * x);
      });
      ASSERT_TRUE(from_rows);
      EXPECT_EQ(*from_rows, *encode_jpeg(rgb.data(), copy.width, copy.height, quality)) << quality;
    }
    EXPECT_TRUE(writer.add(*view));
    copies.push_back(copy);
  }
  auto streamed = std::move(writer).finish();
  ASSERT_TRUE(streamed);
  EXPECT_EQ(*streamed, *encode_tiff(copies));
}

// Large pages are deflated in bands on several threads: the bands must join
// into one zlib stream (its check value over all of them) holding the same
// rows as one thread writes, opaque rows and translucent ones alike.
TEST(RasterEncoders, PngBandsJoinIntoOneStream) {
  scene::RenderedPage page;
  page.width = 600;
  page.height = 400;
  page.items = {raster_rect(0, 0, 600, 100, kRed),
                filled(dml::rectangle_path(0, 100, 600, 300),
                       dml::LinearGradientPaint{true, true, 0, 0, 600, 0, {{kBlue, 0}, {{0, 1, 0, 0.5}, 1}}}),
                raster_rect(250, 0, 100, 400, {0, 0, 0, 0.25})};
  PagePainter painter({});
  auto view = painter.paint(page, 72, true);
  ASSERT_TRUE(view);
  const std::vector<uint8_t> expected = straight_rgba(pixmap_of(*view));
  auto idat = [](const std::string& png) {
    // The signature, then IHDR (25 bytes), then the one IDAT.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(png.data()) + 33;
    const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    EXPECT_EQ(png.substr(37, 4), "IDAT");
    return png.substr(41, length);
  };
  std::vector<std::string> encodings;
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    opc::set_worker_limit(threads);
    auto png = encode_png(*view);
    opc::set_worker_limit(0);
    ASSERT_TRUE(png);
    auto decoded = decode_png(*png);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded->samples.begin(), decoded->samples.end(),
                           [](uint8_t a, char b) { return a == uint8_t(b); }));
    // zlib's own inflate checks the trailer against the rows.
    const std::string stream = idat(*png);
    std::string rows((600 * 4 + 1) * 400, '\0');
    uLongf size = uLongf(rows.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                         reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size())),
              Z_OK);
    EXPECT_EQ(size, rows.size());
    encodings.push_back(*png);
  }
  // More than one thread did cut the stream into bands.
  EXPECT_NE(encodings[0], encodings[1]);
  EXPECT_NE(encodings[1], encodings[2]);
}

// One painter paints a whole export: each page must come out as a fresh
// painter paints it, whatever the page before it left in the buffer, and a
// picture shared by pages (decoded once) must show on every one of them.
TEST(PagePainter, EveryPageAsIfPaintedAlone) {
  std::string png_bytes;
  {
    const Pixmap blue = paint({raster_rect(0, 0, 4, 4, kBlue)}, 4, 4);
    png_bytes = *encode_png(blue);
  }
  const pml::SharedBytes picture(png_bytes);
  auto page = [](double w, double h, std::vector<DisplayItem> items) {
    auto out = std::make_shared<scene::RenderedPage>();
    out->width = w;
    out->height = h;
    out->items = std::move(items);
    return out;
  };
  struct Case {
    const char* name;
    std::shared_ptr<scene::RenderedPage> page;
    bool transparent;
  };
  const Case cases[] = {
      {"red half, opaque", page(60, 40, {raster_rect(0, 0, 30, 40, kRed)}), false},
      {"empty, transparent after red", page(60, 40, {}), true},
      {"picture", page(60, 40, {scene::ImageItem{picture, "png", 10, 10, 20, 20, 0, {}, {}}}), false},
      {"smaller page, same picture, transparent", page(30, 20, {scene::ImageItem{picture, "png", 0, 0, 10, 10, 0, {}, {}}}),
       true},
      {"larger page after a smaller one", page(80, 50, {raster_rect(70, 40, 10, 10, kBlack)}), false},
  };
  PagePainter painter({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = painter.paint(*c.page, 72, c.transparent);
    ASSERT_TRUE(view);
    const Pixmap reused = pixmap_of(*view);
    auto alone = render_page_pixmap(*c.page, {}, 72, c.transparent);
    ASSERT_TRUE(alone);
    EXPECT_EQ(reused.width, alone->width);
    EXPECT_EQ(reused.height, alone->height);
    EXPECT_TRUE(reused.rgba == alone->rgba);
    // The view encodes to the same pixels as the pixmap.
    auto from_view = decode_png(*encode_png(*view));
    auto from_pixmap = decode_png(*encode_png(reused));
    ASSERT_TRUE(from_view && from_pixmap);
    EXPECT_EQ(from_view->samples, from_pixmap->samples);
  }
  // The shared picture is on its pages.
  auto shown = painter.paint(*cases[2].page, 72, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(at(pixmap_of(*shown), 20, 20), (Pixel{0, 0, 255, 255}));
}

// Past its bound the store of decoded pictures starts again: a picture
// drawn after that is decoded again, at the sizes it was planned for, and
// every page comes out as an unbounded store paints it.
TEST(PagePainter, PicturesPastTheStoresBoundAreDecodedAgain) {
  // A picture of red and blue halves, so that every size shows.
  std::string rows;
  for (int y = 0; y < 64; ++y) {
    rows += '\0';
    for (int x = 0; x < 64; ++x) rows += x < 32 ? "\xC8\x1E\x1E" : "\x1E\x1E\xC8";
  }
  const pml::SharedBytes first(testing::sound_png(64, 64, testing::deflated(rows), 2));
  const pml::SharedBytes second(red_png(64, 32));
  auto at_size = [](const pml::SharedBytes& bytes, double x, double side) {
    return scene::ImageItem{bytes, "png", x, 0, side, side, 0, {}, {}};
  };
  scene::RenderedPage one, two;
  one.width = two.width = 60, one.height = two.height = 40;
  one.items = {at_size(first, 0, 8), at_size(first, 10, 40), at_size(second, 50, 10)};
  two.items = {at_size(first, 0, 4)};
  auto decodes_and_pages = [&](size_t bound) {
    auto pictures = std::make_shared<PictureStore>(bound);
    pictures->plan(one, 72);
    pictures->plan(two, 72);
    PagePainter painter({}, pictures);
    const uint64_t before = pictures_decoded();
    std::vector<Pixmap> pages;
    for (const scene::RenderedPage* page : {&one, &two}) {
      auto view = painter.paint(*page, 72, false);
      EXPECT_TRUE(view);
      if (view) pages.push_back(pixmap_of(*view));
    }
    return std::pair{pictures_decoded() - before, pages};
  };
  const auto [kept, unbounded] = decodes_and_pages(PictureStore::kBytes);
  const auto [again, bounded] = decodes_and_pages(1);
  EXPECT_EQ(kept, 2u);
  EXPECT_EQ(again, 3u);
  ASSERT_EQ(bounded.size(), 2u);
  ASSERT_EQ(unbounded.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(bounded[i].rgba == unbounded[i].rgba) << "page " << i;
  EXPECT_TRUE(reddish(at(unbounded[1], 1, 2)));
}

// Every page of a document is painted and encoded on several threads, each
// with its own painter: the images are those one thread makes, in order,
// pictures shared between pages included, whatever sizes they are drawn at.
TEST(RasterExport, PagesPaintedSideBySideMatchOneThread) {
  const std::string png = *encode_png(paint({raster_rect(0, 0, 2, 2, kRed), raster_rect(2, 2, 2, 2, kBlue)}, 4, 4));
  const pml::SharedBytes picture(png);
  // Drawn smaller on each page, from its own size down to five halvings.
  const pml::SharedBytes large(*encode_png(paint({raster_rect(0, 0, 128, 256, kRed)}, 256, 256)));
  scene::RenderDocument document;
  for (int i = 0; i < 7; ++i) {
    auto page = std::make_shared<scene::RenderedPage>();
    page->width = 200 + 10 * i;
    page->height = 120;
    const double side = 80.0 / (1 << i);
    page->items = {raster_rect(5 * i, 0, 40, 40, {0, 0, 0, 0.2 * (i % 5)}),
                   scene::ImageItem{picture, "png", 20, 20.0 + i, 60, 40, 0, {}, {}},
                   scene::ImageItem{large, "png", 100, 10, side, side, 0, {}, {}}};
    GroupItem translucent = group_of({raster_rect(50, 50, 80, 40, kBlue)}, 0.5);
    translucent.shadows = {scene::SceneShadow{kBlack, 3, 3, double(i)}};
    page->items.push_back(translucent);
    document.pages.push_back(page);
  }
  opc::set_worker_limit(1);
  auto alone = rasterize_pages_png(document, 150);
  opc::set_worker_limit(4);
  // The threads share the pictures: each is decoded once among them.
  const uint64_t before = pictures_decoded();
  auto side_by_side = rasterize_pages_png(document, 150);
  EXPECT_EQ(pictures_decoded() - before, 2u);
  opc::set_worker_limit(0);
  ASSERT_TRUE(alone);
  ASSERT_TRUE(side_by_side);
  ASSERT_EQ(alone->size(), 7u);
  EXPECT_TRUE(*alone == *side_by_side);
  // A page without a pixel size is reported by its index, whichever thread had it.
  document.pages[5] = std::make_shared<scene::RenderedPage>();
  opc::set_worker_limit(4);
  auto failed = rasterize_pages_png(document, 150);
  opc::set_worker_limit(0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), 5u);
}

// Bytes of noise: means of it at each size are far from what a JPEG's
// decoder gives at its own scales.
std::string noise_bytes(size_t count, uint32_t seed) {
  std::string out(count, '\0');
  for (char& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = char(seed >> 24);
  }
  return out;
}

// A picture of 512 x 512 pixels of noise: an RGBA PNG, or a JPEG.
struct NoisePicture {
  const char* what;
  pml::SharedBytes bytes;
  std::optional<dml::DuotonePaint> duotone;
};
std::vector<NoisePicture> noise_pictures() {
  const uint32_t side = 512;
  std::string rows;
  for (uint32_t y = 0; y < side; ++y) rows += '\0' + noise_bytes(size_t(side) * 4, y + 1);
  const std::string rgb = noise_bytes(size_t(side) * side * 3, 5);
  const pml::SharedBytes jpeg(*encode_jpeg(reinterpret_cast<const uint8_t*>(rgb.data()), side, side, 90));
  return {{"PNG", pml::SharedBytes(testing::sound_png(side, side, testing::deflated(rows), 6)), std::nullopt},
          {"JPEG", jpeg, std::nullopt},
          {"JPEG under a duotone", jpeg, dml::DuotonePaint{{0, 0, 0.5, 1}, {1, 1, 0, 1}}}};
}

// A picture drawn at several sizes in a render is drawn at each as a render
// of that size alone draws it, on one thread or several sharing the
// decodes: once for a PNG, once per scale of its decoder for a JPEG.
TEST(RasterExport, APictureAtSeveralSizesIsOnEachPageAsOnThatPageAlone) {
  for (const NoisePicture& picture : noise_pictures()) {
    // At 150 dpi the picture is drawn from its own size (twice) and one to
    // five halvings of it: every scale a JPEG's decoder has.
    scene::RenderDocument document;
    for (int i = 0; i < 7; ++i) {
      auto page = std::make_shared<scene::RenderedPage>();
      page->width = page->height = 220;
      const double side = 200.0 / (1 << i);
      page->items = {scene::ImageItem{picture.bytes, "", 10, 10, side, side, 0, picture.duotone, {}}};
      document.pages.push_back(page);
    }
    const bool jpeg = picture.bytes.view().starts_with("\xFF\xD8");
    for (unsigned workers : {1u, 4u}) {
      opc::set_worker_limit(workers);
      const uint64_t before = pictures_decoded();
      auto pages = rasterize_pages_png(document, 150);
      EXPECT_EQ(pictures_decoded() - before, jpeg ? 4u : 1u) << picture.what;
      opc::set_worker_limit(0);
      ASSERT_TRUE(pages) << picture.what;
      ASSERT_EQ(pages->size(), 7u);
      for (size_t i = 0; i < 7; ++i) {
        auto alone = rasterize_page_png(document, i, 150);
        ASSERT_TRUE(alone);
        EXPECT_TRUE(decode_png((*pages)[i])->samples == decode_png(*alone)->samples)
            << picture.what << ", page " << i << ", " << workers << " threads";
      }
    }
  }
}

// The silhouettes of a picture's shadows at several resolutions share its
// decodes, and each comes out as the shadow cast alone. A JPEG covers its
// rectangle and is not decoded for them, but in a tile's cell larger than
// itself, where its pixels are drawn.
TEST(PagePainter, ShadowsOfAPictureAtSeveralSizesAreEachAsCastAlone) {
  // At these resolutions the picture is drawn from its own size and one,
  // three and four halvings of it: three scales of a JPEG's decoder.
  const double dpis[] = {150, 48, 12, 6};
  const std::vector<NoisePicture> pictures = noise_pictures();
  auto item = [](const NoisePicture& picture, bool in_cell) {
    scene::ImageItem image{picture.bytes, "", 10, 10, 200, 200, 0, picture.duotone, {}};
    if (in_cell) image.tiling = scene::ImageTiling{0, 0, 220, 220, false, false, 0, 0, 220, 220};
    return image;
  };
  struct Case {
    const char* what;
    scene::ImageItem image;
    uint64_t decodes;
  } cases[] = {
      {"PNG", item(pictures[0], false), 1},
      {"JPEG", item(pictures[1], false), 0},
      {"JPEG in a larger cell", item(pictures[1], true), 3},
      {"JPEG under a duotone in a larger cell", item(pictures[2], true), 3},
  };
  for (const Case& c : cases) {
    GroupItem group = group_of({c.image}, 0.5);
    group.shadows = {scene::SceneShadow{kBlack, 4, 4, 2}};
    auto shared = std::make_shared<PictureStore>();
    for (double dpi : dpis) shared->plan_shadows(group, {}, dpi);
    PagePainter painter({}, shared);
    const uint64_t before = pictures_decoded();
    std::vector<std::vector<ShadowMask>> cast;
    for (double dpi : dpis) cast.push_back(painter.shadow_masks(group, {}, 220, 220, dpi));
    EXPECT_EQ(pictures_decoded() - before, c.decodes) << c.what;
    for (size_t i = 0; i < std::size(dpis); ++i) {
      PagePainter alone({});
      const std::vector<ShadowMask> masks = alone.shadow_masks(group, {}, 220, 220, dpis[i]);
      ASSERT_EQ(masks.size(), 1u);
      ASSERT_EQ(cast[i].size(), 1u);
      const ShadowMask& a = cast[i][0];
      const ShadowMask& b = masks[0];
      EXPECT_GT(a.width, 0u) << c.what << " at " << dpis[i];
      EXPECT_TRUE(a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
                  a.alpha == b.alpha)
          << c.what << " at " << dpis[i];
    }
  }
}

TEST(RasterExport, ChecksItsRequestBeforePainting) {
  scene::RenderDocument document;
  for (int i = 0; i < 3; ++i) {
    auto page = std::make_shared<scene::RenderedPage>();
    page->width = 30;
    page->height = 20;
    document.pages.push_back(page);
  }
  struct Case {
    std::vector<uint64_t> selection;
    RasterExportOptions options;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{0}, {0, RasterFormat::Png, 0}, "raster DPI must be finite and positive"},
      {{0}, {nan, RasterFormat::Png, 0}, "raster DPI must be finite and positive"},
      {{}, {72, RasterFormat::Png, 0}, "at least one raster page is required"},
      {{0, 5}, {72, RasterFormat::Png, 0}, "raster page index 5 is out of range for 3 pages"},
      {{1, 1}, {72, RasterFormat::Png, 0}, "raster page index 1 was selected more than once"},
      {{7, 7}, {72, RasterFormat::Png, 0}, "raster page index 7 is out of range for 3 pages"},
      {{0}, {72, RasterFormat::Jpeg, 0}, "JPEG quality 0 is outside 1 through 100"},
      {{0}, {72, RasterFormat::Jpeg, 101}, "JPEG quality 101 is outside 1 through 100"},
  };
  for (const Case& c : cases) {
    auto out = export_raster_pages(document, c.selection, c.options);
    ASSERT_FALSE(out) << c.message;
    EXPECT_EQ(out.error().message(), c.message);
  }
  auto images = export_raster_pages(document, {2, 0}, {72, RasterFormat::Jpeg, 100});
  ASSERT_TRUE(images);
  EXPECT_EQ(std::get<std::vector<std::string>>(*images).size(), 2u);
  auto tiff = export_raster_pages(document, {2, 0}, {72, RasterFormat::Tiff, 0});
  ASSERT_TRUE(tiff);
  EXPECT_TRUE(std::holds_alternative<std::string>(*tiff));
  EXPECT_FALSE(rasterize_page_png(document, 3, 72));
  EXPECT_TRUE(rasterize_page_png(document, 2, 72));
}

}  // namespace
}  // namespace quarn::pdf
