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

#include "dml/text_body_model.hh"
#include "dml/text_error.hh"
#include "xml/writer.hh"

namespace quarn::dml {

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
