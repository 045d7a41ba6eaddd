// The methods of ShapeCollection and Shape that rearrange members: align,
// distribute, group, remove, ungroup, and gluing a connector's ends. Each
// is one owner transaction over a core edit; the survival proofs say which
// handles follow which member.
#include "py/classes/shape_arrangement.hh"

#include <algorithm>

#include "core/arrange.hh"
#include "core/connectors.hh"
#include "core/shape_insert.hh"
#include "core/shape_remove.hh"
#include "core/ungroup.hh"
#include "pml/limits.hh"
#include "pml/shape_id.hh"
#include "pml/shape_reading.hh"
#include "py/classes/shape_adding.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// Turns Python requests to align, distribute, group, ungroup, remove and connect shapes into edits
// of a presentation's edited copy. Arguments are first checked and reduced to paths and member
// indices; then a Mutation is begun, a core function changes the edited copy, and the result is
// published or, on an error, returned without publishing. Align, distribute and connect skip the
// commit when the owner's tree comes out equal. Group, ungroup and remove change member indices,
// so they also supply proofs built from the same indices as the edit. Align, distribute and group
// share one selection reader, and both connector ends share one routine.
PyError shape_arrangement_value_error(const char* message) { return builtin_error(PyExc_ValueError, message); }
PyError shape_arrangement_index_error(const char* message) { return builtin_error(PyExc_IndexError, message); }

// A path with a shape segment runs through a group, so true means the collection is nested and
// false means it sits at the root of its part.
bool has_shape_segment(const OwnerPath& path) {
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kShape)) return true;
  }
  return false;
}

// The outcome of reading a `shapes` argument. `target` names the part owner and the chain of group
// indices down to the collection; `indices` are positions among that collection's direct members,
// so they mean something only together with `target`.
struct Selection {
  AddTarget target;
  std::vector<uint64_t> indices;
};

// The `shapes` argument of align, distribute and group: Shapes of this
// Presentation that are direct members of the collection, as ascending
// distinct member indices.
PyResult<Selection> collect_shape_selection(HandleObject& self, PyObject* shapes) {
  // The items are held by reference until the loop ends and their paths are worked out only
  // afterwards. Iterating can run arbitrary Python code, which might edit the presentation, so an
  // index taken during the loop could be out of date by the end.
  std::vector<Ref> items;
  Ref iterator = Ref::steal(PyObject_GetIter(shapes));
  if (!iterator) return fetch_error();
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto shape = FromPython<HandleArgument<kShapeClass>>::convert(item.get());
    if (!shape) return std::unexpected(std::move(shape.error()));
    // Compares object identity, not content: a shape from a second Presentation opened on the same
    // document is refused.
    if (shape->presentation() != self.value.presentation.get()) {
      return std::unexpected(shape_arrangement_value_error("shape owner is not in this presentation collection"));
    }
    try {
      items.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
      return std::unexpected(builtin_error(PyExc_MemoryError, "shape selection allocation failed"));
    }
  }
  // PyIter_Next returns null both at the end and on failure. Without this check, an exception
  // raised halfway through the iterable would pass for a shorter selection.
  if (PyErr_Occurred() != nullptr) return fetch_error();
  auto target = resolve_collection_group(self);
  if (!target) return std::unexpected(std::move(target.error()));
  // The collection's path is rebased just as the shapes' paths are below, so both sides of the
  // parent comparison describe the same state of the model.
  auto collection = rebased_identity(self, kShapeCollectionHandle, "collection owner absent");
  if (!collection) return std::unexpected(std::move(collection.error()));
  std::vector<uint64_t> indices;
  indices.reserve(items.size());
  for (const Ref& item : items) {
    auto& shape = *object_cast<HandlePayload>(item.get());
    auto identity = rebased_identity(shape, kShapeHandle, "shape owner absent");
    if (!identity) return std::unexpected(std::move(identity.error()));
    auto segments = identity->path.segments();
    // The last segment must be a shape, because its value is used below as the member index.
    if (segments.empty() || !is_kind(segments.back(), SegmentKind::kShape)) {
      return std::unexpected(shape_arrangement_value_error("shape has no physical member path"));
    }
    auto parent = collection->path.segments();
    // A direct member's path is the collection's path plus one segment. For a collection at [root,
    // shape 2], the path [root, shape 2, shape 5] is accepted with index 5, while [root, shape 5]
    // is too short and [root, shape 2, shape 5, shape 0] too long.
    if (segments.size() != parent.size() + 1 || !std::equal(parent.begin(), parent.end(), segments.begin())) {
      return std::unexpected(shape_arrangement_value_error("shape owner is not in this presentation collection"));
    }
    indices.push_back(segments.back().value);
  }
  // Sorting drops the order the caller gave and puts equal indices side by side, which
  // adjacent_find relies on: 3, 1, 3 becomes 1, 3, 3 and is refused. The group code also depends
  // on this order when it takes front() and back() as the lowest and highest index.
  std::sort(indices.begin(), indices.end());
  if (std::adjacent_find(indices.begin(), indices.end()) != indices.end()) {
    return std::unexpected(shape_arrangement_value_error("shape selection contains duplicates"));
  }
  return Selection{std::move(*target), std::move(indices)};
}

// Merges the two spellings of one option. Giving both is accepted when they are equal, and giving
// neither means "selection"; the comparison is exact, so "Slide" is unknown.
PyResult<core::Reference> reference_token(std::optional<std::string> reference,
                                          std::optional<std::string> relative_to) {
  if (reference && relative_to && *reference != *relative_to) {
    return std::unexpected(shape_arrangement_value_error("reference and relative_to disagree"));
  }
  const std::string token = relative_to ? *relative_to : reference ? *reference : "selection";
  if (token == "selection") return core::Reference::kSelection;
  if (token == "slide") return core::Reference::kSlide;
  return std::unexpected(shape_arrangement_value_error("unknown reference"));
}

// Align and distribute: the core edit on the clone, published only when
// the package changed.
template <class Edit>
PyResult<void> arrange(HandleObject& self, const char* operation, const Selection& selection, Edit&& edit) {
  auto begun = Mutation::begin(self, kShapeCollectionHandle, operation);
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The group is resolved inside the edited copy, not the current model, because the edit writes
  // through this target. The owner and chain in the selection are plain positions and can be
  // looked up in either.
  auto target = core::resolve_group_path(m.edited(), selection.target.owner, selection.target.chain);
  if (!target) return std::unexpected(shape_arrangement_value_error("missing group"));
  // The callback runs before this function returns, so the callers' lambdas may capture their
  // locals by reference.
  auto done = edit(*target);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  // An edit that moved nothing, such as aligning shapes that already line up, returns success here
  // without a commit. Only the tree of the selection's owner is compared, so an edit passed to
  // this helper must keep its changes within that tree.
  if (owner_trees_equal(m.current(), m.edited(), selection.target.owner)) return {};
  return m.commit_unchanged();
}


}  // namespace

PyResult<void> collection_align(HandleObject& self, Arg shapes, std::string alignment,
                                std::optional<std::string> reference,
                                std::optional<std::string> relative_to) {
  static constexpr std::pair<std::string_view, core::AlignKind> kKinds[] = {
      {"left", core::AlignKind::kLeft},     {"center", core::AlignKind::kCenter},
      {"right", core::AlignKind::kRight},   {"top", core::AlignKind::kTop},
      {"middle", core::AlignKind::kMiddle}, {"bottom", core::AlignKind::kBottom},
  };
  const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const auto& row) { return row.first == alignment; });
  // The alignment and reference words are checked before `shapes` is iterated, so a misspelt word
  // is reported without consuming a generator passed as the selection.
  if (kind == std::end(kKinds)) return std::unexpected(shape_arrangement_value_error("unknown alignment"));
  auto ref = reference_token(std::move(reference), std::move(relative_to));
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto selection = collect_shape_selection(self, shapes.object);
  if (!selection) return std::unexpected(std::move(selection.error()));
  // An empty selection is not refused here, as it is in group; it goes on to the core function as
  // an empty index list.
  return arrange(self, "ShapeCollection.align", *selection, [&](core::GroupTarget& target) {
    return core::align_shapes(target, selection->indices, kind->second, *ref);
  });
}

PyResult<void> collection_distribute(HandleObject& self, Arg shapes, std::string direction,
                                     std::optional<std::string> reference,
                                     std::optional<std::string> relative_to) {
  // Left unset on purpose of the branches below: each one either assigns it or returns, so it has
  // a value wherever it is read.
  core::Direction axis;
  if (direction == "horizontal") {
    axis = core::Direction::kHorizontal;
  } else if (direction == "vertical") {
    axis = core::Direction::kVertical;
  } else {
    return std::unexpected(shape_arrangement_value_error("unknown direction"));
  }
  auto ref = reference_token(std::move(reference), std::move(relative_to));
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto selection = collect_shape_selection(self, shapes.object);
  if (!selection) return std::unexpected(std::move(selection.error()));
  return arrange(self, "ShapeCollection.distribute", *selection, [&](core::GroupTarget& target) {
    return core::distribute_shapes(target, selection->indices, axis, *ref);
  });
}

// Wraps a contiguous run of members in a new group at the place of the
// first; the members' handles follow them into it.
PyResult<Ref> collection_group(HandleObject& self, Arg shapes) {
  auto selection = collect_shape_selection(self, shapes.object);
  if (!selection) return std::unexpected(std::move(selection.error()));
  // Must come before front() and back() are used, since both are undefined on an empty vector.
  if (selection->indices.empty()) return std::unexpected(shape_arrangement_value_error("empty group selection"));
  const std::vector<uint64_t>& indices = selection->indices;
  const uint64_t first = indices.front();
  const uint64_t count = indices.size();
  auto begun = Mutation::begin(self, kShapeCollectionHandle, "ShapeCollection.group");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  const core::PartOwnerKind owner = selection->target.owner;
  const core::IndexPath& chain = selection->target.chain;
  // Checked before the tree is loaded for editing; the resolved target itself is not kept, as the
  // parent is found again below by walking the chain.
  if (!core::resolve_group_path(m.edited(), owner, chain)) {
    return std::unexpected(shape_arrangement_value_error("missing group"));
  }
  const std::string operation = "group shapes";
  // Gives each refusal below the same core error form under the "group shapes" operation, so
  // callers see them mapped like errors from the core itself.
  auto refused = [&](std::string reason) {
    return map_core_error(core::PresentationError::shape_mutation(operation, std::move(reason)));
  };
  auto root = m.trees().tree(owner);
  if (!root) return std::unexpected(map_core_error(std::move(root.error())));
  // The depth of the whole tree is checked before the id allocation and the nesting count are run
  // over it.
  if (auto depth = pml::check_shape_tree_depth((*root)->children); !depth) {
    return std::unexpected(map_core_error(core::invalid_shape_mutation_from_xml(operation, depth.error())));
  }
  // The id is allocated from the root of the part's tree and not from the parent group, and before
  // the tree is changed. It also supplies the name: id 7 gives "Group 7".
  auto id = core::allocate_shape_id(m.edited(), owner, **root, operation);
  if (!id) return std::unexpected(map_core_error(std::move(id.error())));
  pml::GroupShape* parent = &**root;
  // Follows the chain from the root: for [2, 0] it enters child 2, then that group's child 0. An
  // index past the end and a member that is not a group both give null and are refused, and an
  // empty chain leaves the parent at the root.
  for (uint64_t index : chain) {
    pml::GroupShape* next = index < parent->children.size() ? parent->children[index].group() : nullptr;
    if (next == nullptr) return std::unexpected(refused("the collection is not a group"));
    parent = next;
  }
  // Checks the selection against the parent's current member count; the loop below indexes
  // `children` without a bounds check of its own, so this has to stay ahead of it.
  auto checked = core::check_shape_selection(operation, indices, parent->children.size());
  if (!checked) return std::unexpected(map_core_error(std::move(checked.error())));
  // Works because the indices are ascending and distinct. For 2, 3, 4 the span is 4 - 2 + 1 = 3,
  // equal to the count; for 2, 4 the span is 3 but the count is 2, so the selection has a gap and
  // is refused.
  if (indices.back() - first + 1 != count) {
    return std::unexpected(refused("group selection must be contiguous"));
  }
  // The whole selection is checked before any member is moved, so a refusal on the last one leaves
  // no half-built group.
  for (uint64_t index : indices) {
    const pml::ShapeElement& member = parent->children[index];
    if (shape_placeholder(member) != nullptr) {
      return std::unexpected(refused("shape " + std::to_string(index) +
                                     " is a placeholder, which PowerPoint does not group; remove it "
                                     "from the list"));
    }
    if (!core::shape_is_placed(member)) {
      return std::unexpected(refused("shape " + std::to_string(index) + " has no position and size of its own"));
    }
  }
  auto inner = core::selection_nesting_depth(indices, parent->children);
  if (!inner) return std::unexpected(map_core_error(std::move(inner.error())));
  // One level for the new group, one for each group above it, and the nesting already inside the
  // selection. With a chain of two groups and an inner depth of 1 this is 1 + 2 + 1 = 4. A depth
  // equal to the limit is still allowed.
  const uint64_t depth = 1 + chain.size() + *inner;
  if (depth > kMaxShapeNesting) {
    return std::unexpected(refused(xml::to_string(pml::shape_nesting_error(depth))));
  }
  const core::Presentation before = m.current();
  if (auto done = core::group_shapes_in_tree(*parent, first, count, *id, "Group " + std::to_string(*id)); !done) {
    return std::unexpected(map_core_error(std::move(done.error())));
  }
  // The new group replaces the run, so it stands at the run's first index. It is looked up after
  // the edit because changing `children` can invalidate earlier references to members.
  pml::GroupShape* made = parent->children[first].group();
  if (made == nullptr) return std::unexpected(map_core_error(core::new_group_missing_error()));
  core::fit_group_frame(*made, false);
  // The group was built through plain pointers into the tree, so the owner is marked as changed
  // explicitly.
  m.trees().mark_changed(owner);
  // Runs once the members are in the group and its frame is fitted, with the current model passed
  // alongside the edited trees as the earlier state.
  if (auto rerouted = core::reroute_attached_connectors(m.trees(), owner, m.current(), {}); !rerouted) {
    return std::unexpected(map_core_error(std::move(rerouted.error())));
  }
  // The proofs take the same `first` and `count` as the tree edit. If the two differed, handles
  // would follow the wrong members.
  auto prepared = m.prepare_in_owner_part(
      [&](const RegistryPart* part) { return group_proofs(m.ledger(), m.owner().path, first, count, part); });
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // The new group's own path is the collection's path plus the index of the run's first member:
  // grouping members 2 to 4 gives a handle ending in shape 2.
  auto path = m.owner().path.try_clone();
  if (!path || !path->try_push(SegmentKind::kShape, first)) {
    return std::unexpected(builtin_error(PyExc_MemoryError, "group path allocation failed"));
  }
  return publish_with_shape_handle(m, std::move(*prepared), *path);
}

// Dissolves a group: its members take its place, each with its own
// transform, and the handles of the members and of later siblings follow.
PyResult<Ref> shape_ungroup(HandleObject& self) {
  auto begun = Mutation::begin(self, kShapeHandle, "Shape.ungroup", AbsentOwner{nullptr, "group owner absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto segments = m.owner().path.segments();
  // Also guarantees that the index chain has a last entry, which back() and end() - 1 below depend
  // on.
  if (segments.empty() || !is_kind(segments.back(), SegmentKind::kShape)) {
    return std::unexpected(shape_arrangement_value_error("missing group path"));
  }
  auto where = part_and_chain(m.owner().path);
  if (!where) return std::unexpected(std::move(where.error()));
  // The last index names the group itself and the ones before it name its parents: a chain of [4,
  // 1] gives group index 1 and parent chain [4].
  const uint64_t group_index = where->chain.back();
  core::IndexPath parent_chain(where->chain.begin(), where->chain.end() - 1);
  // The same parent in path form, made of every segment but the last. The proofs and the result
  // handles are built on it, while the core edit uses the index chain.
  OwnerPath parent;
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    if (!parent.try_push(segments[i])) {
      return std::unexpected(builtin_error(PyExc_MemoryError, "ungroup result allocation failed"));
    }
  }
  if (auto target = core::resolve_group_path(m.edited(), where->owner, parent_chain); !target) {
    return std::unexpected(map_core_error(std::move(target.error())));
  }
  // The result is a half-open range of the places the former members now hold in the parent. A
  // range of 2 to 5 stands for members 2, 3 and 4.
  auto range = core::ungroup_shapes_core(m.edited(), where->owner, parent_chain, group_index);
  if (!range) return std::unexpected(map_core_error(std::move(range.error())));
  // The comparison keeps the unsigned subtraction from wrapping round. An empty range counts as 0
  // members, and the loop below then leaves the returned list empty.
  const uint64_t members = range->second > range->first ? range->second - range->first : 0;
  auto prepared = m.prepare_in_owner_part(
      [&](const RegistryPart* part) { return ungroup_proofs(m.ledger(), parent, group_index, members, part); });
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // The result list is completed before publishing, so a failed allocation or handle creation
  // returns an error while the ungrouping is still unpublished.
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return std::unexpected(builtin_error(PyExc_MemoryError, "ungroup result allocation failed"));
  for (uint64_t j = range->first; j < range->second; ++j) {
    auto path = parent.try_clone();
    if (!path || !path->try_push(SegmentKind::kShape, j)) {
      return std::unexpected(builtin_error(PyExc_MemoryError, "ungroup result allocation failed"));
    }
    // The handles are made for the prepared state, not the current one: they carry the revision
    // the commit will have and paths that hold only after the group is gone.
    auto identity = capture_handle_identity(capture_source(*prepared, *path), prepared->successors.front(),
                                            prepared->committed_revision(), *path);
    if (!identity) return std::unexpected(std::move(identity.error()));
    auto shape = make_instance(kShapeClass, HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
    if (!shape) return std::unexpected(std::move(shape.error()));
    if (PyList_Append(list.get(), shape->get()) < 0) return fetch_error();
  }
  // The last step that can fail. On an error the list and its new handles are dropped and never
  // reach the caller.
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return list;
}

// Removes a top-level member with the parts only it used; its handles and
// those of everything inside it go stale, later members move down.
PyResult<void> collection_remove(HandleObject& self, Arg shape) {
  // Tested on the handle's stored path, before any liveness check, so a nested collection gets
  // this error even when it is stale.
  if (has_shape_segment(self.value.identity.path)) {
    return std::unexpected(shape_arrangement_value_error("nested shape collections cannot remove or move shapes"));
  }
  auto collection = rebased_identity(self, kShapeCollectionHandle, "owner is absent");
  if (!collection) return std::unexpected(std::move(collection.error()));
  if (auto root = owner_path_root(collection->path); !root) return std::unexpected(std::move(root.error()));
  auto argument = FromPython<HandleArgument<kShapeClass>>::convert(shape.object);
  if (!argument) {
    argument.error().note_argument("shape");
    return std::unexpected(std::move(argument.error()));
  }
  if (argument->presentation() != self.value.presentation.get()) {
    return std::unexpected(shape_arrangement_value_error("shape owner is not in this presentation collection"));
  }
  auto& target = *object_cast<HandlePayload>(argument->object);
  auto identity = rebased_identity(target, kShapeHandle, "shape owner is absent");
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto segments = identity->path.segments();
  // Accepts only a two-segment path, root then shape, whose root equals the collection's. A shape
  // inside a group has at least three segments, and a shape on another slide has a different root;
  // both are refused.
  if (segments.size() != 2 || !is_kind(segments[1], SegmentKind::kShape) ||
      !(segments[0] == collection->path.segments()[0])) {
    return std::unexpected(shape_arrangement_value_error("shape owner is not in this presentation collection"));
  }
  // Fixed before the mutation begins and used by both callbacks below, so the member removed and
  // the one the proofs treat as removed are the same.
  const uint64_t position = segments[1].value;
  return run_part_mutation(
      Mutation::begin(self, kShapeCollectionHandle, "ShapeCollection.remove",
                      AbsentOwner{nullptr, "shape collection owner is absent"}),
      [&](Mutation& m) -> PyResult<void> {
        auto owner = owner_path_root(m.owner().path);
        if (!owner) return std::unexpected(std::move(owner.error()));
        // Removed from the edited copy, with the relationships and parts only
        // it used, and the copy published as it stands.
        auto done = core::remove_shape_in_working_copy(m.edited(), *owner, position);
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      },
      [&](Mutation& m, const RegistryPart* part) {
        return shape_removal_proofs(m.ledger(), m.owner().path, position, part);
      });
}

namespace {

PyResult<void> connect_end(HandleObject& self, Arg shape, Arg site_argument, core::ConnectorEnd end,
                           const char* operation) {
  // The site is converted first, so when both arguments are bad the error names `site`.
  auto site = FromPython<uint32_t>::convert(site_argument.object);
  if (!site) {
    site.error().note_argument("site");
    return std::unexpected(std::move(site.error()));
  }
  auto argument = FromPython<HandleArgument<kShapeClass>>::convert(shape.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  auto& target = *object_cast<HandlePayload>(argument->object);
  // The shared borrow of the target lasts until the function returns, covering the mutation as
  // well as the checks.
  auto target_borrow = Borrow::shared(target);
  if (!target_borrow) return std::unexpected(std::move(target_borrow.error()));
  if (argument->presentation() != self.value.presentation.get()) {
    return std::unexpected(shape_arrangement_value_error("shape belongs to another presentation"));
  }
  {
    // Checks the connector, then the target, each in a block of its own, so that each Access has
    // ended before the next one or the Mutation begins.
    auto checked = Access::begin(self, kShapeHandle);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  {
    auto checked = Access::begin(as_pyobject(&target), target.value, kShapeHandle);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  auto begun = Mutation::begin(self, kShapeHandle, operation, AbsentOwner{nullptr, "connector owner absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The target's path is built again from the model the mutation started on, not taken from the
  // handle, whose stored path may date from before other edits.
  auto to = build_owner_path(m.current(), m.ledger(), target.value.identity);
  if (!to) return std::unexpected(shape_arrangement_index_error("target owner absent"));
  auto from_root = owner_path_root(m.owner().path);
  if (!from_root) return std::unexpected(std::move(from_root.error()));
  auto to_root = owner_path_root(to->path);
  if (!to_root) return std::unexpected(std::move(to_root.error()));
  // Both type and index have to match, because an index alone does not identify a part: two owners
  // of different types can each have index 0. The shapes may sit at different group levels of the
  // same part.
  if (from_root->type != to_root->type || from_root->index != to_root->index) {
    return std::unexpected(shape_arrangement_value_error("connection target belongs to another slide"));
  }
  // The connection is recorded by the target's shape id, while the connector being edited is found
  // by its chain of indices in the edited copy.
  auto id = qualified_shape_id(m.current(), m.ledger(), *to);
  if (!id) return std::unexpected(std::move(id.error()));
  auto done = core::connect_connector_core(m.edited(), *from_root, path_shape_indices(m.owner().path),
                                           end, *id, *site);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  // Connecting an end to the site it already uses can leave the tree equal; the call then succeeds
  // without a commit.
  if (owner_trees_equal(m.current(), m.edited(), *from_root)) return {};
  return m.commit_unchanged();
}

}  // namespace

PyResult<void> shape_begin_connect(HandleObject& self, Arg shape, Arg site) {
  return connect_end(self, shape, site, core::ConnectorEnd::kBegin, "Shape.begin_connect");
}
PyResult<void> shape_end_connect(HandleObject& self, Arg shape, Arg site) {
  return connect_end(self, shape, site, core::ConnectorEnd::kEnd, "Shape.end_connect");
}

}  // namespace quarn::py
