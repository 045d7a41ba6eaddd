// Body properties of a DrawingML text body (a:bodyPr) and the autofit choice.
//
// Typed: the four insets, anchor, wrap, vertical text type, the
// spcFirstLastPara flag and the autofit child. Everything else is kept:
// other attributes as (name, decoded value) pairs, other children as opaque
// tokens whose position (0 to 5) places them around the autofit element, and
// the autofit element's own bytes whenever they say more than its typed value.
//
//   auto bp = read_body_properties(captured_bodypr);   // TextResult
//   bp->anchor = TextAnchor::kCenter;
//   std::string out;  xml::Writer w(out);
//   auto ok = write_body_properties(*bp, w);           // "<a:bodyPr anchor=..."
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "xml/writer.hh"

namespace quarn::dml {

// An inset held as EMU (written back in canonical decimal form) or as a
// universal measure text such as "0.25in", kept as written.
struct InsetEmu {
  std::int32_t value = 0;
  bool operator==(const InsetEmu&) const = default;
};
struct InsetMeasure {
  std::string text;
  bool operator==(const InsetMeasure&) const = default;
};
using BodyInset = std::variant<InsetEmu, InsetMeasure>;

enum class TextAnchor : std::uint8_t { kTop, kCenter, kBottom, kJustified, kDistributed };
enum class TextWrap : std::uint8_t { kNone, kSquare };
enum class TextVertical : std::uint8_t {
  kHorizontal, kVertical, kVertical270, kWordArtVertical, kEastAsianVertical,
  kMongolianVertical, kWordArtVerticalRtl,
};

struct NoAutofit {
  bool operator==(const NoAutofit&) const = default;
};
// Both values are kept as written and checked when read and when written.
struct NormalAutofit {
  std::optional<std::string> font_scale;              // fontScale
  std::optional<std::string> line_spacing_reduction;  // lnSpcReduction
  bool operator==(const NormalAutofit&) const = default;
};
struct ShapeAutofit {
  bool operator==(const ShapeAutofit&) const = default;
};
using TextAutofit = std::variant<NoAutofit, NormalAutofit, ShapeAutofit>;

struct TextBodyProperties {
  std::optional<BodyInset> left_inset;    // lIns
  std::optional<BodyInset> top_inset;     // tIns
  std::optional<BodyInset> right_inset;   // rIns
  std::optional<BodyInset> bottom_inset;  // bIns
  std::optional<TextAnchor> anchor;
  std::optional<TextWrap> wrap;
  std::optional<TextVertical> vertical;   // vert
  std::optional<bool> space_first_last_paragraph;
  std::optional<TextAutofit> autofit;
  AttributePairs preserved_attributes;    // declarations included
  OpaqueTokens preserved_children;        // positions 0..5
  // The autofit element as read, kept when it carries other attributes or a
  // comment; every write reconciles it with `autofit`.
  std::optional<std::string> autofit_source;

  bool operator==(const TextBodyProperties&) const = default;
};

[[nodiscard]] bool body_properties_eq(const TextBodyProperties& a, const TextBodyProperties& b);
[[nodiscard]] bool normal_autofit_equal(const NormalAutofit& a, const NormalAutofit& b);

// Tokens of the typed attributes.
[[nodiscard]] std::string_view anchor_token(TextAnchor v);
[[nodiscard]] std::string_view wrap_token(TextWrap v);
[[nodiscard]] std::string_view vertical_token(TextVertical v);
[[nodiscard]] std::optional<TextAnchor> anchor_from_token(std::string_view s);
[[nodiscard]] std::optional<TextWrap> wrap_from_token(std::string_view s);
[[nodiscard]] std::optional<TextVertical> vertical_from_token(std::string_view s);

// A decimal number followed by mm, cm, in, pt, pc or pi.
[[nodiscard]] bool is_universal_measure_text(std::string_view text);

enum class AutofitValueKind : std::uint8_t { kFontScale, kLineSpacingReduction };
// A percentage text ("62.5%") or an integer within the kind's bounds.
[[nodiscard]] TextResult<void> validate_autofit_value(std::string_view name,
                                                      std::string_view text,
                                                      AutofitValueKind kind);

// Reading: the bytes of one whole a:bodyPr element, as captured.
[[nodiscard]] TextResult<TextBodyProperties> read_body_properties(std::string_view xml);
// The bytes of one autofit element.
[[nodiscard]] TextResult<TextAutofit> read_autofit(std::string_view xml);

// Writing under the fixed name a:bodyPr. On failure nothing has been written.
[[nodiscard]] TextResult<void> write_body_properties(const TextBodyProperties& props,
                                                     xml::Writer& out);
[[nodiscard]] TextResult<void> write_autofit(const TextAutofit& autofit, xml::Writer& out);
[[nodiscard]] TextResult<std::string> format_body_inset(const BodyInset& inset);

}  // namespace quarn::dml
