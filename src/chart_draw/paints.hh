// One solid colour per series from its own fill, its outline's fill or the
// theme's accents in rotation; the point fills (c:dPt) and the marker and
// line switches that change how a series is drawn.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "chart/chart_space.hh"
#include "chart_draw/model.hh"
#include "dml/color_resolve.hh"
#include "dml/fill.hh"
#include "dml/theme.hh"

namespace quarn::chart_draw {

// How the chart's style (c:style) colours what has no fill of its own: the
// theme's accents in turn, tints of the text colour in turn, or one accent
// shaded and tinted across the series (or a pie's points), darkest first.
struct ChartColourStyle {
  enum class Kind : uint8_t { kAccents, kGreys, kOneAccent };
  Kind kind = Kind::kAccents;
  uint8_t accent = 0;  // 0 to 5: accent1 to accent6, for kOneAccent
};

struct PaintContext {
  std::array<const dml::Color*, 12> slots{};  // theme slots; null without a theme
  dml::ColorMap map = dml::kStandardColorMap;
  std::vector<dml::ThemePaletteEntry> palette;
  ChartColourStyle style;
};

// The theme's slots that carry a concrete colour (sRGB, or a system colour
// with its last value), in slot order.
PaintContext paint_context(const dml::ColorScheme* scheme, const dml::ColorMap& map);

[[nodiscard]] Result<Rgba> describe_chart_fill(const dml::Fill& fill, uint64_t position,
                                               std::string_view source, const PaintContext& context);
// The colour of series (or wedge) `position` of `count` that has no fill of
// its own, by the chart's colour style.
[[nodiscard]] Result<Rgba> default_accent(uint64_t position, uint64_t count, const PaintContext& context);
[[nodiscard]] Result<Rgba> series_colour(const SeriesPalette& palette, uint64_t index);

// How one series is drawn beyond its colour.
struct SeriesLook {
  bool has_own_fill = false;     // c:spPr holds a fill
  bool hide_lines = false;       // its outline is a:noFill
  bool hide_markers = false;     // c:marker/c:symbol is "none"
  std::map<uint64_t, Rgba> point_fills;  // c:dPt fills by c:idx
  uint64_t point_count = 0;              // c:ptCount of its values
};

struct SeriesPaints {
  SeriesPalette palette;
  std::vector<SeriesLook> looks;
  bool vary_colors = true;  // c:varyColors, true when absent
};

// The colour of every series in order; the first failure refuses the chart.
[[nodiscard]] Result<SeriesPaints> series_paints(const chart::PlotArea& area, size_t family,
                                                 const PaintContext& context);

// A pie or doughnut wedge of point k: a c:dPt fill first; with varied
// colours the series' own fill, else the accent at position k; otherwise
// the series colour.
[[nodiscard]] Result<Rgba> wedge_colour(const SeriesPaints& paints, const PaintContext& context,
                                        uint64_t series, uint64_t point);

}  // namespace quarn::chart_draw
