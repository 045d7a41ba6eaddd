// Reading helpers shared by the table and table-style readers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dml/namespaces.hh"
#include "dml/table.hh"
#include "xml/error.hh"
#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml::table_detail {

// `bindings` with the tag's own declarations applied.
[[nodiscard]] xml::Result<NamespaceBindings> extend_namespace_bindings(
    const NamespaceBindings& bindings, const xml::StartTag& tag);
// The local name when the element resolves to the DrawingML namespace under
// `bindings` plus its own declarations; the empty text otherwise.
[[nodiscard]] xml::Result<std::string_view> drawingml_local_name(
    const xml::StartTag& tag, const NamespaceBindings& bindings);

// "1", "true", "on" / "0", "false", "off"; anything else fails with
// "invalid {element}@{name} boolean: {value}".
[[nodiscard]] xml::Result<bool> parse_table_bool(std::string_view element,
                                                 std::string_view name,
                                                 std::string_view value);
// The optional boolean attribute named exactly `name`.
[[nodiscard]] xml::Result<std::optional<bool>> read_bool_attribute(const xml::StartTag& tag,
                                                                   std::string_view element,
                                                                   std::string_view name);
// A required signed 64-bit attribute: MissingElement "{element}@{name}" or
// "invalid {element}@{name} {value}: {reason}".
[[nodiscard]] xml::Result<std::int64_t> required_int64_attribute(const xml::StartTag& tag,
                                                                 std::string_view element,
                                                                 std::string_view name);

// The first start or empty tag; nullopt at the end of input. Everything
// before it is skipped; syntax errors are returned.
[[nodiscard]] xml::Result<std::optional<xml::Event>> first_element(xml::Reader& reader);
// The root element a reader is handed: MissingElement `missing_name` when
// the input holds none; UnexpectedElement when its local name is not `local`
// (resolved to DrawingML under `bindings` when given, else as written); then,
// when `check_prefix`, the binding of the `a` prefix.
[[nodiscard]] xml::Result<xml::Event> open_root_element(
    xml::Reader& reader, std::string_view local, std::string_view missing_name,
    const NamespaceBindings* bindings = nullptr, bool check_prefix = true);
// Walks the child elements of `start`, just read from `reader`: each goes to
// `visit`, which consumes it (capture_element or a sub-reader of its own);
// other content between them is passed over. MissingElement `closing` when
// the input ends before `start`'s end tag.
using ChildVisitor = std::function<xml::Result<void>(const xml::Event& child)>;
[[nodiscard]] xml::Result<void> for_each_child_element(xml::Reader& reader,
                                                       const xml::Event& start,
                                                       std::string_view closing,
                                                       const ChildVisitor& visit);
// After a root element: only white space, comments and processing
// instructions; anything else fails with InvalidValue `message`.
[[nodiscard]] xml::Result<void> expect_only_blank_after(xml::Reader& reader,
                                                        std::string_view message);

// While one lives, tables on this thread copy each row out and read the
// copy again, rows each cell, and cells their a:tcPr and a:txBody, instead
// of reading them on from the table's reader: the way they were read
// before, kept so tests can hold both ways to the same records and faults.
class CopyTableCellsWhileAlive : xml::ThreadSwitch {
 public:
  CopyTableCellsWhileAlive();
};
// True while a CopyTableCellsWhileAlive lives on this thread.
[[nodiscard]] bool copying_table_cells();

// The cell whose start tag `start` `reader` has just returned, through its
// end tag, under the row's `bindings`; the caller has checked its name and
// its prefix binding. Records and faults are those of the cell copied out
// and read alone, but for the syntax faults a copy would meet first: on a
// failure the caller reads on to find them.
[[nodiscard]] xml::Result<TableCell> read_table_cell_in(xml::Reader& reader,
                                                        const xml::Event& start,
                                                        const NamespaceBindings& bindings);

// The cell's a:txBody whose start tag `start` (kStart) `reader` has just
// returned, read on from `reader` under the cell's `bindings`, or shared
// with the same body read before while a text record memo is in use. None
// where that road cannot vouch for the body read_cell_text_body gives over
// the element's bytes (any fault); the caller then reads on to the body's
// end and reads those bytes.
[[nodiscard]] std::optional<CellTextBody> read_cell_text_body_on(xml::Reader& reader,
                                                                 const xml::Event& start,
                                                                 const NamespaceBindings& bindings);
// While one lives, cells read on from their row's reader still copy their
// a:txBody out and read the copy instead of reading on with
// read_cell_text_body_on: for twin tests.
class CaptureCellBodiesWhileAlive : xml::ThreadSwitch {
 public:
  CaptureCellBodiesWhileAlive();
};
// True while a CaptureCellBodiesWhileAlive lives on this thread.
[[nodiscard]] bool capturing_cell_bodies();

// While one lives (and no other before it on this thread), the cell borders
// read on this thread are kept, and a border whose bytes repeat one read
// before takes a copy of that record instead of being read again.
struct CellBorderMemo;
class RecallCellBordersWhileAlive {
 public:
  RecallCellBordersWhileAlive();
  ~RecallCellBordersWhileAlive();
  RecallCellBordersWhileAlive(const RecallCellBordersWhileAlive&) = delete;
  RecallCellBordersWhileAlive& operator=(const RecallCellBordersWhileAlive&) = delete;

 private:
  std::unique_ptr<CellBorderMemo> memo_;  // the memo this one made, if any
};
// While one lives, every cell border is read from its bytes even where a
// RecallCellBordersWhileAlive lives: for twin tests.
class ReadEveryCellBorderWhileAlive : xml::ThreadSwitch {
 public:
  ReadEveryCellBorderWhileAlive();
};

// Error conversions that keep the inner display text.
[[nodiscard]] OxmlError invalid(std::string message);
[[nodiscard]] OxmlError missing(std::string message);

}  // namespace quarn::dml::table_detail
