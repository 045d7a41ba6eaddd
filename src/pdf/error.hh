// The error of the PDF output path. Refusals (a face that cannot be
// embedded, what an archival file may not hold) are found before the first
// byte is written; Internal carries the writer's own stops (an object
// number or a pattern step out of range), which no render should reach.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace quarn::pdf {

enum class PdfErrorKind : uint8_t {
  MissingEmbeddedFont,
  InvalidStructure,
  ForbiddenAction,
  UnsupportedColor,
  UnsupportedPaint,
  Internal,
};

struct PdfError {
  PdfErrorKind kind = PdfErrorKind::Internal;
  uint32_t font_id = 0;  // MissingEmbeddedFont
  std::string detail;    // the action, the paint's name, or the internal message

  static PdfError missing_embedded_font(uint32_t font_id) {
    return {PdfErrorKind::MissingEmbeddedFont, font_id, {}};
  }
  static PdfError invalid_structure() { return {PdfErrorKind::InvalidStructure, 0, {}}; }
  static PdfError forbidden_action(std::string action) {
    return {PdfErrorKind::ForbiddenAction, 0, std::move(action)};
  }
  static PdfError unsupported_color() { return {PdfErrorKind::UnsupportedColor, 0, {}}; }
  static PdfError unsupported_paint(std::string paint) {
    return {PdfErrorKind::UnsupportedPaint, 0, std::move(paint)};
  }
  static PdfError internal(std::string message) {
    return {PdfErrorKind::Internal, 0, std::move(message)};
  }

  // "font 7 cannot be embedded in PDF", ...; an internal stop prints its text.
  [[nodiscard]] std::string message() const;
  // The variant's name with its field, for developers.
  [[nodiscard]] std::string debug() const;
  bool operator==(const PdfError&) const = default;
};

template <typename T>
using PdfResult = std::expected<T, PdfError>;

}  // namespace quarn::pdf
