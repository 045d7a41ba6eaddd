// The rows and grid columns of a table: RowCollection and ColumnCollection
// with their iterators, Row and Column. The two axes mirror each other, so
// one description per axis drives every member.
//
// Adding or removing a row or column is a published transaction that
// renews the table's grid scope: every Row, Column and Cell of the table
// taken before goes stale, while the Table and both collections (bound to
// the frame alone) live on. Row heights and column widths are set in the
// live model, without a new revision.
#include "core/shape_edit.hh"
#include "py/classes.hh"
#include "py/classes/shape_support.hh"
#include "py/classes/slide_support.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

// Works both axes of a table with one set of functions that take the segment kind, messages,
// classes and core calls from an axis description. Reads count the current table afresh and turn
// an index into an item by adding one segment to the frame's path, so no list of rows or columns
// is cached. A grid edit settles the index, opens a mutation, runs the core call on the clone,
// prepares the proofs and publishes, in that order. Heights and widths go through `set_extent`,
// which edits the live model and publishes nothing.
struct TableGridAxis {
  HandleKind collection;
  HandleKind item;
  // What an item adds to the collection's path; `member_index` and `axis_index` look for the same
  // kind.
  SegmentKind segment;
  const char* word;
  const char* indices_error;
  const char* out_of_range;
  const char* missing_segment;
  const char* not_in_collection;
  const char* add_operation;
  const char* remove_operation;
  ClassDef* item_class;
  ClassDef* iterator_class;
  // Rows are bound to the grid scope by their Row segment; a Column
  // segment alone does not, so columns ask for it.
  CaptureOptions::Extra extra_scope;
  bool note_removed_argument;
  // The number of items now in the table. An insert may name that number itself as its index; a
  // read must stay below it.
  uint64_t (*count)(const dml::TableModel&);
  core::Result<void> (*insert)(const core::ShapeTarget&, uint64_t);
  core::Result<void> (*remove)(const core::ShapeTarget&, uint64_t);
};

uint64_t row_count(const dml::TableModel& table) { return table.rows.size(); }
// Columns are counted from the grid's widths and not from the cells of a row, so a row with too
// few or too many cells does not change the count.
uint64_t column_count(const dml::TableModel& table) { return table.grid.column_widths.size(); }

// The initializers go by position, so they must stay in the order of the struct's fields; two
// neighbouring messages swapped would still compile.
const TableGridAxis kRows{
    {"row collection", ".table.rows"},
    {"row", ""},
    SegmentKind::kRow,
    "row",
    "row indices must be integers or slices",
    "row index out of range",
    "row index is missing",
    "row is not in this collection",
    "RowCollection.add_row",
    "RowCollection.remove",
    &kRowClass,
    &kPyRowIteratorClass,
    CaptureOptions::Extra::kNone,
    false,
    &row_count,
    &core::insert_table_row,
    &core::remove_table_row,
};

// Differs from `kRows` in more than words: its items ask for the grid scope, and the type error of
// `remove` also notes the argument's name.
const TableGridAxis kColumns{
    {"column collection", ".table.columns"},
    {"column", ""},
    SegmentKind::kColumn,
    "column",
    "column indices must be integers or slices",
    "column index out of range",
    "column index is missing",
    "column is not in this collection",
    "ColumnCollection.add_column",
    "ColumnCollection.remove",
    &kColumnClass,
    &kPyColumnIteratorClass,
    CaptureOptions::Extra::kGrid,
    true,
    &column_count,
    &core::insert_table_column,
    &core::remove_table_column,
};

PyError table_grid_no_table_error() { return value_error("shape has no table"); }

// Answers null in three cases: no owner, a path that does not resolve, and a shape that holds no
// table. Callers can so pass on an absent owner untested. The pointer leads into `model` and is
// good only while the caller's access to that model lasts.
const dml::TableModel* table_at(const core::Presentation& model, const HandleIdentity* owner) {
  if (owner == nullptr) return nullptr;
  auto shape = resolve_owner_path(model, owner->path);
  return shape ? core::frame_table(*shape->shape) : nullptr;
}

// The count of the collection's axis in the current table, after its
// liveness check. Works for an iterator, whose object the caller holds.
PyResult<uint64_t> collection_count(const HandlePayload& handle, const TableGridAxis& axis) {
  auto read = begin_held_handle_read(handle, axis.collection);
  if (!read) return std::unexpected(std::move(read.error()));
  const dml::TableModel* table = table_at(read->access.model(), read->owner ? &*read->owner : nullptr);
  if (table == nullptr) return std::unexpected(table_grid_no_table_error());
  return axis.count(*table);
}

// Extends the frame's path by one segment, so item 2 of the rows is the frame's path plus Row 2.
// The index is not compared with the count here: a caller has to do that first, as
// `axis_subscript` and `axis_next` do.
PyResult<Ref> item_handle(const HandlePayload& handle, const TableGridAxis& axis, uint64_t index) {
  OwnerPath path;
  {
    auto read = begin_held_handle_read(handle, axis.collection);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!read->owner) return std::unexpected(index_error("owner is absent"));
    auto extended = path_with(read->owner->path, axis.segment, index);
    if (!extended) return std::unexpected(std::move(extended.error()));
    path = std::move(*extended);
  }
  CaptureOptions options;
  options.extra_scope = axis.extra_scope;
  return new_text_handle(*axis.item_class, handle.presentation.get(), path, options);
}

// ------------------------------------------------------------ collections

PyResult<uint64_t> axis_length(HandleObject& self, const TableGridAxis& axis) { return collection_count(self.value, axis); }

// An integer key, or none when the key is no integer for the subscript:
// only a TypeError or OverflowError of the conversion sends the key on to
// the slice test; anything else `__index__` raises is the caller's error.
PyResult<std::optional<int64_t>> integer_key(PyObject* key) {
  Ref index = Ref::steal(PyNumber_Index(key));
  if (index) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    // An integer beyond 64 bits, such as 2**70, yields no key. It is no slice either, so
    // `axis_subscript` ends in its TypeError for it.
    if (overflow != 0) return std::optional<int64_t>();
    // -1 is both a real key and the error sign of this call, so the pending exception decides.
    if (value == -1 && PyErr_Occurred() != nullptr) return fetch_error();
    return std::optional<int64_t>(int64_t(value));
  }
  if (PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_OverflowError)) {
    // The exception is cleared because the key may still be a slice, and later Python calls must
    // not run with one pending.
    PyErr_Clear();
    return std::optional<int64_t>();
  }
  return fetch_error();
}

PyResult<Ref> axis_subscript(HandleObject& self, Arg key, const TableGridAxis& axis) {
  // The key is read before the rows or columns are counted: its
  // `__index__`, or that of a slice bound, may edit the deck, and the
  // liveness check must see it.
  auto integer = integer_key(key.object);
  if (!integer) return std::unexpected(std::move(integer.error()));
  // Empty when the key is no slice. An error from unpacking is kept inside and reported after the
  // count, so a stale collection is reported ahead of a bad slice.
  std::optional<PyResult<SliceBounds>> bounds;
  if (!*integer && PySlice_Check(key.object)) bounds.emplace(unpack_slice(key.object));
  auto count = collection_count(self.value, axis);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*integer) {
    auto index = normalize_index(**integer, int64_t(*count), axis.word);
    if (!index) return std::unexpected(std::move(index.error()));
    return item_handle(self.value, axis, uint64_t(*index));
  }
  if (!bounds) return std::unexpected(PyError::builtin(PyExc_TypeError, axis.indices_error));
  if (!*bounds) return std::unexpected(std::move(bounds->error()));
  return slice_to_list(**bounds, *count, [&](uint64_t at) { return item_handle(self.value, axis, at); });
}

PyResult<Ref> axis_iter(HandleObject& self, const TableGridAxis& axis) {
  // Only the check matters here: a stale collection, or a frame without a table, fails at `iter()`
  // and not at the first step.
  if (auto count = collection_count(self.value, axis); !count) return std::unexpected(std::move(count.error()));
  // The iterator gets its own copy of the identity and its own presentation reference, so it works
  // without the collection object.
  auto identity = self.value.identity.try_clone();
  if (!identity) return std::unexpected(path_memory_error());
  IteratorPayload payload;
  payload.identity = std::move(*identity);
  payload.presentation = self.value.presentation.clone();
  return make_instance(*axis.iterator_class, std::move(payload));
}

// The count is read on every step, so rows added or removed meanwhile are
// seen; indices are not corrected for them.
PyResult<std::optional<Ref>> axis_next(IteratorObject& self, const TableGridAxis& axis) {
  // Held for the whole step, so that reading the position, making the item and advancing count as
  // one.
  auto held = Borrow::exclusive(self);
  if (!held) return std::unexpected(std::move(held.error()));
  IteratorPayload& payload = self.value;
  auto count = collection_count(payload, axis);
  if (!count) return std::unexpected(std::move(count.error()));
  // With rows A, B, C, D and the position at 2, removing A moves D to index 2: the next step gives
  // D and C is passed over.
  if (payload.position >= *count) return std::optional<Ref>();
  auto item = item_handle(payload, axis, payload.position);
  if (!item) return std::unexpected(std::move(item.error()));
  // Advanced only once the item exists, so a step that fails can be tried again at the same index.
  ++payload.position;
  return std::optional<Ref>(std::move(*item));
}

// Where the core finds the collection's frame in the edited clone; a frame
// that holds no table any more is refused first.
PyResult<core::WorkingShape> frame_address(Mutation& m) {
  if (table_at(m.current(), &m.owner()) == nullptr) return std::unexpected(table_grid_no_table_error());
  auto root = owner_path_root(m.owner().path);
  if (!root) return std::unexpected(std::move(root.error()));
  // Holds pointers into `m`, to the edited clone and the current model, so it must not outlive the
  // mutation.
  return core::WorkingShape{&m.edited(), &m.current(), *root, path_shape_indices(m.owner().path)};
}

// Every owner a grid change retires or renews lies in the table's part.
PyResult<PreparedTransaction> prepare_grid_transaction(Mutation& m, const HandleIdentity& collection) {
  // Run after the core's edit and before `publish`, which consumes the result. The scope comes
  // from the collection's identity; the proofs are drawn from the current model and the ledger.
  return m.prepare_within(innermost_owner_scope_id(collection), [&](const RegistryPart* part) {
    return grid_change_proofs(m.current(), m.ledger(), m.owner(), part);
  });
}

PyResult<Ref> axis_add(HandleObject& self, std::optional<int64_t> index, const TableGridAxis& axis) {
  auto count = collection_count(self.value, axis);
  if (!count) return std::unexpected(std::move(count.error()));
  const int64_t n = int64_t(*count);
  // With 4 rows, no index gives 4 and appends, -1 gives 3 and inserts before the last row, and -4
  // gives 0. Unlike `list.insert`, which clamps, 5 and -5 raise an index error.
  int64_t position = index.value_or(n);
  if (position < 0) position += n;
  if (position < 0 || position > n) return std::unexpected(index_error(axis.out_of_range));
  auto begun = Mutation::begin(self, axis.collection, axis.add_operation,
                               AbsentOwner{nullptr, "table owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto address = frame_address(m);
  if (!address) return std::unexpected(std::move(address.error()));
  if (auto done = axis.insert(*address, uint64_t(position)); !done) {
    return std::unexpected(map_core_error(std::move(done.error())));
  }
  auto prepared = prepare_grid_transaction(m, self.value.identity);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto path = path_with(m.owner().path, axis.segment, uint64_t(position));
  if (!path) return std::unexpected(std::move(path.error()));
  CaptureOptions options;
  // Asked for on both axes here, where `item_handle` takes `axis.extra_scope`, which for rows is
  // none.
  options.extra_scope = CaptureOptions::Extra::kGrid;
  // Made from the prepared state ahead of `publish`: if the handle cannot be made, the new row or
  // column is not published either, and after `publish` nothing is left that can fail.
  auto item = new_prepared_text_handle(*axis.item_class, m, *prepared, *path, options);
  if (!item) return std::unexpected(std::move(item.error()));
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return std::move(*item);
}

// The index `item` has in the collection: a handle of the same document
// and table whose path is the collection's plus one segment of the axis.
PyResult<uint64_t> member_index(HandleObject& self, Arg item, const TableGridAxis& axis) {
  auto is = is_instance_of(item.object, *axis.item_class);
  if (!is) return std::unexpected(std::move(is.error()));
  if (!*is) {
    PyError error = not_instance_error(item.object, axis.item_class->name);
    if (axis.note_removed_argument) error.note_argument(axis.word);
    return std::unexpected(std::move(error));
  }
  // The count itself is not used; the call checks that the collection is live and still has a
  // table before the item is judged.
  if (auto count = collection_count(self.value, axis); !count) return std::unexpected(std::move(count.error()));
  auto& other = object_cast<HandlePayload>(item.object)->value;
  // One ValueError covers the ways of not belonging, such as another document, another scope or a
  // path that does not fit. A stale item is different: it fails in `Access::begin` with that
  // call's own error.
  auto foreign = [&] { return std::unexpected(value_error(axis.not_in_collection)); };
  if (other.presentation.get() != self.value.presentation.get()) return foreign();
  auto access = Access::begin(item.object, other, axis.item);
  if (!access) return std::unexpected(std::move(access.error()));
  if (innermost_owner_scope_id(self.value.identity) != innermost_owner_scope_id(other.identity)) return foreign();
  auto collection = build_owner_path(access->model(), access->ledger(), self.value.identity);
  const HandleIdentity* member = access->owner();
  if (!collection || member == nullptr) return foreign();
  const auto outer = collection->path.segments();
  const auto inner = member->path.segments();
  // The lengths are compared first, which keeps `std::equal` from reading past `inner`. For a
  // collection path of 2 segments the item must have 3: the same 2 and then one of this axis,
  // whose value is the answer.
  if (inner.size() != outer.size() + 1 || !is_kind(inner.back(), axis.segment) ||
      !std::equal(outer.begin(), outer.end(), inner.begin())) {
    return foreign();
  }
  return inner.back().value;
}

PyResult<void> axis_remove(HandleObject& self, Arg item, const TableGridAxis& axis) {
  auto index = member_index(self, item, axis);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(self, axis.collection, axis.remove_operation,
                               AbsentOwner{nullptr, "table owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto address = frame_address(m);
  if (!address) return std::unexpected(std::move(address.error()));
  if (auto done = axis.remove(*address, *index); !done) {
    return std::unexpected(map_core_error(std::move(done.error())));
  }
  auto prepared = prepare_grid_transaction(m, self.value.identity);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

// The axis is a reference template argument, so each instance is a function of its own with no
// axis parameter, and its address can go into a member table.
template <const TableGridAxis& A>
PyResult<uint64_t> length(HandleObject& self) {
  return axis_length(self, A);
}
template <const TableGridAxis& A>
PyResult<Ref> subscript(HandleObject& self, Arg key) {
  return axis_subscript(self, key, A);
}
template <const TableGridAxis& A>
PyResult<Ref> iter(HandleObject& self) {
  return axis_iter(self, A);
}
template <const TableGridAxis& A>
PyResult<std::optional<Ref>> next(IteratorObject& self) {
  return axis_next(self, A);
}
template <const TableGridAxis& A>
PyResult<Ref> add(HandleObject& self, std::optional<int64_t> index) {
  return axis_add(self, index, A);
}
template <const TableGridAxis& A>
PyResult<void> remove(HandleObject& self, Arg item) {
  return axis_remove(self, item, A);
}

// ---------------------------------------------------------- rows, columns

// The index of the axis segment a Row or Column carries: the first Row
// segment, the last Column segment.
std::optional<uint64_t> axis_index(const OwnerPath& path, const TableGridAxis& axis) {
  std::optional<uint64_t> found;
  for (const auto& segment : path.segments()) {
    if (!is_kind(segment, axis.segment)) continue;
    found = segment.value;
    // Stops at the first Row but runs on for columns: Row 2 then Row 5 gives 2, Column 2 then
    // Column 5 gives 5.
    if (axis.segment == SegmentKind::kRow) break;
  }
  return found;
}

// `read(table, index, owner)` on the live item's table.
template <class Read>
auto read_item(HandleObject& self, const TableGridAxis& axis, Read&& read)
    -> decltype(read(std::declval<const dml::TableModel&>(), uint64_t(), std::declval<const HandleIdentity&>(),
                     std::declval<const Access&>())) {
  auto access = Access::begin(self, axis.item);
  if (!access) return std::unexpected(std::move(access.error()));
  // The index comes from the handle's own path and the table from the owner the access resolved;
  // the comparison below keeps a `read` that indexes rows or widths within range.
  auto index = axis_index(self.value.identity.path, axis);
  if (!index) return std::unexpected(index_error(axis.missing_segment));
  const HandleIdentity* owner = access->owner();
  const dml::TableModel* table = table_at(access->model(), owner);
  // `table_at` is null for a null owner, so `*owner` below is reached only when there is one.
  if (table == nullptr || *index >= axis.count(*table)) return std::unexpected(index_error(axis.out_of_range));
  return read(*table, *index, *owner, *access);
}

PyResult<Ref> row_cells(HandleObject& self) {
  // Filled while the access is open; the Python objects are made after it has closed.
  std::vector<HandleIdentity> identities;
  auto made = read_item(self, kRows,
                        [&](const dml::TableModel& table, uint64_t index, const HandleIdentity& owner,
                            const Access& access) -> PyResult<bool> {
                          const DocumentLedger& ledger = access.ledger();
                          // A row may hold fewer a:tc than the grid has
                          // columns: the missing ones are absent, not cells.
                          // Cells past the grid have no grid position.
                          const uint64_t held = std::min<uint64_t>(column_count(table),
                                                                   table.rows[index].cells.size());
                          // In a grid of 4 columns, a row with 3 cells gives columns 0 to 2 and a
                          // row with 6 cells gives 0 to 3.
                          for (uint64_t column = 0; column < held; ++column) {
                            auto path = path_with(owner.path, SegmentKind::kColumn, column);
                            if (!path) return std::unexpected(std::move(path.error()));
                            auto identity = capture_handle_identity(capture_source(ledger), ledger.generation_scope,
                                                                    ledger.revision, *path);
                            if (!identity) return std::unexpected(std::move(identity.error()));
                            identities.push_back(std::move(*identity));
                          }
                          return true;
                        });
  if (!made) return std::unexpected(std::move(made.error()));
  Ref tuple = Ref::steal(PyTuple_New(Py_ssize_t(identities.size())));
  if (!tuple) return fetch_error();
  for (size_t i = 0; i < identities.size(); ++i) {
    auto cell = make_instance(kCellClass, HandlePayload{std::move(identities[i]), self.value.presentation.clone()});
    if (!cell) return std::unexpected(std::move(cell.error()));
    // `PyTuple_SetItem` takes over the reference even when it fails, hence `release()`.
    if (PyTuple_SetItem(tuple.get(), Py_ssize_t(i), cell->release()) < 0) return fetch_error();
  }
  return tuple;
}

PyResult<Ref> row_height(HandleObject& self) {
  return read_item(self, kRows,
                   [](const dml::TableModel& table, uint64_t index, const HandleIdentity&,
                      const Access&) -> PyResult<Ref> { return length_from_emu(table.rows[index].height); });
}

PyResult<int64_t> column_width(HandleObject& self) {
  return read_item(self, kColumns,
                   [](const dml::TableModel& table, uint64_t index, const HandleIdentity&,
                      const Access&) -> PyResult<int64_t> { return table.grid.column_widths[index]; });
}

// Sets a height or width in the live model through the core's edit, which
// checks a copy of the part and keeps the frame the sum of its rows or
// columns. No revision, no handle retired.
PyResult<void> set_extent(HandleObject& self, Arg value, const TableGridAxis& axis, const char* name,
                          core::Result<void> (*edit)(const core::ShapeTarget&, uint64_t, int64_t)) {
  // Converted before the handle is looked at, so an unusable value is reported even on a stale row
  // or column, under the name `height` or `width`.
  auto size = to_int64(value.object);
  if (!size) {
    size.error().note_argument(name);
    return std::unexpected(std::move(size.error()));
  }
  // The access lives only for this statement: it checks the handle and is gone before the mutation
  // begins.
  if (auto access = Access::begin(self, axis.item); !access) return std::unexpected(std::move(access.error()));
  auto index = axis_index(self.value.identity.path, axis);
  if (!index) return std::unexpected(index_error(axis.missing_segment));
  auto begun = Mutation::begin(self, axis.item, nullptr, AbsentOwner{PyExc_ValueError, "shape has no table"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (table_at(m.current(), &m.owner()) == nullptr) return std::unexpected(table_grid_no_table_error());
  auto root = owner_path_root(m.owner().path);
  if (!root) return std::unexpected(std::move(root.error()));
  // Points at the live model, where `frame_address` points at the clone, so a successful edit
  // counts at once and needs no `publish`.
  const core::ShapeAddress address{&m.live_model(), *root, path_shape_indices(m.owner().path)};
  if (auto done = edit(address, *index, *size); !done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

PyResult<void> set_row_height(HandleObject& self, Arg value) {
  return set_extent(self, value, kRows, "height", &core::set_row_height);
}

PyResult<void> set_column_width(HandleObject& self, Arg value) {
  return set_extent(self, value, kColumns, "width", &core::set_column_width);
}

// The axis has to be `kRows` in each entry: the instances for both axes have the same signatures,
// so a mix-up would compile.
constexpr Member kRowCollectionMembers[] = {
    len_slot<&length<kRows>>(),
    subscript_slot<&subscript<kRows>>(),
    iter_slot<&iter<kRows>>(),
    method<&add<kRows>, "add_row(index=None)">(
        "Inserts a row before `index`, or appends one, and returns it.\n\n"
        "The row copies the height and cell formatting, without the text, of\n"
        "the row above it, or of the first row when it becomes the first, and\n"
        "the table frame grows by its height. The revision advances once."),
    method<&remove<kRows>, "remove(row)">(
        "Removes one row of this table and shrinks the table frame by its\n"
        "height. The revision advances once."),
};

constexpr Member kColumnCollectionMembers[] = {
    len_slot<&length<kColumns>>(),
    subscript_slot<&subscript<kColumns>>(),
    iter_slot<&iter<kColumns>>(),
    method<&add<kColumns>, "add_column(index=None)">(
        "Inserts a grid column before `index`, or appends one, and returns it.\n\n"
        "The column copies the width and cell formatting, without the text, of\n"
        "the column left of it, or of the first column when it becomes the\n"
        "first, and the table frame grows by its width. The revision advances\n"
        "once."),
    method<&remove<kColumns>, "remove(column)">(
        "Removes one grid column of this table and shrinks the table frame by\n"
        "its width. The revision advances once."),
};

constexpr Member kRowMembers[] = {
    prop<&row_cells>("cells", "The cells of this row, one per grid column, merged or not; a grid\n"
                                     "column the row holds no a:tc for has none."),
    prop<&row_height, &set_row_height>(
        "height",
        "The stored row height, a minimum that PowerPoint grows to fit text.\n"
        "Setting it keeps the table frame height equal to the sum of its rows."),
};

constexpr Member kColumnMembers[] = {
    prop<&column_width, &set_column_width>(
        "width",
        "The grid column width in EMU. Setting it keeps the table frame width\n"
        "equal to the sum of its columns."),
};

constexpr Member kRowIteratorMembers[] = {next_slot<&next<kRows>>()};
constexpr Member kColumnIteratorMembers[] = {next_slot<&next<kColumns>>()};

}  // namespace

// Defined after the member tables they need. `kRows` and `kColumns` refer to these classes
// earlier, which works because they hold addresses and not values.
constinit ClassDef kColumnClass = handle_class("Column", nullptr, kColumnMembers);
constinit ClassDef kColumnCollectionClass = handle_class("ColumnCollection", nullptr, kColumnCollectionMembers);
constinit ClassDef kRowClass = handle_class("Row", nullptr, kRowMembers);
constinit ClassDef kRowCollectionClass = handle_class("RowCollection", nullptr, kRowCollectionMembers);
// The iterators carry an `IteratorPayload`, with a position beside the identity, and so are built
// by `iterator_class` and not `handle_class`.
constinit ClassDef kPyRowIteratorClass = iterator_class<IteratorPayload>("PyRowIterator", kRowIteratorMembers);
constinit ClassDef kPyColumnIteratorClass =
    iterator_class<IteratorPayload>("PyColumnIterator", kColumnIteratorMembers);

}  // namespace quarn::py
