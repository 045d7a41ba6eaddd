#pragma once
// Small operations on a layout instruction's attribute list that the
// vocabulary checks and the evaluation share, the layout owner of an
// instruction, and the debug forms that their messages embed.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/layout_definition.hh"

namespace quarn::smartart {

using AttributeList = std::vector<std::pair<std::string, std::string>>;
using OptionalText = std::optional<std::string_view>;

// The value of the first pair of that name, byte for byte.
[[nodiscard]] OptionalText lookup_pair_value(std::span<const std::pair<std::string, std::string>> pairs,
                                             std::string_view name);
// Every attribute name, sorted in byte order, joined with ",".
[[nodiscard]] std::string attribute_field_set(const AttributeList& attributes);
// Absent, or a finite decimal number; else "is not numeric" / "is not finite".
[[nodiscard]] std::optional<std::string> check_numeric_attribute(const AttributeList& attributes,
                                                                 std::string_view name);
// Absent, or equal to one of `allowed`.
[[nodiscard]] bool attribute_value_in(const AttributeList& attributes, std::string_view name,
                                      std::initializer_list<std::string_view> allowed);
// How many times a forEach with these attributes runs over `node_count` nodes.
[[nodiscard]] std::expected<uint64_t, std::string> iteration_axis_nodes(const AttributeList& attributes,
                                                                        uint64_t node_count);

// A decimal floating-point number: optional sign, digits with an optional
// fraction and exponent, or inf, infinity or nan in any case. Nothing else.
[[nodiscard]] std::optional<double> parse_decimal_number(std::string_view text);

// The owner a layout node gives itself and its descendants; other kinds
// inherit `inherited`.
[[nodiscard]] std::optional<std::string> instruction_owner(const pml::DiagramRenderInstruction& instruction,
                                                           const std::optional<std::string>& inherited);
// "#none" where an instruction stands outside every layout node.
[[nodiscard]] std::string owner_text(const std::optional<std::string>& owner);
// "{parent}/{name}[{index}]".
[[nodiscard]] std::string child_instruction_path(std::string_view parent, std::string_view name, size_t index);

// Debug forms: "text" with escapes, None / Some("text"), (a, b, ...),
// [("name", "value"), ...] and the whole instruction.
[[nodiscard]] std::string debug_text(std::string_view text);
[[nodiscard]] std::string debug_optional(OptionalText text);
[[nodiscard]] std::string debug_tuple(std::span<const OptionalText> members);
[[nodiscard]] std::string debug_pairs(std::span<const std::pair<std::string, std::string>> pairs);
[[nodiscard]] std::string debug_instruction(const pml::DiagramRenderInstruction& instruction);

}  // namespace quarn::smartart
