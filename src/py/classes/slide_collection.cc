// The slide list of a presentation, its iterator, and the getters of
// Presentation that lead to the slide, layout and master lists.
#include <new>

#include "core/build.hh"
#include "core/import_sections.hh"
#include "core/slide_add.hh"
#include "core/slide_copy.hh"
#include "core/slide_import.hh"
#include "core/part_owners.hh"
#include "core/slide_order.hh"
#include "core/slide_remove.hh"
#include "py/classes/deck_members.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

// Reads whichever record it is given; through `kSlides` it supplies the length that the collection
// templates work with.
uint64_t slide_count(const core::Presentation& model) { return model.slides.size(); }
// One description of the slide list: its handle kind, its count, the noun for messages and the
// maker of an item. It is constexpr because the length, subscript and next templates below take it
// as a template argument.
constexpr CollectionKind kSlides{{"slide collection", ".slides"}, &slide_count, "slide",
                                 &new_slide_handle};

PyResult<Ref> slide_collection_collection_iter(HandleObject& self) {
  return new_iterator(kPySlideIteratorClass, self, kSlides);
}

// The slide id list is the collection's own business.
PyResult<Ref> slide_id_list(HandleObject& self) {
  // The count itself is unused. The call is made for its check, so a collection that is no longer
  // live reports that first; a live one gets the advice below as NotImplementedError.
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  return std::unexpected(PyError::builtin(
      PyExc_NotImplementedError,
      "use prs.slides.remove(slide) to delete a slide and prs.slides.move(old_index, new_index) "
      "to reorder"));
}

PyObject* slide_collection_presentation_of(HandleObject& self) { return self.value.presentation.get(); }

// The argument's layout index, after the collection's own check.
PyResult<uint64_t> slide_collection_argument_layout(HandleObject& self, Arg layout) {
  // Errors come in a fixed order: a value that is no layout, a layout of another presentation, the
  // collection's own state, and last the layout's state.
  auto argument = FromPython<LayoutArgument>::convert(layout.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  // Object identity decides. The result is a bare index, which would pick an unrelated layout if
  // it came from another presentation.
  if (argument->presentation() != slide_collection_presentation_of(self)) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "layout belongs to a different presentation"));
  }
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  return current_layout_index(argument->object, argument->handle());
}

// The argument's slide index, after the collection's own check.
PyResult<uint64_t> argument_slide(HandleObject& self, Arg slide) {
  // Called for its check, not its value. Unlike the layout helper above, the collection is tested
  // before the argument is even converted.
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  auto argument = FromPython<SlideArgument>::convert(slide.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  // Must precede the index lookup: a slide of another presentation may well have a valid index
  // there, and that index would then remove or copy the wrong slide here.
  if (argument->presentation() != slide_collection_presentation_of(self)) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "slide is not in this collection"));
  }
  return current_slide_index(argument->object, argument->handle());
}

// Publishes the slide-list edit `m` carries with `proofs`, renewing the
// slide inventory; with `returned`, the Slide at that index of the new
// list, captured against what the publication installs.
PyResult<Ref> publish_slide_list_edit(Mutation& m, SlideListChange change,
                                      std::optional<uint64_t> returned) {
  // The order is prepare, build the handle, publish. The handle needs the revision and scope the
  // prepared state will have, and building it can fail; done before `publish`, such a failure
  // leaves nothing published.
  auto prepared = m.prepare_slide_list(change);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  std::optional<Ref> handle;
  if (returned) {
    OwnerPath path;
    // Growing the path can fail to allocate, which is returned as MemoryError instead of being
    // thrown.
    if (!path.try_push(SegmentKind::kSlide, *returned)) {
      return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
    }
    // Captured against `prepared`, not the current state, which doesn't yet have the slide list
    // this edit makes.
    auto identity = capture_handle_identity(capture_source(*prepared, path), prepared->slide_inventory_scope,
                                            prepared->committed_revision(), path);
    if (!identity) return std::unexpected(std::move(identity.error()));
    auto made = make_instance(kSlideClass, HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
    if (!made) return std::unexpected(std::move(made.error()));
    handle = std::move(*made);
  }
  // Consumes `prepared`, so everything read from it has to be read above.
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  if (handle) return std::move(*handle);
  // Without a requested index the result is None, which the callers for remove and move discard.
  return Ref::borrow(Py_None);
}

PyResult<Ref> add_slide(HandleObject& self, Arg layout) {
  // The layout is resolved before the mutation begins, so a bad argument is reported without
  // starting an edit.
  auto index = slide_collection_argument_layout(self, layout);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(slide_collection_presentation_of(self), "SlideCollection.add_slide");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The count before the insertion is the index of the new last slide: with four slides it is 4.
  const uint64_t position = m.current().slides.size();
  auto added = core::add_slide_at(m.edited(), *index, position);
  if (!added) return std::unexpected(map_core_error(std::move(added.error())));
  // The new slide is last: every owner keeps its place.
  return publish_slide_list_edit(m, {SlideListChange::Kind::kInsert, position}, position);
}

PyResult<Ref> add_slide_at(HandleObject& self, Arg layout, uint64_t position) {
  auto index = slide_collection_argument_layout(self, layout);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(slide_collection_presentation_of(self), "SlideCollection.add_slide_at");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto added = core::add_slide_at(m.edited(), *index, position);
  if (!added) return std::unexpected(map_core_error(std::move(added.error())));
  // Publishes the index the core call returned rather than the requested position, so the handle
  // and the change record name the place actually used.
  return publish_slide_list_edit(m, {SlideListChange::Kind::kInsert, *added}, *added);
}

PyResult<Ref> duplicate_slide(HandleObject& self, Arg slide) {
  auto index = argument_slide(self, slide);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(slide_collection_presentation_of(self), "SlideCollection.duplicate");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto copied = core::duplicate_slide(m.edited(), *index);
  if (!copied) return std::unexpected(map_core_error(std::move(copied.error())));
  // The returned index is that of the copy, so the result is a handle to the new slide and not to
  // the one passed in.
  return publish_slide_list_edit(m, {SlideListChange::Kind::kInsert, *copied}, *copied);
}

// The import options every member shares, after conversion: the layout
// (of this presentation), and the insertion position (negative from the
// end, the slide count appends).
struct ImportOptions {
  std::optional<uint64_t> layout;
  // `import_options` overwrites this with the slide count, so leaving the index out appends.
  uint64_t position = 0;
  bool keep_source_formatting = false;
};

PyResult<bool> optional_flag(Arg value, const char* name) {
  // Only an omitted argument means false. An explicit None is handed to the bool conversion,
  // unlike in `optional_int`, where None counts as omitted.
  if (!value.given()) return false;
  auto flag = FromPython<bool>::convert(value.object);
  if (!flag) {
    flag.error().note_argument(name);
    return std::unexpected(std::move(flag.error()));
  }
  return *flag;
}

PyResult<std::optional<int64_t>> optional_int(Arg value, const char* name) {
  // Omitted and None both give an empty optional, so callers can tell them from an explicit 0.
  if (!value.given() || value.object == Py_None) return std::optional<int64_t>();
  auto number = FromPython<int64_t>::convert(value.object);
  if (!number) {
    number.error().note_argument(name);
    return std::unexpected(std::move(number.error()));
  }
  return std::optional<int64_t>(*number);
}

PyResult<ImportOptions> import_options(HandleObject& self, Arg layout, std::optional<int64_t> index,
                                       bool keep_source_formatting) {
  ImportOptions options;
  options.keep_source_formatting = keep_source_formatting;
  const bool has_layout = layout.given() && layout.object != Py_None;
  // The argument is converted and its presentation checked now, but its index is resolved only
  // after the collection's own check below. That fixes which error is reported when several things
  // are wrong.
  std::optional<LayoutArgument> layout_argument;
  if (has_layout) {
    auto argument = FromPython<LayoutArgument>::convert(layout.object);
    if (!argument) return std::unexpected(std::move(argument.error()));
    if (argument->presentation() != slide_collection_presentation_of(self)) {
      return std::unexpected(PyError::builtin(PyExc_ValueError, "layout is not a layout of this presentation"));
    }
    layout_argument = *argument;
  }
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  if (layout_argument) {
    auto current = current_layout_index(layout_argument->object, layout_argument->handle());
    if (!current) return std::unexpected(std::move(current.error()));
    options.layout = *current;
  }
  options.position = *count;
  if (index) {
    // A negative index counts from the end. With five slides, -1 becomes 4 and inserts before the
    // last slide, -5 becomes 0, and -6 becomes -1 and raises. Since 5 itself is allowed and
    // appends, the upper test is `>` and not `>=`; 6 raises.
    int64_t position = *index < 0 ? *index + int64_t(*count) : *index;
    if (position < 0 || uint64_t(position) > *count) {
      return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
    }
    options.position = uint64_t(position);
  }
  return options;
}

// A copy of a presentation's whole record, taken under a shared borrow.
PyResult<core::Presentation> slide_collection_snapshot_of(PyObject* presentation) {
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  // Returning by value copies the record, and the access ends with the function. An import from
  // the same presentation therefore reads a fixed copy while the mutation edits the live
  // document's clone.
  return access->model();
}

struct ImportOutcome {
  Ref slides;       // tuple of the new Slide objects
  Ref diagnostics;  // tuple of str
  // Equals the length of `slides`; zero means nothing was published.
  size_t count = 0;
};

// The memo `slot` holds, made on first use; none without room for it (the
// import then carries for itself).
core::BakedMasterMemo* memo_in(std::unique_ptr<core::BakedMasterMemo>& slot) {
  // The nothrow form leaves the slot null when memory is short, so the import goes on without a
  // memo and a later call tries again.
  if (!slot) slot.reset(new (std::nothrow) core::BakedMasterMemo());
  return slot.get();
}

// Runs an import request as one edit and publishes it under `operation`
// when it made slides; existing slides at or after the insertion move on.
// `source` is the Presentation the slides come from.
PyResult<ImportOutcome> run_import(HandleObject& self, PyObject* source, const char* operation,
                                   core::SlideImportRequest request) {
  // `request.source` is a raw pointer to a snapshot owned by the caller, which must keep it alive
  // until this function returns.
  auto begun = Mutation::begin(slide_collection_presentation_of(self), operation);
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The two memos live in different documents: the baked masters with the presentation receiving
  // the slides, the carried masters with the one they come from. Kept there, they outlast this
  // import and can serve the next one.
  if (request.keep_source_formatting) {
    request.baked_masters = memo_in(document_of(slide_collection_presentation_of(self)).baked_masters);
    request.source_masters = memo_in(document_of(source).carried_masters);
  }
  auto imported = core::import_slides_core(m.edited(), request);
  if (!imported) return std::unexpected(map_core_error(std::move(imported.error())));
  ImportOutcome out;
  auto diagnostics = report_text_tuple(imported->diagnostics);
  if (!diagnostics) return std::unexpected(std::move(diagnostics.error()));
  out.diagnostics = std::move(*diagnostics);
  out.count = imported->indices.size();
  // Allocated before anything is published, like the diagnostics above, so running out of memory
  // here leaves the presentation unchanged.
  out.slides = Ref::steal(PyTuple_New(Py_ssize_t(out.count)));
  if (!out.slides) return std::unexpected(PyError::builtin(PyExc_MemoryError, "imported Slide allocation failed"));
  // An import that made no slides returns an empty tuple with its diagnostics and skips the
  // publication.
  if (out.count == 0) return out;
  const uint64_t first = imported->indices.front();
  // Describes the import as one run: three slides inserted from index 2 are `kInsertMany, 2, 3`.
  // This relies on the returned indices being consecutive, with the lowest in front.
  auto prepared = m.prepare_slide_list({SlideListChange::Kind::kInsertMany, first, out.count});
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  for (size_t k = 0; k < out.count; ++k) {
    OwnerPath path;
    if (!path.try_push(SegmentKind::kSlide, imported->indices[k])) {
      return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
    }
    auto identity = capture_handle_identity(capture_source(*prepared, path), prepared->slide_inventory_scope,
                                            prepared->committed_revision(), path);
    if (!identity) return std::unexpected(std::move(identity.error()));
    auto made = make_instance(kSlideClass, HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
    if (!made) return std::unexpected(std::move(made.error()));
    // PyTuple_SetItem takes over the reference even when it fails, so it is released into the call
    // and must not be dropped again.
    if (PyTuple_SetItem(out.slides.get(), Py_ssize_t(k), made->release()) < 0) return fetch_error();
  }
  // Comes last: the handles above already carry the committed revision, and no fallible step may
  // follow once the edit is visible.
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return out;
}

// import_slide and import_slide_with_diagnostics.
PyResult<ImportOutcome> import_one(HandleObject& self, const char* operation, Arg slide, Arg layout, Arg index,
                                   Arg keep_source_formatting) {
  // The plain options are converted first, then the layout and position, then the slide, so the
  // snapshot is taken only for arguments that passed all those checks.
  auto position = optional_int(index, "index");
  if (!position) return std::unexpected(std::move(position.error()));
  auto keep = optional_flag(keep_source_formatting, "keep_source_formatting");
  if (!keep) return std::unexpected(std::move(keep.error()));
  auto options = import_options(self, layout, *position, *keep);
  if (!options) return std::unexpected(std::move(options.error()));
  auto argument = FromPython<SlideArgument>::convert(slide.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  // Resolved in the slide's own presentation, which may be another one than the collection's. The
  // snapshot below comes from the same presentation, so the index applies to it.
  auto source_index = current_slide_index(argument->object, argument->handle());
  if (!source_index) return std::unexpected(std::move(source_index.error()));
  auto snapshot = slide_collection_snapshot_of(argument->presentation());
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  core::SlideImportRequest request;
  // Points at the local snapshot. That holds because `run_import` finishes before this function
  // returns.
  request.source = &*snapshot;
  request.layout = options->layout;
  request.index = options->position;
  request.keep_source_formatting = options->keep_source_formatting;
  // Exactly one slide is selected, which is why the callers read item 0 of the resulting tuple.
  request.selected = {*source_index};
  // A slide of this presentation keeps the layout it uses.
  if (argument->presentation() == slide_collection_presentation_of(self) && !options->layout && !options->keep_source_formatting) {
    // Applies only without an explicit layout and without source formatting. The lookup may find
    // no layout, and the request then goes on without one.
    request.layout = core::slide_layout_index(*snapshot, *source_index);
  }
  return run_import(self, argument->presentation(), operation, std::move(request));
}

PyResult<Ref> import_slide(HandleObject& self, Arg slide, Arg layout, Arg index, Arg keep_source_formatting) {
  auto done = import_one(self, "SlideCollection.import_slide", slide, layout, index, keep_source_formatting);
  if (!done) return std::unexpected(std::move(done.error()));
  // PyTuple_GetItem lends its result, so a new reference is taken before the tuple goes away with
  // `done`. The diagnostics are dropped here; the variant below returns them.
  return Ref::borrow(PyTuple_GetItem(done->slides.get(), 0));
}

PyResult<Ref> import_slide_with_diagnostics(HandleObject& self, Arg slide, Arg layout, Arg index,
                                            Arg keep_source_formatting) {
  auto done = import_one(self, "SlideCollection.import_slide_with_diagnostics", slide, layout, index,
                         keep_source_formatting);
  if (!done) return std::unexpected(std::move(done.error()));
  Ref pair = Ref::steal(PyTuple_New(2));
  if (!pair) return fetch_error();
  PyObject* first = PyTuple_GetItem(done->slides.get(), 0);
  // PyTuple_SetItem will take a reference, while the slides tuple keeps its own until `done` is
  // destroyed. Without this increment the two would share one, and the slide would be released
  // twice.
  Py_INCREF(first);
  PyTuple_SetItem(pair.get(), 0, first);
  PyTuple_SetItem(pair.get(), 1, done->diagnostics.release());
  return pair;
}

// A sequence of Python ints (a str refused), each normalised against
// `count` under `noun`.
PyResult<std::vector<int64_t>> int_sequence(PyObject* object, const char* name) {
  // Values are collected as given, negative ones included; the caller normalises them once it
  // knows the slide count.
  std::vector<int64_t> out;
  // A str passes PySequence_Check, so it is refused by name. Sets and generators fail the sequence
  // check.
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    auto error = not_instance_error(object, "sequence");
    error.note_argument(name);
    return std::unexpected(std::move(error));
  }
  const Py_ssize_t size = PySequence_Size(object);
  if (size < 0) return fetch_error();
  for (Py_ssize_t k = 0; k < size; ++k) {
    Ref item = Ref::steal(PySequence_GetItem(object, k));
    // The size was read once, so a list that shrinks during the loop ends here with its IndexError
    // instead of reading past the end.
    if (!item) return fetch_error();
    auto number = FromPython<int64_t>::convert(item.get());
    if (!number) {
      number.error().note_argument(name);
      return std::unexpected(std::move(number.error()));
    }
    out.push_back(*number);
  }
  return out;
}

PyResult<uint64_t> normalised(int64_t index, uint64_t count, const char* noun) {
  auto at = normalize_index(index, int64_t(count), noun);
  if (!at) return std::unexpected(std::move(at.error()));
  // The cast to unsigned is made only on an index that `normalize_index` has accepted.
  return uint64_t(*at);
}

PyResult<Ref> import_slides(HandleObject& self, Arg source, Arg indexes, Arg layout, Arg index,
                            Arg keep_source_formatting, Arg keep_sections, Arg slide_map) {
  auto position = optional_int(index, "index");
  if (!position) return std::unexpected(std::move(position.error()));
  auto keep = optional_flag(keep_source_formatting, "keep_source_formatting");
  if (!keep) return std::unexpected(std::move(keep.error()));
  // Empty means every source slide, while an engaged but empty list means none: `indexes=[]` is
  // not the same as leaving the argument out.
  std::optional<std::vector<int64_t>> wanted;
  if (indexes.given() && indexes.object != Py_None) {
    auto list = int_sequence(indexes.object, "indexes");
    if (!list) return std::unexpected(std::move(list.error()));
    wanted = std::move(*list);
  }
  auto sections = optional_flag(keep_sections, "keep_sections");
  if (!sections) return std::unexpected(std::move(sections.error()));
  std::vector<std::pair<int64_t, int64_t>> pairs;
  if (slide_map.given() && slide_map.object != Py_None) {
    PyObject* object = slide_map.object;
    if (PyUnicode_Check(object) || !PySequence_Check(object)) {
      auto error = not_instance_error(object, "sequence");
      error.note_argument("slide_map");
      return std::unexpected(std::move(error));
    }
    const Py_ssize_t size = PySequence_Size(object);
    if (size < 0) return fetch_error();
    for (Py_ssize_t k = 0; k < size; ++k) {
      Ref item = Ref::steal(PySequence_GetItem(object, k));
      if (!item) return fetch_error();
      // Only real tuples of two are taken; a pair written as a list, such as `[0, 1]`, is refused.
      if (!PyTuple_Check(item.get()) || PyTuple_Size(item.get()) != 2) {
        auto error = PyError::builtin(PyExc_TypeError, "slide_map items must be 2-tuples of int");
        error.note_argument("slide_map");
        return std::unexpected(std::move(error));
      }
      // The item is borrowed from the tuple, which `item` keeps alive for this round of the loop.
      auto from = FromPython<int64_t>::convert(PyTuple_GetItem(item.get(), 0));
      if (!from) return std::unexpected(std::move(from.error()));
      auto to = FromPython<int64_t>::convert(PyTuple_GetItem(item.get(), 1));
      if (!to) return std::unexpected(std::move(to.error()));
      // Stored unnormalised, because neither the source count nor the destination count has been
      // read yet.
      pairs.emplace_back(*from, *to);
    }
  }
  auto options = import_options(self, layout, *position, *keep);
  if (!options) return std::unexpected(std::move(options.error()));
  // The destination count before the import, against which the second number of each `slide_map`
  // pair is checked.
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  auto is_presentation = is_instance_of(source.object, kPresentationClass);
  if (!is_presentation) return std::unexpected(std::move(is_presentation.error()));
  if (!*is_presentation) return std::unexpected(not_instance_error(source.object, kPresentationClass.name));
  auto snapshot = slide_collection_snapshot_of(source.object);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // Taken from the snapshot and not the live source, so the range checks match the record the
  // import reads.
  const uint64_t source_count = snapshot->slides.size();
  core::SlideImportRequest request;
  request.source = &*snapshot;
  request.layout = options->layout;
  request.index = options->position;
  request.keep_source_formatting = options->keep_source_formatting;
  request.keep_sections = *sections;
  if (wanted) {
    for (int64_t value : *wanted) {
      auto at = normalised(value, source_count, "source slide");
      if (!at) return std::unexpected(std::move(at.error()));
      // Order and repeats are kept: `[2, 0, 2]` selects slide 2, then 0, then 2 again.
      request.selected.push_back(*at);
    }
  } else {
    for (uint64_t k = 0; k < source_count; ++k) request.selected.push_back(k);
  }
  for (const auto& [from, to] : pairs) {
    // The two halves use different ranges. In the pair `(5, 1)` the 5 has to exist in the source
    // and the 1 in this presentation before the import.
    auto a = normalised(from, source_count, "source slide");
    if (!a) return std::unexpected(std::move(a.error()));
    auto b = normalised(to, *count, "destination slide");
    if (!b) return std::unexpected(std::move(b.error()));
    request.slide_map.emplace_back(*a, *b);
  }
  auto done = run_import(self, source.object, "SlideCollection.import_slides", std::move(request));
  if (!done) return std::unexpected(std::move(done.error()));
  Ref pair = Ref::steal(PyTuple_New(2));
  if (!pair) return fetch_error();
  // Each `release` hands the reference straight to the tuple, so no increment is needed as it was
  // for the single slide above.
  PyTuple_SetItem(pair.get(), 0, done->slides.release());
  PyTuple_SetItem(pair.get(), 1, done->diagnostics.release());
  return pair;
}

PyResult<void> remove_slide(HandleObject& self, Arg slide) {
  auto index = argument_slide(self, slide);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(slide_collection_presentation_of(self), "SlideCollection.remove");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (auto removed = core::remove_slide(m.edited(), *index); !removed) {
    return std::unexpected(map_core_error(std::move(removed.error())));
  }
  // Passes the index the slide had before its removal, and no index to return, since there is no
  // new slide to hand out.
  auto done = publish_slide_list_edit(m, {SlideListChange::Kind::kRemove, *index}, std::nullopt);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

PyResult<void> move_slide(HandleObject& self, int64_t from, int64_t to) {
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  // Both ends are checked against the same count, the one before the move. The target is therefore
  // a final position in a list of unchanged length.
  auto source = normalize_index(from, int64_t(*count), "slide");
  if (!source) return std::unexpected(std::move(source.error()));
  auto target = normalize_index(to, int64_t(*count), "slide");
  if (!target) return std::unexpected(std::move(target.error()));
  // Compared after normalising, so two spellings of the same place also count as no move. It
  // returns before a mutation begins, so no edit is published.
  if (*source == *target) return {};
  auto begun = Mutation::begin(slide_collection_presentation_of(self), "SlideCollection.move");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The clone is staged and committed back into its place: the commit
  // replaces it whole, so no second copy of the record is made.
  core::Presentation staged = std::move(m.edited());
  if (auto moved = core::move_slide_entry(staged, *source, *target); !moved) {
    return std::unexpected(map_core_error(std::move(moved.error())));
  }
  // Runs after the move because it is given `*target`, the place where the slide now stands in
  // `staged`.
  if (auto regrouped = core::regroup_moved_slide(staged, *target, "move slide"); !regrouped) {
    return std::unexpected(map_core_error(std::move(regrouped.error())));
  }
  // Until this succeeds, `m.edited()` is a moved-from record, so nothing above may read it. The
  // publication below depends on it and has to follow.
  if (auto committed = core::commit_staged_edit(m.edited(), std::move(staged)); !committed) {
    return std::unexpected(map_core_error(std::move(committed.error())));
  }
  // The fields are the kind, the old index, how many slides move and the new index: moving the
  // first slide to the fourth place gives `kMove, 0, 1, 3`.
  auto done = publish_slide_list_edit(
      m, {SlideListChange::Kind::kMove, uint64_t(*source), 1, uint64_t(*target)}, std::nullopt);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// Length, subscript and iteration come from the shared collection templates with `kSlides`; the
// named methods are the edits above. `_sldIdLst` is listed so that reading it raises with advice
// instead of failing as an unknown attribute.
constexpr Member kSlideCollectionMembers[] = {
    len_slot<&collection_length<kSlides>>(),
    subscript_slot<&collection_subscript<kSlides>>(),
    iter_slot<&slide_collection_collection_iter>(),
    prop<&slide_id_list>("_sldIdLst"),
    method<&add_slide, "add_slide(layout)">(nullptr),
    method<&add_slide_at, "add_slide_at(layout, position)">(nullptr),
    method<&duplicate_slide, "duplicate(slide)">(nullptr),
    method<&import_slide,
           "import_slide(slide, layout=None, index=None, *, keep_source_formatting=False)">(nullptr),
    method<&import_slide_with_diagnostics,
           "import_slide_with_diagnostics(slide, layout=None, index=None, *, keep_source_formatting=False)">(
        nullptr),
    method<&import_slides,
           "import_slides(source, indexes=None, *, layout=None, index=None, keep_source_formatting=False, "
           "keep_sections=False, slide_map=None)">(nullptr),
    method<&remove_slide, "remove(slide)">(nullptr),
    method<&move_slide, "move(from_, to)">(nullptr),
};

constexpr Member kSlideIteratorMembers[] = {
    next_slot<&collection_next<kSlides>>(),
};

}  // namespace

// This getter and the two below differ in the handle class and in the ledger scope they pass. The
// two have to match, since the scope ties a handle to one inventory.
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
  // The singular getter is the master at index 0, the first in the list.
  return new_slide_master_handle(as_pyobject(&self), 0);
}

constinit ClassDef kSlideCollectionClass =
    handle_class("SlideCollection", nullptr, kSlideCollectionMembers);
// Built on `IteratorPayload` instead of the handle payload the collection uses, because an
// iterator carries state of its own.
constinit ClassDef kPySlideIteratorClass =
    iterator_class<IteratorPayload>("PySlideIterator", kSlideIteratorMembers);

}  // namespace quarn::py
