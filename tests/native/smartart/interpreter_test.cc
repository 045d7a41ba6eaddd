// The interpreter's walk: owners and paths as it descends, and the first
// offending instruction in document order decides.

#include <gtest/gtest.h>

#include "smartart/interpreter.hh"

namespace quarn::smartart {
namespace {

using pml::DiagramRenderInstruction;
using F = pml::SmartArtLayoutFamily::Kind;

// Parses a tree from XML without prefixes: the empty prefix is bound to the diagram namespace, so
// the cases need no xmlns. A text that does not parse records a failure and gives a default
// instruction. interpret feeds the tree to the interpreter, and the tests compare the one Refusal
// that comes back, where std::nullopt means that the whole tree was accepted.
DiagramRenderInstruction interpreter_parse(std::string_view xml) {
  auto t = pml::read_instruction_tree(xml, pml::new_namespace_scope({{"", std::string(pml::kDiagramNs)}}),
                                      std::nullopt, 0);
  EXPECT_TRUE(t) << xml;
  return t ? std::move(*t) : DiagramRenderInstruction{};
}

// Starts the walk with no owner and with layoutNode[0] as the path, whatever the root element is.
// That is why a constrLst root reports its alg at layoutNode[0]/alg[0] in the cases below. Other
// gets a name of its own, since the messages print it.
Refusal interpret(F kind, std::string_view xml) {
  const pml::SmartArtLayoutFamily family{kind, kind == F::Other ? "urn:other" : ""};
  return interpret_layout_definition(family, interpreter_parse(xml), 3, std::nullopt, "layoutNode[0]");
}

TEST(Interpreter, LayoutNodes) {
  struct Case {
    F family;
    std::string xml;
    Refusal expected;
  };
  // Name, style and moveWith are judged together for the family: list1 takes parentText with
  // node1, but not once moveWith is added, and hierarchy1 takes text2 with text3 but not with
  // text5. A node with none of the three passes in the three families tried. Messages print
  // missing values as None.
  const Case cases[] = {
      {F::List1, "<layoutNode/>", std::nullopt},
      {F::Cycle1, "<layoutNode/>", std::nullopt},
      {F::Other, "<layoutNode/>", std::nullopt},
      {F::List1, R"(<layoutNode name="parentText" styleLbl="node1"/>)", std::nullopt},
      {F::List1, R"(<layoutNode name="parentText" styleLbl="node1" moveWith="text"/>)",
       "unsupported SmartArt `list1` layout-node ownership name=Some(\"parentText\") style=Some(\"node1\") "
       "moveWith=Some(\"text\")"},
      {F::Hierarchy1, R"(<layoutNode name="text2" moveWith="text3"/>)", std::nullopt},
      {F::Hierarchy1, R"(<layoutNode name="text2" moveWith="text5"/>)",
       "unsupported SmartArt `hierarchy1` layout-node ownership name=Some(\"text2\") style=None moveWith=Some(\"text5\")"},
      {F::Hierarchy1, R"(<layoutNode name="text2" styleLbl="fgAcc1"/>)",
       "unsupported SmartArt `hierarchy1` layout-node ownership name=Some(\"text2\") style=Some(\"fgAcc1\") moveWith=None"},
      {F::CircleRelationship, R"(<layoutNode name="Accent14"/>)",
       "unsupported SmartArt `CircleRelationship` layout-node ownership name=Some(\"Accent14\") style=None moveWith=None"},
      {F::Cycle1, R"(<layoutNode name="node"/>)",
       "unsupported SmartArt `cycle1` layout-node ownership name=Some(\"node\") style=None moveWith=None"},
      {F::Other, R"(<layoutNode styleLbl="node1"/>)",
       "unsupported SmartArt `urn:other` layout-node ownership name=None style=Some(\"node1\") moveWith=None"},
  };
  for (const Case& c : cases) EXPECT_EQ(interpret(c.family, c.xml), c.expected) << c.xml;
}

TEST(Interpreter, OwnersAndPaths) {
  struct Case {
    F family;
    std::string xml;
    // The full message, since the owner and path inside it are what most of these cases check.
    Refusal expected;
  };
  // Paths count siblings by element name: in the pyramid1 case the second constrLst is
  // constrLst[1] although a choose stands between, and an alg after a constrLst is still alg[0].
  // In the matrix1 case the first if is accepted, so the refusal names if[1] and prints its seven
  // fields, with pos in the third.
  const Case cases[] = {
      // The unnamed root owns its children as #root.
      {F::List1, R"(<layoutNode><alg type="sp"/></layoutNode>)",
       "unsupported SmartArt `list1` algorithm `sp` for owner `#root` at `layoutNode[0]/alg[0]`"},
      // Below a named node an unnamed one owns as #anonymous.
      {F::List1, R"(<layoutNode name="linear"><forEach axis="ch" ptType="node"><layoutNode><alg type="sp"/></layoutNode></forEach></layoutNode>)",
       "unsupported SmartArt `list1` algorithm `sp` for owner `#anonymous` at "
       "`layoutNode[0]/forEach[0]/layoutNode[0]/alg[0]`"},
      // Outside every layout node the owner is #none.
      {F::List1, R"(<constrLst><alg type="sp"/></constrLst>)",
       "unsupported SmartArt `list1` algorithm `sp` for owner `#none` at `layoutNode[0]/alg[0]`"},
      // Sibling counters per element name: the second constraint list is [1].
      {F::List1, R"(<layoutNode name="linear"><constrLst/><alg type="sp"/><constrLst><alg type="sp"/></constrLst></layoutNode>)",
       "unsupported SmartArt `list1` algorithm `sp` for owner `linear` at `layoutNode[0]/alg[0]`"},
      {F::Pyramid1, R"(<layoutNode><constrLst/><choose/><constrLst><alg type="sp"/></constrLst></layoutNode>)",
       "unsupported SmartArt `pyramid1` algorithm `sp` for owner `#root` at `layoutNode[0]/constrLst[1]/alg[0]`"},
      // A variable's path uses "variable", whatever its name.
      {F::List1, R"(<layoutNode name="childText"><varLst><chMax val="9"/></varLst></layoutNode>)",
       "unsupported SmartArt `list1` variable `chMax` value `9` for owner `childText`"},
      {F::Matrix1, R"(<layoutNode name="diagram"><choose><if func="cnt" axis="ch" ptType="node" op="gte" val="1"/><if func="pos"/></choose></layoutNode>)",
       "unsupported SmartArt `matrix1` condition semantics (None, None, Some(\"pos\"), None, None, None, None) for "
       "owner `diagram` at `layoutNode[0]/choose[0]/if[1]`"},
      // The first failing child wins; the second is never examined.
      {F::List1, R"(<layoutNode name="linear"><shape type="x"/><alg/></layoutNode>)",
       "unsupported SmartArt `list1` shape semantics for type `x`"},
      {F::List1, R"(<layoutNode name="linear"><alg/><shape type="x"/></layoutNode>)", "SmartArt algorithm has no type"},
      // A failing layout node stops before its children.
      {F::List1, R"(<layoutNode name="bogus"><alg/></layoutNode>)",
       "unsupported SmartArt `list1` layout-node ownership name=Some(\"bogus\") style=None moveWith=None"},
  };
  for (const Case& c : cases) EXPECT_EQ(interpret(c.family, c.xml), c.expected) << c.xml;
}

}  // namespace
}  // namespace quarn::smartart
