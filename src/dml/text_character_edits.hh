// Colour edits of character properties (a:rPr, a:defRPr, a:endParaRPr):
// the text fill colour and the highlight, as the text API changes them.
#pragma once

#include <optional>

#include "dml/color.hh"
#include "dml/text_error.hh"
#include "dml/text_run_properties.hh"

namespace quarn::dml {

// No colour removes the fill whatever its kind. A solid fill keeps its other
// content and takes the colour; colour elements the model keeps verbatim
// (a:scrgbClr, a:hslClr) are dropped, so the fill never holds two colours.
// Any other fill, or none, becomes a solid fill of the colour.
void set_character_fill_color(TextCharacterProperties& props, const std::optional<Color>& color);

// Sets (or, with none, removes) the highlight colour on a copy and writes
// the copy's a:highlight as a check; on success the copy replaces `props`,
// on failure `props` stays as it was and the writer's refusal is returned.
[[nodiscard]] TextResult<void> set_character_highlight(TextCharacterProperties& props,
                                                       const std::optional<Color>& color);

}  // namespace quarn::dml
