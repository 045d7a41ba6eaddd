#pragma once
// Shapes of imported notes take part of their look from the theme of the
// part they sit in, through their p:style references. Baking makes them
// independent of it: each fill, line, effect and font reference is resolved
// against the source theme and written into the shape's own properties,
// beneath what the shape states itself, and the style is then rewritten to
// select nothing. No theme changes.

#include <string_view>
#include <vector>

#include "core/error.hh"
#include "dml/style_reference.hh"
#include "dml/text_run_properties.hh"
#include "dml/theme.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// Through groups at any depth; pictures, connectors, graphic frames and
// alternate content keep their styles. Errors name `part`.
[[nodiscard]] Result<void> bake_source_style_references(std::vector<pml::ShapeElement>& shapes,
                                                        std::string_view theme_xml, const dml::ThemeData& theme,
                                                        std::string_view part);

// The faces (resolved from `theme`) and colour a shape style's font
// reference gives its text; empty for a reference that gives neither.
[[nodiscard]] Result<dml::TextCharacterProperties> theme_font_properties(const dml::StyleMatrixReference& reference,
                                                                       const dml::ThemeData& theme,
                                                                       std::string_view part);

}  // namespace quarn::core
