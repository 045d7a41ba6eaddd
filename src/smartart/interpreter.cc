/*
 * Walks an instruction tree depth first and returns the first refusal, or nothing when every
 * instruction passes. Layout nodes are checked here against per-family tables of names and style
 * labels; the other kinds with a check go to functions that receive an InstructionSite. The walk
 * passes two things down: the owner in force and a path that locates each child. The tables are
 * the only state that outlives a call, and they are constant once built.
 */
#include "smartart/interpreter.hh"

#include <array>

#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;
using F = pml::SmartArtLayoutFamily::Kind;
using Names = std::vector<std::string>;

Names interpreter_join(std::initializer_list<Names> parts) {
  Names out;
  for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The name and styleLbl values a family's layout nodes may carry. Each list is searched on its
// own, so a listed name passes with any listed style.
struct NodeVocabulary {
  Names names, styles;
};

// A family with empty lists refuses a layout node that has a name or styleLbl at all; a node with
// neither still passes.
NodeVocabulary build_node_vocabulary(F family) {
  switch (family) {
    case F::List1:
      return {{"linear", "childText", "parentLin", "parentText", "negativeSpace", "parentLeftMargin",
               "spaceBetweenRectangles"},
              {"node1", "conFgAcc1"}};
    case F::Hierarchy1:
      return {interpreter_join({{"text", "text2", "text3", "text4", "composite", "composite2", "composite3", "composite4"},
                    numbered_names("hierRoot", 1, 4), numbered_names("hierChild", 1, 5),
                    {"background", "background2", "background3", "background4"}}),
              {"node0", "fgAcc0", "fgAcc2", "fgAcc3", "fgAcc4"}};
    case F::CircleRelationship:
      return {interpreter_join({{"Parent"}, numbered_names("Child", 1, 5), numbered_names("Accent", 1, 13),
                    {"Accent15", "Accent16"}, numbered_names("AccentHold", 1, 3)}),
              {"node0", "node1"}};
    case F::Matrix1:
      return {interpreter_join({{"matrix", "diagram", "centerTile"}, numbered_names("tile", 1, 4),
                    {"tile1text", "tile2text", "tile3text", "tile4text"}}),
              {"node1", "fgShp"}};
    case F::Pyramid1: return {{"level", "levelTx", "acctTx", "acctBkgd"}, {"revTx", "alignAcc1"}};
    case F::Cycle1:
    case F::Other: return {};
  }
  return {};
}

// Built once per family: every layout node of a definition asks.
const NodeVocabulary& node_vocabulary(F family) {
  // kOrder and kTables are parallel: the position found in one indexes the other, so a new family
  // needs an entry at the same place in both.
  static constexpr F kOrder[] = {F::List1, F::Hierarchy1, F::Cycle1, F::CircleRelationship, F::Matrix1, F::Pyramid1, F::Other};
  static const NodeVocabulary kTables[] = {
      build_node_vocabulary(F::List1),    build_node_vocabulary(F::Hierarchy1), build_node_vocabulary(F::Cycle1),
      build_node_vocabulary(F::CircleRelationship), build_node_vocabulary(F::Matrix1), build_node_vocabulary(F::Pyramid1),
      build_node_vocabulary(F::Other)};
  for (size_t i = 0; i < std::size(kOrder); ++i)
    if (kOrder[i] == family) return kTables[i];
  // A family absent from kOrder gets the last table, which is why Other has to stay at the end.
  return kTables[std::size(kOrder) - 1];
}

}  // namespace

// An absent attribute is never a reason to refuse; only a value that is present can fail.
Refusal check_layout_node(const pml::SmartArtLayoutFamily& family, const DiagramRenderInstruction& node) {
  const auto name = lookup_pair_value(node.attributes, "name");
  const auto style = lookup_pair_value(node.attributes, "styleLbl");
  const auto move_with = lookup_pair_value(node.attributes, "moveWith");
  const NodeVocabulary& vocabulary = node_vocabulary(family.kind);
  const bool name_ok = !name || name_in(*name, vocabulary.names);
  const bool style_ok = !style || name_in(*style, vocabulary.styles);
  bool passes = name_ok && style_ok;
  // moveWith narrows the result further. For example, moveWith "text2" passes in Hierarchy1 but is
  // refused in List1, even if the name and style are both listed there.
  if (move_with) {
    passes = passes && family.kind == F::Hierarchy1 &&
             (*move_with == "text" || *move_with == "text2" || *move_with == "text3" || *move_with == "text4");
  }
  if (passes) return std::nullopt;
  // All three values are reported, including those that passed; an absent one reads None.
  return "unsupported SmartArt `" + pml::layout_family_name(family) + "` layout-node ownership name=" +
         debug_optional(name) + " style=" + debug_optional(style) + " moveWith=" + debug_optional(move_with);
}

Refusal interpret_layout_definition(const pml::SmartArtLayoutFamily& family, const DiagramRenderInstruction& instruction,
                                    uint64_t node_count, const std::optional<std::string>& owner,
                                    std::string_view path) {
  // Worked out before the checks and the recursion, so a layout node's own owner already applies
  // to itself and then to its descendants.
  const std::optional<std::string> own = instruction_owner(instruction, owner);
  const InstructionSite site{family, instruction, node_count, own, path};
  Refusal refusal;
  switch (instruction.kind) {
    case K::LayoutNode: refusal = check_layout_node(family, instruction); break;
    case K::Algorithm: refusal = check_algorithm(site); break;
    case K::Constraint: refusal = check_constraint(site); break;
    case K::Rule: refusal = check_rule(site); break;
    case K::ForEach: refusal = check_iteration(site); break;
    case K::Condition: refusal = check_condition(site); break;
    case K::Shape: refusal = check_shape(site); break;
    case K::PresentationOf: refusal = check_mapping(site); break;
    case K::Variable: refusal = check_variable(site); break;
    case K::Adjustment: refusal = check_adjustment(site); break;
    // These kinds raise no refusal themselves, but their children are still walked below.
    case K::Parameter:
    case K::ConstraintList:
    case K::RuleList:
    case K::Choose:
    case K::Else:
    case K::VariableList:
    case K::AdjustmentList:
    case K::Unsupported: break;
  }
  // A refused parent ends the walk before its children, so the outermost problem is the one
  // reported.
  if (refusal) return refusal;
  // Each kind has its own name, so counting kinds counts names.
  std::array<size_t, size_t(K::Unsupported) + 1> seen{};
  for (const DiagramRenderInstruction& child : instruction.children) {
    const std::string_view name = pml::instruction_name(child.kind);
    // The index counts earlier siblings of the same kind, from zero: children of kinds A, B, A
    // under path P become P/A[0], P/B[0], P/A[1]. The array is sized by Unsupported, so that must
    // remain the highest enumerator.
    const std::string child_path = child_instruction_path(path, name, seen[size_t(child.kind)]++);
    if (auto e = interpret_layout_definition(family, child, node_count, own, child_path)) return e;
  }
  return std::nullopt;
}

}  // namespace quarn::smartart
