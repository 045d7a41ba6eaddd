// Anchors of new modern comments: a moniker list that names the slide and
// then a shape through the groups holding it, or a range of the shape's
// text with a hash of that text to find it again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/text_body_model.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// (moniker name, shape id) per step, outermost group first.
using MonikerPath = std::vector<std::pair<std::string_view, uint32_t>>;

// The shape with `shape_id`, leaving in `path` the groups that hold it and
// the shape itself; nullptr (and `path` as given) when not found.
[[nodiscard]] const pml::ShapeElement* drawing_moniker_path(
    const std::vector<pml::ShapeElement>& shapes, uint32_t shape_id, MonikerPath& path);

// A text body flattened for counting: runs, U+000B per line break, field
// texts, paragraphs joined by U+000D.
[[nodiscard]] std::string anchor_text_of_paragraphs(
    const std::vector<dml::TextParagraph>& paragraphs);

// Text shapes (`p:sp` with a body, groups searched) whose anchor text is
// exactly `text`.
[[nodiscard]] uint64_t count_shapes_with_anchor_text(const std::vector<pml::ShapeElement>& shapes,
                                                     std::string_view text);

// The text in UTF-16 code units, as anchors count and hash it.
[[nodiscard]] std::u16string anchor_utf16(std::string_view utf8);
// hash = hash * 33 + unit over every unit, modulo 2^32.
[[nodiscard]] uint32_t anchor_context_hash(std::u16string_view units);

}  // namespace quarn::core
