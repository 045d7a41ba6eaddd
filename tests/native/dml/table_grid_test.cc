/*
 * Builds small tables in memory, edits their rows, columns and widths, and checks what becomes of
 * merges, text, formatting and preserved grid data. A plain grid from make_table can be given
 * merges by table_grid_merge; after an edit the result is compared as a compact shape string, as
 * written XML or field by field. Refused edits are compared with a snapshot, so a failed edit must
 * leave no trace. The expectations lean on the widths and heights that make_table hands out, since
 * these differ per column and row and show which neighbour a new one was copied from.
 */
#include "dml/table_grid.hh"

#include <gtest/gtest.h>

#include <functional>

#include "dml/text_ops.hh"
#include "dml/text_writer.hh"

namespace quarn::dml {
namespace {

std::string show(const OxmlError& e) { return xml::to_string(e); }

// Binds just the a prefix, so the XML fragments handed to body_from can use it without declaring
// it.
const NamespaceBindings kTableGridA = {{"a", std::string(kDrawingMlNamespace)}};

CellTextBody body_from(const std::string& xml) {
  auto body = read_cell_text_body(xml, kTableGridA);
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value. A
  // fixture that fails to read is reported here and the test goes on with a new text body instead
  // of dereferencing an error.
  EXPECT_TRUE(body) << (body ? "" : show(body.error()));
  return body ? *body : CellTextBody::from_model(new_text_body());
}

// A rows x columns table of plain cells, each with a one-letter text.
TableModel make_table(std::size_t rows, std::size_t columns, bool with_text = true) {
  TableModel t;
  for (std::size_t c = 0; c < columns; ++c) {
    // Each width goes into two places: column_widths holds the current widths, and columns holds
    // the records that carry preserved attributes and children. Starting them equal (100, 101, 102
    // for three columns) lets each record be matched to its column. Tests that change one list
    // alone are creating a mismatch on purpose.
    t.grid.column_widths.push_back(static_cast<std::int64_t>(100 + c));
    t.grid.columns.push_back({static_cast<std::int64_t>(100 + c), {}, {}});
  }
  for (std::size_t r = 0; r < rows; ++r) {
    TableRow row;
    row.height = static_cast<std::int64_t>(10 + r);
    row.source_index = r;
    for (std::size_t c = 0; c < columns; ++c) {
      TableCell cell;
      cell.source_index = c;
      // The text is the cell's place, such as "1,2" for row 1, column 2, so text that moves to
      // another cell can be recognised. Without text the cell has no body at all, which
      // table_grid_text_of can't take.
      if (with_text) cell.text_body = body_from("<a:txBody><a:bodyPr/><a:p><a:r><a:t>" + std::to_string(r) +
                                 "," + std::to_string(c) + "</a:t></a:r></a:p></a:txBody>");
      row.cells.push_back(std::move(cell));
    }
    row.source_cell_count = columns;
    t.rows.push_back(std::move(row));
  }
  t.source_row_count = rows;
  return t;
}

// Marks the rectangle as one merge in the stored form.
void table_grid_merge(TableModel& t, std::size_t row, std::size_t column, std::uint32_t rows,
           std::uint32_t columns) {
  // The rectangle must lie inside the table, as the indexes are not checked here.
  for (std::size_t r = row; r < row + rows; ++r) {
    for (std::size_t c = column; c < column + columns; ++c) {
      TableCell& cell = t.rows[r].cells[c];
      // Spans are repeated along the merge's edges, not just at its origin. For a 2 x 2 merge at
      // 0,0 the origin gets row_span 2 and grid_span 2, its right neighbour row_span 2 with
      // h_merge, the cell below grid_span 2 with v_merge, and the last cell spans of 1 with both
      // flags.
      cell.row_span = r == row ? rows : 1;
      cell.grid_span = c == column ? columns : 1;
      cell.h_merge = c > column;
      cell.v_merge = r > row;
    }
  }
}

// Spans and flags as text: "R.C" for origins, "h", "v", "hv", "." otherwise.
std::string table_grid_shape(const TableModel& t) {
  std::string out;
  for (const TableRow& row : t.rows) {
    for (const TableCell& cell : row.cells) {
      std::string s;
      if (cell.h_merge) s += "h";
      if (cell.v_merge) s += "v";
      // Flags win over spans, so the spans repeated on continuation cells don't show: a 2 x 2
      // merge prints as "2x2 h | v hv | ". Rows come first, so "1x3" is one row by three columns.
      if (s.empty()) {
        s = cell.row_span == 1 && cell.grid_span == 1
                ? "."
                : std::to_string(cell.row_span) + "x" + std::to_string(cell.grid_span);
      }
      out += s + " ";
    }
    out += "| ";
  }
  return out;
}

// The cell must have a text body; it is dereferenced unchecked.
std::string table_grid_text_of(const TableCell& cell) {
  BindingList in_force;
  // With a already in force, the expected strings can leave out its namespace declaration.
  set_binding(in_force, "a", kDrawingMlNamespace);
  auto xml = write_text_body(cell.text_body->body(), "a:txBody", in_force);
  EXPECT_TRUE(xml);
  return xml ? *xml : std::string();
}

TEST(TableRows, InsertAtEdgesCopiesTemplateFormattingOnly) {
  TableModel t = make_table(2, 2);
  t.rows[0].cells[0].properties.emplace();
  t.rows[0].cells[0].properties->margin_left = 7;
  // Set on the template so that the check below can show that these attributes are not carried to
  // the new cell, while the properties are.
  t.rows[0].cells[0].preserved_attributes = {{"k", "v"}};
  t.rows[0].cells[0].text_body = body_from(
      R"(<a:txBody><a:bodyPr anchor="t"/><a:lstStyle/><a:p><a:pPr algn="ctr"/>)"
      R"(<a:r><a:rPr b="1"><a:hlinkClick r:id="x"/><a:solidFill/></a:rPr><a:t>X</a:t></a:r></a:p>)"
      R"(<a:p><a:r><a:t>Y</a:t></a:r></a:p></a:txBody>)");
  ASSERT_TRUE(table_model_insert_row(t, 0));
  ASSERT_EQ(t.rows.size(), 3u);
  // A reference into t.rows, good only until the next insertion, which may move the rows.
  const TableCell& made = t.rows[0].cells[0];
  // The template was row 0 and now stands at row 1, pushed down by the new row.
  EXPECT_EQ(made.properties, t.rows[1].cells[0].properties);
  EXPECT_TRUE(made.preserved_attributes.empty());
  EXPECT_EQ(made.source_index, kNoSourceIndex);
  EXPECT_EQ(t.rows[0].source_index, kNoSourceIndex);
  EXPECT_EQ(t.rows[0].height, 10);
  // Of the template's text, the body properties, list style and first paragraph's properties
  // remain. The first run's formatting becomes the end-of-paragraph formatting, without its
  // hyperlink, so text typed later looks the same. Both texts and the second paragraph are gone.
  EXPECT_EQ(table_grid_text_of(made),
            R"(<a:txBody><a:bodyPr anchor="t"/><a:lstStyle/><a:p><a:pPr algn="ctr"/>)"
            R"(<a:endParaRPr b="1"><a:solidFill/></a:endParaRPr></a:p></a:txBody>)");
  // An index equal to the row count appends. The height of 11 shows that the last row served as
  // template, as row 0 had 10.
  ASSERT_TRUE(table_model_insert_row(t, 3));
  EXPECT_EQ(t.rows[3].height, 11);
  EXPECT_EQ(table_grid_text_of(t.rows[3].cells[1]), "<a:txBody><a:bodyPr/><a:p/></a:txBody>");
  // A template cell with no text body still yields a new cell with a minimal one.
  TableCell bare;
  t.rows[3].cells[1] = bare;
  ASSERT_TRUE(table_model_insert_row(t, 4));
  EXPECT_EQ(table_grid_text_of(t.rows[4].cells[1]), "<a:txBody><a:bodyPr/><a:p/></a:txBody>");
}

struct MergeEdit {
  // Also used as the generated test's name, so it must be unique and made of letters and digits.
  const char* name;
  enum Op { kInsertRow, kRemoveRow, kInsertColumn, kRemoveColumn } op;
  std::uint64_t index;
  // The shape string of the whole table after the edit.
  const char* expected;
};

class TableMergeEdits : public ::testing::TestWithParam<MergeEdit> {};

TEST_P(TableMergeEdits, KeepMergesConsistent) {
  // 4 x 3: a vertical merge of three rows in column 0 (rows 0-2) and a
  // horizontal merge of two columns in row 3 (columns 1-2).
  TableModel t = make_table(4, 3);
  table_grid_merge(t, 0, 0, 3, 1);
  table_grid_merge(t, 3, 1, 1, 2);
  // Confirms the starting merges are valid, so that a later failure points to the edit.
  ASSERT_TRUE(validate_table_merges(t));
  const MergeEdit& e = GetParam();
  xml::Result<void> ok;
  switch (e.op) {
    case MergeEdit::kInsertRow: ok = table_model_insert_row(t, e.index); break;
    case MergeEdit::kRemoveRow: ok = table_model_remove_row(t, e.index); break;
    case MergeEdit::kInsertColumn: ok = table_model_insert_column(t, e.index); break;
    case MergeEdit::kRemoveColumn: ok = table_model_remove_column(t, e.index); break;
  }
  ASSERT_TRUE(ok) << show(ok.error());
  EXPECT_EQ(table_grid_shape(t), e.expected);
  // The shape string hides the spans on continuation cells, so the merges are validated again.
  EXPECT_TRUE(validate_table_merges(t));
  EXPECT_TRUE(write_table(t));
}

// An edit strictly inside a merge resizes it, one at its edge leaves it whole. Inserting at row 1
// falls between rows 0 and 1 of the vertical merge, so 3x1 becomes 4x1 and the new cell is a
// continuation; inserting at row 0 or 3 adds a plain row. Removing the origin row hands the origin
// to the row below, now 2x1. Removing column 1 leaves the horizontal merge a single column, so it
// turns into an ordinary cell.
INSTANTIATE_TEST_SUITE_P(
    Table, TableMergeEdits,
    ::testing::Values(
        MergeEdit{"insertInsideVertical", MergeEdit::kInsertRow, 1,
                  "4x1 . . | v . . | v . . | v . . | . 1x2 h | "},
        MergeEdit{"insertAboveOrigin", MergeEdit::kInsertRow, 0,
                  ". . . | 3x1 . . | v . . | v . . | . 1x2 h | "},
        MergeEdit{"insertBelowMerge", MergeEdit::kInsertRow, 3,
                  "3x1 . . | v . . | v . . | . . . | . 1x2 h | "},
        MergeEdit{"removeOriginRow", MergeEdit::kRemoveRow, 0, "2x1 . . | v . . | . 1x2 h | "},
        MergeEdit{"removeContinuationRow", MergeEdit::kRemoveRow, 2,
                  "2x1 . . | v . . | . 1x2 h | "},
        MergeEdit{"insertInsideHorizontal", MergeEdit::kInsertColumn, 2,
                  "3x1 . . . | v . . . | v . . . | . 1x3 h h | "},
        MergeEdit{"insertBeforeMerge", MergeEdit::kInsertColumn, 1,
                  "3x1 . . . | v . . . | v . . . | . . 1x2 h | "},
        MergeEdit{"appendColumn", MergeEdit::kInsertColumn, 3,
                  "3x1 . . . | v . . . | v . . . | . 1x2 h . | "},
        MergeEdit{"removeOriginColumn", MergeEdit::kRemoveColumn, 1, "3x1 . | v . | v . | . . | "},
        MergeEdit{"removeMergedColumn", MergeEdit::kRemoveColumn, 0,
                  ". . | . . | . . | 1x2 h | "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TableRows, RemovingTheOriginRowMovesTextAndFormattingDown) {
  TableModel t = make_table(3, 2);
  table_grid_merge(t, 0, 0, 2, 1);
  t.rows[0].cells[0].properties.emplace();
  t.rows[0].cells[0].properties->margin_top = 3;
  // Saved before the edit, because the row that holds this text is about to be removed. The
  // surviving cell had "1,0" of its own and must end up with "0,0".
  const std::string origin_text = table_grid_text_of(t.rows[0].cells[0]);
  ASSERT_TRUE(table_model_remove_row(t, 0));
  const TableCell& origin = t.rows[0].cells[0];
  EXPECT_EQ(table_grid_text_of(origin), origin_text);
  ASSERT_TRUE(origin.properties);
  EXPECT_EQ(origin.properties->margin_top, 3);
  // A merge reduced to one cell is an ordinary cell again.
  EXPECT_EQ(table_grid_shape(t), ". . | . . | ");
  EXPECT_EQ(origin.source_index, 0u);  // attributes and identity stay with their cells
}

TEST(TableEdits, RefusalsLeaveTheTableUnchanged) {
  using Edit = std::function<xml::Result<void>(TableModel&)>;
  struct Case {
    const char* name;
    std::function<void(TableModel&)> prepare;
    Edit edit;
    std::string message;
  };
  const auto none = [](TableModel&) {};
  // Past-the-end indexes are the first refused ones. On a 3 x 3 table an insertion accepts 0 to 3,
  // where 3 appends, so 4 is refused; a removal or width change accepts 0 to 2, so 3 is refused.
  const Case cases[] = {
      {"removeOnlyRow", [](TableModel& t) { t.rows.resize(1); },
       [](TableModel& t) { return table_model_remove_row(t, 0); },
       "invalid value: a table keeps at least one row"},
      {"removeOnlyColumn", [](TableModel& t) { t = make_table(2, 1); },
       [](TableModel& t) { return table_model_remove_column(t, 0); },
       "invalid value: a table keeps at least one column"},
      {"removeRowPastEnd", none, [](TableModel& t) { return table_model_remove_row(t, 3); },
       "invalid value: row index 3 is out of range"},
      {"insertRowPastEnd", none, [](TableModel& t) { return table_model_insert_row(t, 4); },
       "invalid value: row index 4 is out of range"},
      {"insertColumnPastEnd", none,
       [](TableModel& t) { return table_model_insert_column(t, 4); },
       "invalid value: column index 4 is out of range"},
      {"removeColumnPastEnd", none,
       [](TableModel& t) { return table_model_remove_column(t, 3); },
       "invalid value: column index 3 is out of range"},
      {"widthPastEnd", none, [](TableModel& t) { return table_model_set_column_width(t, 3, 5); },
       "invalid value: column index 3 is out of range"},
      {"ragged", [](TableModel& t) { t.rows[1].cells.pop_back(); },
       [](TableModel& t) { return table_model_insert_row(t, 0); },
       "invalid value: table does not have a rectangular explicit cell grid"},
      {"spanLeavesGrid", [](TableModel& t) { t.rows[2].cells[0].row_span = 2; },
       [](TableModel& t) { return table_model_insert_column(t, 0); },
       "invalid value: merge origin span exceeds the table grid"},
      {"ambiguousGrid",
       [](TableModel& t) {
         t.grid.columns[0].children = {"<a:extLst/>"};
         // None of 7, 7, 8 matches a recorded width of 100, 101 or 102, and column 0 has a child
         // that must stay with its column, so there is no reliable way to place it.
         t.grid.column_widths = {7, 7, 8};
       },
       [](TableModel& t) { return table_model_insert_column(t, 1); },
       "invalid value: edited table grid is ambiguous because preserved column metadata "
       "cannot be associated reliably"},
  };
  for (const Case& c : cases) {
    TableModel t = make_table(3, 3);
    c.prepare(t);
    // Taken after prepare, so the comparison covers the edit alone.
    const TableModel before = t;
    auto r = c.edit(t);
    // Must stop the test, since the next line reads an error that a successful result doesn't
    // have.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(show(r.error()), c.message) << c.name;
    EXPECT_TRUE(table_eq(t, before)) << c.name;
    EXPECT_EQ(t.grid.columns, before.grid.columns) << c.name;
  }
}

TEST(TableMerges, ValidationRefusals) {
  struct Case {
    const char* name;
    std::function<void(TableModel&)> shape;
    std::string message;
  };
  const Case cases[] = {
      {"strayContinuation", [](TableModel& t) { t.rows[1].cells[1].h_merge = true; },
       "invalid value: table merge continuation has no matching origin"},
      {"originWithFlag", [](TableModel& t) {
         table_grid_merge(t, 0, 0, 1, 2);
         // A vertical continuation in row 0 has no row above it to continue from.
         t.rows[0].cells[0].v_merge = true;
       }, "invalid value: table merge continuation has no matching origin"},
      {"missingFlag", [](TableModel& t) {
         table_grid_merge(t, 0, 0, 2, 2);
         // The cell keeps v_merge but lies in the second column of the merge, so its flags don't
         // fit its place.
         t.rows[1].cells[1].h_merge = false;
       }, "invalid value: table merge continuation has no matching origin"},
      {"overlap", [](TableModel& t) {
         table_grid_merge(t, 0, 0, 2, 2);
         // Unlike the previous case the cell carries no flags, and its span of 2 makes it an
         // origin itself. It claims rows 1 and 2 of column 1, while the 2 x 2 merge already covers
         // row 1 there.
         t.rows[1].cells[1] = TableCell{};
         t.rows[1].cells[1].row_span = 2;
       }, "invalid value: overlapping table merges"},
      {"ragged", [](TableModel& t) { t.rows[0].cells.push_back({}); },
       "invalid value: table does not have a rectangular explicit cell grid"},
      {"leavesGrid", [](TableModel& t) { t.rows[0].cells[2].grid_span = 2; },
       "invalid value: merge origin span exceeds the table grid"},
      {"noRows", [](TableModel& t) { t.rows.clear(); },
       "missing required element: nonempty table grid and rows"},
  };
  for (const Case& c : cases) {
    TableModel t = make_table(3, 3);
    c.shape(t);
    auto r = validate_table_merges(t);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(show(r.error()), c.message) << c.name;
  }
}

// Replacing a table's XML judges its merges only when the replacement
// changes what they are made of; text, formatting and widths do not count.
TEST(TableMerges, SameStructure) {
  struct Case {
    const char* name;
    std::function<void(TableModel&)> change;
    bool same;
  };
  const Case cases[] = {
      {"text", [](TableModel& t) { t.rows[1].cells[1].text_body.reset(); }, true},
      {"width and height", [](TableModel& t) {
         t.grid.column_widths[0] = 7;
         t.rows[0].height = 7;
       }, true},
      {"row span", [](TableModel& t) { t.rows[0].cells[0].row_span = 2; }, false},
      {"grid span", [](TableModel& t) { t.rows[0].cells[0].grid_span = 2; }, false},
      {"horizontal flag", [](TableModel& t) { t.rows[2].cells[1].h_merge = true; }, false},
      {"vertical flag", [](TableModel& t) { t.rows[2].cells[1].v_merge = true; }, false},
      {"cell count", [](TableModel& t) { t.rows[1].cells.pop_back(); }, false},
      {"row count", [](TableModel& t) { t.rows.pop_back(); }, false},
      {"column count", [](TableModel& t) {
         t.grid.column_widths.pop_back();
         t.grid.columns.pop_back();
       }, false},
  };
  for (const Case& c : cases) {
    TableModel ragged = make_table(3, 3);
    // Both sides start with a short last row, so the comparison has to work on a table that
    // validation would refuse. Cases may touch cells 0 and 1 of that row, but not 2.
    ragged.rows[2].cells.pop_back();
    TableModel changed = ragged;
    c.change(changed);
    EXPECT_EQ(same_merge_structure(ragged, changed), c.same) << c.name;
    // Swapped, so that a missing row or cell is noticed whichever side lacks it.
    EXPECT_EQ(same_merge_structure(changed, ragged), c.same) << c.name;
  }
}

TEST(TableGridMetadata, Association) {
  // Equal widths entry by entry: identity, even with metadata and repeats.
  TableModel t = make_table(1, 3);
  for (auto& w : t.grid.column_widths) w = 50;
  for (auto& c : t.grid.columns) c.width = 50;
  t.grid.columns[1].children = {"<a:extLst/>"};
  EXPECT_TRUE(check_grid_column_metadata(t));
  // Once they differ, a repeated width with metadata is ambiguous.
  t.grid.column_widths[2] = 70;
  auto r = table_model_set_column_width(t, 0, 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(show(r.error()),
            "invalid value: edited table grid is ambiguous because preserved column metadata "
            "cannot be associated reliably");
  // Without metadata nothing is ever ambiguous.
  TableModel u = make_table(1, 3);
  for (auto& w : u.grid.column_widths) w = 9;
  EXPECT_TRUE(table_model_insert_column(u, 1));
  // One changed width among distinct ones follows its column; two do not.
  TableModel v = make_table(1, 3);
  v.grid.columns[2].preserved_attributes = {{"k", "2"}};
  v.grid.column_widths[0] = 900;
  // At this point 900 is the one width without a matching record, so the edit can settle the
  // records before it changes a second width. The table w below reaches the same widths, 900, 901
  // and 102, by direct assignment; two are then unmatched at once and writing is refused.
  ASSERT_TRUE(table_model_set_column_width(v, 1, 901));
  auto grid = write_table(v);
  ASSERT_TRUE(grid) << show(grid.error());
  EXPECT_NE(grid->find(R"(<a:gridCol w="102" k="2"/>)"), std::string::npos) << *grid;
  TableModel w = make_table(1, 3);
  w.grid.columns[2].preserved_attributes = {{"k", "2"}};
  w.grid.column_widths[0] = 900;
  w.grid.column_widths[1] = 901;
  EXPECT_FALSE(write_table(w));
}

TEST(TableGridMetadata, ColumnEditsMoveTokensAndRecords) {
  TableModel t = make_table(1, 3);
  t.grid.columns[1].children = {"<a:extLst><x/></a:extLst>"};
  // The number is how many columns stand before the child: t1 follows the first column, t3 the
  // third.
  t.grid.preserved_children = {{"<t1/>", 1}, {"<t3/>", 3}};
  // The new column takes its width, 100, from the column on its left but not the extension list of
  // the one on its right. Both children move along by one, t1 to 2 and t3 to 4.
  ASSERT_TRUE(table_model_insert_column(t, 1));
  auto out = write_table(t);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find(R"(<a:gridCol w="100"/><a:gridCol w="100"/><t1/><a:gridCol w="101"><a:extLst><x/></a:extLst></a:gridCol><a:gridCol w="102"/><t3/></a:tblGrid>)"),
            std::string::npos)
      << *out;
  // Removes the column of width 101 together with its extension list. t1 stands before it and
  // stays at 2; t3 drops back to 3.
  ASSERT_TRUE(table_model_remove_column(t, 2));
  out = write_table(t);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find(R"(<a:gridCol w="100"/><a:gridCol w="100"/><t1/><a:gridCol w="102"/><t3/></a:tblGrid>)"),
            std::string::npos)
      << *out;
}

TEST(TableKeyMatching, SamePlaceThenEqualKeyThenPosition) {
  const std::vector<std::uint64_t> source = {5, 6, 7};
  // Keys 6, 5 and 7 find their equals at source places 1, 0 and 2. 99 has no equal, and 42 stands
  // at place 4, beyond the three source entries, so neither gets a source.
  const KeyMapping m = map_grid_columns({6, 5, 99, 7, 42}, source);
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0], 1u);
  EXPECT_EQ(m[1], 0u);
  EXPECT_EQ(m[2], std::nullopt);  // index 2 is taken by key 7 already
  EXPECT_EQ(m[3], 2u);
  EXPECT_EQ(m[4], std::nullopt);
  // Turns the mapping round, from source place to new place; the 3 is the number of source
  // entries. Source 2 was matched by entry 3, hence inverse[2] is 3.
  const KeyMapping inverse = invert_key_mapping(m, 3);
  EXPECT_EQ(inverse[0], 1u);
  EXPECT_EQ(inverse[2], 3u);
}

// Thousands of rows and merges: validation, edits and writing must stay
// linear (a rows x merges or rows^2 pass would make this slow).
TEST(TableScale, LargeMergedTableStaysCheap) {
  constexpr std::size_t kRows = 10000;
  TableModel t = make_table(kRows, 3, /*with_text=*/false);
  // Gives 5000 merges of 2 x 2, one for each pair of rows. The r + 1 bound keeps a merge's second
  // row inside the table.
  for (std::size_t r = 0; r + 1 < kRows; r += 2) table_grid_merge(t, r, 0, 2, 2);
  for (std::size_t r = 0; r < kRows; ++r) t.preserved_children.push_back({"<x/>", r + 2});
  ASSERT_TRUE(validate_table_merges(t));
  // These edits hit merges on purpose: row 1 falls inside the first merge, column 1 splits each of
  // them, and removing row 0 takes away an origin. One row added and one removed brings the count
  // back to 10000, as checked below.
  ASSERT_TRUE(table_model_insert_row(t, 1));
  ASSERT_TRUE(table_model_insert_column(t, 1));
  ASSERT_TRUE(table_model_remove_row(t, 0));
  auto out = write_table(t);
  ASSERT_TRUE(out);
  // Read with no outside bindings, so the written table has to stand on its own.
  auto back = read_table(*out, {});
  ASSERT_TRUE(back) << show(back.error());
  EXPECT_EQ(back->rows.size(), kRows);
  EXPECT_EQ(back->preserved_children.size(), kRows);
  EXPECT_TRUE(validate_table_merges(*back));
}

}  // namespace
}  // namespace quarn::dml
