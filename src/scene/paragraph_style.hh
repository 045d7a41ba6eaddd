// The style a paragraph or run inherits: the presentation's default text
// style, the master's text style for the placeholder type (none for a
// slide's own shape without p:ph), the master and layout placeholders' list
// styles, the fonts and colour of the shape style's font reference, the
// shape's own list style, then the paragraph's and run's own properties. The part that
// depends only on the placeholder key is cached in the context.
#pragma once

#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "pml/shape_element.hh"
#include "scene/layout_context.hh"
#include "scene/text_style.hh"

namespace quarn::scene {

// `shape` is a p:sp of the tree named by `owner` (master, layout or slide
// level); never fails.
[[nodiscard]] ResolvedParagraphStyle resolve_paragraph_style(
    const LayoutContext& context, const pml::ShapeElement& shape,
    const dml::TextParagraphProperties* paragraph, const dml::TextCharacterProperties* run,
    std::uint8_t owner);

// The cache key of a shape: its placeholder key, absent without p:ph.
[[nodiscard]] StyleCacheKey style_cache_key(const pml::ShapeElement& shape);

}  // namespace quarn::scene
