// Attribute helpers shared by the vocabulary checks and the evaluation, and
// the debug forms their messages embed.

#include <gtest/gtest.h>

#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {
namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;

// Table-driven checks of helpers that take an AttributeList and return plain values, so a case is
// one row and needs no XML. This test covers how many nodes an iteration visits: a ref attribute
// answers 1 before the axis is looked at, a missing or multi-step axis also answers 1, and ch and
// followSib start from the node count. The later tests cover numeric and membership checks, owner
// and path names, and the text forms that messages embed.
TEST(InstructionAttributes, IterationAxisNodes) {
  struct Case {
    AttributeList attributes;
    uint64_t nodes;
    std::expected<uint64_t, std::string> expected;
  };
  const std::string invalid = "SmartArt iteration count is invalid";
  // followSib gives one fewer than the nodes and stays at 0 for 0. For ch the first token of cnt
  // is an upper limit: 2 of 5 gives 2, while "7 x" gives 5 and the x is not read. A blank cnt
  // counts as absent, but 0 means none. The largest unsigned 64-bit value still parses and is cut
  // to 5; one more is invalid. For des the axis message comes back even when cnt is bad too, so
  // the axis is checked first.
  const Case cases[] = {
      {{{"ref", "x"}, {"axis", "bogus"}}, 5, 1},
      {{{"axis", "followSib"}}, 0, 0},
      {{{"axis", "followSib"}}, 5, 4},
      {{}, 5, 1},
      {{{"axis", "ch"}}, 5, 5},
      {{{"axis", "ch ch"}}, 5, 1},
      {{{"axis", "par ch"}}, 5, 1},
      {{{"axis", "root des"}}, 5, 1},
      {{{"axis", "ch"}, {"cnt", " \t2 \n"}}, 5, 2},
      {{{"axis", "ch"}, {"cnt", "7 x"}}, 5, 5},
      {{{"axis", "ch"}, {"cnt", "1 1"}}, 5, 1},
      {{{"axis", "ch"}, {"cnt", "0"}}, 5, 0},
      {{{"axis", "ch"}, {"cnt", "+3"}}, 5, 3},
      {{{"axis", "ch"}, {"cnt", ""}}, 5, 5},
      {{{"axis", "ch"}, {"cnt", "   "}}, 5, 5},
      {{{"axis", "ch"}, {"cnt", "\xc2\xa0" "2"}}, 5, 2},
      {{{"axis", "ch"}, {"cnt", "18446744073709551615"}}, 5, 5},
      {{{"axis", "ch"}, {"cnt", "18446744073709551616"}}, 5, std::unexpected(invalid)},
      {{{"axis", "ch"}, {"cnt", "-1"}}, 5, std::unexpected(invalid)},
      {{{"axis", "ch"}, {"cnt", "x"}}, 5, std::unexpected(invalid)},
      {{{"axis", "ch"}, {"cnt", "+"}}, 5, std::unexpected(invalid)},
      {{{"axis", "ch"}, {"cnt", "-"}}, 5, std::unexpected(invalid)},
      {{{"axis", "des"}}, 5, std::unexpected("unsupported SmartArt iteration axis `des`")},
      {{{"axis", "des"}, {"cnt", "x"}}, 5, std::unexpected("unsupported SmartArt iteration axis `des`")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iteration_axis_nodes(c.attributes, c.nodes), c.expected) << testing::PrintToString(c.attributes);
  }
}

TEST(InstructionAttributes, NumericChecksAndMembership) {
  struct Case {
    std::string value;
    std::optional<std::string> expected;
  };
  // The accepted syntax is narrower than that of strtod, which would also take leading space, 0x10
  // and nan(1). A well-formed number that overflows a double, such as 1e400, is refused as not
  // finite, as are the words for infinity and NaN.
  const Case cases[] = {
      {"1e3", std::nullopt},         {"-0.5", std::nullopt},
      {"+.5", std::nullopt},         {"5.", std::nullopt},
      {"1e400", "SmartArt `fact` is not finite"},
      {"INF", "SmartArt `fact` is not finite"}, {"-infinity", "SmartArt `fact` is not finite"},
      {"NaN", "SmartArt `fact` is not finite"},
      {"abc", "SmartArt `fact` is not numeric"}, {"", "SmartArt `fact` is not numeric"},
      {" 1", "SmartArt `fact` is not numeric"}, {"1e", "SmartArt `fact` is not numeric"},
      {"0x10", "SmartArt `fact` is not numeric"}, {"nan(1)", "SmartArt `fact` is not numeric"},
      {".", "SmartArt `fact` is not numeric"},   {"++1", "SmartArt `fact` is not numeric"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_numeric_attribute({{"fact", c.value}}, "fact"), c.expected) << c.value;
  }
  // A missing attribute passes, so this check says nothing about presence.
  EXPECT_EQ(check_numeric_attribute({{"val", "x"}}, "fact"), std::nullopt);
  // The first pair of a name decides.
  EXPECT_EQ(check_numeric_attribute({{"fact", "1"}, {"fact", "x"}}, "fact"), std::nullopt);
  EXPECT_TRUE(attribute_value_in({}, "op", {"gte"}));
  EXPECT_TRUE(attribute_value_in({{"op", "gte"}}, "op", {"lte", "gte"}));
  EXPECT_FALSE(attribute_value_in({{"op", "equ"}}, "op", {"lte", "gte"}));
  // An empty value is present and has to match the list, unlike the missing op above, which
  // passes.
  EXPECT_FALSE(attribute_value_in({{"op", ""}}, "op", {"lte", "gte"}));
  EXPECT_EQ(lookup_pair_value(AttributeList{{"a", ""}}, "a"), OptionalText(""));
  EXPECT_EQ(lookup_pair_value(AttributeList{{"A", "1"}}, "a"), std::nullopt);
}

TEST(InstructionAttributes, FieldSetsAndOwners) {
  EXPECT_EQ(attribute_field_set({{"val", "1"}, {"type", "w"}, {"forName", "x"}, {"for", "ch"}}), "for,forName,type,val");
  // Names are sorted, values are dropped and a repeated name stays repeated, so a duplicate
  // attribute gives a different text.
  EXPECT_EQ(attribute_field_set({{"b", "1"}, {"a", "2"}, {"b", "3"}}), "a,b,b");
  EXPECT_EQ(attribute_field_set({}), "");

  DiagramRenderInstruction named{K::LayoutNode, "", {{"name", "linear"}}, {}};
  DiagramRenderInstruction unnamed{K::LayoutNode, "", {}, {}};
  // Its own name attribute must not make it an owner: it keeps the owner passed in, or none.
  DiagramRenderInstruction constraint{K::Constraint, "", {{"name", "ignored"}}, {}};
  EXPECT_EQ(instruction_owner(named, std::nullopt), "linear");
  EXPECT_EQ(instruction_owner(unnamed, std::nullopt), "#root");
  // An unnamed node below an owner does not inherit that owner's name; #root is for the one with
  // no owner above it.
  EXPECT_EQ(instruction_owner(unnamed, std::string("linear")), "#anonymous");
  EXPECT_EQ(instruction_owner(constraint, std::string("linear")), "linear");
  EXPECT_EQ(instruction_owner(constraint, std::nullopt), std::nullopt);
  EXPECT_EQ(owner_text(std::nullopt), "#none");
  EXPECT_EQ(child_instruction_path("layoutNode[0]/choose[0]", "if", 1), "layoutNode[0]/choose[0]/if[1]");
}

TEST(InstructionAttributes, DebugForms) {
  // Control characters without a short escape print as lowercase hex without padding, U+0085
  // included, while a printable accented letter stays as it is. The explicit length 4 keeps the
  // trailing NUL in the string.
  const std::pair<std::string, std::string> cases[] = {
      {"linear", "\"linear\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\n\r\t\0", 4), "\"\\n\\r\\t\\0\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"\xc2\x85|\xc3\xa9", "\"\\u{85}|\xc3\xa9\""},
      {"'", "\"'\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(debug_text(text), expected);
  EXPECT_EQ(debug_optional("linear"), "Some(\"linear\")");
  EXPECT_EQ(debug_optional(std::nullopt), "None");
  const OptionalText members[] = {"ch", "node", std::nullopt};
  EXPECT_EQ(debug_tuple(members), "(Some(\"ch\"), Some(\"node\"), None)");
  EXPECT_EQ(debug_pairs(AttributeList{{"linDir", "fromL"}, {"horzAlign", "l"}}),
            "[(\"linDir\", \"fromL\"), (\"horzAlign\", \"l\")]");
  EXPECT_EQ(debug_pairs(AttributeList{}), "[]");
  // The second field is printed for Variable and Unsupported, in parentheses and escaped like
  // other text, and is left out for Constraint.
  const DiagramRenderInstruction tree{
      K::Constraint,
      "",
      {{"type", "w"}},
      {{K::Variable, "dir", {{"val", "norm"}}, {}}, {K::Unsupported, "odd\"", {}, {}}}};
  EXPECT_EQ(debug_instruction(tree),
            "DiagramRenderInstruction { kind: Constraint, attributes: [(\"type\", \"w\")], children: ["
            "DiagramRenderInstruction { kind: Variable(\"dir\"), attributes: [(\"val\", \"norm\")], children: [] }, "
            "DiagramRenderInstruction { kind: Unsupported(\"odd\\\"\"), attributes: [], children: [] }] }");
}

}  // namespace
}  // namespace quarn::smartart
