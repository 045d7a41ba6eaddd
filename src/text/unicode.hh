// Unicode services of the text engine over UTF-8 text, backed by ICU:
// character properties, full case mapping, UAX #14 line-break
// opportunities and UAX #29 grapheme boundaries. Offsets are byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::text {

// Decodes the scalar value at byte i and advances i; invalid sequences
// decode as U+FFFD, one byte at a time.
char32_t next_char(std::string_view text, size_t& i);
void append_utf8(std::string& out, char32_t c);
// Unicode scalar values in the first `bytes` bytes.
size_t count_chars(std::string_view text, size_t bytes = std::string_view::npos);
bool is_valid_utf8(std::string_view text);
// UTF-16 text as UTF-8, a lone surrogate as its own code point's bytes.
std::string utf8_of_utf16(std::u16string_view text);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// The Lowercase property.
bool is_lowercase(char32_t c);
// The Default_Ignorable_Code_Point property: joiners, variation selectors,
// bidi controls, the soft hyphen.
bool is_default_ignorable(char32_t c);
// White space, controls and default-ignorable characters: none shows a
// glyph of its own, so a face that lacks one draws no missing glyph for it.
bool shows_no_glyph(char32_t c);
// Whether the character continues the grapheme cluster before it (a mark,
// a joiner, a variation selector, a vowel sign).
bool extends_cluster(char32_t c);
// The Extended_Pictographic property: emoji and the symbols emoji
// sequences are made of.
bool is_extended_pictographic(char32_t c);
// Bidi class R or AL.
bool is_strong_right_to_left(char32_t c);
// Whether any character of the text is.
bool has_strong_right_to_left(std::string_view text);
// The letters of the text's word that sit next to its edge and decide how
// a neighbouring text of cursive script joins to it: the last (`at_end`) or
// first characters up to and including the nearest one that is not a
// transparent mark, when that one joins to its neighbours (Arabic, Syriac,
// N'Ko, Mongolian letters, the tatweel); empty otherwise, and when more
// than kJoiningEdgeMarks marks stand before that letter.
std::string_view joining_edge(std::string_view text, bool at_end);
// What a text that goes on into a neighbouring one (another run of its word)
// joins across the split: the neighbour's joining edge facing it, when the
// text's own edge facing the neighbour has one too; empty otherwise. The
// shaper takes it as context and spacing reads its letter, so both see one
// join. `neighbour_after`: the neighbour follows the text.
std::string_view joining_context(std::string_view text, std::string_view neighbour, bool neighbour_after);
// Whether the text is one or more U+0020 and nothing else.
bool all_spaces(std::string_view text);

std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);
// The text in Normalization Form C (composed letters).
std::string to_nfc(std::string_view text);
// Whether the character may compose with the one before it in that form
// (a combining accent, a vowel length mark).
bool composes_with_previous(char32_t c);
// How many characters the full upper-case mapping of c has (1 to 3).
size_t upper_case_length(char32_t c);

// Positions after which UAX #14 allows or requires a break, ascending;
// the text's length is the last when the text is not empty.
std::vector<size_t> line_break_positions(std::string_view text);
// The positions a paragraph's text is cut at for line breaking: those
// above (the break iterator segments Southeast Asian text by dictionary),
// less those after an opening or before a closing bracket; the end always
// stays.
std::vector<size_t> paragraph_break_positions(std::string_view text);
// Extended grapheme cluster boundaries, 0 and the length included.
std::vector<size_t> grapheme_boundaries(std::string_view text);

}  // namespace quarn::text
