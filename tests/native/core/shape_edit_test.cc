/*
 * Runs shape edits on small decks built from XML strings and reads the committed tree back to see
 * what changed. Most tests go through edit_shape_on_copy, which takes an index path and an edit
 * value and either commits to the presentation or refuses with a message. Shapes are addressed by
 * position when they are edited but looked up by id afterwards, so the order of the pieces in a
 * deck matters. The table size helpers and the in-place position edit are also called directly,
 * without a commit.
 */
#include "core/shape_edit.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders
namespace se = shape_edits;

Presentation shape_edit_deck(const std::string& tree) {
  auto p = deck_with_trees({tree});
  // An ASSERT cannot be used in a function that returns a value, so a deck that fails to build is
  // reported here and an empty presentation is returned.
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

// The columns add up to 100 + 200 = 300 and the rows to 80 + 120 = 200, so the default frame
// matches its table exactly. Callers pass another transform to make the two disagree or to leave
// the extent out.
std::string shape_edit_table_frame(int id, std::string_view frame_xfrm = "<p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"300\" cy=\"200\"/></p:xfrm>") {
  auto cell = [](std::string_view text) {
    return "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>" + std::string(text) +
           "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
  };
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>" + std::string(frame_xfrm) +
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
         "<a:tblPr/><a:tblGrid><a:gridCol w=\"100\"/><a:gridCol w=\"200\"/></a:tblGrid>"
         "<a:tr h=\"80\">" + cell("A") + cell("B") + "</a:tr><a:tr h=\"120\">" + cell("C") + cell("D") +
         "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// Slide 0: [0] rect 2, [1] connector 3, [2] group 4 {sp 5}, [3] text box 6,
// [4] table 7, [5] alternate content, [6] freeform 9.
std::string every_kind() {
  // The connector is glued at both ends to shape 2, but its stored box from (0, 0) to (100, 100)
  // does not touch that shape's sites. An edit that changes the connector therefore also shows
  // whether its glued ends are pulled into place.
  return preset_sp(2, xfrm(10, 20, 30, 40)) + connector(3, xfrm(0, 0, 100, 100), glue("stCxn", 2, 0) + glue("endCxn", 2, 1)) +
         tree_group(4, preset_sp(5, xfrm(0, 0, 10, 10)), group_xfrm(0, 0, 10, 10, 0, 0, 10, 10)) +
         "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"TB\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" +
         xfrm(0, 0, 5, 5) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:sp>" + shape_edit_table_frame(7) +
         tree_alternate(tree_sp(8)) +
         tree_sp(9, xfrm(0, 0, 5, 5) + "<a:custGeom><a:pathLst/></a:custGeom>");
}

TEST(ShapeEdit, RefusalsNameTheOperationAndChangeNothing) {
  // The NaN case targets a group, which takes no adjustments anyway. Its message shows that the
  // value is checked before the kind of shape.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // Indices from the slide's top level downwards. The deck has positions 0 to 6, so the case
    // with path 9 points at nothing; it still fails on its negative extent, which shows that the
    // size is checked before the path is followed.
    IndexPath path;
    ShapeEdit edit;
    std::string message;
  };
  const Case cases[] = {
      {{5}, se::SetPosition{1, 2}, "set position is not supported for AlternateContent"},
      {{5}, se::SetSize{1, 2}, "set size is not supported for AlternateContent"},
      {{5}, se::SetFlips{true, false}, "set flips is not supported for AlternateContent"},
      {{0}, se::SetConnectorEndpoint{1, 2, true}, "set connector endpoint is not supported for Shape"},
      {{2}, se::SetAdjustment{"adj", nan}, "adjustment adj requires a finite value"},
      {{2}, se::SetAdjustment{"adj", 1}, "set adjustment is not supported for Group"},
      {{6}, se::SetAdjustment{"adj", 1}, "set adjustment is not supported for Shape"},
      {{3}, se::SetAutoShapeType{"ellipse"}, "set auto shape type failed: a text box is not an auto shape"},
      {{1}, se::SetAutoShapeType{"ellipse"}, "set auto shape type is not supported for Connector"},
      {{0}, se::SetAutoShapeType{"nonesuch"}, "set auto shape type failed: unknown DrawingML preset geometry: nonesuch"},
      {{0}, se::InsertRow{0}, "insert row failed: not a table"},
      {{4}, se::SetColumnWidth{0, 0}, "set column width failed: column width must be positive"},
      {{4}, se::SetColumnWidth{2, 5}, "set column width failed: column index 2 is out of range"},
      {{4}, se::SetRowHeight{0, 0}, "set row height failed: row height must be positive"},
      {{4}, se::SetRowHeight{2, 5}, "set row height failed: row index 2 is out of range"},
      {{9}, se::SetSize{-1, 5}, "set size failed: negative extent"},
      // Readable through alternate content, but never edited inside it.
      {{5, 0}, se::SetPosition{1, 2}, "shape geometry failed: missing physical owner"},
  };
  for (const Case& c : cases) {
    // A fresh deck for each case, so a refusal that did change something could not affect the next
    // one.
    Presentation p = shape_edit_deck(every_kind());
    const auto before = p.slides[0].slide.model;
    auto done = edit_shape_on_copy(p, kSlide0, c.path, c.edit);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
    // A refused edit must leave the slide's model as it was, not half changed.
    EXPECT_EQ(p.slides[0].slide.model, before) << c.message;
  }
}

TEST(ShapeEdit, TransformEditsWriteTheShapesOwnRecord) {
  // The picture is appended after the seven shapes of every_kind, so it has position 7 and id 10.
  Presentation p = shape_edit_deck(every_kind() + tree_pic(10));
  // DrawingML counts rotation in 60,000ths of a degree, so this is 90 degrees.
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {0}, se::SetRotation{5400000}));
  // Each call commits to p and the next one builds on it. The checks below find both the rotation
  // and the flip, so one edit must not reset what the other wrote.
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {0}, se::SetFlips{true, false}));
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {2}, se::SetSize{40, 50}));
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {7}, se::SetSize{70, 80}));
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {6}, se::SetAutoShapeType{"ellipse"}));
  // The rectangle comes with an empty adjustment list, so the single guide found below is the one
  // added here.
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {0}, se::SetAdjustment{"adj", 12345}));
  auto tree = slide_tree(p);
  const dml::Transform2D& rect = *xfrm_of(*tree, 2);
  EXPECT_EQ(rect.rot, 5400000);
  EXPECT_TRUE(rect.flip_h);
  EXPECT_FALSE(rect.flip_v);
  // A group's size changes its extent only; its child box stays.
  const dml::Transform2D& group = *xfrm_of(*tree, 4);
  EXPECT_EQ(*group.ext, (dml::Size2D{40, 50}));
  EXPECT_EQ(*group.ch_ext, (dml::Size2D{10, 10}));
  // A picture without a:xfrm gets one holding only the extent.
  const dml::Transform2D& picture = *xfrm_of(*tree, 10);
  EXPECT_FALSE(picture.off);
  EXPECT_EQ(*picture.ext, (dml::Size2D{70, 80}));
  // The freeform became a preset with no custom geometry left.
  const auto& freeform = *by_id(*tree, 9)->sp()->shape_properties.geometry;
  // Asserted first, because std::get throws when the geometry is of another kind.
  ASSERT_TRUE(std::holds_alternative<dml::PresetGeometry>(freeform));
  EXPECT_EQ(std::get<dml::PresetGeometry>(freeform).preset, "ellipse");
  const auto& rect_geometry = std::get<dml::PresetGeometry>(*by_id(*tree, 2)->sp()->shape_properties.geometry);
  ASSERT_TRUE(rect_geometry.adjust_list);
  ASSERT_EQ(rect_geometry.adjust_list->guides.size(), 1u);
}

TEST(ShapeEdit, ConnectorEndpointMovesOneEndAndUnglueIt) {
  Presentation p = shape_edit_deck(every_kind());
  // The end moves to the left of the begin point: flipH, only endCxn goes.
  // The begin end is still glued, and the connector changed, so it is
  // pulled back onto its site: the top middle of rect 2, (25, 20).
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {1}, se::SetConnectorEndpoint{-50, 100, true}));
  auto tree = slide_tree(p);
  const dml::Transform2D& t = *xfrm_of(*tree, 3);
  // The new box spans from the moved end (-50, 100) to the begin site (25, 20), x = 10 + 30 / 2 on
  // the rectangle's top edge. That gives the offset (-50, 20) and the extent 25 + 50 = 75 by 100 -
  // 20 = 80.
  EXPECT_EQ(*t.off, (dml::Point2D{-50, 20}));
  EXPECT_EQ(*t.ext, (dml::Size2D{75, 80}));
  // A box cannot tell which corner is the begin. The begin point now lies to the right of the end,
  // and only the flip records that.
  EXPECT_TRUE(t.flip_h);
  const auto& props = by_id(*tree, 3)->cxn()->non_visual.connector_properties;
  EXPECT_TRUE(props.start_connection);
  EXPECT_FALSE(props.end_connection);
}

// Two rules are at work. Setting a width or height makes that side of the frame equal to the
// table's new sum: 400 + 200 = 600 replaces the stored 1000. Inserting or removing shifts the
// stored side by the change in the sum: the new row of 80 turns 2000 into 2080, and dropping the
// column of 200 turns 1000 into 800. The other side keeps its value.
TEST(ShapeEdit, TableEditsKeepTheFrameInStep) {
  struct Case {
    ShapeEdit edit;
    std::string frame_xfrm;
    dml::Size2D frame;  // expected extent
  };
  // Deliberately far from the table's own 300 by 200, so that a side set to the sum and a side
  // shifted by the difference give different numbers.
  const std::string stored = "<p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1000\" cy=\"2000\"/></p:xfrm>";
  const Case cases[] = {
      {se::SetColumnWidth{0, 400}, stored, {600, 2000}},
      {se::SetRowHeight{1, 20}, stored, {1000, 100}},
      // Without a stored extent the frame starts from the table's sums.
      {se::SetColumnWidth{1, 50}, "<p:xfrm><a:off x=\"0\" y=\"0\"/></p:xfrm>", {150, 200}},
      {se::InsertRow{1}, stored, {1000, 2080}},
      {se::RemoveColumn{1}, stored, {800, 2000}},
      {se::InsertRow{0}, "<p:xfrm><a:off x=\"0\" y=\"0\"/></p:xfrm>", {300, 280}},
  };
  for (const Case& c : cases) {
    Presentation p = shape_edit_deck(shape_edit_table_frame(7, c.frame_xfrm));
    auto done = edit_shape_on_copy(p, kSlide0, {0}, c.edit);
    ASSERT_TRUE(done) << done.error().message();
    // The operation's name is streamed because the cases have no label of their own.
    EXPECT_EQ(*xfrm_of(*slide_tree(p), 7)->ext, c.frame) << shape_edit_operation(c.edit);
  }
}

TEST(ShapeEdit, TableSumsOutOfRangeRefuseEveryTableEdit) {
  dml::TableModel table;
  // One more than the largest 64-bit value, so the sum cannot be represented and has to be caught
  // before it wraps.
  table.grid.column_widths = {std::numeric_limits<int64_t>::max(), 1};
  table.rows.resize(1);
  // The height is valid, which leaves the width as the only reason to refuse.
  table.rows[0].height = 5;
  auto extent = table_extent(table, "insert row");
  ASSERT_FALSE(extent);
  EXPECT_EQ(extent.error().message(), "insert row failed: table width exceeds the EMU range");
  // The arguments are the stored frame side and the table's sum before and after the edit: 100 +
  // (200 - 300) = 0, which is no longer positive.
  auto frame = resize_table_frame_extent(100, 300, 200, "remove row");
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().message(),
            "remove row failed: table frame size must remain positive and within the EMU range");
  // The same rule while growing: 100 + (350 - 300) = 150.
  EXPECT_EQ(*resize_table_frame_extent(100, 300, 350, "insert row"), 150);
}

TEST(ShapeEdit, RemovingTheOnlyRowIsRefusedByTheTableModel) {
  std::string one_row = shape_edit_table_frame(7);
  // Cuts from the start of the second row up to the end tag of the table, which leaves a single
  // row. The second argument of erase is a length, hence the subtraction.
  one_row.erase(one_row.find("<a:tr h=\"120\">"), one_row.find("</a:tbl>") - one_row.find("<a:tr h=\"120\">"));
  Presentation p = shape_edit_deck(one_row);
  auto done = edit_shape_on_copy(p, kSlide0, {0}, se::RemoveRow{0});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code(), PresentationErrorCode::kInvalidTableMutation);
  // Only the operation's prefix is checked, since the rest of the message is worded by the table
  // model.
  EXPECT_NE(done.error().message().find("remove row failed: "), std::string::npos);
}

TEST(ShapeEdit, InheritingPlaceholderIsMaterialisedBeforeTheEdit) {
  // The template's slides carry a title placeholder without a transform.
  auto p = deck_with_trees({"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr/><p:nvPr>"
                            "<p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>"});
  ASSERT_TRUE(p);
  // A size edit alone would leave a transform without an offset, as with the picture in the
  // earlier test, which has no placeholder to inherit from.
  ASSERT_TRUE(edit_shape_on_copy(*p, kSlide0, {0}, se::SetSize{100, 200}));
  const dml::Transform2D& t = *xfrm_of(*slide_tree(*p), 2);
  ASSERT_TRUE(t.off);  // the inherited offset came along
  EXPECT_EQ(*t.ext, (dml::Size2D{100, 200}));
}

TEST(ShapeEdit, RecordTargetEditsInPlaceWithoutInheriting) {
  Presentation p = shape_edit_deck(tree_pic(10));
  ShapeTreeSession session(p);
  // A mutable element inside the session's tree. The edit below and the check after it both work
  // on this same element, with no commit in between.
  pml::ShapeElement& picture = (*session.tree(kSlide0))->children[0];
  ASSERT_TRUE(set_shape_position(ShapeTarget{&picture}, 5, 6));
  const dml::Transform2D& t = *shape_xfrm(picture);
  EXPECT_EQ(*t.off, (dml::Point2D{5, 6}));
  // The new transform holds only the offset that was set. No extent is looked up or filled in on
  // this path, in contrast to the placeholder edit above.
  EXPECT_FALSE(t.ext);
}

}  // namespace
}  // namespace quarn::core
