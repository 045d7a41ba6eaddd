// The vocabulary each built-in family accepts, instruction by instruction:
// algorithms, constraints and rules, iterations, conditions, shapes,
// mappings, variables and adjustments, with their exact messages.

#include <gtest/gtest.h>

#include "pml/layout_definition.hh"
#include "smartart/acceptance.hh"
#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {
namespace {

using pml::DiagramRenderInstruction;
using F = pml::SmartArtLayoutFamily::Kind;

DiagramRenderInstruction acceptance_parse(std::string_view xml) {
  // The diagram namespace is bound to the empty prefix, so the fixtures below can write plain
  // element names such as alg or constr without declaring anything.
  auto t = pml::read_instruction_tree(xml, pml::new_namespace_scope({{"", std::string(pml::kDiagramNs)}}),
                                      std::nullopt, 0);
  // A fixture that cannot be read is reported with its text, and an empty instruction is returned
  // in its place. The remaining cases of the table still run, since no fatal assertion can be used
  // in a function with a return value.
  EXPECT_TRUE(t) << xml;
  return t ? std::move(*t) : DiagramRenderInstruction{};
}

// The built-in families are identified by their kind alone. Other also carries a name, and that
// name is what its messages quote: `urn:x` instead of something like `list1`.
pml::SmartArtLayoutFamily family_of(F kind) { return {kind, kind == F::Other ? "urn:x" : ""}; }

using Check = Refusal (*)(const InstructionSite&);

// One row is one question to one check function. The same instruction can stand in several rows
// with another family, owner or path, because acceptance depends on the combination and not on the
// instruction alone.
struct Case {
  // Holding the check as a function pointer lets a single table mix kinds, such as constraints
  // with rules, or shapes with mappings and adjustments.
  Check check;
  F family;
  std::string xml;
  // nullopt stands for an instruction without an owner, which messages show as `#none`. Names such
  // as `#root` and `#anonymous` are passed in as ordinary strings.
  std::optional<std::string> owner;
  // The algorithm and condition messages quote the path, and for some instructions the place
  // decides the answer. The tables for constraints, rules, iterations, shapes, mappings and
  // adjustments leave it empty.
  std::string path;
  // nullopt means accepted; otherwise the whole message must match, character by character, down
  // to the quoting of the attribute list.
  Refusal expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Family and instruction are named locals, so they live as long as the site built from them,
    // whether it copies or refers to them.
    const auto family = family_of(c.family);
    const auto instruction = acceptance_parse(c.xml);
    const InstructionSite site{family, instruction, 3, c.owner, c.path};
    // A mismatch is not fatal, so one run shows all wrong rows. XML and owner are printed to tell
    // apart rows that differ in just one of them.
    EXPECT_EQ(c.check(site), c.expected) << c.xml << " owner " << c.owner.value_or("-");
  }
}

// This is the stand-by place for algorithm rows that are not about the path; refusals by owner
// repeat it word for word.
const std::string kPath = "layoutNode[0]/alg[0]";

// An algorithm is refused in several ways, each with its own message: no type, extra attributes on
// the element, a parameter without type or value, a parameter list the family does not know, and a
// known algorithm under the wrong owner or at the wrong place. The last kind names owner and path,
// the one before it prints the parameters.
TEST(AlgorithmAcceptance, Cases) {
  // The order of these three parameters is part of what is accepted. A row below holds the same
  // three with horzAlign ahead of linDir and is refused, and its message lists them in the order
  // found.
  const std::string lin = R"(<param type="linDir" val="fromL"/><param type="horzAlign" val="l"/><param type="nodeHorzAlign" val="l"/>)";
  // Parameter values are compared as text: the ratio 1.592 passes and 1.5920 does not, though the
  // numbers are equal. Within one parameter, however, the order of type and val is free. The
  // vocabulary belongs to the family: an empty parameter list for `tx` is refused by list1 under
  // parentText and accepted by matrix1 under centerTile, and a bare `sp` passes for
  // CircleRelationship under Accent7 but not for cycle1 or an unknown family.
  run({
      {check_algorithm, F::List1, "<alg/>", "linear", kPath, "SmartArt algorithm has no type"},
      {check_algorithm, F::List1, R"(<alg type="lin" rev="1">)" + lin + "</alg>", "linear", kPath,
       "unsupported SmartArt `lin` algorithm attributes"},
      {check_algorithm, F::List1, R"(<alg type="lin">)" + lin + "</alg>", "linear", kPath, std::nullopt},
      {check_algorithm, F::List1, R"(<alg type="lin">)" + lin + "</alg>", "parentLin", kPath, std::nullopt},
      {check_algorithm, F::List1, R"(<alg type="lin">)" + lin + "</alg>", "childText", kPath,
       "unsupported SmartArt `list1` algorithm `lin` for owner `childText` at `layoutNode[0]/alg[0]`"},
      {check_algorithm, F::List1, R"(<alg type="lin">)" + lin + "</alg>", std::nullopt, kPath,
       "unsupported SmartArt `list1` algorithm `lin` for owner `#none` at `layoutNode[0]/alg[0]`"},
      {check_algorithm, F::List1,
       R"(<alg type="lin"><param type="horzAlign" val="l"/><param type="linDir" val="fromL"/><param type="nodeHorzAlign" val="l"/></alg>)",
       "linear", kPath,
       "unsupported SmartArt `list1` algorithm parameter semantics for `lin`: [(\"horzAlign\", \"l\"), (\"linDir\", "
       "\"fromL\"), (\"nodeHorzAlign\", \"l\")]"},
      {check_algorithm, F::List1, R"(<alg type="tx"/>)", "parentText", kPath,
       "unsupported SmartArt `list1` algorithm parameter semantics for `tx`: []"},
      {check_algorithm, F::Matrix1, R"(<alg type="tx"/>)", "centerTile", kPath, std::nullopt},
      {check_algorithm, F::List1,
       R"(<alg type="tx"><param type="stBulletLvl"/><param type="x"/></alg>)", "childText", kPath,
       "SmartArt parameter has no value"},
      {check_algorithm, F::List1, R"(<alg type="tx"><param val="1"/></alg>)", "childText", kPath,
       "SmartArt parameter has no type"},
      // The value is looked up over every attribute, wherever it stands.
      {check_algorithm, F::List1, R"(<alg type="tx"><param val="1" type="stBulletLvl"/></alg>)", "childText", kPath,
       std::nullopt},
      {check_algorithm, F::Hierarchy1,
       R"(<alg type="conn"><param type="dim" val="1D"/><param type="endSty" val="noArr"/><param type="connRout" val="bend"/><param type="bendPt" val="end"/><param type="begPts" val="bCtr"/><param type="endPts" val="tCtr"/><param type="srcNode" val="background"/><param type="dstNode" val="background2"/></alg>)",
       "#anonymous", kPath, std::nullopt},
      {check_algorithm, F::Hierarchy1,
       R"(<alg type="conn"><param type="dim" val="1D"/><param type="endSty" val="noArr"/><param type="connRout" val="bend"/><param type="bendPt" val="end"/><param type="begPts" val="bCtr"/><param type="endPts" val="tCtr"/><param type="srcNode" val="background"/><param type="dstNode" val="background2"/></alg>)",
       "text", kPath, "unsupported SmartArt `hierarchy1` algorithm `conn` for owner `text` at `layoutNode[0]/alg[0]`"},
      {check_algorithm, F::Pyramid1,
       R"(<alg type="pyra"><param type="linDir" val="fromB"/><param type="txDir" val="fromT"/><param type="pyraAcctPos" val="aft"/><param type="pyraAcctTxMar" val="step"/><param type="pyraAcctBkgdNode" val="acctBkgd"/><param type="pyraAcctTxNode" val="acctTx"/><param type="pyraLvlNode" val="level"/></alg>)",
       "#root", kPath, "unsupported SmartArt `pyramid1` algorithm `pyra` for owner `#root` at `layoutNode[0]/alg[0]`"},
      {check_algorithm, F::Pyramid1,
       R"(<alg type="pyra"><param type="linDir" val="fromB"/><param type="txDir" val="fromT"/><param type="pyraAcctPos" val="bef"/><param type="pyraAcctTxMar" val="step"/><param type="pyraAcctBkgdNode" val="acctBkgd"/><param type="pyraAcctTxNode" val="acctTx"/><param type="pyraLvlNode" val="level"/></alg>)",
       "#root", "layoutNode[0]/choose[0]/if[0]/alg[0]", std::nullopt},
      {check_algorithm, F::Pyramid1, R"(<alg type="composite"><param type="horzAlign" val="none"/></alg>)",
       "#anonymous", "layoutNode[0]/choose[0]/else[0]/alg[0]",
       "unsupported SmartArt `pyramid1` algorithm `composite` for owner `#anonymous` at "
       "`layoutNode[0]/choose[0]/else[0]/alg[0]`"},
      {check_algorithm, F::CircleRelationship, R"(<alg type="sp"/>)", "Accent7", kPath, std::nullopt},
      {check_algorithm, F::CircleRelationship, R"(<alg type="sp"/>)", "AccentHold2", kPath, std::nullopt},
      {check_algorithm, F::CircleRelationship, R"(<alg type="sp"/>)", "Parent", kPath,
       "unsupported SmartArt `CircleRelationship` algorithm `sp` for owner `Parent` at `layoutNode[0]/alg[0]`"},
      {check_algorithm, F::CircleRelationship, R"(<alg type="composite"><param type="ar" val="1.592"/></alg>)",
       "AccentHold2", kPath, std::nullopt},
      {check_algorithm, F::CircleRelationship, R"(<alg type="composite"><param type="ar" val="1.592"/></alg>)", "#root",
       kPath, std::nullopt},
      {check_algorithm, F::CircleRelationship, R"(<alg type="composite"><param type="ar" val="1.5920"/></alg>)", "#root",
       kPath,
       "unsupported SmartArt `CircleRelationship` algorithm parameter semantics for `composite`: [(\"ar\", \"1.5920\")]"},
      {check_algorithm, F::CircleRelationship, R"(<alg type="composite"><param type="ar" val="1.592"/></alg>)", "Accent7",
       kPath, "unsupported SmartArt `CircleRelationship` algorithm `composite` for owner `Accent7` at `layoutNode[0]/alg[0]`"},
      {check_algorithm, F::Cycle1, R"(<alg type="sp"/>)", "#root", kPath,
       "unsupported SmartArt `cycle1` algorithm parameter semantics for `sp`: []"},
      {check_algorithm, F::Other, R"(<alg type="sp"/>)", "#root", kPath,
       "unsupported SmartArt `urn:x` algorithm parameter semantics for `sp`: []"},
  });
}

// Constraints pass through stages. A number that does not parse is named first, a set of
// attributes the family does not use is refused as a field set, and a known set with the wrong
// values or owner is refused with the whole instruction printed. The field set is listed
// alphabetically, while the printed instruction keeps the attributes in document order.
TEST(ConstraintAcceptance, Cases) {
  // This accepted constraint is the base for neighbouring rows: adding op="equ" makes an unknown
  // field set, and changing the factor to abc makes a numeric error.
  const std::string w = R"(<constr type="w" for="ch" forName="parentText" refType="w" fact="0.5"/>)";
  // INF in capitals is accepted as a value, whereas inf and nan are read as numbers and then
  // refused as not finite; abc is not numeric at all. The owner decides between near twins:
  // parentLeftMargin takes h and not w, and hierChild1 may constrain hierChild2 but not a child
  // with its own name. Among the rules, max="x" is reported although the type is missing too, so
  // numbers are checked before the type; with max="INF" the missing type comes out.
  run({
      {check_constraint, F::List1, w, "linear", "", std::nullopt},
      {check_constraint, F::List1, R"(<constr type="w" for="ch" forName="parentText" refType="w" fact="0.5" op="equ"/>)",
       "linear", "", "unsupported SmartArt `list1` constraint field set `fact,for,forName,op,refType,type`"},
      {check_constraint, F::List1, R"(<constr refType="w"/>)", "linear", "",
       "unsupported SmartArt `list1` constraint field set `refType`"},
      {check_constraint, F::List1, R"(<constr type="w" val="INF"/>)", "linear", "", std::nullopt},
      {check_constraint, F::List1, R"(<constr type="w" val="inf"/>)", "linear", "", "SmartArt `val` is not finite"},
      {check_constraint, F::List1, R"(<constr type="w" for="ch" forName="parentText" refType="w" fact="abc"/>)",
       "linear", "", "SmartArt `fact` is not numeric"},
      {check_constraint, F::List1, R"(<constr type="h" refType="w"/>)", "parentLeftMargin", "", std::nullopt},
      {check_constraint, F::List1, R"(<constr type="w" refType="w"/>)", "parentLeftMargin", "",
       "unsupported SmartArt `list1` constraint semantics for owner `parentLeftMargin`: DiagramRenderInstruction { "
       "kind: Constraint, attributes: [(\"type\", \"w\"), (\"refType\", \"w\")], children: [] }"},
      {check_constraint, F::List1, R"(<constr type="x" refType="w"/>)", "linear", "",
       "unsupported SmartArt `list1` constraint semantics for owner `linear`: DiagramRenderInstruction { kind: "
       "Constraint, attributes: [(\"type\", \"x\"), (\"refType\", \"w\")], children: [] }"},
      {check_constraint, F::Hierarchy1, R"(<constr type="w" for="ch" forName="hierChild1" refType="w"/>)",
       "hierChild1", "",
       "unsupported SmartArt `hierarchy1` constraint semantics for owner `hierChild1`: DiagramRenderInstruction { "
       "kind: Constraint, attributes: [(\"type\", \"w\"), (\"for\", \"ch\"), (\"forName\", \"hierChild1\"), "
       "(\"refType\", \"w\")], children: [] }"},
      {check_constraint, F::Hierarchy1, R"(<constr type="w" for="ch" forName="hierChild2" refType="w"/>)",
       "hierChild1", "", std::nullopt},
      {check_constraint, F::Hierarchy1, R"(<constr type="w" fact="1" refType="w"/>)", "composite", "", std::nullopt},
      {check_constraint, F::Hierarchy1, R"(<constr type="sp" fact="1" refType="w"/>)", "composite", "",
       "unsupported SmartArt `hierarchy1` constraint semantics for owner `composite`: DiagramRenderInstruction { "
       "kind: Constraint, attributes: [(\"type\", \"sp\"), (\"fact\", \"1\"), (\"refType\", \"w\")], children: [] }"},
      {check_constraint, F::CircleRelationship, R"(<constr type="w" for="ch" forName="Accent14" refType="w" fact="1"/>)",
       "#root", "",
       "unsupported SmartArt `CircleRelationship` constraint semantics for owner `#root`: DiagramRenderInstruction { "
       "kind: Constraint, attributes: [(\"type\", \"w\"), (\"for\", \"ch\"), (\"forName\", \"Accent14\"), (\"refType\", "
       "\"w\"), (\"fact\", \"1\")], children: [] }"},
      {check_constraint, F::Cycle1, R"(<constr type="w" val="1"/>)", "#root", "",
       "unsupported SmartArt `cycle1` constraint field set `type,val`"},
      {check_rule, F::List1, R"(<rule type="h" val="INF"/>)", "childText", "", std::nullopt},
      {check_rule, F::List1, R"(<rule type="h" val="INF" for="ch"/>)", "childText", "",
       "unsupported SmartArt `list1` rule semantics for owner `childText`: DiagramRenderInstruction { kind: Rule, "
       "attributes: [(\"type\", \"h\"), (\"val\", \"INF\"), (\"for\", \"ch\")], children: [] }"},
      {check_rule, F::List1, R"(<rule type="primFontSz" for="des" forName="parentText" val="5"/>)", "linear", "",
       std::nullopt},
      {check_rule, F::Pyramid1, R"(<rule type="primFontSz" val="5"/>)", "acctTx", "",
       "unsupported SmartArt `pyramid1` rule semantics for owner `acctTx`: DiagramRenderInstruction { kind: Rule, "
       "attributes: [(\"type\", \"primFontSz\"), (\"val\", \"5\")], children: [] }"},
      {check_rule, F::Pyramid1, R"(<rule type="secFontSz" val="5"/>)", "acctTx", "", std::nullopt},
      {check_rule, F::Matrix1, R"(<rule type="primFontSz" val="5"/>)", "tile3text", "", std::nullopt},
      {check_rule, F::List1, R"(<rule val="5" max="x"/>)", "linear", "", "SmartArt `max` is not numeric"},
      {check_rule, F::List1, R"(<rule val="5" max="INF"/>)", "linear", "", "SmartArt rule has no type"},
      {check_rule, F::List1, R"(<rule type="h" fact="nan"/>)", "linear", "", "SmartArt `fact` is not finite"},
  });
}

// Iterations and conditions are matched as whole selectors. The message prints them as a tuple
// with fixed places, where None marks an absent attribute, so one attribute too many or too few is
// enough for a refusal.
TEST(InstructionAcceptance, IterationsAndConditions) {
  // The path of the first branch of the first choose. For CircleRelationship the same condition
  // passes here and is refused under choose[1], so the position is part of the match.
  const std::string chooser = "layoutNode[0]/choose[0]/if[0]";
  // In the forEach tuple the third to sixth places are axis, ptType, st and cnt; in the condition
  // tuple the seven places are axis, ptType, func, arg, op, val and name. Lists such as st="1 3"
  // have one entry per axis step, and "1 6" is refused where "1 3" passes. An axis like des gets a
  // message of its own in place of the selector. A forEach may also have nothing but a ref, as the
  // hierarchy1 row shows.
  run({
      {check_iteration, F::List1, R"(<forEach axis="ch" ptType="node"/>)", "linear", "", std::nullopt},
      {check_iteration, F::List1, R"(<forEach axis="ch" ptType="node" st="1"/>)", "linear", "",
       "unsupported SmartArt `list1` forEach selector (None, None, Some(\"ch\"), Some(\"node\"), Some(\"1\"), None, "
       "None, None)"},
      {check_iteration, F::List1, R"(<forEach axis="des" ptType="node" st="1"/>)", "linear", "",
       "unsupported SmartArt iteration axis `des`"},
      {check_iteration, F::Matrix1, R"(<forEach axis="ch" ptType="node"/>)", "matrix", "",
       "unsupported SmartArt `matrix1` forEach selector (None, None, Some(\"ch\"), Some(\"node\"), None, None, None, "
       "None)"},
      {check_iteration, F::CircleRelationship, R"(<forEach axis="ch ch" ptType="node node" st="1 3" cnt="1 1"/>)",
       "#root", "", std::nullopt},
      {check_iteration, F::CircleRelationship, R"(<forEach axis="ch ch" ptType="node node" st="1 6" cnt="1 1"/>)",
       "#root", "",
       "unsupported SmartArt `CircleRelationship` forEach selector (None, None, Some(\"ch ch\"), Some(\"node node\"), "
       "Some(\"1 6\"), Some(\"1 1\"), None, None)"},
      {check_iteration, F::Hierarchy1, R"(<forEach ref="repeat"/>)", "hierChild2", "", std::nullopt},
      {check_condition, F::CircleRelationship,
       R"(<if axis="ch ch" ptType="node node" func="cnt" op="equ" val="2"/>)", "#root", chooser, std::nullopt},
      {check_condition, F::CircleRelationship,
       R"(<if axis="ch ch" ptType="node node" func="cnt" op="equ" val="2"/>)", "#root", "layoutNode[0]/choose[1]/if[0]",
       "unsupported SmartArt `CircleRelationship` condition semantics (Some(\"ch ch\"), Some(\"node node\"), "
       "Some(\"cnt\"), None, Some(\"equ\"), Some(\"2\"), None) for owner `#root` at `layoutNode[0]/choose[1]/if[0]`"},
      {check_condition, F::CircleRelationship,
       R"(<if axis="ch ch" ptType="node node" func="cnt" op="equ" val="5"/>)", "#root", chooser,
       "unsupported SmartArt `CircleRelationship` condition semantics (Some(\"ch ch\"), Some(\"node node\"), "
       "Some(\"cnt\"), None, Some(\"equ\"), Some(\"5\"), None) for owner `#root` at `layoutNode[0]/choose[0]/if[0]`"},
      {check_condition, F::List1, R"(<if func="var" arg="dir" op="equ" val="norm"/>)", "parentText", chooser,
       std::nullopt},
      {check_condition, F::List1, R"(<if name="Name1" func="var" arg="dir" op="equ" val="norm"/>)", "linear", chooser,
       "unsupported SmartArt `list1` condition semantics (None, None, Some(\"var\"), Some(\"dir\"), Some(\"equ\"), "
       "Some(\"norm\"), Some(\"Name1\")) for owner `linear` at `layoutNode[0]/choose[0]/if[0]`"},
      {check_condition, F::List1, R"(<if func="var" arg="dir" op="equ" val="norm"/>)", "childText", chooser,
       "unsupported SmartArt `list1` condition semantics (None, None, Some(\"var\"), Some(\"dir\"), Some(\"equ\"), "
       "Some(\"norm\"), None) for owner `childText` at `layoutNode[0]/choose[0]/if[0]`"},
      {check_condition, F::Hierarchy1, R"(<if axis="self" func="depth" op="lte" val="4"/>)", "#anonymous", chooser,
       std::nullopt},
      {check_condition, F::Pyramid1, R"(<if axis="self" ptType="node" func="pos" op="equ" val="1"/>)", "level", "",
       std::nullopt},
  });
}

// Shapes are refused at two levels. If the combination of attributes is unknown to the family, the
// message names the type, with `none` for a missing one; if it is known but not for this owner,
// the message names the owner and lists the attributes.
TEST(InstructionAcceptance, ShapesMappingsVariablesAdjustments) {
  // The matrix1 rows show both levels: rot="90" with round1Rect passes for tile4 and is refused by
  // owner for tile1, while an added empty blip is refused by type. A mapping prints five places,
  // the last being step, so step="1" alone turns an accepted presOf into a refused one. An empty
  // presOf can be valid, as for hierRoot3. An adjustment without any attribute is reported for its
  // index, before its value.
  run({
      {check_shape, F::List1, R"(<shape type="rect" zOrderOff="-2"/>)", "childText", "", std::nullopt},
      {check_shape, F::List1, R"(<shape zOrderOff="-2" type="rect"/>)", "parentText", "",
       "unsupported SmartArt `list1` shape semantics for owner `parentText`: [(\"zOrderOff\", \"-2\"), (\"type\", "
       "\"rect\")]"},
      {check_shape, F::List1, R"(<shape type="ellipse"/>)", "parentText", "",
       "unsupported SmartArt `list1` shape semantics for type `ellipse`"},
      {check_shape, F::List1, R"(<shape rot="90"/>)", "linear", "",
       "unsupported SmartArt `list1` shape semantics for type `none`"},
      {check_shape, F::Matrix1, R"(<shape rot="90" type="round1Rect"/>)", "tile4", "", std::nullopt},
      {check_shape, F::Matrix1, R"(<shape rot="90" type="round1Rect"/>)", "tile1", "",
       "unsupported SmartArt `matrix1` shape semantics for owner `tile1`: [(\"rot\", \"90\"), (\"type\", "
       "\"round1Rect\")]"},
      {check_shape, F::Matrix1, R"(<shape rot="270" type="round1Rect" blip=""/>)", "tile1", "",
       "unsupported SmartArt `matrix1` shape semantics for type `round1Rect`"},
      {check_shape, F::CircleRelationship, "<shape/>", "Accent9", "", std::nullopt},
      {check_shape, F::CircleRelationship, R"(<shape type="ellipse"/>)", "Accent9", "",
       "unsupported SmartArt `CircleRelationship` shape semantics for owner `Accent9`: [(\"type\", \"ellipse\")]"},
      {check_shape, F::CircleRelationship, R"(<shape type="ellipse"/>)", "AccentHold3", "", std::nullopt},
      {check_mapping, F::Matrix1,
       R"(<presOf axis="ch ch desOrSelf" ptType="node node node" st="1 3 1" cnt="1 1 0"/>)", "tile2text", "",
       std::nullopt},
      {check_mapping, F::Matrix1,
       R"(<presOf axis="ch ch desOrSelf" ptType="node node node" st="1 3 1" cnt="1 1 0"/>)", "centerTile", "",
       "unsupported SmartArt `matrix1` presOf selector (Some(\"ch ch desOrSelf\"), Some(\"node node node\"), "
       "Some(\"1 3 1\"), Some(\"1 1 0\"), None) for owner `centerTile`"},
      {check_mapping, F::List1, R"(<presOf axis="des" ptType="node"/>)", "childText", "", std::nullopt},
      {check_mapping, F::List1, R"(<presOf axis="des" ptType="node" step="1"/>)", "childText", "",
       "unsupported SmartArt `list1` presOf selector (Some(\"des\"), Some(\"node\"), None, None, Some(\"1\")) for owner "
       "`childText`"},
      {check_mapping, F::Hierarchy1, "<presOf/>", "hierRoot3", "", std::nullopt},
      {check_mapping, F::List1, "<presOf/>", "#none", "", "unsupported SmartArt `list1` presOf selector (None, None, "
                                                          "None, None, None) for owner `#none`"},
      {check_adjustment, F::Matrix1, R"(<adj idx="1" val="0.2"/>)", "tile1text", "", std::nullopt},
      {check_adjustment, F::Matrix1, R"(<adj idx="1" val="0.2"/>)", "tile2text", "",
       "unsupported SmartArt `matrix1` adjustment index `1` value `0.2` for owner `tile2text`"},
      {check_adjustment, F::Matrix1, "<adj/>", "tile1text", "", "SmartArt adjustment has no index"},
      {check_adjustment, F::Matrix1, R"(<adj idx="1"/>)", "tile1text", "", "SmartArt adjustment has no value"},
      {check_adjustment, F::Hierarchy1, R"(<adj idx="1" val="0.1"/>)", "background3", "", std::nullopt},
  });
  // Variables sit under a variable list; check them on their own.
  struct VarCase {
    F family;
    // The name is the variable element's own name and not an attribute; the value is what its val
    // attribute holds.
    std::string name, value;
    std::optional<std::string> owner;
    Refusal expected;
  };
  // Values are matched exactly: chPref passes with 3 and fails with 2. An empty value is still a
  // value and shows as an empty pair of backquotes, unlike the absent one checked at the end. In
  // the last row the byte D3 is followed by an ASCII letter and so is no valid UTF-8; the message
  // carries one U+FFFD in its place. The letter P is no hex digit, so it ends the escape; a hex
  // digit there would be read as part of it.
  const VarCase vars[] = {
      {F::Hierarchy1, "chPref", "2", "text", "unsupported SmartArt `hierarchy1` variable `chPref` value `2` for owner `text`"},
      {F::Hierarchy1, "chPref", "3", "text", std::nullopt},
      {F::Hierarchy1, "chPref", "", "text", "unsupported SmartArt `hierarchy1` variable `chPref` value `` for owner `text`"},
      {F::List1, "bulletEnabled", "1", "childText",
       "unsupported SmartArt `list1` variable `bulletEnabled` value `1` for owner `childText`"},
      {F::Matrix1, "animLvl", "ctr", "diagram", std::nullopt},
      {F::Pyramid1, "dir", "norm", std::nullopt, "unsupported SmartArt `pyramid1` variable `dir` value `norm` for owner `#none`"},
      // A variable's name is its element's, whose bytes need not be UTF-8.
      {F::Hierarchy1, "ch\xD3Pref", "3", "text",
       "unsupported SmartArt `hierarchy1` variable `ch\uFFFDPref` value `3` for owner `text`"},
  };
  for (const VarCase& v : vars) {
    // The instruction is built by hand instead of being parsed, which also allows a name with a
    // broken byte that an XML reader might not let through.
    const DiagramRenderInstruction variable{pml::DiagramRenderInstructionKind::Variable, v.name, {{"val", v.value}}, {}};
    const auto family = family_of(v.family);
    // Name and value are printed on failure, since several rows share the name chPref and differ
    // in the value alone.
    EXPECT_EQ(check_variable({family, variable, 3, v.owner, ""}), v.expected) << v.name << "=" << v.value;
  }
  // The attribute list is empty, so val is absent and not merely blank.
  const DiagramRenderInstruction no_value{pml::DiagramRenderInstructionKind::Variable, "chPref", {}, {}};
  const auto h = family_of(F::Hierarchy1);
  // The owner is one that appears in no accepted row, yet the message speaks of the missing value
  // alone: that check comes before the owner is looked at, and its text names neither family nor
  // owner.
  EXPECT_EQ(check_variable({h, no_value, 3, std::optional<std::string>("nobody"), ""}),
            "SmartArt variable `chPref` has no value");
}

}  // namespace
}  // namespace quarn::smartart
