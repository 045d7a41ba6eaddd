// The context of one page's resolution: the parts the page inherits from,
// the colour map in force, the theme palette and the cache of resolved text
// styles. It borrows the parts; it owns the palette, the parsed trees it
// holds references to and the cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dml/color_resolve.hh"
#include "dml/table_style.hh"
#include "dml/text_list_style.hh"
#include "dml/theme.hh"
#include "pml/shape_element.hh"
#include "pml/slide_part.hh"
#include "scene/text_style.hh"

namespace quarn::scene {

struct RelationshipIndex;

// Failures recorded for pictures the renderer could not decode, per source
// level (index level - 1: master, layout, slide): relationship id to text.
using ImageFailureMaps = std::array<std::unordered_map<std::string, std::string>, 3>;

// The text-style cache key: absent for a shape without p:ph.
using StyleCacheKey = std::optional<pml::PlaceholderKey>;

struct StyleCacheHash {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  std::size_t operator()(const StyleCacheKey& key) const noexcept;
};

struct LayoutContext {
  const dml::ThemeData* theme = nullptr;
  const pml::MasterPart* master = nullptr;
  const pml::SlidePart* layout = nullptr;
  const pml::SlidePart* page = nullptr;
  const dml::TextListStyle* default_text_style = nullptr;
  const dml::TableStyleList* table_styles = nullptr;
  const RelationshipIndex* relationships = nullptr;
  const ImageFailureMaps* image_failures = nullptr;
  dml::ColorMap color_map;

  // The three shape trees, parsed once and shared with the parts' models.
  std::shared_ptr<const pml::GroupShape> master_tree, layout_tree, page_tree;
  // The twelve theme slots that resolve, then black and white; built once
  // per context so colours never rebuild it.
  std::vector<dml::ThemePaletteEntry> palette;

  // Shared borrows count up, the exclusive borrow is -1; nothing re-enters
  // the cache, so the counter only guards against a programming error.
  mutable int style_cache_borrow = 0;
  mutable std::unordered_map<StyleCacheKey, ResolvedTextStyle, StyleCacheHash> style_cache;
  // The page is a slide: text of its own shapes that are not placeholders
  // takes the presentation's default text style without the master's other
  // style, which is the master's own text. Their chain is cached apart, since
  // the master's and layout's shapes share their (absent) key.
  bool slide_page = false;
  mutable std::optional<ResolvedTextStyle> slide_shape_chain;
  std::uint8_t spare = 0;

  [[nodiscard]] const std::vector<pml::ShapeElement>& master_shapes() const;
  [[nodiscard]] const std::vector<pml::ShapeElement>& layout_shapes() const;
  [[nodiscard]] const std::vector<pml::ShapeElement>& page_shapes() const;
};

// `default_text_style` may be null: the presentation has none. A shape tree
// that does not parse counts as empty (the part readers refuse such trees).
[[nodiscard]] LayoutContext new_layout_context(const dml::ThemeData& theme,
                                               const dml::ColorMap& color_map,
                                               const pml::MasterPart& master,
                                               const pml::SlidePart& layout,
                                               const pml::SlidePart& page,
                                               const dml::TextListStyle* default_text_style);

// The theme palette of step one of colour resolution.
[[nodiscard]] std::vector<dml::ThemePaletteEntry> build_theme_palette(const dml::ThemeData& theme);

// The colour map in force on a slide: the slide's override, else the
// layout's, else the master's own map; an override that asks for the
// master's mapping defers to the part above it.
[[nodiscard]] dml::ColorMap effective_color_map(const pml::MasterPart& master,
                                                const pml::SlidePart& layout,
                                                const pml::SlidePart& page);

}  // namespace quarn::scene
