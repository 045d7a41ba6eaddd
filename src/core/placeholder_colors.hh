#pragma once
// Theme style entries paint with the placeholder colour (a:schemeClr
// val="phClr"), which stands for whatever colour the style reference
// supplies. Baking a reference into explicit properties replaces each
// placeholder by that colour, keeping the placeholder's own transforms; the
// rest of the text stays byte for byte.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "dml/color.hh"

namespace quarn::core {

// `xml` is one shape-properties fragment written with DrawingML under the
// prefix a. Placeholders below elements outside the recognised vocabulary
// (extension lists and the like) are left alone. Errors name `part`.
[[nodiscard]] Result<std::string> import_placeholder_colors(std::string_view xml,
                                                            const std::optional<dml::Color>& actual,
                                                            std::string_view part);

}  // namespace quarn::core
