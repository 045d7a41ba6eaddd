/*
 * Works out what a numbered or symbol-font bullet shows. numbering_step must see the paragraphs of
 * a body in order, since its counters live in the state the caller passes along, and the number it
 * returns goes to autonumber_text for its written form. Symbol codes are looked up by binary
 * search in tables whose order is checked at compile time.
 */
#include "render/numbering.hh"

#include <algorithm>
#include <span>
#include <limits>
#include <utility>

#include "render/symbol_font_tables.hh"
#include "text/unicode.hh"

namespace quarn::render {

// Levels 0, 1, 1, 0, 1, all numbered from 1 in one scheme, give 1, 1, 2, 2, 1: the return to level
// 0 clears the deeper counter.
std::optional<uint32_t> numbering_step(NumberingState& state, uint32_t level,
                                       const AutoNumber* number) {
  const size_t at = std::min<uint32_t>(level, 8);
  for (size_t deeper = at + 1; deeper < state.slots.size(); ++deeper) state.slots[deeper].reset();
  auto& slot = state.slots[at];
  if (number == nullptr) {
    slot.reset();
    return std::nullopt;
  }
  // start_at matters only when a run begins. While the scheme stays the same the count goes on,
  // even if the paragraph states another start; a changed scheme begins a new run.
  const uint32_t n = slot && slot->scheme == number->scheme ? slot->next : number->start_at;
  // Stays at the largest value instead of wrapping to 0.
  const uint32_t next = n == std::numeric_limits<uint32_t>::max() ? n : n + 1;
  slot = NumberingState::Slot{number->scheme, next};
  return n;
}

std::string alphabetic_number(uint32_t value, bool uppercase) {
  uint64_t v = value == 0 ? 1 : value;
  std::string out;
  const char base = uppercase ? 'A' : 'a';
  while (v > 0) {
    // There is no zero digit, hence the v - 1. For 28 the first round gives 'b' and leaves 1, the
    // second gives 'a', and reversing yields "ab".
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
  // The values descend and include the subtractive pairs, so taking the largest that fits is
  // enough: 1994 becomes M, CM, XC, IV.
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
  // Letters, numerals or digits, then the frame the token ends with: the
  // sixteen Latin schemes are these four kinds in four frames each.
  std::string label;
  std::string_view frame;
  if (scheme.starts_with("alphaLc") || scheme.starts_with("alphaUc")) {
    // Both words before the case mark have five letters, so index 5 holds its 'U' or 'L':
    // "alphaUcParenR" with 3 gives "C)".
    label = alphabetic_number(n, scheme[5] == 'U');
    frame = scheme.substr(7);
  } else if (scheme.starts_with("romanLc") || scheme.starts_with("romanUc")) {
    label = to_roman(n, scheme[5] == 'U');
    frame = scheme.substr(7);
  } else if (scheme.starts_with("arabic")) {
    label = std::to_string(n);
    frame = scheme.substr(6);
  }
  if (frame == "Period") return label + ".";
  if (frame == "ParenR") return label + ")";
  if (frame == "ParenBoth") return "(" + label + ")";
  // Plain is accepted for digits only. "alphaLcPlain" with 3 falls through to "3.", as does an
  // unknown scheme, whose frame is empty.
  if (frame == "Plain" && scheme == "arabicPlain") return label;
  return std::to_string(n) + ".";
}

namespace {

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The replacement of code k in a table sorted by code; 0 for none.
char32_t lookup(std::span<const SymbolCode> table, char32_t k) {
  // The tables are keyed by one byte, and the cast below would fold 0x141 onto 0x41.
  if (k > 0xFF) return 0;
  const auto it = std::ranges::lower_bound(table, uint8_t(k), {}, &SymbolCode::code);
  return it != table.end() && it->code == k ? it->replacement : 0;
}

// Strictly ascending, so a duplicate code fails the check as well; the binary search in lookup
// relies on this order.
constexpr bool sorted_by_code(std::span<const SymbolCode> table) {
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i - 1].code >= table[i].code) return false;
  }
  return true;
}
static_assert(sorted_by_code(kWingdingsCodes) && sorted_by_code(kWingdings2Codes) &&
              sorted_by_code(kWingdings3Codes) && sorted_by_code(kWebdingsCodes) &&
              sorted_by_code(kSymbolCodes));

constexpr bool sorted_by_counterpart(std::span<const NearerSymbol> table) {
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i - 1].exact >= table[i].exact) return false;
  }
  return true;
}
static_assert(sorted_by_counterpart(kNearerSymbols));

constexpr std::string_view kSymbolFamilies[] = {"Wingdings", "Wingdings 2", "Wingdings 3", "Webdings",
                                                "Symbol"};

}  // namespace

// The result is a view of a constant, so it does not depend on the argument's lifetime. Its fixed
// spelling ("WINGDINGS" gives "Wingdings") lets remap_symbol_bullet compare it exactly.
std::string_view symbol_family(std::string_view family) {
  for (std::string_view name : kSymbolFamilies) {
    if (equal_ascii_nocase(family, name)) return name;
  }
  return {};
}

char32_t nearer_symbol(char32_t counterpart) {
  const auto it = std::ranges::lower_bound(kNearerSymbols, counterpart, {}, &NearerSymbol::exact);
  return it != std::end(kNearerSymbols) && it->exact == counterpart ? it->nearer : 0;
}

// A family that is not a symbol font leaves the table empty, so no lookup succeeds and each
// character keeps its code.
std::string remap_symbol_bullet(std::string_view family, std::string_view text) {
  const std::string_view symbol = symbol_family(family);
  std::span<const SymbolCode> table;
  if (symbol == "Wingdings") table = kWingdingsCodes;
  if (symbol == "Wingdings 2") table = kWingdings2Codes;
  if (symbol == "Wingdings 3") table = kWingdings3Codes;
  if (symbol == "Webdings") table = kWebdingsCodes;
  if (symbol == "Symbol") table = kSymbolCodes;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char32_t ch = text::next_char(text, i);
    const bool private_use = ch >= 0xF000 && ch <= 0xF0FF;
    const char32_t k = private_use ? ch - 0xF000 : ch;
    char32_t mapped = lookup(table, k);
    // A plain middle dot stays itself in Wingdings; its private-use form
    // is the bullet Office writes.
    if (symbol == "Wingdings" && k == 0xB7 && !private_use) mapped = 0;
    // Overrides the table for both the plain and the private-use form.
    if (symbol == "Symbol" && k == 0xB7) mapped = 0x2022;
    // An unmapped private-use character is written back as it came, not as its low byte.
    text::append_utf8(out, mapped != 0 ? mapped : ch);
  }
  return out;
}

}  // namespace quarn::render
