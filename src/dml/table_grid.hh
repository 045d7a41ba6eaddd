// Structural edits of a table: the explicit cell grid and its merges, row
// and column insert and remove, column widths, and tying the a:gridCol
// records as read to the current columns.
//
// Every operation checks before it changes anything, so a failed edit leaves
// the table as it was. Costs stay linear in the table's cells (plus the area
// of the merges an edit crosses): merges are found through an occupancy grid
// and keys are matched through hash maps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dml/table.hh"

namespace quarn::dml {

struct MergeOrigin {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint32_t row_span = 1;
  std::uint32_t grid_span = 1;
  friend bool operator==(const MergeOrigin&, const MergeOrigin&) = default;
};

// One entry per current item: the index of the source item it continues.
using KeyMapping = std::vector<std::optional<std::size_t>>;

// Same place, then first untaken equal key, then same place again.
[[nodiscard]] KeyMapping map_grid_columns(const std::vector<std::uint64_t>& current,
                                          const std::vector<std::uint64_t>& source);
// For each of `source_count` items, the current item that took it.
[[nodiscard]] KeyMapping invert_key_mapping(const KeyMapping& mapping, std::size_t source_count);

[[nodiscard]] xml::Result<std::vector<MergeOrigin>> table_cell_grid(const TableModel& table);
[[nodiscard]] xml::Result<void> validate_table_merges(const TableModel& table);
// Whether two tables have the same number of grid columns, the same number
// of cells in each row and the same spans and merge flags in each cell: all
// that validate_table_merges judges.
[[nodiscard]] bool same_merge_structure(const TableModel& a, const TableModel& b);

[[nodiscard]] xml::Result<void> table_model_insert_row(TableModel& table, std::uint64_t index);
[[nodiscard]] xml::Result<void> table_model_remove_row(TableModel& table, std::uint64_t index);
[[nodiscard]] xml::Result<void> table_model_insert_column(TableModel& table, std::uint64_t index);
[[nodiscard]] xml::Result<void> table_model_remove_column(TableModel& table, std::uint64_t index);
[[nodiscard]] xml::Result<void> table_model_set_column_width(TableModel& table,
                                                             std::uint64_t index,
                                                             std::int64_t width);

// For each current grid column the GridColumn record that belongs to it.
[[nodiscard]] xml::Result<KeyMapping> check_grid_column_metadata(const TableModel& table);
[[nodiscard]] xml::Result<KeyMapping> check_grid_metadata(const TableGrid& grid);
// Rebuilds the records one per current column and re-places the grid's
// tokens, so the next association is the identity.
[[nodiscard]] xml::Result<void> associate_grid_column_metadata(TableModel& table);

}  // namespace quarn::dml
