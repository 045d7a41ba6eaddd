/*
 * Builds text styles by laying property records over blocks that start empty, one block per
 * outline level. A list style feeds its paragraph records through the paragraph merge, which hands
 * their run defaults on to the run merge. Whatever a later call states replaces what earlier calls
 * left, so callers must apply layers from the most general to the most specific. Theme font tokens
 * are stored as written and become typeface names only through the separate lookup at the end.
 */
#include "scene/text_style.hh"

#include <algorithm>

#include "dml/line.hh"
#include "dml/namespaces.hh"
#include "dml/text_reading.hh"
#include "scene/units.hh"
#include "text/line_layout.hh"

namespace quarn::scene {
namespace {

// Tests presence, not value: a layer that states false or zero still overrides, while an absent
// field leaves the inherited one alone.
template <class T>
void take(T& into, const T& from) {
  if (from) into = from;
}

// A paragraph's tab stops in points, in position order (stops at one
// position keep their document order).
std::vector<ParagraphTab> scene_tab_stops(const std::vector<dml::TextTabStop>& stops) {
  std::vector<ParagraphTab> tabs;
  tabs.reserve(stops.size());
  for (const dml::TextTabStop& stop : stops) {
    std::uint8_t alignment = text::kTabLeft;
    switch (stop.algn) {
      case dml::TextTabAlignment::kLeft: break;
      case dml::TextTabAlignment::kCenter: alignment = text::kTabCenter; break;
      case dml::TextTabAlignment::kRight: alignment = text::kTabRight; break;
      case dml::TextTabAlignment::kDecimal: alignment = text::kTabDecimal; break;
    }
    // Positions arrive in EMU, so a stop at 914400 becomes 914400 / 12700 = 72 points.
    tabs.push_back(ParagraphTab{stop.pos / kEmuPerPoint, alignment});
  }
  std::ranges::stable_sort(tabs, {}, &ParagraphTab::position);
  return tabs;
}

// The typeface with its attributes (panose, pitchFamily, charset), never the
// source snapshot kept for writing back.
void take_font(dml::OptionalBox<dml::TextFont>& into,
               const dml::OptionalBox<dml::TextFont>& from) {
  if (from) into = dml::TextFont{from->typeface, from->attributes};
}

}  // namespace

ResolvedTextStyle empty_text_style() { return {}; }

void apply_list_style_level(ResolvedParagraphStyle& block, const dml::TextListStyle& list,
                            std::size_t level, std::uint8_t owner) {
  // The shared defaults go first so that the level's own record wins where both state a field. A
  // level the list doesn't hold gets just the defaults.
  if (list.default_properties) apply_paragraph_properties(block, *list.default_properties, owner);
  if (level < list.levels.size() && list.levels[level])
    apply_paragraph_properties(block, *list.levels[level], owner);
}

void apply_list_style(ResolvedTextStyle& style, const dml::TextListStyle& list, std::uint8_t owner) {
  for (std::size_t n = 0; n < kTextStyleLevels; ++n)
    apply_list_style_level(style.levels[n], list, n, owner);
}

void apply_paragraph_properties(ResolvedParagraphStyle& block,
                                const dml::TextParagraphProperties& source, std::uint8_t owner) {
  dml::TextParagraphProperties& p = block.paragraph;
  take(p.marL, source.marL);
  take(p.marR, source.marR);
  take(p.lvl, source.lvl);
  take(p.indent, source.indent);
  take(p.algn, source.algn);
  take(p.rtl, source.rtl);
  take(p.lnSpc, source.lnSpc);
  take(p.spcBef, source.spcBef);
  take(p.spcAft, source.spcAft);
  if (const auto size = dml::paragraph_default_tab_size(source)) block.default_tab = size;
  // A stated tab list replaces the inherited one whole; stops from two layers are never mixed.
  if (const auto stops = dml::paragraph_tab_stops(source)) block.tabs = scene_tab_stops(*stops);
  if (source.bullets) {
    const auto& from = *source.bullets;
    // An empty bullet record must not create one in the block.
    if (from.color || from.size || from.typeface || from.bullet) {
      if (!p.bullets) p.bullets.emplace();
      take(p.bullets->color, from.color);
      take(p.bullets->size, from.size);
      take(p.bullets->typeface, from.typeface);
      take(p.bullets->bullet, from.bullet);
      if (from.bullet) block.picture_bullet.reset();
    }
  }
  // a:buClrTx, a:buSzTx and a:buFontTx take back what a lower layer chose:
  // the bullet follows the text's colour, size or typeface again.
  if (p.bullets) {
    // Runs after the copying above, so within one layer these elements have the last word over a
    // stated colour, size or typeface.
    for (const auto& child : source.children) {
      if (dml::token_local_name_is(child.xml, "buClrTx")) p.bullets->color.reset();
      else if (dml::token_local_name_is(child.xml, "buSzTx")) p.bullets->size.reset();
      else if (dml::token_local_name_is(child.xml, "buFontTx")) p.bullets->typeface.reset();
    }
  }
  // A picture bullet is the layer's bullet choice unless the layer also
  // states a modelled one, which the reader keeps in its place.
  if (!(source.bullets && source.bullets->bullet)) {
    if (auto embed = dml::preserved_picture_bullet_embed(source.children)) {
      // Just the bullet choice is cleared; inherited colour, size and typeface stay. The owner is
      // kept with the id because the id has meaning only among that part's relationships.
      if (p.bullets) p.bullets->bullet.reset();
      block.picture_bullet = PictureBulletSource{std::move(*embed), owner};
    }
  }
  // These defaults overwrite run fields already in the block, so a run's own properties have to be
  // applied after its paragraph's.
  if (source.defRPr) apply_run_properties(block, *source.defRPr);
}

void apply_run_properties(ResolvedParagraphStyle& block,
                          const dml::TextCharacterProperties& source) {
  for (const auto& attribute : source.attributes) {
    if (attribute.name == "lang") {
      block.language = attribute.value;
      break;
    }
  }
  dml::TextCharacterProperties& r = block.run_defaults;
  take(r.sz, source.sz);
  take(r.b, source.b);
  take(r.i, source.i);
  // cap is one value held as two flags: a source that sets it replaces both,
  // and small caps wins when a source claims both.
  if (source.all_caps || source.small_caps) {
    // With both flags true this gives small caps on and all caps off. With only all_caps stated as
    // false, both end up false, which also cancels inherited small caps.
    const bool small = source.small_caps.value_or(false);
    const bool all = source.all_caps.value_or(false) && !small;
    r.small_caps = small;
    r.all_caps = all;
  }
  take(r.highlight, source.highlight);
  take(r.u, source.u);
  take(r.strike, source.strike);
  take(r.spc, source.spc);
  take(r.baseline, source.baseline);
  take(r.fill, source.fill);
  for (const auto& child : source.children) {
    if (!dml::token_local_name_is(child.xml, "ln")) continue;
    // Cleared before reading, so an outline without a solid colour removes the inherited one
    // instead of letting it show through.
    block.outline.reset();
    auto line = dml::read_line_properties(child.xml, {{"a", std::string(dml::kDrawingMlNamespace)}});
    if (line && line->fill)
      if (const auto* solid = std::get_if<dml::SolidFill>(&*line->fill); solid && solid->color)
        block.outline = ResolvedParagraphStyle::Outline{*solid->color, line->w};
    break;
  }
  take_font(r.latin, source.latin);
  take_font(r.ea, source.ea);
  take_font(r.cs, source.cs);
  take_font(r.sym, source.sym);
}

ResolvedParagraphStyle copy_level_style(const ResolvedTextStyle& style, std::size_t level) {
  // Guards the fixed array against an out-of-range index.
  if (level >= kTextStyleLevels) return {};
  return style.levels[level];
}

std::string resolve_theme_typeface(const dml::ThemeData& theme, std::string_view typeface) {
  // Each token is six characters long, so "Arial" with five skips the table, while "Tahoma" is
  // compared, matches nothing and comes back as it was.
  if (typeface.size() != 6) return std::string(typeface);
  const dml::FontScheme& fonts = theme.elements.font_scheme;
  struct Token {
    std::string_view text;
    const dml::ThemeTextFont* font;
  };
  const Token tokens[] = {
      {"+mj-lt", &fonts.major.latin}, {"+mn-lt", &fonts.minor.latin},
      {"+mj-ea", &fonts.major.ea},    {"+mn-ea", &fonts.minor.ea},
      {"+mj-cs", &fonts.major.cs},    {"+mn-cs", &fonts.minor.cs},
  };
  for (const Token& t : tokens)
    if (t.text == typeface) return t.font->typeface;
  return std::string(typeface);
}

}  // namespace quarn::scene
