#pragma once
// A SmartArt layout definition (`dgm:layoutDef`) read into the forms the
// drawing engine works on: its family by `uniqueId`, the flat projections of
// algorithms, constraints and rules, and the instruction tree of its root
// layout node. Only elements of the diagram namespace count; the readers
// re-read each raw child with its parent's scope and stop at depth 64.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/diagram_data.hh"

namespace quarn::pml {

// Nesting the readers follow before refusing a definition.
inline constexpr unsigned kMaxLayoutDepth = 64;

struct SmartArtLayoutFamily {
  enum class Kind : std::uint8_t { List1, Hierarchy1, Cycle1, CircleRelationship, Matrix1, Pyramid1, Other };
  Kind kind = Kind::Other;
  std::string other;  // Other: the uniqueId, or "unknown" without one
  bool operator==(const SmartArtLayoutFamily&) const = default;
};
[[nodiscard]] SmartArtLayoutFamily layout_urn_family(const std::optional<std::string>& unique_id);
[[nodiscard]] std::string layout_family_name(const SmartArtLayoutFamily& family);

enum class DiagramRenderInstructionKind : std::uint8_t {
  LayoutNode, Algorithm, Parameter, ConstraintList, Constraint, RuleList, Rule, ForEach, Choose,
  Condition, Else, Shape, PresentationOf, VariableList, Variable, AdjustmentList, Adjustment,
  Unsupported,
};

struct DiagramRenderInstruction {
  DiagramRenderInstructionKind kind = DiagramRenderInstructionKind::Unsupported;
  std::string held_name;  // Variable and Unsupported: the element's local name
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<DiagramRenderInstruction> children;
  bool operator==(const DiagramRenderInstruction&) const = default;
};
// "layoutNode", ..., "variable:<name>", "unsupported:<name>".
[[nodiscard]] std::string instruction_kind_text(const DiagramRenderInstruction& instruction);
// The name in paths and messages: "variable" and "unsupported" for those two.
[[nodiscard]] std::string_view instruction_name(DiagramRenderInstructionKind kind);

struct LayoutProjection {
  std::vector<std::string> algorithm_types;
  std::vector<std::string> constraint_types;
};

struct RenderAlgorithm {
  std::string type;
  std::vector<std::pair<std::string, std::string>> parameters;
};

struct RenderProjection {
  std::optional<DiagramRenderInstruction> root;
  std::vector<RenderAlgorithm> algorithms;
  std::vector<std::vector<std::pair<std::string, std::string>>> constraints;
  std::vector<std::vector<std::pair<std::string, std::string>>> rules;
};

// A whole layout definition, read in the loader's order.
struct LayoutDefinition {
  std::optional<std::string> unique_id;
  std::optional<std::string> title;
  std::vector<std::string> categories;
  LayoutProjection layout;
  RenderProjection render;
  SmartArtLayoutFamily family;
};

// Attributes without `xmlns` and without any name holding ":".
[[nodiscard]] Result<std::vector<std::pair<std::string, std::string>>> unprefixed_attributes(
    std::string_view start_tag);
[[nodiscard]] Result<std::vector<std::string_view>> select_diagram_children(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, std::string_view ns,
    std::string_view local);
[[nodiscard]] Result<std::optional<std::string>> read_child_attribute(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, std::string_view ns,
    std::string_view child, std::string_view attribute);
// The `type` of every diagram `item` of every diagram `list` child.
[[nodiscard]] Result<std::vector<std::string>> read_list_item_types(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, std::string_view list,
    std::string_view item);
[[nodiscard]] Result<void> read_layout_projection(std::string_view raw, const NamespaceScope& scope,
                                                  LayoutProjection& out, unsigned depth);
[[nodiscard]] Result<void> read_render_projection(std::string_view raw, const NamespaceScope& scope,
                                                  RenderProjection& out, unsigned depth);
[[nodiscard]] Result<DiagramRenderInstruction> read_instruction_tree(
    std::string_view raw, const NamespaceScope& scope,
    std::optional<DiagramRenderInstructionKind> parent, unsigned depth);
[[nodiscard]] Result<LayoutDefinition> read_layout_definition(std::string_view bytes);

}  // namespace quarn::pml
