/*
 * Recognises UTF-16 from a part's first bytes and turns a match into an error.
 */
#include "xml/encoding.hh"

#include <string>

namespace quarn::xml {

std::optional<Utf16Layout> utf16_layout(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return Utf16Layout{true, 2};
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return Utf16Layout{false, 2};
  // Without a mark, "<?" in little-endian UTF-16 is 3C 00 3F 00: bytes 1 and 3 are zero, and start
  // stays 0 because no mark has to be skipped.
  if (n >= 4 && p[1] == 0 && p[3] == 0) return Utf16Layout{true, 0};
  if (n >= 4 && p[0] == 0 && p[2] == 0) return Utf16Layout{false, 0};
  return std::nullopt;
}

std::string_view utf16_name(const Utf16Layout& layout) {
  return layout.little_endian ? "UTF-16 (little-endian)" : "UTF-16 (big-endian)";
}

std::optional<ReaderError> utf16_refusal(std::string_view bytes) {
  auto layout = utf16_layout(bytes);
  if (!layout) return std::nullopt;
  // The encoding's name travels in detail, which to_string puts inside its sentence.
  return ReaderError{ReaderErrorKind::kUnsupportedEncoding, 0, std::string(utf16_name(*layout))};
}

}  // namespace quarn::xml
