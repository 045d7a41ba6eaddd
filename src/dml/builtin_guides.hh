// The built-in guides of every geometry ("w", "hc", "ss", "wd2", "cd4", ...)
// as a fixed table: names in byte order and their values for a size in the
// same order. The guide map is seeded from it, and a geometry without guides
// of its own reads it directly.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "dml/geometry_error.hh"

namespace quarn::dml {

inline constexpr std::size_t kBuiltinGuideCount = 39;

using BuiltinGuideValues = std::array<double, kBuiltinGuideCount>;

// The names, sorted byte by byte.
[[nodiscard]] const std::array<std::string_view, kBuiltinGuideCount>& builtin_guide_names();

// The values for width w and height h, in the order of the names. Fails for
// a width or height that is not finite.
[[nodiscard]] GeometryResult<BuiltinGuideValues> builtin_guide_values(double w, double h);

// The position of a name in the table, none for any other name.
[[nodiscard]] std::optional<std::size_t> builtin_guide_index(std::string_view name);

}  // namespace quarn::dml
