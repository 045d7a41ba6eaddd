/*
 * Converts the typed attributes of a text body's properties to and from their XML tokens, and
 * checks the number texts that are kept as written. Both directions share one table per enum, so
 * each token is spelled in one place. The reader turns an empty optional from here into an
 * attribute error.
 */
#include "dml/body_properties.hh"

#include <array>

#include "dml/text_scope.hh"

namespace quarn::dml {

namespace {

// The index in each table is the enum's numeric value: from_token casts the index to the enum and
// the token functions cast back. Entries must stay in the enum's order, and a value past the end
// would read outside the array.
constexpr std::array<std::string_view, 5> kBodyPropertiesAnchorTokens = {"t", "ctr", "b", "just", "dist"};
constexpr std::array<std::string_view, 2> kWrapTokens = {"none", "square"};
constexpr std::array<std::string_view, 7> kVerticalTokens = {
    "horz", "vert", "vert270", "wordArtVert", "eaVert", "mongolianVert", "wordArtVertRtl"};

template <class E, size_t N>
std::optional<E> from_token(const std::array<std::string_view, N>& tokens, std::string_view s) {
  for (size_t i = 0; i < N; ++i) {
    if (tokens[i] == s) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view anchor_token(TextAnchor v) { return kBodyPropertiesAnchorTokens[static_cast<size_t>(v)]; }
std::string_view wrap_token(TextWrap v) { return kWrapTokens[static_cast<size_t>(v)]; }
std::string_view vertical_token(TextVertical v) {
  return kVerticalTokens[static_cast<size_t>(v)];
}
std::optional<TextAnchor> anchor_from_token(std::string_view s) {
  return from_token<TextAnchor>(kBodyPropertiesAnchorTokens, s);
}
std::optional<TextWrap> wrap_from_token(std::string_view s) {
  return from_token<TextWrap>(kWrapTokens, s);
}
std::optional<TextVertical> vertical_from_token(std::string_view s) {
  return from_token<TextVertical>(kVerticalTokens, s);
}

bool is_universal_measure_text(std::string_view text) {
  // A unit needs a number before it, so mm alone is refused. In 0.5in the unit is in, and 0.5 must
  // be a decimal.
  if (text.size() <= 2) return false;
  std::string_view unit = text.substr(text.size() - 2);
  static constexpr std::string_view kUnits[] = {"mm", "cm", "in", "pt", "pc", "pi"};
  bool known = false;
  for (auto u : kUnits) known = known || unit == u;
  return known && is_decimal_text(text.substr(0, text.size() - 2));
}

TextResult<void> validate_autofit_value(std::string_view name, std::string_view text,
                                        AutofitValueKind kind) {
  // 62.5% passes on its form alone; the bounds below are for integers.
  if (text.ends_with('%') && is_decimal_text(text.substr(0, text.size() - 1))) return {};
  auto n = xml::parse_integer<std::int32_t>(text);
  const bool font = kind == AutofitValueKind::kFontScale;
  const std::int32_t lo = font ? 1000 : 0;
  const std::int32_t hi = font ? 100000 : 13200000;
  // Both ends count: 1000 passes as a font scale and 999 fails, while 999 passes as a line spacing
  // reduction.
  if (n && *n >= lo && *n <= hi) return {};
  return std::unexpected(invalid_text_attribute_error("normAutofit", name, text));
}

bool normal_autofit_equal(const NormalAutofit& a, const NormalAutofit& b) {
  // Texts are compared, so 50% and 50000 differ.
  return a.font_scale == b.font_scale && a.line_spacing_reduction == b.line_spacing_reduction;
}

// Field by field; an EMU inset of 0 differs from the measure "0mm", and kept
// texts compare as written.
bool body_properties_eq(const TextBodyProperties& a, const TextBodyProperties& b) {
  return a == b;
}

}  // namespace quarn::dml
