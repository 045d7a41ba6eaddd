/*
 * Finds the current list position of the slide, layout or master behind a Python handle, makes
 * handles from such positions, and runs length, subscript and iteration for the collections. A
 * handle carries an identity captured from the document's ledger and a reference to the
 * presentation, and checking it through `Access` comes before its position is used. The collection
 * functions know a list only through its `CollectionKind`: `live_count` checks the handle and
 * gives the length, then `kind.make` builds items by position. Failures travel back as the
 * `PyError` in each result.
 */
#include "py/classes/slide_support.hh"

#include "core/master_lookup.hh"
#include "py/core_error.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

PyError slide_support_index_error(const char* message) { return PyError::builtin(PyExc_IndexError, message); }

// Takes the identity still wrapped in its result, so a maker can pass a capture call straight in;
// a failed capture returns here before any Python object is made.
PyResult<Ref> make_handle(ClassDef& def, PyObject* presentation, PyResult<HandleIdentity> identity) {
  if (!identity) return std::unexpected(std::move(identity.error()));
  return make_instance(def, HandlePayload{std::move(*identity), Ref::borrow(presentation)});
}

}  // namespace

// The position comes from the owner path that the access gives, not from a number kept in the
// handle. The null test has to stay ahead of the read of `owner->path`.
PyResult<uint64_t> current_slide_index(PyObject* object, const HandlePayload& handle) {
  auto access = Access::begin(object, handle, kSlideHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr) return std::unexpected(slide_support_index_error("owner is absent"));
  return owner_path_slide_index(owner->path);
}

// The stored index only words the error, while the returned one comes from the ledger record. A
// layout made at 2 whose record now says 1 is called ".slide_layouts[2]" when stale, but gives 1
// when live.
PyResult<uint64_t> current_layout_index(PyObject* object, const HandlePayload& handle) {
  const std::string suffix = ".slide_layouts[" + decimal(handle.identity.index.value_or(0)) + "]";
  auto access = Access::begin(object, handle, HandleKind{"slide layout", suffix});
  if (!access) return std::unexpected(std::move(access.error()));
  const char* absent = "slide layout owner is absent";
  std::optional<uint64_t> owner = innermost_owner_scope_id(handle.identity);
  if (!owner) return std::unexpected(slide_support_index_error(absent));
  const OwnerRecord* record = access->ledger().record_by_owner_id(*owner);
  // A record can exist without an index, so both tests are needed before the dereference below;
  // either miss gives the same IndexError.
  if (record == nullptr || !record->entry.index) return std::unexpected(slide_support_index_error(absent));
  return *record->entry.index;
}

PyResult<uint64_t> current_master_index(PyObject* object, const MasterPayload& handle) {
  auto access = Access::begin(object, handle, HandleKind{"slide master", ""});
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  // Searches by part name, so the handle follows its master when positions shift: if a master made
  // at 1 now stands first, the loop returns 0. With equal names the lowest position would win.
  for (uint64_t i = 0; i < model.presentation_part.get().slide_masters.size(); ++i) {
    auto name = core::master_part_name(model, i);
    if (!name) return std::unexpected(map_core_error(std::move(name.error())));
    // `name` has two layers: the outer result holds a lookup error, which ends the search, and the
    // inner optional may be empty, which only moves on to the next master.
    if (*name && **name == handle.part_name) return i;
  }
  return std::unexpected(slide_support_index_error("slide master owner is absent"));
}

// Does no range check of its own on `index`. Positions that arrive through `collection_item` or
// `iterator_step` are already below the current count.
PyResult<Ref> new_slide_handle(PyObject* presentation, uint64_t index) {
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  OwnerPath path;
  if (!path.try_push(SegmentKind::kSlide, index)) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  // Scope and revision are read from one ledger under one access, so the identity describes a
  // single state of the document.
  const DocumentLedger& ledger = access->ledger();
  return make_handle(kSlideClass, presentation,
                     capture_handle_identity(capture_source(ledger), ledger.slide_inventory_scope,
                                             ledger.revision, path));
}

PyResult<Ref> new_layout_handle(PyObject* presentation, uint64_t index) {
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  auto identity = layout_handle_identity(capture_source(access->ledger()), index);
  // Must be set before the handle is made: `current_layout_index` builds its stale message from
  // this field and would name position 0 without it. A failed identity is left as it is for
  // `make_handle` to return.
  if (identity) identity->index = index;
  return make_handle(kSlideLayoutClass, presentation, std::move(identity));
}

PyResult<Ref> new_slide_master_handle(PyObject* presentation, uint64_t index) {
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  auto name = core::master_part_name(access->model(), index);
  if (!name) return std::unexpected(map_core_error(std::move(name.error())));
  // An empty optional here means that no master stands at `index`, which is reported before any
  // path or identity is built.
  if (!*name) return std::unexpected(slide_support_index_error("slide master index out of range"));
  OwnerPath path;
  if (!path.try_push(SegmentKind::kMaster, index)) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  const DocumentLedger& ledger = access->ledger();
  auto identity = capture_handle_identity(capture_source(ledger), ledger.master_inventory_scope,
                                          ledger.revision, path);
  if (!identity) return std::unexpected(std::move(identity.error()));
  // Built by hand because `make_handle` makes a plain `HandlePayload`, which has no room for the
  // part name that `current_master_index` compares later.
  MasterPayload payload;
  payload.identity = std::move(*identity);
  payload.presentation = Ref::borrow(presentation);
  payload.part_name = std::move(**name);
  return make_instance(kSlideMasterClass, std::move(payload));
}

// `index` arrives as a result so that a caller can pass the owner's liveness check directly; its
// error is returned before the presentation is accessed.
PyResult<Ref> owner_view(ClassDef& def, PyObject* presentation, SegmentKind kind,
                         PyResult<uint64_t> index) {
  if (!index) return std::unexpected(std::move(index.error()));
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  OwnerPath path;
  if (!path.try_push(kind, *index)) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  const DocumentLedger& ledger = access->ledger();
  CaptureOptions options;
  options.bind_xml_child = true;
  return make_handle(def, presentation,
                     capture_handle_identity(capture_source(ledger), ledger.slide_inventory_scope,
                                             ledger.revision, path, options));
}

// `scope` is a pointer to a ledger member, so the caller picks the inventory and the value is read
// from the ledger of this access. The empty path means the identity names no single owner.
PyResult<Ref> collection_handle(ClassDef& def, PyObject* presentation,
                                const ScopeRef DocumentLedger::*scope) {
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  const DocumentLedger& ledger = access->ledger();
  auto identity = new_scoped_handle_identity(capture_source(ledger), OwnerPath{}, {ledger.*scope});
  if (!identity) return std::unexpected(transaction_error(identity.error()));
  return make_handle(def, presentation, std::move(*identity));
}

PyResult<uint64_t> live_count(PyObject* object, const HandlePayload& handle,
                              const CollectionKind& kind) {
  auto access = Access::begin(object, handle, kind.kind);
  if (!access) return std::unexpected(std::move(access.error()));
  return kind.count(access->model());
}

PyResult<Ref> collection_item(HandleObject& self, PyObject* key, const CollectionKind& kind) {
  // The key is read before the count is taken, so Python code run by a key's conversion cannot
  // leave the count out of date. The liveness check still comes before any complaint about the
  // key, so a stale collection reports that first.
  SubscriptKey read = read_subscript_key(key);
  auto live = live_count(as_pyobject(&self), self.value, kind);
  if (!live) return std::unexpected(std::move(live.error()));
  const uint64_t count = *live;
  const char* word = kind.word;
  PyObject* presentation = self.value.presentation.get();
  auto make = [&](uint64_t i) { return kind.make(presentation, i); };
  auto not_an_index = [&] {
    return PyError::builtin(PyExc_TypeError, std::string(word) + " indices must be integers or slices");
  };
  if (read.index) {
    // An integer that could not be converted gives the same TypeError as a key of the wrong type,
    // whereas a slice's own error passes through unchanged below.
    if (!*read.index) return std::unexpected(not_an_index());
    // With a count of 5, key -1 becomes 4. The cast to unsigned is sound only after this step has
    // removed negative values.
    auto index = normalize_index(**read.index, int64_t(count), word);
    if (!index) return std::unexpected(std::move(index.error()));
    return make(uint64_t(*index));
  }
  if (!read.slice) return std::unexpected(not_an_index());
  if (!*read.slice) return std::unexpected(std::move(read.slice->error()));
  return slice_to_list(**read.slice, count, make);
}

// Checks the handle, reads the length, advances, then makes the item. The length is read anew on
// each step, so slides added ahead of the position during a loop are visited too.
PyResult<std::optional<Ref>> iterator_step(IteratorObject& self, const CollectionKind& kind) {
  auto held = Borrow::exclusive(self);
  if (!held) return std::unexpected(std::move(held.error()));
  IteratorPayload& payload = self.value;
  PyObject* presentation = payload.presentation.get();
  uint64_t count = 0;
  {
    auto access = Access::begin(presentation);
    if (!access) return std::unexpected(std::move(access.error()));
    // An access begun on the presentation alone knows nothing of this iterator's identity, so
    // staleness is tested separately here. The block ends the access before `kind.make` runs,
    // since the makers begin their own.
    if (auto stale = handle_error_for(presentation, access->ledger(), payload, kind.kind.kind,
                                      kind.kind.suffix)) {
      return std::unexpected(std::move(*stale));
    }
    count = kind.count(access->model());
  }
  if (payload.position >= count) return std::optional<Ref>();
  // Advances before the item is made, so if making it fails the next step goes on to the following
  // position instead of trying the same one again.
  const uint64_t at = payload.position++;
  auto item = kind.make(presentation, at);
  if (!item) return std::unexpected(std::move(item.error()));
  return std::optional<Ref>(std::move(*item));
}

PyResult<Ref> new_iterator(ClassDef& def, HandleObject& self, const CollectionKind& kind) {
  // Only the check matters here; the number is dropped because `iterator_step` counts again. The
  // iterator then gets a clone of the collection's identity.
  auto count = live_count(as_pyobject(&self), self.value, kind);
  if (!count) return std::unexpected(std::move(count.error()));
  auto identity = self.value.identity.try_clone();
  if (!identity) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner scopes allocation failed"));
  }
  IteratorPayload payload;
  payload.identity = std::move(*identity);
  payload.presentation = self.value.presentation.clone();
  return make_instance(def, std::move(payload));
}

// Instances of Python subclasses count as well. Getting the type object can fail, which is why the
// answer is wrapped in a result.
PyResult<bool> is_instance_of(PyObject* object, ClassDef& def) {
  auto type = type_object(def);
  if (!type) return std::unexpected(std::move(type.error()));
  return PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(*type)) != 0;
}

// Gives a bare pointer, so use it only while the access that supplied `model` is still open.
PyResult<const core::LayoutEntry*> layout_in_range(const core::Presentation& model, uint64_t index) {
  auto entry = core::layout_entry(model, index);
  if (!entry) return std::unexpected(map_core_error(std::move(entry.error())));
  return *entry;
}

}  // namespace quarn::py
