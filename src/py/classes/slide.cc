// Slides and their background view; the registration of the slide family.
#include "py/classes/comments.hh"
#include "core/fill_edit.hh"
#include "core/layout_edits.hh"
#include "core/literal_replace.hh"
#include "core/part_owners.hh"
#include "core/slide_layout_change.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/element.hh"
#include "py/classes/format_support.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

// A borrowed pointer: the handle's payload owns the reference, so it must not be released by
// callers.
PyObject* slide_presentation_of(HandleObject& self) { return self.value.presentation.get(); }

PyResult<uint32_t> slide_id(HandleObject& self) {
  return read_current_slide(self, [](const core::SlideEntry& slide) -> PyResult<uint32_t> {
    return slide.slide_id;
  });
}

PyResult<bool> hidden(HandleObject& self) {
  return read_current_slide(self, [](const core::SlideEntry& slide) -> PyResult<bool> {
    // The inverse of the stored flag: setting hidden to True stores `show` as false, which reads
    // back here as True.
    return slide.slide.get().show == false;
  });
}

// Written into the live record without a transaction: the slide part is
// rewritten from its entry the next time the package is built.
PyResult<void> set_hidden(HandleObject& self, bool value) {
  // Resolved before the exclusive borrow is asked for, so a slide that can no longer be found is
  // reported without taking it.
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto document = DocumentBorrow::exclusive(slide_presentation_of(self));
  if (!document) return std::unexpected(std::move(document.error()));
  auto entry = core::slide_entry_mut(document->model(), *index);
  if (!entry) return std::unexpected(map_core_error(std::move(entry.error())));
  (*entry)->slide.edit().show = !value;
  return {};
}

PyResult<std::optional<bool>> show_master_shapes(HandleObject& self) {
  return read_current_slide(self, [](const core::SlideEntry& slide) -> PyResult<std::optional<bool>> {
    // The optional is passed on as it is, so an unset flag stays distinct from an explicit false.
    return slide.slide.get().show_master_shapes;
  });
}

PyResult<void> set_show_master_shapes(HandleObject& self, std::optional<bool> value) {
  return run_mutation(Mutation::begin(self, kSlideHandle, "Slide.show_master_shapes"),
                      [&](Mutation& m) -> PyResult<void> {
                        // The index comes from the owner path the mutation began with, so the
                        // lookup and the edit speak of the same state. `set_hidden` has no
                        // mutation and must resolve the index by itself.
                        auto index = owner_path_slide_index(m.owner().path);
                        if (!index) return std::unexpected(std::move(index.error()));
                        auto done = core::apply_show_master_shapes(
                            m.edited(), {core::PartOwnerType::kSlide, *index}, value);
                        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
                        return {};
                      });
}

PyResult<bool> follow_master_background(HandleObject& self) {
  return read_current_slide(self, [](const core::SlideEntry& slide) -> PyResult<bool> {
    // A slide follows its master exactly when it has no background of its own; there is no
    // separate flag to keep in step.
    return !slide.slide.get().common.background.has_value();
  });
}

PyResult<void> set_follow_master_background(HandleObject& self, bool value) {
  return run_mutation(Mutation::begin(self, kSlideHandle, "Slide.follow_master_background"),
                      [&](Mutation& m) -> PyResult<void> {
                        auto index = owner_path_slide_index(m.owner().path);
                        if (!index) return std::unexpected(std::move(index.error()));
                        auto done = core::set_follow_master_background(
                            m.edited(), {core::PartOwnerType::kSlide, *index}, value);
                        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
                        return {};
                      });
}

PyResult<Ref> slide_layout(HandleObject& self) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // Only this plain index leaves the block below. The access ends there, before the layout handle
  // is made from the presentation.
  std::optional<uint64_t> layout;
  {
    auto access = Access::begin(slide_presentation_of(self));
    if (!access) return std::unexpected(std::move(access.error()));
    layout = core::slide_layout_index(access->model(), *index);
  }
  // The message carries the zero-based index, so the third slide is reported as "slide 2".
  if (!layout) {
    return std::unexpected(raise_named_exception(
        "QuarnError", "slide " + decimal(*index) + " has no layout reachable through the slide masters"));
  }
  return new_layout_handle(slide_presentation_of(self), *layout);
}

// Checks the slide before the value: a stale slide is reported first.
PyResult<void> set_slide_layout(HandleObject& self, Arg value) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto layout_argument = FromPython<LayoutArgument>::convert(value.object);
  // The note ties a conversion failure to the assigned `value`, since a property setter has no
  // argument name of its own to show.
  if (!layout_argument) {
    layout_argument.error().note_argument("value");
    return std::unexpected(std::move(layout_argument.error()));
  }
  // Compares the Presentation objects themselves, so two opened from the same file still differ.
  // Without this check the index resolved below could name an unrelated layout of this
  // presentation.
  if (layout_argument->presentation() != slide_presentation_of(self)) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "slide layout is not in this presentation"));
  }
  auto layout = current_layout_index(layout_argument->object, layout_argument->handle());
  if (!layout) return std::unexpected(std::move(layout.error()));
  {
    // Assigning the layout already in use returns before a mutation begins. A slide whose lookup
    // finds no layout compares unequal to any index and goes on to the edit. The block also closes
    // the access before the mutation asks for its own.
    auto access = Access::begin(slide_presentation_of(self));
    if (!access) return std::unexpected(std::move(access.error()));
    if (core::slide_layout_index(access->model(), *index) == *layout) return {};
  }
  return run_mutation(Mutation::begin(self, kSlideHandle, "Slide.slide_layout"),
                      [&](Mutation& m) -> PyResult<void> {
                        auto done = core::set_slide_layout(m.edited(), *index, *layout);
                        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
                        return {};
                      });
}

PyResult<Ref> slide_view(HandleObject& self, ClassDef& def) {
  // The index is passed on as an unopened result, so a slide that fails to resolve needs no check
  // here. The getters below differ only in the class of the view they ask for.
  return owner_view(def, slide_presentation_of(self), SegmentKind::kSlide, current_slide_index(self));
}

PyResult<Ref> slide_shapes(HandleObject& self) { return slide_view(self, kShapeCollectionClass); }
PyResult<Ref> slide_placeholders(HandleObject& self) {
  return slide_view(self, kPlaceholderCollectionClass);
}
PyResult<Ref> slide_background(HandleObject& self) { return slide_view(self, kBackgroundClass); }
PyResult<Ref> slide_transition(HandleObject& self) {
  return slide_view(self, kSlideTransitionClass);
}

// The replacement runs on a copy of this one slide with the interpreter
// lock released; the Presentation stays exclusively borrowed meanwhile.
PyResult<uint64_t> slide_try_replace_text(HandleObject& self, std::string placeholder,
                                    std::string replacement, std::optional<uint64_t> expect,
                                    std::optional<bool> notes_flag) {
  // Omitting the argument or passing None includes the speaker notes; only an explicit False
  // leaves them out.
  const bool notes = notes_flag.value_or(true);
  auto begun = Mutation::begin(self, kSlideHandle, "Slide.try_replace_text");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto index = owner_path_slide_index(m.owner().path);
  if (!index) return std::unexpected(std::move(index.error()));
  core::Presentation& edited = m.edited();
  // Carries the result out of the unlocked section. The count is set on every successful path,
  // because the caller needs it for the `expect` error even when no slide is kept.
  struct Outcome {
    uint64_t count = 0;
    std::optional<core::SlideEntry> slide;  // set when the edit may be kept
  };
  // Nothing in this closure may touch a Python object. Failures leave it as core errors and are
  // turned into Python ones after the lock is back.
  core::Result<Outcome> outcome = m.without_interpreter_lock([&]() -> core::Result<Outcome> {
    if (placeholder.empty()) return std::unexpected(core::empty_placeholder_error());
    // Edits go to a copy, so a failed replacement or write check leaves `edited` as it was.
    core::SlideEntry copy = edited.slides[*index];
    auto count = core::replace_literal_in_slide(copy, placeholder, replacement, notes);
    if (!count) return std::unexpected(std::move(count.error()));
    // With `expect` 3 and two matches this returns a count of 2 and no slide, and the check after
    // the closure raises with both numbers. With `expect` 0 and no match it falls through to the
    // next line.
    if (expect && *expect != *count) return Outcome{*count, std::nullopt};
    if (*count == 0) return Outcome{0, std::nullopt};
    // Reached only when something was replaced and the count is acceptable. The copy has to pass
    // before it may take the slide's place.
    if (auto writes = core::check_slide_writes(copy, notes); !writes) {
      return std::unexpected(std::move(writes.error()));
    }
    return Outcome{*count, std::move(copy)};
  });
  if (!outcome) return std::unexpected(map_core_error(std::move(outcome.error())));
  // Must come before the test for a missing slide: a mismatch carries no slide either and would
  // otherwise be returned as a plain 0.
  if (expect && *expect != outcome->count) {
    return std::unexpected(replacement_count_error(placeholder, *expect, outcome->count));
  }
  // Nothing was replaced, so the function leaves without publishing and the revision stays where
  // it is.
  if (!outcome->slide) return uint64_t(0);
  // Installed before the preparation below, because the proofs are worked out from the current
  // record and `edited` together.
  edited.slides.mut()[*index] = std::move(*outcome->slide);
  // Only this slide and its notes changed: its part's owners decide.
  auto prepared = m.prepare_in_owner_part(
      [&](const RegistryPart* part) { return changed_text_proofs(m.current(), m.ledger(), edited, part); });
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // The count is returned only once the publication has succeeded; a failure here is raised
  // instead.
  if (auto done = m.publish(std::move(*prepared)); !done) return std::unexpected(std::move(done.error()));
  return outcome->count;
}

// A `prop` with one function has no setter here; a second function makes it writable. Method
// entries carry the signature text Python callers see, where `*` starts the keyword-only
// arguments, and nullptr stands for no docstring.
constexpr Member kSlideMembers[] = {
    prop<&slide_id>("slide_id"),
    prop<&slide_element>("element", "The slide part's raw XML, read and replaced with checks."),
    prop<&slide_shapes>("shapes"),
    prop<&slide_placeholders>("placeholders"),
    prop<&slide_layout, &set_slide_layout>("slide_layout"),
    prop<&hidden, &set_hidden>("hidden"),
    prop<&show_master_shapes, &set_show_master_shapes>("show_master_shapes"),
    prop<&follow_master_background, &set_follow_master_background>("follow_master_background"),
    prop<&slide_background>("background"),
    prop<&slide_transition>("transition"),
    prop<&slide_has_notes_slide>("has_notes_slide"),
    prop<&slide_notes_text, &set_slide_notes_text>("notes_text"),
    prop<&slide_notes_slide>("notes_slide"),
    prop<&slide_media>("media", "The slide's movies and sounds as MediaInfo, in shape-tree order."),
    prop<&slide_comments>("comments", "The slide's modern comments as Comment values."),
    method<&slide_add_comment,
           "add_comment(*, id, author_id, created, text, shape_id=None, text_start=None, "
           "text_length=None)">(nullptr),
    method<&slide_reply_to_comment, "reply_to_comment(comment_id, *, id, author_id, created, text)">(
        nullptr),
    method<&slide_move_comment, "move_comment(from_, to)">(nullptr),
    method<&slide_move_reply, "move_reply(comment_id, from_, to)">(nullptr),
    method<&slide_remove_comment, "remove_comment(comment_id)">(
        "Removes one comment thread with its replies, or one reply."),
    method<&slide_resolve_comment, "resolve_comment(comment_id)">(
        "Marks one comment thread resolved. A reply id is an unknown id."),
    method<&slide_extract_media, "extract_media(shape_id)">(
        "The bytes of the media part the picture plays, or None for linked media."),
    method<&slide_remove_media, "remove_media(shape_id)">(
        "Removes a top-level movie or sound picture with its playback and the\n"
        "media only it used; its poster image stays."),
    method<&slide_replace_media, "replace_media(shape_id, media_file, mime_type=None)">(
        "Points a movie or sound picture at new media; its poster, frame, kind\n"
        "and timing stay."),
    prop<&slide_header_footer>("header_footer"),
    method<&slide_try_replace_text,
           "try_replace_text(placeholder, replacement, *, expect=None, notes=True)">(
        "Replaces literal text on this slide and, with `notes`, in its speaker\n"
        "notes, and returns the count. With `expect`, a different count raises\n"
        "and leaves the presentation and its revision as they were. The\n"
        "revision advances once only when something was replaced; the work\n"
        "runs on a copy of this slide alone."),
};

// ---- Background ------------------------------------------------------------

PyResult<Ref> background_fill(HandleObject& self) {
  {
    // Opened only for its check: an error ends the getter, and the access closes before the
    // identity is cloned.
    auto access = Access::begin(self, HandleKind{"background", ".background"});
    if (!access) return std::unexpected(std::move(access.error()));
  }
  // Cloning can fail to allocate, which is reported as MemoryError. A clone is needed because the
  // next step changes it, and the background's own identity has to stay as it is.
  auto identity = self.value.identity.try_clone();
  if (!identity) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner scopes allocation failed"));
  }
  // The fill shares the background's identity except for this index, which here holds the kind of
  // fill owner rather than a position.
  identity->index = uint64_t(FillOwnerKind::kBackground);
  // The fill takes its own reference to the presentation, so it stays usable after the Background
  // object is gone.
  return make_instance(kFillFormatClass, HandlePayload{std::move(*identity), self.value.presentation.clone()});
}

constexpr Member kBackgroundMembers[] = {
    prop<&background_fill>("fill"),
};

}  // namespace

// Slide handles are given their own comparison through `handle_compare`; Background below names
// none and takes the defaults of `handle_class`.
constinit ClassDef kSlideClass =
    handle_class("Slide", nullptr, kSlideMembers, Equality::kOwn, &handle_compare);
constinit ClassDef kBackgroundClass =
    handle_class("Background", "The background of one slide.", kBackgroundMembers);

// Adds the whole slide family in one call, the masters, layouts, theme and collection classes
// included. A new class of the family has to be listed here to be added with them.
PyResult<void> register_slide_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kSlideMasterClass,     &kSlideMasterCollectionClass, &kThemeClass,
      &kThemeColorsClass,     &kThemeFontsClass,            &kThemeFontSetClass,
      &kHeaderFooterClass,    &kSlideTransitionClass,       &kSlideLayoutClass,
      &kSlideLayoutCollectionClass, &kSlideClass,           &kMediaInfoClass,
      &kSlideCollectionClass, &kBackgroundClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
