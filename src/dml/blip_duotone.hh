// A picture's duotone: each pixel recoloured between two colours by its
// lightness. The blip keeps its effects as written; drawing reads this one
// from the kept children, and a style's stand-in for phClr is written back
// into them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dml/color.hh"
#include "dml/fill.hh"

namespace quarn::dml {

// The two colours in document order: the first stands for black, the
// second for white.
struct Duotone {
  Color dark, light;
  friend bool operator==(const Duotone&, const Duotone&) = default;
};

// The index in blip.opaque of the first kept child that is a duotone.
[[nodiscard]] std::optional<std::size_t> find_duotone(const Blip& blip);

// A duotone element with exactly two colours, modelled or kept (scRGB,
// HSL); nothing for any other fragment.
[[nodiscard]] std::optional<Duotone> read_duotone(std::string_view fragment);

// The element under the prefix a, each colour as write_color writes it.
[[nodiscard]] std::string write_duotone(const Duotone& duotone);

}  // namespace quarn::dml
