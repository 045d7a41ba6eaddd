// Gradient stops: ordering, sampling (with the eased curve of the two- and
// symmetric three-stop shapes) and the stop list a gradient paint carries.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "dml/fill.hh"
#include "dml/paint.hh"
#include "scene/error.hh"
#include "scene/layout_context.hh"

namespace quarn::scene {

// Stable, by offset in the IEEE total order; fewer than two stops stay.
void sort_paint_stops(std::vector<dml::PaintStop>& stops);
inline void order_gradient_stops(std::vector<dml::PaintStop>& stops) { sort_paint_stops(stops); }

// `stops` sorted by offset; no stops give opaque black.
[[nodiscard]] dml::Rgba sample_gradient_colour(const std::vector<dml::PaintStop>& stops, double x);
inline dml::Rgba gradient_colour_at(const std::vector<dml::PaintStop>& stops, double x) {
  return sample_gradient_colour(stops, x);
}

// A sorted copy; an eased stop set gets 257 samples at k/256 added.
[[nodiscard]] std::vector<dml::PaintStop> build_gradient_stops(std::vector<dml::PaintStop> stops);
inline std::vector<dml::PaintStop> prepare_gradient_stops(std::vector<dml::PaintStop> stops) {
  return build_gradient_stops(std::move(stops));
}

// How a path gradient measures a point's distance from its centre region:
// the larger of the two axis distances (`rect` and `shape`), their length
// scaled so that the box's corners reach the last stop (`circle`), or their
// length unscaled so that the inscribed ellipse reaches it (a `shape` path
// on an ellipse).
enum class PathMetric : std::uint8_t { Box, Circle, Ellipse };

// The colours of a path gradient's grid of `columns` by `rows` cells over
// the box, row by row from the top. The fill-to rectangle places the centre
// region, the first stop's colour, as insets from the box in thousandths of
// a percent (absent insets count as 0, so an absent rectangle is the whole
// box); along each axis a cell's distance runs from 0 at the region's edge
// to 1 at the tile's edge on that side. The tile is the box unless `tile`
// extends it (insets of zero or less, as the corner presets write, whose
// centre is then the corner). `stops` sorted by offset.
[[nodiscard]] std::vector<dml::Rgba> path_gradient_cells(const std::vector<dml::PaintStop>& stops,
                                                         const std::optional<dml::RelativeRect>& focus,
                                                         PathMetric metric, std::uint16_t columns,
                                                         std::uint16_t rows,
                                                         const std::optional<dml::RelativeRect>& tile = {});

// Whether a gradient's tile rectangle actually tiles: one whose four insets
// are all absent or zero (the empty `a:tileRect` real decks write) is the
// fill box itself and tiles nothing.
[[nodiscard]] bool tiles_gradient(const std::optional<dml::RelativeRect>& rect);

// Whether a tile rectangle that tiles covers the whole box, so that only its
// extent matters: no inset is positive.
[[nodiscard]] bool tile_covers_box(const std::optional<dml::RelativeRect>& rect);

// Why a gradient is not drawn, or nothing: a tile smaller than the box (and
// a flip, which only tiling uses), or a linear gradient with a tile.
[[nodiscard]] std::optional<std::string_view> undrawn_gradient_form(const dml::GradientFill& g);

// The resolved stops of a gradient in document order; stops without a colour
// are skipped.
[[nodiscard]] std::expected<std::vector<dml::PaintStop>, StyleResolutionError>
resolve_gradient_stops(const LayoutContext& context, const dml::GradientFill& gradient);

}  // namespace quarn::scene
