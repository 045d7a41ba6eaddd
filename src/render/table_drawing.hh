// A resolved table drawn in its frame's coordinates: background, cell
// fills, cell texts (turned for vertical text), then one border per unit
// edge as the border contest decides. Merged cells are drawn once over
// their span; right-to-left tables place their first column at the right.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/error.hh"
#include "render/table_borders.hh"
#include "render/text_input.hh"
#include "scene/display_list.hh"
#include "text/font_database.hh"

namespace quarn::render {

struct TableCellInput {
  std::optional<TextFrameInput> text;
  std::optional<dml::Paint> fill;
  std::optional<CellBorder> left, right, top, bottom;
  double margin_left = 7.2, margin_top = 3.6, margin_right = 7.2, margin_bottom = 3.6;
  uint32_t grid_span = 1;
  uint32_t row_span = 1;
  bool horizontal_merge = false;
  bool vertical_merge = false;
};

struct TableRowInput {
  std::vector<TableCellInput> cells;  // merge continuations included
  double height = 0;
};

struct TableInput {
  std::vector<double> column_widths;
  std::vector<TableRowInput> rows;
  std::optional<dml::Paint> background;
  bool right_to_left = false;
};

// `directions` holds one list of paragraph directions per cell in
// row-major order, continuations included; it may be shorter.
[[nodiscard]] RenderResult<std::vector<scene::DisplayItem>> draw_table(
    const TableInput& table, text::FontDatabase& fonts, uint64_t slide_number,
    const std::vector<std::vector<uint8_t>>& directions, std::vector<std::string>& diagnostics);

}  // namespace quarn::render
