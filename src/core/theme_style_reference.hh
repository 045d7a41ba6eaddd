#pragma once
// A fill, line, effect or background style reference turned into explicit
// shape properties from the source theme: the indexed entry of one of the
// theme's style lists, its placeholder colour replaced by the reference's
// colour. The theme is scanned as a stream up to the entry; no theme model
// is built.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.hh"
#include "dml/color.hh"
#include "dml/shape_properties.hh"

namespace quarn::core {

// `list` is "fillStyleLst", "bgFillStyleLst", "lnStyleLst" or
// "effectStyleLst"; `index` counts its DrawingML children from 1. Errors
// name `part`.
[[nodiscard]] Result<dml::ShapeProperties> resolve_theme_style_reference(std::string_view theme_xml,
                                                                         std::string_view list, std::uint32_t index,
                                                                         const std::optional<dml::Color>& colour,
                                                                         std::string_view part);

}  // namespace quarn::core
