// The brushes of the drawing model, shared by page resolution, the display
// list and both back-ends: a solid colour, a linear or radial gradient, or
// a grid of coloured cells. There is no empty paint: an absent paint is an
// absent value. Paints own their lists; copies are independent.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quarn::dml {

// Components in 0 to 1, not premultiplied; alpha 1 is opaque.
struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  bool operator==(const Rgba&) const = default;
};

// A picture recoloured by lightness: black becomes `dark`, white `light`,
// and every grey the colour between them in proportion. The picture's own
// alpha stays; the colours' alpha is not used.
struct DuotonePaint {
  Rgba dark, light;
  bool operator==(const DuotonePaint&) const = default;
};

struct PaintStop {
  Rgba color;
  double offset = 0;  // 0 at the gradient's start, 1 at its end

  bool operator==(const PaintStop&) const = default;
};

struct SolidPaint {
  Rgba color;
  bool operator==(const SolidPaint&) const = default;
};

// Colours vary from the start point (offset 0) to the end point (offset 1);
// the extend flags continue the end colours beyond the two points.
struct LinearGradientPaint {
  bool extend_start = true;
  bool extend_end = true;
  double start_x = 0;
  double start_y = 0;
  double end_x = 0;
  double end_y = 0;
  std::vector<PaintStop> stops;
  bool operator==(const LinearGradientPaint&) const = default;
};

// From a circle of radius 0 at the start point (offset 0) to the circle of
// the radius around the end point (offset 1).
struct RadialGradientPaint {
  bool extend_start = true;
  bool extend_end = true;
  double start_x = 0;
  double start_y = 0;
  double radius = 0;
  double end_x = 0;
  double end_y = 0;
  std::vector<PaintStop> stops;
  bool operator==(const RadialGradientPaint&) const = default;
};

// columns × rows cells, row by row from the top, stretched over one tile
// that repeats in both directions; cells are sampled without smoothing.
struct GridPatternPaint {
  uint16_t columns = 1;
  uint16_t rows = 1;
  double tile_x = 0;
  double tile_y = 0;
  double tile_width = 1;
  double tile_height = 1;
  std::vector<Rgba> cells;
  bool operator==(const GridPatternPaint&) const = default;
};

// The alternatives in tag order: solid 0, linear 1, radial 2, grid 3.
using Paint = std::variant<SolidPaint, LinearGradientPaint, RadialGradientPaint, GridPatternPaint>;

// At most this many cells in one grid.
inline constexpr uint32_t kMaxGridCells = 65536;

// A grid pattern, or nothing when a count, the cell list, the tile or a
// colour is out of range (the cells are dropped).
std::optional<Paint> pattern_grid_paint(double tile_x, double tile_y, double tile_width,
                                        double tile_height, uint16_t columns, uint16_t rows,
                                        std::vector<Rgba> cells);

// One stop gives a solid paint of its colour; otherwise a linear gradient
// extended at both ends. No checks on the points or the stops.
Paint linear_gradient_paint(double start_x, double start_y, double end_x, double end_y,
                            std::vector<PaintStop> stops);

inline Paint clone_paint(const Paint& paint) { return paint; }

}  // namespace quarn::dml
