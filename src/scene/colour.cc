#include "scene/colour.hh"

#include "dml/color_resolve.hh"
#include "scene/preset_colours.hh"

namespace quarn::scene {

std::expected<dml::Rgba, StyleResolutionError> resolve_scene_colour(const LayoutContext& context,
                                                                    const dml::Color& color) {
  auto resolved = dml::resolve_scheme_colour(color, context.color_map, context.palette);
  // A preset name outside the palette (theme slots, black, white) takes its
  // value from the preset table, as if the table followed the palette.
  if (!resolved && color.kind == dml::ColorKind::kPreset) {
    if (auto rgb = preset_colour(color.val))
      resolved = dml::apply_colour_transforms(*rgb, color.transforms);
  }
  if (!resolved)
    return std::unexpected(
        StyleResolutionError::unresolvable(dml::fmt_color_error(resolved.error()), "colour"));
  return dml::Rgba{resolved->r / 255.0, resolved->g / 255.0, resolved->b / 255.0,
                   resolved->a / 255.0};
}

}  // namespace quarn::scene
