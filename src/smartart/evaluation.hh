#pragma once
// One bounded run over a layout definition's instruction tree, proving it
// ends within fixed work and counting what it would produce, and the readers
// through which the family layouts take their numbers from the same tree.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pml/layout_definition.hh"
#include "smartart/acceptance.hh"
#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

inline constexpr uint64_t kMaxEvaluationDepth = 64;
inline constexpr uint64_t kMaxWorkSteps = 65536;
inline constexpr uint64_t kMaxIterations = 1024;

using VariableMap = std::unordered_map<std::string, std::string>;

// Layout nodes, generated shapes, presentation mappings, algorithms,
// constraints, rules, conditions.
struct SmartArtEvaluationCounts {
  std::array<uint64_t, 7> counters{};
  bool operator==(const SmartArtEvaluationCounts&) const = default;
};
inline constexpr std::array<std::string_view, 7> kCounterNames{
    "layout-node", "generated-shape", "presentation-mapping", "algorithm", "constraint", "rule", "condition"};

[[nodiscard]] Refusal collect_variables(const pml::DiagramRenderInstruction& instruction, VariableMap& variables,
                                        uint64_t depth, uint64_t& work);
[[nodiscard]] Refusal evaluate_instruction(const pml::DiagramRenderInstruction& instruction, uint64_t node_count,
                                           const VariableMap& variables, uint64_t depth,
                                           SmartArtEvaluationCounts& counts, uint64_t& work);
[[nodiscard]] std::expected<bool, std::string> evaluate_condition(const AttributeList& attributes,
                                                                  uint64_t node_count, const VariableMap& variables);

// The readers; conditions are taken with three nodes.
[[nodiscard]] std::expected<double, std::string> select_program_value(const pml::DiagramRenderInstruction& root,
                                                                      std::string_view type,
                                                                      std::string_view for_name,
                                                                      std::string_view attribute);
[[nodiscard]] std::expected<double, std::string> program_constraint_factor(
    const pml::DiagramRenderInstruction& root, std::string_view type, std::string_view for_name);
[[nodiscard]] std::expected<double, std::string> program_global_value(const pml::DiagramRenderInstruction& root);
[[nodiscard]] Refusal collect_aspect_ratio_parameters(const pml::DiagramRenderInstruction& root,
                                                      const VariableMap& variables, std::vector<double>& out);

}  // namespace quarn::smartart
