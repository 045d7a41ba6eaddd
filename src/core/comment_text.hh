// The text of a modern comment or reply: a DrawingML text body built from
// plain text, and the plain text of a body read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dml/text_body_model.hh"

namespace quarn::core {

// Lines become paragraphs, U+000B line breaks.
[[nodiscard]] dml::TextBody comment_text_body(std::string_view text);

// Paragraphs joined by "\n"; empty for a comment without a body.
[[nodiscard]] std::string comment_plain_text(const std::optional<dml::TextBody>& body);

}  // namespace quarn::core
