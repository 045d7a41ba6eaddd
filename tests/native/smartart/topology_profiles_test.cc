// The profile walk of the built-in families: the first broken rule in
// document order decides, with the message that names it.

#include <gtest/gtest.h>

#include <filesystem>

#include "opc/package_reader.hh"
#include "smartart/topology_profiles.hh"

namespace quarn::smartart {
namespace {

using F = pml::SmartArtLayoutFamily::Kind;

// The scope binds the empty prefix to the diagram namespace, which lets the tests write bare tags
// such as <layoutNode> without an xmlns. A fragment that fails to parse marks the test and gives a
// default instruction.
pml::DiagramRenderInstruction topology_profiles_tree(std::string_view node) {
  auto t = pml::read_instruction_tree(node, pml::new_namespace_scope({{"", std::string(pml::kDiagramNs)}}),
                                      std::nullopt, 0);
  EXPECT_TRUE(t) << (t ? "" : xml::to_string(t.error()));
  return t ? std::move(*t) : pml::DiagramRenderInstruction{};
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The root of list1 as far as its own profile goes, its parts replaceable.
struct Linear {
  // Holds the whole attribute with its leading space, so a test can drop the attribute altogether
  // or keep it with an empty value. The two are reported differently.
  std::string name = R"( name="linear")";
  std::string vars = "<varLst><dir/><animLvl/><resizeHandles/></varLst>";
  std::string choose = "<choose><if><alg/></if><else><alg/></else></choose>";
  std::string shape = "<shape/>";
  // The first number of the expected [20, 1, 3, 0]. The others are the one rule, the three
  // variables of vars, and no adjustments.
  int constraints = 20;
  // The order of the pieces matters: it yields the child list
  // varLst,choose,shape,presOf,constrLst,ruleLst,forEach that the messages quote. The final
  // forEach is left empty on purpose of the last case, where the root itself is accepted.
  std::string text() const {
    return "<layoutNode" + name + ">" + vars + choose + shape + "<presOf/><constrLst>" +
           repeat("<constr/>", constraints) + "</constrLst><ruleLst><rule/></ruleLst><forEach axis=\"ch\" ptType=\"node\"/></layoutNode>";
  }
};

TEST(TopologyProfiles, List1Refusals) {
  struct Case { std::string name; Linear root; std::string expected; };
  // Each of these starts as a valid root and gets one change, so the message can be traced to that
  // change alone.
  Linear unnamed, empty_name, nineteen, vars_order, two_adj, bad_choose;
  // With no name attribute the message says `#anonymous`; with an empty one it shows an empty pair
  // of backticks. Both are refused as unsupported nodes before their counts are compared.
  unnamed.name = "";
  empty_name.name = R"( name="")";
  nineteen.constraints = 19;
  // Swaps dir and animLvl. The three variables are still there, so the root's counts match and the
  // refusal comes from the varLst, whose message calls each child just `variable`.
  vars_order.vars = "<varLst><animLvl/><dir/><resizeHandles/></varLst>";
  // Empty adjustment lists add nothing to the fourth count, so the root passes with [20, 1, 3, 0]
  // and the refusal falls on the shape.
  two_adj.shape = "<shape><adjLst/><adjLst/></shape>";
  bad_choose.choose = "<choose><if><alg/></if></choose>";
  const Case cases[] = {
      {"anonymous root", unnamed,
       "SmartArt `list1` topology has unsupported layout node `#anonymous` under `ROOT` with child cardinalities "
       "varLst,choose,shape,presOf,constrLst,ruleLst,forEach and owned semantic cardinalities [20, 1, 3, 0]"},
      {"empty name", empty_name,
       "SmartArt `list1` topology has unsupported layout node `` under `ROOT` with child cardinalities "
       "varLst,choose,shape,presOf,constrLst,ruleLst,forEach and owned semantic cardinalities [20, 1, 3, 0]"},
      {"19 constraints", nineteen,
       "SmartArt `list1` topology has unsupported cardinalities or ordered children for layout node `linear` under "
       "`ROOT`: expected varLst,choose,shape,presOf,constrLst,ruleLst,forEach/[20, 1, 3, 0], found "
       "varLst,choose,shape,presOf,constrLst,ruleLst,forEach/[19, 1, 3, 0]"},
      {"variables out of order", vars_order,
       "SmartArt topology rejects `varLst` ordered children `variable,variable,variable` under layout owner `linear` "
       "at `layoutNode[0]/varLst[0]`"},
      {"two adjustment lists", two_adj,
       "SmartArt topology rejects `shape` ordered children `adjLst,adjLst` under layout owner `linear` at "
       "`layoutNode[0]/shape[0]`"},
      {"choose without else", bad_choose,
       "SmartArt topology rejects `choose` ordered children `if` under layout owner `linear` at "
       "`layoutNode[0]/choose[0]`"},
      // The root passes; its iteration's missing layout nodes are next.
      {"iteration children", Linear{},
       "SmartArt topology rejects `forEach` ordered children `` under layout owner `linear` at `layoutNode[0]/forEach[0]`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The function returns a message when it refuses and nothing when it accepts, hence the word
    // put in for an empty result.
    EXPECT_EQ(select_topology_family({F::List1, {}}, topology_profiles_tree(c.root.text())).value_or("accepted"), c.expected);
  }
  // Several roots stand under an unsupported instruction; cycle1 has no table.
  pml::DiagramRenderInstruction several;
  // A hand-made parent whose kind stays at its default; the message reports it as `unsupported`,
  // with `ROOT` as both its parent and its owner.
  several.held_name = "multiple-layout-roots";
  several.children = {topology_profiles_tree(Linear{}.text()), topology_profiles_tree(Linear{}.text())};
  EXPECT_EQ(select_topology_family({F::List1, {}}, several).value_or("accepted"),
            "SmartArt `list1` topology rejects `unsupported` under `ROOT` for layout owner `ROOT`");
  // The tree is the same Linear root as above, so the family alone decides this answer.
  EXPECT_EQ(select_topology_family({F::Cycle1, {}}, topology_profiles_tree(Linear{}.text())).value_or("accepted"),
            "unsupported readable SmartArt topology family");
}

TEST(TopologyProfiles, SignaturesAndCounts) {
  // The signature lists direct children only. The counts go deeper, in the order constraints,
  // rules, variables, adjustments: they descend through choose, if and forEach but stop at a
  // nested layoutNode. So two constraints are counted here, not three, while the rule inside the
  // forEach is included.
  const auto t = topology_profiles_tree(
      "<layoutNode><varLst><a/></varLst><choose><if><constrLst><constr/><constr/></constrLst></if></choose>"
      "<shape><adjLst><adj/></adjLst></shape><layoutNode><constrLst><constr/></constrLst></layoutNode>"
      "<forEach><ruleLst><rule/></ruleLst></forEach></layoutNode>");
  EXPECT_EQ(child_kind_signature(t.children), "varLst,choose,shape,layoutNode,forEach");
  auto counts = count_owned_semantics(t);
  ASSERT_TRUE(counts);
  EXPECT_EQ(format_counts(*counts), "[2, 1, 1, 1]");
  pml::DiagramRenderInstruction wide;
  wide.kind = pml::DiagramRenderInstructionKind::LayoutNode;
  // One more rule than the largest count that is accepted. Dropping a single child afterwards
  // gives 65535, which still fits, at index 1 where the rules are counted.
  wide.children.resize(65536);
  for (auto& c : wide.children) c.kind = pml::DiagramRenderInstructionKind::Rule;
  EXPECT_EQ(count_owned_semantics(wide).error(), "SmartArt owned semantic cardinality overflow");
  wide.children.pop_back();
  EXPECT_EQ((*count_owned_semantics(wide))[1], 65535);
}

TEST(TopologyProfiles, Stress022List1) {
  const auto path = std::filesystem::path(QUARN_CORPUS_DIR) / "stress022.pptx";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  auto package = opc::read_package_from_path(path);
  ASSERT_TRUE(package);
  int list1 = 0;
  for (const auto& [name, buffer] : package->parts) {
    // The package holds many other parts; those whose names lack this prefix are passed over
    // before anything is parsed.
    if (!name.starts_with("/ppt/diagrams/layout")) continue;
    auto d = pml::read_layout_definition(*buffer);
    ASSERT_TRUE(d) << name;
    if (d->family.kind != F::List1) continue;
    ++list1;
    // The list1 layouts of this deck get past the root and are refused at an adjLst without
    // children. Linear writes a shape with no adjLst at all, which is why it gets as far as its
    // forEach.
    EXPECT_EQ(select_topology_family(d->family, *d->render.root).value_or("accepted"),
              "SmartArt topology rejects `adjLst` ordered children `` under layout owner `linear` at "
              "`layoutNode[0]/shape[0]/adjLst[0]`");
  }
  // Without this the test would pass on a deck in which the loop found no list1 layout to check.
  EXPECT_GT(list1, 0);
}

}  // namespace
}  // namespace quarn::smartart
