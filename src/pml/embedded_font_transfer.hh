#pragma once
// Moving embedded-font XML between namespace contexts without renaming:
// what every name resolves to, and moving an entry by declaring on its root
// exactly the bindings the target lacks. A move that would still change the
// namespace of any name is refused.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/embedded_font_entry.hh"

namespace quarn::pml {

// Every element and non-declaration attribute in document order with the
// namespace its name resolves to (none for unprefixed attributes and
// unbound prefixes).
using NamespaceUsage = std::vector<std::pair<std::string, std::optional<std::string>>>;
[[nodiscard]] Result<NamespaceUsage> collect_namespace_usage(std::string_view fragment,
                                                             const NamespaceScope& parent);

// For every element in document order, the complete bindings in scope at
// it (the pair of two empty texts standing for no default namespace),
// sorted.
using ElementBindings = std::vector<NamespaceBindings>;
[[nodiscard]] Result<ElementBindings> collect_element_bindings(std::string_view fragment,
                                                               const NamespaceScope& parent);

// The fragment with every namespace declaration removed from its first tag.
[[nodiscard]] Result<std::string> strip_root_namespace_declarations(std::string_view fragment);

// The entry as it reads under `target`, with the declarations it needs.
[[nodiscard]] Result<EmbeddedFontEntry> transfer_embedded_font_entry(EmbeddedFontEntry entry,
                                                                     const NamespaceScope& target);

}  // namespace quarn::pml
