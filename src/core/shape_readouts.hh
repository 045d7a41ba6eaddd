// What other programs read off one shape-tree element on its own: its XML
// as a fragment, its plain text, and its alternative text and title.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// The element written alone by the writer of its kind (a group with its
// children); an alternate content gives its source bytes as read. A writer
// failure is InvalidShapeMutation "serialize shape" / the writer's text.
[[nodiscard]] Result<std::string> serialize_shape_xml(const pml::ShapeElement& element);

// A p:sp's paragraphs as plain text (runs and fields, line breaks as "\n",
// paragraphs joined by "\n"); a table frame's rows joined by "\n", each
// row's cell texts joined by "\t" (a cell without text body gives ""); none
// for every other element.
[[nodiscard]] std::optional<std::string> shape_plain_text(const pml::ShapeElement& element);

// The `descr` and `title` of the element's p:cNvPr, references resolved;
// none when absent, and for elements without a p:cNvPr.
[[nodiscard]] std::optional<std::string> read_shape_alt_text(const pml::ShapeElement& element);
[[nodiscard]] std::optional<std::string> read_shape_alt_title(const pml::ShapeElement& element);

// The raw p:cNvPr of a shape, picture, graphic frame or group; none for a
// connector (kept as attributes), an alternate content, and a frame or
// group without one.
[[nodiscard]] std::optional<std::string_view> shape_cnvpr_text(const pml::ShapeElement& element);

}  // namespace quarn::core
