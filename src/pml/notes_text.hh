#pragma once
// Speaker-notes text and the notes slide's show-master-shapes flag.
// (Shape ids in use come from collect_used_shape_ids in shape_id.hh.)

#include <optional>
#include <string>
#include <vector>

#include "pml/shape_element.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

// The text of the body placeholders among `children` (groups and the chosen
// branch of alternate content walked in place), non-empty texts joined by
// LF; runs, fields and line breaks as plain text, from the typed text
// bodies. Never fails.
[[nodiscard]] std::string notes_body_text(const std::vector<ShapeElement>& children);
// The body placeholders whose text `notes_body_text` joins, in its order.
[[nodiscard]] std::vector<const SpShape*> notes_body_shapes(const std::vector<ShapeElement>& children);

// showMasterSp of a notes slide's root attributes, white space trimmed:
// "invalid notes showMasterSp Boolean" for anything but 1/0/true/false.
[[nodiscard]] Result<std::optional<bool>> read_notes_show_master_shapes(
    const AttributePairs& root_attributes);

// Removes every showMasterSp and appends showMasterSp="0".
void hide_notes_master_shapes(NotesSlidePart& notes);

}  // namespace quarn::pml
