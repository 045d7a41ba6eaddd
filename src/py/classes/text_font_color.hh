// The colour and highlight of a Font's owner, read and written the way
// every Font setter works (in place for runs and paragraphs, one published
// transaction for master levels). The ColorFormat views that Font.color,
// Font.highlight and Font.highlight_color hand out go through these four.
#pragma once

#include <cstdint>
#include <optional>

#include "dml/color.hh"
#include "py/classes/slide_support.hh"

namespace quarn::py {

// Which colour a ColorFormat view of a Font addresses; a view carries the
// Font's identity with this kind as its secondary index.
enum class FontColorView : uint64_t { kColor = 0, kHighlight = 1 };

// The colour of the owner's solid fill (none for no record, no fill,
// another kind of fill, or a fill without a modelled colour).
[[nodiscard]] PyResult<std::optional<dml::Color>> read_font_color(HandleObject& font);
// The owner's highlight colour, or none.
[[nodiscard]] PyResult<std::optional<dml::Color>> read_font_highlight(HandleObject& font);
// None removes the fill; a colour makes (or recolours) a solid fill.
[[nodiscard]] PyResult<void> write_font_color(HandleObject& font,
                                              const std::optional<dml::Color>& color);
// None removes the highlight; ValueError "Font.highlight: {}" when the
// highlight's writer refuses the change.
[[nodiscard]] PyResult<void> write_font_highlight(HandleObject& font,
                                                  const std::optional<dml::Color>& color);
// A new ColorFormat over the Font's owner, after the Font's liveness check.
[[nodiscard]] PyResult<Ref> new_font_color_view(HandleObject& font, FontColorView kind);

}  // namespace quarn::py
