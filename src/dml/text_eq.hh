// Semantic equality of text: two values are equal when they mean the same
// text and formatting, whatever namespace context they were read in and
// whatever they keep for byte-exact writing. Setters compare an edited copy
// with the current value and publish nothing when these say equal.
//
// Every comparison is pure, never fails and stops at the first difference.
// Texts compare byte for byte (a percentage "50000" differs from "50%"),
// preserved children by count, position and bytes. Namespace declarations
// are treated specially in three attribute comparisons only:
//   fixed-prefix      run properties, hyperlinks: xmlns:a (DrawingML) and
//                     xmlns:r (relationships) are skipped, order counts;
//   scope-aware       paragraph properties: xmlns:r (relationships) and any
//                     declaration the other side already has in scope are
//                     set aside, order does not count;
//   declaration-free  list-style containers: every declaration skipped.
#pragma once

#include "dml/text_body_model.hh"
#include "dml/text_font.hh"
#include "dml/text_highlight.hh"
#include "dml/text_hyperlink.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"

namespace quarn::dml {

[[nodiscard]] bool text_body_eq(const TextBody& a, const TextBody& b);
[[nodiscard]] bool list_style_eq(const TextListStyle& a, const TextListStyle& b);
[[nodiscard]] bool paragraph_properties_eq(const TextParagraphProperties& a,
                                           const TextParagraphProperties& b);
[[nodiscard]] bool character_properties_eq(const TextCharacterProperties& a,
                                           const TextCharacterProperties& b);
[[nodiscard]] bool text_font_eq(const TextFont& a, const TextFont& b);
[[nodiscard]] bool hyperlink_eq(const TextHyperlink& a, const TextHyperlink& b);
[[nodiscard]] bool highlight_source_eq(const HighlightSource& a, const HighlightSource& b);
// Text, space-preservation flag and the preserved a:t attributes in order.
[[nodiscard]] bool run_text_eq(const RunText& a, const RunText& b);

// The attribute comparisons, exposed for the property writers and tests.
[[nodiscard]] bool attributes_eq_ignoring_fixed_declarations(const AttributePairs& a,
                                                             const AttributePairs& b);
[[nodiscard]] bool attributes_eq_ignoring_declarations(const AttributePairs& a,
                                                       const AttributePairs& b);
[[nodiscard]] bool attributes_eq_in_scope(const AttributePairs& a, const BindingList& a_bindings,
                                          const AttributePairs& b, const BindingList& b_bindings);

}  // namespace quarn::dml
