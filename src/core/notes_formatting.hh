#pragma once
// An imported notes slide lands under the destination's notes master and
// theme. Keeping the source formatting therefore writes into the notes slide
// what its own notes master and theme gave it (shapes, text styles,
// background, style references, theme colours and fonts) so that it no
// longer depends on them. What cannot be carried that way is refused.

#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"

namespace quarn::core {

// Rewrites the notes part `notes` of `package` (the private copy of the
// source's package): its bytes and relationship set. `working` is the
// destination being built; it must already have its notes master. On
// failure `package` may hold partial changes and is to be dropped.
[[nodiscard]] Result<void> import_notes_formatting(const Presentation& source, opc::OpcPackage& package,
                                                   std::string_view notes, const Presentation& working);

}  // namespace quarn::core
