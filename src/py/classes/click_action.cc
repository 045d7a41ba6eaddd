// What a click on a shape does: Shape.click_action, ShapeClickAction with
// its target slide and ShapeHyperlink with its address. The three are
// handles on the same shape that hold nothing of the click; every access
// reads the shape's a:hlinkClick afresh, and the setters install an edited
// copy of the document without a new revision, so every handle stays live.
#include "core/click_hyperlink.hh"
#include "core/shape_click_action.hh"
#include "opc/package.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/shape_members.hh"
#include "py/classes/shape_support.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"

namespace quarn::py {
namespace {

// Getters pass these to Access::begin and setters pass the same kind and suffix to
// handle_error_for, so reading and writing through one handle are checked under one name.
constexpr HandleKind kClickActionHandle{"shape click action", ".click_action"};
constexpr HandleKind kShapeHyperlinkHandle{"shape hyperlink", ".click_action.hyperlink"};

// The shape a click member addresses, after steps C2 and C3: its rebased
// path and its id.
struct ClickOwner {
  // An owned clone rather than a pointer, because the rebased path an edit starts from is a local
  // of click_owner_for_edit and dies when that function returns.
  HandleIdentity identity;
  uint32_t shape_id = 0;
};

// Resolves the id from the caller's rebased identity first and clones the path last, so a shape
// that cannot be found costs no allocation. A failed clone comes back as MemoryError.
PyResult<ClickOwner> click_owner(const core::Presentation& model, const DocumentLedger& ledger,
                                 const HandleIdentity* rebased) {
  // Null means that no current path could be built for the handle. Both routes end here: readers
  // pass on the access's owner, and click_owner_for_edit turns an empty result into null.
  if (rebased == nullptr) return std::unexpected(builtin_error(PyExc_IndexError, "shape owner is absent"));
  auto id = qualified_shape_id(model, ledger, *rebased);
  if (!id) return std::unexpected(std::move(id.error()));
  auto copy = rebased->try_clone();
  if (!copy) return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner path allocation failed"));
  return ClickOwner{std::move(*copy), *id};
}

// The same under the exclusive borrow a setter holds: the liveness check
// (C1) first.
PyResult<ClickOwner> click_owner_for_edit(HandleObject& self, DocumentState& state, HandleKind kind) {
  // The caller must already hold the exclusive borrow, since the state is read here without taking
  // one. Checking before the rebase lets a stale handle report its own error instead of the
  // IndexError for an absent owner.
  if (auto stale = handle_error_for(self.value.presentation.get(), state.ledger, self.value, kind.kind,
                                    kind.suffix)) {
    return std::unexpected(std::move(*stale));
  }
  auto rebased = build_owner_path(state.model, state.ledger, self.value.identity);
  // The pointer is good only for this call, which is enough because click_owner clones what it
  // points to.
  return click_owner(state.model, state.ledger, rebased ? &*rebased : nullptr);
}

PyResult<std::optional<Ref>> click_action_target_slide(HandleObject& self) {
  // Declared outside the block so that only a slide number leaves it. The access has ended by the
  // time new_slide_handle makes the Python object.
  std::optional<uint64_t> target;
  {
    auto access = Access::begin(self, kClickActionHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    auto owner = click_owner(access->model(), access->ledger(), access->owner());
    if (!owner) return std::unexpected(std::move(owner.error()));
    // The slide index is needed twice: it names the part whose click is read, and it is the slide
    // from which the target is worked out. A path that yields no slide index ends in an error
    // here, whereas the address members accept whatever part owner_path_root gives.
    auto slide = owner_path_slide_index(owner->identity.path);
    if (!slide) return std::unexpected(std::move(slide.error()));
    auto at = core::read_click_hyperlink(access->model(), "shape target slide",
                                         {core::PartOwnerType::kSlide, *slide}, owner->shape_id);
    if (!at) return std::unexpected(map_core_error(std::move(at.error())));
    // These view text reached through `at`, so they must be used before the block ends. Either may
    // stay empty, and read_click_target_slide receives the absence as it is.
    std::optional<std::string_view> action, id;
    if (at->action) action = *at->action;
    if (at->relationship_id) id = *at->relationship_id;
    target = core::read_click_target_slide(access->model(), *slide, action, id);
  }
  // No target slide is an ordinary answer, given as an empty optional and not as an error.
  if (!target) return std::optional<Ref>();
  auto handle = new_slide_handle(self.value.presentation.get(), *target);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return std::optional<Ref>(std::move(*handle));
}

// Sorts out the argument completely before taking the exclusive borrow, so a wrong type, a foreign
// slide or a stale slide handle fails with the document untouched. None skips all of that and
// leaves `target` empty.
PyResult<void> set_click_action_target_slide(HandleObject& self, Arg value) {
  std::optional<uint64_t> target;
  if (value.object != Py_None) {
    auto slide = FromPython<SlideArgument>::convert(value.object);
    if (!slide) {
      slide.error().note_argument("slide");
      return std::unexpected(std::move(slide.error()));
    }
    // Compares the presentation objects themselves, not their contents. An index means something
    // only within its own presentation: slide 2 of another one would otherwise select an unrelated
    // slide here.
    if (slide->presentation() != self.value.presentation.get()) {
      return std::unexpected(PyError::builtin(PyExc_ValueError, "slide is not in this presentation"));
    }
    // Asks for the slide's position now, as slides may have moved since the argument's handle was
    // made.
    auto index = current_slide_index(slide->object, slide->handle());
    if (!index) return std::unexpected(std::move(index.error()));
    target = *index;
  }
  auto document = DocumentBorrow::exclusive(self.value.presentation.get());
  if (!document) return std::unexpected(std::move(document.error()));
  DocumentState& state = document_of(self.value);
  auto owner = click_owner_for_edit(self, state, kClickActionHandle);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto slide = owner_path_slide_index(owner->identity.path);
  if (!slide) return std::unexpected(std::move(slide.error()));
  auto done = core::set_shape_target_slide(state.model, *slide, owner->shape_id, target);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// Hands out a hyperlink handle with the same identity as this one. The click itself is not read,
// so a shape without a link still yields a handle, whose address is then None. The access is
// opened for its check that this handle is usable.
PyResult<Ref> click_action_hyperlink(HandleObject& self) {
  auto access = Access::begin(self, kClickActionHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto copy = self.value.identity.try_clone();
  if (!copy) return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner path allocation failed"));
  return make_instance(kShapeHyperlinkClass, HandlePayload{std::move(*copy), Ref::borrow(self.value.presentation.get())});
}

PyResult<std::optional<std::string>> click_action_hyperlink_address(HandleObject& self) {
  auto access = Access::begin(self, kShapeHyperlinkHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto owner = click_owner(access->model(), access->ledger(), access->owner());
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto part_owner = owner_path_root(owner->identity.path);
  if (!part_owner) return std::unexpected(std::move(part_owner.error()));
  const core::Presentation& model = access->model();
  auto at = core::read_click_hyperlink(model, "shape hyperlink", *part_owner, owner->shape_id);
  if (!at) return std::unexpected(map_core_error(std::move(at.error())));
  // A click may carry no relationship at all, in which case there is no address to look up.
  if (!at->relationship_id) return std::optional<std::string>();
  auto part = core::owner_part_name(model, *part_owner);
  if (!part) return std::unexpected(map_core_error(std::move(part.error())));
  // Relationship ids are unique only within one part, so the search needs the name of the part
  // that owns the shape. An id with no matching entry gives None, like a missing link.
  const opc::Relationship* rel = opc::find_part_relationship(model.package, *part, *at->relationship_id);
  if (rel == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(rel->target);
}

PyResult<void> click_action_set_hyperlink_address(HandleObject& self, Arg value) {
  constexpr const char* kOperation = "set shape hyperlink";
  std::optional<std::string> address;
  if (value.object != Py_None) {
    auto text = FromPython<std::string>::convert(value.object);
    if (!text) {
      text.error().note_argument("value");
      return std::unexpected(std::move(text.error()));
    }
    // An empty string leaves `address` unset, so assigning it does the same as assigning None:
    // both reach ClickTarget::clear below.
    if (!text->empty()) address = std::move(*text);
  }
  auto document = DocumentBorrow::exclusive(self.value.presentation.get());
  if (!document) return std::unexpected(std::move(document.error()));
  DocumentState& state = document_of(self.value);
  auto owner = click_owner_for_edit(self, state, kShapeHyperlinkHandle);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto part_owner = owner_path_root(owner->identity.path);
  if (!part_owner) return std::unexpected(std::move(part_owner.error()));
  // Called for its error alone; the entry is dropped. An owner without slide data is therefore
  // refused before the address is examined.
  if (auto entry = core::owner_slide_data(state.model, *part_owner); !entry) {
    return std::unexpected(map_core_error(std::move(entry.error())));
  }
  if (address) {
    if (auto ok = core::check_hyperlink_address(kOperation, *address); !ok) {
      return std::unexpected(map_core_error(std::move(ok.error())));
    }
  }
  auto done = core::set_shape_click_action(
      state.model, kOperation, *part_owner, owner->shape_id,
      address ? core::ClickTarget::to_address(std::move(*address)) : core::ClickTarget::clear());
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

constexpr Member kShapeClickActionMembers[] = {
    prop<&click_action_hyperlink>("hyperlink"),
    prop<&click_action_target_slide, &set_click_action_target_slide>("target_slide"),
};

// `address` has a getter and a setter, while `hyperlink` above has a getter only: a link is
// changed through the handle it returns, not by assigning a new one.
constexpr Member kShapeHyperlinkMembers[] = {
    prop<&click_action_hyperlink_address, &click_action_set_hyperlink_address>("address"),
};

}  // namespace

// Stores the shape's rebased path, not the one the shape handle was made with, so the new handle
// starts from the current position.
PyResult<Ref> shape_click_action(HandleObject& self) {
  auto owner = rebased_identity(self, kShapeHandle, "owner is absent");
  if (!owner) return std::unexpected(std::move(owner.error()));
  return shape_view(kShapeClickActionClass, self.value.presentation.get(), owner->path);
}

constinit ClassDef kShapeClickActionClass =
    handle_class("ShapeClickAction", nullptr, kShapeClickActionMembers);
constinit ClassDef kShapeHyperlinkClass =
    handle_class("ShapeHyperlink", nullptr, kShapeHyperlinkMembers);

}  // namespace quarn::py
