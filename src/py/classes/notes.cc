// Speaker notes: the notes members of Slide, NotesSlide and NotesTextFrame.
// The notes views carry their slide's identity, so they go stale with it.
#include "core/package_relations.hh"
#include "pml/notes_text.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"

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

}  // namespace

PyResult<bool> slide_has_notes_slide(HandleObject& self) {
  auto text = notes_text_of_slide(self);
  if (!text) return std::unexpected(std::move(text.error()));
  return text->has_value();
}

PyResult<std::optional<std::string>> slide_notes_text(HandleObject& self) {
  return notes_text_of_slide(self);
}

constinit ClassDef kNotesSlideClass =
    handle_class("NotesSlide", "The notes owner of one checked physical slide.");
constinit ClassDef kNotesTextFrameClass = handle_class(
    "NotesTextFrame", "A scalar frame admitted only for one exact direct notes-body owner.");

}  // namespace quarn::py
