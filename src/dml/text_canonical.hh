// Canonical forms of the DrawingML text property records.
//
// A record read from a source is written back from that source while the
// writer makes the same of the record as of the element as read: the
// element's canonical form. Reading does not write it; the record's
// `canonical_xml` holds the scope the element was read in instead, and the
// form is made from the source, read again in that scope, when a write or a
// caller needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dml/text_error.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

// What the writer makes of the element as read (under "a:rPr", "a:pPr" or
// "a:lstStyle", in the record's own bindings); empty for a record without
// a source.
[[nodiscard]] TextResult<std::string> canonical_character_properties(
    const TextCharacterProperties& props);
[[nodiscard]] TextResult<std::string> canonical_paragraph_properties(
    const TextParagraphProperties& props);
[[nodiscard]] TextResult<std::string> canonical_list_style(const TextListStyle& style);

// The read scope as kept in `canonical_xml` until the form is needed, and
// back; nullopt for a text that is a form already made (or none).
[[nodiscard]] std::string deferred_canonical(const TextElementScope& scope);
[[nodiscard]] std::optional<TextElementScope> deferred_scope(std::string_view canonical);

}  // namespace quarn::dml
