/*
 * Cuts the scheme out of a link target in two readings, one as written and one that skips the
 * characters a browser ignores, and tests schemes or whole targets against two small fixed tables.
 * The two scheme tests compare exactly, so they rely on the lowercased text both readers return;
 * the prefix test folds case itself.
 */
#include "opc/link_scheme.hh"

#include <algorithm>
#include <array>

#include "opc/ascii_case.hh"

namespace quarn::opc {

namespace {

// The plain schemes as their links begin.
constexpr std::array<std::string_view, 4> kPlainPrefixes{"http://", "https://", "mailto:", "tel:"};
constexpr std::array<std::string_view, 4> kActiveSchemes{"javascript", "vbscript", "data", "file"};

std::string_view prefix_scheme(std::string_view prefix) { return prefix.substr(0, prefix.find(':')); }

}  // namespace

std::optional<std::string> link_scheme(std::string_view target) {
  const size_t colon = target.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return ascii_lowercase(target.substr(0, colon));
}

std::optional<std::string> browser_link_scheme(std::string_view target) {
  // The cast below keeps bytes from 0x80 up, negative where char is signed, from counting as
  // blanks.
  size_t start = 0;
  while (start < target.size() && static_cast<unsigned char>(target[start]) <= 0x20) ++start;
  std::string scheme;
  for (size_t i = start; i < target.size(); ++i) {
    const char c = target[i];
    if (c == ':') return scheme;
    // A space here is kept, so "java script:" gives "java script", which matches neither table.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    scheme += ascii_lower(c);
  }
  return std::nullopt;
}

bool is_plain_link_scheme(std::string_view scheme) {
  return std::ranges::any_of(kPlainPrefixes, [&](std::string_view p) { return prefix_scheme(p) == scheme; });
}

bool has_plain_link_prefix(std::string_view target) {
  return std::ranges::any_of(kPlainPrefixes, [&](std::string_view p) {
    return target.size() >= p.size() && ascii_iequal(target.substr(0, p.size()), p);
  });
}

bool is_active_link_scheme(std::string_view scheme) {
  return std::ranges::find(kActiveSchemes, scheme) != kActiveSchemes.end();
}

}  // namespace quarn::opc
