// Copies of one element that stand alone: cut out of a part and spliced
// into another, the copy keeps the namespace declarations and the
// markup-compatibility attributes it inherited, so it means the same
// wherever it lands. What cannot be carried faithfully is refused; nothing
// is approximated. Every refusal is InvalidShapeMutation "apply theme".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hh"

namespace quarn::core {

// The element of `xml` that starts at `start` and ends at `end`, with the
// inherited compatibility attributes and every namespace in scope declared
// on its start tag; its content is copied unchanged.
[[nodiscard]] Result<std::string> apply_compatibility_policy(std::string_view xml, uint64_t start,
                                                             uint64_t end);

// The stand-alone copies of a theme's a:clrScheme, a:fontScheme and
// a:fmtScheme, in that order.
[[nodiscard]] Result<std::array<std::string, 3>> extract_theme_schemes(std::string_view xml);

[[nodiscard]] PresentationError inherited_compat_qname_error();

}  // namespace quarn::core
