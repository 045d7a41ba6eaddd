// The faces of the presentation's embedded-font list as stored: which part
// each face's relationship reaches, how that part is stored, and the face
// decoded from it where it can be.
//
// Decoded faces are views into the parts' own shared buffers, never copies:
// a listing, the Python objects made from it and a renderer's font database
// can all hold the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "opc/bytes.hh"
#include "opc/package.hh"
#include "pml/embedded_font_entry.hh"
#include "pml/presentation_part.hh"
#include "xml/error.hh"

namespace quarn::core {

inline constexpr std::string_view kFontDataContentType = "application/x-fontdata";

enum class EmbeddedFaceFormat : uint8_t { kEot = 0, kCompressedEot = 1, kSfnt = 2, kUnknown = 3 };

// "eot", "compressed_eot", "sfnt" or "unknown".
[[nodiscard]] std::string_view embedded_face_format_text(EmbeddedFaceFormat format);
// "regular", "bold", "italic" or "bold_italic".
[[nodiscard]] std::string_view embedded_face_kind_text(pml::FontFaceKind kind);
[[nodiscard]] std::optional<pml::FontFaceKind> parse_embedded_face_kind(std::string_view text);

// A complete sfnt face inside a part's buffer, which it keeps alive.
struct SharedFontBytes {
  opc::SharedBytes buffer;
  size_t offset = 0;
  size_t length = 0;
  [[nodiscard]] std::string_view view() const {
    return std::string_view(*buffer).substr(offset, length);
  }
};

struct EmbeddedFaceRecord {
  std::string relationship_id;
  // The resolved target of the face's internal font relationship; none
  // without one.
  std::optional<std::string> part_name;
  uint64_t stored_length = 0;  // 0 without a part
  // Every face whose part folds to the same name shares one buffer.
  std::optional<SharedFontBytes> data;
  pml::FontFaceKind kind = pml::FontFaceKind::Regular;
  EmbeddedFaceFormat format = EmbeddedFaceFormat::kUnknown;
};

struct EmbeddedTypefaceRecord {
  std::string typeface;
  std::vector<EmbeddedFaceRecord> faces;  // regular, bold, italic, boldItalic
  std::optional<std::string> panose;
  std::optional<int8_t> pitch_family;
  std::optional<int8_t> charset;
};

// Every modelled entry in document order with its faces. Broken references,
// missing parts and unreadable bytes are listed as "unknown" (or "eot"
// without data); the one failure is more than 256 MiB of decoded faces.
[[nodiscard]] Result<std::vector<EmbeddedTypefaceRecord>> inventory_embedded_fonts(
    const opc::OpcPackage& package, std::string_view presentation_part_name,
    const pml::PresentationPart& part);

// How a stored part classifies on its own: the format and the decoded face
// as a range of the part.
struct FontPartClass {
  EmbeddedFaceFormat format = EmbeddedFaceFormat::kUnknown;
  std::optional<std::pair<size_t, size_t>> face;  // offset, length
};
[[nodiscard]] FontPartClass classify_font_part(std::string_view bytes);

// The core's error for embedded fonts: the message alone.
[[nodiscard]] PresentationError invalid_font_embedding(std::string message);
// The XML layer's error as the core's, its text kept whole.
[[nodiscard]] PresentationError font_embedding_error_from_parse(const xml::OxmlError& error);

// The embedTrueTypeFonts switch of the presentation element.
[[nodiscard]] Result<std::optional<bool>> read_embed_true_type_fonts(
    const pml::AttributePairs& root_attributes);

}  // namespace quarn::core
