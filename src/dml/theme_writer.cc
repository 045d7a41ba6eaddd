/*
 * Serialises ThemeData as a standalone theme part, in the order the schema gives its elements.
 * write_theme writes the root, the colour scheme and the font scheme head itself, and passes font
 * collections and the format scheme to the helpers. Each container follows one pattern: start tag,
 * attributes, then typed children with kept tokens between them, and the end tag. TokenSlots is
 * asked for tokens by position before each typed child, and the numbers must match those the
 * reader recorded. The first failing sub-writer ends the work with its error.
 */
#include "dml/color_resolve.hh"
#include "dml/opaque_slots.hh"
#include "dml/theme.hh"

namespace quarn::dml {
namespace {

template <class T>
using ThemeResult = std::expected<T, ThemeError>;

// Must run while the start tag is still pending, so before open() and before any child is written.
// The pairs exclude attributes with typed fields, which callers write separately.
void write_attributes(xml::Writer& w, const AttributePairs& pairs) {
  for (const AttributePair& p : pairs) w.attr(p.name, p.value);
}

// Typed containers are written with start and end tags even when empty:
// writing nothing raw closes the pending start tag.
void open(xml::Writer& w) { w.raw_span({}); }

// Font elements: an empty-element tag without children, else the children.
void write_font_element_body(xml::Writer& w, std::string_view name,
                             const OpaqueTokens& children) {
  // With no tokens nothing is written between start and end, so the tag can stay in its
  // empty-element form, which the reader accepts for fonts.
  write_all_tokens(w, children);
  w.end(name);
}

void write_text_font(xml::Writer& w, const ThemeTextFont& font, std::string_view name) {
  w.start(name);
  w.attr("typeface", font.typeface);
  write_attributes(w, font.attributes);
  write_font_element_body(w, name, font.opaque);
}

void write_font_collection(xml::Writer& w, const FontCollection& fc, std::string_view name) {
  w.start(name);
  write_attributes(w, fc.attributes);
  open(w);
  // Positions 0, 1 and 2 come before latin, ea and cs. These three are written even if their
  // fields were never set, since the reader requires them all.
  TokenSlots slots(fc.opaque);
  slots.write_at(w, 0);
  write_text_font(w, fc.latin, "a:latin");
  slots.write_at(w, 1);
  write_text_font(w, fc.ea, "a:ea");
  slots.write_at(w, 2);
  write_text_font(w, fc.cs, "a:cs");
  for (std::size_t k = 0; k < fc.scripts.size(); ++k) {
    // Script fonts continue the numbering after the three fixed ones: the first has position 3,
    // the second 4. A token recorded as 4 thus lands between them.
    slots.write_at(w, static_cast<std::uint32_t>(k + 3));
    const ThemeScriptFont& font = fc.scripts[k];
    w.start("a:font");
    w.attr("script", font.script);
    w.attr("typeface", font.typeface);
    write_attributes(w, font.attributes);
    write_font_element_body(w, "a:font", font.opaque);
  }
  // Tokens after the last typed child have a position no write_at call asks for, such as 5 with
  // two script fonts, so they are left for this call.
  slots.write_rest(w);
  w.end(name);
}

// Shared by fillStyleLst and bgFillStyleLst, which differ only in name and data. A token's
// position is the index of the fill it precedes.
ThemeResult<void> write_fill_style_list(xml::Writer& w, std::string_view name,
                                        const std::vector<Fill>& fills,
                                        const StyleListExtras& extras) {
  w.start(name);
  write_attributes(w, extras.attributes);
  // Needed for a list without fills or tokens: the reader refuses the empty-element form of a
  // style list.
  open(w);
  TokenSlots slots(extras.opaque);
  for (std::size_t i = 0; i < fills.size(); ++i) {
    slots.write_at(w, static_cast<std::uint32_t>(i));
    if (auto ok = write_fill(w, fills[i]); !ok) return std::unexpected(ThemeError(ok.error()));
  }
  slots.write_rest(w);
  w.end(name);
  return {};
}

ThemeResult<void> write_format_scheme(xml::Writer& w, const FormatScheme& fs) {
  w.start("a:fmtScheme");
  // An absent name stays absent instead of turning into an empty attribute.
  if (fs.name) w.attr("name", *fs.name);
  write_attributes(w, fs.attributes);
  open(w);
  TokenSlots slots(fs.opaque);
  slots.write_at(w, 0);
  if (auto ok = write_fill_style_list(w, "a:fillStyleLst", fs.fill_styles, fs.fill_style_extras);
      !ok) {
    return ok;
  }
  slots.write_at(w, 1);

  w.start("a:lnStyleLst");
  write_attributes(w, fs.line_style_extras.attributes);
  open(w);
  // Each nesting level has its own TokenSlots, as positions count only the typed children of their
  // own container. These count lines, while `slots` counts the four lists.
  TokenSlots line_slots(fs.line_style_extras.opaque);
  for (std::size_t i = 0; i < fs.line_styles.size(); ++i) {
    line_slots.write_at(w, static_cast<std::uint32_t>(i));
    if (auto ok = write_line_properties(w, fs.line_styles[i]); !ok) {
      return std::unexpected(ThemeError(ok.error()));
    }
  }
  line_slots.write_rest(w);
  w.end("a:lnStyleLst");
  slots.write_at(w, 2);

  w.start("a:effectStyleLst");
  write_attributes(w, fs.effect_style_extras.attributes);
  open(w);
  TokenSlots effect_slots(fs.effect_style_extras.opaque);
  for (std::size_t i = 0; i < fs.effect_styles.size(); ++i) {
    effect_slots.write_at(w, static_cast<std::uint32_t>(i));
    const EffectStyle& style = fs.effect_styles[i];
    w.start("a:effectStyle");
    write_attributes(w, style.attributes);
    open(w);
    TokenSlots style_slots(style.opaque);
    // Position 0 is what precedes effectLst. In a style without effects the reader gave every
    // token 0, so nothing typed has to be written for them to keep their order.
    style_slots.write_at(w, 0);
    if (style.effects) {
      if (auto ok = write_effect_list(w, *style.effects); !ok) {
        return std::unexpected(ThemeError(ok.error()));
      }
    }
    style_slots.write_rest(w);
    w.end("a:effectStyle");
  }
  effect_slots.write_rest(w);
  w.end("a:effectStyleLst");
  slots.write_at(w, 3);

  if (auto ok = write_fill_style_list(w, "a:bgFillStyleLst", fs.bg_fill_styles,
                                      fs.bg_fill_style_extras);
      !ok) {
    return ok;
  }
  slots.write_rest(w);
  w.end("a:fmtScheme");
  return {};
}

}  // namespace

// Returns the complete text or an error, never a partial document, since `out` is local and
// dropped on failure.
std::expected<std::string, ThemeError> write_theme(const ThemeData& theme) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  xml::Writer w(out);
  w.start("a:theme");
  // The fixed a: prefix of the typed elements depends on this declaration. The reader leaves
  // xmlns:a out of theme.attributes, so it does not appear twice for a theme that was parsed.
  w.attr("xmlns:a", kDrawingMlNamespace);
  if (theme.name) w.attr("name", *theme.name);
  write_attributes(w, theme.attributes);
  open(w);
  TokenSlots theme_slots(theme.opaque);
  theme_slots.write_at(w, 0);

  const ThemeElements& el = theme.elements;
  w.start("a:themeElements");
  write_attributes(w, el.attributes);
  open(w);
  TokenSlots el_slots(el.opaque);
  el_slots.write_at(w, 0);

  const ColorScheme& cs = el.color_scheme;
  w.start("a:clrScheme");
  w.attr("name", cs.name);
  write_attributes(w, cs.attributes);
  open(w);
  TokenSlots cs_slots(cs.opaque);
  // The index ties together the slot, its name in kThemeSlotNames and the token position, so the
  // array and the name table must keep the same order.
  for (std::size_t i = 0; i < cs.slots.size(); ++i) {
    cs_slots.write_at(w, static_cast<std::uint32_t>(i));
    const ColorSchemeSlot& slot = cs.slots[i];
    const std::string name = "a:" + std::string(kThemeSlotNames[i]);
    w.start(name);
    write_attributes(w, slot.attributes);
    // No open() is needed here, because a slot has a colour as its content. Tokens with position 0
    // go before the colour and the rest after it.
    TokenSlots slot_slots(slot.opaque);
    slot_slots.write_at(w, 0);
    write_color(w, slot.color);
    slot_slots.write_rest(w);
    w.end(name);
  }
  cs_slots.write_rest(w);
  w.end("a:clrScheme");
  el_slots.write_at(w, 1);

  const FontScheme& fs = el.font_scheme;
  w.start("a:fontScheme");
  w.attr("name", fs.name);
  write_attributes(w, fs.attributes);
  open(w);
  TokenSlots fs_slots(fs.opaque);
  fs_slots.write_at(w, 0);
  write_font_collection(w, fs.major, "a:majorFont");
  fs_slots.write_at(w, 1);
  write_font_collection(w, fs.minor, "a:minorFont");
  fs_slots.write_rest(w);
  w.end("a:fontScheme");
  el_slots.write_at(w, 2);

  // The colour and font schemes are already in `out` by now; a failure here discards them along
  // with everything else.
  if (auto ok = write_format_scheme(w, el.format_scheme); !ok) return std::unexpected(ok.error());
  el_slots.write_rest(w);
  w.end("a:themeElements");
  theme_slots.write_rest(w);
  w.end("a:theme");
  return out;
}

}  // namespace quarn::dml
