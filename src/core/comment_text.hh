// The text of a modern comment or reply: a DrawingML text body in the
// comment model's namespace, built from plain text and read back as it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"

namespace quarn::core {

// Lines become paragraphs, U+000B line breaks; written as "p188:txBody"
// with its own declarations, so it reads wherever a comment part puts it.
[[nodiscard]] Result<std::string> comment_text_body_xml(std::string_view text);

// Paragraphs joined by "\n"; empty for a comment without a body. A body
// that does not read gives MalformedPart naming `part_name`.
[[nodiscard]] Result<std::string> comment_plain_text(const std::optional<std::string>& body_xml,
                                                     std::string_view part_name);

}  // namespace quarn::core
