// Gradient stops: ordering, sampling (with the eased curve of the two- and
// symmetric three-stop shapes) and the stop list a gradient paint carries.
#pragma once

#include <expected>
#include <optional>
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

[[nodiscard]] bool is_centred_fill_rect(const std::optional<dml::RelativeRect>& rect);

// The resolved stops of a gradient in document order; stops without a colour
// are skipped.
[[nodiscard]] std::expected<std::vector<dml::PaintStop>, StyleResolutionError>
resolve_gradient_stops(const LayoutContext& context, const dml::GradientFill& gradient);

}  // namespace quarn::scene
