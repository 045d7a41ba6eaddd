// Slide layouts, the layout collection across all masters and its iterator.
#include "core/fill_edit.hh"
#include "core/layout_edits.hh"
#include "core/part_owners.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/element.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// Gives a plain pointer without a new reference; the payload of `self` keeps the presentation
// alive while the pointer is in use.
PyObject* slide_layout_presentation_of(HandleObject& self) { return self.value.presentation.get(); }

// Fills the caller's `suffix` and passes it on in the result, which is why both setters below
// declare the string ahead of their run_mutation call. The number is the one stored in the handle,
// not one looked up again: a stored index of 3 gives ".slide_layouts[3]", and a handle without an
// index gives ".slide_layouts[0]".
HandleKind layout_kind(const HandleObject& self, std::string& suffix) {
  suffix = ".slide_layouts[" + decimal(self.value.identity.index.value_or(0)) + "]";
  return HandleKind{"slide layout", suffix};
}

// Reads layout `index` of the current model; `read` gets the entry, or null
// when the index lies past the list.
template <class Read>
auto read_layout(HandleObject& self, Read&& read)
    -> decltype(read(std::declval<const core::Presentation&>(), uint64_t{})) {
  // The handle is resolved to an index before access begins. The callback gets the whole model
  // with that index and does its own range check. Its return type becomes the return type here, so
  // it has to be a PyResult that can also carry the two errors raised in this function.
  auto index = current_layout_index(as_pyobject(&self), self.value);
  if (!index) return std::unexpected(std::move(index.error()));
  auto access = Access::begin(slide_layout_presentation_of(self));
  if (!access) return std::unexpected(std::move(access.error()));
  // The callback runs while `access` is still held, and access ends on return. Callbacks therefore
  // return values such as a string, a flag or an index, not references into the model.
  return read(access->model(), *index);
}

// An index past the list gives an empty optional here and no error, unlike the two flag getters
// below, which go through layout_in_range and pass its error on.
PyResult<std::optional<std::string>> layout_name(HandleObject& self) {
  return read_layout(self, [](const core::Presentation& model,
                              uint64_t i) -> PyResult<std::optional<std::string>> {
    if (i >= model.layouts.size()) return std::nullopt;
    return model.layouts[i].layout.get().common.name;
  });
}

// Changes the live record without a publication: no handle depends on a
// layout's name.
PyResult<void> set_layout_name(HandleObject& self, std::optional<std::string> value) {
  auto index = current_layout_index(as_pyobject(&self), self.value);
  if (!index) return std::unexpected(std::move(index.error()));
  // The exclusive borrow is a local, so it covers the core call below and ends on each return
  // path.
  auto document = DocumentBorrow::exclusive(slide_layout_presentation_of(self));
  if (!document) return std::unexpected(std::move(document.error()));
  // The view points into `value`, which outlives the call. A missing name is passed as an empty
  // optional, so it stays distinct from an empty string.
  auto done = core::set_layout_name(document->model(), *index,
                                    value ? std::optional<std::string_view>(*value) : std::nullopt);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// The optional is handed through as the record holds it, so a caller can tell an unset flag from
// an explicit false.
PyResult<std::optional<bool>> layout_show_master_shapes(HandleObject& self) {
  return read_layout(self, [](const core::Presentation& model,
                              uint64_t i) -> PyResult<std::optional<bool>> {
    auto entry = layout_in_range(model, i);
    if (!entry) return std::unexpected(std::move(entry.error()));
    return (*entry)->layout.get().show_master_shapes;
  });
}

PyResult<void> set_layout_show_master_shapes(HandleObject& self, std::optional<bool> value) {
  auto index = current_layout_index(as_pyobject(&self), self.value);
  if (!index) return std::unexpected(std::move(index.error()));
  std::string suffix;
  // Unlike the name, this flag is edited through a Mutation. The index was resolved beforehand and
  // the edit step captures it by reference, so it must stay a local of this function until
  // run_mutation returns.
  return run_mutation(
      Mutation::begin(self, layout_kind(self, suffix), "SlideLayout.show_master_shapes"),
      [&](Mutation& m) -> PyResult<void> {
        auto done = core::apply_show_master_shapes(
            m.edited(), {core::PartOwnerType::kLayout, *index}, value);
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      });
}

PyResult<bool> layout_follow_master_background(HandleObject& self) {
  return read_layout(self, [](const core::Presentation& model, uint64_t i) -> PyResult<bool> {
    auto entry = layout_in_range(model, i);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // The answer is derived, not stored: a layout that has a background of its own gives false,
    // and one without gives true.
    return !(*entry)->layout.get().common.background.has_value();
  });
}

// The flag is handed to the core as it is, and the getter above then reads the result from whether
// a background is present. Anything that changes one side of this pair has to keep the other in
// step.
PyResult<void> set_layout_follow_master_background(HandleObject& self, bool value) {
  auto index = current_layout_index(as_pyobject(&self), self.value);
  if (!index) return std::unexpected(std::move(index.error()));
  std::string suffix;
  return run_mutation(
      Mutation::begin(self, layout_kind(self, suffix), "SlideLayout.follow_master_background"),
      [&](Mutation& m) -> PyResult<void> {
        auto done = core::set_follow_master_background(
            m.edited(), {core::PartOwnerType::kLayout, *index}, value);
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      });
}

// Shared by the three view getters, which differ in the class they ask for. The lookup result is
// passed on unopened, so a failed lookup reaches owner_view as an error instead of being tested
// here.
PyResult<Ref> layout_view(HandleObject& self, ClassDef& def) {
  return owner_view(def, slide_layout_presentation_of(self), SegmentKind::kLayout,
                    current_layout_index(as_pyobject(&self), self.value));
}
PyResult<Ref> layout_shapes(HandleObject& self) { return layout_view(self, kShapeCollectionClass); }
PyResult<Ref> layout_placeholders(HandleObject& self) {
  return layout_view(self, kPlaceholderCollectionClass);
}
PyResult<Ref> layout_background(HandleObject& self) { return layout_view(self, kBackgroundClass); }

PyResult<Ref> layout_slide_master(HandleObject& self) {
  // Only the master's index leaves the callback. Access has ended by the time the handle is made
  // from that number.
  auto master = read_layout(self, [](const core::Presentation& model, uint64_t i) -> PyResult<uint64_t> {
    auto found = core::layout_and_master(model, i);
    if (!found) return std::unexpected(map_core_error(std::move(found.error())));
    return *found;
  });
  if (!master) return std::unexpected(std::move(master.error()));
  return new_slide_master_handle(slide_layout_presentation_of(self), *master);
}

// Works in two passes: the slide indices are collected under access, then the handles are made
// after it has ended. A layout that no slide uses gives an empty tuple.
PyResult<Ref> used_by_slides(HandleObject& self) {
  auto slides = read_layout(self, [](const core::Presentation& model,
                                     uint64_t i) -> PyResult<std::vector<uint64_t>> {
    if (i >= model.layouts.size()) {
      return std::unexpected(map_core_error(
          core::PresentationError::shape_mutation("layout usage", "layout index is out of range")));
    }
    auto found = core::layouts_used_by_slides(model, i);
    if (!found) return std::unexpected(map_core_error(std::move(found.error())));
    return std::move(*found);
  });
  if (!slides) return std::unexpected(std::move(slides.error()));
  std::vector<Ref> handles;
  for (uint64_t slide : *slides) {
    // One failed handle fails the whole call, and the handles already made are released with the
    // vector. Slides 0 and 4, for example, give a tuple of two handles in that order.
    auto handle = new_slide_handle(slide_layout_presentation_of(self), slide);
    if (!handle) return std::unexpected(std::move(handle.error()));
    handles.push_back(std::move(*handle));
  }
  return tuple_of(std::move(handles));
}

// A prop with a second function can be assigned from Python; here these are the name and the two
// master-related flags.
constexpr Member kSlideLayoutMembers[] = {
    prop<&layout_element>("element", "The layout part's raw XML, read and replaced with checks."),
    prop<&layout_name, &set_layout_name>("name"),
    prop<&layout_shapes>("shapes"),
    prop<&layout_placeholders>("placeholders"),
    prop<&layout_background>("background"),
    prop<&layout_slide_master>("slide_master"),
    prop<&used_by_slides>("used_by_slides"),
    prop<&layout_show_master_shapes, &set_layout_show_master_shapes>("show_master_shapes"),
    prop<&layout_follow_master_background, &set_layout_follow_master_background>("follow_master_background"),
};

// ---- the collection ---------------------------------------------------------

uint64_t layout_count(const core::Presentation& model) { return model.layouts.size(); }
// Ties the count to the function that makes a member's handle. It is a constant because the
// length, subscript and next slots below take it as a template argument, so they all work from the
// same description.
constexpr CollectionKind kLayouts{{"slide layout collection", ".slide_layouts"}, &layout_count,
                                  "slide layout", &new_layout_handle};

// Makes a dedicated iterator object that advances through collection_next<kLayouts>, where the
// master collection hands out an iterator over a finished tuple.
PyResult<Ref> slide_layout_collection_iter(HandleObject& self) {
  return new_iterator(kPySlideLayoutIteratorClass, self, kLayouts);
}

// The argument's layout index, after the collection's own check; `foreign`
// is the refusal for a layout of another presentation.
PyResult<uint64_t> slide_layout_argument_layout(HandleObject& self, Arg layout, const char* foreign) {
  // The count itself is not used; the call is made for its error, so a collection that fails its
  // own check is reported before the argument is looked at.
  auto count = live_count(as_pyobject(&self), self.value, kLayouts);
  if (!count) return std::unexpected(std::move(count.error()));
  auto argument = FromPython<LayoutArgument>::convert(layout.object);
  if (!argument) return std::unexpected(std::move(argument.error()));
  // Presentations are compared by object identity, so two opened from the same file still count as
  // different. This comes before the index lookup because an index from another presentation would
  // name an unrelated layout in this one.
  if (argument->presentation() != slide_layout_presentation_of(self)) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, foreign));
  }
  // Resolved from the argument's own handle, so the result carries either the index or that
  // handle's lookup error.
  return current_layout_index(argument->object, argument->handle());
}

PyResult<uint64_t> collection_index(HandleObject& self, Arg slide_layout) {
  return slide_layout_argument_layout(self, slide_layout, "layout not in this SlideLayouts collection");
}

PyResult<void> collection_remove(HandleObject& self, Arg layout) {
  auto index = slide_layout_argument_layout(self, layout, "layout is not in this presentation");
  if (!index) return std::unexpected(std::move(index.error()));
  // The edit and the proof step both capture `index` by reference. It is the position the layout
  // had before the removal, and the proofs are built from that same number.
  return run_mutation(
      Mutation::begin(slide_layout_presentation_of(self), "SlideLayoutCollection.remove"),
      [&](Mutation& m) -> PyResult<void> {
        auto done = core::remove_layout_core(m.edited(), *index);
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      },
      [&](Mutation& m) { return layout_removal_proofs(m.ledger(), *index); },
      {.renewal = {.layouts = true}});
}

// The steps are written out here because the new handle has to be made between prepare and
// publish. Each failure before the publish call returns early, so nothing has been published by
// then.
PyResult<Ref> collection_duplicate(HandleObject& self, Arg layout) {
  auto index = slide_layout_argument_layout(self, layout, "layout is not in this presentation");
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(slide_layout_presentation_of(self), "SlideLayoutCollection.duplicate");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto added = core::duplicate_layout_core(m.edited(), *index);
  if (!added) return std::unexpected(map_core_error(std::move(added.error())));
  // A master's layouts stand together in the list, so a copy lands after
  // its master's last layout: later masters' layouts move on by one.
  auto proofs = layout_insertion_proofs(m.ledger(), *added);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  auto prepared = m.prepare(*proofs, {.layouts = true});
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // Has to run before publish, since `*prepared` is moved away there. The identity is captured
  // from the prepared state, in which the copy already has its place.
  auto identity = layout_handle_identity(capture_source(*prepared), *added);
  if (!identity) return std::unexpected(std::move(identity.error()));
  identity->index = *added;
  // The payload takes its own reference to the presentation, so the new handle keeps it alive
  // independently of the collection.
  auto handle = make_instance(kSlideLayoutClass,
                              HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
  if (!handle) return std::unexpected(std::move(handle.error()));
  // If publishing fails, `handle` is dropped on return and the caller never receives an object for
  // a copy that was not published.
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return std::move(*handle);
}

constexpr Member kSlideLayoutCollectionMembers[] = {
    len_slot<&collection_length<kLayouts>>(),
    subscript_slot<&collection_subscript<kLayouts>>(),
    iter_slot<&slide_layout_collection_iter>(),
    method<&collection_index, "index(slide_layout)">(
        "Returns the zero-based index of a layout of this presentation."),
    method<&collection_remove, "remove(layout)">(
        "Removes an unused layout only after the complete inbound graph is checked."),
    method<&collection_duplicate, "duplicate(layout)">(
        "Duplicates one layout into a fresh part owned by the same master."),
};

constexpr Member kLayoutIteratorMembers[] = {
    next_slot<&collection_next<kLayouts>>(),
};

}  // namespace

// Layout handles bring their own comparison, handle_compare; the collection and iterator classes
// below are defined without one.
constinit ClassDef kSlideLayoutClass =
    handle_class("SlideLayout", nullptr, kSlideLayoutMembers, Equality::kOwn, &handle_compare);
constinit ClassDef kSlideLayoutCollectionClass =
    handle_class("SlideLayoutCollection", nullptr, kSlideLayoutCollectionMembers);
constinit ClassDef kPySlideLayoutIteratorClass =
    iterator_class<IteratorPayload>("PySlideLayoutIterator", kLayoutIteratorMembers);

}  // namespace quarn::py
