#pragma once
// One p:embeddedFont of the presentation's font list. An entry is never
// rebuilt from its fields: it holds its element's exact text and the
// bindings in scope at it; an edit splits the text, changes one piece,
// joins it and reads it back, so the fields always describe the text and
// everything else in it survives byte for byte.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pml/xml_support.hh"

namespace quarn::pml {

enum class FontFaceKind : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

[[nodiscard]] std::optional<FontFaceKind> parse_font_face_kind(std::string_view token);
[[nodiscard]] std::string_view font_face_token(FontFaceKind kind);

struct EmbeddedFontEntry {
  std::string typeface;  // as decoded, not trimmed
  std::string xml;       // the whole element, as read or last rewritten
  NamespaceBindings namespaces;  // in scope at the element, its own included
  std::optional<std::string> panose;
  std::array<std::optional<std::string>, 4> faces;  // relationship ids by FontFaceKind
  std::optional<std::int8_t> pitch_family;
  std::optional<std::int8_t> charset;
  bool operator==(const EmbeddedFontEntry&) const = default;
};

// An element's text cut into its start tag, one piece per child element or
// run of other content, and its end tag; an empty element gets a made-up
// start and end tag.
struct SplitFontElement {
  std::string start_tag;
  std::vector<std::string> pieces;
  std::string end_tag;
};
[[nodiscard]] Result<SplitFontElement> split_raw_font_element(std::string_view element);
[[nodiscard]] std::string concat_with_parts(const SplitFontElement& split);

// What the first tag of a fragment is: foreign (not an element, or not
// PresentationML), or a PresentationML element with its local name and the
// scope its children see.
struct FragmentRoot {
  bool presentation_ml = false;
  std::string local;
  NamespaceScope scope;
};
[[nodiscard]] Result<FragmentRoot> classify_fragment_root(std::string_view fragment,
                                                          const NamespaceScope& parent);

// `parent` is the scope in force at the element's parent.
[[nodiscard]] Result<EmbeddedFontEntry> read_embedded_font_entry(std::string_view element,
                                                                 const NamespaceScope& parent);
// The scope an entry was read under (built from its namespaces).
[[nodiscard]] NamespaceScope entry_scope(const EmbeddedFontEntry& entry);

[[nodiscard]] Result<void> check_font_relationship_id(std::string_view id);
[[nodiscard]] Result<std::int8_t> parse_font_pitch_family(std::string_view text);
[[nodiscard]] Result<std::int8_t> parse_font_charset(std::string_view text);

}  // namespace quarn::pml
