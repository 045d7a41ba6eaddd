/*
 * Interprets a layout's instruction tree in two ways: a bounded run that tallies what the tree
 * would produce for a given number of nodes, and lookups that pull single numbers or aspect ratios
 * out of it. Variables are gathered first, because the conditions that choose between branches
 * read them. The run and the variable pass share a work counter by reference, so repeated
 * iteration cannot grow without limit. Selected lookups and the aspect ratio collection follow
 * only the branch a choose takes at three nodes, while the factor lookups walk every branch. Each
 * failure comes back as a message and stops the walk where it occurred.
 */
#include "smartart/evaluation.hh"

#include <charconv>
#include <cmath>
#include <limits>

#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;

// Serves as the ceiling for the work counter and the tallies: a counter that has reached it is
// refused instead of wrapping round to zero.
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

// Charges one step before the caller does its work. The test uses the count before the increment,
// so exactly kMaxWorkSteps steps pass: with a bound of 3, calls that find 0, 1 and 2 succeed and
// the call that finds 3 is refused. `stage` only names the phase in the message.
Refusal take_work_step(uint64_t& work, std::string_view stage) {
  if (work == kNone) return "SmartArt interpreter work counter overflow";
  const uint64_t before = work++;
  if (before >= kMaxWorkSteps) {
    return "SmartArt interpreter " + std::string(stage) + " exceeds total work bound " + std::to_string(kMaxWorkSteps);
  }
  return std::nullopt;
}

// The values index both counts.counters and kCounterNames, so the order here must stay in step
// with both.
enum Counter : size_t { kLayoutNode, kShape, kMapping, kAlgorithm, kConstraint, kRule, kCondition };

// Adds one to a tally, or refuses and leaves the value as it was when it can go no higher.
Refusal raise(SmartArtEvaluationCounts& counts, Counter counter) {
  uint64_t& value = counts.counters[counter];
  if (value == kNone) return "SmartArt " + std::string(kCounterNames[counter]) + " counter overflow";
  ++value;
  return std::nullopt;
}

// Shared by constraints and rules. The text INF is accepted only for `val` and only in that exact
// spelling; `fact` gets no such exception and is checked first.
Refusal check_constraint_numbers(const AttributeList& attributes) {
  if (auto e = check_numeric_attribute(attributes, "fact")) return e;
  const auto val = lookup_pair_value(attributes, "val");
  if (val && *val == "INF") return std::nullopt;
  return check_numeric_attribute(attributes, "val");
}

// The comparison is exact and case-sensitive. A type outside this list makes the counting run
// refuse the whole program.
bool is_algorithm_type(std::string_view type) {
  for (std::string_view known : {"sp", "tx", "lin", "conn", "pyra", "cycle", "hierRoot", "composite", "hierChild"}) {
    if (type == known) return true;
  }
  return false;
}

// Passes `depth` on unchanged, so the caller must already have added one for the level below. The
// first refusal ends the loop and the remaining siblings are not visited.
Refusal evaluate_children(const DiagramRenderInstruction& instruction, uint64_t node_count, const VariableMap& variables,
                          uint64_t depth, SmartArtEvaluationCounts& counts, uint64_t& work) {
  for (const DiagramRenderInstruction& child : instruction.children) {
    if (auto e = evaluate_instruction(child, node_count, variables, depth, counts, work)) return e;
  }
  return std::nullopt;
}

// Accepts one optional sign followed by decimal digits and nothing else. Empty text, a lone sign,
// a second sign, spaces and values outside the signed 64-bit range all give nothing.
std::optional<int64_t> parse_signed(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // The sign is taken off by hand because std::from_chars does not accept a leading plus: "+5" is
  // read as "5", while "-5" gets its minus back below.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read with the sign so that the most negative value stays in range.
  std::string signed_text = negative ? "-" + std::string(digits) : std::string(digits);
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || ptr != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

// An empty `for_name` asks for a constraint that has no forName attribute at all, so one that
// names a target never answers a global query. Otherwise the name must be present and equal.
bool constraint_matches(const DiagramRenderInstruction& instruction, std::string_view type, std::string_view for_name) {
  if (instruction.kind != K::Constraint) return false;
  const auto own_type = lookup_pair_value(instruction.attributes, "type");
  if (!own_type || *own_type != type) return false;
  const auto own_name = lookup_pair_value(instruction.attributes, "forName");
  return for_name.empty() ? !own_name : (own_name && *own_name == for_name);
}

std::string evaluation_quoted(std::string_view s) { return xml::backquoted(s); }

// The branch a choose takes when read with three nodes, or none.
std::expected<const DiagramRenderInstruction*, std::string> taken_branch(const DiagramRenderInstruction& choose,
                                                                         const VariableMap& variables) {
  // Order decides: the first condition that holds wins, and an else ends the search, so children
  // placed after it are not even checked.
  for (const DiagramRenderInstruction& child : choose.children) {
    if (child.kind == K::Condition) {
      // The count is fixed at three whatever the diagram holds. A condition on `cnt` over `ch`
      // with `gte` 3 holds here, while one with `gte` 4 fails, so the branch can differ from the
      // one evaluate_instruction takes for the real count.
      auto holds = evaluate_condition(child.attributes, 3, variables);
      if (!holds) return std::unexpected(std::move(holds.error()));
      if (*holds) return &child;
    } else if (child.kind == K::Else) {
      return &child;
    } else {
      return std::unexpected("SmartArt choose contains a non-branch child");
    }
  }
  // No matching branch is not an error here: callers treat null as an empty subtree, whereas
  // evaluate_instruction refuses a choose that has no match.
  return nullptr;
}

// Pre-order search for a selected constraint value; nothing when not here.
std::expected<std::optional<double>, std::string> search_selected(const DiagramRenderInstruction& instruction,
                                                                  std::string_view type, std::string_view for_name,
                                                                  std::string_view attribute,
                                                                  const VariableMap& variables) {
  // Stops at the first child that gives either an error or a value. The test is on the optional,
  // not on the number, so a found 0 also ends the search.
  const auto search_children = [&](const DiagramRenderInstruction& parent)
      -> std::expected<std::optional<double>, std::string> {
    for (const DiagramRenderInstruction& child : parent.children) {
      auto found = search_selected(child, type, for_name, attribute, variables);
      if (!found || *found) return found;
    }
    return std::optional<double>{};
  };
  // Only the taken branch is searched, so a constraint in another branch stays invisible even if
  // it is the only match.
  if (instruction.kind == K::Choose) {
    auto branch = taken_branch(instruction, variables);
    if (!branch) return std::unexpected(std::move(branch.error()));
    if (*branch == nullptr) return std::optional<double>{};
    return search_children(**branch);
  }
  if (constraint_matches(instruction, type, for_name)) {
    // A match that lacks the wanted attribute does not end the search; it falls through to its
    // children and then to later siblings.
    if (const auto value = lookup_pair_value(instruction.attributes, attribute)) {
      const auto number = parse_decimal_number(*value);
      if (!number) return std::unexpected("SmartArt constraint " + evaluation_quoted(type) + " for " + evaluation_quoted(for_name) + " is invalid");
      if (!std::isfinite(*number))
        return std::unexpected("SmartArt constraint " + evaluation_quoted(type) + " for " + evaluation_quoted(for_name) + " is not finite");
      return std::optional<double>(*number);
    }
  }
  return search_children(instruction);
}

// Visits every instruction in pre-order, every branch included, without
// recursion; `visit` answers a value to stop with, or nothing to go on.
template <class Visit>
auto walk_all(const DiagramRenderInstruction& root, Visit visit) -> decltype(visit(root)) {
  // The stack holds pointers into the tree, so `visit` must not change any list of children during
  // the walk.
  std::vector<const DiagramRenderInstruction*> stack{&root};
  while (!stack.empty()) {
    const DiagramRenderInstruction* at = stack.back();
    stack.pop_back();
    auto answer = visit(*at);
    // Stops on an error as well as on a value; only a successful but empty answer lets the walk go
    // on.
    if (!answer || *answer) return answer;
    // Children are pushed last to first so that they pop in document order. For children A and B,
    // B goes on first, then A; A is popped next and its whole subtree is visited before B.
    for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) stack.push_back(&*it);
  }
  return decltype(visit(root)){};
}

// Appends every `ar` parameter in pre-order, repeats included, so `out` may receive several values
// or none. Values appended before a refusal stay in `out`.
Refusal collect_ar(const DiagramRenderInstruction& instruction, const VariableMap& variables, std::vector<double>& out) {
  if (instruction.kind == K::Choose) {
    auto branch = taken_branch(instruction, variables);
    if (!branch) return std::move(branch.error());
    if (*branch == nullptr) return std::nullopt;
    // The children of the branch are walked directly; those of the branches not taken add nothing.
    for (const auto& child : (*branch)->children) {
      if (auto e = collect_ar(child, variables, out)) return e;
    }
    return std::nullopt;
  }
  if (instruction.kind == K::Parameter) {
    const auto type = lookup_pair_value(instruction.attributes, "type");
    const auto value = lookup_pair_value(instruction.attributes, "val");
    if (type && *type == "ar" && value) {
      const auto number = parse_decimal_number(*value);
      if (!number) return "SmartArt parameter `ar` is invalid";
      out.push_back(*number);
    }
  }
  for (const auto& child : instruction.children) {
    if (auto e = collect_ar(child, variables, out)) return e;
  }
  return std::nullopt;
}

}  // namespace

// Descends into every child, including branches a choose would not take, because it runs before
// any condition can be evaluated. An instruction exactly at kMaxEvaluationDepth is still accepted;
// one level deeper is refused.
Refusal collect_variables(const DiagramRenderInstruction& instruction, VariableMap& variables, uint64_t depth,
                          uint64_t& work) {
  if (depth > kMaxEvaluationDepth)
    return "SmartArt variable collection exceeds depth bound " + std::to_string(kMaxEvaluationDepth);
  if (auto e = take_work_step(work, "variable collection")) return e;
  if (instruction.kind == K::Variable) {
    // A later variable of the same name replaces the earlier one in pre-order, and a variable
    // without `val` leaves the map as it is.
    if (const auto value = lookup_pair_value(instruction.attributes, "val"))
      variables.insert_or_assign(instruction.held_name, std::string(*value));
  }
  for (const DiagramRenderInstruction& child : instruction.children) {
    if (auto e = collect_variables(child, variables, depth + 1, work)) return e;
  }
  return std::nullopt;
}

// Needs `variables` already filled by collect_variables. Each visit is checked for depth and
// charged one work step before anything is counted, and a refusal leaves in `counts` whatever was
// tallied up to then.
Refusal evaluate_instruction(const DiagramRenderInstruction& instruction, uint64_t node_count,
                             const VariableMap& variables, uint64_t depth, SmartArtEvaluationCounts& counts,
                             uint64_t& work) {
  if (depth > kMaxEvaluationDepth) return "SmartArt evaluation exceeds depth bound " + std::to_string(kMaxEvaluationDepth);
  if (auto e = take_work_step(work, "instruction evaluation")) return e;
  const auto& attributes = instruction.attributes;
  switch (instruction.kind) {
    case K::LayoutNode:
      if (auto e = raise(counts, kLayoutNode)) return e;
      break;
    case K::Algorithm: {
      const auto type = lookup_pair_value(attributes, "type");
      // The type is checked before the tally rises, so refused algorithms are never counted.
      if (!type) return "SmartArt algorithm has no type";
      if (!is_algorithm_type(*type)) return "unsupported SmartArt algorithm `" + std::string(*type) + "`";
      if (auto e = raise(counts, kAlgorithm)) return e;
      break;
    }
    case K::Constraint:
    case K::Rule:
      if (auto e = check_constraint_numbers(attributes)) return e;
      if (auto e = raise(counts, instruction.kind == K::Constraint ? kConstraint : kRule)) return e;
      break;
    case K::ForEach: {
      // With no passes the children are never visited, so nothing inside them is counted or
      // checked.
      const auto passes = iteration_axis_nodes(attributes, node_count);
      if (!passes) return passes.error();
      if (*passes > kMaxIterations) return "SmartArt iteration exceeds bound " + std::to_string(kMaxIterations);
      // Each pass evaluates the children again with the same `node_count`, so nested loops
      // multiply: three passes inside three passes raise the tally of a single shape nine times.
      // The pass bound covers one loop only; the shared work counter limits the product.
      for (uint64_t pass = 0; pass < *passes; ++pass) {
        if (auto e = evaluate_children(instruction, node_count, variables, depth + 1, counts, work)) return e;
      }
      return std::nullopt;
    }
    case K::Choose:
      for (const DiagramRenderInstruction& child : instruction.children) {
        if (child.kind == K::Condition) {
          // The choose handles its conditions itself, so each one tested is charged a step and
          // tallied here, the failing ones included. If the second of three holds, two are counted
          // and the third is never read.
          if (auto e = take_work_step(work, "condition evaluation")) return e;
          if (auto e = raise(counts, kCondition)) return e;
          const auto holds = evaluate_condition(child.attributes, node_count, variables);
          if (!holds) return holds.error();
          // Evaluates the branch's children, not the branch: passing the branch itself to
          // evaluate_instruction would hit the refusal for a branch outside choose.
          if (*holds) return evaluate_children(child, node_count, variables, depth + 1, counts, work);
        } else if (child.kind == K::Else) {
          return evaluate_children(child, node_count, variables, depth + 1, counts, work);
        } else {
          return "SmartArt choose contains a non-branch child";
        }
      }
      return "SmartArt choose has no matching branch";
    case K::Condition:
    case K::Else: return "SmartArt branch instruction occurs outside choose";
    case K::Shape:
      if (auto e = raise(counts, kShape)) return e;
      break;
    case K::PresentationOf:
      if (auto e = raise(counts, kMapping)) return e;
      break;
    case K::Unsupported: return "unsupported SmartArt instruction " + evaluation_quoted(instruction.held_name);
    // These kinds raise no tally themselves, but their children are still visited below, which is
    // how constraints inside a list get counted.
    case K::Parameter:
    case K::ConstraintList:
    case K::RuleList:
    case K::VariableList:
    case K::Variable:
    case K::AdjustmentList:
    case K::Adjustment: break;
  }
  return evaluate_children(instruction, node_count, variables, depth + 1, counts, work);
}

// Text conditions on `var` return early; every other function is reduced to one unsigned number
// that is then compared with `val`. A missing `op` means `equ`, and an unknown function, axis or
// operator is an error, not a false result.
std::expected<bool, std::string> evaluate_condition(const AttributeList& attributes, uint64_t node_count,
                                                    const VariableMap& variables) {
  const auto function = lookup_pair_value(attributes, "func");
  if (!function) return std::unexpected("SmartArt condition has no function");
  const std::string_view value = lookup_pair_value(attributes, "val").value_or("");
  const std::string_view op = lookup_pair_value(attributes, "op").value_or("equ");
  if (*function == "var") {
    const auto argument = lookup_pair_value(attributes, "arg");
    if (!argument) return std::unexpected("SmartArt variable condition has no argument");
    if (op != "equ") return std::unexpected("unsupported SmartArt string condition operator `" + std::string(op) + "`");
    // A variable that was never set is compared as empty text instead of being refused.
    const auto found = variables.find(std::string(*argument));
    const std::string_view current = found == variables.end() ? std::string_view() : std::string_view(found->second);
    return current == value;
  }
  uint64_t taken = 0;
  if (*function == "cnt") {
    const std::string_view axis = lookup_pair_value(attributes, "axis").value_or("ch");
    if (axis == "ch" || axis == "par ch") {
      taken = node_count;
    } else if (axis == "self") {
      taken = 1;
    } else if (axis == "ch ch") {
      // Zero is handled apart because the subtraction is unsigned and would wrap: 3 nodes give 2,
      // 0 nodes give 0.
      taken = node_count == 0 ? 0 : node_count - 1;
    } else {
      return std::unexpected("unsupported SmartArt count axis `" + std::string(axis) + "`");
    }
  } else if (*function == "pos" || *function == "depth" || *function == "maxDepth") {
    taken = 1;
  } else {
    return std::unexpected("unsupported SmartArt condition function `" + std::string(*function) + "`");
  }
  // `val` is required for numeric functions, since absent text does not parse as a number.
  const auto wanted = parse_signed(value);
  if (!wanted) return std::unexpected("SmartArt condition value is invalid");
  // The taken number is never negative: a negative wanted value is below it.
  const int order = *wanted < 0 ? 1 : (taken < uint64_t(*wanted) ? -1 : (taken == uint64_t(*wanted) ? 0 : 1));
  // `order` is the sign of taken minus wanted. With 3 taken and 2 wanted it is 1, so `gt` and
  // `gte` hold and the others fail.
  if (op == "equ") return order == 0;
  if (op == "gt") return order > 0;
  if (op == "lt") return order < 0;
  if (op == "gte") return order >= 0;
  if (op == "lte") return order <= 0;
  return std::unexpected("unsupported SmartArt numeric condition operator `" + std::string(op) + "`");
}

std::expected<double, std::string> select_program_value(const DiagramRenderInstruction& root, std::string_view type,
                                                        std::string_view for_name, std::string_view attribute) {
  VariableMap variables;
  uint64_t work = 0;
  // Must come before the search, which needs the variables to choose branches. It also visits the
  // whole tree under the depth bound, so the recursive search below, which has no bound of its
  // own, only runs on trees that passed it.
  if (auto e = collect_variables(root, variables, 0, work)) return std::unexpected(std::move(*e));
  auto found = search_selected(root, type, for_name, attribute, variables);
  if (!found) return std::unexpected(std::move(found.error()));
  // An error and an absent value are separate outcomes: the search succeeds with an empty optional
  // when nothing matched, and only here does that become a refusal.
  if (!*found) {
    return std::unexpected("SmartArt program is missing selected " + evaluation_quoted(type) + " " + std::string(attribute) +
                           " for " + evaluation_quoted(for_name));
  }
  return **found;
}

// Reads no variables and looks into every branch, so the first usable `fact` in document order
// wins even if it lies in a branch that select_program_value would pass over.
std::expected<double, std::string> program_constraint_factor(const DiagramRenderInstruction& root,
                                                             std::string_view type, std::string_view for_name) {
  using Answer = std::expected<std::optional<double>, std::string>;
  auto found = walk_all(root, [&](const DiagramRenderInstruction& at) -> Answer {
    if (!constraint_matches(at, type, for_name)) return std::optional<double>{};
    const auto fact = lookup_pair_value(at.attributes, "fact");
    if (!fact) return std::optional<double>{};
    const auto number = parse_decimal_number(*fact);
    if (!number) return std::unexpected("SmartArt constraint " + evaluation_quoted(type) + " for " + evaluation_quoted(for_name) + " is invalid");
    // A factor that is not finite is skipped and the walk continues, unlike text that does not
    // parse, which ends the lookup, and unlike search_selected, which refuses such a value.
    if (!std::isfinite(*number)) return std::optional<double>{};
    return std::optional<double>(*number);
  });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::unexpected("SmartArt program is missing " + evaluation_quoted(type) + " factor for " + evaluation_quoted(for_name));
  return **found;
}

// Takes the `fact` of the first `sibSp` constraint without a forName, in any branch; matches that
// carry no `fact` are passed over.
std::expected<double, std::string> program_global_value(const DiagramRenderInstruction& root) {
  using Answer = std::expected<std::optional<double>, std::string>;
  auto found = walk_all(root, [&](const DiagramRenderInstruction& at) -> Answer {
    if (!constraint_matches(at, "sibSp", "")) return std::optional<double>{};
    const auto fact = lookup_pair_value(at.attributes, "fact");
    if (!fact) return std::optional<double>{};
    const auto number = parse_decimal_number(*fact);
    if (!number) return std::unexpected("SmartArt global constraint `sibSp` is invalid");
    return std::optional<double>(*number);
  });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::unexpected("SmartArt program is missing global `sibSp` factor");
  return **found;
}

// Appends to `out` without clearing it. The caller supplies the variables, which must be collected
// beforehand for the branches to be chosen by them.
Refusal collect_aspect_ratio_parameters(const DiagramRenderInstruction& root, const VariableMap& variables,
                                        std::vector<double>& out) {
  return collect_ar(root, variables, out);
}

}  // namespace quarn::smartart
