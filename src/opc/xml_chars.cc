#include "opc/xml_chars.hh"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "opc/part_name.hh"
#include "xml/encoding.hh"

namespace quarn::opc {
namespace {

bool refused_control(std::uint32_t c) {
  return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F);
}

// Line and column bookkeeping shared by both scans. A CR LF pair is one
// break; `pending_cr` remembers a CR whose LF may follow.
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  bool pending_cr = false;

  void advance(std::uint32_t c) {
    if (c == '\n') {
      if (!pending_cr) ++line;
      column = 1;
      pending_cr = false;
    } else if (c == '\r') {
      ++line;
      column = 1;
      pending_cr = true;
    } else {
      ++column;
      pending_cr = false;
    }
  }
};

// Whether the byte at i starts a refused character: a refused C0 control,
// or EF BF BE / EF BF BF (U+FFFE, U+FFFF).
bool refused_at(const unsigned char* p, std::size_t n, std::size_t i) {
  const unsigned char b = p[i];
  if (b < 0x20) return refused_control(b);
  return b == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF);
}

// Sixteen bytes at a time (SSE2, or the compiler's portable vector types
// elsewhere): a step is suspect when it holds a control byte other than TAB,
// LF and CR, or 0xEF followed by 0xBF, how U+FFFE and U+FFFF begin.
// Pretty-printed parts are full of line breaks and tabs, and symbol-font
// bullets (U+F0xx) are full of 0xEF, so neither may make a step suspect.
// The last bytes, fewer than a step and the byte after it, are suspect when
// any is a refused control or 0xEF.
bool suspect_tail(const unsigned char* p, std::size_t k, std::size_t n) {
  bool suspect = false;
  for (; k < n; ++k) suspect |= (p[k] < 0x20 && refused_control(p[k])) || p[k] == 0xEF;
  return suspect;
}

// Where the first suspect step at or after `k` of the n bytes at p starts
// (the last bytes counting as one step), or n.
#if defined(__SSE2__)
std::size_t next_suspect(const unsigned char* p, std::size_t n, std::size_t k) {
  const __m128i below = _mm_set1_epi8(0x1F);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xEF));
  const __m128i second = _mm_set1_epi8(static_cast<char>(0xBF));
  for (; k + 17 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
    const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(v, lead), _mm_cmpeq_epi8(next, second));
    if (_mm_movemask_epi8(_mm_or_si128(control, pair)) == 0) continue;
    // Most steps with a control byte hold only line breaks and tabs.
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                       _mm_cmpeq_epi8(v, cr));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(blank, control), pair)) != 0) return k;
  }
  return suspect_tail(p, k, n) ? k : n;
}
#else
using Lanes = unsigned char __attribute__((vector_size(16)));

std::size_t next_suspect(const unsigned char* p, std::size_t n, std::size_t k) {
  for (; k + 17 <= n; k += 16) {
    Lanes v, next;
    std::memcpy(&v, p + k, 16);
    std::memcpy(&next, p + k + 1, 16);
    const auto control = (v < 0x20) & (v != '\t') & (v != '\n') & (v != '\r');
    const auto any = reinterpret_cast<Lanes>(control | ((v == 0xEF) & (next == 0xBF)));
    std::uint64_t halves[2];
    std::memcpy(halves, &any, 16);
    if ((halves[0] | halves[1]) != 0) return k;
  }
  return suspect_tail(p, k, n) ? k : n;
}
#endif

std::optional<IllegalXmlChar> scan_bytes(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  // Nearly every entry is clean, so look for a suspect step and examine
  // only it closely; most suspect steps hold what they are suspected of.
  std::size_t hit = n;
  for (std::size_t i = next_suspect(p, n, 0); i < n && hit == n;) {
    const std::size_t end = n - i <= 16 ? n : i + 16;
    for (std::size_t k = i; k < end; ++k) {
      if (refused_at(p, n, k)) {
        hit = k;
        break;
      }
    }
    if (end < n) i = next_suspect(p, n, end);
    else i = n;
  }
  if (hit == n) return std::nullopt;

  // Only now count lines and columns up to the refused character.
  std::size_t k = 0;
  // A UTF-8 byte-order mark takes no column.
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) k = 3;
  Position pos;
  for (; k < hit; ++k) {
    if (p[k] >= 0x80 && p[k] <= 0xBF) continue;  // continuation bytes take no column
    pos.advance(p[k]);
  }
  const std::uint32_t code = p[hit] < 0x20 ? p[hit] : (p[hit + 2] == 0xBE ? 0xFFFEu : 0xFFFFu);
  return IllegalXmlChar{pos.line, code, pos.column};
}

std::optional<IllegalXmlChar> scan_utf16(std::string_view s, std::size_t start, bool little) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t units = (s.size() - start) / 2;
  auto unit = [&](std::size_t k) -> std::uint32_t {
    const std::size_t at = start + 2 * k;
    return little ? (p[at] | (p[at + 1] << 8)) : ((p[at] << 8) | p[at + 1]);
  };
  Position pos;
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 < units) {
        const std::uint32_t next = unit(k + 1);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          ++k;
          pos.advance(0x10000);
          continue;
        }
      }
      return IllegalXmlChar{pos.line, u, pos.column};
    }
    if ((u >= 0xDC00 && u <= 0xDFFF) || refused_control(u) || u == 0xFFFE || u == 0xFFFF) {
      return IllegalXmlChar{pos.line, u, pos.column};
    }
    pos.advance(u);
  }
  return std::nullopt;
}

}  // namespace

bool is_xml_entry(const ContentTypeLookup& types, std::string_view name) {
  if (ascii_iends_with(name, ".rels") || ascii_iends_with(name, "[content_types].xml")) return true;
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  std::string part_name;
  part_name.reserve(name.size() + 1);
  part_name.push_back('/');
  part_name.append(name);
  const auto type = types.content_type_of(part_name);
  return type && ascii_iends_with(*type, "xml");
}

std::optional<IllegalXmlChar> find_illegal_xml_char(std::string_view bytes) {
  if (auto layout = xml::utf16_layout(bytes)) return scan_utf16(bytes, layout->start, layout->little_endian);
  if (bytes.empty()) return std::nullopt;
  return scan_bytes(bytes);
}

}  // namespace quarn::opc
