#pragma once
// The semantic gate of the engine: a layout definition's instruction tree is
// walked in document order and every instruction held against its family's
// vocabulary; the first one outside it is the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pml/layout_definition.hh"
#include "smartart/acceptance.hh"

namespace quarn::smartart {

// Nothing when the whole subtree is accepted.
[[nodiscard]] Refusal interpret_layout_definition(const pml::SmartArtLayoutFamily& family,
                                                  const pml::DiagramRenderInstruction& instruction,
                                                  uint64_t node_count, const std::optional<std::string>& owner,
                                                  std::string_view path);

// The layout node check on its own: name, style label and moveWith.
[[nodiscard]] Refusal check_layout_node(const pml::SmartArtLayoutFamily& family,
                                        const pml::DiagramRenderInstruction& node);

}  // namespace quarn::smartart
