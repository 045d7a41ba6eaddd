// The DrawingML table graphic (a:tbl): properties, grid, rows and cells.
//
// The model types what edits touch (flags, style id, grid widths, row
// heights, spans and merge flags, cell margins, anchor, borders, fill) and
// keeps everything else as attributes and opaque tokens placed by slot, so a
// table read and written back loses nothing.
//
// Copies are cheap where it matters: a cell's text body is held as the
// shared, immutable bytes it was read from, and rows and cells remember where
// they stood when read by their source index alone (no copy of the table as
// read is kept), which is all the writer needs to put tokens back.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/fill.hh"
#include "dml/table_box.hh"
#include "dml/line.hh"
#include "dml/namespaces.hh"
#include "dml/text_body_model.hh"
#include "dml/text_eq.hh"
#include "dml/text_scope.hh"
#include "xml/error.hh"
#include "xml/writer.hh"

namespace quarn::dml {

// Marks a row or cell made by an edit: it continues no row or cell as read.
inline constexpr std::uint64_t kNoSourceIndex = std::numeric_limits<std::uint64_t>::max();

// A cell's a:txBody. The model is shared by every copy of the document
// model and never changed in place: an edit installs a new one, so copying
// a table never copies cell text. Because the body never changes, the bytes
// it is written as are kept with it once written, so that writing a table
// again after one cell changed writes that cell's body alone.
class CellTextBody {
 public:
  [[nodiscard]] static CellTextBody from_model(TextBody body);
  [[nodiscard]] const TextBody& body() const { return held_->body; }
  // The body's bytes as first kept under the table writer's own bindings
  // (a alone), valid while the body lives; null until kept. Safe from any
  // thread: the first bytes kept stay, later ones (the same) are dropped.
  [[nodiscard]] const std::string* written() const;
  void keep_written(std::string bytes) const;
  // Whether both are the one shared body, not merely equal ones.
  [[nodiscard]] bool same_record(const CellTextBody& other) const { return held_ == other.held_; }
  friend bool operator==(const CellTextBody& a, const CellTextBody& b) {
    return a.held_ == b.held_ || text_body_eq(a.body(), b.body());
  }

 private:
  struct Held {
    explicit Held(TextBody b) : body(std::move(b)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { delete written.load(std::memory_order_acquire); }
    TextBody body;
    mutable std::atomic<const std::string*> written{nullptr};
  };
  explicit CellTextBody(std::shared_ptr<const Held> held) : held_(std::move(held)) {}
  std::shared_ptr<const Held> held_;
};

struct TableCellProperties {
  std::optional<std::int64_t> margin_left, margin_right, margin_top, margin_bottom;
  std::optional<TextAnchor> anchor;  // t, ctr, b, just, dist
  // Boxed: a line is large, and a cell holds none to four of them.
  OptionalBox<LineProperties> border_left, border_right, border_top, border_bottom;
  std::optional<Fill> fill;
  // "3-D properties", "effects", "diagonal border": kept but not drawn.
  std::vector<std::string> ignored_features;
  AttributePairs preserved_attributes;
  // The same attributes as source text, each with the white space before it
  // and its own quotes; written back instead of preserved_attributes.
  std::vector<std::string> raw_attributes;
  // Positions 0 to 10: a child's slot, or the stage it was read at.
  OpaqueTokens preserved_children;
  friend bool operator==(const TableCellProperties&, const TableCellProperties&) = default;
};

struct TableCell {
  std::uint32_t row_span = 1;
  std::uint32_t grid_span = 1;
  bool h_merge = false;
  bool v_merge = false;
  std::optional<CellTextBody> text_body;
  OptionalBox<TableCellProperties> properties;
  AttributePairs preserved_attributes;
  // 0 before the text body, 1 between text body and properties, 2 after.
  OpaqueTokens preserved_children;
  std::uint64_t source_index = 0;
};

struct TableProperties {
  bool rtl = false, first_row = false, first_col = false, last_row = false, last_col = false,
       band_row = false, band_col = false;
  std::optional<std::string> style_id;
  AttributePairs preserved_attributes;
  OpaqueTokens preserved_children;  // 0 before a:tableStyleId, 1 after it
  friend bool operator==(const TableProperties&, const TableProperties&) = default;
};

// One a:gridCol as read; its width is the key that ties it to a column.
struct GridColumn {
  std::int64_t width = 0;
  AttributePairs preserved_attributes;
  std::vector<std::string> children;  // captured child elements, in order
  friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

struct TableGrid {
  std::vector<std::int64_t> column_widths;
  std::vector<GridColumn> columns;
  AttributePairs preserved_attributes;
  OpaqueTokens preserved_children;  // position = a:gridCol elements before it
};

struct TableRow {
  std::vector<TableCell> cells;
  // How many cells the row had when read: the slots its tokens refer to.
  std::uint64_t source_cell_count = 0;
  std::int64_t height = 0;
  std::uint64_t source_index = kNoSourceIndex;
  AttributePairs preserved_attributes;
  OpaqueTokens preserved_children;  // position = cells read before it
};

struct TableModel {
  std::optional<TableProperties> properties;
  TableGrid grid;
  std::vector<TableRow> rows;
  // How many rows the table had when read.
  std::uint64_t source_row_count = 0;
  AttributePairs preserved_attributes;
  // 0 before a:tblPr, 1 before a:tblGrid, 2 + k before source row k.
  OpaqueTokens preserved_children;
};

// Reading. `bindings` are the (prefix, URI) pairs in force where the element
// stood; empty for a standalone fragment.
[[nodiscard]] xml::Result<TableModel> read_table(std::string_view xml,
                                                 const NamespaceBindings& bindings);
[[nodiscard]] xml::Result<TableCell> read_table_cell(std::string_view xml,
                                                     const NamespaceBindings& bindings);
[[nodiscard]] xml::Result<TableCellProperties> read_table_cell_properties(
    std::string_view xml, const NamespaceBindings& bindings);
// A border element under any name, read as a:ln.
[[nodiscard]] xml::Result<LineProperties> read_table_cell_border(std::string_view xml);

// Writing, typed elements under the prefix a, which the table's root
// declares: the table reads alike wherever it lands.
[[nodiscard]] xml::Result<std::string> write_table(const TableModel& table);
// The same for output that binds a to DrawingML around the table (a
// graphic frame's a:graphicData), where the root's own declaration of it
// would say nothing.
[[nodiscard]] xml::Result<std::string> write_table_inside_drawingml(const TableModel& table);
// Cell text bodies written from their models by this process so far (not
// copied from a kept write). A test compares it across table sizes.
[[nodiscard]] std::uint64_t cell_text_bodies_written();
// `in_force`: the namespace bindings where the cell lands, which its text
// body need not declare again.
[[nodiscard]] xml::Result<void> write_table_cell(xml::Writer& writer, const TableCell& cell,
                                                 const BindingList& in_force);
// A cell's a:txBody text read under the bindings in force at the cell.
[[nodiscard]] xml::Result<CellTextBody> read_cell_text_body(std::string_view xml,
                                                            const NamespaceBindings& bindings);
[[nodiscard]] xml::Result<void> write_table_cell_border(xml::Writer& writer,
                                                        std::string_view name,
                                                        const LineProperties& line);
[[nodiscard]] xml::Result<std::string> write_table_cell_to_bytes(const TableCell& cell);
// The cell as a standalone fragment whose root declares xmlns:a.
[[nodiscard]] xml::Result<std::string> write_table_cell_fragment(const TableCell& cell);
[[nodiscard]] xml::Result<std::string> table_properties_to_bytes(const TableProperties& p);
[[nodiscard]] xml::Result<std::string> table_grid_to_bytes(const TableGrid& grid);
[[nodiscard]] xml::Result<std::string> table_row_to_bytes(const TableRow& row);

// Equal exactly when both would be written the same; tables that cannot be
// written are compared field by field. Source indices never count.
[[nodiscard]] bool table_eq(const TableModel& a, const TableModel& b);
[[nodiscard]] bool table_cell_properties_eq(const TableCellProperties& a,
                                            const TableCellProperties& b);

}  // namespace quarn::dml
