// Whether caller XML offered as a replacement is one complete, qualified
// element of the expected kind whose modelled containers keep the schema's
// child order and multiplicity. Runs before any model reader sees the text:
// a document type declaration is refused first, nothing expands entities,
// and the nesting is followed with an explicit stack.
#pragma once

#include <string_view>

#include "core/error.hh"

namespace quarn::core {

// Success, or InvalidShapeMutation "replace XML" with the first reason
// found ("DTD is forbidden", "expected one complete qualified owner root",
// "modeled XML child order or multiplicity is invalid", ...).
[[nodiscard]] Result<void> parse_replacement_xml(std::string_view xml,
                                                 std::string_view expected_namespace,
                                                 std::string_view expected_local);

// Nested modelled groups and alternate contents a replacement may hold,
// its root included.
inline constexpr uint32_t kMaxReplacementNesting = 32;

}  // namespace quarn::core
