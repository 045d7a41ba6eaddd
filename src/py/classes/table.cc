// Table: the formatting flags and style id of a frame's table, and its
// cells by grid position and its row and column collections. The
// registration of the table family.
#include <string>

#include "core/shape_edit.hh"
#include "core/table_edits.hh"
#include "py/classes.hh"
#include "py/classes/element.hh"
#include "py/classes/format_support.hh"
#include "py/classes/shape_support.hh"
#include "py/classes/text_support.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

// Shared by reads, edits and the `element` property, so a table handle is described the same way
// in each.
constexpr HandleKind kTableHandle{"table", ".table"};

PyError no_table_error() { return value_error("shape has no table"); }

// The table-view check, then `read(const dml::TableModel&, const HandleIdentity&)`.
template <class Read>
auto read_table(HandleObject& self, Read&& read)
    -> decltype(read(std::declval<const dml::TableModel&>(), std::declval<const HandleIdentity&>())) {
  // A missing owner, a path that no longer resolves and a shape that holds no table all end in the
  // same "shape has no table" error.
  auto access = Access::begin(self, kTableHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr) return std::unexpected(no_table_error());
  auto shape = resolve_owner_path(access->model(), owner->path);
  const dml::TableModel* table = shape ? core::frame_table(*shape->shape) : nullptr;
  if (table == nullptr) return std::unexpected(no_table_error());
  // `read` runs while the access is open. Callbacks should return values rather than pointers or
  // references into the table, because the access ends with this function.
  return read(*table, *owner);
}

// One "Table.formatting" transaction on the clone's table.
template <class Edit>
PyResult<void> edit_table(HandleObject& self, Edit&& edit) {
  // Runs the read check first, so a shape without a table is reported before a transaction begins.
  // The callback's value is unused; only success or failure counts.
  if (auto check = read_table(self, [](const dml::TableModel&, const HandleIdentity&) -> PyResult<bool> {
        return true;
      });
      !check) {
    return std::unexpected(std::move(check.error()));
  }
  auto begun = Mutation::begin(self, kTableHandle, "Table.formatting", AbsentOwner{nullptr, "table owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The table is looked up again in the mutation's own trees. The one seen by the check above
  // belongs to the model being read and must not be edited.
  auto path = resolve_owner_path_mut(m.trees(), m.owner().path);
  if (!path) return std::unexpected(no_table_error());
  auto shape = core::validated_shape_mut_by_owner(*path);
  if (!shape) return std::unexpected(PyError::internal(shape.error().what));
  dml::TableModel* table = core::frame_table(**shape);
  if (table == nullptr) return std::unexpected(no_table_error());
  // An error from `edit` returns before the commit call below, so a refused change is not
  // committed.
  if (auto done = edit(*table); !done) return done;
  return m.commit_unchanged();
}

// `Flag` is a template argument, so each instance reads one fixed field. A table without
// properties reads false for every flag, the same as one that stores false. Horizontal banding is
// kept as `band_row` and vertical banding as `band_col`.
template <core::TableFlag Flag>
bool flag_of(const dml::TableModel& table) {
  if (!table.properties) return false;
  const dml::TableProperties& p = *table.properties;
  switch (Flag) {
    case core::TableFlag::kFirstRow: return p.first_row;
    case core::TableFlag::kFirstCol: return p.first_col;
    case core::TableFlag::kLastRow: return p.last_row;
    case core::TableFlag::kLastCol: return p.last_col;
    case core::TableFlag::kHorzBanding: return p.band_row;
    case core::TableFlag::kVertBanding: return p.band_col;
  }
  return false;
}

template <core::TableFlag Flag>
PyResult<bool> table_flag(HandleObject& self) {
  return read_table(self, [](const dml::TableModel& table, const HandleIdentity&) -> PyResult<bool> {
    return flag_of<Flag>(table);
  });
}

// Compares with the current value first and begins no transaction when nothing would change.
// Setting false on a table without properties therefore returns at once and leaves the properties
// absent.
template <core::TableFlag Flag>
PyResult<void> set_table_flag(HandleObject& self, bool value) {
  auto current = table_flag<Flag>(self);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current == value) return {};
  return edit_table(self, [&](dml::TableModel& table) -> PyResult<void> {
    core::set_table_flag(table, Flag, value);
    return {};
  });
}

PyResult<std::optional<std::string>> table_style_id(HandleObject& self) {
  return read_table(self, [](const dml::TableModel& table,
                             const HandleIdentity&) -> PyResult<std::optional<std::string>> {
    // A table without properties reads as having no style id, so a caller cannot tell it from one
    // whose properties lack the id.
    if (!table.properties) return std::optional<std::string>();
    return table.properties->style_id;
  });
}

// Follows the same compare-first rule as the flags, so clearing an id that is already absent edits
// nothing. Unlike the flag setter, the core call here can fail, and its error is mapped to a
// Python one.
PyResult<void> set_table_style_id(HandleObject& self, std::optional<std::string> value) {
  auto current = table_style_id(self);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current == value) return {};
  return edit_table(self, [&](dml::TableModel& table) -> PyResult<void> {
    if (auto done = core::set_table_style_id(table, value); !done) {
      return std::unexpected(map_core_error(std::move(done.error())));
    }
    return {};
  });
}

// Works in two accesses: the first copies out the sizes, the second captures the identity once
// both indices are known to be good. Both indices may be negative, counting from the end.
PyResult<Ref> table_table_cell(HandleObject& self, int64_t row, int64_t col) {
  struct Size {
    int64_t rows, columns;
    std::vector<uint64_t> held;  // a:tc per row
  };
  // Only counts leave the callback, so nothing below refers to the table after its access has
  // ended.
  auto size = read_table(self, [](const dml::TableModel& table, const HandleIdentity&) -> PyResult<Size> {
    Size out{int64_t(table.rows.size()), int64_t(table.grid.column_widths.size()), {}};
    out.held.reserve(table.rows.size());
    for (const dml::TableRow& r : table.rows) out.held.push_back(r.cells.size());
    return out;
  });
  if (!size) return std::unexpected(std::move(size.error()));
  auto r = normalize_index(row, size->rows, "row");
  if (!r) return std::unexpected(std::move(r.error()));
  // Counts against the grid, not the row's own cells, so -1 means the last grid column in every
  // row. In a 3-column grid, `cell(0, -1)` becomes column 2; if row 0 holds just 2 cells, the
  // check below fails it with "row 0 holds 2 of the 3 grid columns".
  auto c = normalize_index(col, size->columns, "cell");
  if (!c) return std::unexpected(std::move(c.error()));
  // Files hold rows shorter than their grid; such a row has no cell in its
  // last grid columns.
  if (uint64_t(*c) >= size->held[size_t(*r)]) {
    return std::unexpected(PyError::builtin(
        PyExc_IndexError, "cell index out of range: row " + std::to_string(*r) + " holds " +
                              std::to_string(size->held[size_t(*r)]) + " of the " +
                              std::to_string(size->columns) + " grid columns"));
  }
  PyObject* presentation = self.value.presentation.get();
  // Declared outside the block so that the access closes before `make_instance` creates the Python
  // object.
  std::optional<HandleIdentity> identity;
  {
    // The first access is over, so the handle is checked again and its owner is taken afresh.
    auto access = Access::begin(self, kTableHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    if (access->owner() == nullptr) return std::unexpected(index_error("owner is absent"));
    // The cell's path is the frame's path plus a row segment and then a column segment. For
    // `cell(1, 2)` it ends in row 1, column 2, with both numbers already normalized.
    auto with_row = path_with(access->owner()->path, SegmentKind::kRow, uint64_t(*r));
    if (!with_row) return std::unexpected(std::move(with_row.error()));
    auto path = path_with(*with_row, SegmentKind::kColumn, uint64_t(*c));
    if (!path) return std::unexpected(std::move(path.error()));
    const DocumentLedger& ledger = access->ledger();
    auto captured = capture_handle_identity(capture_source(ledger), ledger.generation_scope, ledger.revision, *path);
    if (!captured) return std::unexpected(std::move(captured.error()));
    identity = std::move(*captured);
  }
  return make_instance(kCellClass, HandlePayload{std::move(*identity), Ref::borrow(presentation)});
}

// A RowCollection or ColumnCollection: bound to the frame's owner scopes
// only, so it outlives the grid edits of its own table.
template <ClassDef& Def>
PyResult<Ref> table_collection(HandleObject& self) {
  // The access below only proves that the frame's owner is there. This check is what refuses a
  // live shape that has no table.
  if (auto check = read_table(self, [](const dml::TableModel&, const HandleIdentity&) -> PyResult<bool> {
        return true;
      });
      !check) {
    return std::unexpected(std::move(check.error()));
  }
  std::optional<HandleIdentity> identity;
  {
    auto access = Access::begin(self, kTableHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    if (access->owner() == nullptr) return std::unexpected(index_error("table owner is absent"));
    const DocumentLedger& ledger = access->ledger();
    // The owner's path is captured as it stands, with no row or column segment added. Both
    // collections thus get their identity in the same way and differ only in `Def`.
    auto captured = capture_handle_identity(capture_source(ledger), ledger.generation_scope, ledger.revision,
                                            access->owner()->path);
    if (!captured) return std::unexpected(std::move(captured.error()));
    identity = std::move(*captured);
  }
  return make_instance(Def, HandlePayload{std::move(*identity), self.value.presentation.clone()});
}

// Entries that name a second function can be assigned from Python; `rows`, `columns` and `element`
// name only a getter. For a flag, getter and setter must carry the same `TableFlag`, or an
// assignment would change a different flag from the one read back.
constexpr Member kTableMembers[] = {
    prop<&table_collection<kRowCollectionClass>>("rows"),
    prop<&table_collection<kColumnCollectionClass>>("columns"),
    method<&table_table_cell, "cell(row, col)">(),
    prop<&table_flag<core::TableFlag::kFirstRow>, &set_table_flag<core::TableFlag::kFirstRow>>("first_row"),
    prop<&table_flag<core::TableFlag::kFirstCol>, &set_table_flag<core::TableFlag::kFirstCol>>("first_col"),
    prop<&table_flag<core::TableFlag::kLastRow>, &set_table_flag<core::TableFlag::kLastRow>>("last_row"),
    prop<&table_flag<core::TableFlag::kLastCol>, &set_table_flag<core::TableFlag::kLastCol>>("last_col"),
    prop<&table_flag<core::TableFlag::kHorzBanding>, &set_table_flag<core::TableFlag::kHorzBanding>>(
        "horz_banding"),
    prop<&table_flag<core::TableFlag::kVertBanding>, &set_table_flag<core::TableFlag::kVertBanding>>(
        "vert_banding"),
    prop<&table_style_id, &set_table_style_id>("style_id"),
    prop<&element_property<ElementOwnerKind::kTable, kTableHandle>>("element"),
};

}  // namespace

// `constinit` makes the compiler reject an initializer that needs run time, so the definition is
// ready before any dynamic initialization and does not depend on the order of source files.
constinit ClassDef kTableClass = handle_class("Table", nullptr, kTableMembers);

PyResult<void> register_table_classes(PyObject* module) {
  // The array is static, so its address stays valid after this call. It holds pointers, which
  // means the definitions themselves are shared with the code that makes instances, such as
  // `table_table_cell` with `kCellClass`.
  static ClassDef* const kClasses[] = {
      &kTableClass,         &kColumnClass, &kColumnCollectionClass,
      &kRowClass,           &kRowCollectionClass, &kCellClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
