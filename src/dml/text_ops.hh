// Operations on text bodies as values: plain text, new and template-like
// bodies, moving text between bodies, replacing the whole text (lines
// become paragraphs, vertical tabs line breaks), run text that holds only
// what XML 1.0 can carry. None of them fails.
//
//   replace_text_body_text(body, "Title\r\nline one\vline two");
//   // two paragraphs; the second has a run, a line break and a run, each
//   // with the formatting of the body's first run
//
// Operations that change the number of paragraphs or run elements renumber
// the positions of preserved children so that nothing moves across a typed
// child it did not stand beside, and no token is ever dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dml/text_body_model.hh"
#include "dml/text_paragraph_properties.hh"

namespace quarn::dml {

// Runs contribute their text, line breaks "\n", fields their text;
// paragraphs are joined with "\n". Escaped characters stay escaped.
[[nodiscard]] std::string paragraphs_plain_text(const std::vector<TextParagraph>& paragraphs);
[[nodiscard]] std::string paragraph_plain_text(const TextParagraph& paragraph);

// Empty body properties, no list style, one empty paragraph.
[[nodiscard]] TextBody new_text_body();
// One empty paragraph formatted like the template's first paragraph: its
// properties, and as end-paragraph properties those of its first run (else
// its own end-paragraph properties) without hyperlinks.
[[nodiscard]] TextBody empty_text_body_like(const TextBody& body_template);
// Moves the paragraphs of `source` into `target` (replacing them when the
// target holds no text, else after them); nothing happens when the source
// holds no text (no paragraph holds any: a body of empty paragraphs counts).
void transfer_text_to_body(TextBody& source, TextBody& target);
// Tokens before a:bodyPr, a:lstStyle and the first paragraph stay; every
// other token goes after the last of `new_count` paragraphs, in order.
void remap_body_preserved_positions(TextBody& body, std::size_t old_count,
                                    std::size_t new_count);

// The lines of a text: split at CR LF and at LF; empty lines count; a lone
// CR stays in its line.
[[nodiscard]] std::vector<std::string> text_lines(std::string_view text);
void replace_text_body_text(TextBody& body, std::string_view text);
// The paragraph's runs become one run holding `line` (formatted as its first
// run, else as its end of paragraph), with a line break for each U+000B.
void fill_paragraph_from_text(TextParagraph& paragraph, std::string_view line);

// Each character XML 1.0 cannot carry as "_x" + four uppercase hexadecimal
// digits + "_"; the text is handed back untouched when nothing needs it.
[[nodiscard]] std::string escape_xml_illegal_chars(std::string text);
// Sets the run's text, escaped; a U+000B stays in the run as "_x000B_".
void set_run_text(TextRun& run, std::string_view text);
// The paragraph's properties, made empty (and placed first) when absent.
[[nodiscard]] TextParagraphProperties& paragraph_properties_mut(TextParagraph& paragraph);

}  // namespace quarn::dml
