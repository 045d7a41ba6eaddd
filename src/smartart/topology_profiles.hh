#pragma once
// The exact structure each built-in family's layout definition must have:
// where each kind of instruction may stand, which children it may have in
// which order, and the profile of every layout node (name, owner, ordered
// child kinds, owned constraints, rules, variables and adjustments).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pml/layout_definition.hh"

namespace quarn::smartart {

// Constraints, rules, variables, adjustments below one layout node, nested
// layout nodes excluded.
using OwnedSemanticCounts = std::array<uint16_t, 4>;

[[nodiscard]] std::string child_kind_signature(const std::vector<pml::DiagramRenderInstruction>& children);
[[nodiscard]] std::expected<OwnedSemanticCounts, std::string> count_owned_semantics(
    const pml::DiagramRenderInstruction& node);
// "[a, b, c, d]".
[[nodiscard]] std::string format_counts(const OwnedSemanticCounts& counts);

// Pre-order walk; the first broken rule is the message. `matched` collects
// the profile keys ("owner\0name") of the layout nodes accepted.
[[nodiscard]] std::optional<std::string> check_topology_profiles(
    const pml::SmartArtLayoutFamily& family, const pml::DiagramRenderInstruction& instruction,
    const pml::DiagramRenderInstruction* parent, const std::string& owner, const std::string& path,
    std::set<std::string>& matched);

// The walk from the root, then every row of the family's table met once.
[[nodiscard]] std::optional<std::string> select_topology_family(const pml::SmartArtLayoutFamily& family,
                                                                const pml::DiagramRenderInstruction& root);

}  // namespace quarn::smartart
