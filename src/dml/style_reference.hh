// Style matrix references (a:lnRef, a:fillRef, a:effectRef, a:fontRef).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dml/color.hh"
#include "dml/namespaces.hh"
#include "dml/table_box.hh"

namespace quarn::dml {

enum class StyleReferenceKind : std::uint8_t { kLnRef, kFillRef, kEffectRef, kFontRef };
enum class FontReferenceIndex : std::uint8_t { kMajor, kMinor, kNone };

struct StyleMatrixReference {
  StyleReferenceKind kind = StyleReferenceKind::kFillRef;
  std::uint32_t idx = 0;  // lnRef, fillRef, effectRef
  FontReferenceIndex font_idx = FontReferenceIndex::kNone;  // fontRef
  std::optional<Color> color;
  std::vector<OpaqueToken> opaque;  // 0 before the colour place, 1 after it
  friend bool operator==(const StyleMatrixReference&,
                         const StyleMatrixReference&) = default;
};

struct StyleReferenceError {
  enum class Kind : std::uint8_t {
    kXml, kColor, kUnexpectedElement, kMissingAttribute, kInvalidAttribute,
    kNotFillRef,
  };
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;
  OptionalBox<ColorError> color;
  std::string element, attribute, value;

  StyleReferenceError() = default;
  StyleReferenceError(OxmlError e) : kind(Kind::kXml), xml(std::move(e)) {}  // NOLINT
  StyleReferenceError(ColorError e) : kind(Kind::kColor), color(std::move(e)) {}  // NOLINT
};

[[nodiscard]] std::string fmt_style_reference_error(const StyleReferenceError& e);

// The reference's colour: the modelled one, else an scRGB or HSL colour it
// keeps as written.
[[nodiscard]] std::optional<Color> reference_color(const StyleMatrixReference& ref);

}  // namespace quarn::dml

#include "xml/writer.hh"

namespace quarn::dml {

[[nodiscard]] std::expected<StyleMatrixReference, StyleReferenceError>
read_style_matrix_reference(std::string_view bytes);
[[nodiscard]] std::expected<void, StyleReferenceError> write_style_matrix_reference(
    xml::Writer& writer, const StyleMatrixReference& reference);

}  // namespace quarn::dml
