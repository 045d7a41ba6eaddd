// Byte classes of the tokenizer, decoder and writer (private to src/xml).
// One bit per question a scanner asks; scanners loop while their stop bit is
// clear and then switch on the byte that stopped them.
#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr bool same_stops(uint16_t a, uint16_t b) {
  for (uint16_t c : kClass)
    if (!(c & a) != !(c & b)) return false;
  return true;
}
// One scanner serves tag and attribute names.
inline constexpr bool kStopAttrNameSameAsTagName = same_stops(kStopTagName, kStopAttrName);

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

// The scanners below answer what scan_until answers for one fixed stop set,
// sixteen bytes at a time where SSE2 is there (baseline on x86-64). Each
// `_scalar` twin is the byte loop they must agree with: it reads the tail
// under sixteen bytes, serves targets without SSE2, and is what the tests
// hold the vector road to.

inline const char* scan_text_scalar(const char* p, const char* end) {
  return scan_until(p, end, kStopText);
}

inline const char* scan_name_scalar(const char* p, const char* end) {
  return scan_until(p, end, kStopTagName);
}

inline const char* find_byte_scalar(const char* p, const char* end, char c) {
  while (p < end && *p != c) ++p;
  return p;
}

// The closing ">" of a tag from p, stepping over quoted runs (a quote opened
// before p when `quote` is '"' or '\''); nullptr when a "<" outside quotes or
// the end of input comes first.
inline const char* tag_close_scalar(const char* p, const char* end, char quote = 0) {
  if (quote) {
    p = find_byte_scalar(p, end, quote);
    if (p == end) return nullptr;
    ++p;
  }
  for (;;) {
    p = scan_until(p, end, kStopTag);
    if (p == end) return nullptr;
    char c = *p;
    if (c == '>') return p;
    if (c == '<') return nullptr;
    p = find_byte_scalar(p + 1, end, c);
    if (p == end) return nullptr;
    ++p;
  }
}

#if defined(__SSE2__)
namespace sse {

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline uint32_t bits(__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); }
// Bytes in [lo, lo + span] (unsigned).
inline __m128i in_range(__m128i v, char lo, char span) {
  __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(span)), d);
}

// kStopText: < &
inline uint32_t text_stops(__m128i v) { return bits(_mm_or_si128(eq(v, '<'), eq(v, '&'))); }

// Lanes that may end a name: bytes up to space (the white space among
// them), " ' / and < = > (0x3C..0x3E). The table tells the few others apart.
inline uint32_t name_stop_candidates(__m128i v) {
  __m128i m = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
  m = _mm_or_si128(m, in_range(v, '<', 2));
  m = _mm_or_si128(m, _mm_or_si128(eq(v, '"'), eq(v, '\'')));
  return bits(_mm_or_si128(m, eq(v, '/')));
}

}  // namespace sse
#endif

inline const char* scan_text(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16)
    if (uint32_t m = sse::text_stops(sse::load(p))) return p + __builtin_ctz(m);
#endif
  return scan_text_scalar(p, end);
}

inline const char* scan_name(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    for (uint32_t m = sse::name_stop_candidates(sse::load(p)); m; m &= m - 1) {
      const char* q = p + __builtin_ctz(m);
      if (is(*q, kStopTagName)) return q;
    }
  }
#endif
  return scan_name_scalar(p, end);
}

// The first c in [p, end), or end.
inline const char* find_byte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  const __m128i cv = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16)
    if (uint32_t m = sse::bits(_mm_cmpeq_epi8(sse::load(p), cv))) return p + __builtin_ctz(m);
#endif
  return find_byte_scalar(p, end, c);
}

#if defined(__SSE2__)
namespace sse {

// Where a block holds the bytes a tag's content stops at.
struct TagBlock {
  uint32_t gt, lt, dq, sq;
};

inline TagBlock tag_block(__m128i v) {
  return {bits(eq(v, '>')), bits(eq(v, '<')), bits(eq(v, '"')), bits(eq(v, '\''))};
}

// Steps over the block's bits in `live` as tag_close_scalar steps over
// bytes, `quote` carried in and out: the lane of the closing ">", 16 when a
// "<" comes first outside quotes, -1 when the block ends first.
inline int close_in_block(const TagBlock& b, uint32_t live, char& quote) {
  for (;;) {
    if (quote) {
      const uint32_t m = (quote == '"' ? b.dq : b.sq) & live;
      if (!m) return -1;
      live &= ~((m & -m) * 2 - 1);
      quote = 0;
    } else {
      const uint32_t m = (b.gt | b.lt | b.dq | b.sq) & live;
      if (!m) return -1;
      const uint32_t bit = m & -m;
      if (b.gt & bit) return __builtin_ctz(bit);
      if (b.lt & bit) return 16;
      quote = (b.dq & bit) ? '"' : '\'';
      live &= ~(bit * 2 - 1);
    }
  }
}

}  // namespace sse
#endif

inline const char* tag_close(const char* p, const char* end, char quote = 0) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const sse::TagBlock b = sse::tag_block(sse::load(p));
    if (!b.sq && quote != '\'') {
      // Only double quotes: a byte is quoted when an odd number of them
      // (counting one left open) comes before it, which a prefix XOR tells
      // for all lanes at once.
      uint32_t in = b.dq;
      in ^= in << 1;
      in ^= in << 2;
      in ^= in << 4;
      in ^= in << 8;
      if (quote) in = ~in;
      if (const uint32_t stop = (b.gt | b.lt) & ~in & 0xFFFF) {
        const uint32_t bit = stop & -stop;
        return (b.gt & bit) ? p + __builtin_ctz(bit) : nullptr;
      }
      quote = (in & 0x8000) ? '"' : 0;
      continue;
    }
    const int lane = sse::close_in_block(b, 0xFFFF, quote);
    if (lane == 16) return nullptr;
    if (lane >= 0) return p + lane;
  }
#endif
  return tag_close_scalar(p, end, quote);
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
