/*
 * Checks how a shape's size and its guide formulas become numbers. seed_builtin_guides starts a
 * map of named values, evaluate_guides and evaluate_formula_guides add their results to it in list
 * order, and evaluate_text_rectangle resolves its operands from it. The order of these calls
 * matters, because an operand can refer just to names already in the map. Failures come back as a
 * GeometryError and are compared by message.
 */
#include "dml/guide_evaluation.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarn::dml {
namespace {

GuideOperand lit(double v) { return GuideOperand::literal(v); }
GuideOperand ref(const char* name) { return GuideOperand::guide(name); }
GeometryGuide gd(const char* name, GuideOperation op, std::vector<GuideOperand> operands) {
  return GeometryGuide{name, op, std::move(operands)};
}

TEST(GuideEvaluation, SeedsTheBuiltInGuides) {
  // Different width and height make a mix-up visible: wd3 is 100 / 3, while ssd32 is 50 / 32 =
  // 1.5625. Angles count 60000 to the degree, so cd4 is 90 degrees, or 5400000, and 7cd8 is 315
  // degrees, or 18900000.
  auto map = seed_builtin_guides(100, 50);
  ASSERT_TRUE(map);
  // The exact count means that a new built-in has to be added here too. It would also reserve its
  // name, since guides may not redefine built-ins.
  EXPECT_EQ(map->size(), 39u);
  const std::pair<const char*, double> want[] = {
      {"hc", 50}, {"vc", 25}, {"ss", 50}, {"ls", 100}, {"wd3", 33.333333333333336},
      {"ssd32", 1.5625}, {"cd4", 5400000}, {"l", 0}, {"r", 100}, {"b", 50}, {"7cd8", 18900000},
  };
  for (const auto& [name, value] : want) EXPECT_EQ(map->at(name), value) << name;
  EXPECT_FALSE(map->contains("hd12"));
  EXPECT_FALSE(map->contains("ssd3"));
}

TEST(GuideEvaluation, RefusesSizesThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  // Both sizes are bad here, so the message shows that width is judged first.
  auto both = seed_builtin_guides(std::nan(""), inf);
  ASSERT_FALSE(both);
  EXPECT_EQ(fmt_geometry_error(both.error()), "non-finite value: shape width");
  auto height = seed_builtin_guides(1, inf);
  ASSERT_FALSE(height);
  EXPECT_EQ(fmt_geometry_error(height.error()), "non-finite value: shape height");
  // Zero is a finite size and is accepted.
  EXPECT_TRUE(seed_builtin_guides(0, 0));
}

struct OperationCase {
  GuideOperation op;
  std::vector<double> operands;
  double want;
};

TEST(GuideEvaluation, ComputesEachOperation) {
  // Results are compared exactly, so the grouping of the expected trigonometry matters: units /
  // 60000, times pi, then / 180. Another order could differ in the last bit.
  const double pi = 3.141592653589793;
  // AddSub is 6 + 4 - 3 = 7 and AddDiv is (6 + 4) / 5 = 2. IfElse picks its third operand when the
  // first is 0. At2 takes x before y and keeps negative angles, so (0, -1) gives -90 degrees and
  // not 270. Mod is the root of 9 + 16 + 144, which is 13. Pin with a lower bound of 10 above its
  // upper bound of 0 settles on the lower one. Sqrt works on the magnitude, so -4 gives 2.
  const OperationCase cases[] = {
      {GuideOperation::MulDiv, {6, 4, 3}, 8},
      {GuideOperation::AddSub, {6, 4, 3}, 7},
      {GuideOperation::AddDiv, {6, 4, 5}, 2},
      {GuideOperation::IfElse, {0, 5, 7}, 7},
      {GuideOperation::IfElse, {1, 5, 7}, 5},
      {GuideOperation::Abs, {-3}, 3},
      {GuideOperation::At2, {1, 1}, 2700000},
      {GuideOperation::At2, {-1, 0}, 10800000},
      {GuideOperation::At2, {0, -1}, -5400000},
      {GuideOperation::Cat2, {10, 3, 4}, 10 * std::cos(std::atan2(4.0, 3.0))},
      {GuideOperation::Sat2, {10, 3, 4}, 10 * std::sin(std::atan2(4.0, 3.0))},
      {GuideOperation::Cos, {100, 5400000}, 100 * std::cos(((5400000.0 / 60000) * pi) / 180)},
      {GuideOperation::Sin, {100, 5400000}, 100},
      {GuideOperation::Max, {2, 3}, 3},
      {GuideOperation::Min, {2, 3}, 2},
      {GuideOperation::Mod, {3, 4, 12}, 13},
      {GuideOperation::Pin, {0, -5, 100}, 0},
      {GuideOperation::Pin, {0, 150, 100}, 100},
      {GuideOperation::Pin, {0, 50, 100}, 50},
      {GuideOperation::Pin, {10, 5, 0}, 10},
      {GuideOperation::Sqrt, {-4}, 2},
      {GuideOperation::Val, {-4653}, -4653},
  };
  // Literal operands need no lookup, so an empty map is enough.
  GuideValueMap empty;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(guide_operation_name(c.op)));
    std::vector<GuideOperand> operands;
    for (double v : c.operands) operands.push_back(lit(v));
    auto got = evaluate_guide_operation(empty, c.op, operands);
    ASSERT_TRUE(got) << fmt_geometry_error(got.error());
    EXPECT_EQ(*got, c.want);
  }
  // Right angles are not snapped. Pi / 2 has no exact double, so the cosine times 100 is about
  // 6e-15 instead of 0, and the tangent is a huge finite number instead of an error.
  auto cos = evaluate_guide_operation(empty, GuideOperation::Cos, std::vector{lit(100), lit(5400000)});
  ASSERT_TRUE(cos);
  EXPECT_NE(*cos, 0);
  EXPECT_LT(std::fabs(*cos), 1e-13);
  auto tan = evaluate_guide_operation(empty, GuideOperation::Tan, std::vector{lit(1), lit(5400000)});
  ASSERT_TRUE(tan);
  EXPECT_GT(*tan, 1e16);
}

TEST(GuideEvaluation, ReportsFailuresOfOneFormula) {
  GuideValueMap empty;
  struct Case {
    GuideOperation op;
    std::vector<GuideOperand> operands;
    const char* message;
  };
  // Negative zero counts as a zero divisor. The product 1e308 * 10 overflows before the division
  // by 1 could matter. With p and q both unknown, the first is named. An infinite literal can be
  // built directly, without the reader's check, so evaluation tests operands as well as the
  // result.
  const Case cases[] = {
      {GuideOperation::MulDiv, {lit(1), lit(2), lit(0)}, "division by zero"},
      {GuideOperation::MulDiv, {lit(1), lit(2), lit(-0.0)}, "division by zero"},
      {GuideOperation::AddDiv, {lit(1), lit(2), lit(0)}, "division by zero"},
      {GuideOperation::MulDiv, {lit(1e308), lit(10), lit(1)}, "non-finite value: guide result"},
      {GuideOperation::AddSub, {ref("p"), ref("q"), lit(1)}, "unknown guide: p"},
      {GuideOperation::MulDiv, {lit(1), lit(2)}, "guide operation MulDiv expects 3 arguments, got 2"},
      {GuideOperation::Val, {lit(std::numeric_limits<double>::infinity())}, "non-finite value: literal"},
  };
  for (const auto& c : cases) {
    auto got = evaluate_guide_operation(empty, c.op, c.operands);
    ASSERT_FALSE(got) << c.message;
    EXPECT_EQ(fmt_geometry_error(got.error()), c.message);
  }
  // Drawing lets a zero divisor give 0.
  auto zero = evaluate_guide_operation(empty, GuideOperation::MulDiv, std::vector{lit(1), lit(2), lit(0)},
                                       {DivisionByZeroPolicy::kZero});
  // The same formula fails in the table above, where no policy is passed.
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, 0);
}

TEST(GuideEvaluation, AppliesOverridesAndRefusesDuplicates) {
  auto map = seed_builtin_guides(200, 100);
  ASSERT_TRUE(map);
  // The override replaces the default without evaluating its formula, which
  // would fail here.
  std::vector<GeometryGuide> av = {gd("adj", GuideOperation::MulDiv, {lit(1), lit(1), lit(0)}),
                                   gd("adj2", GuideOperation::Val, {lit(7)})};
  GuideValueMap overrides{{"adj", 25000}};
  ASSERT_TRUE(evaluate_guides(*map, av, overrides));
  EXPECT_EQ(map->at("adj"), 25000);
  EXPECT_EQ(map->at("adj2"), 7);

  // An adjust guide may repeat neither an earlier one in its list nor a built-in name such as w,
  // which the seeded map already holds.
  const std::pair<std::vector<GeometryGuide>, const char*> bad_adjust[] = {
      {{gd("adj", GuideOperation::Val, {lit(1)}), gd("adj", GuideOperation::Val, {lit(2)})},
       "duplicate guide: adj"},
      {{gd("w", GuideOperation::Val, {lit(1)})}, "duplicate guide: w"},
  };
  for (const auto& [guides, message] : bad_adjust) {
    // A new map per case keeps names from the previous case out of the duplicate check.
    auto fresh = seed_builtin_guides(1, 1);
    auto r = evaluate_guides(*fresh, guides, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_geometry_error(r.error()), message);
  }
  // Unknown overrides fail in key order before anything is evaluated.
  auto fresh = seed_builtin_guides(1, 1);
  // Of the two names without a guide, adj9 sorts before zz and is the one reported, although zz is
  // written first. The missing adj2 afterwards shows that the check ran ahead of the evaluation.
  GuideValueMap unknown{{"zz", 1}, {"adj9", 2}, {"adj", 3}};
  auto r = evaluate_guides(*fresh, av, unknown);
  ASSERT_FALSE(r);
  EXPECT_EQ(fmt_geometry_error(r.error()), "unknown adjust override: adj9");
  EXPECT_FALSE(fresh->contains("adj2"));
  // With no guides at all both overrides are unknown, and a1 is reported by key order.
  auto none = evaluate_guides(*fresh, {}, GuideValueMap{{"b1", 1}, {"a1", 1}});
  ASSERT_FALSE(none);
  EXPECT_EQ(fmt_geometry_error(none.error()), "unknown adjust override: a1");
}

TEST(GuideEvaluation, FormulaGuidesMayRedefineWithinTheirList) {
  auto map = seed_builtin_guides(100, 100);
  ASSERT_TRUE(evaluate_guides(*map, std::vector{gd("adj", GuideOperation::Val, {lit(5)})}, {}));
  // Operands take the value a name has at that moment: x2 is computed while x1 is 1 and stays 1,
  // and x3 is computed after x1 became 10. Reordering the list would change the results.
  std::vector<GeometryGuide> gds = {
      gd("x1", GuideOperation::Val, {lit(1)}),
      gd("x2", GuideOperation::AddSub, {ref("x1"), lit(0), lit(0)}),
      gd("x1", GuideOperation::Val, {lit(10)}),
      gd("x3", GuideOperation::AddSub, {ref("x1"), lit(0), lit(0)}),
  };
  ASSERT_TRUE(evaluate_formula_guides(*map, gds));
  EXPECT_EQ(map->at("x1"), 10);
  EXPECT_EQ(map->at("x2"), 1);
  EXPECT_EQ(map->at("x3"), 10);

  // Redefinition is limited to names from the same list, so adj from the adjust list and the
  // built-in h are refused. A reference to a later guide fails too: y2 is not in the map when y1
  // is evaluated.
  const std::pair<std::vector<GeometryGuide>, const char*> bad[] = {
      {{gd("adj", GuideOperation::Val, {lit(1)})}, "duplicate guide: adj"},
      {{gd("h", GuideOperation::Val, {lit(1)})}, "duplicate guide: h"},
      {{gd("y1", GuideOperation::Val, {ref("y2")}), gd("y2", GuideOperation::Val, {lit(1)})},
       "unknown guide: y2"},
  };
  for (const auto& [guides, message] : bad) {
    // The copy keeps adj, which the first case needs for its clash, and leaves the shared map
    // untouched by failing lists.
    auto fresh = *map;
    auto r = evaluate_formula_guides(fresh, guides);
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_geometry_error(r.error()), message);
  }
}

TEST(GuideEvaluation, YieldsAdjustValuesInOrder) {
  PresetGeometry shape;
  shape.preset = "roundRect";
  shape.adjust_list = GuideList{};
  shape.adjust_list->guides = {gd("adjB", GuideOperation::MulDiv, {ref("w"), lit(1), lit(2)}),
                               gd("adjA", GuideOperation::Val, {lit(3)})};
  // Formulas are evaluated against the given size, so adjB is 300 * 1 / 2 = 150.
  auto overrides = adjust_overrides(shape, 300, 10);
  ASSERT_TRUE(overrides) << fmt_geometry_error(overrides.error());
  EXPECT_EQ(*overrides, (GuideValueMap{{"adjA", 3}, {"adjB", 150}}));

  GuideValueMap map{{"adjB", 1}};
  // The iterator follows the guide list and takes values from the map, so adjB comes first
  // although adjA sorts before it. A guide without a value in the map is an error, not the end of
  // the walk.
  AdjustValueIterator it(shape.adjust_list->guides, map);
  auto first = it.next_adjust_value();
  // The result has two layers: the outer one tells success from error and the inner one holds the
  // entry, so both are tested before use.
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->first, "adjB");
  auto second = it.next_adjust_value();
  ASSERT_FALSE(second);
  EXPECT_EQ(fmt_geometry_error(second.error()), "unknown guide: adjA");
}

TEST(GuideEvaluation, EvaluatesTheTextRectangleInOrder) {
  auto map = seed_builtin_guides(200, 100);
  // Literals and guide names can be mixed. Against a 200 by 100 shape, vc gives 100 / 2 = 50.
  TextRectangle rect{lit(1), ref("vc"), ref("r"), ref("b"), {}};
  auto edges = evaluate_text_rectangle(rect, *map);
  ASSERT_TRUE(edges);
  EXPECT_EQ(*edges, (std::array<double, 4>{1, 50, 200, 100}));
  // Two operands are now unknown, and the error names the earlier one.
  rect.t = ref("nope");
  rect.r = ref("other");
  auto bad = evaluate_text_rectangle(rect, *map);
  ASSERT_FALSE(bad);
  EXPECT_EQ(fmt_geometry_error(bad.error()), "unknown guide: nope");
}

}  // namespace
}  // namespace quarn::dml
