// What the shape classes share: the liveness words of their handles, the
// read steps of every Shape getter, the edit transaction of every Shape
// setter, the makers of shape and view handles, and the classification of
// a shape-tree element into the kinds the Python members answer with.
//
// A Shape holds the path of its owner (a slide, layout or master segment,
// then one shape segment per level) and resolves it afresh on every call;
// a ShapeCollection holds the same path without the last shape segment.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/shape_path.hh"
#include "pml/shape_element.hh"
#include "py/bind.hh"
#include "py/classes.hh"
#include "py/classes/slide_support.hh"
#include "py/document.hh"
#include "py/resolve.hh"

namespace quarn::py {

inline constexpr HandleKind kShapeHandle{"shape", ""};
inline constexpr HandleKind kShapeCollectionHandle{"shape collection", ".shapes"};
inline constexpr HandleKind kPlaceholderCollectionHandle{"placeholder collection",
                                                         ".placeholders"};
inline constexpr HandleKind kAdjustmentsHandle{"adjustments", ".adjustments"};

[[nodiscard]] PyError shape_index_error();  // IndexError "shape index out of range"
[[nodiscard]] PyError builtin_error(PyObject* type, const char* message);

// Whether the owner's shape tree is the same model in both records.
[[nodiscard]] bool owner_trees_equal(const core::Presentation& current,
                                     const core::Presentation& edited, core::PartOwnerKind owner);
// Whether the tree an edit worked on equals the owner's tree in `current`.
[[nodiscard]] bool tree_unchanged(const core::Presentation& current,
                                  const core::ValidatedShapePath& path);

// What a getter sees after the read steps: the current model, the handle's
// rebased identity (null when its owner is gone) and the element its path
// resolves to (null when it does not).
struct ShapeRead {
  const core::Presentation& model;
  const DocumentLedger& ledger;
  const HandleIdentity* owner = nullptr;
  const pml::ShapeElement* shape = nullptr;
};

// The read steps of a Shape getter: the liveness check (kind "shape"), a
// shared borrow of the Presentation for the whole read, the rebased
// identity and the element. `read(const ShapeRead&)` answers.
template <class Read>
auto read_shape(HandleObject& self, Read&& read, HandleKind kind = kShapeHandle)
    -> decltype(read(std::declval<const ShapeRead&>())) {
  auto access = Access::begin(self, kind);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  std::optional<ResolvedShape> resolved;
  if (owner != nullptr) resolved = resolve_owner_path(access->model(), owner->path);
  ShapeRead view{access->model(), access->ledger(), owner, resolved ? resolved->shape : nullptr};
  return read(view);
}

// The edit transaction of a Shape setter after its argument checks: the
// liveness check, the exclusive borrow, the rebased identity ("shape owner
// absent" without one), the clone, the path resolved for editing ("shape
// index out of range"), `edit(Mutation&, core::ValidatedShapePath&)`, and
// the publication under `operation` when the edit changed the owner's
// tree. The trees are compared as models: writing a part from its model
// may normalise bytes the edit never touched (namespace order, empty
// tags), which must not count as a change.
template <class Prepare, class Edit>
PyResult<void> edit_shape_member(HandleObject& self, const char* operation, Prepare&& prepare,
                                 Edit&& edit) {
  auto begun =
      Mutation::begin(self, kShapeHandle, operation, AbsentOwner{nullptr, "shape owner absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (auto ready = prepare(m); !ready) return ready;
  auto path = resolve_owner_path_mut(m.trees(), m.owner().path);
  if (!path) return std::unexpected(shape_index_error());
  if (auto done = edit(m, *path); !done) return done;
  if (tree_unchanged(m.current(), *path)) return {};
  return m.commit_unchanged();
}

template <class Edit>
PyResult<void> edit_shape_member(HandleObject& self, const char* operation, Edit&& edit) {
  return edit_shape_member(
      self, operation, [](Mutation&) -> PyResult<void> { return {}; }, std::forward<Edit>(edit));
}

// The element of a path resolved for editing, for writing.
[[nodiscard]] PyResult<pml::ShapeElement*> shape_for_edit(core::ValidatedShapePath& path);

// A new Shape for `path` at the current revision, bound plainly to the
// owners it passes through.
[[nodiscard]] PyResult<Ref> new_shape_handle(PyObject* presentation, const OwnerPath& path);
// Publishes `prepared` and answers a new Shape for `path`, captured against
// what `prepared` installs, so the handle is live in the published revision.
[[nodiscard]] PyResult<Ref> publish_with_shape_handle(Mutation& m, PreparedTransaction prepared,
                                                      const OwnerPath& path);
// A new Shape for member `index` of the collection whose rebased identity
// is `collection` (not checked against the member count).
[[nodiscard]] PyResult<Ref> member_handle(PyObject* presentation, const HandleIdentity& collection,
                                          uint64_t index);
// A view of the shape at `path` (fill, line, shapes, adjustments...): bound
// to the owners of the path and to the nearest owner's XML-child scope.
[[nodiscard]] PyResult<Ref> shape_view(ClassDef& def, PyObject* presentation,
                                       const OwnerPath& path, bool text_body = false);
// The rebased identity of a handle under its own shared borrow; `absent`
// when the owner is gone.
[[nodiscard]] PyResult<HandleIdentity> rebased_identity(HandleObject& self, HandleKind kind,
                                                        const char* absent);

// The owner part of a path and its shape indices.
struct PartAndChain {
  core::PartOwnerKind owner;
  core::IndexPath chain;
};
[[nodiscard]] PyResult<PartAndChain> part_and_chain(const OwnerPath& path);

// The number of members of the collection at `path` in `model`: the
// children of the part's tree, of a group, or of an alternate content's
// modelled branch; 0 for any other element or a path that leads nowhere.
[[nodiscard]] uint64_t members_at(const core::Presentation& model, const OwnerPath& path);
// The members themselves, or null when the path holds none.
[[nodiscard]] const std::vector<pml::ShapeElement>* member_list(const core::Presentation& model,
                                                               const OwnerPath& path,
                                                               std::shared_ptr<const pml::GroupShape>& keep);

// ---------------------------------------------------------------- kinds

[[nodiscard]] const char* shape_kind_text(const pml::ShapeElement& shape);
[[nodiscard]] core::ShapeElementKind shape_element_kind(const pml::ShapeElement& shape);

// The classification of an element, as the shape type getter reports it.
enum class ShapeClass : uint8_t {
  kAutoShape = 0,
  kChart = 1,
  kEmbeddedOle = 2,
  kFreeform = 3,
  kGroup = 4,
  kLine = 5,
  kLinkedOle = 6,
  kMedia = 7,
  kPicture = 8,
  kPlaceholder = 9,
  kTable = 10,
  kTextBox = 11,
};
[[nodiscard]] std::optional<ShapeClass> classify_shape(const pml::ShapeElement& shape);

using pml::shape_placeholder;
// The namespace scope the element's p:cNvPr is read and edited in.
[[nodiscard]] pml::NamespaceScope shape_cnvpr_scope(const pml::ShapeElement& shape);
// Whether a p:sp's p:cNvSpPr marks a text box.
[[nodiscard]] bool is_text_box(const pml::SpShape& shape);

}  // namespace quarn::py
