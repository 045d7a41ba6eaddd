/*
 * Brings the different spellings of a part name to forms that can be compared: dot segments
 * resolved, escapes decoded, ASCII case lowered. One decoder serves two uses that differ in what
 * stays escaped: folding decodes all but delimiters and control bytes, resolving a relationship
 * target only unreserved characters. A resolved target always goes through normalisation last,
 * which returns a name already in normal form without splitting it. The remaining functions map
 * between a source part and its .rels entry and check raw entry names. No state is kept between
 * calls.
 */
#include "opc/part_name.hh"

#include <algorithm>
#include <vector>

#include "opc/ascii_case.hh"
#include "xml/error.hh"

namespace quarn::opc {
namespace {

// ASCII ranges only, so no byte of a multi-byte UTF-8 character counts: resolving a target leaves
// "%C3%A9" escaped, while unescape_part_name decodes it.
bool unreserved(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
         b == '_' || b == '~';
}

// The escapes `keep` does not hold decoded; the name unchanged when it has
// none or when decoding would leave bytes that are not UTF-8.
std::string decode_escapes(std::string_view name, bool (*keep)(unsigned char)) {
  std::string out;
  if (name.find('%') == std::string_view::npos) return std::string(name);
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // An escape needs two digits after the sign: for "%4" at the end of a name, i + 2 is out of
    // range and the sign is copied like any other byte.
    const int high = name[i] == '%' && i + 2 < name.size() ? hex_digit_value(name[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit_value(name[i + 2]) : -1;
    const auto b = static_cast<unsigned char>(high * 16 + low);
    // low is tested first because b means nothing without two digits. Of a kept escape only the
    // "%" is copied here and its digits follow as plain bytes, so "%2541" stays whole and is not
    // decoded twice.
    if (low < 0 || keep(b)) {
      out.push_back(name[i]);
      continue;
    }
    out.push_back(static_cast<char>(b));
    i += 2;
  }
  // All or nothing: "a%20%FF" comes back with its "%20" still escaped, because 0xFF cannot occur
  // in UTF-8.
  return xml::check_utf8(out) ? out : std::string(name);
}

// A separator, the escape sign and the delimiters of a URI stay escaped, as
// do control bytes: decoded, they would mean something else in a name.
bool delimiter_byte(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == '/' || b == '\\' || b == '%' || b == '?' || b == '#';
}

bool not_unreserved(unsigned char b) { return !unreserved(b); }

}  // namespace

std::string unescape_part_name(std::string_view name) { return decode_escapes(name, delimiter_byte); }

bool is_normal_form(std::string_view name) {
  if (name.empty() || name.front() != '/') return false;
  if (name.size() == 1) return true;
  std::size_t pos = 1;
  while (true) {
    std::size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view seg = name.substr(pos, end - pos);
    // A trailing "/" fails here too: "/a/" ends in an empty segment.
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (end == name.size()) return true;
    pos = end + 1;
  }
}

std::string normalize_part_name(std::string_view name) {
  if (is_normal_form(name)) return std::string(name);
  // A stack of views into `name`: "a/./b/../c" pushes a and b, pops b at "..", pushes c and gives
  // "/a/c".
  std::vector<std::string_view> kept;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t slash = name.find('/', pos);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string_view seg = name.substr(pos, slash - pos);
    if (seg.empty() || seg == ".") {
      // dropped
    } else if (seg == "..") {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(seg);
    }
    pos = slash + 1;
  }
  if (kept.empty()) return "/";
  std::string out;
  out.reserve(name.size() + 1);
  for (auto seg : kept) {
    out.push_back('/');
    out.append(seg);
  }
  return out;
}

std::string folded_part_name(std::string_view name) {
  std::string out = normalize_part_name(name);
  // Decoding adds no segment, since an escaped "/" stays escaped.
  if (out.find('%') != std::string::npos) out = unescape_part_name(out);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool same_part_name(std::string_view a, std::string_view b) {
  if (ascii_iequal(a, b)) return true;
  constexpr auto npos = std::string_view::npos;
  // Without an escape in either name nothing is normalised, so callers pass names already in
  // normal form.
  return (a.find('%') != npos || b.find('%') != npos) && folded_part_name(a) == folded_part_name(b);
}

bool ascii_iends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first, or the subtraction would wrap around for a short s.
  return s.size() >= suffix.size() && ascii_iequal(s.substr(s.size() - suffix.size()), suffix);
}

std::string resolve_relationship_target(std::string_view source_part, std::string_view target) {
  // An escaped letter, digit or "-._~" is that character (writers escape
  // them at will), so two targets that differ only so name one part.
  auto normalized = [](std::string_view path) {
    if (path.find('%') == std::string_view::npos) return normalize_part_name(path);
    // Decoded before the split, so that "%2E%2E" acts as "..".
    return normalize_part_name(decode_escapes(path, not_unreserved));
  };
  if (!target.empty() && target.front() == '/') return normalized(target);
  const std::size_t slash = source_part.rfind('/');
  // The directory keeps its "/": "/ppt/slides/slide1.xml" with "../media/a.png" becomes
  // "/ppt/slides/../media/a.png", then "/ppt/media/a.png".
  std::string candidate =
      slash == std::string_view::npos ? std::string("/") : std::string(source_part.substr(0, slash + 1));
  candidate.append(target);
  return normalized(candidate);
}

std::string relationship_target_part(std::string_view source_part, std::string_view target) {
  target = target.substr(0, target.find('#'));
  return target.empty() ? std::string(source_part) : resolve_relationship_target(source_part, target);
}

std::string_view target_last_segment(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  return slash == std::string_view::npos ? target : target.substr(slash + 1);
}

bool names_any_part(std::string_view last_segment) {
  return last_segment.empty() || last_segment == "." || last_segment == "..";
}

bool has_escaped_spellings(std::string_view name) {
  return std::ranges::any_of(
      name, [](char c) { return c == '%' || c == ' ' || static_cast<unsigned char>(c) >= 0x80; });
}

std::string rels_entry_name_of_source(std::string_view source_part) {
  std::string_view rest = source_part;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const std::size_t slash = rest.rfind('/');
  std::string out;
  out.reserve(rest.size() + 12);
  if (slash == std::string_view::npos) {
    // The package itself, "/", has an empty rest and gives "_rels/.rels".
    out.append("_rels/").append(rest).append(".rels");
  } else {
    out.append(rest.substr(0, slash)).append("/_rels/").append(rest.substr(slash + 1)).append(".rels");
  }
  return out;
}

std::string source_part_of_rels_entry(std::string_view entry_name) {
  std::string_view stem = entry_name;
  if (ascii_iends_with(stem, ".rels")) stem.remove_suffix(5);
  const std::string lowered = ascii_lowercase(stem);
  // Searched in the lowered copy but cut from stem, which keeps the entry's own case; the offsets
  // agree because lowering ASCII changes no length.
  const std::size_t p = lowered.rfind("_rels/");
  std::string out;
  if (p != std::string::npos) {
    out.append(stem.substr(0, p)).append(stem.substr(p + 6));
  } else {
    out.assign(stem);
  }
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

bool entry_name_escapes(std::string_view entry_name) {
  std::size_t pos = 0;
  while (true) {
    std::size_t end = entry_name.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = entry_name.size();
    const std::string_view seg = entry_name.substr(pos, end - pos);
    // An empty name, a leading "/" and a trailing "/" each yield an empty segment and so are
    // reported.
    if (seg.empty() || seg == "..") return true;
    if (end == entry_name.size()) return false;
    pos = end + 1;
  }
}

}  // namespace quarn::opc
