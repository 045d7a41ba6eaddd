// Colours of a page to concrete RGBA: through the page's colour map, the
// theme palette and the named preset colours, transforms applied.
#pragma once

#include <expected>

#include "dml/color.hh"
#include "dml/paint.hh"
#include "scene/error.hh"
#include "scene/layout_context.hh"

namespace quarn::scene {

// Unresolvable {what "colour"} when the colour names nothing concrete.
[[nodiscard]] std::expected<dml::Rgba, StyleResolutionError> resolve_scene_colour(
    const LayoutContext& context, const dml::Color& color);

}  // namespace quarn::scene
