#include "render/numbering.hh"

#include <algorithm>
#include <limits>
#include <utility>

#include "text/unicode.hh"

namespace quarn::render {

std::optional<uint32_t> numbering_step(NumberingState& state, uint32_t level,
                                       const AutoNumber* number) {
  const size_t at = std::min<uint32_t>(level, 8);
  for (size_t deeper = at + 1; deeper < state.slots.size(); ++deeper) state.slots[deeper].reset();
  auto& slot = state.slots[at];
  if (number == nullptr) {
    slot.reset();
    return std::nullopt;
  }
  const uint32_t n = slot && slot->scheme == number->scheme ? slot->next : number->start_at;
  const uint32_t next = n == std::numeric_limits<uint32_t>::max() ? n : n + 1;
  slot = NumberingState::Slot{number->scheme, next};
  return n;
}

std::string alphabetic_number(uint32_t value, bool uppercase) {
  uint64_t v = value == 0 ? 1 : value;
  std::string out;
  const char base = uppercase ? 'A' : 'a';
  while (v > 0) {
    out.push_back(char(base + (v - 1) % 26));
    v = (v - 1) / 26;
  }
  std::ranges::reverse(out);
  return out;
}

std::string to_roman(uint32_t value, bool uppercase) {
  static constexpr std::pair<uint32_t, const char*> kPairs[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
  };
  uint32_t v = value == 0 ? 1 : value;
  std::string out;
  for (const auto& [number, letters] : kPairs) {
    while (v >= number) {
      out += letters;
      v -= number;
    }
  }
  if (!uppercase) {
    for (char& c : out) c = char(c - 'A' + 'a');
  }
  return out;
}

std::string autonumber_text(std::string_view scheme, uint32_t n) {
  const std::string decimal = std::to_string(n);
  if (scheme == "arabicPlain") return decimal;
  if (scheme == "arabicParenR") return decimal + ")";
  if (scheme == "arabicParenBoth") return "(" + decimal + ")";
  if (scheme == "alphaLcPeriod") return alphabetic_number(n, false) + ".";
  if (scheme == "alphaUcPeriod") return alphabetic_number(n, true) + ".";
  if (scheme == "romanLcPeriod") return to_roman(n, false) + ".";
  if (scheme == "romanUcPeriod") return to_roman(n, true) + ".";
  return decimal + ".";
}

namespace {

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

char32_t wingdings(char32_t k, bool private_use) {
  switch (k) {
    case 0x6E: return 0x25A0;
    case 0x71: return 0x2751;
    case 0x76: return 0x2756;
    case 0xA7: return 0x25AA;
    case 0xB7: return private_use ? 0x2022 : 0;
    case 0xD8: return 0x27A2;
    case 0xFC: return 0x2713;
    case 0xFE: return 0x2611;
    default: return 0;
  }
}

}  // namespace

std::string_view symbol_family(std::string_view family) {
  if (equal_ascii_nocase(family, "Wingdings")) return "Wingdings";
  if (equal_ascii_nocase(family, "Symbol")) return "Symbol";
  return {};
}

std::string remap_symbol_bullet(std::string_view family, std::string_view text) {
  const std::string_view symbol = symbol_family(family);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char32_t ch = text::next_char(text, i);
    const bool private_use = ch >= 0xF000 && ch <= 0xF0FF;
    const char32_t k = private_use ? ch - 0xF000 : ch;
    char32_t mapped = 0;
    if (symbol == "Wingdings") mapped = wingdings(k, private_use);
    if (symbol == "Symbol" && k == 0xB7) mapped = 0x2022;
    text::append_utf8(out, mapped != 0 ? mapped : ch);
  }
  return out;
}

}  // namespace quarn::render
