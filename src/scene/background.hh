// Which background a page shows and the fill it is drawn with: the page's
// own, else its layout's, else its master's, a theme style reference
// resolved to the style it names. The page scene paints it over the page;
// a shape that asks for the background's fill draws it in its geometry.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "dml/fill.hh"
#include "scene/error.hh"
#include "scene/layout_context.hh"

namespace quarn::scene {

// Background sources, as a walk's background entry records them.
enum class BackgroundSource : std::uint8_t { Page = 0, Layout = 1, Master = 2 };

// The first of page, layout and master that defines a background.
[[nodiscard]] std::optional<BackgroundSource> page_background_source(const LayoutContext& context);

// A background's fill with its phClr colours replaced: by the colour the
// page's map gives bg1 for own properties, by the reference's colour for a
// theme style. `owner` is the part whose relationships a picture fill's ids
// belong to: the source's level, or the theme for a referenced style.
struct BackgroundFill {
  std::optional<dml::Fill> fill;           // absent: no background
  std::optional<std::string> unsupported;  // the model's text for a form it keeps unread
  std::uint8_t owner = 0;
};

// Fails on a reference outside its style list and on a phClr the
// reference cannot replace.
[[nodiscard]] std::expected<BackgroundFill, StyleResolutionError> background_fill(
    const LayoutContext& context, BackgroundSource source);

}  // namespace quarn::scene
