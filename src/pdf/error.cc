/*
 * Turns a PdfError into text in two forms, a sentence and a variant name with its field. Both
 * switch on `kind`, which decides whether `font_id`, `detail` or neither is used.
 */
#include "pdf/error.hh"

namespace quarn::pdf {

std::string PdfError::message() const {
  switch (kind) {
    case PdfErrorKind::MissingEmbeddedFont:
      // The number is the document's own font id, not a PDF object number.
      return "font " + std::to_string(font_id) + " cannot be embedded in PDF";
    case PdfErrorKind::InvalidStructure: return "invalid tagged PDF structure";
    case PdfErrorKind::ForbiddenAction: return "action is forbidden in PDF/A output: " + detail;
    case PdfErrorKind::UnsupportedColor: return "unsupported PDF/A color state";
    case PdfErrorKind::UnsupportedPaint: return "unsupported PDF/A paint: " + detail;
    case PdfErrorKind::Internal: return detail;
  }
  // Reached only when `kind` holds a value outside the enumerators, since each of them returns
  // above.
  return detail;
}

std::string PdfError::debug() const {
  switch (kind) {
    case PdfErrorKind::MissingEmbeddedFont:
      return "MissingEmbeddedFont { font_id: " + std::to_string(font_id) + " }";
    case PdfErrorKind::InvalidStructure: return "InvalidStructure";
    case PdfErrorKind::ForbiddenAction: return "ForbiddenAction { action: \"" + detail + "\" }";
    case PdfErrorKind::UnsupportedColor: return "UnsupportedColor";
    case PdfErrorKind::UnsupportedPaint: return "UnsupportedPaint { paint: \"" + detail + "\" }";
    case PdfErrorKind::Internal: return "Internal(\"" + detail + "\")";
  }
  return detail;
}

}  // namespace quarn::pdf
