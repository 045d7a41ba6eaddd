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
#include "scene/table.hh"
#include "text/font_database.hh"

namespace quarn::render {

using TableCellInput = scene::SceneTableCell;
using TableRowInput = scene::SceneTableRow;
using TableInput = scene::SceneTable;

// `directions` holds one list of paragraph directions per cell in
// row-major order, continuations included; it may be shorter.
[[nodiscard]] RenderResult<std::vector<scene::DisplayItem>> draw_table(
    const TableInput& table, text::FontDatabase& fonts, uint64_t slide_number,
    const std::vector<std::vector<uint8_t>>& directions, std::vector<std::string>& diagnostics);

}  // namespace quarn::render
