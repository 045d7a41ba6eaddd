/*
 * Answers questions about UTF-8 text with ICU's property tables, case mapping, normalization and
 * break iterators. Loops that need code points step through next_char, which moves forward even on
 * bad bytes, so they end on malformed input. Case mapping and normalization share one route:
 * decode to UTF-16, run the ICU function, encode back. Segmentation attaches a break iterator kept
 * per thread to the text, and the line breaks it gives are then filtered into paragraph breaks.
 * The string_views handed back point into the caller's text and live no longer than it does.
 */
#include "text/unicode.hh"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

#include "text/limits.hh"
#include "xml/thread_cache.hh"

namespace quarn::text {

// The caller must pass i < text.size(), as the lead byte is read unchecked. Each failure path
// moves i by exactly one byte, so decoding picks up again at the very next byte, and a broken
// three-byte sequence can yield several U+FFFD.
char32_t next_char(std::string_view text, size_t& i) {
  auto byte = [&](size_t at) { return uint8_t(text[at]); };
  uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // Continuation bytes 0x80 to 0xBF cannot start a character and get length 0. The test below also
  // rejects a sequence cut off by the end of the text, before its missing bytes are read.
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For E2 82 AC, 0xE2 gives 0x2, then 0x82 makes it 0x82 and 0xAC makes it 0x20AC, the euro sign.
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    uint8_t next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = c << 6 | (next & 0x3F);
  }
  // Smallest value that needs each length, indexed by length. It refuses overlong forms: C0 80
  // decodes to 0, which is under 0x80, and so becomes U+FFFD.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return c;
}

// Nothing is checked here: a surrogate takes the three-byte branch, so 0xD800 is written as ED A0
// 80, which next_char does not accept back.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

size_t count_chars(std::string_view text, size_t bytes) {
  // The clamp lets the default npos mean the whole text. A limit inside a character still counts
  // that character, because its lead byte lies before the limit.
  size_t end = std::min(bytes, text.size());
  size_t count = 0;
  for (size_t i = 0; i < end; ++i) {
    if ((uint8_t(text[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool is_valid_utf8(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // With no destination ICU only measures the result, so valid non-empty text is expected to end
  // in the overflow status, which counts as success below. Malformed bytes give an error status
  // instead.
  u_strFromUTF8(nullptr, 0, &length, text.data(), int32_t(text.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_ZERO_ERROR ||
         status == U_STRING_NOT_TERMINATED_WARNING;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }
bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_LOWERCASE); }
bool is_extended_pictographic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC); }
bool is_default_ignorable(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }

bool shows_no_glyph(char32_t c) {
  return is_white_space(c) || u_charType(UChar32(c)) == U_CONTROL_CHAR || is_default_ignorable(c);
}

std::string_view joining_edge(std::string_view text, bool at_end) {
  size_t edge = at_end ? text.size() : 0;  // the far end of what is taken
  // The bound allows kJoiningEdgeMarks transparent marks and then one more character, the letter
  // itself.
  for (int seen = 0; seen <= kJoiningEdgeMarks; ++seen) {
    if (at_end ? edge == 0 : edge >= text.size()) return {};
    size_t at = edge;
    if (at_end) {
      // Steps back over continuation bytes to the lead byte of the previous character.
      do --edge;
      while (edge > 0 && (uint8_t(text[edge]) & 0xC0) == 0x80);
      // next_char advances its argument, so a copy is decoded and edge stays at the character's
      // start, where the returned suffix begins. Going forward, edge moves past the character
      // instead.
      at = edge;
    }
    const char32_t c = next_char(text, at);
    if (!at_end) edge = at;
    const auto joining = u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE);
    if (joining == U_JT_TRANSPARENT) continue;
    const bool joins = joining == U_JT_DUAL_JOINING || joining == U_JT_RIGHT_JOINING ||
                       joining == U_JT_LEFT_JOINING || joining == U_JT_JOIN_CAUSING;
    if (!joins) return {};
    return at_end ? text.substr(edge) : text.substr(0, edge);
  }
  return {};
}

std::string_view joining_context(std::string_view text, std::string_view neighbour, bool neighbour_after) {
  // The two edges face each other: when the neighbour follows, the end of this text meets the
  // start of the neighbour.
  if (joining_edge(text, neighbour_after).empty()) return {};
  return joining_edge(neighbour, !neighbour_after);
}

bool extends_cluster(char32_t c) {
  // No character below U+0300 extends a cluster, so Latin text skips the property lookup.
  if (c < 0x0300) return false;
  const auto kind = u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
  return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

bool is_strong_right_to_left(char32_t c) {
  UCharDirection direction = u_charDirection(UChar32(c));
  return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

bool all_spaces(std::string_view text) {
  return !text.empty() && text.find_first_not_of(' ') == std::string_view::npos;
}

bool has_strong_right_to_left(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (is_strong_right_to_left(next_char(text, i))) return true;
  }
  return false;
}

std::string utf8_of_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      char32_t low = text[i + 1];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate without a low
        // one after it keeps its own value.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    append_utf8(out, c);
  }
  return out;
}

namespace {

// Malformed bytes arrive here as U+FFFD, so text sent through map_utf16 comes back with them
// replaced unless the mapping fails.
std::u16string utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = next_char(text, i);
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// The text through an ICU function of UTF-16 text (case mapping,
// normalization); unchanged when the function fails.
template <typename Map>
std::string map_utf16(std::string_view text, Map map) {
  std::u16string in = utf16(text);
  // The spare units let a result that grows a little fit at the first call.
  std::u16string out(in.size() + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = map(out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU returns the full length needed, so the second try has exact room. The status
    // must be cleared first, since ICU functions do nothing when handed a failure.
    out.assign(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    length = map(out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  out.resize(size_t(length));
  return utf8_of_utf16(out);
}

}  // namespace

bool composes_with_previous(char32_t c) {
  return u_getIntPropertyValue(UChar32(c), UCHAR_NFC_QUICK_CHECK) == UNORM_MAYBE;
}

std::string to_nfc(std::string_view text) {
  bool composed = true;
  for (size_t i = 0; i < text.size() && composed;) {
    if (uint8_t(text[i]) < 0x80) {
      ++i;
      continue;
    }
    composed = u_getIntPropertyValue(UChar32(next_char(text, i)), UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
  }
  if (composed) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it is not closed here.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::string(text);
  return map_utf16(text, [nfc](UChar* out, int32_t capacity, const UChar* in, int32_t length, UErrorCode* error) {
    return unorm2_normalize(nfc, in, length, out, capacity, error);
  });
}

namespace {

// One break iterator of each kind per thread, reused over UTF-8 text
// through UText so that positions come back as byte offsets.
struct BreakIterators {
  UBreakIterator* line = nullptr;
  UBreakIterator* character = nullptr;
  ~BreakIterators() {
    // The struct owns both iterators; a slot not yet opened is null and is skipped.
    if (line) ubrk_close(line);
    if (character) ubrk_close(character);
  }
};

UBreakIterator* iterator(UBreakIteratorType type) {
  thread_local xml::ThreadCache<BreakIterators> iterators_cache;
  BreakIterators& iterators = iterators_cache.get();
  // Every type other than UBRK_LINE lands in the character slot, so a further kind would need a
  // slot of its own.
  UBreakIterator*& slot = type == UBRK_LINE ? iterators.line : iterators.character;
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot = ubrk_open(type, "", nullptr, 0, &status);
    // A null slot makes the next call try to open again, and tells boundaries to fall back.
    if (U_FAILURE(status)) slot = nullptr;
  }
  return slot;
}

std::vector<size_t> boundaries(UBreakIteratorType type, std::string_view text) {
  std::vector<size_t> result;
  UBreakIterator* it = iterator(type);
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
  if (it == nullptr || U_FAILURE(status)) {
    if (ut) utext_close(ut);
    // Without an iterator the whole text counts as one segment: 0 and, if there is text, its
    // length.
    result.push_back(0);
    if (!text.empty()) result.push_back(text.size());
    return result;
  }
  ubrk_setUText(it, ut, &status);
  for (int32_t p = ubrk_first(it); p != UBRK_DONE; p = ubrk_next(it)) {
    result.push_back(size_t(p));
  }
  // Detach the iterator from the text before the UText goes away.
  ubrk_setText(it, u"", 0, &status);
  utext_close(ut);
  return result;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  return map_utf16(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t n, UErrorCode* s) {
    return u_strToLower(dest, cap, src, n, "", s);
  });
}

std::string to_upper_full(std::string_view text) {
  return map_utf16(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t n, UErrorCode* s) {
    return u_strToUpper(dest, cap, src, n, "", s);
  });
}

size_t upper_case_length(char32_t c) {
  std::string one;
  append_utf8(one, c);
  // One character can map to several: U+00DF becomes "SS", which gives 2.
  return std::max<size_t>(1, count_chars(to_upper_full(one)));
}

std::vector<size_t> line_break_positions(std::string_view text) {
  std::vector<size_t> all = boundaries(UBRK_LINE, text);
  // The iterator reports the start of the text as a boundary, but no line can break there. Empty
  // text therefore yields no positions.
  if (!all.empty() && all.front() == 0) all.erase(all.begin());
  return all;
}

namespace {

bool no_break_after(char32_t c) {
  switch (c) {
    case '(': case '[': case '{': case 0x3008: case 0x300A: case 0x300C: case 0x300E:
    case 0x3010: case 0x3014: case 0x3016:
      return true;
    default:
      return false;
  }
}
bool no_break_before(char32_t c) {
  switch (c) {
    // Besides closing brackets this holds full-width punctuation, the per mille sign and the
    // ideographic comma and full stop.
    case ')': case ']': case '}': case 0x3009: case 0x300B: case 0x300D: case 0x300F:
    case 0x3011: case 0x3015: case 0x3017: case 0xFF0C: case 0xFF0E: case 0xFF01: case 0xFF1F:
    case 0xFF1A: case 0xFF1B: case 0xFF05: case 0x2030: case 0x3001: case 0x3002:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<size_t> paragraph_break_positions(std::string_view text) {
  std::vector<size_t> out;
  for (size_t p : line_break_positions(text)) {
    // The end of the text has no character after it to decode, and it is kept without a test.
    if (p < text.size()) {
      size_t before_start = p;
      while (before_start > 0 && (uint8_t(text[before_start - 1]) & 0xC0) == 0x80) --before_start;
      // The walk stops just after the lead byte, so one more step reaches it. For U+300C in bytes
      // 0 to 2 and p = 3, before_start falls to 1 and k is 0.
      size_t k = before_start - (before_start > 0 ? 1 : 0);
      const char32_t before = p > 0 ? next_char(text, k) : 0;
      size_t at = p;
      const char32_t after = next_char(text, at);
      if (no_break_after(before) || no_break_before(after)) continue;
    }
    out.push_back(p);
  }
  return out;
}

std::vector<size_t> grapheme_boundaries(std::string_view text) {
  // ASCII holds no extending, joining, prepended or regional-indicator
  // characters, so its only cluster of two is CR LF: most slide text is
  // answered without handing it to the break iterator.
  bool ascii = true;
  for (char c : text) ascii = ascii && uint8_t(c) < 0x80;
  if (!ascii) return boundaries(UBRK_CHARACTER, text);
  std::vector<size_t> result;
  result.reserve(text.size() + 1);
  result.push_back(0);
  for (size_t i = 1; i <= text.size(); ++i) {
    // "a\r\nb" gives 0, 1, 3, 4. The size test keeps text[i] in range at the last step.
    if (i < text.size() && text[i - 1] == '\r' && text[i] == '\n') continue;
    result.push_back(i);
  }
  return result;
}

}  // namespace quarn::text
