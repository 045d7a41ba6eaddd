// Byte classes of the tokenizer, decoder and writer (private to src/xml).
// One bit per question a scanner asks; scanners loop while their stop bit is
// clear and then switch on the byte that stopped them.
#pragma once

#include <array>
#include <cstdint>

namespace quarn::xml::detail {

enum : uint16_t {
  kStopText = 1 << 0,     // < &
  kSpace = 1 << 1,        // space \t \n \r (XML white space)
  kStopTagName = 1 << 2,  // space \t \n \r / > and < = " ' \f, which no name holds
  kStopTag = 1 << 3,      // > " ' <
  kStopAttrName = 1 << 4, // space \t \n \r = / and < > " ' \f, which no name holds
  kEscAttr = 1 << 5,      // & < > " ' \t \n \r
  kEscText = 1 << 6,      // & < > \r
  kStopDecode = 1 << 7,   // & \t \n \r and bytes >= 0x80 (UTF-8 lead, XML 1.1 line ends)
  kWhite5 = 1 << 8,       // space \t \n \r \f (raw scans of stored tags)
  kRefName = 1 << 9,      // bytes that may not appear in an entity name: space \t \n \r < & ; " '
};

constexpr std::array<uint16_t, 256> make_class_table() {
  std::array<uint16_t, 256> t{};
  for (unsigned char c : {'<', '&'}) t[c] |= kStopText;
  for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] |= kSpace | kStopTagName | kStopAttrName;
  for (unsigned char c : {'/', '>', '<', '=', '"', '\'', '\f'}) t[c] |= kStopTagName;
  for (unsigned char c : {'>', '"', '\'', '<'}) t[c] |= kStopTag;
  for (unsigned char c : {'=', '/', '<', '>', '"', '\'', '\f'}) t[c] |= kStopAttrName;
  for (unsigned char c : {'&', '<', '>', '"', '\'', '\t', '\n', '\r'}) t[c] |= kEscAttr;
  for (unsigned char c : {'&', '<', '>', '\r'}) t[c] |= kEscText;
  for (unsigned char c : {'&', '\t', '\n', '\r'}) t[c] |= kStopDecode;
  for (int c = 0x80; c < 256; ++c) t[c] |= kStopDecode;
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f'}) t[c] |= kWhite5;
  for (unsigned char c : {' ', '\t', '\n', '\r', '<', '&', ';', '"', '\''}) t[c] |= kRefName;
  return t;
}

inline constexpr std::array<uint16_t, 256> kClass = make_class_table();

inline bool is(char c, uint16_t bits) { return kClass[static_cast<unsigned char>(c)] & bits; }

// Advances p while its byte has none of `bits`; returns end when none stops it.
inline const char* scan_until(const char* p, const char* end, uint16_t bits) {
  while (end - p >= 4) {
    if (is(p[0], bits)) return p;
    if (is(p[1], bits)) return p + 1;
    if (is(p[2], bits)) return p + 2;
    if (is(p[3], bits)) return p + 3;
    p += 4;
  }
  while (p < end && !is(*p, bits)) ++p;
  return p;
}

inline const char* skip_space(const char* p, const char* end) {
  while (p < end && is(*p, kSpace)) ++p;
  return p;
}

// XML 1.0 Char production.
inline bool is_xml_char(uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Appends the UTF-8 form of a valid scalar value.
template <class S>
inline void append_utf8(S& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 scalar from valid UTF-8 at p (caller checked validity).
inline uint32_t decode_utf8(const char* p, int& len) {
  auto b = [&](int k) { return static_cast<uint32_t>(static_cast<unsigned char>(p[k])); };
  uint32_t c = b(0);
  if (c < 0x80) { len = 1; return c; }
  if (c < 0xE0) { len = 2; return ((c & 0x1F) << 6) | (b(1) & 0x3F); }
  if (c < 0xF0) { len = 3; return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); }
  len = 4;
  return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

}  // namespace quarn::xml::detail

namespace quarn::xml {
// Also for readers outside this layer that decode character references.
using detail::append_utf8;
using detail::is_xml_char;
}  // namespace quarn::xml
