// Tables in the scene: column widths and row heights in points, and for
// every cell its fill, four borders with the style layer that set them,
// margins, merges and resolved text, after the table style's regions.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "dml/paint.hh"
#include "dml/table.hh"
#include "scene/error.hh"
#include "scene/fill_paint.hh"
#include "scene/layout_context.hh"
#include "scene/relationship_index.hh"
#include "scene/stroke.hh"
#include "scene/text_body.hh"

namespace quarn::scene {

struct CellBorder {
  SceneStroke stroke;
  std::uint8_t layer = 0;  // style region number, 255 for the cell's own a:tcPr
  bool operator==(const CellBorder&) const = default;
};

struct SceneTableCell {
  std::optional<TextFrameInput> text;
  // Laid over the cell's box as drawn, its row grown to fit the text.
  std::optional<BoxPaint> fill;
  std::optional<CellBorder> left, right, top, bottom;
  double margin_left = 7.2, margin_top = 3.6, margin_right = 7.2, margin_bottom = 3.6;
  std::uint32_t grid_span = 1, row_span = 1;
  bool horizontal_merge = false, vertical_merge = false;
  bool operator==(const SceneTableCell&) const = default;
};

struct SceneTableRow {
  std::vector<SceneTableCell> cells;
  double height = 0;
  bool operator==(const SceneTableRow&) const = default;
};

struct SceneTable {
  std::vector<double> column_widths;
  std::vector<SceneTableRow> rows;
  std::optional<BoxPaint> background;  // over the table's box as drawn
  bool right_to_left = false;
  bool operator==(const SceneTable&) const = default;
};

// `directions` receives, per cell in row-major order, its paragraphs'
// direction bytes.
[[nodiscard]] std::expected<SceneTable, StyleResolutionError> resolve_graphic_table(
    const LayoutContext& context, const dml::TableModel& table, std::uint8_t owner,
    const RelationshipIndex* relationships, std::vector<std::string>& diagnostics,
    std::vector<std::vector<std::uint8_t>>& directions);

}  // namespace quarn::scene
