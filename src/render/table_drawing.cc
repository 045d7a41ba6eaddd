#include "render/table_drawing.hh"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <variant>

#include "render/text_layout.hh"

namespace quarn::render {

namespace {

using scene::DisplayItem;

DisplayItem filled_rect(double x0, double y0, double x1, double y1, dml::Paint paint) {
  scene::PathItem item;
  item.path = dml::rectangle_path(x0, y0, x1 - x0, y1 - y0);
  item.fill = std::move(paint);
  return item;
}

// A cell's fill is resolved over the cell's own box with its corner at the
// origin; drawn in the table, it moves with the cell.
dml::Paint moved_paint(dml::Paint paint, double dx, double dy) {
  std::visit(
      [&](auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, dml::GridPatternPaint>) {
          p.tile_x += dx;
          p.tile_y += dy;
        } else if constexpr (!std::is_same_v<P, dml::SolidPaint>) {
          p.start_x += dx;
          p.start_y += dy;
          p.end_x += dx;
          p.end_y += dy;
        }
      },
      paint);
  return paint;
}

const CellBorder* border_of(const TableInput& table, size_t row, size_t position,
                            std::optional<CellBorder> TableCellInput::*side,
                            const TableCellInput& fallback) {
  if (row < table.rows.size() && position < table.rows[row].cells.size()) {
    const auto& declared = table.rows[row].cells[position].*side;
    if (declared) return &*declared;
  }
  const auto& own = fallback.*side;
  return own ? &*own : nullptr;
}

}  // namespace

RenderResult<std::vector<DisplayItem>> draw_table(
    const TableInput& table, text::FontDatabase& fonts, uint64_t slide_number,
    const std::vector<std::vector<uint8_t>>& directions, std::vector<std::string>& diagnostics) {
  std::vector<double> widths = table.column_widths;
  if (table.right_to_left) std::ranges::reverse(widths);
  std::vector<double> heights;
  heights.reserve(table.rows.size());
  for (const TableRowInput& row : table.rows) heights.push_back(row.height);
  const std::vector<double> xs = grid_boundaries(widths);
  const std::vector<double> ys = grid_boundaries(heights);
  const size_t m = widths.size();
  const size_t n = table.rows.size();

  std::vector<DisplayItem> fills;
  std::vector<DisplayItem> texts;
  if (table.background) fills.push_back(filled_rect(0, 0, xs[m], ys[n], *table.background));
  BorderEdgeMap edges;
  size_t direction_entry = 0;
  for (size_t r = 0; r < n; ++r) {
    const auto& cells = table.rows[r].cells;
    for (size_t k = 0; k < cells.size(); ++k) {
      const TableCellInput& cell = cells[k];
      // Every cell, drawn or not, takes its direction entry.
      const size_t entry = direction_entry++;
      if (cell.horizontal_merge || cell.vertical_merge || k >= m) continue;
      const size_t cs = std::min<size_t>(std::max<uint32_t>(cell.grid_span, 1), m - k);
      const size_t rs = std::min<size_t>(std::max<uint32_t>(cell.row_span, 1), n - r);
      const size_t g = table.right_to_left ? (m >= cs + k ? m - cs - k : 0) : k;
      const double x0 = xs[g];
      const double x1 = xs[g + cs];
      const double y0 = ys[r];
      const double y1 = ys[r + rs];
      if (cell.fill) fills.push_back(filled_rect(x0, y0, x1, y1, moved_paint(*cell.fill, x0, y0)));

      if (cell.text) {
        const double bx = x0 + cell.margin_left;
        const double by = y0 + cell.margin_top;
        const double bw = std::max(0.0, x1 - x0 - cell.margin_left - cell.margin_right);
        const double bh = std::max(0.0, y1 - y0 - cell.margin_top - cell.margin_bottom);
        double angle = 0;
        switch (cell.text->vertical_text) {
          case 1: case 3: case 5: angle = std::numbers::pi / 2; break;
          case 2: case 4: case 6: angle = -std::numbers::pi / 2; break;
          default: break;
        }
        const double cx = bx + bw / 2;
        const double cy = by + bh / 2;
        const FrameRect frame = angle == 0 ? FrameRect{bx, by, bw, bh}
                                           : FrameRect{cx - bh / 2, cy - bw / 2, bh, bw};
        const std::vector<uint8_t>* cell_directions =
            entry < directions.size() ? &directions[entry] : nullptr;
        auto laid = layout_text_frame(fonts, frame, *cell.text, slide_number, cell_directions);
        if (!laid) return std::unexpected(RenderError::text_layout(laid.error().display()));
        for (auto& d : laid->diagnostics) diagnostics.push_back(std::move(d));
        if (angle == 0) {
          for (auto& item : laid->items) texts.push_back(std::move(item));
        } else {
          const double c = std::cos(angle);
          const double s = std::sin(angle);
          scene::GroupItem turned;
          turned.children = std::move(laid->items);
          turned.transform = {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
          texts.emplace_back(std::move(turned));
        }
      }

      const size_t r2 = r + rs - 1;
      for (size_t j = k; j < k + cs; ++j) {
        const uint64_t column = table.right_to_left ? m - j - 1 : j;
        record_border_edge(edges, {r, true, column},
                           border_of(table, r, j, &TableCellInput::top, cell), 4);
        record_border_edge(edges, {r2 + 1, true, column},
                           border_of(table, r2, j, &TableCellInput::bottom, cell), 2);
      }
      const size_t left_position = table.right_to_left ? k + cs - 1 : k;
      const size_t right_position = table.right_to_left ? k : k + cs - 1;
      for (size_t i = r; i <= r2; ++i) {
        record_border_edge(edges, {g, false, i},
                           border_of(table, i, left_position, &TableCellInput::left, cell), 3);
        record_border_edge(edges, {g + cs, false, i},
                           border_of(table, i, right_position, &TableCellInput::right, cell), 1);
      }
    }
  }

  std::vector<DisplayItem> out = std::move(fills);
  for (auto& item : texts) out.push_back(std::move(item));
  for (auto& [key, winner] : sorted_border_edges(std::move(edges))) {
    if (!winner.border.stroke.paint) continue;
    scene::PathItem line;
    if (key.horizontal) {
      if (key.segment + 1 >= xs.size() || key.line >= ys.size()) continue;
      line.path.segments = {dml::ScenePathSegment::move_to({xs[key.segment], ys[key.line]}),
                            dml::ScenePathSegment::line_to({xs[key.segment + 1], ys[key.line]})};
    } else {
      if (key.segment + 1 >= ys.size() || key.line >= xs.size()) continue;
      line.path.segments = {dml::ScenePathSegment::move_to({xs[key.line], ys[key.segment]}),
                            dml::ScenePathSegment::line_to({xs[key.line], ys[key.segment + 1]})};
    }
    line.stroke = std::move(winner.border.stroke);
    out.emplace_back(std::move(line));
  }
  return out;
}

}  // namespace quarn::render
