// Speaker notes: the notes members of Slide, NotesSlide and NotesTextFrame.
// The notes views carry their slide's identity, so they go stale with it.
#include "core/build.hh"
#include "core/notes_slide.hh"
#include "core/package_relations.hh"
#include "pml/notes_text.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

// The notes text of the slide, or none when it has no notes slide.
PyResult<std::optional<std::string>> notes_text_of_slide(HandleObject& self) {
  return read_current_slide(self, [](const core::SlideEntry& slide)
                                      -> PyResult<std::optional<std::string>> {
    if (!slide.notes) return std::nullopt;
    auto tree = slide.notes->notes.get().common.shape_tree.tree();
    if (!tree) {
      return std::unexpected(
          map_core_error(core::malformed_part_error_from_xml(slide.notes->part_name, tree.error())));
    }
    return pml::notes_body_text((*tree)->children);
  });
}

PyObject* notes_presentation_of(HandleObject& self) { return self.value.presentation.get(); }

// A new handle of class `def` carrying a copy of `self`'s identity.
PyResult<Ref> same_slide_handle(ClassDef& def, HandleObject& self) {
  auto identity = self.value.identity.try_clone();
  if (!identity) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  return make_instance(def, HandlePayload{std::move(*identity), Ref::borrow(notes_presentation_of(self))});
}

// The proofs of a notes edit, of the slide's part alone or (with no part)
// of every owner. Notes hold no owners of their own: the edit renews its
// slide's text, so it is prepared from the slide's part.
PyResult<ProofList> notes_edit_proofs(Mutation& m, HandleObject& self, const RegistryPart* part) {
  return text_replacement_proofs(m.current(), m.ledger(), self.value.identity, part);
}

PyResult<PreparedTransaction> prepare_notes_edit(Mutation& m, HandleObject& self) {
  return m.prepare_in_owner_part([&](const RegistryPart* part) { return notes_edit_proofs(m, self, part); });
}

// Writes `text` into the slide's notes through `m`, creating the notes
// slide when the slide has none.
PyResult<void> write_notes_text(Mutation& m, uint64_t index, std::string_view text) {
  auto done = core::add_notes_slide(m.edited(), index, text);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// The slide's index and the text of its notes' one direct body
// placeholder, or none when the notes have no body at all; an ambiguous or
// nested body is the core's refusal.
struct DirectBody {
  uint64_t index = 0;
  std::optional<std::string> text;
};
PyResult<DirectBody> direct_notes_body(HandleObject& self) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto access = Access::begin(notes_presentation_of(self));
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  if (*index >= model.slides.size()) {
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide owner is absent"));
  }
  const auto& notes = model.slides[*index].notes;
  auto body = core::notes_text_frame_owner(notes ? &notes->notes.get() : nullptr);
  if (!body) return std::unexpected(map_core_error(std::move(body.error())));
  return DirectBody{*index, std::move(*body)};
}

// As above, where a missing body is an error: what the frame members see.
PyResult<DirectBody> checked_notes_body(HandleObject& self) {
  auto body = direct_notes_body(self);
  if (body && !body->text) {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError,
        "notes body is absent; inspect slide.notes_slide.notes_text_frame again or use Slide.notes_text"));
  }
  return body;
}

PyResult<std::optional<Ref>> notes_text_frame(HandleObject& self) {
  auto body = direct_notes_body(self);
  if (!body) return std::unexpected(std::move(body.error()));
  if (!body->text) return std::nullopt;
  auto frame = same_slide_handle(kNotesTextFrameClass, self);
  if (!frame) return std::unexpected(std::move(frame.error()));
  return std::optional<Ref>(std::move(*frame));
}

PyResult<std::string> notes_frame_text(HandleObject& self) {
  auto body = checked_notes_body(self);
  if (!body) return std::unexpected(std::move(body.error()));
  return std::move(*body->text);
}

// Publishes only when the package bytes change.
PyResult<void> notes_set_frame_text(HandleObject& self, std::string value) {
  auto body = checked_notes_body(self);
  if (!body) return std::unexpected(std::move(body.error()));
  auto begun = Mutation::begin(self, kSlideHandle, "NotesTextFrame.text");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (auto written = write_notes_text(m, body->index, value); !written) return written;
  // The edit changed the notes part alone, so its bytes tell whether the
  // package changed.
  auto same = core::same_notes_slide_bytes(m.current(), m.edited(), body->index);
  if (!same) return std::unexpected(map_core_error(std::move(same.error())));
  if (*same) return {};
  auto prepared = prepare_notes_edit(m, self);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

constexpr Member kNotesSlideMembers[] = {
    prop<&notes_text_frame>("notes_text_frame"),
};

constexpr Member kNotesTextFrameMembers[] = {
    prop<&notes_frame_text, &notes_set_frame_text>("text"),
};

}  // namespace

// Publishes on every assignment, also of the text already there.
PyResult<void> set_slide_notes_text(HandleObject& self, std::string value) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  return run_part_mutation(
      Mutation::begin(self, kSlideHandle, "Slide.notes_text"),
      [&](Mutation& m) { return write_notes_text(m, *index, value); },
      [&](Mutation& m, const RegistryPart* part) { return notes_edit_proofs(m, self, part); });
}

// The exclusive borrow is taken even when the notes slide exists, so the
// getter fails at once beside any other borrow.
PyResult<Ref> slide_notes_slide(HandleObject& self) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(self, kSlideHandle, "Slide.notes_slide");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (*index < m.current().slides.size() && m.current().slides[*index].notes) {
    return same_slide_handle(kNotesSlideClass, self);
  }
  if (auto written = write_notes_text(m, *index, ""); !written) {
    return std::unexpected(std::move(written.error()));
  }
  auto prepared = prepare_notes_edit(m, self);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  OwnerPath path;
  if (!path.try_push(SegmentKind::kSlide, *index)) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  auto identity = capture_handle_identity(capture_source(*prepared, path), prepared->slide_inventory_scope,
                                          prepared->committed_revision(), path);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto notes = make_instance(kNotesSlideClass, HandlePayload{std::move(*identity), Ref::borrow(notes_presentation_of(self))});
  if (!notes) return std::unexpected(std::move(notes.error()));
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return std::move(*notes);
}

PyResult<bool> slide_has_notes_slide(HandleObject& self) {
  auto text = notes_text_of_slide(self);
  if (!text) return std::unexpected(std::move(text.error()));
  return text->has_value();
}

PyResult<std::optional<std::string>> slide_notes_text(HandleObject& self) {
  return notes_text_of_slide(self);
}

constinit ClassDef kNotesSlideClass =
    handle_class("NotesSlide", "The notes owner of one checked physical slide.", kNotesSlideMembers);
constinit ClassDef kNotesTextFrameClass =
    handle_class("NotesTextFrame", "A scalar frame admitted only for one exact direct notes-body owner.",
                 kNotesTextFrameMembers);

}  // namespace quarn::py
