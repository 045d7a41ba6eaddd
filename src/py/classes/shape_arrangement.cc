// The methods of ShapeCollection and Shape that rearrange members: remove
// and gluing a connector's ends. Each is one owner transaction over a core
// edit; the survival proofs say which handles follow which member.
#include "py/classes/shape_arrangement.hh"

#include <algorithm>

#include "core/connectors.hh"
#include "core/shape_insert.hh"
#include "core/shape_remove.hh"
#include "pml/shape_id.hh"
#include "pml/shape_reading.hh"
#include "py/classes/shape_adding.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

PyError value_error(const char* message) { return builtin_error(PyExc_ValueError, message); }
PyError index_error(const char* message) { return builtin_error(PyExc_IndexError, message); }

bool has_shape_segment(const OwnerPath& path) {
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kShape)) return true;
  }
  return false;
}

}  // namespace

// Removes a top-level member with the parts only it used; its handles and
// those of everything inside it go stale, later members move down.
PyResult<void> collection_remove(HandleObject& self, Arg shape) {
  if (has_shape_segment(self.value.identity.path)) {
    return std::unexpected(value_error("nested shape collections cannot remove or move shapes"));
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
    return std::unexpected(value_error("shape owner is not in this presentation collection"));
  }
  auto& target = *object_cast<HandlePayload>(argument->object);
  auto identity = rebased_identity(target, kShapeHandle, "shape owner is absent");
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto segments = identity->path.segments();
  if (segments.size() != 2 || !is_kind(segments[1], SegmentKind::kShape) ||
      !(segments[0] == collection->path.segments()[0])) {
    return std::unexpected(value_error("shape owner is not in this presentation collection"));
  }
  const uint64_t position = segments[1].value;
  return run_mutation(
      Mutation::begin(self, kShapeCollectionHandle, "ShapeCollection.remove",
                      AbsentOwner{nullptr, "shape collection owner is absent"}),
      [&](Mutation& m) -> PyResult<void> {
        auto owner = owner_path_root(m.owner().path);
        if (!owner) return std::unexpected(std::move(owner.error()));
        auto done = core::remove_shape_core(m.edited(), *owner, position);
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      },
      [&](Mutation& m) { return shape_removal_proofs(m.ledger(), m.owner().path, position); });
}

namespace {

PyResult<void> connect_end(HandleObject& self, Arg shape, Arg site_argument, core::ConnectorEnd end,
                           const char* operation) {
  auto site = FromPython<uint32_t>::convert(site_argument.object);
  if (!site) {
    site.error().note_argument("site");
    return std::unexpected(std::move(site.error()));
  }
  auto argument = FromPython<HandleArgument<kShapeClass>>::convert(shape.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  auto& target = *object_cast<HandlePayload>(argument->object);
  auto target_borrow = Borrow::shared(target);
  if (!target_borrow) return std::unexpected(std::move(target_borrow.error()));
  if (argument->presentation() != self.value.presentation.get()) {
    return std::unexpected(value_error("shape belongs to another presentation"));
  }
  {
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
  auto to = build_owner_path(m.current(), m.ledger(), target.value.identity);
  if (!to) return std::unexpected(index_error("target owner absent"));
  auto from_root = owner_path_root(m.owner().path);
  if (!from_root) return std::unexpected(std::move(from_root.error()));
  auto to_root = owner_path_root(to->path);
  if (!to_root) return std::unexpected(std::move(to_root.error()));
  if (from_root->type != to_root->type || from_root->index != to_root->index) {
    return std::unexpected(value_error("connection target belongs to another slide"));
  }
  auto id = qualified_shape_id(m.current(), m.ledger(), *to);
  if (!id) return std::unexpected(std::move(id.error()));
  auto done = core::connect_connector_core(m.edited(), *from_root, path_shape_indices(m.owner().path),
                                           end, *id, *site);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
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
