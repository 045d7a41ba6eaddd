// Rules shared by the readers and writers of runs, fields and run text:
// the field id form and the white space that makes a run text's edges
// significant.
#pragma once

#include <string_view>

namespace quarn::dml {

// "{" 8-4-4-4-12 hexadecimal digits (either case) "}", 38 characters.
[[nodiscard]] bool is_field_id(std::string_view id);
// The Unicode White_Space property.
[[nodiscard]] bool is_unicode_white_space(char32_t c);
// Whether the first or last character of a UTF-8 text is white space.
[[nodiscard]] bool has_edge_white_space(std::string_view text);

}  // namespace quarn::dml
