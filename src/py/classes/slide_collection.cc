// The slide list of a presentation, its iterator, and the getters of
// Presentation that lead to the slide, layout and master lists.
#include "core/build.hh"
#include "core/slide_add.hh"
#include "core/slide_order.hh"
#include "core/slide_remove.hh"
#include "py/classes/deck_members.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

uint64_t slide_count(const core::Presentation& model) { return model.slides.size(); }
constexpr CollectionKind kSlides{{"slide collection", ".slides"}, &slide_count, "slide",
                                 &new_slide_handle};

PyResult<Ref> collection_iter(HandleObject& self) {
  return new_iterator(kPySlideIteratorClass, self, kSlides);
}

// The slide id list is the collection's own business.
PyResult<Ref> slide_id_list(HandleObject& self) {
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  return std::unexpected(PyError::builtin(
      PyExc_NotImplementedError,
      "use prs.slides.remove(slide) to delete a slide and prs.slides.move(old_index, new_index) "
      "to reorder"));
}

PyObject* presentation_of(HandleObject& self) { return self.value.presentation.get(); }

// The argument's layout index, after the collection's own check.
PyResult<uint64_t> argument_layout(HandleObject& self, Arg layout) {
  auto argument = FromPython<LayoutArgument>::convert(layout.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  if (argument->presentation() != presentation_of(self)) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "layout belongs to a different presentation"));
  }
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  return current_layout_index(argument->object, argument->handle());
}

// The argument's slide index, after the collection's own check.
PyResult<uint64_t> argument_slide(HandleObject& self, Arg slide) {
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  auto argument = FromPython<SlideArgument>::convert(slide.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  if (argument->presentation() != presentation_of(self)) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "slide is not in this collection"));
  }
  return current_slide_index(argument->object, argument->handle());
}

// Publishes the slide-list edit `m` carries with `proofs`, renewing the
// slide inventory; with `returned`, the Slide at that index of the new
// list, captured against what the publication installs.
PyResult<Ref> publish_slide_list_edit(Mutation& m, PyResult<ProofList> proofs,
                                      std::optional<uint64_t> returned) {
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  auto prepared = m.prepare(*proofs, {.slides = true});
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  std::optional<Ref> handle;
  if (returned) {
    OwnerPath path;
    if (!path.try_push(SegmentKind::kSlide, *returned)) {
      return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
    }
    auto identity = capture_handle_identity(capture_source(*prepared), prepared->slide_inventory_scope,
                                            prepared->committed_revision(), path);
    if (!identity) return std::unexpected(std::move(identity.error()));
    auto made = make_instance(kSlideClass, HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
    if (!made) return std::unexpected(std::move(made.error()));
    handle = std::move(*made);
  }
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  if (handle) return std::move(*handle);
  return Ref::borrow(Py_None);
}

PyResult<Ref> add_slide(HandleObject& self, Arg layout) {
  auto index = argument_layout(self, layout);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(presentation_of(self), "SlideCollection.add_slide");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  const uint64_t position = m.current().slides.size();
  auto added = core::add_slide_at(m.edited(), *index, position);
  if (!added) return std::unexpected(map_core_error(std::move(added.error())));
  // The new slide is last: every owner keeps its place.
  return publish_slide_list_edit(m, collect_owner_proofs(m.ledger()), position);
}

PyResult<Ref> add_slide_at(HandleObject& self, Arg layout, uint64_t position) {
  auto index = argument_layout(self, layout);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(presentation_of(self), "SlideCollection.add_slide_at");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto added = core::add_slide_at(m.edited(), *index, position);
  if (!added) return std::unexpected(map_core_error(std::move(added.error())));
  return publish_slide_list_edit(
      m, slide_inventory_proofs(m.ledger(), {SlideListChange::Kind::kInsert, *added}), *added);
}

PyResult<void> remove_slide(HandleObject& self, Arg slide) {
  auto index = argument_slide(self, slide);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(presentation_of(self), "SlideCollection.remove");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (auto removed = core::remove_slide(m.edited(), *index); !removed) {
    return std::unexpected(map_core_error(std::move(removed.error())));
  }
  auto done = publish_slide_list_edit(
      m, slide_inventory_proofs(m.ledger(), {SlideListChange::Kind::kRemove, *index}), std::nullopt);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

PyResult<void> move_slide(HandleObject& self, int64_t from, int64_t to) {
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  auto source = normalize_index(from, int64_t(*count), "slide");
  if (!source) return std::unexpected(std::move(source.error()));
  auto target = normalize_index(to, int64_t(*count), "slide");
  if (!target) return std::unexpected(std::move(target.error()));
  if (*source == *target) return {};
  auto begun = Mutation::begin(presentation_of(self), "SlideCollection.move");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  core::Presentation staged = m.current();
  if (auto moved = core::move_slide_entry(staged, *source, *target); !moved) {
    return std::unexpected(map_core_error(std::move(moved.error())));
  }
  if (auto committed = core::commit_staged_edit(m.edited(), std::move(staged)); !committed) {
    return std::unexpected(map_core_error(std::move(committed.error())));
  }
  auto done = publish_slide_list_edit(
      m,
      slide_inventory_proofs(m.ledger(),
                             {SlideListChange::Kind::kMove, uint64_t(*source), 1, uint64_t(*target)}),
      std::nullopt);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

constexpr Member kSlideCollectionMembers[] = {
    len_slot<&collection_length<kSlides>>(),
    subscript_slot<&collection_subscript<kSlides>>(),
    iter_slot<&collection_iter>(),
    prop<&slide_id_list>("_sldIdLst"),
    method<&add_slide, "add_slide(layout)">(nullptr),
    method<&add_slide_at, "add_slide_at(layout, position)">(nullptr),
    method<&remove_slide, "remove(slide)">(nullptr),
    method<&move_slide, "move(from_, to)">(nullptr),
};

constexpr Member kSlideIteratorMembers[] = {
    next_slot<&collection_next<kSlides>>(),
};

}  // namespace

PyResult<Ref> presentation_slides(Object<DocumentState>& self) {
  return collection_handle(kSlideCollectionClass, as_pyobject(&self),
                           &DocumentLedger::slide_inventory_scope);
}

PyResult<Ref> presentation_slide_layouts(Object<DocumentState>& self) {
  return collection_handle(kSlideLayoutCollectionClass, as_pyobject(&self),
                           &DocumentLedger::layout_inventory_scope);
}

PyResult<Ref> presentation_slide_masters(Object<DocumentState>& self) {
  return collection_handle(kSlideMasterCollectionClass, as_pyobject(&self),
                           &DocumentLedger::master_inventory_scope);
}

PyResult<Ref> presentation_slide_master(Object<DocumentState>& self) {
  return new_slide_master_handle(as_pyobject(&self), 0);
}

constinit ClassDef kSlideCollectionClass =
    handle_class("SlideCollection", nullptr, kSlideCollectionMembers);
constinit ClassDef kPySlideIteratorClass =
    iterator_class<IteratorPayload>("PySlideIterator", kSlideIteratorMembers);

}  // namespace quarn::py
