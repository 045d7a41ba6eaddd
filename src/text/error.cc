/*
 * Builds the text of a TextLayoutError: display() and debug() each pick a literal by the numeric
 * value of kind and join the message to it.
 */
#include "text/error.hh"

namespace quarn::text {

TextLayoutError TextLayoutError::not_loaded(uint32_t font_id) {
  return font_not_found("FontId(" + std::to_string(font_id) + ") not loaded");
}

std::string TextLayoutError::display() const {
  // Indexed by kind, so the order must follow TextLayoutErrorKind: Shaping is 2 and picks the
  // third entry.
  static constexpr std::string_view kPrefixes[] = {"font not found: ", "font parsing error: ",
                                                   "shaping error: ", "layout error: "};
  std::string text(kPrefixes[size_t(kind)]);
  text += message;
  return text;
}

std::string TextLayoutError::debug() const {
  static constexpr std::string_view kNames[] = {"FontNotFound", "FontParse", "Shaping", "Layout"};
  std::string text(kNames[size_t(kind)]);
  text += '(';
  text += message;
  text += ')';
  return text;
}

}  // namespace quarn::text
