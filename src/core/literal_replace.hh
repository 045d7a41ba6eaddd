// Literal text replacement in run text, and the small paragraph and run
// operations of the text API.
//
// Replacement keeps formatting: a paragraph's consecutive runs form one
// segment (a line break or a field ends it), the placeholder is found in
// the segment's joined text byte for byte, left to right, never
// overlapping, and each match is written into the run where it begins; the
// runs it covers keep their properties and their place, emptied where the
// match swallowed them. No run, break or field is added or removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/text_body_model.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// InvalidSlideMutation "replace text" / "placeholder must not be empty".
[[nodiscard]] PresentationError empty_placeholder_error();

// Replaces in every paragraph; `placeholder` must not be empty and
// `safe_replacement` must already hold only what XML can carry
// (dml::escape_xml_illegal_chars). Returns the number of matches replaced.
uint64_t replace_literal_in_paragraphs(std::vector<dml::TextParagraph>& paragraphs,
                                       std::string_view placeholder,
                                       std::string_view safe_replacement);

// The same over a shape list: the text bodies of shapes, of every table
// cell, and of the members of groups at any depth. Pictures, connectors,
// alternate content and other graphic frames are not entered.
uint64_t replace_literal_in_shapes(std::vector<pml::ShapeElement>& shapes,
                                   std::string_view placeholder,
                                   std::string_view safe_replacement);

// Every slide in order and, where it has one, its notes slide; layouts and
// masters are never touched. An empty placeholder replaces nothing and
// gives 0 (callers refuse it first). Only the slides and notes whose text
// changed are taken for writing and have their trees stored again. A tree
// that does not read or write fails with MalformedPart naming the part;
// slides stored before the failure stay changed, so callers run this on a
// working copy they drop on failure.
[[nodiscard]] Result<uint64_t> replace_literal_in_slides(SlideEntries& slides,
                                                         std::string_view placeholder,
                                                         std::string_view replacement);

// One slide, and its notes slide when it has one and `notes` is set. Fails
// as replace_literal_in_slides does.
[[nodiscard]] Result<uint64_t> replace_literal_in_slide(SlideEntry& slide,
                                                        std::string_view placeholder,
                                                        std::string_view replacement, bool notes);

// Whether the slide (and, with `notes`, its notes slide) still writes;
// MalformedPart naming the part that does not.
[[nodiscard]] Result<void> check_slide_writes(const SlideEntry& slide, bool notes);

// Which parts of `after` no longer share their models with `before`, the
// entry it was edited from: the slide, the notes slide (made, removed or
// changed), both or neither.
struct ChangedSlideParts {
  bool slide = false;
  bool notes = false;
};
[[nodiscard]] ChangedSlideParts changed_slide_parts(const SlideEntry& before, const SlideEntry& after);

// check_slide_writes for the parts changed_slide_parts names.
[[nodiscard]] Result<void> check_changed_slide_writes(const SlideEntry& before, const SlideEntry& after);

// One text frame. An empty placeholder fails with InvalidSlideMutation
// "replace text" / "placeholder must not be empty". With `expected`, the
// body changes only when the count equals it; the count is returned either
// way and the caller reports a difference.
[[nodiscard]] Result<uint64_t> replace_literal_in_text_frame(dml::TextBody& body,
                                                             std::string_view placeholder,
                                                             std::string_view replacement,
                                                             std::optional<uint64_t> expected);

// The paragraph's text: CR LF and then LF become line breaks (a lone CR
// stays), in runs formatted like its first run.
void set_paragraph_text(dml::TextParagraph& paragraph, std::string_view text);

// The run numbered `n` among the paragraph's runs (breaks and fields are not
// counted); nullptr when it has n runs or fewer.
[[nodiscard]] dml::TextRun* nth_run_item(std::vector<dml::TextRunElement>& items, uint64_t n);
[[nodiscard]] const dml::TextRun* nth_run_item(const std::vector<dml::TextRunElement>& items,
                                               uint64_t n);

// Replaces the paragraph's properties whole (created first when absent).
void set_paragraph_properties(dml::TextParagraph& paragraph,
                              dml::TextParagraphProperties properties);

// The paragraph's default run properties (a:defRPr), created empty (with its
// a:pPr) when absent.
[[nodiscard]] dml::TextCharacterProperties& ensure_run_properties(dml::TextParagraph& paragraph);

// A body inset in EMU: an integer as read, or a measure written with a unit
// ("1.5in", "12pt", "0.5mm", "2cm", "2pc", "2pi"), rounded half away from
// zero and saturated to the 64-bit range (NaN gives 0). Nothing for any
// other text.
[[nodiscard]] std::optional<int64_t> parse_margin_length(const dml::BodyInset& inset);

}  // namespace quarn::core
