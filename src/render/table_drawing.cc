#include "render/table_drawing.hh"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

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

// A fill laid over a rectangle of the grid as drawn; a box that no paint
// can span (a path gradient's without area) draws nothing.
void push_box_fill(std::vector<DisplayItem>& fills, const scene::BoxPaint& fill, double x0, double y0,
                   double x1, double y1) {
  if (auto paint = scene::paint_over_box(fill, x0, y0, x1 - x0, y1 - y0))
    fills.push_back(filled_rect(x0, y0, x1, y1, std::move(*paint)));
}

const CellBorder* border_of(const TableInput& table, size_t row, size_t position,
                            std::optional<CellBorder> TableCellInput::*side,
                            const TableCellInput& fallback) {
  const auto& own = fallback.*side;
  if (row < table.rows.size() && position < table.rows[row].cells.size()) {
    // A cell under a merge keeps its own border unless the merged cell's
    // comes from a higher layer: the merged cell's a:tcPr border is not
    // undone by a style region's border of a cell it covers.
    const auto& declared = table.rows[row].cells[position].*side;
    if (declared && (!own || declared->layer >= own->layer)) return &*declared;
  }
  return own ? &*own : nullptr;
}

// The turn of a cell's vertical text, in radians.
double turn_of(const TableCellInput& cell) {
  switch (cell.text->vertical_text) {
    case 1: case 3: case 5: return std::numbers::pi / 2;
    case 2: case 4: case 6: return -std::numbers::pi / 2;
    default: return 0;
  }
}

// The cell's rectangle inset by its margins.
FrameRect cell_text_box(const TableCellInput& cell, double x0, double x1, double y0, double y1) {
  return {x0 + cell.margin_left, y0 + cell.margin_top,
          std::max(0.0, x1 - x0 - cell.margin_left - cell.margin_right),
          std::max(0.0, y1 - y0 - cell.margin_top - cell.margin_bottom)};
}

struct CellLayout {
  FrameRect frame;
  LaidOutText laid;
};

// How far a cell's text laid out in `kept.frame` moves to stand as laid out
// in `frame`, a box of the same width that a grown row moved or made taller;
// none when the taller box would break or anchor the lines afresh.
std::optional<double> shift_within(const CellLayout& kept, const FrameRect& frame,
                                   const scene::TextFrameInput& input) {
  if (kept.frame == frame) return 0.0;
  if (frame.x != kept.frame.x || frame.width != kept.frame.width) return std::nullopt;
  if (input.autofit.tag == scene::AutofitPolicy::Tag::ShrinkOnOverflow) return std::nullopt;
  const double taller = frame.height - kept.frame.height;
  const double moved = frame.y - kept.frame.y;
  switch (input.vertical_anchor) {
    case 0: return moved;
    case 1: return moved + taller / 2;
    case 2: return moved + taller;
    default: return std::nullopt;
  }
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
  std::vector<double> ys = grid_boundaries(heights);
  const size_t m = widths.size();
  const size_t n = table.rows.size();

  // A row's stored height is its least: a row grows to hold the horizontal
  // text of its cells that span it alone, as the slide's author saw it, rather than
  // letting the text run over the rows below. Each cell is laid out once at
  // the stored height; a cell whose box the growth moves or makes taller is
  // shifted, and laid out again only when its lines would be anchored or
  // shrunk afresh.
  std::vector<std::optional<CellLayout>> measured;
  {
    size_t entry = 0;
    bool grown = false;
    for (size_t r = 0; r < n; ++r) {
      const auto& cells = table.rows[r].cells;
      for (size_t k = 0; k < cells.size(); ++k, ++entry) {
        const TableCellInput& cell = cells[k];
        measured.emplace_back();
        if (!cell.text || cell.horizontal_merge || cell.vertical_merge || k >= m) continue;
        // Vertical text measures along the row's width, not its height.
        if (std::max<uint32_t>(cell.row_span, 1) != 1 || cell.text->vertical_text != 0) continue;
        const size_t cs = std::min<size_t>(std::max<uint32_t>(cell.grid_span, 1), m - k);
        const size_t g = table.right_to_left ? (m >= cs + k ? m - cs - k : 0) : k;
        const FrameRect frame = cell_text_box(cell, xs[g], xs[g + cs], ys[r], ys[r + 1]);
        const std::vector<uint8_t>* cell_directions = entry < directions.size() ? &directions[entry] : nullptr;
        auto laid = layout_text_frame(fonts, frame, *cell.text, slide_number, cell_directions);
        if (!laid) return std::unexpected(RenderError::text_layout(laid.error().display()));
        const double need = laid->text_height + cell.margin_top + cell.margin_bottom;
        if (std::isfinite(need) && need > heights[r] + kFitTolerance) {
          heights[r] = need;
          grown = true;
        }
        measured.back() = CellLayout{frame, std::move(*laid)};
      }
    }
    if (grown) ys = grid_boundaries(heights);
  }

  std::vector<DisplayItem> fills;
  std::vector<DisplayItem> texts;
  if (table.background) push_box_fill(fills, *table.background, 0, 0, xs[m], ys[n]);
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
      if (cell.fill) push_box_fill(fills, *cell.fill, x0, y0, x1, y1);

      if (cell.text) {
        const FrameRect box = cell_text_box(cell, x0, x1, y0, y1);
        const double angle = turn_of(cell);
        const double cx = box.x + box.width / 2;
        const double cy = box.y + box.height / 2;
        const FrameRect frame = angle == 0 ? box
                                           : FrameRect{cx - box.height / 2, cy - box.width / 2, box.height, box.width};
        const std::vector<uint8_t>* cell_directions =
            entry < directions.size() ? &directions[entry] : nullptr;
        std::optional<CellLayout>& kept = measured[entry];
        std::optional<double> shift = kept ? shift_within(*kept, frame, *cell.text) : std::nullopt;
        auto laid = shift ? text::TextResult<LaidOutText>(std::move(kept->laid))
                          : layout_text_frame(fonts, frame, *cell.text, slide_number, cell_directions);
        if (!laid) return std::unexpected(RenderError::text_layout(laid.error().display()));
        if (shift && *shift != 0) {
          for (auto& item : laid->items) move_laid_out_item(item, *shift);
        }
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
