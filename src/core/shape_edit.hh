// One geometric or structural edit of one shape: position, size, rotation,
// flips, a connector end, an adjustment, the preset, and the row and column
// edits of a table frame. `edit_shape` changes a shape record in place;
// `edit_shape_on_copy` runs the same edit on a copy that replaces the record,
// for a shape addressed by owner and path, and `edit_shape_in_working_copy` on a
// copy whose caller publishes it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/connectors.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "dml/table.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

namespace shape_edits {
struct SetPosition { int64_t x = 0, y = 0; };
struct SetSize { int64_t cx = 0, cy = 0; };
struct SetRotation { int32_t rotation = 0; };
struct SetFlips { bool flip_h = false, flip_v = false; };
struct SetConnectorEndpoint { int64_t x = 0, y = 0; bool end = false; };  // false: begin
struct SetAdjustment { std::string name; double value = 0; };
struct SetAutoShapeType { std::string preset; };
struct SetColumnWidth { uint64_t column = 0; int64_t width = 0; };
struct SetRowHeight { uint64_t row = 0; int64_t height = 0; };
struct InsertRow { uint64_t index = 0; };
struct RemoveRow { uint64_t index = 0; };
struct InsertColumn { uint64_t index = 0; };
struct RemoveColumn { uint64_t index = 0; };
}  // namespace shape_edits

using ShapeEdit = std::variant<
    shape_edits::SetPosition, shape_edits::SetSize, shape_edits::SetRotation, shape_edits::SetFlips,
    shape_edits::SetConnectorEndpoint, shape_edits::SetAdjustment, shape_edits::SetAutoShapeType,
    shape_edits::SetColumnWidth, shape_edits::SetRowHeight, shape_edits::InsertRow,
    shape_edits::RemoveRow, shape_edits::InsertColumn, shape_edits::RemoveColumn>;

// "set position", "set size", ... : the operation the edit's errors carry.
[[nodiscard]] const char* shape_edit_operation(const ShapeEdit& edit);

// Applies the edit to the record; nothing is cloned, rerouted or written.
// Connector and table edits change the shape only once every check passed.
[[nodiscard]] Result<void> edit_shape(pml::ShapeElement& shape, const ShapeEdit& edit);

// On a copy: the shape gets the geometry it inherits written on itself,
// the edit is applied, glued connectors follow, the owner part is proven to
// write, and the copy replaces `p`, its edited part written from its model
// at the next build. A negative size is refused before anything is copied.
// `p` is unchanged on failure.
[[nodiscard]] Result<void> edit_shape_on_copy(Presentation& p, PartOwnerKind owner,
                                              const IndexPath& path, const ShapeEdit& edit);

// (sum of column widths, sum of row heights); InvalidTableMutation
// `operation` on overflow or a sum that is not positive.
[[nodiscard]] Result<std::pair<int64_t, int64_t>> table_extent(const dml::TableModel& table,
                                                               const std::string& operation);

// extent + (new_sum − old_sum), refused unless it fits and stays positive.
[[nodiscard]] Result<int64_t> resize_table_frame_extent(int64_t extent, int64_t old_sum,
                                                        int64_t new_sum, const std::string& operation);

// Where a setter's shape is: a record inside the caller's edited copy, an
// owner address and path in a live record, or an owner address and path in
// a working copy its caller publishes.
struct ShapeAddress {
  Presentation* presentation = nullptr;
  PartOwnerKind owner;
  IndexPath path;
};
struct WorkingShape {
  Presentation* working = nullptr;
  // The record the copy was made from: where glued connectors were placed.
  const Presentation* before = nullptr;
  PartOwnerKind owner;
  IndexPath path;
};
using ShapeTarget = std::variant<pml::ShapeElement*, ShapeAddress, WorkingShape>;

// In a working copy: the checks and steps of `edit_shape_on_copy` up to the
// proof that the part writes; nothing is committed. On failure the copy
// may be part edited, and the caller drops it.
[[nodiscard]] Result<void> edit_shape_in_working_copy(Presentation& working, const Presentation& before,
                                                      PartOwnerKind owner, const IndexPath& path,
                                                      const ShapeEdit& edit);

// The setters behind `Shape.left` / `top`, `width` / `height`, `flip_h` /
// `flip_v`, `auto_shape_type` and adjustment assignment: `edit_shape` for a
// record, `edit_shape_on_copy` for an address, `edit_shape_in_working_copy`
// for a working shape.
[[nodiscard]] Result<void> apply_shape_edit(const ShapeTarget& target, const ShapeEdit& edit);
[[nodiscard]] Result<void> set_shape_position(const ShapeTarget& target, int64_t x, int64_t y);
[[nodiscard]] Result<void> set_shape_size(const ShapeTarget& target, int64_t cx, int64_t cy);
[[nodiscard]] Result<void> set_shape_rotation(const ShapeTarget& target, int32_t rotation);
[[nodiscard]] Result<void> set_shape_flips(const ShapeTarget& target, bool flip_h, bool flip_v);
[[nodiscard]] Result<void> set_auto_shape_type(const ShapeTarget& target, std::string preset);
[[nodiscard]] Result<void> set_adjustment_value(const ShapeTarget& target, std::string name,
                                                double value);
[[nodiscard]] Result<void> set_connector_endpoint(const ShapeTarget& target, ConnectorEnd end,
                                                  int64_t x, int64_t y);
[[nodiscard]] Result<void> insert_table_row(const ShapeTarget& target, uint64_t index);
[[nodiscard]] Result<void> remove_table_row(const ShapeTarget& target, uint64_t index);
[[nodiscard]] Result<void> insert_table_column(const ShapeTarget& target, uint64_t index);
[[nodiscard]] Result<void> remove_table_column(const ShapeTarget& target, uint64_t index);
[[nodiscard]] Result<void> set_row_height(const ShapeTarget& target, uint64_t row, int64_t height);
[[nodiscard]] Result<void> set_column_width(const ShapeTarget& target, uint64_t column, int64_t width);

// The table of a graphic frame; nullptr for anything else.
[[nodiscard]] dml::TableModel* frame_table(pml::ShapeElement& shape);
[[nodiscard]] const dml::TableModel* frame_table(const pml::ShapeElement& shape);

}  // namespace quarn::core
