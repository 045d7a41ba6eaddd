#pragma once
// The elements whose meaning the theme-value rewrites of imported XML know.
// A rewrite descends only through these; everything below any other element
// (extension lists, compatibility wrappers, foreign namespaces) is left as
// written.

#include <string_view>

namespace quarn::core {

// True for a DrawingML or PresentationML main-namespace element of the
// fixed set; the URI must match in full, the name case-sensitively.
[[nodiscard]] bool is_recognised_element(std::string_view namespace_uri, std::string_view local_name);

}  // namespace quarn::core
