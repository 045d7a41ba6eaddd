/*
 * Turns owner paths into live Python handles and answers questions about the shape-tree elements
 * those paths lead to. A handle is built in two steps: an identity is captured for the path at one
 * ledger scope and revision, then wrapped with a borrowed reference to its Presentation. Edits
 * compare trees as models to see whether anything changed, and one publishing route makes its
 * handle before it commits. Member lookups walk the path's shape indices, where an empty chain
 * means the top level of the part's tree. The remaining functions map an element to its kind, its
 * attribute scope and its reported class.
 */
#include "py/classes/shape_support.hh"

#include "pml/shape_name.hh"
#include "pml/shape_new.hh"
#include "py/liveness.hh"
#include "xml/attributes.hh"
#include "xml/tokenizer.hh"

namespace quarn::py {

PyError builtin_error(PyObject* type, const char* message) { return PyError::builtin(type, message); }

PyError shape_index_error() { return builtin_error(PyExc_IndexError, "shape index out of range"); }

namespace {

PyError path_allocation_error() {
  return builtin_error(PyExc_MemoryError, "captured owner path allocation failed");
}

// The ledger is a reference obtained through `access`, so `access` has to stay alive until the
// identity has been captured. Scope and revision are read under that one access and so belong
// together.
PyResult<Ref> make_shape(ClassDef& def, PyObject* presentation, const OwnerPath& path,
                         CaptureOptions options) {
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  const DocumentLedger& ledger = access->ledger();
  auto identity = capture_handle_identity(capture_source(ledger), ledger.generation_scope,
                                          ledger.revision, path, options);
  if (!identity) return std::unexpected(std::move(identity.error()));
  return make_instance(def, HandlePayload{std::move(*identity), Ref::borrow(presentation)});
}

}  // namespace

// The pointer test settles the case where both records share one tree, without a deep comparison.
// If either tree can't be read the answer is false, so a failed read counts as a difference.
bool owner_trees_equal(const core::Presentation& current, const core::Presentation& edited,
                       core::PartOwnerKind owner) {
  auto before = core::read_owner_shape_tree(current, owner);
  auto after = core::read_owner_shape_tree(edited, owner);
  return before && after && (*before == *after || **before == **after);
}

// A null `path.tree` or an unreadable current tree gives false, which makes edit_shape_member go
// on to commit rather than return early.
bool tree_unchanged(const core::Presentation& current, const core::ValidatedShapePath& path) {
  auto original = core::read_owner_shape_tree(current, path.owner);
  return original && path.tree != nullptr && **original == *path.tree;
}

// Failure here becomes an internal error, unlike a path that does not resolve in
// edit_shape_member, which raises IndexError. The pointer leads into the tree being edited, so it
// must not be kept beyond that edit.
PyResult<pml::ShapeElement*> shape_for_edit(core::ValidatedShapePath& path) {
  auto shape = core::validated_shape_mut_by_owner(path);
  if (!shape) return std::unexpected(PyError::internal(shape.error().what));
  return *shape;
}

// Needs at least one entry in `prepared.successors`, because the first one supplies the scope of
// the new handle.
PyResult<Ref> publish_with_shape_handle(Mutation& m, PreparedTransaction prepared, const OwnerPath& path) {
  auto identity = capture_handle_identity(capture_source(prepared, path), prepared.successors.front(),
                                          prepared.committed_revision(), path);
  if (!identity) return std::unexpected(std::move(identity.error()));
  // The handle is made before publishing, so a failure to allocate it returns with nothing
  // published. Capturing also has to come first because publish consumes `prepared`.
  auto shape = make_instance(kShapeClass, HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
  if (!shape) return shape;
  if (auto published = m.publish(std::move(prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return shape;
}

PyResult<Ref> new_shape_handle(PyObject* presentation, const OwnerPath& path) {
  return make_shape(kShapeClass, presentation, path, {});
}

PyResult<Ref> member_handle(PyObject* presentation, const HandleIdentity& collection,
                            uint64_t index) {
  // The index is pushed onto a clone, leaving the collection's own path as it was. A failed clone
  // and a failed push both end in the same MemoryError.
  auto path = collection.path.try_clone();
  if (!path || !path->try_push(SegmentKind::kShape, index)) {
    return std::unexpected(path_allocation_error());
  }
  return new_shape_handle(presentation, *path);
}

PyResult<Ref> shape_view(ClassDef& def, PyObject* presentation, const OwnerPath& path,
                         bool text_body) {
  CaptureOptions options;
  // The two bindings are alternatives: a text body view requires the body to exist and does not
  // ask for the XML-child binding.
  if (text_body) {
    options.require_text_body = true;
  } else {
    options.bind_xml_child = true;
  }
  return make_shape(def, presentation, path, options);
}

PyResult<HandleIdentity> rebased_identity(HandleObject& self, HandleKind kind, const char* absent) {
  auto access = Access::begin(self, kind);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr) return std::unexpected(builtin_error(PyExc_IndexError, absent));
  // `owner` is reached through `access`, which ends with this function, so the caller gets a clone
  // and not the pointer.
  auto copy = owner->try_clone();
  if (!copy) return std::unexpected(path_allocation_error());
  return std::move(*copy);
}

PyResult<PartAndChain> part_and_chain(const OwnerPath& path) {
  auto root = owner_path_root(path);
  if (!root) return std::unexpected(std::move(root.error()));
  return PartAndChain{*root, path_shape_indices(path)};
}

// The result points into the tree held by `keep`, so the caller must keep that pointer alive,
// unmodified, while using the list. An empty group gives a non-null empty list; null means that
// the path has no list at all.
const std::vector<pml::ShapeElement>* member_list(const core::Presentation& model,
                                                  const OwnerPath& path,
                                                  std::shared_ptr<const pml::GroupShape>& keep) {
  auto root = owner_path_root(path);
  if (!root) return nullptr;
  const std::vector<uint64_t> chain = path_shape_indices(path);
  if (chain.empty()) {
    auto tree = core::read_owner_shape_tree(model, *root);
    if (!tree) return nullptr;
    keep = *tree;
    return &keep->children;
  }
  auto resolved = resolve_owner_path(model, path);
  if (!resolved) return nullptr;
  keep = resolved->tree;
  if (const auto* group = resolved->shape->group()) return &group->children;
  if (const auto* alternate = resolved->shape->alternate()) {
    // Members of alternate content come from its fallback branch; without one there is no list,
    // and members_at answers 0.
    return alternate->fallback ? &*alternate->fallback : nullptr;
  }
  return nullptr;
}

uint64_t members_at(const core::Presentation& model, const OwnerPath& path) {
  std::shared_ptr<const pml::GroupShape> keep;
  const auto* members = member_list(model, path, keep);
  // Only the count leaves this function, so `keep` may be released on return.
  return members ? members->size() : 0;
}

// ---------------------------------------------------------------- kinds

core::ShapeElementKind shape_element_kind(const pml::ShapeElement& shape) {
  switch (shape.kind()) {
    case pml::ShapeElement::Kind::Sp: return core::ShapeElementKind::kShape;
    case pml::ShapeElement::Kind::Pic: return core::ShapeElementKind::kPicture;
    case pml::ShapeElement::Kind::GraphicFrame: return core::ShapeElementKind::kGraphicFrame;
    case pml::ShapeElement::Kind::Group: return core::ShapeElementKind::kGroup;
    case pml::ShapeElement::Kind::CxnSp: return core::ShapeElementKind::kConnector;
    // Leaves the switch for the return below, which also gives the function a value on every path.
    case pml::ShapeElement::Kind::AlternateContent: break;
  }
  return core::ShapeElementKind::kAlternateContent;
}

const char* shape_kind_text(const pml::ShapeElement& shape) {
  return core::shape_element_kind_name(shape_element_kind(shape));
}

pml::NamespaceScope shape_cnvpr_scope(const pml::ShapeElement& shape) {
  static const pml::ShapeAttributes kNone;
  if (const auto* sp = shape.sp()) return pml::cnvpr_scope(sp->attributes, sp->non_visual.attributes);
  if (const auto* pic = shape.pic()) {
    return pml::cnvpr_scope(pic->attributes, pic->non_visual.attributes);
  }
  if (const auto* frame = shape.frame()) {
    return pml::cnvpr_scope(frame->root_attributes, frame->non_visual.attributes);
  }
  if (const auto* group = shape.group()) {
    return pml::cnvpr_scope(group->attributes, group->non_visual.attributes);
  }
  if (const auto* connector = shape.cxn()) {
    return pml::cnvpr_scope(connector->attributes, connector->non_visual.attributes);
  }
  // Alternate content has no non-visual attributes of its own here, so its scope is built from two
  // empty attribute sets.
  return pml::cnvpr_scope(kNone, kNone);
}

bool is_text_box(const pml::SpShape& shape) {
  return pml::fragment_is_text_box(shape.non_visual.kind_properties.view());
}

namespace {

// The last oleObj of the fragment (any prefix) decides: embedded when it
// has a direct child named embed. An empty oleObj is not embedded.
bool ole_is_embedded(std::string_view fragment) {
  xml::Reader reader(fragment);
  bool embedded = false;
  size_t ole_depth = 0;  // depth inside the current oleObj, 0 when outside
  bool inside = false;
  while (true) {
    auto event = reader.next();
    // Malformed input ends the scan like the end of the fragment does, and the answer found so far
    // stands.
    if (!event || event->kind == xml::EventKind::kEof) break;
    if (event->is_element()) {
      std::string_view local = xml::local_name(event->name());
      if (local == "oleObj") {
        embedded = false;
        inside = event->kind == xml::EventKind::kStart;
        ole_depth = inside ? 1 : 0;
        continue;
      }
      if (inside) {
        // Tested before the depth is raised, so only direct children count. In oleObj > embed the
        // depth is 1 and the answer becomes true; in oleObj > pic > embed, pic has raised it to 2
        // and embed is ignored. An empty element sends no end event to balance, so it leaves the
        // depth alone.
        if (ole_depth == 1 && local == "embed") embedded = true;
        if (event->kind == xml::EventKind::kStart) ++ole_depth;
      }
    } else if (event->kind == xml::EventKind::kEnd && inside) {
      if (--ole_depth == 0) inside = false;
    }
  }
  return embedded;
}

}  // namespace

// The order of the tests decides when several apply: a placeholder with custom geometry is a
// placeholder, and a text box with preset geometry is a text box, but one with custom geometry is
// a freeform. An sp that is none of these and has no geometry gets no class.
std::optional<ShapeClass> classify_shape(const pml::ShapeElement& shape) {
  if (const auto* sp = shape.sp()) {
    if (sp->non_visual.placeholder) return ShapeClass::kPlaceholder;
    const auto& geometry = sp->shape_properties.geometry;
    if (geometry && std::holds_alternative<dml::CustomGeometry>(*geometry)) {
      return ShapeClass::kFreeform;
    }
    if (is_text_box(*sp)) return ShapeClass::kTextBox;
    if (geometry) return ShapeClass::kAutoShape;
    return std::nullopt;
  }
  if (const auto* pic = shape.pic()) {
    const auto& reference = pic->media.reference;
    // Only a video reference makes a picture media; any other reference kind, or none, leaves it a
    // picture.
    if (reference && reference->kind == pml::MediaKind::Video) return ShapeClass::kMedia;
    return ShapeClass::kPicture;
  }
  if (const auto* frame = shape.frame()) {
    const auto& payload = frame->graphic.data.payload;
    switch (payload.kind) {
      case pml::GraphicPayload::Kind::Table: return ShapeClass::kTable;
      case pml::GraphicPayload::Kind::Chart: return ShapeClass::kChart;
      case pml::GraphicPayload::Kind::Ole:
        return ole_is_embedded(payload.xml) ? ShapeClass::kEmbeddedOle : ShapeClass::kLinkedOle;
      default: return std::nullopt;
    }
  }
  if (shape.group()) return ShapeClass::kGroup;
  if (shape.cxn()) return ShapeClass::kLine;
  if (const auto* alternate = shape.alternate()) {
    // The presence of a choice branch is enough for the chart class; its content is not examined.
    if (alternate->choice) return ShapeClass::kChart;
  }
  return std::nullopt;
}

}  // namespace quarn::py
