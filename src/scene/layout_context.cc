/*
 * Builds the per-page context that style and colour resolution read from. new_layout_context
 * borrows the parts, parses their three shape trees, builds the palette and sets up an empty style
 * cache whose hash is keyed per context. The colour map is an input: effective_color_map picks one
 * from the page, layout and master, but is not called here. The shape accessors read the parsed
 * trees and need no null check by the caller.
 */
#include "scene/layout_context.hh"

#include <random>

namespace quarn::scene {
namespace {

// The static empty vector lets a null tree still yield a reference that stays valid after the
// call.
const std::vector<pml::ShapeElement>& shapes_of(const std::shared_ptr<const pml::GroupShape>& tree) {
  static const std::vector<pml::ShapeElement> kNone;
  return tree ? tree->children : kNone;
}

// A parse failure becomes a null pointer and its error is dropped.
std::shared_ptr<const pml::GroupShape> parse_tree(const pml::CommonSlideData& common) {
  auto tree = common.shape_tree.tree();
  if (!tree) return nullptr;
  return *tree;
}

// Each step depends on the hash so far, so the order of the mixed values matters. Unsigned
// arithmetic wraps, so overflow is well defined.
std::uint64_t layout_context_mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

// Per-thread keys drawn once from the system's random source; each context
// takes them and moves the first on, so successive caches hash apart.
std::array<std::uint64_t, 2> next_hash_keys() {
  // Being thread-local, the keys need no lock, and the random device is opened once per thread.
  thread_local std::array<std::uint64_t, 2> keys = [] {
    std::random_device device;
    auto draw = [&] { return (std::uint64_t{device()} << 32) | device(); };
    return std::array<std::uint64_t, 2>{draw(), draw()};
  }();
  auto taken = keys;
  // The copy is taken first, so this context gets the old value and the next one on this thread a
  // first key one higher.
  ++keys[0];
  return taken;
}

}  // namespace

// Equal keys must hash alike, so the free text counts only for the kind Other. k0 seeds the hash
// and k1 closes it.
std::size_t StyleCacheHash::operator()(const StyleCacheKey& key) const noexcept {
  std::uint64_t h = layout_context_mix(k0, key.has_value());
  if (key) {
    h = layout_context_mix(h, static_cast<std::uint64_t>(key->ph_type.kind));
    if (key->ph_type.kind == pml::PlaceholderKind::Other)
      for (unsigned char c : key->ph_type.other) h = layout_context_mix(h, c);
    // Mixing in presence first keeps a missing idx apart from an idx of 0.
    h = layout_context_mix(h, key->idx.has_value());
    if (key->idx) h = layout_context_mix(h, *key->idx);
  }
  return static_cast<std::size_t>(layout_context_mix(h, k1));
}

const std::vector<pml::ShapeElement>& LayoutContext::master_shapes() const {
  return shapes_of(master_tree);
}
const std::vector<pml::ShapeElement>& LayoutContext::layout_shapes() const {
  return shapes_of(layout_tree);
}
const std::vector<pml::ShapeElement>& LayoutContext::page_shapes() const {
  return shapes_of(page_tree);
}

// Slots resolve through the standard colour map, not the page's. One that fails is skipped and
// later entries move up, so a position does not identify a slot; the name does.
std::vector<dml::ThemePaletteEntry> build_theme_palette(const dml::ThemeData& theme) {
  std::vector<dml::ThemePaletteEntry> palette;
  palette.reserve(14);
  const auto& slots = theme.elements.color_scheme.slots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto rgba = dml::resolve_scheme_colour(slots[i].color, dml::kStandardColorMap, {});
    if (rgba) palette.push_back({dml::kThemeSlotNames[i], dml::Rgb{rgba->r, rgba->g, rgba->b}});
  }
  palette.push_back({"black", dml::Rgb{0, 0, 0}});
  palette.push_back({"white", dml::Rgb{255, 255, 255}});
  return palette;
}

dml::ColorMap effective_color_map(const pml::MasterPart& master, const pml::SlidePart& layout,
                                  const pml::SlidePart& page) {
  // The first part with a mapping of its own decides. A slide that asks
  // for its master's mapping, as every slide PowerPoint writes does, takes
  // the mapping its layout shows (a dark layout's override), not the slide
  // master's own.
  for (const pml::SlidePart* part : {&page, &layout}) {
    // An override without a mapping of its own falls through to the next part.
    if (part->color_map_override && part->color_map_override->override_mapping)
      return part->color_map_override->override_mapping->map;
  }
  return master.color_map.map;
}

// Theme, parts and default text style are kept as pointers and must outlive the context, while the
// colour map is copied. Table styles, relationships, image failures and slide_page keep their
// defaults here.
LayoutContext new_layout_context(const dml::ThemeData& theme, const dml::ColorMap& color_map,
                                 const pml::MasterPart& master, const pml::SlidePart& layout,
                                 const pml::SlidePart& page,
                                 const dml::TextListStyle* default_text_style) {
  LayoutContext context;
  context.theme = &theme;
  context.master = &master;
  context.layout = &layout;
  context.page = &page;
  context.default_text_style = default_text_style;
  context.color_map = color_map;
  context.master_tree = parse_tree(master.common);
  context.layout_tree = parse_tree(layout.common);
  context.page_tree = parse_tree(page.common);
  context.palette = build_theme_palette(theme);
  const auto keys = next_hash_keys();
  // The constructor that accepts a hasher takes a bucket count before it, here 8; the map still
  // grows as needed.
  context.style_cache =
      std::unordered_map<StyleCacheKey, ResolvedTextStyle, StyleCacheHash>(8, StyleCacheHash{keys[0], keys[1]});
  return context;
}

}  // namespace quarn::scene
