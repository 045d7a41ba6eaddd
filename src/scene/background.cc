/*
 * Finds the background a page shows and resolves it to a drawable fill. page_background_source
 * stops at the first level that defines one, and its answer is what background_fill needs, since
 * the chosen level's background is dereferenced without a check. Own properties and theme
 * references then take separate branches, each recording whose relationships a picture fill uses.
 */
#include "scene/background.hh"

#include "scene/relationship_index.hh"
#include "scene/shape_style.hh"

namespace quarn::scene {
namespace {

const pml::SlideBackground& background_of(const LayoutContext& context, BackgroundSource source) {
  switch (source) {
    case BackgroundSource::Page: return *context.page->common.background;
    case BackgroundSource::Layout: return *context.layout->common.background;
    case BackgroundSource::Master: break;
  }
  return *context.master->common.background;
}

std::uint8_t source_level(BackgroundSource source) {
  switch (source) {
    case BackgroundSource::Page: return kOwnerSlide;
    case BackgroundSource::Layout: return kOwnerLayout;
    case BackgroundSource::Master: break;
  }
  return kOwnerMaster;
}

}  // namespace

std::optional<BackgroundSource> page_background_source(const LayoutContext& context) {
  if (context.page->common.background) return BackgroundSource::Page;
  if (context.layout->common.background) return BackgroundSource::Layout;
  if (context.master->common.background) return BackgroundSource::Master;
  return std::nullopt;
}

std::expected<BackgroundFill, StyleResolutionError> background_fill(const LayoutContext& context,
                                                                     BackgroundSource source) {
  const pml::SlideBackground& background = background_of(context, source);
  BackgroundFill out;
  out.owner = source_level(source);
  if (const auto* props = std::get_if<pml::BackgroundProperties>(&background.choice)) {
    if (!props->fill) return out;
    // The substitution edits its argument, so it gets a copy and the parsed model keeps its
    // placeholder colours.
    dml::Fill fill = *props->fill;
    // Slot 0 gives the theme slot that bg1 maps to; an index past the name table falls back to lt1
    // instead of reading out of bounds.
    const std::uint8_t slot = context.color_map.slots[0];
    const dml::Color bg1 = dml::Color::named(
        dml::ColorKind::kScheme,
        std::string(slot < dml::kThemeSlotNames.size() ? dml::kThemeSlotNames[slot] : "lt1"));
    if (auto r = substitute_fill_placeholder_colour(fill, bg1, "background"); !r)
      return std::unexpected(r.error());
    out.fill = std::move(fill);
    return out;
  }
  if (const auto* ref = std::get_if<pml::BackgroundReference>(&background.choice)) {
    auto fill = theme_fill_by_index(*context.theme, ref->idx);
    if (!fill) return std::unexpected(fill.error());
    if (!*fill) return out;
    if (auto r = substitute_fill_placeholder_colour(**fill, ref->color, "background"); !r)
      return std::unexpected(r.error());
    out.fill = std::move(**fill);
    // Ownership moves to the theme only once a fill is found; a reference without one returned
    // above with the source's level.
    out.owner = kOwnerTheme;
    return out;
  }
  out.unsupported = std::get<pml::BackgroundUnsupported>(background.choice).reason;
  return out;
}

}  // namespace quarn::scene
