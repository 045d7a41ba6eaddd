/*
 * Builds paint values from plain numbers: pattern_grid_paint returns nothing for input it refuses,
 * while linear_gradient_paint returns a paint in every case and takes its numbers as given.
 */
#include "dml/paint.hh"

#include <cmath>

namespace quarn::dml {

namespace {

bool unit(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

}  // namespace

std::optional<Paint> pattern_grid_paint(double tile_x, double tile_y, double tile_width,
                                        double tile_height, uint16_t columns, uint16_t rows,
                                        std::vector<Rgba> cells) {
  if (columns == 0 || rows == 0) return std::nullopt;
  // Widening before the multiplication keeps the largest product, 65535 * 65535 = 4294836225,
  // within 32 bits.
  uint32_t count = uint32_t(columns) * rows;
  if (count > kMaxGridCells || cells.size() != count) return std::nullopt;
  if (!std::isfinite(tile_x) || !std::isfinite(tile_y) || !std::isfinite(tile_width) ||
      !std::isfinite(tile_height)) {
    return std::nullopt;
  }
  if (!(tile_width > 0) || !(tile_height > 0)) return std::nullopt;
  // One channel outside 0 to 1 refuses the whole grid; nothing is clamped.
  for (const Rgba& cell : cells) {
    if (!unit(cell.red) || !unit(cell.green) || !unit(cell.blue) || !unit(cell.alpha)) {
      return std::nullopt;
    }
  }
  return Paint(GridPatternPaint{columns, rows, tile_x, tile_y, tile_width, tile_height,
                                std::move(cells)});
}

Paint linear_gradient_paint(double start_x, double start_y, double end_x, double end_y,
                            std::vector<PaintStop> stops) {
  // A single stop has the same colour everywhere, so it becomes a solid paint. An empty list stays
  // a gradient without stops.
  if (stops.size() == 1) return SolidPaint{stops.front().color};
  return LinearGradientPaint{true, true, start_x, start_y, end_x, end_y, std::move(stops)};
}

}  // namespace quarn::dml
