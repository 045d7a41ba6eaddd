/*
 * Finds shapes by owner part and index path, and stages edits to shape trees. Reads share the
 * parsed tree of the record, and a resolved shape carries that tree along to keep its pointer
 * alive. Edits go through a session that copies an owner's tree on first request, hands out
 * pointers into the copy and, when stored, writes back just the trees marked as changed. Reading
 * walks also enter the fallback of alternate content, while editing walks enter groups alone, so a
 * path can resolve for reading and still fail validation for an edit.
 */
#include "core/shape_path.hh"

#include <atomic>
#include <utility>

#include "pml/shape_id.hh"
#include "pml/slide_part_shape_tree.hh"

namespace quarn::core {
namespace {

// A process-wide tally, raised in `store_held` when the session keeps its own tree. It orders no
// other memory, so relaxed access is enough.
std::atomic<std::uint64_t> shape_trees_copied{0};

PresentationError missing_physical_path() {
  return PresentationError::shape_mutation("shape owner", "missing physical path");
}

bool same_owner(const PartOwnerKind& a, const PartOwnerKind& b) {
  return a.type == b.type && a.index == b.index;
}

// The children a reading walk may step into: a group's, or the shapes of an
// alternate content's modelled branch.
const std::vector<pml::ShapeElement>* readable_children(const pml::ShapeElement& element) {
  if (const auto* group = element.group()) return &group->children;
  // Alternate content without a fallback is a leaf, like a plain shape.
  if (const auto* alternate = element.alternate(); alternate && alternate->fallback) {
    return &*alternate->fallback;
  }
  return nullptr;
}

template <class List>
auto* shape_path_walk_groups(List& shapes, const IndexPath& path) {
  using Element = std::remove_reference_t<decltype(shapes[0])>;
  // Stays null for an empty path, which names no element.
  Element* current = nullptr;
  List* list = &shapes;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] >= list->size()) return static_cast<Element*>(nullptr);
    current = &(*list)[path[i]];
    // The last step may name any kind of element; the steps before it must be groups. For {2, 0},
    // element 2 has to be a group, while its member 0 can be anything.
    if (i + 1 == path.size()) break;
    auto* group = current->group();
    if (group == nullptr) return static_cast<Element*>(nullptr);
    list = &group->children;
  }
  return current;
}

}  // namespace

// Gives write access to the owner's slide data inside the record. Lookup errors are reduced to
// nullptr, so a caller that needs the reason has to ask `owner_slide_data`.
pml::CommonSlideData* owner_slide_data_mut(Presentation& p, PartOwnerKind owner) {
  switch (owner.type) {
    case PartOwnerType::kSlide: {
      auto entry = slide_entry_mut(p, owner.index);
      return entry ? &(*entry)->slide.edit().common : nullptr;
    }
    case PartOwnerType::kLayout: {
      auto entry = layout_entry_mut(p, owner.index);
      return entry ? &(*entry)->layout.edit().common : nullptr;
    }
    case PartOwnerType::kMaster: {
      auto entry = master_entry_mut(p, owner.index);
      if (!entry) return nullptr;
      // The slot is a variant; unless it currently holds the model alternative there is nothing to
      // edit, and the result is nullptr.
      auto* slot = std::get_if<ModelSlot<pml::MasterPart>>(&(*entry)->master);
      return slot ? &slot->edit().common : nullptr;
    }
  }
  return nullptr;
}

// {2, 0} becomes "[2, 0]" and an empty path "[]".
std::string format_index_path(const IndexPath& path) {
  std::string out = "[";
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(path[i]);
  }
  out += "]";
  return out;
}

// ----------------------------------------------------------------- owners

pml::UsedShapeIds used_shape_ids(const Presentation& p, PartOwnerKind owner, pml::GroupShape& tree) {
  auto data = owner_slide_data(p, owner);
  // If the owner's data cannot be read, the ids are collected from the given tree alone, and the
  // lookup error is not reported.
  return data ? pml::collect_used_shape_ids(**data, tree) : pml::collect_used_shape_ids(tree);
}

// The returned pointer leads into the record's own model, so it must not outlive the record or a
// replacement of that model.
Result<const pml::CommonSlideData*> owner_slide_data(const Presentation& p, PartOwnerKind owner) {
  switch (owner.type) {
    case PartOwnerType::kSlide: {
      auto entry = slide_entry(p, owner.index);
      if (!entry) return std::unexpected(std::move(entry.error()));
      return &(*entry)->slide.get().common;
    }
    case PartOwnerType::kLayout: {
      auto entry = layout_entry(p, owner.index);
      if (!entry) return std::unexpected(std::move(entry.error()));
      return &(*entry)->layout.get().common;
    }
    case PartOwnerType::kMaster: {
      auto entry = master_entry(p, owner.index);
      if (!entry) return std::unexpected(std::move(entry.error()));
      auto model = master_model(**entry);
      if (!model) return std::unexpected(std::move(model.error()));
      return &(*model)->common;
    }
  }
  return std::unexpected(missing_physical_path());
}

Result<std::string> owner_part_name(const Presentation& p, PartOwnerKind owner) {
  // This lookup comes first because the subscripts below do no range check of their own.
  if (auto data = owner_slide_data(p, owner); !data) return std::unexpected(std::move(data.error()));
  switch (owner.type) {
    case PartOwnerType::kSlide: return p.slides[owner.index].part_name;
    case PartOwnerType::kLayout: return p.layouts[owner.index].part_name;
    case PartOwnerType::kMaster: return p.masters[owner.index].part_name;
  }
  return std::string();
}

Result<std::shared_ptr<const pml::GroupShape>> read_owner_shape_tree(const Presentation& p,
                                                                      PartOwnerKind owner) {
  auto data = owner_slide_data(p, owner);
  if (!data) return std::unexpected(std::move(data.error()));
  auto tree = pml::shared_shape_tree(**data);
  // A tree that does not parse is reported as a malformed part under its part name, or under an
  // empty name if even that cannot be found.
  if (!tree) {
    auto name = owner_part_name(p, owner);
    return std::unexpected(
        PresentationError::malformed_part(name ? *name : std::string(), xml::to_string(tree.error())));
  }
  return std::move(*tree);
}

// ------------------------------------------------------------------ walks

const pml::ShapeElement* reading_walk(const std::vector<pml::ShapeElement>& shapes,
                                      const IndexPath& path) {
  const pml::ShapeElement* current = nullptr;
  const std::vector<pml::ShapeElement>* list = &shapes;
  for (size_t i = 0; i < path.size(); ++i) {
    // `list` is null when the previous element has no children to enter, so a path that continues
    // past a leaf ends here instead of being cut short at the leaf.
    if (list == nullptr || path[i] >= list->size()) return nullptr;
    current = &(*list)[path[i]];
    list = readable_children(*current);
  }
  return current;
}

const pml::ShapeElement* shape_at_path(const std::vector<pml::ShapeElement>& shapes,
                                       const IndexPath& path) {
  return shape_path_walk_groups(shapes, path);
}

pml::ShapeElement* shape_at_path(std::vector<pml::ShapeElement>& shapes, const IndexPath& path) {
  return shape_path_walk_groups(shapes, path);
}

// -------------------------------------------------------------- reading

Result<ResolvedShape> resolve_shape_path(const Presentation& p, PartOwnerKind owner,
                                         const IndexPath& path) {
  if (path.empty()) return std::unexpected(missing_physical_path());
  auto tree = read_owner_shape_tree(p, owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const pml::ShapeElement* shape = reading_walk((*tree)->children, path);
  if (shape == nullptr) return std::unexpected(missing_physical_path());
  // Moving the shared pointer does not move the tree it owns, so `shape` stays valid for as long
  // as the result holds the tree.
  return ResolvedShape{std::move(*tree), shape};
}

Result<ResolvedShape> resolve_slide_shape_path(const Presentation& p, uint64_t slide,
                                               const IndexPath& path,
                                               const std::string& operation) {
  // Tested before the path, so a bad slide number gets its own error kind and not the "no shape at
  // path" one.
  if (slide >= p.slides.size()) {
    return std::unexpected(
        PresentationError(error_fields::UnknownSlideIndex{slide, p.slides.size()}));
  }
  auto no_shape = [&] {
    return PresentationError::shape_mutation(
        operation, "slide " + std::to_string(slide) + " has no shape at path " +
                       format_index_path(path));
  };
  // The walk would also return null for an empty path; testing here avoids parsing the tree first.
  if (path.empty()) return std::unexpected(no_shape());
  auto tree = read_owner_shape_tree(p, {PartOwnerType::kSlide, slide});
  if (!tree) return std::unexpected(std::move(tree.error()));
  const pml::ShapeElement* shape = reading_walk((*tree)->children, path);
  if (shape == nullptr) return std::unexpected(no_shape());
  return ResolvedShape{std::move(*tree), shape};
}

// -------------------------------------------------------------- editing

ShapeTreeSession::Held* ShapeTreeSession::find(PartOwnerKind owner) {
  for (auto& held : held_) {
    if (same_owner(held->owner, owner)) return held.get();
  }
  return nullptr;
}

Result<pml::GroupShape*> ShapeTreeSession::tree(PartOwnerKind owner) {
  // A repeated request returns the same copy with the edits made so far; reading the record again
  // would lose them.
  if (Held* held = find(owner)) return &held->tree;
  // The model's own parsed tree, copied: readers of the record may still
  // hold it.
  auto shared = read_owner_shape_tree(*p_, owner);
  if (!shared) return std::unexpected(std::move(shared.error()));
  // Each entry sits behind a unique_ptr, so tree pointers already handed out stay valid when
  // `held_` grows for another owner.
  held_.push_back(std::make_unique<Held>(Held{owner, pml::GroupShape(**shared), false}));
  return &held_.back()->tree;
}

// Has no effect for an owner whose tree the session does not hold.
void ShapeTreeSession::mark_changed(PartOwnerKind owner) {
  if (Held* held = find(owner)) held->changed = true;
}

bool ShapeTreeSession::changes(const Presentation& original) const {
  for (const auto& held : held_) {
    // The mark says only that write access was given, so the trees are compared as well: an edit
    // that sets a value to what it already was does not count. An original that cannot be read
    // does count as a change.
    if (!held->changed) continue;
    auto before = read_owner_shape_tree(original, held->owner);
    if (!before || !(**before == held->tree)) return true;
  }
  return false;
}

std::uint64_t shape_trees_copied_by_stores() { return shape_trees_copied.load(std::memory_order_relaxed); }

Result<void> ShapeTreeSession::store() { return store_held(false); }

Result<void> ShapeTreeSession::store_and_release() {
  auto stored = store_held(true);
  // Cleared even after a failure, since some trees may already have been moved out. Tree pointers
  // obtained from the session, and validated paths built on them, must not be used afterwards.
  held_.clear();
  return stored;
}

// Writes the marked trees back one by one and stops at the first error. Trees stored before that
// error remain in the record, so a caller that needs all or nothing should run the session on a
// copy.
Result<void> ShapeTreeSession::store_held(bool release) {
  for (auto& held : held_) {
    // Unmarked trees were only read, and their parts are left alone.
    if (!held->changed) continue;
    pml::CommonSlideData* data = owner_slide_data_mut(*p_, held->owner);
    if (data == nullptr) {
      // The session read this owner from the same record, which nothing
      // else can reach; losing it means the edit's bookkeeping broke.
      return std::unexpected(PresentationError::shape_mutation("shape owner", kValidatedOwner));
    }
    // The model stays with the bytes written from it, so the next reader
    // does not parse what was just written. A session still in use keeps
    // its own copy to go on editing.
    if (!release) shape_trees_copied.fetch_add(1, std::memory_order_relaxed);
    // With `release` the tree is moved and the held entry is left without usable content, which is
    // why `store_and_release` drops the entries. Otherwise the tree is passed on as it stands and
    // stays editable.
    auto stored = release ? pml::store_edited_shape_tree(*data, std::move(held->tree))
                          : pml::store_edited_shape_tree(*data, held->tree);
    if (!stored) {
      auto name = owner_part_name(*p_, held->owner);
      return std::unexpected(PresentationError::malformed_part(
          name ? *name : std::string(), xml::to_string(stored.error())));
    }
    // A second `store` then writes only what was marked again, so further edits through a kept
    // tree pointer need another `mark_changed`.
    held->changed = false;
  }
  return {};
}

// Checks the path against the session's copy of the tree with the groups-only walk. The result
// keeps the tree and the path, not the shape's address, because an insertion into the same list
// may move its elements.
Result<ValidatedShapePath> validate_shape_path(ShapeTreeSession& session, PartOwnerKind owner,
                                               const IndexPath& path) {
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (path.empty() || shape_at_path((*tree)->children, path) == nullptr) {
    return std::unexpected(missing_physical_path());
  }
  return ValidatedShapePath{owner, path, &session, *tree};
}

// Walks the path anew on each call and returns whatever sits there now. After a removal or
// insertion earlier in the same list, the path may name a different shape, so validate again after
// such a change.
std::expected<const pml::ShapeElement*, BrokenInvariant> validated_shape(
    const ValidatedShapePath& at) {
  if (at.tree == nullptr) return std::unexpected(BrokenInvariant{kValidatedOwner});
  // `at.tree` points to a writable tree; the cast selects the const overload so that a mere read
  // asks for no write access.
  const pml::ShapeElement* shape =
      shape_at_path(static_cast<const std::vector<pml::ShapeElement>&>(at.tree->children), at.path);
  if (shape == nullptr) return std::unexpected(BrokenInvariant{kValidatedPath});
  return shape;
}

std::expected<pml::ShapeElement*, BrokenInvariant> validated_shape_mut_by_owner(
    ValidatedShapePath& at) {
  if (at.tree == nullptr || at.session == nullptr) {
    return std::unexpected(BrokenInvariant{kValidatedOwner});
  }
  pml::ShapeElement* shape = shape_at_path(at.tree->children, at.path);
  if (shape == nullptr) return std::unexpected(BrokenInvariant{kValidatedPath});
  // Marked before the caller writes, since later writes through the pointer go unseen. The failed
  // lookups above leave the tree unmarked.
  at.session->mark_changed(at.owner);
  return shape;
}

// ------------------------------------------------------------ transforms

namespace {

// The transform of a const or a writable element, through accessors of the
// same constness: a record the element shares is copied before a write.
template <class Element>
auto* xfrm_of(Element& shape) {
  // An absent transform becomes nullptr. The pointer type deduced from this lambda follows the
  // constness of the element, and the `Out` casts below give all the returns that one type.
  auto from = [](auto& x) { return x ? &*x : nullptr; };
  using Out = decltype(from(shape.sp()->shape_properties.xfrm));
  switch (shape.kind()) {
    case pml::ShapeElement::Kind::Sp: return from(shape.sp()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::Pic: return from(shape.pic()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::GraphicFrame: return Out(&shape.frame()->transform);
    case pml::ShapeElement::Kind::Group: return from(shape.group()->group_properties.xfrm);
    case pml::ShapeElement::Kind::CxnSp: return from(shape.cxn()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::AlternateContent: {
      auto* alternate = shape.alternate();
      // The first choice carries the transform here, whereas reading walks enter the fallback.
      // `shape_properties_mut` refuses this kind altogether.
      return alternate->choice ? Out(&(*alternate->choice)->transform) : nullptr;
    }
  }
  return Out(nullptr);
}

// The shape properties the same way.
template <class Element>
auto* properties_in(Element& shape) {
  if (auto* sp = shape.sp()) return &sp->shape_properties;
  if (auto* pic = shape.pic()) return &pic->shape_properties;
  if (auto* cxn = shape.cxn()) return &cxn->shape_properties;
  // Groups, graphic frames and alternate content end up here. The operand of decltype is not
  // evaluated, so `sp()` is not called.
  return decltype(&shape.sp()->shape_properties)(nullptr);
}

}  // namespace

const dml::Transform2D* shape_xfrm(const pml::ShapeElement& shape) { return xfrm_of(shape); }
// Neither creates a missing transform nor marks a session as changed; `shape_properties_mut` does
// both.
dml::Transform2D* writable_shape_xfrm(pml::ShapeElement& shape) { return xfrm_of(shape); }
const dml::ShapeProperties* shape_properties_of(const pml::ShapeElement& shape) {
  return properties_in(shape);
}
dml::ShapeProperties* writable_shape_properties(pml::ShapeElement& shape) {
  return properties_in(shape);
}

Result<dml::Transform2D*> shape_properties_mut(ValidatedShapePath& at,
                                               const std::string& operation) {
  auto read = validated_shape(at);
  // Refused before write access is requested, so a rejected edit does not mark the tree as
  // changed. A failed read passes through, and the next lookup reports it.
  if (read && (*read)->alternate() != nullptr) {
    return std::unexpected(PresentationError(error_fields::UnsupportedShapeMutation{
        operation, ShapeElementKind::kAlternateContent}));
  }
  auto shape = validated_shape_mut_by_owner(at);
  if (!shape) {
    return std::unexpected(PresentationError::shape_mutation(operation, shape.error().what));
  }
  // A shape without a transform of its own gets an empty one, so the caller must expect the offset
  // and extent to be unset.
  auto slot = [](std::optional<dml::Transform2D>& x) {
    if (!x) x.emplace();
    return &*x;
  };
  pml::ShapeElement& element = **shape;
  switch (element.kind()) {
    case pml::ShapeElement::Kind::Sp: return slot(element.sp()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::Pic: return slot(element.pic()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::GraphicFrame: return &element.frame()->transform;
    case pml::ShapeElement::Kind::Group: return slot(element.group()->group_properties.xfrm);
    case pml::ShapeElement::Kind::CxnSp: return slot(element.cxn()->shape_properties.xfrm);
    // Already refused above; the case keeps the switch complete.
    case pml::ShapeElement::Kind::AlternateContent: break;
  }
  return std::unexpected(PresentationError(
      error_fields::UnsupportedShapeMutation{operation, ShapeElementKind::kAlternateContent}));
}

// ------------------------------------------------------------ shape ids

uint64_t count_shape_id_in_groups(const std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  // Groups are counted themselves as well as their members, but alternate content is not entered.
  // A result above 1 means the id is used more than once.
  uint64_t count = 0;
  // Explicit stack: nesting comes from the file.
  std::vector<const std::vector<pml::ShapeElement>*> lists{&shapes};
  while (!lists.empty()) {
    const auto* list = lists.back();
    // Taking lists from the back does not follow document order, which makes no difference to a
    // count.
    lists.pop_back();
    for (const pml::ShapeElement& element : *list) {
      if (pml::parse_shape_id_attribute(element) == id) ++count;
      if (const auto* group = element.group()) lists.push_back(&group->children);
    }
  }
  return count;
}

// With duplicate ids the first match in document order wins, and a group is tested before its
// members. The search enters groups alone, so `shape_at_path` can follow the path it returns.
std::optional<IndexPath> find_shape_path_by_id(const std::vector<pml::ShapeElement>& shapes,
                                               uint32_t id) {
  // Depth first in document order: a frame per open list and the index of
  // the next element to test in it.
  struct Frame {
    const std::vector<pml::ShapeElement>* list;
    uint64_t next;
  };
  std::vector<Frame> stack{{&shapes, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    // This list is used up; the one that contains it resumes after the group just finished.
    if (top.next >= top.list->size()) {
      stack.pop_back();
      continue;
    }
    // The index advances before the push below, which may reallocate the stack and leave `top`
    // dangling. `element` belongs to the shape list and is not affected.
    const pml::ShapeElement& element = (*top.list)[top.next++];
    if (pml::parse_shape_id_attribute(element) == id) {
      IndexPath path;
      path.reserve(stack.size());
      // Each `next` is one past the element being visited. For the second member of the group at
      // index 3 the frames hold 4 and 2, giving the path {3, 1}.
      for (const Frame& frame : stack) path.push_back(frame.next - 1);
      return path;
    }
    if (const auto* group = element.group()) stack.push_back({&group->children, 0});
  }
  return std::nullopt;
}

}  // namespace quarn::core
