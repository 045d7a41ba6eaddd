// Cell: one grid cell of a table, its text, spans, fill and borders.
#include "core/shape_edit.hh"
#include "core/table_edits.hh"
#include "dml/text_ops.hh"
#include "py/classes.hh"
#include "py/classes/shape_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"
#include "py/classes/element.hh"
#include "py/classes/format_support.hh"
#include "py/classes/text_support.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

// Implements the members of the Python cell class as free functions on a handle, listed in the
// member table near the end. A getter here first resolves the handle through `read_cell`, so a
// stale handle or a bad index fails before anything is read. Writes take two roads: margins and
// the anchor change the live model in place, while text, merge and split edit a clone inside
// `cell_transaction` and publish it. Fill, borders and the text frame come back as further handles
// tied to the cell, not as values.
constexpr HandleKind kCellHandle{"cell", ""};

// The value of the last Column segment, the cell's grid column.
std::optional<uint64_t> last_column(const OwnerPath& path) {
  std::optional<uint64_t> found;
  for (const auto& segment : path.segments()) {
    // A later segment overwrites an earlier one: Column 1 followed by Column 3 gives 3. A path
    // without a Column gives no value, which `cell_merge` reports as an index error.
    if (is_kind(segment, SegmentKind::kColumn)) found = segment.value;
  }
  return found;
}

// Opens an access for the handle, resolves its identity to a cell and passes that cell to `read`,
// whose return type becomes this function's own. The type has to be constructible from
// `std::unexpected`, as errors leave the same way. The cell reference belongs to the model behind
// the access, so `read` must copy out what it needs and keep no pointer.
template <class Read>
auto read_cell(HandleObject& self, Read&& read) -> decltype(read(std::declval<const dml::TableCell&>())) {
  auto access = Access::begin(self, kCellHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto cell = resolve_table_cell(access->model(), access->ledger(), self.value.identity);
  if (!cell || cell->cell == nullptr) return std::unexpected(index_error("cell index out of range"));
  return read(*cell->cell);
}

PyResult<std::string> cell_text(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<std::string> {
    return core::cell_plain_text(cell);
  });
}

PyResult<bool> cell_is_merge_origin(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<bool> {
    // A cell two columns wide with neither flag set answers true; a one-by-one cell, or a covered
    // cell that still stores a span, answers false.
    return (cell.grid_span > 1 || cell.row_span > 1) && !cell.h_merge && !cell.v_merge;
  });
}

PyResult<bool> cell_is_spanned(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<bool> { return cell.h_merge || cell.v_merge; });
}

PyResult<uint64_t> cell_span_width(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<uint64_t> { return cell.grid_span; });
}

PyResult<uint64_t> cell_span_height(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<uint64_t> { return cell.row_span; });
}

PyResult<Ref> cell_fill(HandleObject& self) {
  // The answer `true` is thrown away; the read is there for its checks, so that a stale handle or
  // a missing cell raises here and not at the first use of the view.
  if (auto ok = read_cell(self, [](const dml::TableCell&) -> PyResult<bool> { return true; }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return new_fill_view(self, FillOwnerKind::kCellFill);
}

template <FillOwnerKind Side>
PyResult<Ref> cell_border(HandleObject& self) {
  if (auto ok = read_cell(self, [](const dml::TableCell&) -> PyResult<bool> { return true; }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return derived_view(self, kLineFormatClass, uint64_t(Side));
}


// ------------------------------------------------------ margins and anchor

using Margin = std::optional<int64_t> dml::TableCellProperties::*;

template <Margin M>
PyResult<Ref> cell_margin(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<Ref> {
    if (!cell.properties) return Ref::borrow(Py_None);
    return optional_length_from_emu((*cell.properties).*M);
  });
}

// The in-place road of a cell's own properties: the cell in the held
// shape tree of the live model (a layout or master marked modified), empty
// properties made when `create`, then the change; the part's bytes are
// written once, at the next build. No revision, no handle retired.
template <class Change>
PyResult<void> edit_cell_in_place(HandleObject& self, bool create, Change&& change) {
  auto begun = Mutation::begin(self, kCellHandle, nullptr, AbsentOwner{nullptr, "cell index out of range"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  const dml::TableCell* current = table_cell_for_edit(m.live_model(), m.owner().path);
  if (current == nullptr) return std::unexpected(index_error("cell index out of range"));
  // Nothing to clear: the part is not taken for writing.
  if (!current->properties && !create) return {};
  dml::TableCell* cell = live_table_cell_mut(m.live_model(), m.owner().path);
  if (cell == nullptr) return std::unexpected(PyError::internal("cell owner changed under an exclusive borrow"));
  if (!cell->properties) cell->properties = dml::TableCellProperties{};
  change(*cell->properties);
  return {};
}

template <Margin M>
PyResult<void> set_cell_margin(HandleObject& self, std::optional<int64_t> value) {
  // The range is tested before the handle: 2147483647 passes, 2147483648 is refused even on a
  // stale cell. Negative values within 32 bits pass.
  if (value && (*value < INT32_MIN || *value > INT32_MAX)) {
    return std::unexpected(value_error("cell margin must fit a 32-bit EMU coordinate"));
  }
  // Absent properties count as an absent margin. Assigning None to a cell without properties
  // therefore compares equal and stops here, and the `true` passed below makes a properties record
  // only for a real value. An unchanged margin never opens a mutation.
  auto same = read_cell(self, [&](const dml::TableCell& cell) -> PyResult<bool> {
    return (cell.properties ? (*cell.properties).*M : std::optional<int64_t>()) == value;
  });
  if (!same) return std::unexpected(std::move(same.error()));
  if (*same) return {};
  return edit_cell_in_place(self, true, [&](dml::TableCellProperties& p) { p.*M = value; });
}

// Entry i is the Python enum number of `dml::TextAnchor(i)`. The getter indexes the table and the
// setter searches it, so its order has to follow that enum; a number that is not listed, such as 2
// or 5, is refused on assignment.
constexpr int32_t kAnchorValues[] = {1, 3, 4, 6, 7};

PyResult<Ref> cell_vertical_anchor(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<Ref> {
    if (!cell.properties || !cell.properties->anchor) return Ref::borrow(Py_None);
    return text_enum_member("MSO_VERTICAL_ANCHOR", kAnchorValues[uint8_t(*cell.properties->anchor)]);
  });
}

PyResult<void> set_cell_vertical_anchor(HandleObject& self, std::optional<int32_t> value) {
  std::optional<dml::TextAnchor> anchor;
  if (value) {
    for (size_t i = 0; i < std::size(kAnchorValues); ++i) {
      if (kAnchorValues[i] == *value) anchor = dml::TextAnchor(i);
    }
    if (!anchor) return std::unexpected(value_error("vertical anchor must be an MSO_ANCHOR member"));
  }
  // `create` is set only when there is an anchor to store, so clearing the anchor of a cell
  // without properties adds none.
  return edit_cell_in_place(self, anchor.has_value(), [&](dml::TableCellProperties& p) { p.anchor = anchor; });
}

// ------------------------------------------------- text, merge and split

// A transaction on the clone's table and the addressed cell: `edit`
// answers whether it changed anything; an edit that leaves the table's
// tree as it was publishes nothing unless `always`. `prepare(m)` prepares
// the publication.
template <class Edit, class Prepare>
PyResult<void> cell_transaction(HandleObject& self, const char* operation, bool always, Edit&& edit,
                                Prepare&& prepare) {
  if (auto ok = read_cell(self, [](const dml::TableCell&) -> PyResult<bool> { return true; }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto begun = Mutation::begin(self, kCellHandle, operation, AbsentOwner{nullptr, "cell owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto at = resolve_table_cell_mut(m.trees(), m.owner().path);
  if (!at) return std::unexpected(index_error("cell index out of range"));
  auto shape = core::validated_shape_mut_by_owner(at->frame);
  if (!shape) return std::unexpected(PyError::internal(shape.error().what));
  dml::TableModel* table = core::frame_table(**shape);
  // Both pointers are tested before `edit` runs, which is why the callers' edits dereference
  // `table_cell_mut(at)` without a test of their own.
  if (table == nullptr || table_cell_mut(*at) == nullptr) {
    return std::unexpected(index_error("cell index out of range"));
  }
  if (auto done = edit(m, *table, *at); !done) return done;
  if (!always && tree_unchanged(m.current(), at->frame)) return {};
  // `prepare` has to follow `edit`: merge and split work out their range while editing, and their
  // proofs are drawn from it.
  auto prepared = prepare(m);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

// Every owner a merge or split retires or renews lies in the table's part.
template <class Proofs>
auto within_table_part(Proofs&& proofs) {
  // `proofs` is captured by value because the returned callable outlives this call. What `proofs`
  // itself captured by reference, such as the caller's `range`, must live until the transaction
  // returns.
  return [proofs](Mutation& m) {
    return m.prepare_within(innermost_owner_scope_id(m.owner()),
                            [&](const RegistryPart* part) { return proofs(m, part); });
  };
}

// Passes `always` as true, so assigning the text a cell already has is still published.
PyResult<void> set_cell_text(HandleObject& self, std::string value) {
  return cell_transaction(
      self, "Cell.text", true,
      [&](Mutation&, dml::TableModel&, TableCellMut& at) -> PyResult<void> {
        dml::TableCell* cell = table_cell_mut(at);
        // The body is edited as a local and then stored back whole. A cell that had none starts
        // from a new body, so it has one afterwards even when `value` is empty.
        dml::TextBody body = cell->text_body ? cell->text_body->body() : dml::new_text_body();
        dml::replace_text_body_text(body, value);
        cell->text_body = dml::CellTextBody::from_model(std::move(body));
        return {};
      },
      [&](Mutation& m) { return prepare_text_transaction(m, m.owner(), false); });
}

// The same table: equal paths once rows and columns are left out.
bool same_table_path(const OwnerPath& a, const OwnerPath& b) {
  // Cells of one table differ only in these two kinds of segment. Dropping them leaves the path of
  // the table, so row 0, column 1 and row 4, column 2 of one table compare equal.
  auto kept = [](const OwnerPath& path) {
    std::vector<PathSegment> out;
    for (const auto& segment : path.segments()) {
      if (!is_kind(segment, SegmentKind::kRow) && !is_kind(segment, SegmentKind::kColumn)) out.push_back(segment);
    }
    return out;
  };
  return kept(a) == kept(b);
}

PyResult<void> cell_merge(HandleObject& self, HandleArgument<kCellClass> other_cell) {
  auto& other = *object_cast<HandlePayload>(other_cell.object);
  if (other.value.presentation.get() != self.value.presentation.get()) {
    return std::unexpected(value_error("other_cell from different table"));
  }
  if (auto ok = read_cell(self, [](const dml::TableCell&) -> PyResult<bool> { return true; }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // The owner is cloned out of the block below so that the read of the other cell has ended before
  // the transaction opens its mutation.
  std::optional<HandleIdentity> other_owner;
  {
    auto access = Access::begin(other, kCellHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    auto cell = resolve_table_cell(access->model(), access->ledger(), other.value.identity);
    if (!cell || cell->cell == nullptr) return std::unexpected(index_error("cell index out of range"));
    if (access->owner() == nullptr) return std::unexpected(index_error("cell owner is absent"));
    other_owner = access->owner()->try_clone();
    if (!other_owner) return std::unexpected(path_memory_error());
  }
  const auto other_row = segment_value(other_owner->path, SegmentKind::kRow);
  const auto other_column = last_column(other_owner->path);
  if (!other_row) return std::unexpected(index_error("row index is missing"));
  if (!other_column) return std::unexpected(index_error("cell index is missing"));
  MergeRange range;
  return cell_transaction(
      self, "Cell.merge", false,
      [&](Mutation& m, dml::TableModel& table, TableCellMut& at) -> PyResult<void> {
        // Sharing a presentation is not enough: two tables of one document are told apart here, by
        // the path the mutation holds for this cell.
        if (!same_table_path(m.owner().path, other_owner->path)) {
          return std::unexpected(value_error("other_cell from different table"));
        }
        if (auto done = core::merge_table_cells(table, at.row, at.column, *other_row, *other_column); !done) {
          return std::unexpected(map_core_error(std::move(done.error())));
        }
        // The two cells may be any opposite corners. Row 3, column 1 merged with row 1, column 4
        // gives rows 1 to 3 and columns 1 to 4, both ends included.
        range = MergeRange{std::min(at.row, *other_row), std::max(at.row, *other_row),
                           std::min(at.column, *other_column), std::max(at.column, *other_column)};
        return {};
      },
      within_table_part([&](Mutation& m, const RegistryPart* part) {
        return cell_merge_proofs(m.ledger(), m.owner().path, range, part);
      }));
}

PyResult<void> cell_split(HandleObject& self) {
  MergeRange range;
  return cell_transaction(
      self, "Cell.split", false,
      [&](Mutation&, dml::TableModel& table, TableCellMut& at) -> PyResult<void> {
        const dml::TableCell* cell = table_cell_mut(at);
        // The spans are read before the split so that the range describes the merge as it stood:
        // an origin at row 2, column 1 with three rows and two columns covers rows 2 to 4 and
        // columns 1 to 2. The lower bound of 1 keeps a stored 0 from placing the last row or
        // column before the first.
        const uint64_t rows = std::max<uint64_t>(cell->row_span, 1);
        const uint64_t columns = std::max<uint64_t>(cell->grid_span, 1);
        range = MergeRange{at.row, at.row + rows - 1, at.column, at.column + columns - 1};
        if (auto done = core::split_merged_cell(table, at.row, at.column); !done) {
          return std::unexpected(map_core_error(std::move(done.error())));
        }
        return {};
      },
      within_table_part([&](Mutation& m, const RegistryPart* part) {
        return cell_merge_proofs(m.ledger(), m.owner().path, range, part);
      }));
}

// Works for a cell with or without a text body and adds none. The first read settles which it is,
// and the second access captures the identity with that answer as its requirement.
PyResult<Ref> cell_text_frame(HandleObject& self) {
  auto has_body = read_cell(self, [](const dml::TableCell& cell) -> PyResult<bool> {
    return cell.text_body.has_value();
  });
  if (!has_body) return std::unexpected(std::move(has_body.error()));
  std::optional<HandleIdentity> identity;
  {
    auto access = Access::begin(self, kCellHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    if (access->owner() == nullptr) return std::unexpected(index_error("cell owner is absent"));
    CaptureOptions options;
    options.require_text_body = *has_body;
    const DocumentLedger& ledger = access->ledger();
    auto captured = capture_handle_identity(capture_source(ledger), ledger.generation_scope, ledger.revision,
                                            access->owner()->path, options);
    if (!captured && *has_body) {
      // A body an in-place write gave the cell has no owner record until the
      // next publication: the frame is bound to the cell, as a bodiless one is.
      captured = capture_handle_identity(capture_source(ledger), ledger.generation_scope, ledger.revision,
                                         access->owner()->path, {});
    }
    if (!captured) return std::unexpected(std::move(captured.error()));
    identity = std::move(*captured);
  }
  return make_instance(kTextFrameClass, HandlePayload{std::move(*identity), self.value.presentation.clone()});
}

constexpr Member kCellMembers[] = {
    method<&cell_merge, "merge(other_cell)">(
        "Merges the rectangle between this cell and `other_cell` into its\n"
        "top-left cell, which gathers the text of the spanned cells."),
    method<&cell_split, "split()">("Splits this merge origin back into its grid cells."),
    prop<&cell_text, &set_cell_text>("text"),
    prop<&cell_text_frame>("text_frame"),
    prop<&cell_margin<&dml::TableCellProperties::margin_left>,
         &set_cell_margin<&dml::TableCellProperties::margin_left>>("margin_left"),
    prop<&cell_margin<&dml::TableCellProperties::margin_right>,
         &set_cell_margin<&dml::TableCellProperties::margin_right>>("margin_right"),
    prop<&cell_margin<&dml::TableCellProperties::margin_top>,
         &set_cell_margin<&dml::TableCellProperties::margin_top>>("margin_top"),
    prop<&cell_margin<&dml::TableCellProperties::margin_bottom>,
         &set_cell_margin<&dml::TableCellProperties::margin_bottom>>("margin_bottom"),
    prop<&cell_vertical_anchor, &set_cell_vertical_anchor>(
        "vertical_anchor", "Direct a:tcPr anchor, independent of TextFrame a:bodyPr."),
    prop<&cell_fill>("fill"),
    prop<&element_property<ElementOwnerKind::kCell, kCellHandle>>("element"),
    prop<&cell_border<FillOwnerKind::kBorderLeft>>("border_left"),
    prop<&cell_border<FillOwnerKind::kBorderRight>>("border_right"),
    prop<&cell_border<FillOwnerKind::kBorderTop>>("border_top"),
    prop<&cell_border<FillOwnerKind::kBorderBottom>>("border_bottom"),
    prop<&cell_is_merge_origin>("is_merge_origin"),
    prop<&cell_is_spanned>("is_spanned"),
    prop<&cell_span_width>("span_width"),
    prop<&cell_span_height>("span_height"),
};

}  // namespace

// Outside the unnamed namespace because other files build cells from it. `constinit` guarantees
// that it is set up at compile time, before any dynamic initializer could use it.
constinit ClassDef kCellClass = handle_class("Cell", nullptr, kCellMembers);

}  // namespace quarn::py
