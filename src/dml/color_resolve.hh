// Resolving a colour to concrete RGBA through a colour map and a palette.
//
// There is deliberately no table of system or preset colour names here:
// such names resolve only through palette entries the caller supplies.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "dml/color.hh"
#include "dml/color_transform.hh"

namespace quarn::dml {

// Scheme names indexed by colour-map position, and theme slot names indexed
// by slot. Both lists have twelve entries in this fixed order.
inline constexpr std::array<std::string_view, 12> kSchemeColorNames = {
    "bg1",     "tx1",     "bg2",     "tx2",     "accent1", "accent2",
    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
inline constexpr std::array<std::string_view, 12> kThemeSlotNames = {
    "dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

// For each scheme name (kSchemeColorNames order) the theme slot index 0-11.
struct ColorMap {
  std::array<std::uint8_t, 12> slots{};
  friend bool operator==(const ColorMap&, const ColorMap&) = default;
};

// bg1->lt1, tx1->dk1, bg2->lt2, tx2->dk2, every other name to its own slot.
inline constexpr ColorMap kStandardColorMap{{1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11}};

struct ThemePaletteEntry {
  std::string_view name;  // borrowed from the caller
  Rgb rgb;
};

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
  // Red in the lowest byte, alpha in the highest.
  [[nodiscard]] constexpr std::uint32_t packed() const {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 |
           std::uint32_t{a} << 24;
  }
};

struct RgbFraction {
  double r = 0, g = 0, b = 0;
};

// Fails only with UnresolvedColor, carrying the name looked up.
[[nodiscard]] std::expected<Rgba8, ColorError> resolve_scheme_colour(
    const Color& color, const ColorMap& map,
    std::span<const ThemePaletteEntry> palette);

[[nodiscard]] Rgba8 apply_colour_transforms(
    Rgb base, std::span<const ColorTransform> transforms);

// hue is a fraction of a turn in [0, 1); saturation and lightness in [0, 1].
[[nodiscard]] RgbFraction hsl_to_rgb(double hue, double saturation,
                                     double lightness);

}  // namespace quarn::dml
