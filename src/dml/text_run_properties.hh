// Run properties: a:rPr, a:endParaRPr and a:defRPr.
//
// Typed attributes and children are checked and modelled; every other
// attribute and child, and the comments and white space between children,
// are kept and put back in place. Fills and typefaces keep the exact text
// they were read from and are written back from it while unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dml/fill.hh"
#include "dml/kept_bytes.hh"
#include "dml/namespaces.hh"
#include "dml/table_box.hh"
#include "dml/text_error.hh"
#include "dml/text_font.hh"
#include "dml/text_highlight.hh"
#include "dml/text_hyperlink.hh"
#include "dml/text_scope.hh"
#include "dml/text_snapshot.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::dml {

enum class TextUnderline : std::uint8_t {
  kNone, kWords, kSng, kDbl, kHeavy, kDotted, kDottedHeavy, kDash, kDashHeavy, kDashLong,
  kDashLongHeavy, kDotDash, kDotDashHeavy, kDotDotDash, kDotDotDashHeavy, kWavy, kWavyHeavy,
  kWavyDbl,
};
enum class TextStrike : std::uint8_t { kNoStrike, kSngStrike, kDblStrike };

[[nodiscard]] std::optional<TextUnderline> underline_from_token(std::string_view token);
[[nodiscard]] std::string_view underline_token(TextUnderline u);
[[nodiscard]] std::optional<TextStrike> strike_from_token(std::string_view token);
[[nodiscard]] std::string_view strike_token(TextStrike s);

struct CharacterSpacingPoints {
  std::int32_t value = 0;  // hundredths of a point, -400000..400000
  bool operator==(const CharacterSpacingPoints&) const = default;
};
struct CharacterSpacingMeasure {
  std::string text;  // a universal measure as read, e.g. "1.5pt"
  bool operator==(const CharacterSpacingMeasure&) const = default;
};
using TextCharacterSpacing = std::variant<CharacterSpacingPoints, CharacterSpacingMeasure>;

struct TextCharacterProperties {
  std::optional<std::int32_t> sz;  // hundredths of a point, 100..400000
  std::optional<bool> b;
  std::optional<bool> i;
  std::optional<TextUnderline> u;
  std::optional<TextStrike> strike;
  std::optional<bool> all_caps;
  std::optional<bool> small_caps;
  bool cap_read = false;  // the source's cap value was taken over by the model
  std::optional<TextCharacterSpacing> spc;
  std::optional<std::string> baseline;  // as written: integer or percentage

  AttributePairs attributes;  // unmodelled attributes (lang, kern, declarations ...)
  std::vector<SourceAttributeToken> attribute_tokens;
  std::string element_name;
  SharedBindings scope_bindings;
  BindingList needed_declarations;
  std::vector<OpaqueToken> children;  // positions 0..14, see the slot table

  // The rarer and larger parts are kept on the heap: a run's properties
  // stay small when, as mostly, they are absent.
  OptionalBox<Fill> fill;
  OptionalBox<ChildSnapshot<Fill>> fill_source;
  OptionalBox<Color> highlight;
  OptionalBox<HighlightSource> highlight_source;
  OptionalBox<TextFont> latin, ea, cs, sym;
  OptionalBox<ChildSnapshot<TextFont>> latin_source, ea_source, cs_source, sym_source;
  OptionalBox<TextHyperlink> hlink_click;
  OptionalBox<TextHyperlink> hlink_mouse_over;

  // The element exactly as read, and the scope it was read in: while the
  // writer makes the same of the model as of the source read again there,
  // the source goes back. A view into the part when read from one.
  KeptBytes source_xml;
  TextElementScope read_scope;

  bool operator==(const TextCharacterProperties&) const = default;
};

inline constexpr std::size_t kRunPropertySlots = 14;

// The caller's reader stands just after `start` (a kStart event); the whole
// element is consumed.
[[nodiscard]] TextResult<TextCharacterProperties> read_character_properties(
    xml::Reader& reader, const xml::Event& start, const TextElementScope& parent);
[[nodiscard]] TextResult<TextCharacterProperties> read_empty_character_properties(
    const xml::StartTag& tag, const TextElementScope& parent);
// A standalone fragment whose root is the properties element.
[[nodiscard]] TextResult<TextCharacterProperties> read_default_run_properties(
    std::string_view fragment, const TextElementScope& parent);

// Writes the element under `name` ("a:rPr", "a:endParaRPr", "a:defRPr", or
// the source prefix when bound to DrawingML). `scope` holds the bindings in
// force where the element lands; xmlns:a is added wherever "a" means
// something else there.
[[nodiscard]] TextResult<void> write_character_properties(const TextCharacterProperties& props,
                                                          xml::Writer& w, std::string_view name,
                                                          const BindingList& scope);

void set_run_language(TextCharacterProperties& props, const std::optional<std::string>& lang);

[[nodiscard]] std::optional<std::size_t> rpr_child_slot(std::string_view local);
[[nodiscard]] bool is_universal_measure(std::string_view text);
[[nodiscard]] TextResult<void> parse_baseline(std::string_view text);
[[nodiscard]] TextResult<std::string> format_character_spacing(const TextCharacterSpacing& spc);

}  // namespace quarn::dml
