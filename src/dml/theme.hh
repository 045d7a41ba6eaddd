// The theme model: colour scheme, font scheme and format scheme of one theme
// part, with every attribute and child the model does not type kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dml/color.hh"
#include "dml/effect.hh"
#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/table_box.hh"

namespace quarn::dml {

struct ColorSchemeSlot {
  Color color;
  AttributePairs attributes;
  OpaqueTokens opaque;  // 0 before the colour, 1 after it
  friend bool operator==(const ColorSchemeSlot&, const ColorSchemeSlot&) = default;
};

// Slots in the fixed order dk1, lt1, dk2, lt2, accent1-6, hlink, folHlink
// (kThemeSlotNames).
struct ColorScheme {
  std::string name;
  std::array<ColorSchemeSlot, 12> slots;
  AttributePairs attributes;
  OpaqueTokens opaque;  // position i before slot i, 12 after the last
  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

struct ThemeTextFont {
  std::string typeface;
  AttributePairs attributes;
  OpaqueTokens opaque;  // all at position 0
  friend bool operator==(const ThemeTextFont&, const ThemeTextFont&) = default;
};

struct ThemeScriptFont {
  std::string script;
  std::string typeface;
  AttributePairs attributes;
  OpaqueTokens opaque;
  friend bool operator==(const ThemeScriptFont&, const ThemeScriptFont&) = default;
};

struct FontCollection {
  ThemeTextFont latin, ea, cs;
  std::vector<ThemeScriptFont> scripts;
  AttributePairs attributes;
  OpaqueTokens opaque;  // number of typed children before the token
  friend bool operator==(const FontCollection&, const FontCollection&) = default;
};

struct FontScheme {
  std::string name;
  FontCollection major, minor;
  AttributePairs attributes;
  OpaqueTokens opaque;  // 0 before majorFont, 1 between, 2 after minorFont
  friend bool operator==(const FontScheme&, const FontScheme&) = default;
};

struct StyleListExtras {
  AttributePairs attributes;
  OpaqueTokens opaque;  // position = entries before the token
  friend bool operator==(const StyleListExtras&, const StyleListExtras&) = default;
};

struct EffectStyle {
  std::optional<EffectList> effects;
  AttributePairs attributes;
  OpaqueTokens opaque;  // 0 before effectLst, 1 after it
  friend bool operator==(const EffectStyle&, const EffectStyle&) = default;
};

struct FormatScheme {
  std::optional<std::string> name;
  std::vector<Fill> fill_styles;
  std::vector<LineProperties> line_styles;
  std::vector<EffectStyle> effect_styles;
  std::vector<Fill> bg_fill_styles;
  StyleListExtras fill_style_extras, line_style_extras, effect_style_extras,
      bg_fill_style_extras;
  AttributePairs attributes;
  OpaqueTokens opaque;  // 0 before fillStyleLst ... 4 after bgFillStyleLst
  friend bool operator==(const FormatScheme&, const FormatScheme&) = default;
};

struct ThemeElements {
  ColorScheme color_scheme;
  FontScheme font_scheme;
  FormatScheme format_scheme;
  AttributePairs attributes;
  OpaqueTokens opaque;  // 0 before clrScheme ... 3 after fmtScheme
  friend bool operator==(const ThemeElements&, const ThemeElements&) = default;
};

struct ThemeData {
  std::optional<std::string> name;
  AttributePairs attributes;  // without name and without xmlns:a
  OpaqueTokens opaque;        // 0 before themeElements, 1 after it
  ThemeElements elements;
  friend bool operator==(const ThemeData&, const ThemeData&) = default;
};

struct ThemeError {
  enum class Kind : std::uint8_t {
    kXml, kColor, kFill, kLine, kEffect, kUnexpectedElement, kMissingElement,
    kDuplicate, kMissingAttribute, kOutOfOrder,
  };
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;
  OptionalBox<ColorError> color;
  OptionalBox<FillError> fill;
  OptionalBox<LineError> line;
  OptionalBox<EffectError> effect;
  // UnexpectedElement/MissingElement/Duplicate: name; MissingAttribute:
  // element + attribute; OutOfOrder: element (child) + attribute (parent).
  std::string name, element, attribute;

  ThemeError() = default;
  ThemeError(OxmlError e) : kind(Kind::kXml), xml(std::move(e)) {}       // NOLINT
  ThemeError(ColorError e) : kind(Kind::kColor), color(std::move(e)) {}  // NOLINT
  ThemeError(FillError e) : kind(Kind::kFill), fill(std::move(e)) {}     // NOLINT
  ThemeError(LineError e) : kind(Kind::kLine), line(std::move(e)) {}     // NOLINT
  ThemeError(EffectError e) : kind(Kind::kEffect), effect(std::move(e)) {}  // NOLINT
};

[[nodiscard]] std::string fmt_theme_error(const ThemeError& error);

// Reads a whole theme part.
[[nodiscard]] std::expected<ThemeData, ThemeError> parse_theme(std::string_view bytes);
// The colour scheme of a theme override part (a:themeOverride, which a
// chart or a diagram names for its own colours); none when it holds no
// a:clrScheme.
[[nodiscard]] std::expected<std::optional<ColorScheme>, ThemeError> parse_theme_override_color_scheme(
    std::string_view bytes);
// Writes a whole theme part, XML declaration included.
[[nodiscard]] std::expected<std::string, ThemeError> write_theme(const ThemeData& theme);

}  // namespace quarn::dml
