// Autonumbered bullets: the counters of one text body, the text of a
// number in each scheme, and the rewriting of symbol-font bullet codes
// into characters ordinary faces draw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::render {

// One slot per paragraph level 0 to 8: the scheme last numbered at that
// level and the number its next paragraph shows.
struct NumberingState {
  struct Slot {
    std::string scheme;
    uint32_t next = 0;
  };
  std::array<std::optional<Slot>, 9> slots;
};

struct AutoNumber {
  std::string scheme;  // the scheme token, compared exactly
  uint32_t start_at = 1;
};

// Advances the counters for one paragraph at `level` (above 8 counts as
// 8): deeper levels restart, and so does this level unless the paragraph
// is autonumbered. Returns the paragraph's number when it has one.
std::optional<uint32_t> numbering_step(NumberingState& state, uint32_t level,
                                       const AutoNumber* number);

// 0 counts as 1; bijective base 26: 27 is "aa", 703 "aaa".
std::string alphabetic_number(uint32_t value, bool uppercase);
// 0 counts as 1; no upper bound: 4000 is "MMMM".
std::string to_roman(uint32_t value, bool uppercase);
// The bullet text of number n in the scheme: letters, roman numerals or
// digits with a period, a closing parenthesis or both parentheses; other
// schemes read as decimal with a period.
std::string autonumber_text(std::string_view scheme, uint32_t n);

// A bullet written for a symbol font, rewritten character by character:
// codes of the symbol private-use block are read as their low byte, mapped
// for Wingdings, Wingdings 2, Wingdings 3, Webdings and Symbol (whole family
// names, ASCII case ignored); any other character stays.
std::string remap_symbol_bullet(std::string_view family, std::string_view text);

// The family's own name when it is one of the symbol fonts above (ASCII
// case ignored), else empty.
std::string_view symbol_family(std::string_view family);

// The common character nearest to a symbol counterpart the usual text faces
// lack, or 0 when it has none.
char32_t nearer_symbol(char32_t counterpart);

}  // namespace quarn::render
