// The Element class and the `element` getters of the owner handles.
#include "py/classes/element.hh"

#include "core/element_xml.hh"
#include "core/replace_owner_xml.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"
#include "xml/error.hh"

namespace quarn::py {
namespace {

// Gives Python the raw XML of one owner in the deck and takes replacement XML back. The getters
// turn a part index or a handle's path into an owner path, capture an identity for it and build an
// Element, which is checked and read once before it exists. Later reads and writes start again
// from that stored identity: check_element_owner rebuilds the present path through the ledger,
// element_address turns the path into a core address, and the core works on the XML there. Writes
// edit a clone and publish it together with the owner proofs as the last step.
inline constexpr HandleKind kElementHandle{"Element", ".element"};

PyError error(PyObject* type, const char* message) { return PyError::builtin(type, message); }
PyError owner_absent() { return error(PyExc_ValueError, "Element owner is absent"); }
PyError not_physical() {
  return error(PyExc_NotImplementedError, "Element requires a physical XML owner");
}

// The ledger tag an owner's record must carry. A table maps to kShape because its record is that
// of the shape holding it. The master is the one kind that leaves the switch, so the final return
// serves it.
OwnerKind::Tag required_owner(ElementOwnerKind kind) {
  using K = ElementOwnerKind;
  using T = OwnerKind::Tag;
  switch (kind) {
    case K::kShape:
    case K::kTable: return T::kShape;
    case K::kCell: return T::kCell;
    case K::kTextFrame: return T::kTextBody;
    case K::kParagraph: return T::kParagraph;
    case K::kRun: return T::kRun;
    case K::kSlide: return T::kSlide;
    case K::kSlideLayout: return T::kLayout;
    case K::kSlideMaster: break;
  }
  return T::kMaster;
}

// The view kind given to the proofs after a replacement. Unlike required_owner it keeps tables
// apart from shapes, while slides, layouts and masters all become kPart.
ElementViewKind view_kind(ElementOwnerKind kind) {
  using K = ElementOwnerKind;
  switch (kind) {
    case K::kShape: return ElementViewKind::kShape;
    case K::kTable: return ElementViewKind::kTable;
    case K::kCell: return ElementViewKind::kCell;
    case K::kTextFrame: return ElementViewKind::kTextFrame;
    case K::kParagraph: return ElementViewKind::kParagraph;
    case K::kRun: return ElementViewKind::kRun;
    default: return ElementViewKind::kPart;
  }
}

// The address of the owner at `path` for an Element of `kind`.
PyResult<core::ElementAddress> element_address(const OwnerPath& path, ElementOwnerKind kind) {
  auto root = owner_path_root(path);
  if (!root) return std::unexpected(std::move(root.error()));
  // Moved into whichever address is returned. One case runs per call, so the chain is never used
  // after the move.
  core::IndexPath chain = path_shape_indices(path);
  std::optional<uint64_t> row, column, paragraph, run;
  for (const PathSegment& segment : path.segments()) {
    // Keeps the first segment of a kind and ignores later ones. Segments for row 2, column 1,
    // paragraph 0 and run 3 fill the four slots with those numbers.
    auto first = [&](SegmentKind k, std::optional<uint64_t>& slot) {
      if (is_kind(segment, k) && !slot) slot = segment.value;
    };
    first(SegmentKind::kRow, row);
    first(SegmentKind::kColumn, column);
    first(SegmentKind::kParagraph, paragraph);
    first(SegmentKind::kRun, run);
  }
  // Text belongs to the shape itself unless the path names both a row and a column. With row 2 and
  // column 1 it becomes CellText{2, 1}, and a paragraph or run is then looked up in that cell.
  core::TextBodyLocator body = core::ShapeText{};
  if (row && column) body = core::CellText{*row, *column};
  using K = ElementOwnerKind;
  // Slides, layouts and masters are addressed by the path's root alone. The type test keeps, say,
  // a layout root from being read as a slide.
  auto part_root = [&](core::PartOwnerType type, const char* absent) -> PyResult<core::ElementAddress> {
    if (root->type != type) return std::unexpected(error(PyExc_ValueError, absent));
    return core::PartOwner{*root};
  };
  switch (kind) {
    case K::kShape: return core::ShapeOwner{*root, std::move(chain)};
    case K::kTable: return core::TableOwner{*root, std::move(chain)};
    case K::kCell:
      // A cell without both indices is an error, whereas a missing paragraph or run index below
      // counts as 0.
      if (!row || !column) return std::unexpected(error(PyExc_ValueError, "cell address is absent"));
      return core::CellOwner{*root, std::move(chain), *row, *column};
    case K::kTextFrame: return core::TextBodyOwner{*root, std::move(chain), body};
    case K::kParagraph:
      return core::ParagraphOwner{*root, std::move(chain), body, paragraph.value_or(0)};
    case K::kRun:
      return core::RunOwner{*root, std::move(chain), body, paragraph.value_or(0), run.value_or(0)};
    case K::kSlide: return part_root(core::PartOwnerType::kSlide, "slide address is absent");
    case K::kSlideLayout: return part_root(core::PartOwnerType::kLayout, "layout address is absent");
    case K::kSlideMaster: break;
  }
  return part_root(core::PartOwnerType::kMaster, "master address is absent");
}

// Expects the identity that check_element_owner returned, since an older path may point at another
// place in the model. The result is a string of its own and stays valid after the caller's access
// ends.
PyResult<std::string> resolve_element_address(const HandleIdentity& current, ElementOwnerKind kind,
                                              const core::Presentation& model) {
  auto address = element_address(current.path, kind);
  if (!address) return std::unexpected(std::move(address.error()));
  auto xml = core::read_owner_xml(model, *address);
  if (!xml) return std::unexpected(map_core_error(std::move(xml.error())));
  return std::move(*xml);
}

// ------------------------------------------------------------- members

PyResult<std::string> element_xml(ElementObject& self) {
  // Declared outside the block so that the bytes outlive the access. The UTF-8 check and the
  // conversion to a Python str then need no hold on the model.
  std::string bytes;
  {
    auto access = Access::begin(self, kElementHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    auto current = check_element_owner(access->model(), access->ledger(), self.value.identity,
                                       self.value.kind);
    if (!current) return std::unexpected(std::move(current.error()));
    auto read = resolve_element_address(*current, self.value.kind, access->model());
    if (!read) return std::unexpected(std::move(read.error()));
    bytes = std::move(*read);
  }
  // A Python str is decoded from UTF-8, so other bytes are turned into a ValueError here.
  if (!xml::check_utf8(bytes)) {
    return std::unexpected(error(PyExc_ValueError, "physical XML snapshot is not UTF-8"));
  }
  return bytes;
}

// Whether the shape at `path` is a graphic frame holding a table; a path
// that does not resolve holds none.
bool holds_table(const core::Presentation& model, const OwnerPath& path) {
  auto shape = resolve_owner_path(model, path);
  return shape && core::shape_table(**shape) != nullptr;
}

// All edits go to the mutation's clone, and publishing comes last. An error return on the way
// therefore leaves the document's own model as it was.
PyResult<void> element_replace_xml(ElementObject& self, std::string replacement) {
  const ElementOwnerKind kind = self.value.kind;
  auto begun = Mutation::begin(self, kElementHandle, "Element.replace_xml",
                               AbsentOwner{PyExc_ValueError, "Element owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto current = check_element_owner(m.current(), m.ledger(), self.value.identity, kind);
  if (!current) return std::unexpected(std::move(current.error()));
  if (auto root = owner_path_root(current->path); !root) return std::unexpected(std::move(root.error()));
  core::Presentation& edited = m.edited();
  // Built from the path as it is before the edit. The table comparison below uses that same path
  // in both models.
  auto address = element_address(current->path, kind);
  if (!address) return std::unexpected(std::move(address.error()));
  auto changed = core::replace_owner_xml(edited, *address, replacement);
  if (!changed) return std::unexpected(map_core_error(std::move(changed.error())));
  // Has to follow the edit, because it compares the model before it with the clone after it. A
  // shape that held a table and whose new XML has none gives true against false, and the call
  // fails unpublished. Replacing one table by another gives true on both sides and passes.
  if (kind == ElementOwnerKind::kShape &&
      holds_table(m.current(), current->path) != holds_table(edited, current->path)) {
    return std::unexpected(error(PyExc_NotImplementedError,
                                 "Shape.element.replace_xml does not support changing table "
                                 "payload presence"));
  }
  // A replacement the core found to change nothing left the clone as it
  // was: nothing publishes. One it committed changed the owner's XML as
  // written from the model, and so the bytes of the part that holds it:
  // comparing the two packages could only confirm that.
  if (!*changed) return {};
  if (!innermost_owner_scope_id(self.value.identity)) return std::unexpected(owner_absent());
  // Every owner the replacement retires or renews lies in the part of the
  // element's owner.
  auto prepared = m.prepare_in_owner_part([&](const RegistryPart* part) -> PyResult<ProofList> {
    // The proofs collected for the part's owners are the starting point.
    // element_replacement_proofs takes them over and adjusts them for the replaced owner, using
    // the stored identity and the view kind.
    auto unchanged = collect_owner_proofs(m.ledger(), part);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    return element_replacement_proofs(std::move(*unchanged), m.ledger(), self.value.identity, view_kind(kind));
  });
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

// The xml property is declared with a getter alone, so new XML goes in through replace_xml and its
// checks.
constexpr Member kElementMembers[] = {
    prop<&element_xml>("xml"),
    method<&element_replace_xml, "replace_xml(xml)">(nullptr),
};

// Works in two steps, each with an access of its own. The identity is captured and moved out of
// the block first, and new_element_handle then begins a new access to check it.
PyResult<Ref> capture_element(PyObject* presentation, const OwnerPath& path, ElementOwnerKind kind) {
  std::optional<HandleIdentity> identity;
  {
    auto access = Access::begin(presentation);
    if (!access) return std::unexpected(std::move(access.error()));
    const DocumentLedger& ledger = access->ledger();
    CaptureOptions options;
    // Only a text frame stands for the text body itself, so only its capture asks for one to be
    // there.
    options.require_text_body = kind == ElementOwnerKind::kTextFrame;
    auto captured = capture_handle_identity(capture_source(ledger), ledger.generation_scope,
                                            ledger.revision, path, options);
    if (!captured) return std::unexpected(std::move(captured.error()));
    identity = std::move(*captured);
  }
  return new_element_handle(presentation, std::move(*identity), kind);
}

// Takes the index as a result, so a getter can pass its lookup straight in and a failed lookup
// returns here before a path is built. Slide index 2 becomes a path of the single segment kSlide
// 2.
PyResult<Ref> part_element(PyObject* presentation, SegmentKind segment, PyResult<uint64_t> index,
                           ElementOwnerKind kind) {
  if (!index) return std::unexpected(std::move(index.error()));
  OwnerPath path;
  if (!path.try_push(segment, *index)) {
    return std::unexpected(error(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  return capture_element(presentation, path, kind);
}

}  // namespace

constinit ClassDef kElementClass = class_def<ElementPayload>(
    "Element",
    "A checked physical XML owner. Snapshots are detached strings, while writes\n"
    "stage the native package and all owner tokens before one publication.",
    kElementMembers);

// Tells the failures apart by exception. An identity with no binding or owner scope, or a record
// of the wrong tag, raises NotImplementedError. A record that has left the ledger, or a path that
// can't be rebuilt, raises ValueError. Reads, writes and the creation of an Element all pass
// through here.
PyResult<HandleIdentity> check_element_owner(const core::Presentation& model,
                                             const DocumentLedger& ledger,
                                             const HandleIdentity& stored, ElementOwnerKind kind) {
  if (!stored.binding) return std::unexpected(not_physical());
  auto scope = innermost_owner_scope_id(stored);
  if (!scope) return std::unexpected(not_physical());
  const OwnerRecord* record = ledger.record_by_owner_id(*scope);
  if (record == nullptr) return std::unexpected(owner_absent());
  // An Element for a table passes with a shape record, while one for a run fails on a paragraph
  // record.
  if (!record->entry.kind.is(required_owner(kind))) {
    return std::unexpected(error(PyExc_NotImplementedError,
                                 "Element is not backed by the requested physical XML owner"));
  }
  // Indices in the stored path may no longer match the model, so callers must go on with this
  // result and not with the identity they passed in.
  auto current = build_owner_path(model, ledger, stored);
  if (!current) return std::unexpected(owner_absent());
  return std::move(*current);
}

// Stores the identity it was given, not the rebuilt one, because each later use rebuilds the path
// again. The access ends before the instance is made.
PyResult<Ref> new_element_handle(PyObject* presentation, HandleIdentity identity,
                                 ElementOwnerKind kind) {
  {
    auto access = Access::begin(presentation);
    if (!access) return std::unexpected(std::move(access.error()));
    auto current = check_element_owner(access->model(), access->ledger(), identity, kind);
    if (!current) return std::unexpected(std::move(current.error()));
    // The read proves that the owner's XML can be read now; its bytes go.
    auto read = resolve_element_address(*current, kind, access->model());
    if (!read) return std::unexpected(std::move(read.error()));
  }
  ElementPayload payload;
  payload.identity = std::move(identity);
  payload.presentation = Ref::borrow(presentation);
  payload.kind = kind;
  return make_instance(kElementClass, std::move(payload));
}

// Finds the handle's present owner path, then leaves the capture to capture_element. The order of
// the checks decides the exception: a shape or cell that is gone raises IndexError, as a bad index
// would, and other kinds without an owner raise ValueError.
PyResult<Ref> handle_element(PyObject* handle_object, const HandlePayload& handle,
                             HandleKind handle_kind, ElementOwnerKind kind) {
  std::optional<OwnerPath> path;
  {
    auto access = Access::begin(handle_object, handle, handle_kind);
    if (!access) return std::unexpected(std::move(access.error()));
    const HandleIdentity* owner = access->owner();
    if (kind == ElementOwnerKind::kShape &&
        (owner == nullptr || !resolve_owner_path(access->model(), owner->path))) {
      return std::unexpected(error(PyExc_IndexError, "shape index out of range"));
    }
    if (kind == ElementOwnerKind::kCell &&
        !resolve_table_cell(access->model(), access->ledger(), handle.identity)) {
      return std::unexpected(error(PyExc_IndexError, "cell index out of range"));
    }
    if (owner == nullptr) return std::unexpected(owner_absent());
    // The owner is reached through the access, which ends with this block, so the path is cloned
    // for the capture that follows. A clone that can't be allocated comes back empty.
    path = owner->path.try_clone();
    if (!path) return std::unexpected(error(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  return capture_element(handle.presentation.get(), *path, kind);
}

// The slide's index is looked up at each call, so the Element is captured at the slide's current
// position. The layout and master getters work the same way.
PyResult<Ref> slide_element(HandleObject& self) {
  return part_element(self.value.presentation.get(), SegmentKind::kSlide, current_slide_index(self),
                      ElementOwnerKind::kSlide);
}

PyResult<Ref> layout_element(HandleObject& self) {
  return part_element(self.value.presentation.get(), SegmentKind::kLayout,
                      current_layout_index(as_pyobject(&self), self.value),
                      ElementOwnerKind::kSlideLayout);
}

PyResult<Ref> master_element(MasterObject& self) {
  return part_element(self.value.presentation.get(), SegmentKind::kMaster,
                      current_master_index(as_pyobject(&self), self.value),
                      ElementOwnerKind::kSlideMaster);
}

}  // namespace quarn::py
