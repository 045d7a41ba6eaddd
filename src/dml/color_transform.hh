// Colour transforms: the 28 modifiers a DrawingML colour element may carry,
// applied in document order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::dml {

// Order matters: it is the numbering used by callers that store kinds.
enum class ColorTransformKind : std::uint8_t {
  kTint, kShade, kComp, kInv, kGray,
  kAlpha, kAlphaOff, kAlphaMod,
  kHue, kHueOff, kHueMod,
  kSat, kSatOff, kSatMod,
  kLum, kLumOff, kLumMod,
  kRed, kRedOff, kRedMod,
  kGreen, kGreenOff, kGreenMod,
  kBlue, kBlueOff, kBlueMod,
  kGamma, kInvGamma,
};

inline constexpr std::size_t kColorTransformKindCount = 28;

// Element local names, indexed by kind.
inline constexpr std::array<std::string_view, kColorTransformKindCount>
    kColorTransformNames = {
        "tint",     "shade",    "comp",     "inv",      "gray",
        "alpha",    "alphaOff", "alphaMod", "hue",      "hueOff",
        "hueMod",   "sat",      "satOff",   "satMod",   "lum",
        "lumOff",   "lumMod",   "red",      "redOff",   "redMod",
        "green",    "greenOff", "greenMod", "blue",     "blueOff",
        "blueMod",  "gamma",    "invGamma",
};

[[nodiscard]] constexpr std::string_view color_transform_name(
    ColorTransformKind kind) {
  return kColorTransformNames[static_cast<std::size_t>(kind)];
}

// comp, inv, gray, gamma and invGamma take no value; their `val`, if any, is
// never read.
[[nodiscard]] constexpr bool color_transform_has_value(ColorTransformKind kind) {
  switch (kind) {
    case ColorTransformKind::kComp:
    case ColorTransformKind::kInv:
    case ColorTransformKind::kGray:
    case ColorTransformKind::kGamma:
    case ColorTransformKind::kInvGamma:
      return false;
    default:
      return true;
  }
}

[[nodiscard]] std::optional<ColorTransformKind> color_transform_kind_from_name(
    std::string_view local_name);

// One transform. `value` is in hundred-thousandths (hue and hueOff: 60000ths
// of a degree) and is 0 for the kinds without a value.
struct ColorTransform {
  ColorTransformKind kind = ColorTransformKind::kAlpha;
  std::int32_t value = 0;

  // Kinds without a value compare by kind alone.
  friend bool operator==(const ColorTransform& a, const ColorTransform& b) {
    if (a.kind != b.kind) return false;
    return !color_transform_has_value(a.kind) || a.value == b.value;
  }
};

}  // namespace quarn::dml
