/*
 * Exercises edits to pictures and tables and the adding of new shapes, through direct calls on
 * models and through small decks built from XML fragments. The merge and style tests start from a
 * fresh two-by-two table, which is itself made with the table-adding call that a later test checks
 * in detail. Edits change the model in place and return a result, so a test looks both at that
 * result and at the model afterwards. Refusals are compared by their full message text, which
 * makes the wording part of what is tested.
 */
#include "core/table_edits.hh"

#include <gtest/gtest.h>

#include <array>

#include "core/limits.hh"
#include "core/shape_authoring.hh"
#include "core/shape_edit.hh"
#include "dml/text_ops.hh"
#include "pml/shape_tree.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

// The source rectangle goes in front of a:stretch because the schema wants it there, and an empty
// string leaves the picture without one. The element is returned by value since the deck ends with
// this function.
pml::ShapeElement table_edits_picture(std::string_view src_rect) {
  std::string xml = tree_pic(2);
  xml.insert(xml.find("<a:stretch>"), src_rect);
  auto p = deck_with_trees({xml});
  EXPECT_TRUE(p);
  return slide_tree(*p)->children[0];
}

TEST(PictureCrop, EdgesFollowTheStoredForm) {
  struct Case {
    std::string src_rect;
    // The edges run left, top, right, bottom, in thousandths of a percent, so 10000 crops 10%. In
    // `expected`, nullopt means no a:srcRect at all, whereas a rect with four empty fields means
    // the element is there without attributes.
    std::array<int32_t, 4> crop;
    std::optional<dml::RelativeRect> expected;
  };
  auto rect = [](std::optional<int32_t> l, std::optional<int32_t> t, std::optional<int32_t> r,
                 std::optional<int32_t> b) { return dml::RelativeRect{l, t, r, b, {}}; };
  // An edge is rewritten only when its value differs from the request. Asking for 0 removes
  // l="10000" and t="5", but an explicit l="0" already says 0 and is kept.
  const Case cases[] = {
      {"", {0, 0, 0, 0}, std::nullopt},                                   // nothing made
      {"", {10000, 0, 0, 0}, rect(10000, {}, {}, {})},                    // l="10000"
      {"<a:srcRect l=\"10000\"/>", {0, 0, 0, 0}, rect({}, {}, {}, {})},  // back to 0: gone, element kept
      {"<a:srcRect l=\"0\" t=\"5\"/>", {0, 0, 0, 0}, rect(0, {}, {}, {})}, // explicit 0 stays
      {"<a:srcRect/>", {1, 2, 3, 4}, rect(1, 2, 3, 4)},
  };
  for (const Case& c : cases) {
    pml::ShapeElement shape = table_edits_picture(c.src_rect);
    ASSERT_TRUE(set_picture_crop(shape, c.crop[0], c.crop[1], c.crop[2], c.crop[3]));
    EXPECT_EQ(shape.pic()->blip_fill->src_rect, c.expected) << c.src_rect;
  }
  // A group has no picture fill to crop, so the call is refused with the kind of the element in
  // the message.
  pml::ShapeElement group{pml::Boxed<pml::GroupShape>(pml::GroupShape{})};
  auto refused = set_picture_crop(group, 1, 0, 0, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "set crop is not supported for Group");
}

// Cells are filled row by row: for i = 2, i / 2 is row 1 and i % 2 is column 0, so "C" starts the
// second row.
dml::TableModel two_by_two() {
  auto frame = add_table_core(5, 2, 2, 0, 0, 200, 200);
  EXPECT_TRUE(frame) << frame.error().message();
  // Copies the table out of the frame, which is local to this function.
  dml::TableModel table = **frame->graphic.data.payload.table;
  const char* texts[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    dml::TextBody body = dml::new_text_body();
    body.paragraphs[0].run_elements.push_back(dml::new_text_run(texts[i]));
    table.rows[i / 2].cells[i % 2].text_body = dml::CellTextBody::from_model(std::move(body));
  }
  return table;
}

TEST(TableMerge, MergeGathersTextAndSplitRestoresTheGrid) {
  dml::TableModel table = two_by_two();
  // The corners are given bottom right first. The merge has to put them in order, as the origin is
  // still expected at the top left.
  ASSERT_TRUE(merge_table_cells(table, 1, 1, 0, 0));
  struct Expect {
    uint32_t row_span, grid_span;
    bool h, v;
  };
  // Listed row by row. Cells in the top row of the range carry the row span and cells in its left
  // column the grid span, so the origin has both. The covered cells are flagged h when they lie
  // right of the origin and v when they lie below it; the last one is both.
  const Expect expected[] = {{2, 2, false, false}, {2, 1, true, false}, {1, 2, false, true}, {1, 1, true, true}};
  for (int i = 0; i < 4; ++i) {
    const dml::TableCell& cell = table.rows[i / 2].cells[i % 2];
    EXPECT_EQ(cell.row_span, expected[i].row_span) << i;
    EXPECT_EQ(cell.grid_span, expected[i].grid_span) << i;
    EXPECT_EQ(cell.h_merge, expected[i].h) << i;
    EXPECT_EQ(cell.v_merge, expected[i].v) << i;
    if (i > 0) {
      // A covered cell keeps a text body with one empty paragraph, since a table cell without any
      // paragraph would not be valid.
      EXPECT_EQ(cell.text_body->body().paragraphs.size(), 1u);
      EXPECT_EQ(cell_plain_text(cell), "");
    }
  }
  // Texts are gathered into the origin row by row, with a line break between cells.
  EXPECT_EQ(cell_plain_text(table.rows[0].cells[0]), "A\nB\nC\nD");

  // A copy to prove that the two refused calls below leave the table untouched, not partly edited.
  const dml::TableModel merged = table;
  auto again = merge_table_cells(table, 0, 0, 0, 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "merge cells failed: merge range contains one or more merged cells");
  auto not_origin = split_merged_cell(table, 0, 1);
  ASSERT_FALSE(not_origin);
  EXPECT_EQ(not_origin.error().message(), "split cell failed: only a merge-origin cell can be split");
  EXPECT_TRUE(dml::table_eq(table, merged));

  ASSERT_TRUE(split_merged_cell(table, 0, 0));
  for (const auto& row : table.rows) {
    for (const auto& cell : row.cells) {
      EXPECT_TRUE(cell.row_span == 1 && cell.grid_span == 1 && !cell.h_merge && !cell.v_merge);
    }
  }
  EXPECT_EQ(cell_plain_text(table.rows[0].cells[0]), "A\nB\nC\nD");  // texts stay where they are
}

TEST(TableMerge, CoordinateRefusals) {
  struct Case {
    uint64_t ra, ca, rb, cb;
    std::string message;
  };
  // One cell is not a range, even with valid coordinates. In a table of two rows, row 2 is the
  // first one that does not exist.
  const Case cases[] = {
      {0, 0, 0, 0, "merge cells failed: merge requires at least two cells"},
      {0, 0, 2, 0, "merge cells failed: merge coordinate is out of range"},
  };
  for (const Case& c : cases) {
    dml::TableModel table = two_by_two();
    auto done = merge_table_cells(table, c.ra, c.ca, c.rb, c.cb);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), c.message);
  }
  dml::TableModel table = two_by_two();
  EXPECT_EQ(split_merged_cell(table, 5, 0).error().message(), "split cell failed: split coordinate is out of range");
}

TEST(TableStyle, OnlyBracedGuidsAreStored) {
  dml::TableModel table = two_by_two();
  // The lower-case digits at the end show that either case is accepted and that the id is stored
  // as given, without changing case.
  const std::string good = "{5C22544A-7EE6-4342-B048-85bdc9fd1c3a}";
  // One fault per string: no braces, a missing hyphen with an extra digit that keeps the length
  // right, a G that is no hex digit, and nothing at all.
  for (const std::string bad : {"5C22544A-7EE6-4342-B048-85BDC9FD1C3A", "{5C22544A7EE6-4342-B048-85BDC9FD1C3AA}",
                                "{5C22544A-7EE6-4342-B048-85BDC9FD1C3G}", ""}) {
    auto refused = set_table_style_id(table, bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(), "set table style failed: style id must be a braced GUID");
  }
  ASSERT_TRUE(set_table_style_id(table, good));
  EXPECT_EQ(table.properties->style_id, good);
  // Passing nullopt is how a style id is removed, in contrast to the empty string, which is
  // refused above.
  ASSERT_TRUE(set_table_style_id(table, std::nullopt));
  EXPECT_FALSE(table.properties->style_id);
  set_table_vert_banding(table, true);
  EXPECT_TRUE(table.properties->band_col);
}

TEST(ShapeAuthoring, NewTablesSpreadTheFrameAndRefuseBadRequests) {
  // Neither size divides evenly, and the rest goes to the last column or row. 1000001 over two
  // columns gives 500000 and 500001; 1000000 over three rows gives 333333 twice and then 333334,
  // so the sums match the frame exactly.
  auto frame = add_table_core(7, 3, 2, 10, 20, 1000001, 1000000);
  ASSERT_TRUE(frame) << frame.error().message();
  const dml::TableModel& table = **frame->graphic.data.payload.table;
  EXPECT_EQ(table.grid.column_widths, (std::vector<int64_t>{500000, 500001}));
  std::vector<int64_t> heights;
  for (const auto& row : table.rows) heights.push_back(row.height);
  EXPECT_EQ(heights, (std::vector<int64_t>{333333, 333333, 333334}));
  EXPECT_TRUE(table.properties->first_row && table.properties->band_row && !table.properties->first_col);
  EXPECT_FALSE(table.properties->style_id);
  EXPECT_EQ(frame->non_visual.id, 7u);
  EXPECT_EQ(frame->non_visual.name, "Table 7");
  auto xml = pml::graphic_frame_to_xml(*frame);
  ASSERT_TRUE(xml);
  EXPECT_NE(xml->find("firstRow=\"1\""), std::string::npos);

  struct Case {
    uint64_t rows, columns;
    int64_t x, cx, cy;
    std::string message;
  };
  // Most rows sit just past a limit. 4294967296 is one more than 32 bits hold, a width of 1 leaves
  // nothing for one of two columns, and 1024 by 1025 makes 1049600 cells against 1048576 allowed.
  // The large tables get one EMU per row or column so that they pass the extent check and fail on
  // the cell count.
  const Case cases[] = {
      {4294967296ull, 1, 0, 1, 1, "add table failed: invalid value: table row count exceeds the DrawingML span range"},
      {1, 4294967296ull, 0, 1, 1,
       "add table failed: invalid value: table column count exceeds the DrawingML span range"},
      {0, 2, 0, 10, 10, "add table failed: invalid value: table requires at least one row and one column"},
      {1, 1, 0, 0, 10, "add table failed: invalid value: table width and height must be positive"},
      {1, 2, 0, 1, 10, "add table failed: invalid value: table extent is too small for its row or column count"},
      {1, 1000000000, 0, 1000000000, 10, "add table failed: invalid value: table cell count exceeds 1048576"},
      {1024, 1025, 0, 1025, 1024, "add table failed: invalid value: table cell count exceeds 1048576"},
      {1, 1, kMinPosition - 1, 10, 10,
       "add table failed: left must be between -27273042329600 and 27273042316900 EMU, got -27273042329601"},
      {1, 1, 0, kMaxCoordinate + 1, 10,
       "add table failed: width must be between 0 and 27273042316900 EMU, got 27273042316901"},
  };
  for (const Case& c : cases) {
    auto refused = add_table_core(2, c.rows, c.columns, c.x, 0, c.cx, c.cy);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
  }
}

TEST(ShapeAuthoring, TextBoxTakesTheFreeIdAndItsName) {
  // The ids 2 and 4 leave a gap at 3. The text box takes it, and the next shape then gets 5.
  auto p = deck_with_trees({tree_sp(2) + tree_sp(4)});
  ASSERT_TRUE(p);
  auto at = append_shape_to_slide(*p, 0, 1, 2, 3, 4);
  ASSERT_TRUE(at);
  const pml::ShapeElement& box = slide_tree(*p)->children[2];
  EXPECT_EQ(pml::parse_shape_id_attribute(box), 3u);
  EXPECT_EQ(pml::shape_element_name(box), "TextBox 3");
  auto shape = append_imported_shape(*p, 0, 0, 0, 10, 10);
  ASSERT_TRUE(shape);
  EXPECT_EQ(pml::shape_element_name(slide_tree(*p)->children[3]), "Shape 5");
  auto table = append_imported_table(*p, 0, 2, 2, 0, 0, 100, 100);
  ASSERT_TRUE(table);
  // Two original shapes, the text box and the imported shape come before it, so the table is the
  // fifth child, at index 4.
  EXPECT_EQ(table->path, IndexPath{4});
}

}  // namespace
}  // namespace quarn::core
