/*
 * Resolves the style of a paragraph or run in two stages. The first builds the layers that depend
 * only on the placeholder key, from the default text style up to the layout's placeholder, and
 * keeps the result in the context. The second copies one level out of that chain and lays the
 * shape's, the paragraph's and the run's own settings over it. The context is written to although
 * it is passed as const, so threads sharing one need a lock around these calls.
 */
#include "scene/paragraph_style.hh"

#include <cassert>

#include "pml/shape_search.hh"
#include "pml/text_style_origin.hh"
#include "scene/colour.hh"
#include "scene/relationship_index.hh"

namespace quarn::scene {
namespace {

// Yields null for a missing element, one that is not a p:sp, or one without a text body or list
// style, so callers can pass an inherited placeholder without testing it first.
const dml::TextListStyle* list_style_of(const pml::ShapeElement* element) {
  if (element == nullptr) return nullptr;
  const auto* sp = element->sp();
  if (sp == nullptr || !sp->text_body || !(*sp->text_body)->list_style) return nullptr;
  return &*(*sp->text_body)->list_style;
}

// Layers go from the most general to the most specific, and their order is what makes the nearer
// one win; moving a call changes the result.
ResolvedTextStyle build_shared_chain(const LayoutContext& context, const pml::ShapeElement& shape,
                                     const StyleCacheKey& key, bool slide_shape) {
  ResolvedTextStyle style = empty_text_style();
  const auto& styles = context.master->text_styles;
  const pml::TextStyleOrigin origin = pml::text_style_origin(
      key ? std::optional<pml::PlaceholderKind>(key->ph_type.kind) : std::nullopt, slide_shape, styles != nullptr);
  if (context.default_text_style && origin.default_style)
    apply_list_style(style, *context.default_text_style, kOwnerNone);
  if (styles) {
    if (const dml::TextListStyle* master_style = pml::master_text_style(*styles, origin.master)) {
      apply_list_style(style, *master_style, kOwnerMaster);
    }
  }
  if (key) {
    auto inherited =
        pml::find_inherited_placeholders(shape, context.layout_shapes(), context.master_shapes());
    // The master's list style goes in before the layout's: where the master says 24 points and the
    // layout 20, the text gets 20.
    if (const auto* list = list_style_of(inherited.master)) apply_list_style(style, *list, kOwnerMaster);
    if (const auto* list = list_style_of(inherited.layout)) apply_list_style(style, *list, kOwnerLayout);
  }
  return style;
}

// The result refers to storage in the context that is shared by other shapes, so it must not be
// changed; the caller copies the level it needs.
const ResolvedTextStyle& cached_chain(const LayoutContext& context, const pml::ShapeElement& shape,
                                      const StyleCacheKey& key, std::uint8_t owner) {
  // A slide's own shape without a placeholder starts from other text styles than a keyless shape
  // of the master or layout. Both have the same absent key, so the slide's chain has a slot of its
  // own; in the shared cache one would get the other's style.
  if (!key && owner == kOwnerSlide && context.slide_page) {
    if (!context.slide_shape_chain) context.slide_shape_chain = build_shared_chain(context, shape, key, true);
    return *context.slide_shape_chain;
  }
  assert(context.style_cache_borrow >= 0);
  // The counter is above zero while the cache is read, -1 while it is written and 0 when free. The
  // asserts catch a lookup made in the middle of a write, in builds that keep them.
  ++context.style_cache_borrow;
  auto it = context.style_cache.find(key);
  --context.style_cache_borrow;
  if (it != context.style_cache.end()) return it->second;
  // The chain is built before the write mark is set, so the cache is closed to readers for the
  // insertion alone.
  ResolvedTextStyle built = build_shared_chain(context, shape, key, false);
  assert(context.style_cache_borrow == 0);
  context.style_cache_borrow = -1;
  auto& slot = context.style_cache.insert_or_assign(key, std::move(built)).first->second;
  context.style_cache_borrow = 0;
  return slot;
}

// The theme fonts a shape style's font reference names, as theme tokens
// resolved with the run; a script the theme leaves empty is not set, so
// the inherited face stays.
void apply_font_reference_faces(ResolvedParagraphStyle& block, const dml::ThemeData& theme,
                                dml::FontReferenceIndex index) {
  if (index == dml::FontReferenceIndex::kNone) return;
  const bool major = index == dml::FontReferenceIndex::kMajor;
  // With a minor reference and a theme that names only a Latin face, latin becomes "+mn-lt" while
  // ea and cs keep what they inherited.
  const dml::FontCollection& fonts = major ? theme.elements.font_scheme.major : theme.elements.font_scheme.minor;
  auto& r = block.run_defaults;
  if (!fonts.latin.typeface.empty()) r.latin = dml::TextFont{major ? "+mj-lt" : "+mn-lt", {}};
  if (!fonts.ea.typeface.empty()) r.ea = dml::TextFont{major ? "+mj-ea" : "+mn-ea", {}};
  if (!fonts.cs.typeface.empty()) r.cs = dml::TextFont{major ? "+mj-cs" : "+mn-cs", {}};
}

}  // namespace

StyleCacheKey style_cache_key(const pml::ShapeElement& shape) {
  const auto* sp = shape.sp();
  // Pictures, frames and other elements that are not a p:sp get the absent key too, just like a
  // p:sp without a placeholder.
  if (sp == nullptr || !sp->non_visual.placeholder) return std::nullopt;
  return pml::placeholder_key_of(*sp->non_visual.placeholder);
}

ResolvedParagraphStyle resolve_paragraph_style(const LayoutContext& context,
                                               const pml::ShapeElement& shape,
                                               const dml::TextParagraphProperties* paragraph,
                                               const dml::TextCharacterProperties* run,
                                               std::uint8_t owner) {
  const StyleCacheKey key = style_cache_key(shape);
  const ResolvedTextStyle& chain = cached_chain(context, shape, key, owner);
  // Only the paragraph's level is ever handed out, so the shape's own layers
  // (theme font and colour, list style) are merged into that block alone: the
  // same result as merging all nine and copying one out.
  std::size_t level = 0;
  // A paragraph without a level, or no paragraph at all, uses level 0.
  if (paragraph && paragraph->lvl) level = *paragraph->lvl;
  ResolvedParagraphStyle block = copy_level_style(chain, level);
  const auto* sp = shape.sp();
  // The shape's own layers apply only to levels that the text style has; past them the block stays
  // as copied until the paragraph's and run's own properties are applied.
  if (level < kTextStyleLevels && sp != nullptr) {
    if (sp->style) apply_font_reference_faces(block, *context.theme, (*sp->style)->font_ref.font_idx);
    const auto font_colour = sp->style ? dml::reference_color((*sp->style)->font_ref) : std::nullopt;
    if (font_colour) {
      const dml::Color& colour = *font_colour;
      // A font colour that does not resolve is passed over without an error, and the inherited
      // fill stays. The colour is changed on a copy, since the shape's own style must remain as it
      // was read.
      if (resolve_scene_colour(context, colour)) {
        dml::Color plain = colour;
        plain.opaque.clear();
        block.run_defaults.fill = dml::Fill{dml::SolidFill{std::move(plain), {}}};
      }
    }
    // The list style comes after the font reference, so a face or colour it states replaces the
    // one from the shape style.
    if (sp->text_body && (*sp->text_body)->list_style)
      apply_list_style_level(block, *(*sp->text_body)->list_style, level, owner);
  }
  // Direct properties come last and therefore win over everything inherited, the run's over the
  // paragraph's.
  if (paragraph) apply_paragraph_properties(block, *paragraph, owner);
  if (run) apply_run_properties(block, *run);
  return block;
}

}  // namespace quarn::scene
