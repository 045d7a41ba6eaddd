// The shapes of one level of a shape tree (a slide's, layout's or master's
// tree, or a group's children), their iterator and the placeholder lookup.
// Nothing here caches members: every call counts and resolves against the
// current model.
#include "core/slide_order.hh"
#include "py/classes/shape_adding.hh"
#include "py/classes/shape_arrangement.hh"
#include "py/classes/shape_support.hh"
#include "py/classes/shape_members.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// Presents one level of a shape tree to Python as a sequence with iteration, a title lookup,
// placeholder lookup by idx and reordering. Each call opens an Access, rebuilds the owner's path
// against the current model and reads the member count or list through it, then makes handles from
// the rebased owner and an index. The iterator keeps only an identity and a position between steps
// and repeats the same checks each time. Moving a member runs as a mutation whose proofs use the
// same two positions as the edit. The tables at the end bind these functions, and those for adding
// and arranging shapes, to the Python classes.
struct LiveMembers {
  uint64_t count = 0;
  HandleIdentity owner;  // the collection's rebased identity
};

// The collection check with the member count: the liveness check under
// `kind`, `absent` when the owner is gone, a part owner at the root.
PyResult<LiveMembers> live_members(const Access& access, const HandleIdentity* owner,
                                   const char* absent) {
  // A null owner means the path could not be rebuilt, and the caller's own message is reported as
  // an IndexError.
  if (owner == nullptr) return std::unexpected(builtin_error(PyExc_IndexError, absent));
  // Only the check matters here; the root itself is not kept.
  if (auto root = owner_path_root(owner->path); !root) {
    return std::unexpected(std::move(root.error()));
  }
  // The owner passed in may belong to the Access, which callers such as collection_members end
  // before they use the result, so the path is copied.
  auto copy = owner->try_clone();
  if (!copy) {
    return std::unexpected(builtin_error(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  return LiveMembers{members_at(access.model(), owner->path), std::move(*copy)};
}

// The Access ends when this returns. The count and owner are then a snapshot, and callers go on to
// make handles without holding it.
PyResult<LiveMembers> collection_members(HandleObject& self) {
  auto access = Access::begin(self, kShapeCollectionHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  return live_members(*access, access->owner(), "owner is absent");
}

PyObject* shape_collection_presentation_of(HandleObject& self) { return self.value.presentation.get(); }

PyResult<uint64_t> collection_len(HandleObject& self) {
  auto live = collection_members(self);
  if (!live) return std::unexpected(std::move(live.error()));
  // Python lengths are Py_ssize_t, so a larger count is reported as an error rather than being
  // cast to a negative length.
  if (live->count > uint64_t(PY_SSIZE_T_MAX)) {
    return std::unexpected(builtin_error(PyExc_OverflowError, "cannot fit 'int' into an index-sized integer"));
  }
  return live->count;
}

PyResult<Ref> collection_getitem(HandleObject& self, Arg key) {
  // The key is read before the members are counted. Reading it may run Python code such as
  // `__index__`, and a count taken earlier could be out of date by the time it is used.
  SubscriptKey read = read_subscript_key(key.object);
  auto live = collection_members(self);
  if (!live) return std::unexpected(std::move(live.error()));
  PyObject* presentation = shape_collection_presentation_of(self);
  auto not_an_index = [] {
    return builtin_error(PyExc_TypeError, "shape indices must be integers or slices");
  };
  // Two layers are tested: the outer one says whether the key was index-like at all, the inner one
  // whether reading it worked. A failed index read becomes the general TypeError, while a failed
  // slice read below keeps its own error.
  if (read.index) {
    if (!*read.index) return std::unexpected(not_an_index());
    auto index = normalize_index(**read.index, int64_t(live->count), "shape");
    if (!index) return std::unexpected(std::move(index.error()));
    return member_handle(presentation, live->owner, uint64_t(*index));
  }
  if (!read.slice) return std::unexpected(not_an_index());
  if (!*read.slice) return std::unexpected(std::move(read.slice->error()));
  // The whole slice uses one count and one owner, so its handles all refer to the same state of
  // the collection.
  return slice_to_list(**read.slice, live->count,
                       [&](uint64_t at) { return member_handle(presentation, live->owner, at); });
}

PyResult<Ref> shape_collection_collection_iter(HandleObject& self) {
  // The count is not used. The call makes `iter()` on a stale collection fail at once instead of
  // at the first step.
  auto live = collection_members(self);
  if (!live) return std::unexpected(std::move(live.error()));
  // Copies the handle's stored identity, not the rebased owner, because the iterator rebuilds the
  // path from it at each step.
  auto identity = self.value.identity.try_clone();
  if (!identity) {
    return std::unexpected(builtin_error(PyExc_MemoryError, "captured owner scopes allocation failed"));
  }
  IteratorPayload payload;
  payload.identity = std::move(*identity);
  payload.presentation = self.value.presentation.clone();
  return make_instance(kPyShapeIteratorClass, std::move(payload));
}

bool is_title_placeholder(const pml::ShapeElement& shape) {
  const pml::PlaceholderRef* ph = shape_placeholder(shape);
  // A placeholder that gives no type is not taken for a title.
  if (ph == nullptr || !ph->ph_type) return false;
  auto kind = ph->ph_type->kind;
  return kind == pml::PlaceholderKind::Title || kind == pml::PlaceholderKind::CenteredTitle;
}

// The first member that is a title or centred-title placeholder.
PyResult<std::optional<Ref>> collection_title(HandleObject& self) {
  std::optional<uint64_t> found;
  // Declared outside the block so that the owner outlives the Access; the handle is made after the
  // Access has ended.
  HandleIdentity owner;
  {
    auto access = Access::begin(self, kShapeCollectionHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    auto live = live_members(*access, access->owner(), "owner is absent");
    if (!live) return std::unexpected(std::move(live.error()));
    // `keep` can hold shared ownership of the group that `members` points into, so it has to live
    // as long as the loop does.
    std::shared_ptr<const pml::GroupShape> keep;
    const auto* members = member_list(access->model(), live->owner.path, keep);
    // A null member list is treated like an empty one: the loop does not run and the property is
    // None.
    for (uint64_t i = 0; members != nullptr && i < members->size(); ++i) {
      if (is_title_placeholder((*members)[i])) {
        found = i;
        break;
      }
    }
    owner = std::move(live->owner);
  }
  if (!found) return std::optional<Ref>();
  auto shape = member_handle(shape_collection_presentation_of(self), owner, *found);
  if (!shape) return std::unexpected(std::move(shape.error()));
  return std::optional<Ref>(std::move(*shape));
}

// Checks that the collection is live, then wraps a copy of its identity in a second handle class.
// No placeholder is searched for until the result is subscripted, so it reflects later edits.
PyResult<Ref> collection_placeholders(HandleObject& self) {
  auto live = collection_members(self);
  if (!live) return std::unexpected(std::move(live.error()));
  auto identity = self.value.identity.try_clone();
  if (!identity) {
    return std::unexpected(builtin_error(PyExc_MemoryError, "captured owner scopes allocation failed"));
  }
  return make_instance(kPlaceholderCollectionClass,
                       HandlePayload{std::move(*identity), self.value.presentation.clone()});
}

// The collection's length is read again at every step, so members added
// behind the position are visited and an edit that retired the collection
// ends the walk with StaleElementError.
PyResult<std::optional<Ref>> shape_collection_iterator_next(IteratorObject& self) {
  // The borrow is exclusive because a step changes `position`; it is held until the item has been
  // made.
  auto held = Borrow::exclusive(self);
  if (!held) return std::unexpected(std::move(held.error()));
  IteratorPayload& payload = self.value;
  PyObject* presentation = payload.presentation.get();
  LiveMembers live;
  {
    auto access = Access::begin(presentation);
    if (!access) return std::unexpected(std::move(access.error()));
    // The iterator is opened through its presentation rather than as a collection handle, so the
    // collection's staleness check is made by hand, with the collection's own kind and suffix for
    // the error.
    if (auto stale = handle_error_for(presentation, access->ledger(), payload,
                                      kShapeCollectionHandle.kind, kShapeCollectionHandle.suffix)) {
      return std::unexpected(std::move(*stale));
    }
    auto owner = build_owner_path(access->model(), access->ledger(), payload.identity);
    // A path that cannot be rebuilt is passed as null, which live_members turns into the "owner is
    // absent" error.
    auto members = live_members(*access, owner ? &*owner : nullptr, "owner is absent");
    if (!members) return std::unexpected(std::move(members.error()));
    live = std::move(*members);
  }
  // The position stays where it is at the end. If 3 members have been visited and a fourth is then
  // added, another call to `next` finds 3 < 4 and returns the new one.
  if (payload.position >= live.count) return std::optional<Ref>();
  // The position is an index, not a member. If members 0 and 1 have been returned and member 0 is
  // then removed, the next step reads index 2, which was index 3 before, and the old member 2 is
  // passed over.
  const uint64_t at = payload.position++;
  auto item = member_handle(presentation, live.owner, at);
  if (!item) return std::unexpected(std::move(item.error()));
  return std::optional<Ref>(std::move(*item));
}

// Looks among the collection's own members (a group's children for a
// group's collection) and answers with the member it matched.
PyResult<Ref> placeholder_item(HandleObject& self, Arg key) {
  // The key is the placeholder's idx, not its position: 10 can be a valid key in a collection of
  // three members. It must fit an unsigned 32-bit integer, so negative keys fail in the
  // conversion.
  auto idx = FromPython<uint32_t>::convert(key.object);
  if (!idx) {
    idx.error().note_argument("placeholder_idx");
    return std::unexpected(std::move(idx.error()));
  }
  std::optional<uint64_t> found;
  HandleIdentity owner;
  {
    auto access = Access::begin(self, kPlaceholderCollectionHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    auto live = live_members(*access, access->owner(), "shape owner is absent");
    if (!live) return std::unexpected(std::move(live.error()));
    std::shared_ptr<const pml::GroupShape> keep;
    const auto* members = member_list(access->model(), live->owner.path, keep);
    for (uint64_t i = 0; members != nullptr && i < members->size(); ++i) {
      const pml::PlaceholderRef* ph = shape_placeholder((*members)[i]);
      // A placeholder without an idx counts as idx 0, so key 0 finds it. When several members
      // share an idx, the first in member order is returned.
      if (ph != nullptr && ph->idx.value_or(0) == *idx) {
        found = i;
        break;
      }
    }
    owner = std::move(live->owner);
  }
  // Raised after the Access has ended, for an idx no member has as well as for an empty
  // collection.
  if (!found) return std::unexpected(builtin_error(PyExc_IndexError, "placeholder index out of range"));
  return member_handle(self.value.presentation.get(), owner, *found);
}

bool shape_collection_has_shape_segment(const OwnerPath& path) {
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kShape)) return true;
  }
  return false;
}

// Changes the z-order of one top-level member: the member at `from_` ends
// at `to`, the ones between shift towards the place it left, and every
// handle follows its member.
PyResult<void> collection_move(HandleObject& self, int64_t from, int64_t to) {
  // Checked on the stored path before the count is read: a collection inside a group is refused
  // whatever the two positions are.
  if (shape_collection_has_shape_segment(self.value.identity.path)) {
    return std::unexpected(
        builtin_error(PyExc_ValueError, "nested shape collections cannot remove or move shapes"));
  }
  auto live = collection_members(self);
  if (!live) return std::unexpected(std::move(live.error()));
  // Both positions are normalised against the same count, which holds because a move neither adds
  // nor removes a member.
  auto source = normalize_index(from, int64_t(live->count), "shape");
  if (!source) return std::unexpected(std::move(source.error()));
  auto target = normalize_index(to, int64_t(live->count), "shape");
  if (!target) return std::unexpected(std::move(target.error()));
  // Compared after normalising, so the same place counts as no move; the call then succeeds
  // without beginning a mutation.
  if (*source == *target) return {};
  return run_part_mutation(
      Mutation::begin(self, kShapeCollectionHandle, "ShapeCollection.move",
                      AbsentOwner{nullptr, "shape collection owner is absent"}),
      [&](Mutation& m) -> PyResult<void> {
        auto owner = owner_path_root(m.owner().path);
        if (!owner) return std::unexpected(std::move(owner.error()));
        // `target` is the member's final index, counted after it has been taken out. Moving 1 to 3
        // in A B C D E gives A C D B E.
        auto done = core::move_shape_in_tree(m.edited(), *owner, uint64_t(*source), uint64_t(*target));
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      },
      [&](Mutation& m, const RegistryPart* part) {
        // Given the same pair of positions as the edit, so that paths shift the same way: for a
        // move from 1 to 3, the handle of member 1 goes to 3, 2 to 1 and 3 to 2, and the others
        // stay.
        return shape_move_proofs(m.ledger(), m.owner().path, uint64_t(*source), uint64_t(*target), part);
      });
}

}  // namespace

// Ties Python names and signatures to the functions above and to the adding and arranging ones.
// The signature strings carry the defaults and the keyword-only marker, so they have to agree with
// the parameters of the bound functions.
constexpr Member kShapeCollectionMembers[] = {
    len_slot<&collection_len>(),
    subscript_slot<&collection_getitem>(),
    iter_slot<&shape_collection_collection_iter>(),
    prop<&collection_title>("title", "The first title or centred-title placeholder, or None."),
    prop<&collection_placeholders>("placeholders"),
    method<&collection_move, "move(from_, to)">(
        "Moves the member at `from_` so that it stands at `to` in z-order (later\n"
        "members draw on top); handles follow their members."),
    method<&add_shape, "add_shape(shape_type, left, top, width, height)">(
        "Adds a preset auto shape with the theme's default style at the end of\n"
        "the collection and returns it. `shape_type` is a preset name or an\n"
        "MSO_SHAPE value; lengths are EMU."),
    method<&add_textbox, "add_textbox(left, top, width, height)">(
        "Adds a text box (a rectangle without fill or style) and returns it."),
    method<&add_connector, "add_connector(connector_type, begin_x, begin_y, end_x, end_y)">(
        "Adds a straight (1), elbow (2) or curved (3) connector between two\n"
        "points, attached to nothing, and returns it."),
    method<&collection_align, "align(shapes, alignment, reference=None, *, relative_to=None)">(
        "Lines up the frames of `shapes` (\"left\", \"center\", \"right\", \"top\",\n"
        "\"middle\", \"bottom\") against their union or the slide."),
    method<&collection_distribute,
           "distribute(shapes, direction, reference=None, *, relative_to=None)">(
        "Spaces `shapes` evenly (\"horizontal\" or \"vertical\") within their union\n"
        "or the slide."),
    method<&collection_group, "group(shapes)">(
        "Wraps a contiguous run of members in a new group at the place of the\n"
        "first and returns it; their handles follow them into it."),
    method<&collection_remove, "remove(shape)">(
        "Removes a top-level member with the parts only it used; connectors\n"
        "glued to it keep their geometry and lose that glue."),
    method<&add_picture, "add_picture(image_file, left, top, width=None, height=None)">(
        "Adds a picture of the image (bytes, a binary reader or a path) and\n"
        "returns it; a side left out follows from the image's pixel size."),
    method<&add_table, "add_table(rows, cols, left, top, width, height)">(
        "Adds a graphic frame holding an empty table of `rows` x `cols` cells\n"
        "spread evenly over the frame, and returns it."),
    method<&add_group_shape, "add_group_shape()">(
        "Adds an empty group and returns it; fill it through its `shapes`."),
    method<&shape_collection_add_chart, "add_chart(chart_type, left, top, width, height, chart_data)">(
        "Adds a chart frame with its chart part and embedded workbook; returns the new Shape."),
    method<&shape_collection_add_movie,
           "add_movie(movie_file, left, top, width, height, poster_frame_image=None, mime_type=None)">(
        "Adds a movie or sound (audio/* types) picture to a slide's own shapes,\n"
        "played on click, and returns it."),
};

// Offers lookup by idx only; no length or iterator slot is listed here.
constexpr Member kPlaceholderCollectionMembers[] = {
    subscript_slot<&placeholder_item>(),
};

// A step has no other entry point, so each one passes through the borrow and staleness checks of
// the bound function.
constexpr Member kPyShapeIteratorMembers[] = {
    next_slot<&shape_collection_iterator_next>(),
};

// constinit requires constant initialisation, so the class definitions are ready before any
// dynamic initialiser runs, in whatever order the files are linked.
constinit ClassDef kShapeCollectionClass =
    handle_class("ShapeCollection", nullptr, kShapeCollectionMembers);
constinit ClassDef kPlaceholderCollectionClass =
    handle_class("PlaceholderCollection", nullptr, kPlaceholderCollectionMembers);
// Built over IteratorPayload instead of a plain handle, since an iterator has to keep its position
// as well as the collection's identity.
constinit ClassDef kPyShapeIteratorClass =
    iterator_class<IteratorPayload>("PyShapeIterator", kPyShapeIteratorMembers);

}  // namespace quarn::py
