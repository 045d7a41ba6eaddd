/*
 * Writes PDF's basic tokens (numbers, names, strings) by appending to a caller's buffer, and
 * converts between UTF-8 and code points. Numbers take the shortest form that reads back as the
 * same float, with whole values in range handed to the integer writer. Strings are written as
 * literals where their bytes allow it and as hex otherwise; text outside printable ASCII is first
 * decoded and then written as UTF-16.
 */
#include "pdf/syntax.hh"

#include <charconv>
#include <cmath>
#include <limits>

namespace quarn::pdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, uint8_t b) {
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 15]);
}

// A total of zero is not enough: ")(" also fails, because the depth drops below zero on the way.
bool parentheses_balanced(std::span<const uint8_t> bytes) {
  int64_t depth = 0;
  for (uint8_t b : bytes) {
    if (b == '(') ++depth;
    if (b == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

void append_literal(std::string& out, std::span<const uint8_t> bytes) {
  // Balanced parentheses may stand unescaped in a literal string, so the choice is made once for
  // the whole string.
  const bool balanced = parentheses_balanced(bytes);
  out.push_back('(');
  for (uint8_t b : bytes) {
    switch (b) {
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case '(':
      case ')':
        if (!balanced) out.push_back('\\');
        out.push_back(char(b));
        continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F) {
      // Always three octal digits, so that a digit following in the text is not read as part of
      // the escape: byte 1 before the character 7 gives \0017.
      out.push_back('\\');
      out.push_back(char('0' + (b >> 6)));
      out.push_back(char('0' + ((b >> 3) & 7)));
      out.push_back(char('0' + (b & 7)));
    } else {
      out.push_back(char(b));
    }
  }
  out.push_back(')');
}

}  // namespace

void append_real(std::string& out, double value) {
  // Narrowing comes first so that the digits are the shortest for a float; a double's extra digits
  // would otherwise show up.
  const float x = static_cast<float>(value);
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return;
  }
  const bool integral = std::trunc(x) == x;
  // As a float the upper literal is 2147483648, so that value passes too, and the cast to 64 bits
  // holds it. Negative zero comes out as 0.
  if (integral && x >= -2147483648.0f && x <= 2147483647.0f) {
    append_integer(out, static_cast<int64_t>(x));
    return;
  }
  // The shortest digits that read back as the same float, then written out
  // positionally: 2.5e12 gives 2500000000000, not the float's exact value.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
  const std::string_view sci(buffer, size_t(result.ptr - buffer));
  const size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is left
  // for it to read.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exponent);
  if (x < 0) out.push_back('-');
  // The number of digits in front of the decimal point. 1.25e-3 has digits 125 and point -2, which
  // gives 0.00125; 1.25e1 has point 2 and gives 12.5.
  const long point = 1L + exponent;
  if (point <= 0) {
    out += "0.";
    out.append(size_t(-point), '0');
    out += digits;
  } else if (size_t(point) >= digits.size()) {
    out += digits;
    out.append(size_t(point) - digits.size(), '0');
    // Whole values too large for the integer branch keep a decimal point below 1e12: 3e9 becomes
    // 3000000000.0.
    if (std::fabs(x) < 1e12f) out += ".0";
  } else {
    out.append(digits, 0, size_t(point));
    out.push_back('.');
    out.append(digits, size_t(point));
  }
}

std::string format_real(double value) {
  std::string out;
  append_real(out, value);
  return out;
}

void append_integer(std::string& out, int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_name(std::string& out, std::string_view name) {
  out.push_back('/');
  for (char c : name) {
    const auto b = uint8_t(c);
    const bool delimiter = c == '(' || c == ')' || c == '<' || c == '>' || c == '[' ||
                           c == ']' || c == '{' || c == '}' || c == '/' || c == '%' || c == '#';
    // Whitespace, delimiters, the escape sign itself and bytes outside printable ASCII are written
    // as # and two hex digits, so a space becomes #20.
    if (b <= 0x20 || b >= 0x7F || delimiter) {
      out.push_back('#');
      append_hex_byte(out, b);
    } else {
      out.push_back(c);
    }
  }
}

void append_byte_string(std::string& out, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    // One byte with the high bit set turns the whole string to hex, not just that byte.
    if (b >= 0x80) {
      out.push_back('<');
      for (uint8_t h : bytes) append_hex_byte(out, h);
      out.push_back('>');
      return;
    }
  }
  append_literal(out, bytes);
}

void append_byte_string(std::string& out, std::string_view bytes) {
  append_byte_string(out, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void append_text_string(std::string& out, std::string_view utf8) {
  bool printable = true;
  for (char c : utf8) printable = printable && uint8_t(c) >= 0x20 && uint8_t(c) <= 0x7E;
  if (printable) {
    append_literal(out, std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
    return;
  }
  // The leading FEFF byte order mark tells readers that the string is big-endian UTF-16.
  out += "<FEFF";
  for (char32_t c : decode_utf8(utf8)) {
    auto unit = [&](uint32_t u) {
      append_hex_byte(out, uint8_t(u >> 8));
      append_hex_byte(out, uint8_t(u));
    };
    // Code points past 16 bits need a surrogate pair: U+1F600 leaves 0xF600, which splits into
    // D83D and DE00.
    if (c >= 0x10000) {
      const uint32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  out.push_back('>');
}

// Never fails: a bad sequence yields U+FFFD and moves on by one byte only, so valid text after it
// is kept. E2 82 41 gives two replacements and then the letter A.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = uint8_t(text[i]);
    size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shift leaves the lead byte's payload: 5 bits for two bytes, 4 for three and 3 for four.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const auto t = uint8_t(text[i + k]);
      if ((t & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (t & 0x3F);
    }
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 decodes to 0, below the two-byte minimum of 0x80), surrogates
    // and values beyond Unicode.
    if (!valid || c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// Picks the shortest form by range, so U+00E9 becomes C3 A9. The value itself is not checked, so
// callers pass valid code points.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace quarn::pdf
