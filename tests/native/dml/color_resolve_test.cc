/*
 * Feeds base colours and transform lists to apply_colour_transforms, and named colours with a map
 * and palette to resolve_scheme_colour, then checks the exact bytes that come back. A scheme name
 * passes through the colour map first and is then looked up in the palette, and its transforms run
 * last. The table-driven cases cover single transforms and short chains; the tests after them
 * cover clamping order, lookup order and errors.
 */
#include "dml/color_resolve.hh"

#include <gtest/gtest.h>

#include <vector>

namespace quarn::dml {
namespace {

using K = ColorTransformKind;

// Splits 0xRRGGBB by shifting; the casts keep the low eight bits, so 0x4472C4 gives 0x44, 0x72,
// 0xC4 and bits above 24 are dropped.
Rgb hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

struct Vector {
  const char* name;
  std::uint32_t base;
  // Applied in list order. Percent values are in thousandths of a percent (75000 is 75%) and hue
  // values in 60000ths of a degree.
  std::vector<ColorTransform> transforms;
  Rgba8 expected;
};

class ResolutionVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(ResolutionVectors, ExactBytes) {
  const Vector& v = GetParam();
  const Rgba8 got = apply_colour_transforms(hex(v.base), v.transforms);
  // Channels are compared one at a time so a failure names the channel that differs.
  EXPECT_EQ(got.r, v.expected.r);
  EXPECT_EQ(got.g, v.expected.g);
  EXPECT_EQ(got.b, v.expected.b);
  EXPECT_EQ(got.a, v.expected.a);
}

// Rounding decides several rows. Shade at 50% works in linear light, so red lands on 188 and not
// 128. Alpha at 50% becomes 128, and colour goes through premultiplied bytes: 51 * 128 / 255
// rounds to 26, and 26 * 255 / 128 rounds to 52, hence 52 for an input of 51. Gray weighs the
// encoded bytes: 0.2126 * 51 + 0.7152 * 102 + 0.0722 * 153 is about 94.8, so 95.
INSTANTIATE_TEST_SUITE_P(
    Colour, ResolutionVectors,
    ::testing::Values(
        Vector{"lumMod75", 0x4472C4, {{K::kLumMod, 75000}}, {47, 85, 151, 255}},
        Vector{"lumModOff", 0x4472C4, {{K::kLumMod, 60000}, {K::kLumOff, 40000}},
               {143, 170, 220, 255}},
        Vector{"tint", 0xFF0000, {{K::kTint, 40000}}, {255, 203, 203, 255}},
        Vector{"shade", 0xFF0000, {{K::kShade, 50000}}, {188, 0, 0, 255}},
        Vector{"alphaPremultiplied", 0x336699, {{K::kAlpha, 50000}},
               {52, 102, 153, 128}},
        Vector{"alphaWhite", 0xFFFFFF, {{K::kAlpha, 40000}}, {255, 255, 255, 102}},
        Vector{"alphaZero", 0x336699, {{K::kAlpha, 0}}, {0, 0, 0, 0}},
        Vector{"comp", 0x336699, {{K::kComp, 0}}, {153, 102, 51, 255}},
        Vector{"compGrey", 0x808080, {{K::kComp, 0}}, {128, 128, 128, 255}},
        Vector{"inv", 0x336699, {{K::kInv, 0}}, {251, 239, 215, 255}},
        Vector{"gray", 0x336699, {{K::kGray, 0}}, {95, 95, 95, 255}},
        Vector{"hueOff120", 0xFF0000, {{K::kHueOff, 120 * 60000}}, {0, 255, 0, 255}},
        Vector{"none", 0x123456, {}, {18, 52, 86, 255}},
        Vector{"alphaOffClamped", 0x336699, {{K::kAlphaOff, 50000}},
               {51, 102, 153, 255}},
        Vector{"lumOffToBlack", 0x4472C4, {{K::kLumOff, -150000}}, {0, 0, 0, 255}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ColourResolution, ClampAfterEachStepNotAtTheEnd) {
  // Driving lightness past 1 and back must stop at white first.
  const Rgba8 got = apply_colour_transforms(
      hex(0x4472C4), std::vector<ColorTransform>{{K::kLumOff, 200000},
                                                 {K::kLumOff, -50000}});
  // White less 50% lightness is 0.5, or 127.5, which rounds to 128, and the hue was lost at white.
  // Clamping only at the end would leave lightness near 2.02 and give white.
  EXPECT_EQ(got, (Rgba8{128, 128, 128, 255}));
}

TEST(ColourResolution, SchemeNamesGoThroughTheMap) {
  const std::vector<ThemePaletteEntry> palette = {
      {"dk1", hex(0x000000)}, {"lt1", hex(0xFFFFFF)}, {"dk2", hex(0x44546A)}};
  const Color tx1 = Color::named(ColorKind::kScheme, "tx1");
  auto r = resolve_scheme_colour(tx1, kStandardColorMap, palette);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Rgba8{0, 0, 0, 255}));

  // Changes a copy, so the standard map stays as it is for the lookups further down.
  ColorMap inverted = kStandardColorMap;
  inverted.slots[1] = 1;  // tx1 -> lt1
  r = resolve_scheme_colour(tx1, inverted, palette);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Rgba8{255, 255, 255, 255}));

  // Slot names are looked up as written, without the map.
  r = resolve_scheme_colour(Color::named(ColorKind::kScheme, "dk2"), inverted,
                            palette);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Rgba8{0x44, 0x54, 0x6A, 255}));

  // bg1 maps to lt1; without that entry the error names lt1.
  const std::vector<ThemePaletteEntry> no_lt1 = {{"dk1", hex(0)}};
  auto e = resolve_scheme_colour(Color::named(ColorKind::kScheme, "bg1"),
                                 kStandardColorMap, no_lt1);
  ASSERT_FALSE(e);
  EXPECT_EQ(fmt_color_error(e.error()), "no concrete colour is available for: lt1");
}

TEST(ColourResolution, SystemAndPresetNeedThePalette) {
  Color sys = Color::named(ColorKind::kSystem, "windowText");
  sys.last_color = Rgb{0, 0, 0};
  auto r = resolve_scheme_colour(sys, kStandardColorMap, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Rgba8{0, 0, 0, 255}));

  const std::vector<ThemePaletteEntry> palette = {{"windowText", hex(0x102030)},
                                                  {"windowText", hex(0xFFFFFF)}};
  // last_color is still black here, so this also shows that a palette entry beats it; it is only
  // the fallback when the palette lacks the name.
  r = resolve_scheme_colour(sys, kStandardColorMap, palette);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Rgba8{0x10, 0x20, 0x30, 255})) << "the first entry wins";

  sys.last_color.reset();
  auto e = resolve_scheme_colour(sys, kStandardColorMap, {});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, ColorError::Kind::kUnresolvedColor);
  EXPECT_EQ(e.error().text, "windowText");

  const Color black = Color::named(ColorKind::kPreset, "black");
  // A preset name carries no built-in value: even black fails until the palette has an entry for
  // it.
  EXPECT_FALSE(resolve_scheme_colour(black, kStandardColorMap, {}));
  const std::vector<ThemePaletteEntry> scene = {{"black", hex(0)},
                                                {"white", hex(0xFFFFFF)}};
  r = resolve_scheme_colour(black, kStandardColorMap, scene);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Rgba8{0, 0, 0, 255}));

  // phClr is an ordinary name.
  EXPECT_FALSE(resolve_scheme_colour(Color::named(ColorKind::kScheme, "phClr"),
                                     kStandardColorMap, scene));
}

TEST(ColourResolution, SchemeTransformsApply) {
  Color c = Color::named(ColorKind::kScheme, "accent1");
  c.transforms = {{K::kLumMod, 75000}};
  const std::vector<ThemePaletteEntry> palette = {{"accent1", hex(0x4472C4)}};
  auto r = resolve_scheme_colour(c, kStandardColorMap, palette);
  ASSERT_TRUE(r);
  // Packed order is alpha, blue, green, red from the top byte down: 0x97, 0x55, 0x2F are 151, 85,
  // 47 read backwards, the same bytes as the lumMod75 row.
  EXPECT_EQ(r->packed(), 0xFF97552Fu);
}

TEST(ColourResolution, HslToRgbPrimaries) {
  const RgbFraction red = hsl_to_rgb(0, 1, 0.5);
  EXPECT_EQ(red.r, 1.0);
  EXPECT_EQ(red.g, 0.0);
  EXPECT_EQ(red.b, 0.0);
  // With zero saturation the hue has no effect and each channel equals the lightness.
  const RgbFraction grey = hsl_to_rgb(0.3, 0, 0.25);
  EXPECT_EQ(grey.r, 0.25);
  EXPECT_EQ(grey.g, 0.25);
  EXPECT_EQ(grey.b, 0.25);
}

}  // namespace
}  // namespace quarn::dml
