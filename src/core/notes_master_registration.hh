// The notes master notes slides inherit from: taken from the built-in
// template when the deck has none, and listed in the presentation part.
#pragma once

#include <span>
#include <string_view>

#include "core/content_types.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Lists the deck's notes master in the presentation part, refusing when
// that would change which master existing notes slides inherit from.
[[nodiscard]] Result<void> register_notes_master(Presentation& p);

// Gives a deck without a notes master the template's, with its theme,
// under fresh part names, related and listed by the presentation part.
[[nodiscard]] Result<void> add_template_notes_master(Presentation& p);

// Whether a notes slide's relationships lead to exactly this notes master.
[[nodiscard]] bool inherits_notes_master(std::string_view notes_part, std::string_view notes_master,
                                         const opc::RelationshipList& relationships);

}  // namespace quarn::core
