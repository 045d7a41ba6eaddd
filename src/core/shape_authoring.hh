// New shape records: text boxes and table frames for a shape collection,
// and the rectangles and tables an importer appends to the slides it
// builds. The records are inserted by their callers.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_insert.hh"
#include "core/shape_path.hh"
#include "dml/table.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// "TextBox {id}": a rect text box with an empty body. The offset and
// extent must lie in the coordinate range; InvalidShapeMutation "add
// textbox" otherwise, or with the builder's XML error text.
[[nodiscard]] Result<pml::SpShape> add_textbox_shape(uint32_t id, int64_t x, int64_t y, int64_t cx,
                                                     int64_t cy);

// "Table {id}": a graphic frame holding a rows × columns table spread
// evenly over cx × cy (the last row and column take the remainder), first
// row and banded rows on. InvalidTableMutation "add table" for counts past
// the span range, zero counts, a non-positive or too small extent, or more
// than kMaxNewTableCells cells; InvalidShapeMutation "add table" for a frame
// outside the coordinate range.
[[nodiscard]] Result<pml::GraphicFrameShape> add_table_core(uint32_t id, uint64_t rows,
                                                            uint64_t columns, int64_t x, int64_t y,
                                                            int64_t cx, int64_t cy);

// The importer's appends to a slide's own tree ("Shape {id}" rectangles and
// tables), each on a committed copy.
[[nodiscard]] Result<AppendedShape> append_imported_shape(Presentation& p, uint64_t slide, int64_t x,
                                                          int64_t y, int64_t cx, int64_t cy);
[[nodiscard]] Result<AppendedShape> append_imported_table(Presentation& p, uint64_t slide,
                                                          uint64_t rows, uint64_t columns, int64_t x,
                                                          int64_t y, int64_t cx, int64_t cy);

// A cell of a table frame for the importer to fill; nothing when the row
// or cell index is out of range.
[[nodiscard]] dml::TableCell* imported_table_cell(dml::TableModel& table, uint64_t row,
                                                  uint64_t cell);

}  // namespace quarn::core
