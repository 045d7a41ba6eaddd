// The byte forms of PDF tokens, shared by content streams and objects:
// reals as the shortest digits that read back as the same 32-bit float
// (never an exponent), integers, names, byte strings and text strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarn::pdf {

// Rounds to a 32-bit float first. Integral values in the 32-bit range are
// written as integers; others positionally; "NaN", "inf", "-inf" for the
// non-finite (callers skip items that hold them).
void append_real(std::string& out, double value);
[[nodiscard]] std::string format_real(double value);
void append_integer(std::string& out, int64_t value);

// A slash and the name, bytes outside the regular characters as #xx.
void append_name(std::string& out, std::string_view name);

// Literal when every byte is below 0x80 (escapes for backslash, controls and,
// unless balanced, parentheses), hexadecimal otherwise.
void append_byte_string(std::string& out, std::span<const uint8_t> bytes);
void append_byte_string(std::string& out, std::string_view bytes);

// Printable ASCII as a literal string; anything else as hexadecimal UTF-16BE
// after the byte-order mark. Invalid UTF-8 reads as U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);

// Unicode scalar values of UTF-8 text; malformed sequences give U+FFFD.
[[nodiscard]] std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);

}  // namespace quarn::pdf
