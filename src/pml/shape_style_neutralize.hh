#pragma once
// Carrying a shape style into another part: every element declares the
// namespaces it uses, the style-matrix indices are kept or cleared, and
// whatever cannot be carried faithfully is refused.

#include <string>
#include <string_view>
#include <vector>

#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

[[nodiscard]] Result<ShapeStyle> neutralize_source_styles(const ShapeStyle& style, bool clear_indices);

// The attributes of the first element of `xml` other than namespace
// declarations, each as written from its name through its closing quote.
[[nodiscard]] Result<std::vector<std::string>> style_root_metadata(std::string_view xml);

}  // namespace quarn::pml
