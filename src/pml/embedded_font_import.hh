#pragma once
// Merging one face of a source presentation's embedded font into the
// destination's entry of the same typeface during slide import, without
// losing anything either side holds and without guessing.

#include <string_view>

#include "pml/embedded_font_entry.hh"

namespace quarn::pml {

// `relationship_id` is the destination's relationship to the face's font
// part. On failure `destination` is unchanged.
[[nodiscard]] Result<void> import_embedded_font_face(EmbeddedFontEntry& destination,
                                                     const EmbeddedFontEntry& source,
                                                     FontFaceKind kind,
                                                     std::string_view relationship_id);

}  // namespace quarn::pml
