// The effect list model (a:effectLst) with its one modelled effect, the
// outer shadow; every other effect is kept verbatim in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dml/color.hh"
#include "dml/namespaces.hh"
#include "dml/table_box.hh"

namespace quarn::dml {

enum class RectAlignment : std::uint8_t { kTl, kT, kTr, kL, kCtr, kR, kBl, kB, kBr };

struct OuterShadow {
  std::optional<std::int64_t> blur_rad;  // EMU, 0 to the coordinate limit
  std::optional<std::int64_t> dist;
  std::optional<std::int32_t> dir;  // [0, 21600000)
  std::optional<std::int32_t> sx, sy;
  std::optional<std::int32_t> kx, ky;  // [-5400000, 5400000)
  std::optional<RectAlignment> algn;
  std::optional<bool> rot_with_shape;
  std::optional<Color> color;
  // Attributes other than the nine above, document order, values decoded.
  AttributePairs attributes;
  std::vector<OpaqueToken> opaque;  // 0 before the colour, 1 after it
  friend bool operator==(const OuterShadow&, const OuterShadow&) = default;
};

struct EffectList {
  AttributePairs attributes;
  std::optional<OuterShadow> outer_shadow;
  std::vector<OpaqueToken> opaque;  // 0 before the shadow, 1 after it
  friend bool operator==(const EffectList&, const EffectList&) = default;
};

struct EffectError {
  enum class Kind : std::uint8_t {
    kXml, kColor, kUnexpectedElement, kMissingShadowColor, kInvalidAttribute,
  };
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;
  OptionalBox<ColorError> color;
  std::string element, attribute, value;

  EffectError() = default;
  EffectError(OxmlError e) : kind(Kind::kXml), xml(std::move(e)) {}  // NOLINT
  EffectError(ColorError e) : kind(Kind::kColor), color(std::move(e)) {}  // NOLINT
};

[[nodiscard]] std::string fmt_effect_error(const EffectError& error);

}  // namespace quarn::dml

#include "xml/writer.hh"

namespace quarn::dml {

[[nodiscard]] std::expected<EffectList, EffectError> read_effect_list(
    std::string_view fragment);
// Always a:effectLst.
[[nodiscard]] std::expected<void, EffectError> write_effect_list(xml::Writer& writer,
                                                                 const EffectList& list);
[[nodiscard]] std::expected<void, EffectError> validate_outer_shadow(const OuterShadow& s);
[[nodiscard]] std::optional<RectAlignment> parse_rect_alignment(std::string_view text);
[[nodiscard]] std::string_view rect_alignment_name(RectAlignment a);
// 1 for the effects after outerShdw in schema order, 0 otherwise.
[[nodiscard]] int effect_slot(std::string_view qname);
// Whether the first tag of a preserved element names a colour element.
[[nodiscard]] bool is_color_element_tag(std::string_view bytes);
[[nodiscard]] bool opaque_tokens_contain_color(std::span<const OpaqueToken> tokens);
// Whether a preserved element is a DrawingML effectDag. `bindings` are those in
// scope where the element stands (may be empty).
[[nodiscard]] bool fragment_has_effect_dag(std::string_view bytes,
                                           const NamespaceBindings& bindings = {});

}  // namespace quarn::dml
