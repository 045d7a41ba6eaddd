// Resolved text styles: the nine outline levels a paragraph inherits from,
// merged field by field from list styles, paragraph properties and run
// properties. Nothing here supplies a default: an absent field stays absent
// and the code that lays text out decides what it means.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "dml/theme.hh"

namespace quarn::scene {

// One outline level. Only the merged fields of the two property records are
// ever written: no source texts, preserved parts or hyperlinks, and the
// paragraph's own a:defRPr slot stays empty (it is merged into run_defaults).
// A tab stop of a paragraph's a:tabLst: its position from the text's left
// edge in points and its alignment (0 left, 1 centre, 2 right, 3 decimal).
struct ParagraphTab {
  double position = 0;
  std::uint8_t alignment = 0;
  bool operator==(const ParagraphTab&) const = default;
};

// A picture bullet (a:buBlip) that holds the bullet choice: its picture's
// relationship id and the owner code (scene/relationship_index.hh) of the
// part whose relationships hold that id.
struct PictureBulletSource {
  std::string embed;
  std::uint8_t owner = 0;
  bool operator==(const PictureBulletSource&) const = default;
};

struct ResolvedParagraphStyle {
  dml::TextCharacterProperties run_defaults;
  dml::TextParagraphProperties paragraph;
  std::optional<std::string> language;
  std::optional<std::int32_t> default_tab;  // defTabSz in EMU, the last one that parses
  std::optional<std::vector<ParagraphTab>> tabs;  // the last a:tabLst, in position order
  // Set while a picture bullet holds the choice; the paragraph's modelled
  // bullet choice is then absent, as a later layer's choice clears it.
  std::optional<PictureBulletSource> picture_bullet;
  // The runs' text outline (a:ln), the last layer's that states one: its
  // solid colour and width in EMU; none when that outline has no solid
  // colour.
  struct Outline {
    dml::Color colour;
    std::optional<std::uint32_t> width;
    bool operator==(const Outline&) const = default;
  };
  std::optional<Outline> outline;
  bool operator==(const ResolvedParagraphStyle&) const = default;
};

inline constexpr std::size_t kTextStyleLevels = 9;

// Block n serves paragraphs whose lvl is n.
struct ResolvedTextStyle {
  std::array<ResolvedParagraphStyle, kTextStyleLevels> levels;
  bool operator==(const ResolvedTextStyle&) const = default;
};

[[nodiscard]] ResolvedTextStyle empty_text_style();
// a:defPPr into every level, then each level's own a:lvlNpPr. `owner` is
// the owner code of the part that holds the properties, which a picture
// bullet's relationship id belongs to.
void apply_list_style(ResolvedTextStyle& style, const dml::TextListStyle& list, std::uint8_t owner);
// Only the level's part of a list style: its a:defPPr, then a:lvl(n+1)pPr.
void apply_list_style_level(ResolvedParagraphStyle& block, const dml::TextListStyle& list,
                            std::size_t level, std::uint8_t owner);
void apply_paragraph_properties(ResolvedParagraphStyle& block,
                                const dml::TextParagraphProperties& source, std::uint8_t owner);
void apply_run_properties(ResolvedParagraphStyle& block,
                          const dml::TextCharacterProperties& source);
// An empty block for a level past 8.
[[nodiscard]] ResolvedParagraphStyle copy_level_style(const ResolvedTextStyle& style,
                                                      std::size_t level);
[[nodiscard]] inline ResolvedTextStyle clone_text_style(const ResolvedTextStyle& style) {
  return style;
}
// The six theme font tokens (+mj-lt ... +mn-cs), matched exactly; any other
// text comes back unchanged.
[[nodiscard]] std::string resolve_theme_typeface(const dml::ThemeData& theme,
                                                 std::string_view typeface);

}  // namespace quarn::scene
