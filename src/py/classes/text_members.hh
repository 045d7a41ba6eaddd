// Members of the text classes that one file defines and another file's
// member table lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dml/text_font.hh"
#include "py/bind.hh"
#include "py/classes/slide_support.hh"

namespace quarn::py {

// Paragraph spacing and indents.
[[nodiscard]] PyResult<Ref> paragraph_line_spacing(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_line_spacing(HandleObject& self, Arg value);
[[nodiscard]] PyResult<Ref> paragraph_space_before(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_space_before(HandleObject& self, Arg value);
[[nodiscard]] PyResult<Ref> paragraph_space_after(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_space_after(HandleObject& self, Arg value);
[[nodiscard]] PyResult<Ref> paragraph_left_indent(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_left_indent(HandleObject& self, std::optional<int64_t> value);
[[nodiscard]] PyResult<Ref> paragraph_right_indent(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_right_indent(HandleObject& self, std::optional<int64_t> value);
[[nodiscard]] PyResult<Ref> paragraph_first_line_indent(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_first_line_indent(HandleObject& self,
                                                             std::optional<int64_t> value);

// Bullets and numbering.
[[nodiscard]] PyResult<Ref> paragraph_bullet(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_bullet(HandleObject& self, Arg value);
[[nodiscard]] PyResult<std::optional<std::string>> paragraph_auto_number(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_auto_number(HandleObject& self,
                                                       std::optional<std::string> value);
[[nodiscard]] PyResult<std::optional<uint16_t>> paragraph_auto_number_start(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_auto_number_start(HandleObject& self,
                                                             std::optional<uint16_t> value);
[[nodiscard]] PyResult<Ref> paragraph_bullet_color(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_bullet_color(HandleObject& self, Arg value);
[[nodiscard]] PyResult<std::optional<double>> paragraph_bullet_size(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_bullet_size(HandleObject& self, std::optional<double> value);
[[nodiscard]] PyResult<std::optional<std::string>> paragraph_bullet_font(HandleObject& self);
[[nodiscard]] PyResult<void> set_paragraph_bullet_font(HandleObject& self,
                                                       std::optional<std::string> value);

// The typeface a name argument gives: none for none; ValueError "font name
// must not be empty" for an empty name or one XML 1.0 cannot carry.
[[nodiscard]] PyResult<std::optional<dml::TextFont>> font_typeface_from_argument(
    const std::optional<std::string>& name);
// Stores `font` into `slot`: none empties it; into a filled slot only the
// typeface changes, the element's other attributes stay.
template <class Slot>  // std::optional or dml::OptionalBox of a TextFont
void assign_font_typeface(Slot& slot, std::optional<dml::TextFont> font) {
  if (!font) {
    slot.reset();
  } else if (slot) {
    slot->typeface = std::move(font->typeface);
  } else {
    slot = std::move(*font);
  }
}

// quarn.dml.color.RGBColor(r, g, b), looked up on every call.
[[nodiscard]] PyResult<Ref> new_rgb_color(uint8_t red, uint8_t green, uint8_t blue);
// "…" in double quotes with backslash escapes, as messages quote a text.
[[nodiscard]] std::string quoted_text(std::string_view text);
// A decimal number text (optional sign, fraction and exponent, or inf and
// nan in any case), parsed whole; none for anything else.
[[nodiscard]] std::optional<double> parse_decimal(std::string_view text);

}  // namespace quarn::py
