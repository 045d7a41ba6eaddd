/*
 * Changes picture crops and table models in memory, reporting invalid requests as errors. The
 * small setters check their input first and then change the model directly. Merging and splitting
 * instead work on a copy of the table, try writing it, and move it over the original only when
 * everything succeeded, so a failed call leaves the table untouched. The two share one layout of
 * spans and continuation flags: what a merge lays down is exactly what a split demands.
 */
#include "core/table_edits.hh"

#include <utility>

#include "core/connectors.hh"
#include "dml/text_ops.hh"
#include "pml/comment_prefixes.hh"

namespace quarn::core {
namespace {

PresentationError table_edits_table_error(const char* operation, std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidTableMutation, operation,
                                     std::move(message));
}

// True for a cell that neither starts a merge nor is covered by one; a covered cell is known by
// its flags even where its spans are 1.
bool unmerged(const dml::TableCell& cell) {
  return cell.row_span == 1 && cell.grid_span == 1 && !cell.h_merge && !cell.v_merge;
}

// Each row must hold one cell per grid column, covered cells included. Merge and split rely on
// this to use a column number directly as an index into a row's cells.
bool rectangular(const dml::TableModel& table) {
  const size_t columns = table.grid.column_widths.size();
  if (table.rows.empty() || columns == 0) return false;
  for (const dml::TableRow& row : table.rows) {
    if (row.cells.size() != columns) return false;
  }
  return true;
}

// The written text is thrown away; only whether the writer accepts the table matters.
Result<void> check_written(const dml::TableModel& table, const char* operation) {
  if (auto written = dml::write_table(table); !written) {
    return std::unexpected(table_edits_table_error(operation, xml::to_string(written.error())));
  }
  return {};
}

// Decides whether a cell has anything to give to a merge, and whether the gathered body may still
// be replaced.
bool has_text(const dml::TextBody& body) { return !dml::paragraphs_plain_text(body.paragraphs).empty(); }

}  // namespace

Result<void> set_picture_crop(pml::ShapeElement& shape, int32_t left, int32_t top, int32_t right,
                              int32_t bottom) {
  constexpr const char* kCrop = "set crop";
  auto* picture = shape.pic();
  if (picture == nullptr) {
    return std::unexpected(PresentationError(error_fields::UnsupportedShapeMutation{kCrop, element_kind(shape)}));
  }
  if (!picture->blip_fill) return std::unexpected(PresentationError::shape_mutation(kCrop, "picture has no p:blipFill"));
  auto& rect = picture->blip_fill->src_rect;
  if (!rect) {
    // A picture without a source rectangle already counts as uncropped, so asking for four zeros
    // must not add an empty one.
    if (left == 0 && top == 0 && right == 0 && bottom == 0) return {};
    rect.emplace();
  }
  // A missing edge counts as 0. Setting 0 over 25000 removes the edge, setting 0 where it is
  // missing changes nothing, and setting 25000 stores it. The rectangle itself stays even if all
  // its edges are removed.
  auto apply = [](std::optional<int32_t>& edge, int32_t value) {
    if (edge.value_or(0) == value) return;  // an explicit 0 stays written
    if (value == 0) {
      edge.reset();
    } else {
      edge = value;
    }
  };
  apply(rect->l, left);
  apply(rect->t, top);
  apply(rect->r, right);
  apply(rect->b, bottom);
  return {};
}

void set_table_flag(dml::TableModel& table, TableFlag flag, bool value) {
  // Made even when `value` is false, so the call can add properties to a table that had none.
  if (!table.properties) table.properties.emplace();
  dml::TableProperties& p = *table.properties;
  switch (flag) {
    case TableFlag::kFirstRow: p.first_row = value; break;
    case TableFlag::kFirstCol: p.first_col = value; break;
    case TableFlag::kLastRow: p.last_row = value; break;
    case TableFlag::kLastCol: p.last_col = value; break;
    case TableFlag::kHorzBanding: p.band_row = value; break;
    case TableFlag::kVertBanding: p.band_col = value; break;
  }
}

// Without an id the stored one is removed. The format is checked before anything is touched.
Result<void> set_table_style_id(dml::TableModel& table, std::optional<std::string> style_id) {
  if (style_id) {
    if (!pml::is_braced_guid(*style_id)) return std::unexpected(table_edits_table_error("set table style", "style id must be a braced GUID"));
  }
  const std::optional<std::string>* stored = table.properties ? &table.properties->style_id : nullptr;
  // Returns early when nothing would change: removing an id from a table without properties does
  // not create them. Ids are compared exactly, so a difference in letter case counts as a change.
  if ((stored == nullptr || !*stored) ? !style_id : (*stored == style_id)) return {};
  if (!table.properties) table.properties.emplace();
  table.properties->style_id = std::move(style_id);
  return {};
}

std::string cell_plain_text(const dml::TableCell& cell) {
  if (!cell.text_body) return std::string();
  return dml::paragraphs_plain_text(cell.text_body->body().paragraphs);
}

// Merges the rectangle between two opposite corners, given in any order. The top left cell becomes
// the origin and collects the text of the others, row by row.
Result<void> merge_table_cells(dml::TableModel& table, uint64_t row_a, uint64_t col_a, uint64_t row_b,
                               uint64_t col_b) {
  constexpr const char* kMerge = "merge cells";
  dml::TableModel copy = table;
  if (!rectangular(copy)) {
    return std::unexpected(table_edits_table_error(kMerge, "table does not have a rectangular explicit cell grid"));
  }
  const uint64_t rows = copy.rows.size(), columns = copy.grid.column_widths.size();
  if (row_a >= rows || row_b >= rows || col_a >= columns || col_b >= columns) {
    return std::unexpected(table_edits_table_error(kMerge, "merge coordinate is out of range"));
  }
  if (row_a == row_b && col_a == col_b) return std::unexpected(table_edits_table_error(kMerge, "merge requires at least two cells"));
  // Corners (2,3) and (0,1) give rows 0 to 2 and columns 1 to 3, so both spans are 3.
  const uint64_t r0 = std::min(row_a, row_b), r1 = std::max(row_a, row_b);
  const uint64_t c0 = std::min(col_a, col_b), c1 = std::max(col_a, col_b);
  // The whole range is checked before any cell changes; overlapping an existing merge would leave
  // spans and flags that contradict each other.
  for (uint64_t r = r0; r <= r1; ++r) {
    for (uint64_t c = c0; c <= c1; ++c) {
      if (!unmerged(copy.rows[r].cells[c])) {
        return std::unexpected(table_edits_table_error(kMerge, "merge range contains one or more merged cells"));
      }
    }
  }
  // Spans are stored in 32 bits, so the range is checked ahead of the casts below.
  if (r1 - r0 + 1 > 0xFFFFFFFFull) return std::unexpected(table_edits_table_error(kMerge, "merge row span exceeds the DrawingML range"));
  if (c1 - c0 + 1 > 0xFFFFFFFFull) {
    return std::unexpected(table_edits_table_error(kMerge, "merge column span exceeds the DrawingML range"));
  }
  dml::TableCell& origin = copy.rows[r0].cells[c0];
  dml::TextBody gathered = origin.text_body ? origin.text_body->body() : dml::new_text_body();
  for (uint64_t r = r0; r <= r1; ++r) {
    for (uint64_t c = c0; c <= c1; ++c) {
      if (r == r0 && c == c0) continue;
      dml::TableCell& cell = copy.rows[r].cells[c];
      dml::TextBody given = cell.text_body ? cell.text_body->body() : dml::new_text_body();
      if (has_text(given)) {
        // Blank paragraphs gathered so far are dropped when the first text arrives, so merging an
        // empty origin with "A" and "B" gives two paragraphs, without an empty one in front.
        if (!has_text(gathered)) gathered.paragraphs.clear();
        for (dml::TextParagraph& paragraph : given.paragraphs) gathered.paragraphs.push_back(std::move(paragraph));
        // The giving cell keeps its body, with one empty paragraph, since a DrawingML text body
        // needs at least one.
        given.paragraphs.assign(1, dml::TextParagraph{});
      }
      cell.text_body = dml::CellTextBody::from_model(std::move(given));
    }
  }
  origin.text_body = dml::CellTextBody::from_model(std::move(gathered));
  const auto row_span = static_cast<uint32_t>(r1 - r0 + 1);
  const auto grid_span = static_cast<uint32_t>(c1 - c0 + 1);
  // For 2 rows by 3 columns the origin gets spans 2 and 3. The rest of the top row has row span 2
  // and h_merge, the rest of the first column has grid span 3 and v_merge, and the inner cells
  // have both flags and spans of 1.
  for (uint64_t r = r0; r <= r1; ++r) {
    for (uint64_t c = c0; c <= c1; ++c) {
      dml::TableCell& cell = copy.rows[r].cells[c];
      cell.row_span = r == r0 ? row_span : 1;
      cell.grid_span = c == c0 ? grid_span : 1;
      cell.h_merge = c != c0;
      cell.v_merge = r != r0;
    }
  }
  if (auto written = check_written(copy, kMerge); !written) return written;
  table = std::move(copy);
  return {};
}

// Undoes a merge given its origin cell. Text is not handed back: what the merge gathered stays in
// the origin.
Result<void> split_merged_cell(dml::TableModel& table, uint64_t row, uint64_t col) {
  constexpr const char* kSplit = "split cell";
  dml::TableModel copy = table;
  if (!rectangular(copy)) {
    return std::unexpected(table_edits_table_error(kSplit, "table does not have a rectangular explicit cell grid"));
  }
  const uint64_t rows = copy.rows.size(), columns = copy.grid.column_widths.size();
  if (row >= rows || col >= columns) return std::unexpected(table_edits_table_error(kSplit, "split coordinate is out of range"));
  const dml::TableCell& origin = copy.rows[row].cells[col];
  if (origin.h_merge || origin.v_merge || (origin.row_span <= 1 && origin.grid_span <= 1)) {
    return std::unexpected(table_edits_table_error(kSplit, "only a merge-origin cell can be split"));
  }
  // Kept as local values because the last loop resets the origin itself. A stored 0 is raised to 1
  // so that the end cannot fall before the start; the check below then refuses it, as 0 does not
  // equal 1.
  const uint64_t row_span = std::max<uint32_t>(origin.row_span, 1);
  const uint64_t grid_span = std::max<uint32_t>(origin.grid_span, 1);
  // Spans are 32-bit and indices below 2^64 - 2^32, so the ends fit.
  const uint64_t r1 = row + row_span - 1, c1 = col + grid_span - 1;
  // Must come before the loops, which index the cells up to these ends.
  if (r1 >= rows || c1 >= columns) return std::unexpected(table_edits_table_error(kSplit, "merge origin span exceeds the table grid"));
  for (uint64_t r = row; r <= r1; ++r) {
    for (uint64_t c = col; c <= c1; ++c) {
      const dml::TableCell& cell = copy.rows[r].cells[c];
      // For an origin at (1,1) spanning 2 by 2, cell (1,2) must have row span 2 and h_merge, cell
      // (2,1) grid span 2 and v_merge, and (2,2) both flags with spans of 1.
      const bool ok = cell.row_span == (r == row ? row_span : 1) && cell.grid_span == (c == col ? grid_span : 1) &&
                      cell.h_merge == (c != col) && cell.v_merge == (r != row);
      if (!ok) {
        return std::unexpected(table_edits_table_error(kSplit, "merge origin does not have a valid continuation rectangle"));
      }
    }
  }
  for (uint64_t r = row; r <= r1; ++r) {
    for (uint64_t c = col; c <= c1; ++c) {
      dml::TableCell& cell = copy.rows[r].cells[c];
      cell.row_span = 1;
      cell.grid_span = 1;
      cell.h_merge = false;
      cell.v_merge = false;
    }
  }
  if (auto written = check_written(copy, kSplit); !written) return written;
  table = std::move(copy);
  return {};
}

}  // namespace quarn::core
