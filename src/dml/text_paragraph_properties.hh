// Paragraph properties: a:pPr inside a:p and a:fld, a:defPPr and a:lvl1pPr
// to a:lvl9pPr inside list styles and the master text styles.
//
// Six attributes are modelled; every attribute is also kept as written. The
// children fill ten slots in any order; unmodelled ones are kept verbatim at
// the slot boundary where they stood. An element that was not changed is
// written back from its own text; a changed one is rebuilt with its modelled
// parts fresh under "a:" and everything else re-interleaved. Spacing and
// bullet children keep their text too, so rebuilding the element for another
// change leaves their attributes, comments and white space alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/kept_bytes.hh"
#include "dml/namespaces.hh"
#include "dml/table_box.hh"
#include "dml/text_bullets.hh"
#include "dml/text_error.hh"
#include "dml/text_run_properties.hh"
#include "dml/text_scope.hh"
#include "dml/text_snapshot.hh"
#include "dml/text_spacing.hh"
#include "xml/writer.hh"

namespace quarn::dml {

enum class TextAlignment : std::uint8_t { kLeft, kCenter, kRight, kJustified, kJustifiedLow,
                                          kDistributed, kThaiDistributed };
[[nodiscard]] std::optional<TextAlignment> alignment_from_token(std::string_view token);
[[nodiscard]] std::string_view alignment_token(TextAlignment a);

struct TextParagraphBullets {
  std::optional<TextBulletColor> color;
  std::optional<TextBulletSize> size;
  std::optional<TextBulletTypeface> typeface;
  std::optional<TextBullet> bullet;
  bool operator==(const TextParagraphBullets&) const = default;
};

inline constexpr std::int32_t kMaxParagraphMargin = 51206400;
inline constexpr std::uint8_t kMaxParagraphLevel = 8;
inline constexpr std::size_t kParagraphPropertySlots = 10;

struct TextParagraphProperties {
  std::optional<std::int32_t> marL;
  std::optional<std::int32_t> marR;
  std::optional<std::uint8_t> lvl;
  std::optional<std::int32_t> indent;
  std::optional<TextAlignment> algn;
  std::optional<bool> rtl;

  std::optional<TextSpacing> lnSpc;
  std::optional<TextSpacing> spcBef;
  std::optional<TextSpacing> spcAft;
  OptionalBox<TextParagraphBullets> bullets;  // on the heap: most paragraphs have none
  OptionalBox<TextCharacterProperties> defRPr;

  AttributePairs attributes;  // all but marL, marR, lvl, indent, algn
  std::vector<SourceAttributeToken> attribute_tokens;
  std::string element_name;
  SharedBindings bindings;
  std::vector<OpaqueToken> children;  // positions 0..10
  // The element exactly as read and the scope it was read in (see the run
  // properties).
  KeptBytes source_xml;
  TextElementScope read_scope;

  // The spacing and bullet children as read, written back while unchanged
  // (on the heap: most paragraphs have none).
  OptionalBox<ChildSnapshot<TextSpacing>> lnSpc_source;
  OptionalBox<ChildSnapshot<TextSpacing>> spcBef_source;
  OptionalBox<ChildSnapshot<TextSpacing>> spcAft_source;
  OptionalBox<ChildSnapshot<TextBulletColor>> bullet_color_source;
  OptionalBox<ChildSnapshot<TextBulletSize>> bullet_size_source;
  OptionalBox<ChildSnapshot<TextBulletTypeface>> bullet_typeface_source;
  OptionalBox<ChildSnapshot<TextBullet>> bullet_source;

  bool operator==(const TextParagraphProperties&) const = default;
};

// The complete text of one element; `scope` is its parent's.
[[nodiscard]] TextResult<TextParagraphProperties> read_paragraph_properties(
    std::string_view xml, const TextElementScope& scope);
[[nodiscard]] TextResult<TextParagraphProperties> read_empty_paragraph_properties(
    const xml::StartTag& tag, const TextElementScope& scope);
[[nodiscard]] TextResult<TextParagraphProperties> read_paragraph_attributes(
    const xml::StartTag& tag);
[[nodiscard]] std::optional<std::size_t> paragraph_property_child_slot(std::string_view local);
[[nodiscard]] TextResult<std::optional<TextAlignment>> parse_paragraph_alignment(
    const xml::StartTag& tag);
[[nodiscard]] TextResult<std::string> source_root_local_name(std::string_view xml);

// Writes under `name` ("a:pPr", "a:defPPr", "a:lvl1pPr" ...); `scope` holds
// the bindings in force where the element lands.
[[nodiscard]] TextResult<void> write_paragraph_properties(const TextParagraphProperties& p,
                                                          xml::Writer& w, std::string_view name,
                                                          const BindingList& scope);
// Under "a:pPr", in the record's own bindings, into a fresh buffer.
[[nodiscard]] TextResult<std::string> write_paragraph_properties_to_bytes(
    const TextParagraphProperties& p);

void replace_bullet_properties(TextParagraphProperties& p,
                               std::optional<TextParagraphBullets> bullets);
[[nodiscard]] bool has_preserved_picture_bullet(const std::vector<OpaqueToken>& children);
// With a preserved a:buBlip (as `has_preserved_picture_bullet` finds it),
// the relationship id of the picture it shows: the embed of its blip,
// whatever the prefixes, or "" when its blip names no embedded picture.
// Nothing without one.
[[nodiscard]] std::optional<std::string> preserved_picture_bullet_embed(
    const std::vector<OpaqueToken>& children);

// Typed views of two things the record keeps only as written, `defTabSz`
// among its attributes and `a:tabLst` among its preserved children, for
// readers such as text layout. They read and never change the record, so
// what is written stays byte for byte what was read.
enum class TextTabAlignment : std::uint8_t { kLeft, kCenter, kRight, kDecimal };
struct TextTabStop {
  std::int64_t pos = 0;  // EMU from the text's left edge
  TextTabAlignment algn = TextTabAlignment::kLeft;  // "l" and any unknown token read as left
  bool operator==(const TextTabStop&) const = default;
};
// defTabSz in EMU when it is a whole number above 0, else nothing.
[[nodiscard]] std::optional<std::int32_t> paragraph_default_tab_size(const TextParagraphProperties& p);
// The a:tab stops of the preserved a:tabLst in document order, a stop
// whose pos is not a whole number left out; nothing without an a:tabLst.
[[nodiscard]] std::optional<std::vector<TextTabStop>> paragraph_tab_stops(const TextParagraphProperties& p);

}  // namespace quarn::dml
