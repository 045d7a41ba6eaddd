// Numbers of geometry texts: guide literals and path sizes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::dml {

// Reads a whole text as a decimal number: optional sign, digits with an
// optional fraction (at least one digit), optional exponent; or inf,
// infinity, nan in any letter case. No white space. Rounds to the nearest
// double; beyond range gives an infinity. None when the text is no number.
std::optional<double> parse_geometry_number(std::string_view text);

// The shortest plain decimal text that reads back as `value`: never an
// exponent, no decimal point for whole numbers (50000, 0.5, -4653).
// `value` must be finite.
std::string format_geometry_number(double value);

}  // namespace quarn::dml
