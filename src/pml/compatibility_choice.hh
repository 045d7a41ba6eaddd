#pragma once
// Shape-tree alternate contents whose mc:Choice requires a14, the 2010
// drawing extensions, as converters write slides holding equations: often
// with no mc:Fallback at all. Such a choice holds ordinary shapes plus a14
// markup (the equation, a14:m) that no reader models: the shapes are taken,
// and drawing and export leave that markup out and say so.

#include <string>
#include <string_view>
#include <vector>

#include "xml/namespace_scope.hh"

namespace quarn::pml {

inline constexpr std::string_view kDrawing2010Ns = "http://schemas.microsoft.com/office/drawing/2010/main";

// True when the choice's Requires lists one or more prefixes and each is
// bound, in `scope` (the choice's own), to the drawing 2010 namespace.
// `choice` is the whole mc:Choice element.
[[nodiscard]] bool choice_requires_only_a14(std::string_view choice, const xml::NamespaceScope& scope);

// The drawing 2010 elements of `choice` (a whole mc:Choice, read in
// `parent`, the scope it stands in) that stand outside extension lists,
// each as "a14:" and its local name, once, in document order; what they
// hold is not searched. Nothing when the bytes do not read.
[[nodiscard]] std::vector<std::string> unmodelled_a14_elements(std::string_view choice,
                                                               const xml::NamespaceScope& parent);

// "unsupported a14:m content of a compatibility choice omitted": what
// rendering and export say of each such element they leave out.
[[nodiscard]] std::string omitted_choice_markup_text(std::string_view element);

}  // namespace quarn::pml
