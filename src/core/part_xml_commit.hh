// Committing an edited clone as a whole, optionally naming the one slide,
// layout or master whose XML the caller replaced.
#pragma once

#include <optional>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// Checks the owner (UnknownSlideIndex for a slide past the list,
// InvalidShapeMutation "part owner" / "missing Layout(3)" for a layout or
// master), then commits `presentation` in place through the staged commit:
// built, read back and published, or left exactly as it was on failure.
// The owner's part reaches the package from its model like every other
// changed part, so naming it changes nothing but the checks.
[[nodiscard]] Result<void> commit_part_xml_edit(Presentation& presentation,
                                                std::optional<PartOwnerKind> owner);

}  // namespace quarn::core
