// Edits of a picture's crop and of a table's flags, style, cell text and
// merges: each works on a copy and takes the place of the original only
// once every check passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hh"
#include "dml/table.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// Crop edges in thousandths of a percent of the image (l, t, r, b). An
// edge set to the value it has stays as written (an explicit 0 stays); an
// edge set to 0 otherwise goes; no a:srcRect is made for four zeros.
// "set crop" errors: UnsupportedShapeMutation for no picture,
// InvalidShapeMutation "picture has no p:blipFill".
[[nodiscard]] Result<void> set_picture_crop(pml::ShapeElement& shape, int32_t left, int32_t top,
                                            int32_t right, int32_t bottom);

// The table flags, creating empty table properties when needed.
enum class TableFlag : uint8_t { kFirstRow, kFirstCol, kLastRow, kLastCol, kHorzBanding, kVertBanding };
void set_table_flag(dml::TableModel& table, TableFlag flag, bool value);
inline void set_table_first_row(dml::TableModel& t, bool v) { set_table_flag(t, TableFlag::kFirstRow, v); }
inline void set_table_first_col(dml::TableModel& t, bool v) { set_table_flag(t, TableFlag::kFirstCol, v); }
inline void set_table_last_row(dml::TableModel& t, bool v) { set_table_flag(t, TableFlag::kLastRow, v); }
inline void set_table_last_col(dml::TableModel& t, bool v) { set_table_flag(t, TableFlag::kLastCol, v); }
inline void set_table_horz_banding(dml::TableModel& t, bool v) { set_table_flag(t, TableFlag::kHorzBanding, v); }
inline void set_table_vert_banding(dml::TableModel& t, bool v) { set_table_flag(t, TableFlag::kVertBanding, v); }

// A braced GUID ("{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}") or none to
// remove it; InvalidTableMutation "set table style" otherwise.
[[nodiscard]] Result<void> set_table_style_id(dml::TableModel& table, std::optional<std::string> style_id);

// The cell's text: paragraphs joined with "\n", empty without a body.
[[nodiscard]] std::string cell_plain_text(const dml::TableCell& cell);

// Merges the block spanned by two cells into its top-left cell, whose body
// gathers the texts of the block in reading order. "merge cells" errors.
[[nodiscard]] Result<void> merge_table_cells(dml::TableModel& table, uint64_t row_a, uint64_t col_a,
                                             uint64_t row_b, uint64_t col_b);
// Undoes the merge whose origin is the cell; texts stay where they are.
// "split cell" errors.
[[nodiscard]] Result<void> split_merged_cell(dml::TableModel& table, uint64_t row, uint64_t col);

}  // namespace quarn::core
