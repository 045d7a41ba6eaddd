/*
 * Builds new text boxes, rectangles and tables and, for the imported variants, appends them to a
 * slide. Shapes come from a template, whereas a table is built as a model, written as XML inside a
 * graphic frame and read back. The append functions pass a callback to append_built_shape, which
 * supplies the shape id, and the callback returns either the finished element or the error.
 * Position and size are range checked before anything is built.
 */
#include "core/shape_authoring.hh"

#include <string>
#include <utility>

#include "core/coordinates.hh"
#include "core/limits.hh"
#include "dml/namespaces.hh"
#include "dml/text_ops.hh"
#include "pml/namespaces.hh"
#include "pml/shape_new.hh"
#include "pml/shape_tree.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kAddTable = "add table";
// Tells a reader of the frame that its graphicData holds a table.
constexpr std::string_view kTableUri = "http://schemas.openxmlformats.org/drawingml/2006/table";

// For values the caller got wrong. Failures of the table writer or the frame reader carry the same
// code and operation but not this prefix.
PresentationError table_refused(std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidTableMutation, kAddTable,
                                     "invalid value: " + std::move(message));
}

dml::Transform2D frame_transform(int64_t x, int64_t y, int64_t cx, int64_t cy) {
  dml::Transform2D xfrm;
  xfrm.off = dml::Point2D{x, y};
  xfrm.ext = dml::Size2D{cx, cy};
  return xfrm;
}

// Needs rows and columns of at least 1, since both are divisors, and counts small enough for the
// signed casts. add_table_core checks this first.
dml::TableModel new_table_model(uint64_t rows, uint64_t columns, int64_t cx, int64_t cy) {
  dml::TableModel table;
  dml::TableProperties props;
  props.first_row = true;
  props.band_row = true;
  table.properties = std::move(props);
  const int64_t column_width = cx / static_cast<int64_t>(columns);
  const int64_t row_height = cy / static_cast<int64_t>(rows);
  for (uint64_t c = 0; c < columns; ++c) {
    int64_t w = column_width;
    // The last column takes what the division left over, so the widths add up to exactly cx: a
    // width of 100 over 3 columns gives 33, 33 and 34. Row heights work the same way.
    if (c + 1 == columns) w += cx - column_width * static_cast<int64_t>(columns);
    table.grid.column_widths.push_back(w);
  }
  // Every cell starts from one shared empty body; edits install new ones.
  const dml::CellTextBody body = dml::CellTextBody::from_model(dml::new_text_body());
  for (uint64_t r = 0; r < rows; ++r) {
    dml::TableRow row;
    row.height = row_height;
    if (r + 1 == rows) row.height += cy - row_height * static_cast<int64_t>(rows);
    row.cells.reserve(columns);
    for (uint64_t c = 0; c < columns; ++c) {
      dml::TableCell cell;
      cell.text_body = body;
      cell.source_index = dml::kNoSourceIndex;
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace

// The id is used as given and also forms the name, so id 7 becomes "TextBox 7". The final true is
// what separates this call from the plain rectangle in append_imported_shape.
Result<pml::SpShape> add_textbox_shape(uint32_t id, int64_t x, int64_t y, int64_t cx, int64_t cy) {
  if (auto in_range = check_new_shape_frame("add textbox", x, y, cx, cy); !in_range) {
    return std::unexpected(std::move(in_range.error()));
  }
  auto shape = pml::new_shape_from_template(id, "TextBox " + std::to_string(id), "rect",
                                            frame_transform(x, y, cx, cy), true);
  if (!shape) return std::unexpected(invalid_shape_mutation_from_xml("add textbox", shape.error()));
  return std::move(*shape);
}

// The order of the checks matters. The count limits come first because later casts and the product
// rely on them, zero is excluded before any division, and the cell limit is tested before the
// model allocates a cell.
Result<pml::GraphicFrameShape> add_table_core(uint32_t id, uint64_t rows, uint64_t columns, int64_t x,
                                              int64_t y, int64_t cx, int64_t cy) {
  constexpr uint64_t kSpanLimit = uint64_t{1} << 32;
  if (rows >= kSpanLimit) return std::unexpected(table_refused("table row count exceeds the DrawingML span range"));
  if (columns >= kSpanLimit) {
    return std::unexpected(table_refused("table column count exceeds the DrawingML span range"));
  }
  if (rows == 0 || columns == 0) {
    return std::unexpected(table_refused("table requires at least one row and one column"));
  }
  // Has to precede the casts below: a negative width turned unsigned would be huge and pass as
  // large enough.
  if (cx < 1 || cy < 1) return std::unexpected(table_refused("table width and height must be positive"));
  // Guarantees at least one unit per row and column. A width of 2 over 3 columns would otherwise
  // divide to 0.
  if (static_cast<uint64_t>(cx) < columns || static_cast<uint64_t>(cy) < rows) {
    return std::unexpected(table_refused("table extent is too small for its row or column count"));
  }
  // Both counts are below 2^32, so the product fits.
  if (rows * columns > kMaxNewTableCells) {
    return std::unexpected(table_refused("table cell count exceeds " + std::to_string(kMaxNewTableCells)));
  }
  if (auto in_range = check_new_shape_frame(kAddTable, x, y, cx, cy); !in_range) {
    return std::unexpected(std::move(in_range.error()));
  }
  dml::TableModel table = new_table_model(rows, columns, cx, cy);
  auto table_xml = dml::write_table(table);
  if (!table_xml) {
    return std::unexpected(PresentationError::mutation(PresentationErrorCode::kInvalidTableMutation,
                                                       kAddTable, xml::to_string(table_xml.error())));
  }
  // The frame is written and read back, so the record is exactly what the
  // reader makes of a table frame.
  std::string out;
  xml::Writer w(out);
  w.start("p:graphicFrame");
  w.start("p:nvGraphicFramePr");
  w.start("p:cNvPr");
  w.attr("id", std::to_string(id));
  w.attr("name", "Table " + std::to_string(id));
  w.end("p:cNvPr");
  w.empty("p:cNvGraphicFramePr");
  w.empty("p:nvPr");
  w.end("p:nvGraphicFramePr");
  w.start("p:xfrm");
  w.start("a:off");
  w.attr("x", std::to_string(x));
  w.attr("y", std::to_string(y));
  w.end("a:off");
  w.start("a:ext");
  w.attr("cx", std::to_string(cx));
  w.attr("cy", std::to_string(cy));
  w.end("a:ext");
  w.end("p:xfrm");
  w.start("a:graphic");
  w.start("a:graphicData");
  w.attr("uri", kTableUri);
  // Inserted unescaped, because write_table has already produced finished XML.
  w.raw_span(*table_xml);
  w.end("a:graphicData");
  w.end("a:graphic");
  w.end("p:graphicFrame");
  // The fragment above declares no namespaces itself, so the reader has to be told what its
  // prefixes stand for.
  const pml::NamespaceBindings bindings{{"a", std::string(pml::kDrawingMlNs)},
                                        {"p", std::string(pml::kPresentationMlNs)},
                                        {"r", std::string(dml::kRelationshipsNamespace)}};
  auto frame = pml::read_graphic_frame(out, bindings);
  if (!frame) {
    return std::unexpected(PresentationError::mutation(PresentationErrorCode::kInvalidTableMutation,
                                                       kAddTable, xml::to_string(frame.error())));
  }
  return std::move(*frame);
}

Result<AppendedShape> append_imported_shape(Presentation& p, uint64_t slide, int64_t x, int64_t y,
                                            int64_t cx, int64_t cy) {
  // Checked before append_built_shape is called, so a bad frame is reported without the slide
  // being looked at.
  if (auto in_range = check_new_shape_frame("add shape", x, y, cx, cy); !in_range) {
    return std::unexpected(std::move(in_range.error()));
  }
  return append_built_shape(p, slide, [&](uint32_t id) -> Result<pml::ShapeElement> {
    auto shape = pml::new_shape_from_template(id, "Shape " + std::to_string(id), "rect",
                                              frame_transform(x, y, cx, cy), false);
    if (!shape) return std::unexpected(invalid_shape_mutation_from_xml("add shape", shape.error()));
    return pml::ShapeElement{std::move(*shape)};
  });
}

Result<AppendedShape> append_imported_table(Presentation& p, uint64_t slide, uint64_t rows,
                                            uint64_t columns, int64_t x, int64_t y, int64_t cx,
                                            int64_t cy) {
  return append_built_shape(p, slide, [&](uint32_t id) -> Result<pml::ShapeElement> {
    // Here the frame and count checks run inside the callback, as part of add_table_core, and
    // their error is passed on unchanged.
    auto frame = add_table_core(id, rows, columns, x, y, cx, cy);
    if (!frame) return std::unexpected(std::move(frame.error()));
    return pml::ShapeElement{pml::Boxed<pml::GraphicFrameShape>(std::move(*frame))};
  });
}

// Tests the row before using it as an index, and the cell against that row's own length, so rows
// of uneven length are handled. The pointer refers into the table and is good only until its rows
// or cells are added, removed or moved.
dml::TableCell* imported_table_cell(dml::TableModel& table, uint64_t row, uint64_t cell) {
  if (row >= table.rows.size() || cell >= table.rows[row].cells.size()) return nullptr;
  return &table.rows[row].cells[cell];
}

}  // namespace quarn::core
