#pragma once
// Whether one layout instruction says what the family's own layout
// definition says at that place. Each check looks at the instruction alone
// (never its children) and answers nothing when it is accepted, else the
// message naming the first thing that is not.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/layout_definition.hh"

namespace quarn::smartart {

using Refusal = std::optional<std::string>;
using ParameterList = std::vector<std::pair<std::string, std::string>>;

struct InstructionSite {
  const pml::SmartArtLayoutFamily& family;
  const pml::DiagramRenderInstruction& instruction;
  uint64_t node_count = 0;
  const std::optional<std::string>& owner;
  std::string_view path;
};

// Algorithms and their parameters.
[[nodiscard]] std::expected<ParameterList, std::string> read_algorithm_parameters(
    const pml::DiagramRenderInstruction& algorithm);
[[nodiscard]] bool accepts_algorithm_parameters(const pml::SmartArtLayoutFamily& family, std::string_view type,
                                                const ParameterList& parameters);
[[nodiscard]] bool accepts_algorithm_owner(const pml::SmartArtLayoutFamily& family, std::string_view owner,
                                           std::string_view path, std::string_view type);
[[nodiscard]] Refusal check_algorithm(const InstructionSite& site);

// Constraints and rules.
[[nodiscard]] Refusal check_constraint(const InstructionSite& site);
[[nodiscard]] Refusal check_rule(const InstructionSite& site);

// Iterations, conditions, shapes, mappings, variables and adjustments.
[[nodiscard]] Refusal check_iteration(const InstructionSite& site);
[[nodiscard]] Refusal check_condition(const InstructionSite& site);
[[nodiscard]] Refusal check_shape(const InstructionSite& site);
[[nodiscard]] Refusal check_mapping(const InstructionSite& site);
[[nodiscard]] Refusal check_variable(const InstructionSite& site);
[[nodiscard]] Refusal check_adjustment(const InstructionSite& site);

// Names a family table lists as "A1 to A5": the base with each number.
[[nodiscard]] std::vector<std::string> numbered_names(std::string_view base, int first, int last);
[[nodiscard]] bool name_in(std::string_view name, const std::vector<std::string>& names);
[[nodiscard]] bool name_in(std::string_view name, std::initializer_list<std::string_view> names);
// Whether `name` is one of numbered_names(base, first, last), built nowhere.
[[nodiscard]] bool numbered_name_in(std::string_view name, std::string_view base, int first, int last);

}  // namespace quarn::smartart
