// A shape's p:style references resolved against the theme's format scheme,
// its own a:spPr laid over them, and phClr replaced by the reference colours.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "dml/effect.hh"
#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/shape_properties.hh"
#include "dml/style_reference.hh"
#include "dml/theme.hh"
#include "pml/shape_element.hh"
#include "scene/error.hh"
#include "scene/layout_context.hh"

namespace quarn::scene {

struct ResolvedShapeStyle {
  std::optional<dml::EffectList> effects;  // filled by the caller
  std::optional<dml::Fill> fill;
  std::optional<dml::LineProperties> line;
  std::optional<dml::FontReferenceIndex> font_ref;
  std::optional<dml::EffectStyle> effect_style;
  // Why the fill is absent when its placeholder colour had no stand-in: the
  // shape is still drawn, with its outline and text.
  std::optional<StyleResolutionError> unresolved_fill;
};

// `keep_unrotated_gradients` leaves phClr in a fill gradient whose
// rotWithShape is explicitly off (shapes that draw nothing are only checked).
[[nodiscard]] std::expected<ResolvedShapeStyle, StyleResolutionError> resolve_shape_style(
    const LayoutContext& context, const dml::ShapeProperties& properties,
    const pml::ShapeStyle* style, bool keep_unrotated_gradients);

[[nodiscard]] std::expected<std::optional<dml::EffectStyle>, StyleResolutionError>
resolve_effect_reference(const LayoutContext& context, const pml::ShapeStyle* style);

[[nodiscard]] std::expected<std::optional<dml::EffectList>, StyleResolutionError>
resolve_shape_effects(const std::optional<dml::EffectStyle>& theme_style,
                      const pml::ShapeStyle* style, const dml::ShapeProperties& properties);

// A picture's own line and effects: pictures take nothing from a theme
// style, and their fill is the picture.
[[nodiscard]] std::expected<ResolvedShapeStyle, StyleResolutionError> resolve_picture_style(
    const dml::ShapeProperties& properties);

// Replaces phClr in one colour; a colour that is not phClr stays.
[[nodiscard]] std::expected<void, StyleResolutionError> substitute_placeholder_colour(
    dml::Color& color, const std::optional<dml::Color>& replacement, std::string_view kind);

[[nodiscard]] std::expected<void, StyleResolutionError> substitute_fill_placeholder_colour(
    dml::Fill& fill, const std::optional<dml::Color>& replacement, std::string_view kind);

// The shape's a:ln over a theme line style, property by property.
void merge_line_properties(dml::LineProperties& theme_line, const dml::LineProperties& own);

// Whether a colour is the placeholder colour phClr.
[[nodiscard]] bool is_placeholder_colour(const dml::Color& color);

// The theme fill a fill or background reference index selects: 0 none,
// 1 to 1000 the fill styles, 1001 and above the background fill styles.
[[nodiscard]] std::expected<std::optional<dml::Fill>, StyleResolutionError> theme_fill_by_index(
    const dml::ThemeData& theme, std::uint32_t index);

}  // namespace quarn::scene
