/*
 * Edits the shape of a table held as a full rectangle of cells, where a merged area is an origin
 * cell with spans plus continuation cells with flags. A row or column edit first collects the
 * merges with table_cell_grid, keeps that list in the old numbering, and stretches or shrinks the
 * merges that the new or lost line runs through. Column edits also pair the current widths with
 * the records read for them, using the width as key, before the width list changes. Failures come
 * back as results, and index and grid checks run before the table is touched.
 */
#include "dml/table_grid.hh"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "dml/table_reading.hh"
#include "dml/table_writing.hh"
#include "dml/text_ops.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

constexpr std::string_view kAmbiguous =
    "edited table grid is ambiguous because preserved column metadata cannot be associated "
    "reliably";

OxmlError out_of_range(std::string_view what, std::uint64_t index) {
  return invalid(std::string(what) + " index " + decimal(index) + " is out of range");
}

// Copies the spans and continuation flags only. Formatting and text stay with their cell, so a
// caller that moves an origin has to carry those over as well.
void take_merge_values(TableCell& to, const TableCell& from) {
  to.row_span = from.row_span;
  to.grid_span = from.grid_span;
  to.h_merge = from.h_merge;
  to.v_merge = from.v_merge;
}

// A new cell formatted like `like`: its cell properties and an empty text
// body like its own, nothing else.
xml::Result<TableCell> cell_like(const TableCell& like) {
  // Spans and flags stay at their defaults here, so a caller that inserts into a merge must set
  // them with take_merge_values.
  TableCell cell;
  cell.properties = like.properties;
  cell.text_body = CellTextBody::from_model(
      like.text_body ? empty_text_body_like(like.text_body->body()) : new_text_body());
  cell.source_index = kNoSourceIndex;
  return cell;
}

// Tokens ordered by position, reading order kept within a position.
void sort_tokens(OpaqueTokens& tokens) {
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const OpaqueToken& a, const OpaqueToken& b) {
                     return a.position < b.position;
                   });
}

// "Next row not yet claimed" with path halving: claiming the rows of many
// merges costs the rows once, however the merges overlap.
struct RowClaims {
  std::vector<std::size_t> next;
  // The extra slot n points to itself as an end mark: find returns n when no row from r on is
  // free, and claiming the last row can link to n without leaving the vector.
  explicit RowClaims(std::size_t n) : next(n + 1) { std::iota(next.begin(), next.end(), 0); }
  std::size_t find(std::size_t r) {
    while (next[r] != r) {
      // With rows 1 and 2 claimed and 3 free, find(1) moves next[1] from 2 to 3 and returns 3, so
      // the next search from 1 takes one step.
      next[r] = next[next[r]];
      r = next[r];
    }
    return r;
  }
};

}  // namespace

// Three passes, each giving out only source indices that are still free, so no record is used
// twice. Current {9,5,7} against source {5,7}, a column added in front, gives {none,0,1}: no place
// matches, 5 and 7 are found by key, and 9 stays alone because source 0 is taken by then.
KeyMapping map_grid_columns(const std::vector<std::uint64_t>& current,
                            const std::vector<std::uint64_t>& source) {
  const std::size_t n = current.size();
  const std::size_t m = source.size();
  KeyMapping out(n);
  std::vector<bool> taken(m, false);
  // Equal places are settled first, so that among repeated widths a column that has not moved
  // keeps its own record: {4,4,6} against {4,4} gives {0,1,none}.
  for (std::size_t k = 0; k < std::min(n, m); ++k) {
    if (current[k] == source[k]) {
      out[k] = k;
      taken[k] = true;
    }
  }
  // Source indices by key, ascending; a cursor per key skips taken ones, so
  // each source index is passed at most once.
  std::unordered_map<std::uint64_t, std::pair<std::vector<std::size_t>, std::size_t>> by_key;
  by_key.reserve(m);
  for (std::size_t j = 0; j < m; ++j) by_key[source[j]].first.push_back(j);
  for (std::size_t k = 0; k < n; ++k) {
    if (out[k]) continue;
    auto it = by_key.find(current[k]);
    if (it == by_key.end()) continue;
    auto& [list, cursor] = it->second;
    while (cursor < list.size() && taken[list[cursor]]) ++cursor;
    if (cursor < list.size()) {
      out[k] = list[cursor];
      taken[list[cursor]] = true;
      ++cursor;
    }
  }
  // What is left over at the same place counts as a changed width: {5,8} against {5,7} pairs 8
  // with source 1. Past the end of the source, or where the place is taken, the column stays
  // unmapped.
  for (std::size_t k = 0; k < n; ++k) {
    if (!out[k] && k < m && !taken[k]) {
      out[k] = k;
      taken[k] = true;
    }
  }
  return out;
}

KeyMapping invert_key_mapping(const KeyMapping& mapping, std::size_t source_count) {
  // A source item that nothing continues keeps an empty entry.
  KeyMapping inverse(source_count);
  for (std::size_t k = 0; k < mapping.size(); ++k) {
    if (mapping[k] && *mapping[k] < source_count) inverse[*mapping[k]] = k;
  }
  return inverse;
}

xml::Result<KeyMapping> check_grid_column_metadata(const TableModel& table) {
  return check_grid_metadata(table.grid);
}

xml::Result<KeyMapping> check_grid_metadata(const TableGrid& grid) {
  const std::size_t n = grid.column_widths.size();
  const std::size_t m = grid.columns.size();
  std::vector<std::uint64_t> current(n), source(m);
  for (std::size_t k = 0; k < n; ++k) current[k] = static_cast<std::uint64_t>(grid.column_widths[k]);
  for (std::size_t j = 0; j < m; ++j) source[j] = static_cast<std::uint64_t>(grid.columns[j].width);
  // Unchanged widths need no matching, so this exit also serves grids with repeated widths, which
  // the uniqueness test below would refuse.
  if (current == source) {
    KeyMapping identity(n);
    for (std::size_t k = 0; k < n; ++k) identity[k] = k;
    return identity;
  }
  // Without attributes or children to carry over, no kept data depends on the pairing, and the
  // strict tests are skipped.
  const bool metadata = !grid.preserved_children.empty() ||
                        std::any_of(grid.columns.begin(), grid.columns.end(),
                                    [](const GridColumn& c) {
                                      return !c.preserved_attributes.empty() ||
                                             !c.children.empty();
                                    });
  if (metadata) {
    std::unordered_set<std::uint64_t> current_keys(current.begin(), current.end());
    std::unordered_set<std::uint64_t> source_keys(source.begin(), source.end());
    // A width must name exactly one column on either side. Two columns of width 5 could both claim
    // one record of width 5.
    if (current_keys.size() != n || source_keys.size() != m) {
      return std::unexpected(invalid(std::string(kAmbiguous)));
    }
    std::size_t fresh = 0, unused = 0;
    for (std::uint64_t w : current) fresh += source_keys.count(w) == 0;
    for (std::uint64_t w : source) unused += current_keys.count(w) == 0;
    // Only new widths mean insertions, only lost ones mean removals, and the rest still match by
    // key. One of each is let through as a single changed width. Source {5,6,7} against {5,8,9}
    // has two of each, and nothing tells whether 6 became 8 or 9, so it fails.
    if (fresh >= 1 && unused >= 1 && !(fresh == 1 && unused == 1)) {
      return std::unexpected(invalid(std::string(kAmbiguous)));
    }
  }
  return map_grid_columns(current, source);
}

// Nothing changes until the mapping is accepted. Afterwards columns and column_widths have the
// same length and widths, which lets the column edits index both with one number.
xml::Result<void> associate_grid_column_metadata(TableModel& table) {
  auto mapping = check_grid_column_metadata(table);
  if (!mapping) return std::unexpected(mapping.error());
  TableGrid& grid = table.grid;
  const std::size_t n = grid.column_widths.size();
  const std::size_t m = grid.columns.size();
  const KeyMapping inverse = invert_key_mapping(*mapping, m);
  // target[p]: the current column before which a token that stood before
  // record p now goes; n means after the last column.
  std::vector<std::size_t> target(m + 1, n);
  // Runs from the back so that a lost record passes on the target of the next one kept. If three
  // records went to {0, none, 1} in a grid of two columns, target becomes {0,1,1,2}, and a token
  // before the lost record now stands before column 1.
  for (std::size_t j = m; j-- > 0;) target[j] = inverse[j] ? *inverse[j] : target[j + 1];
  for (OpaqueToken& t : grid.preserved_children) {
    t.position = t.position >= m ? n : target[t.position];
  }
  // Columns may have changed order, and then the new positions no longer rise along the list.
  sort_tokens(grid.preserved_children);
  std::vector<GridColumn> columns(n);
  for (std::size_t k = 0; k < n; ++k) {
    if ((*mapping)[k]) {
      columns[k].preserved_attributes = grid.columns[*(*mapping)[k]].preserved_attributes;
      columns[k].children = grid.columns[*(*mapping)[k]].children;
    }
    columns[k].width = grid.column_widths[k];
  }
  grid.columns = std::move(columns);
  return {};
}

xml::Result<std::vector<MergeOrigin>> table_cell_grid(const TableModel& table) {
  const std::uint64_t columns = table.grid.column_widths.size();
  const std::uint64_t rows = table.rows.size();
  // With every row as long as the column list, callers can index cells by grid column without
  // further range checks.
  for (const TableRow& row : table.rows) {
    if (row.cells.size() != columns) {
      return std::unexpected(invalid("table does not have a rectangular explicit cell grid"));
    }
  }
  std::vector<MergeOrigin> merges;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      const TableCell& cell = table.rows[r].cells[c];
      // A flagged cell is a continuation and is reported through its origin, even if it carries
      // spans of its own.
      if (cell.h_merge || cell.v_merge || (cell.row_span == 1 && cell.grid_span == 1)) continue;
      // The sums are 64 bits wide, so a large span cannot wrap round. With three rows, an origin
      // in row 2 with row_span 2 reaches 4 and is refused. Overlaps are left to
      // validate_table_merges.
      if (r + cell.row_span > rows || c + cell.grid_span > columns) {
        return std::unexpected(invalid("merge origin span exceeds the table grid"));
      }
      merges.push_back({r, c, cell.row_span, cell.grid_span});
    }
  }
  return merges;
}

bool same_merge_structure(const TableModel& a, const TableModel& b) {
  if (a.grid.column_widths.size() != b.grid.column_widths.size() || a.rows.size() != b.rows.size()) {
    return false;
  }
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    const auto& x = a.rows[r].cells;
    const auto& y = b.rows[r].cells;
    if (x.size() != y.size()) return false;
    for (std::size_t c = 0; c < x.size(); ++c) {
      if (x[c].row_span != y[c].row_span || x[c].grid_span != y[c].grid_span ||
          x[c].h_merge != y[c].h_merge || x[c].v_merge != y[c].v_merge) {
        return false;
      }
    }
  }
  return true;
}

xml::Result<void> validate_table_merges(const TableModel& table) {
  auto merges = table_cell_grid(table);
  if (!merges) return std::unexpected(merges.error());
  const std::size_t columns = table.grid.column_widths.size();
  const std::size_t rows = table.rows.size();
  if (columns == 0 || rows == 0) return std::unexpected(missing("nonempty table grid and rows"));
  // Occupancy grid: the merge that covers each cell. A cell met twice ends
  // the walk, so the work is bounded by the cells, not cells x merges.
  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  std::vector<std::size_t> owner(rows * columns, kFree);
  for (std::size_t k = 0; k < merges->size(); ++k) {
    const MergeOrigin& m = (*merges)[k];
    for (std::uint64_t r = m.row; r < m.row + m.row_span; ++r) {
      for (std::uint64_t c = m.column; c < m.column + m.grid_span; ++c) {
        std::size_t& slot = owner[r * columns + c];
        if (slot != kFree) return std::unexpected(invalid("overlapping table merges"));
        slot = k;
      }
    }
  }
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const TableCell& cell = table.rows[r].cells[c];
      const std::size_t k = owner[r * columns + c];
      // A cell outside all merges must have neither flag. In a 2 by 2 merge at the top left, the
      // origin has none, (0,1) has h_merge, (1,0) has v_merge and (1,1) has both.
      bool h = false, v = false;
      if (k != kFree) {
        h = c > (*merges)[k].column;
        v = r > (*merges)[k].row;
      }
      if (cell.h_merge != h || cell.v_merge != v) {
        return std::unexpected(invalid("table merge continuation has no matching origin"));
      }
    }
  }
  return {};
}

xml::Result<void> table_model_insert_row(TableModel& table, std::uint64_t index) {
  auto merges = table_cell_grid(table);
  if (!merges) return std::unexpected(merges.error());
  const std::uint64_t rows = table.rows.size();
  if (index > rows) return std::unexpected(out_of_range("row", index));
  if (rows == 0) return std::unexpected(missing("at least one a:tr"));
  // Refers into table.rows, so its last use has to come before the insert, which shifts or
  // reallocates the rows.
  const TableRow& templ = table.rows[index == 0 ? 0 : index - 1];
  std::vector<MergeOrigin> crossing;
  for (const MergeOrigin& m : *merges) {
    // Strictly inside only: a merge over rows 1 to 3 is crossed at index 2 or 3, while a row put
    // at 1 or 4 lands outside it. A crossed merge thus spans at least two rows.
    if (m.row < index && index < m.row + m.row_span) crossing.push_back(m);
  }
  TableRow row;
  row.cells.reserve(templ.cells.size());
  for (const TableCell& like : templ.cells) {
    auto cell = cell_like(like);
    if (!cell) return std::unexpected(cell.error());
    row.cells.push_back(std::move(*cell));
  }
  if (index < rows) {
    const TableRow& below = table.rows[index];
    for (const MergeOrigin& m : crossing) {
      for (std::uint64_t c = m.column; c < m.column + m.grid_span; ++c) {
        // The row below still belongs to the merge and is not its first row, so it holds
        // continuation values; the row above could be the origin.
        take_merge_values(row.cells[c], below.cells[c]);
      }
    }
  }
  row.height = templ.height;
  row.source_index = kNoSourceIndex;
  table.rows.insert(table.rows.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
  for (const MergeOrigin& m : crossing) {
    for (std::uint64_t r = m.row; r <= m.row + m.row_span; ++r) {
      for (std::uint64_t c = m.column; c < m.column + m.grid_span; ++c) {
        TableCell& cell = table.rows[r].cells[c];
        // The range includes the inserted row. Cells that repeat the old span grow with it; a
        // continuation that holds 1 is left alone, because a crossed span is at least 2.
        if (cell.row_span == m.row_span) cell.row_span = m.row_span + 1;
      }
    }
  }
  return {};
}

xml::Result<void> table_model_remove_row(TableModel& table, std::uint64_t index) {
  auto merges = table_cell_grid(table);
  if (!merges) return std::unexpected(merges.error());
  const std::uint64_t rows = table.rows.size();
  if (index >= rows) return std::unexpected(out_of_range("row", index));
  if (rows == 1) return std::unexpected(invalid("a table keeps at least one row"));
  for (const MergeOrigin& m : *merges) {
    if (m.row_span <= 1 || index < m.row || index >= m.row + m.row_span) continue;
    // When the first row of a merge goes, the row below takes its place. That row exists, since
    // the span is at least 2 and was checked to end inside the table.
    if (m.row == index) {
      TableRow& from = table.rows[index];
      TableRow& to = table.rows[index + 1];
      for (std::uint64_t c = m.column; c < m.column + m.grid_span; ++c) {
        take_merge_values(to.cells[c], from.cells[c]);
      }
      // The origin moves down with its formatting and text.
      std::swap(to.cells[m.column].properties, from.cells[m.column].properties);
      std::swap(to.cells[m.column].text_body, from.cells[m.column].text_body);
    }
    for (std::uint64_t r = m.row; r < m.row + m.row_span; ++r) {
      for (std::uint64_t c = m.column; c < m.column + m.grid_span; ++c) {
        TableCell& cell = table.rows[r].cells[c];
        if (cell.row_span == m.row_span) cell.row_span = m.row_span - 1;
      }
    }
  }
  // Erased last, because the loop above addresses cells by the old row numbers.
  table.rows.erase(table.rows.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

xml::Result<void> table_model_insert_column(TableModel& table, std::uint64_t index) {
  auto merges = table_cell_grid(table);
  if (!merges) return std::unexpected(merges.error());
  const std::uint64_t columns = table.grid.column_widths.size();
  if (index > columns) return std::unexpected(out_of_range("column", index));
  if (columns == 0) return std::unexpected(missing("at least one a:gridCol"));
  const std::uint64_t templ = index == 0 ? 0 : index - 1;
  const std::int64_t width = table.grid.column_widths[templ];
  std::vector<MergeOrigin> crossing;
  for (const MergeOrigin& m : *merges) {
    if (m.column < index && index < m.column + m.grid_span) crossing.push_back(m);
  }
  // Run early for its failure alone; associate_grid_column_metadata works out the mapping again
  // once the new cells exist.
  if (auto ok = check_grid_column_metadata(table); !ok) return std::unexpected(ok.error());
  // Build every new cell before the table changes.
  const std::size_t rows = table.rows.size();
  std::vector<TableCell> fresh;
  fresh.reserve(rows);
  for (const TableRow& row : table.rows) {
    auto cell = cell_like(row.cells[templ]);
    if (!cell) return std::unexpected(cell.error());
    fresh.push_back(std::move(*cell));
  }
  // Each row continues the first crossing merge (in list order) that holds it.
  RowClaims claims(rows);
  for (const MergeOrigin& m : crossing) {
    // Jumps from one unclaimed row to the next, and stops past the merge's last row or at the end
    // mark.
    for (std::size_t r = claims.find(m.row); r < m.row + m.row_span; r = claims.find(r)) {
      if (index < columns) take_merge_values(fresh[r], table.rows[r].cells[index]);
      claims.next[r] = r + 1;
    }
  }
  if (auto ok = associate_grid_column_metadata(table); !ok) return std::unexpected(ok.error());
  for (OpaqueToken& t : table.grid.preserved_children) {
    // A token at the insert position moves behind the new column and stays directly before the
    // column it preceded. Inserting at 2 turns positions 1, 2, 3 into 1, 3, 4.
    if (t.position >= index) ++t.position;
  }
  table.grid.column_widths.insert(
      table.grid.column_widths.begin() + static_cast<std::ptrdiff_t>(index), width);
  GridColumn record;
  record.width = width;
  table.grid.columns.insert(table.grid.columns.begin() + static_cast<std::ptrdiff_t>(index),
                            std::move(record));
  for (std::size_t r = 0; r < rows; ++r) {
    auto& cells = table.rows[r].cells;
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh[r]));
  }
  for (const MergeOrigin& m : crossing) {
    for (std::uint64_t r = m.row; r < m.row + m.row_span; ++r) {
      for (std::uint64_t c = m.column; c <= m.column + m.grid_span; ++c) {
        TableCell& cell = table.rows[r].cells[c];
        if (cell.grid_span == m.grid_span) cell.grid_span = m.grid_span + 1;
      }
    }
  }
  return {};
}

xml::Result<void> table_model_remove_column(TableModel& table, std::uint64_t index) {
  auto merges = table_cell_grid(table);
  if (!merges) return std::unexpected(merges.error());
  const std::uint64_t columns = table.grid.column_widths.size();
  if (index >= columns) return std::unexpected(out_of_range("column", index));
  if (columns == 1) return std::unexpected(invalid("a table keeps at least one column"));
  if (auto ok = associate_grid_column_metadata(table); !ok) return std::unexpected(ok.error());
  for (OpaqueToken& t : table.grid.preserved_children) {
    // A token directly before the removed column keeps its number and now precedes the next one.
    // Removing column 1 turns positions 1, 2, 3 into 1, 1, 2.
    if (t.position > index) --t.position;
  }
  sort_tokens(table.grid.preserved_children);
  table.grid.column_widths.erase(table.grid.column_widths.begin() +
                                 static_cast<std::ptrdiff_t>(index));
  table.grid.columns.erase(table.grid.columns.begin() + static_cast<std::ptrdiff_t>(index));
  for (const MergeOrigin& m : *merges) {
    if (m.grid_span <= 1 || index < m.column || index >= m.column + m.grid_span) continue;
    // The column to the right takes over the merge in each of its rows, but only the origin's
    // formatting and text move along. Cells keep their old numbering until the final erase,
    // although the grid lists are already shorter.
    if (m.column == index) {
      for (std::uint64_t r = m.row; r < m.row + m.row_span; ++r) {
        take_merge_values(table.rows[r].cells[index + 1], table.rows[r].cells[index]);
      }
      TableCell& from = table.rows[m.row].cells[index];
      TableCell& to = table.rows[m.row].cells[index + 1];
      std::swap(to.properties, from.properties);
      std::swap(to.text_body, from.text_body);
    }
    for (std::uint64_t r = m.row; r < m.row + m.row_span; ++r) {
      for (std::uint64_t c = m.column; c < m.column + m.grid_span; ++c) {
        TableCell& cell = table.rows[r].cells[c];
        if (cell.grid_span == m.grid_span) cell.grid_span = m.grid_span - 1;
      }
    }
  }
  for (TableRow& row : table.rows) {
    row.cells.erase(row.cells.begin() + static_cast<std::ptrdiff_t>(index));
  }
  return {};
}

xml::Result<void> table_model_set_column_width(TableModel& table, std::uint64_t index,
                                               std::int64_t width) {
  if (index >= table.grid.column_widths.size()) {
    return std::unexpected(out_of_range("column", index));
  }
  // Ties records to columns by the old width before it is overwritten. Two changes in a row could
  // otherwise look like two new and two lost widths, which check_grid_metadata refuses when there
  // is metadata.
  if (auto ok = associate_grid_column_metadata(table); !ok) return std::unexpected(ok.error());
  table.grid.column_widths[index] = width;
  table.grid.columns[index].width = width;
  return {};
}

}  // namespace quarn::dml
