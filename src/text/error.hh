// The one error type of the text engine: font loading, face resolution,
// shaping, line layout and the bidirectional pass. Callers print it with
// display() and wrap it in their own errors.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarn::text {

enum class TextLayoutErrorKind : uint8_t { FontNotFound, FontParse, Shaping, Layout };

struct TextLayoutError {
  TextLayoutErrorKind kind = TextLayoutErrorKind::Layout;
  std::string message;

  static TextLayoutError font_not_found(std::string message) {
    return {TextLayoutErrorKind::FontNotFound, std::move(message)};
  }
  static TextLayoutError font_parse(std::string message) {
    return {TextLayoutErrorKind::FontParse, std::move(message)};
  }
  static TextLayoutError shaping(std::string message) {
    return {TextLayoutErrorKind::Shaping, std::move(message)};
  }
  static TextLayoutError layout(std::string message) {
    return {TextLayoutErrorKind::Layout, std::move(message)};
  }
  // "FontId(7) not loaded": an id that names no loaded face.
  static TextLayoutError not_loaded(uint32_t font_id);

  // "font not found: ...", "font parsing error: ...", "shaping error: ...",
  // "layout error: ...": the prefix directly followed by the message.
  [[nodiscard]] std::string display() const;
  // The variant name and the message: "FontParse(malformed font)".
  [[nodiscard]] std::string debug() const;

  bool operator==(const TextLayoutError&) const = default;
};

template <typename T>
using TextResult = std::expected<T, TextLayoutError>;

}  // namespace quarn::text
