// Bullet colour, size, typeface and kind of paragraph properties: a:buClr,
// a:buSzPct / a:buSzPts, a:buFont, and a:buNone / a:buChar / a:buAutoNum.
// The follow-text forms (a:buClrTx, a:buSzTx, a:buFontTx) and the picture
// bullet a:buBlip have no typed form; paragraph properties keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dml/color.hh"
#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "dml/text_font.hh"
#include "xml/writer.hh"

namespace quarn::dml {

struct TextBulletColor {
  AttributePairs attributes;          // every attribute of a:buClr
  std::vector<OpaqueToken> children;  // 0 before the colour, 1 after it
  Color color;
  bool operator==(const TextBulletColor&) const = default;
};

struct TextBulletSizePercent {
  std::string text;  // 25000..400000, or "25%".."400%", as read
  bool operator==(const TextBulletSizePercent&) const = default;
};
struct TextBulletSizePoints {
  std::int32_t value = 0;  // hundredths of a point, 100..400000
  bool operator==(const TextBulletSizePoints&) const = default;
};
struct TextBulletSize {
  AttributePairs attributes;  // other than val
  std::variant<TextBulletSizePercent, TextBulletSizePoints> value;
  bool operator==(const TextBulletSize&) const = default;
};

using TextBulletTypeface = TextFont;

// ST_TextAutonumberScheme, numbered as the schema lists them.
enum class TextAutonumberScheme : std::uint8_t {
  kAlphaLcParenBoth, kAlphaUcParenBoth, kAlphaLcParenR, kAlphaUcParenR, kAlphaLcPeriod,
  kAlphaUcPeriod, kArabicParenBoth, kArabicParenR, kArabicPeriod, kArabicPlain,
  kRomanLcParenBoth, kRomanUcParenBoth, kRomanLcParenR, kRomanUcParenR, kRomanLcPeriod,
  kRomanUcPeriod, kCircleNumDbPlain, kCircleNumWdBlackPlain, kCircleNumWdWhitePlain,
  kArabicDbPeriod, kArabicDbPlain, kEa1ChsPeriod, kEa1ChsPlain, kEa1ChtPeriod, kEa1ChtPlain,
  kEa1JpnChsDbPeriod, kEa1JpnKorPlain, kEa1JpnKorPeriod, kArabic1Minus, kArabic2Minus,
  kHebrew2Minus, kThaiAlphaPeriod, kThaiAlphaParenR, kThaiAlphaParenBoth, kThaiNumPeriod,
  kThaiNumParenR, kThaiNumParenBoth, kHindiAlphaPeriod, kHindiNumPeriod, kHindiNumParenR,
  kHindiAlpha1Period,
};
inline constexpr std::size_t kAutonumberSchemeCount = 41;

[[nodiscard]] std::optional<TextAutonumberScheme> autonumber_scheme_from_name(
    std::string_view token);
[[nodiscard]] std::string_view autonumber_scheme_name(TextAutonumberScheme scheme);

struct TextBulletAutoNumber {
  AttributePairs attributes;  // other than type and startAt
  std::optional<std::uint16_t> start_at;  // 1..32767
  TextAutonumberScheme scheme = TextAutonumberScheme::kArabicPeriod;
  bool operator==(const TextBulletAutoNumber&) const = default;
};
struct TextBulletNone {
  AttributePairs attributes;
  bool operator==(const TextBulletNone&) const = default;
};
struct TextBulletCharacter {
  std::string character;      // any length; empty is allowed by the schema
  AttributePairs attributes;  // other than char
  bool operator==(const TextBulletCharacter&) const = default;
};
using TextBullet = std::variant<TextBulletAutoNumber, TextBulletNone, TextBulletCharacter>;

// Nothing when the wrapper's only colour is one the colour model does not
// represent (a:scrgbClr, a:hslClr): the caller keeps the element verbatim.
[[nodiscard]] TextResult<std::optional<TextBulletColor>> read_bullet_color(std::string_view xml);
[[nodiscard]] TextResult<void> write_bullet_color(const std::optional<TextBulletColor>& slot,
                                                  xml::Writer& w);

[[nodiscard]] TextResult<TextBulletSize> read_bullet_size_choice(std::string_view xml);
[[nodiscard]] TextResult<TextBulletSize> read_bullet_size(std::string_view xml,
                                                          std::string_view local);
[[nodiscard]] TextResult<void> parse_bullet_size_percent(std::string_view text);
[[nodiscard]] TextResult<void> write_bullet_size(const std::optional<TextBulletSize>& slot,
                                                 xml::Writer& w);

[[nodiscard]] TextResult<void> write_bullet_typeface(
    const std::optional<TextBulletTypeface>& slot, xml::Writer& w);

// `local` is "buNone", "buChar" or "buAutoNum".
[[nodiscard]] TextResult<TextBullet> read_bullet(std::string_view xml, std::string_view local);
[[nodiscard]] TextResult<TextBulletAutoNumber> read_autonumber_attributes(
    const xml::StartTag& tag);
[[nodiscard]] TextResult<void> write_bullet(const std::optional<TextBullet>& slot,
                                            xml::Writer& w);

}  // namespace quarn::dml
