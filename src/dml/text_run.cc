/*
 * Checks field ids and finds white space at the edges of UTF-8 text, decoding just the first and
 * last characters rather than the whole string.
 */
#include "dml/text_run.hh"

namespace quarn::dml {

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code point of a well-formed UTF-8 sequence of `len` bytes at `s`.
char32_t decode_at(std::string_view s, size_t at, size_t len) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
  switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    case 3: return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    default:
      return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
             (b(3) & 0x3Fu);
  }
}

// Tells the length from the lead byte alone; a byte that fits none of the first three forms counts
// as 4.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

bool is_field_id(std::string_view id) {
  if (id.size() != 38 || id.front() != '{' || id.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    // With the brace at 0, the groups fill 1-8, 10-13, 15-18, 20-23 and 25-36, which leaves these
    // four indexes for hyphens.
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphen ? id[i] != '-' : !is_hex(id[i])) return false;
  }
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool has_edge_white_space(std::string_view text) {
  if (text.empty()) return false;
  size_t first = sequence_length(static_cast<unsigned char>(text[0]));
  // The length test keeps a sequence cut short by the end of the text from being decoded.
  if (first <= text.size() && is_unicode_white_space(decode_at(text, 0, first))) return true;
  // Steps back over continuation bytes to the last lead byte: for a final U+3000 (E3 80 80) it
  // stops at E3, with len 3.
  size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  size_t len = text.size() - last;
  return len == sequence_length(static_cast<unsigned char>(text[last])) &&
         is_unicode_white_space(decode_at(text, last, len));
}

}  // namespace quarn::dml
