// Paragraph.add_field's core: a new text field with a package-unique id at
// the end of one paragraph of a slide shape or table cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "dml/text_body_model.hh"

namespace quarn::core {

// Appends `field` as the paragraph's last run element, after its runs.
void append_field_to_paragraph(dml::TextParagraph& paragraph, dml::TextField field);

[[nodiscard]] PresentationError paragraph_index_absent_error();

// Adds a field of `type` (and `text`) at the end of paragraph `paragraph`
// of the text body the path reaches on slide `slide` (a table cell's when
// `cell` is given) and commits. Returns the new field's id; `p` changes
// only on success.
[[nodiscard]] Result<std::string> add_field_core(Presentation& p, uint64_t slide,
                                                 const IndexPath& path,
                                                 std::optional<std::pair<uint64_t, uint64_t>> cell,
                                                 uint64_t paragraph, std::string_view type,
                                                 std::optional<std::string_view> text);

}  // namespace quarn::core
