// Canonical forms of the DrawingML text property records.
//
// A record read from a source is written back from that source while the
// writer makes the same of the record as of the element as read: the
// element's canonical form. Reading does not write it; the record keeps the
// scope the element was read in (`read_scope`) instead, and the form is made
// from the source, read again in that scope, when a write or a caller needs
// it.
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

}  // namespace quarn::dml
