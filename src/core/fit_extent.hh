// The extent a shape that grows with its text takes along the text's block
// direction when its outline's text rectangle is not its box: an oval, a
// star or a callout gives its text only part of its size, and that part
// follows the size by the outline's guides, linearly for most presets and
// by pieces or curves for some.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "dml/geometry.hh"
#include "render/text_fit.hh"

namespace quarn::core {

// The text rectangle a shape's outline gives it at a drawn size in points,
// as the page scene evaluates it (`own_space`, its stored extent in EMU, is
// the space of a custom path without `w` and `h`): the shape's box when the
// outline defines none or does not evaluate.
[[nodiscard]] render::TextRect outline_text_rect(const dml::Geometry& outline, double width, double height,
                                                 const std::array<double, 2>& own_space);

// The least extent in EMU, from 1 up to the largest DrawingML coordinate, at
// which `room` gives at least `needed`; none when no such extent gives it.
// The search starts from `estimate` and assumes `room` grows with the
// extent: it then finds the least such extent, and otherwise still one
// that gives the room.
[[nodiscard]] std::optional<int64_t> least_extent_with_room(const std::function<double(int64_t)>& room,
                                                            double needed, int64_t estimate);

}  // namespace quarn::core
