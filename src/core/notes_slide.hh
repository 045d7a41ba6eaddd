// Speaker notes: a slide's notes slide made on first need from the notes
// master's placeholders, and the plain text of its body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/content_types.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/text_body_model.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// Makes sure slide `index` has a notes slide and sets its text. A slide
// with notes is edited in place; otherwise a clone gains the notes slide
// (and, when the deck has none, the template's notes master) and is
// committed into `p`. On failure `p` is as it was.
[[nodiscard]] Result<void> add_notes_slide(Presentation& p, uint64_t index, std::string_view text);

// Replaces the text of the slide's notes body: one paragraph per line
// (lines end at LF or CR LF). The notes model changes only on success.
[[nodiscard]] Result<void> set_notes_text(SlideList& slides, uint64_t index, std::string_view text);

// The text body of the first `body` placeholder (an explicit type) in the
// tree, given an empty body first when it has none; nullptr when none.
[[nodiscard]] dml::TextBody* find_notes_body_placeholder(std::vector<pml::ShapeElement>& shapes);

// Body placeholders at any depth, groups and alternate content included.
[[nodiscard]] uint64_t count_notes_body_placeholders(const std::vector<pml::ShapeElement>& shapes);

// The text of a notes slide's one direct body placeholder; nothing without
// notes or body; InvalidSlideMutation "notes text frame" when there are
// several or the only one is nested.
[[nodiscard]] Result<std::optional<std::string>> notes_text_frame_owner(
    const pml::NotesSlidePart* notes);

}  // namespace quarn::core
