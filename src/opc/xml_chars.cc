#include "opc/xml_chars.hh"

#include <algorithm>
#include <cstring>
#include <string>

#include "opc/part_name.hh"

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

// Sixteen bytes at a time in the compiler's portable vector types (SSE2 on
// x86-64): a lane is suspect when it holds a control byte other than TAB, LF
// and CR, or 0xEF, the lead byte of U+FFFE and U+FFFF. Pretty-printed parts
// are full of line breaks and tabs, so those must not make a block suspect.
using Lanes = unsigned char __attribute__((vector_size(16)));

bool suspect_block(const unsigned char* p, std::size_t len) {
  Lanes any{};
  std::size_t k = 0;
  for (; k + 16 <= len; k += 16) {
    Lanes v;
    std::memcpy(&v, p + k, 16);
    const auto control = (v < 0x20) & (v != '\t') & (v != '\n') & (v != '\r');
    any |= reinterpret_cast<Lanes>(control | (v == 0xEF));
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &any, 16);
  bool suspect = (halves[0] | halves[1]) != 0;
  for (; k < len; ++k) suspect |= (p[k] < 0x20 && refused_control(p[k])) || p[k] == 0xEF;
  return suspect;
}

std::optional<IllegalXmlChar> scan_bytes(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  // Nearly every entry is clean, so look for a suspect byte (below 0x20 or
  // 0xEF) a block at a time, eight bytes per step, and examine a block
  // closely only when it holds one.
  constexpr std::size_t kBlock = 64;
  std::size_t hit = n;
  std::size_t i = 0;
  for (; i < n && hit == n; i += kBlock) {
    const std::size_t end = std::min(n, i + kBlock);
    if (!suspect_block(p + i, end - i)) continue;
    for (std::size_t k = i; k < end; ++k) {
      if (refused_at(p, n, k)) {
        hit = k;
        break;
      }
    }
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
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return scan_utf16(bytes, 2, true);
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return scan_utf16(bytes, 2, false);
  if (n >= 4 && p[1] == 0 && p[3] == 0) return scan_utf16(bytes, 0, true);
  if (n >= 4 && p[0] == 0 && p[2] == 0) return scan_utf16(bytes, 0, false);
  if (n == 0) return std::nullopt;
  return scan_bytes(bytes);
}

}  // namespace quarn::opc
