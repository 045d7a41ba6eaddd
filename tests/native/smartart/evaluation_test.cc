// Bounded evaluation of an instruction tree and the readers the family
// layouts take their numbers from.

#include <gtest/gtest.h>

#include <cmath>

#include "smartart/evaluation.hh"

namespace quarn::smartart {
namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;

// Unprefixed names are bound to the diagram namespace, so the literals below read as diagram
// instructions without declaring it. A failed read is recorded as a nonfatal failure and yields an
// empty instruction, so a loop over cases goes on to its next one.
DiagramRenderInstruction evaluation_parse(std::string_view xml) {
  auto t = pml::read_instruction_tree(xml, pml::new_namespace_scope({{"", std::string(pml::kDiagramNs)}}),
                                      std::nullopt, 0);
  EXPECT_TRUE(t) << xml;
  return t ? std::move(*t) : DiagramRenderInstruction{};
}

// Builds an instruction without going through the reader, with its second member left empty. The
// depth and work tests need trees of thousands of nodes, or of an exact depth, that would be
// clumsy as text.
DiagramRenderInstruction node(K kind, std::vector<DiagramRenderInstruction> children = {}, AttributeList attributes = {}) {
  return {kind, "", std::move(attributes), std::move(children)};
}

// A chain of layout nodes `depth` deep below the root (root at depth 0).
DiagramRenderInstruction chain(int depth) {
  DiagramRenderInstruction at = node(K::LayoutNode);
  // Grows from the deepest node outwards: each turn makes the chain so far the single child of a
  // new root. chain(2) is therefore three nodes, the last one at depth 2.
  for (int i = 0; i < depth; ++i) at = node(K::LayoutNode, {std::move(at)});
  return at;
}

// What one run leaves behind. The counts are kept beside the refusal because a refused run still
// shows how far it came.
struct Outcome {
  Refusal refusal;
  SmartArtEvaluationCounts counts;
  uint64_t work = 0;
};

// Runs the two passes in the order they depend on: variables must be collected first, since
// conditions read them during evaluation. Both passes add to the same work total, so the bound
// covers their sum. If collection refuses, evaluation is skipped and the counts stay zero.
Outcome evaluate(const DiagramRenderInstruction& root, uint64_t node_count = 3) {
  Outcome r;
  VariableMap variables;
  r.refusal = collect_variables(root, variables, 0, r.work);
  if (!r.refusal) r.refusal = evaluate_instruction(root, node_count, variables, 0, r.counts, r.work);
  return r;
}

TEST(Evaluation, DepthBounds) {
  // The root stands at depth 0, so chain(64) has its last node exactly at the bound, which is
  // allowed. One node more is refused during collection, before evaluation has a chance to object.
  EXPECT_EQ(evaluate(chain(64)).refusal, std::nullopt);
  EXPECT_EQ(evaluate(chain(65)).refusal, "SmartArt variable collection exceeds depth bound 64");
  // Evaluation on its own meets the same bound with its own message.
  SmartArtEvaluationCounts counts;
  uint64_t work = 0;
  EXPECT_EQ(evaluate_instruction(chain(65), 3, {}, 0, counts, work), "SmartArt evaluation exceeds depth bound 64");
  // The nodes at depths 0 to 64 were counted, which makes 65. The node at depth 65 is refused
  // before it is counted.
  EXPECT_EQ(counts.counters[0], 65u);
}

TEST(Evaluation, WorkBoundNamesTheStage) {
  // A root with n leaf children costs (1 + n) collection steps and as many
  // evaluation steps: 2 + 2n in all.
  const auto flat = [](uint64_t leaves) {
    DiagramRenderInstruction root = node(K::LayoutNode);
    root.children.assign(leaves, node(K::Shape));
    return root;
  };
  // 2 + 2 * 32767 = 65536, so this tree uses the whole allowance and still passes: the bound is
  // inclusive.
  const Outcome exact = evaluate(flat(32767));
  EXPECT_EQ(exact.refusal, std::nullopt);
  EXPECT_EQ(exact.work, 65536u);
  EXPECT_EQ(exact.counts.counters[1], 32767u);
  // Collection costs 32769 and fits; evaluation needs as many again, 65538 together, and runs out.
  // With 65536 leaves collection alone needs 65537, so the refusal names the earlier stage.
  EXPECT_EQ(evaluate(flat(32768)).refusal, "SmartArt interpreter instruction evaluation exceeds total work bound 65536");
  EXPECT_EQ(evaluate(flat(65536)).refusal, "SmartArt interpreter variable collection exceeds total work bound 65536");
  // A forEach multiplies the work; its condition steps have a stage of their own.
  DiagramRenderInstruction choosy = node(
      K::LayoutNode,
      {node(K::ForEach,
            {node(K::Choose, {node(K::Condition, {}, {{"func", "pos"}, {"val", "2"}}), node(K::Else)})},
            {{"axis", "ch"}})});
  VariableMap variables;
  SmartArtEvaluationCounts counts;
  uint64_t work = 65536 - 3;  // root, forEach and the first choose fit; its condition does not
  // 1024 nodes stay within the iteration bound, so it is the work total that stops this run. The
  // condition is step 65537.
  EXPECT_EQ(evaluate_instruction(choosy, 1024, variables, 0, counts, work),
            "SmartArt interpreter condition evaluation exceeds total work bound 65536");
  // With the total at its maximum the very first step cannot be added. It must be refused as an
  // overflow, since a wrapped total would be 0 and would look like a fresh allowance.
  work = UINT64_MAX;
  EXPECT_EQ(evaluate_instruction(choosy, 3, variables, 0, counts, work), "SmartArt interpreter work counter overflow");
  counts.counters[0] = UINT64_MAX;
  // The work total goes back to 0 so that the first step is accepted and the full layout-node
  // counter is what refuses.
  work = 0;
  EXPECT_EQ(evaluate_instruction(choosy, 3, variables, 0, counts, work), "SmartArt layout-node counter overflow");
}

TEST(Evaluation, IterationBound) {
  // A loop over the children with one shape in its body, so the shape counter, counters[1], tells
  // how many times the body ran.
  const auto each = [](std::string count) {
    return node(K::LayoutNode, {node(K::ForEach, {node(K::Shape)}, {{"axis", "ch"}, {"cnt", std::move(count)}})});
  };
  // With 2000 nodes at hand the `cnt` value is what limits the loop, and 1024 rounds are still
  // allowed.
  const Outcome at_bound = evaluate(each("1024"), 2000);
  EXPECT_EQ(at_bound.refusal, std::nullopt);
  EXPECT_EQ(at_bound.counts.counters[1], 1024u);
  const Outcome over = evaluate(each("1025"), 2000);
  EXPECT_EQ(over.refusal, "SmartArt iteration exceeds bound 1024");
  // The loop length is checked before the first round: the refused run has not counted a single
  // shape.
  EXPECT_EQ(over.counts.counters[1], 0u);
  // A count of 0 means no rounds, not an unlimited loop: three nodes are there, yet no shape is
  // counted.
  EXPECT_EQ(evaluate(each("0")).counts.counters[1], 0u);
  EXPECT_EQ(evaluate(each("x")).refusal, "SmartArt iteration count is invalid");
}

// Each tree is read and evaluated for three nodes, and both the refusal and the counters are
// compared.
TEST(Evaluation, KindsAndBranches) {
  struct Case {
    std::string xml;
    Refusal expected;
    // The first place counts layout nodes, the second shapes and the last the conditions that were
    // tested. On a refusal it holds what was counted up to that point; an algorithm without a
    // usable type, for instance, is not counted.
    std::array<uint64_t, 7> counts;
  };
  // Branches are tried in document order. An `else` that comes first wins, so the `bogus` function
  // after it is never looked at and the condition count stays 0. Two `if` branches asking for 2
  // and 4 both fail with three nodes, which leaves a count of 2 and no branch to take. The
  // spelling `INF` is accepted as a `val`, while `inf` is refused as not finite.
  const Case cases[] = {
      {R"(<layoutNode><alg type="lin"/><shape/><presOf/><constrLst><constr fact="1" val="INF"/></constrLst><ruleLst><rule/></ruleLst></layoutNode>)",
       std::nullopt, {1, 1, 1, 1, 1, 1, 0}},
      {R"(<layoutNode><alg/></layoutNode>)", "SmartArt algorithm has no type", {1, 0, 0, 0, 0, 0, 0}},
      {R"(<layoutNode><alg type="snake"/></layoutNode>)", "unsupported SmartArt algorithm `snake`", {1, 0, 0, 0, 0, 0, 0}},
      {R"(<layoutNode><constrLst><constr val="inf"/></constrLst></layoutNode>)", "SmartArt `val` is not finite",
       {1, 0, 0, 0, 0, 0, 0}},
      {R"(<layoutNode><choose><if func="cnt" val="2"/><if func="cnt" val="4"/></choose></layoutNode>)",
       "SmartArt choose has no matching branch", {1, 0, 0, 0, 0, 0, 2}},
      {R"(<layoutNode><choose><else><shape/></else><if func="bogus"/></choose></layoutNode>)", std::nullopt,
       {1, 1, 0, 0, 0, 0, 0}},
      {R"(<layoutNode><choose><if func="cnt" val="3"><shape/></if><else><presOf/></else></choose></layoutNode>)",
       std::nullopt, {1, 1, 0, 0, 0, 0, 1}},
      {R"(<layoutNode><choose><shape/></choose></layoutNode>)", "SmartArt choose contains a non-branch child",
       {1, 0, 0, 0, 0, 0, 0}},
      {R"(<layoutNode><else/></layoutNode>)", "SmartArt branch instruction occurs outside choose", {1, 0, 0, 0, 0, 0, 0}},
      {R"(<layoutNode><bogus/></layoutNode>)", "unsupported SmartArt instruction `bogus`", {1, 0, 0, 0, 0, 0, 0}},
      // A name that is not UTF-8 is quoted as text.
      {"<layoutNode><bo\xD3gus/></layoutNode>", "unsupported SmartArt instruction `bo\uFFFDgus`",
       {1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The reader has to accept these trees, unknown names included, because evaluation_parse
    // expects a successful read. The refusals compared here come from the two passes in evaluate.
    const Outcome r = evaluate(evaluation_parse(c.xml));
    EXPECT_EQ(r.refusal, c.expected) << c.xml;
    EXPECT_EQ(r.counts.counters, c.counts) << c.xml;
  }
}

TEST(Evaluation, Conditions) {
  struct Case {
    AttributeList attributes;
    uint64_t nodes;
    // Holds either the truth of the condition or the message of a refusal, so a false condition
    // and an unreadable one stay distinct.
    std::expected<bool, std::string> expected;
  };
  // Just `dir` is set; the cases that name `unset` rely on its absence.
  const VariableMap variables{{"dir", "norm"}};
  // Without `op` the test is equality. An unset variable and an absent `val` both compare as empty
  // text, so the two match. For counts, `ch ch` gives 2 with three nodes and 0, not a wrapped
  // number, with none; `par ch` gives 3 and `self` gives 1. A count value must be a whole signed
  // 64-bit number: `+3` is read, while `1.0`, a leading space and 9223372036854775808, one past
  // the maximum, are refused. An unknown function or axis is reported ahead of a bad value.
  const Case cases[] = {
      {{}, 3, std::unexpected("SmartArt condition has no function")},
      {{{"func", "var"}, {"arg", "dir"}, {"val", "norm"}}, 3, true},
      {{{"func", "var"}, {"arg", "dir"}, {"val", "rev"}}, 3, false},
      {{{"func", "var"}, {"arg", "unset"}}, 3, true},
      {{{"func", "var"}, {"arg", "unset"}, {"val", ""}}, 3, true},
      {{{"func", "var"}, {"arg", "unset"}, {"val", "x"}}, 3, false},
      {{{"func", "var"}, {"arg", "unset"}, {"op", "gt"}}, 3,
       std::unexpected("unsupported SmartArt string condition operator `gt`")},
      {{{"func", "var"}}, 3, std::unexpected("SmartArt variable condition has no argument")},
      {{{"func", "cnt"}, {"axis", "ch ch"}, {"val", "0"}}, 0, true},
      {{{"func", "cnt"}, {"axis", "ch ch"}, {"val", "2"}}, 3, true},
      {{{"func", "cnt"}, {"axis", "par ch"}, {"val", "+3"}}, 3, true},
      {{{"func", "cnt"}, {"axis", "self"}, {"op", "lt"}, {"val", "2"}}, 3, true},
      {{{"func", "cnt"}, {"val", "-1"}, {"op", "gt"}}, 3, true},
      {{{"func", "cnt"}, {"val", "1.0"}}, 3, std::unexpected("SmartArt condition value is invalid")},
      {{{"func", "cnt"}, {"val", " 1"}}, 3, std::unexpected("SmartArt condition value is invalid")},
      {{{"func", "cnt"}}, 3, std::unexpected("SmartArt condition value is invalid")},
      {{{"func", "cnt"}, {"val", "9223372036854775808"}}, 3, std::unexpected("SmartArt condition value is invalid")},
      {{{"func", "cnt"}, {"val", "-9223372036854775808"}, {"op", "gte"}}, 3, true},
      {{{"func", "cnt"}, {"axis", "des"}, {"val", "x"}}, 3, std::unexpected("unsupported SmartArt count axis `des`")},
      {{{"func", "maxDepth"}, {"val", "1"}, {"op", "lte"}}, 3, true},
      {{{"func", "pos"}, {"val", "1"}, {"op", "neq"}}, 3,
       std::unexpected("unsupported SmartArt numeric condition operator `neq`")},
      {{{"func", "secret"}, {"val", "x"}}, 3, std::unexpected("unsupported SmartArt condition function `secret`")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate_condition(c.attributes, c.nodes, variables), c.expected)
        << testing::PrintToString(c.attributes);
  }
}

TEST(Evaluation, Readers) {
  // The tree sets `dir` to `rev`. The first choose wants two nodes and has no `else`, so it adds
  // nothing; the second wants `norm` and falls to its `else`. The same constraint thus appears
  // with factors 9, 8 and 0.5, which tells the selecting readers from the one that visits all
  // branches.
  const auto root = evaluation_parse(R"(<layoutNode>
      <varLst><dir val="rev"/></varLst>
      <choose><if func="cnt" val="2"><constrLst><constr type="w" forName="a" fact="9"/></constrLst></if></choose>
      <choose><if func="var" arg="dir" val="norm"><constrLst><constr type="w" forName="a" fact="8"/></constrLst></if>
              <else><constrLst><constr type="w" fact="0.25"/><constr type="w" forName="a" fact="0.5" val="x"/></constrLst></else></choose>
      <constrLst><constr type="h" forName="a" fact="INF"/><constr type="h" forName="a" fact="2"/>
                 <constr type="sibSp" fact="INF"/><constr type="t" forName="b" fact="bad"/>
                 <constr type="l" forName="c" fact="inf"/></constrLst>
    </layoutNode>)");
  // The choose picks by the variables and three nodes; a false choose yields nothing.
  EXPECT_EQ(select_program_value(root, "w", "a", "fact"), 0.5);
  // An empty name asks for the constraint that has no `forName`, so 0.25 is found and not the 0.5
  // meant for `a`.
  EXPECT_EQ(select_program_value(root, "w", "", "fact"), 0.25);
  EXPECT_EQ(select_program_value(root, "w", "a", "val"),
            std::unexpected(std::string("SmartArt constraint `w` for `a` is invalid")));
  // The selecting reader stops at the first match: `INF` comes before 2 and is an error here, not
  // something to pass over.
  EXPECT_EQ(select_program_value(root, "h", "a", "fact"),
            std::unexpected(std::string("SmartArt constraint `h` for `a` is not finite")));
  EXPECT_EQ(select_program_value(root, "r", "a", "fact"),
            std::unexpected(std::string("SmartArt program is missing selected `r` fact for `a`")));
  // The factor reader visits every branch and passes over non-finite factors.
  EXPECT_EQ(program_constraint_factor(root, "w", "a"), 9.0);
  EXPECT_EQ(program_constraint_factor(root, "h", "a"), 2.0);
  // The sole factor for `c` is `inf`. Once it is passed over nothing is left, so the answer is
  // missing, not invalid.
  EXPECT_EQ(program_constraint_factor(root, "l", "c"),
            std::unexpected(std::string("SmartArt program is missing `l` factor for `c`")));
  // Text that is no number at all is not passed over; it ends the search with an error.
  EXPECT_EQ(program_constraint_factor(root, "t", "b"),
            std::unexpected(std::string("SmartArt constraint `t` for `b` is invalid")));
  // Unlike the factor reader, the global reader hands an infinite factor on, so its callers must
  // be ready for one.
  const auto global = program_global_value(root);
  ASSERT_TRUE(global);
  EXPECT_TRUE(std::isinf(*global));
  EXPECT_EQ(program_global_value(evaluation_parse("<layoutNode/>")),
            std::unexpected(std::string("SmartArt program is missing global `sibSp` factor")));
  // The constraint stands directly in the layout node here and is still found, without a list
  // around it.
  EXPECT_EQ(program_global_value(evaluation_parse(R"(<layoutNode><constr type="sibSp" fact="?"/></layoutNode>)")),
            std::unexpected(std::string("SmartArt global constraint `sibSp` is invalid")));

  // Three nodes pick 1.592 and drop the 0.98 of the `else`. The parameter without a `val` adds
  // nothing and `INF` is kept, so two values remain.
  const auto ar = evaluation_parse(R"(<layoutNode>
      <choose><if func="cnt" val="3"><alg type="composite"><param type="ar" val="1.592"/></alg></if>
              <else><alg type="composite"><param type="ar" val="0.98"/></alg></else></choose>
      <alg type="composite"><param type="ar" val="INF"/><param type="ar"/></alg></layoutNode>)");
  std::vector<double> values;
  EXPECT_EQ(collect_aspect_ratio_parameters(ar, {}, values), std::nullopt);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], 1.592);
  EXPECT_TRUE(std::isinf(values[1]));
  // Emptied by hand so that the refused calls below do not begin with the earlier results.
  values.clear();
  EXPECT_EQ(collect_aspect_ratio_parameters(evaluation_parse(R"(<layoutNode><param type="ar" val="x"/></layoutNode>)"), {}, values),
            "SmartArt parameter `ar` is invalid");
  EXPECT_EQ(collect_aspect_ratio_parameters(evaluation_parse(R"(<layoutNode><choose><shape/></choose></layoutNode>)"), {}, values),
            "SmartArt choose contains a non-branch child");
}

}  // namespace
}  // namespace quarn::smartart
