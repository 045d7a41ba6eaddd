/*
 * Rewrites the XML text of a notes slide so that theme fonts and scheme colours become literal
 * values of the source theme. The source's colour slots are first resolved into a palette; then
 * one pass over the tokens collects replacements as byte ranges of the original text. A stack of
 * open elements carries namespace scopes down and new names across to end tags. The replacements
 * are applied together after the pass, so an error on the way returns no partial text.
 */
#include "core/notes_theme_values.hh"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/recognised_elements.hh"
#include "dml/namespaces.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/splice.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

PresentationError notes_theme_values_refused(std::string_view part, std::string reason) {
  return PresentationError::malformed_part(std::string(part), std::move(reason));
}

// What the pass remembers about one open element until its end tag. `recognised` holds only if the
// element and all its ancestors are recognised, and `scope` is what its children resolve their
// prefixes against.
struct NotesThemeValuesOpen {
  bool recognised = false;
  // Set only when the start tag was renamed, so that the end tag gets the same name.
  std::optional<std::string> end_name;
  xml::NamespaceScope scope;
};

// The collection a token names and the typeface it takes there; nullopt for
// anything that is not one of the six tokens.
struct Token {
  bool major = false;
  // Points into the font scheme given to theme_font_token, which must outlive the token.
  const dml::ThemeTextFont* font = nullptr;
};

// The length is checked first, so the fixed positions can be read. "+mj-lt" splits into "mj" and
// "lt" and gives the major collection's latin font; "Arial" fails on length. The match is
// case-sensitive.
std::optional<Token> theme_font_token(std::string_view value, const dml::FontScheme& fonts) {
  if (value.size() != 6 || value[0] != '+' || value[3] != '-') return std::nullopt;
  const std::string_view kind = value.substr(1, 2);
  const std::string_view script = value.substr(4, 2);
  if (kind != "mj" && kind != "mn") return std::nullopt;
  const dml::FontCollection& collection = kind == "mj" ? fonts.major : fonts.minor;
  const dml::ThemeTextFont* font = script == "lt"   ? &collection.latin
                                   : script == "ea" ? &collection.ea
                                   : script == "cs" ? &collection.cs
                                                    : nullptr;
  if (font == nullptr) return std::nullopt;
  return Token{kind == "mj", font};
}

// Six digits and the terminating null fit the buffer, as each component is one byte: 255, 128, 0
// gives "FF8000".
std::string notes_theme_values_hex_rgb(const dml::Rgba8& colour) {
  std::array<char, 8> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%02X%02X%02X", colour.r, colour.g, colour.b);
  return std::string(buffer.data(), 6);
}

}  // namespace

Result<BakedNotesTheme> bake_source_notes_theme(std::string_view text, const dml::ThemeData& source,
                                                const dml::ThemeData& destination, const dml::ColorMap& map,
                                                std::string_view part) {
  auto reader_error = [&](const xml::OxmlError& error) { return notes_theme_values_refused(part, xml::to_string(error)); };

  std::vector<dml::ThemePaletteEntry> palette;
  palette.reserve(12);
  for (std::size_t slot = 0; slot < 12; ++slot) {
    // A slot's own colour is resolved with an empty palette, since the palette is what is being
    // built here.
    auto base = dml::resolve_scheme_colour(source.elements.color_scheme.slots[slot].color, dml::kStandardColorMap, {});
    if (!base) return std::unexpected(notes_theme_values_refused(part, dml::fmt_color_error(base.error())));
    // Palette entries hold only red, green and blue, so a base with transparency could not be kept
    // and is refused.
    if (base->a != 255) return std::unexpected(notes_theme_values_refused(part, "source notes theme has a non-opaque scheme base"));
    palette.push_back({dml::kThemeSlotNames[slot], dml::Rgb{base->r, base->g, base->b}});
  }

  const dml::FontScheme& fonts = source.elements.font_scheme;
  const dml::FontScheme& destination_fonts = destination.elements.font_scheme;
  BakedNotesTheme baked;
  xml::Reader reader(text);
  std::vector<NotesThemeValuesOpen> open;
  xml::ReplacementList edits;
  std::string scratch;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(reader_error(xml::OxmlError(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      if (open.empty()) continue;
      if (open.back().end_name) {
        // Skips the "</" before the name: an end tag at offset 40 has its name at 42, and
        // "a:schemeClr" there spans 42 to 53.
        const std::size_t name_begin = std::size_t(event->offset) + 2;
        edits.push_back({*open.back().end_name, name_begin, name_begin + event->name().size()});
      }
      open.pop_back();
      continue;
    }
    if (!event->is_element()) continue;
    const xml::StartTag tag = event->tag();
    auto scope = xml::child_namespace_scope(open.empty() ? xml::NamespaceScope{} : open.back().scope, tag);
    if (!scope) return std::unexpected(reader_error(scope.error()));
    const std::string_view uri = xml::resolve_element_namespace(*scope, tag.name()).value_or("");
    const std::string_view local = xml::local_name(tag.name());
    // Once an element is not recognised, everything beneath it stays as written, even elements
    // that would match by themselves.
    const bool recognised = (open.empty() || open.back().recognised) && is_recognised_element(uri, local);
    std::optional<std::string> end_name;
    const bool font_element = local == "latin" || local == "ea" || local == "cs" || local == "buFont";
    const bool scheme_colour = local == "schemeClr";
    if (recognised && uri == dml::kDrawingMlNamespace && (font_element || scheme_colour)) {
      for (xml::Attributes it(tag);;) {
        auto attribute = it.next();
        if (!attribute) return std::unexpected(reader_error(xml::OxmlError(attribute.error())));
        if (!*attribute) break;
        const xml::Attribute& a = **attribute;
        auto value = xml::decode_attribute(a.raw_value, scratch, xml::XmlVersion::k10, a.value_offset);
        if (!value) return std::unexpected(reader_error(xml::OxmlError(value.error())));
        // The range is measured on the raw value, because the decoded one can be shorter: "&amp;"
        // is five bytes in the text and one character once decoded.
        const std::size_t value_begin = std::size_t(a.value_offset);
        const std::size_t value_end = value_begin + a.raw_value.size();
        if (font_element && a.name == "typeface") {
          const auto token = theme_font_token(*value, fonts);
          if (!token) continue;
          if (!token->font->typeface.empty()) {
            std::string escaped;
            // The typeface goes into an attribute value, so characters such as "&" have to be
            // escaped again.
            xml::append_escaped_entities(escaped, token->font->typeface);
            edits.push_back({std::move(escaped), value_begin, value_end});
          } else {
            const dml::FontCollection& own = token->major ? fonts.major : fonts.minor;
            const dml::FontCollection& theirs = token->major ? destination_fonts.major : destination_fonts.minor;
            // No edit is made here; the token stays, and the flag reports that the collections
            // differ. Once set, it is not cleared by later tokens.
            if (!(own == theirs)) baked.script_fonts_follow_destination = true;
          }
        } else if (scheme_colour && a.name == "val") {
          const dml::Color named = dml::Color::named(dml::ColorKind::kScheme, std::string(*value));
          // The colour map turns the name into a slot, and the palette gives that slot's RGB: with
          // bg1 mapped to lt1, "bg1" takes the source's lt1 colour.
          auto resolved = dml::resolve_scheme_colour(named, map, palette);
          if (!resolved) return std::unexpected(notes_theme_values_refused(part, dml::fmt_color_error(resolved.error())));
          const std::string_view qname = tag.name();
          const std::size_t colon = qname.rfind(':');
          // Keeps the element's own prefix so that it stays in the same namespace: "a:schemeClr"
          // becomes "a:srgbClr", and an unprefixed "schemeClr" becomes "srgbClr".
          std::string renamed = colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon + 1));
          renamed += "srgbClr";
          const std::size_t name_begin = std::size_t(tag.offset) + 1;
          // Only the name and the value are replaced, which leaves child elements such as colour
          // transforms in place. The name is copied here because it may be moved into `end_name`
          // below.
          edits.push_back({renamed, name_begin, name_begin + qname.size()});
          edits.push_back({notes_theme_values_hex_rgb(*resolved), value_begin, value_end});
          if (!tag.empty) end_name = std::move(renamed);
        }
      }
    }
    // An empty-element tag has no end tag to pop it, so it is not pushed.
    if (!tag.empty) open.push_back({recognised, std::move(end_name), std::move(*scope)});
  }
  xml::sort_replacements(edits);
  // Ranges refer to the original text, so a replacement of another length does not shift the later
  // ones.
  auto out = xml::apply_replacements(text, edits);
  if (!out) return std::unexpected(notes_theme_values_refused(part, "overlapping source notes theme edits"));
  baked.xml = std::move(*out);
  return baked;
}

}  // namespace quarn::core
