// The named preset colours of a:prstClr with their sRGB values. The table
// is authored from the DrawingML schema's preset colour value list
// (ST_PresetColorVal) and kept sorted by name, byte order.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "dml/color.hh"

namespace quarn::scene {

struct PresetColour {
  std::string_view name;
  dml::Rgb rgb;
};

// Every preset name, sorted by name (byte order).
[[nodiscard]] std::span<const PresetColour> preset_colours();
// The value of a preset name, matched exactly (case included).
[[nodiscard]] std::optional<dml::Rgb> preset_colour(std::string_view name);

}  // namespace quarn::scene
