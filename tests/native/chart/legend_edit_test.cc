// Legend edits as splices: exact bytes before and after, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "chart/legend_edit.hh"
#include "chart_fixtures.hh"

namespace quarn::chart {
namespace {

using testing::outcome;

// Checks legend edits on whole chart parts held as strings. A case wraps its legend fragment in a
// minimal part, applies the edit, and compares the entire result, so a stray change outside the
// legend fails as well. The result is then read back to see that the legend's state agrees with
// what the edit asked for. A second test covers the error texts for parts that are refused, and
// the order numbers of legend children.
const std::string kPlot = "<c:plotArea><c:layout/></c:plotArea>";

// The argument lands between the plot area and c:plotVisOnly, the place where an added legend is
// expected. An empty string gives a chart without a legend, and two legends in a row give the
// duplicate case.
std::string part(std::string_view after_plot) {
  return "<c:chartSpace" + std::string(testing::kNs) + "><c:chart>" + kPlot + std::string(after_plot) +
         "<c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
}

// An omitted scalar is left as it stands in an existing legend. For an added legend the cases
// expect position r and overlay 0 instead.
LegendEdit edit(LegendPresence presence, std::optional<LegendPosition> position = std::nullopt,
                std::optional<bool> overlay = std::nullopt) {
  return LegendEdit{presence, position, overlay};
}

TEST(LegendEdit, SplicesExactly) {
  // Inserted markup declares the c prefix itself, once on each outermost new element: an added
  // c:legend carries it for its children, while two scalars put into an existing legend carry one
  // each. Rewritten start tags gain no declaration.
  const std::string ns = R"( xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")";
  using P = LegendPresence;
  const struct {
    std::string label;
    std::string legend;  // after the plot area, before the edit
    LegendEdit edit;
    std::string expected;  // after the plot area, after the edit ("same": unchanged)
  } cases[] = {
      {"add", "", edit(P::Add),
       "<c:legend" + ns + R"(><c:legendPos val="r"/><c:overlay val="0"/></c:legend>)"},
      {"add with position and overlay", "", edit(P::Add, LegendPosition::TR, true),
       "<c:legend" + ns + R"(><c:legendPos val="tr"/><c:overlay val="1"/></c:legend>)"},
      {"add when present", "<c:legend><c:legendPos val=\"b\"/></c:legend>", edit(P::Add), "same"},
      {"remove with everything inside", "<c:legend><c:legendPos val=\"b\"/><c:layout/><c:txPr/><c:extLst/></c:legend>",
       edit(P::Remove), ""},
      {"remove when absent", "", edit(P::Remove), "same"},
      {"position on a chart without legend", "", edit(P::Keep, LegendPosition::B), "same"},
      {"overlay on a chart without legend", "", edit(P::Keep, std::nullopt, true), "same"},
      {"position rewrites only the start tag", R"(<c:legend><c:legendPos val="r"/><c:layout/></c:legend>)",
       edit(P::Keep, LegendPosition::TR), R"(<c:legend><c:legendPos val="tr"/><c:layout/></c:legend>)"},
      {"position keeps other attributes, val last",
       R"(<c:legend><c:legendPos o:x="1" val="r" xmlns:o="urn:o"></c:legendPos></c:legend>)",
       edit(P::Keep, LegendPosition::L),
       R"(<c:legend><c:legendPos o:x="1" xmlns:o="urn:o" val="l"></c:legendPos></c:legend>)"},
      {"same position changes nothing", R"(<c:legend><c:legendPos val="b"/></c:legend>)",
       edit(P::Keep, LegendPosition::B), "same"},
      {"overlay goes between layout and txPr",
       R"(<c:legend><c:legendPos val="r"/><c:layout/><c:txPr><a:bodyPr/><a:p/></c:txPr></c:legend>)",
       edit(P::Keep, std::nullopt, true),
       R"(<c:legend><c:legendPos val="r"/><c:layout/><c:overlay)" + ns +
           R"( val="1"/><c:txPr><a:bodyPr/><a:p/></c:txPr></c:legend>)"},
      {"overlay goes before the end tag", R"(<c:legend><c:legendPos val="r"/></c:legend>)",
       edit(P::Keep, std::nullopt, true),
       R"(<c:legend><c:legendPos val="r"/><c:overlay)" + ns + R"( val="1"/></c:legend>)"},
      {"an empty legend is opened", "<c:legend/>", edit(P::Keep, std::nullopt, true),
       "<c:legend><c:overlay" + ns + R"( val="1"/></c:legend>)"},
      {"both scalars on an empty legend", "<c:legend/>", edit(P::Keep, LegendPosition::T, true),
       "<c:legend><c:legendPos" + ns + R"( val="t"/><c:overlay)" + ns + R"( val="1"/></c:legend>)"},
      {"existing overlay turned off", R"(<c:legend><c:overlay/></c:legend>)", edit(P::Keep, std::nullopt, false),
       R"(<c:legend><c:overlay val="0"/></c:legend>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string before = part(c.legend);
    auto after = apply_legend_edit(before, c.edit);
    ASSERT_TRUE(after) << to_string(after.error());
    // "same" compares with the untouched input, so an edit with nothing to do must return the part
    // byte for byte.
    EXPECT_EQ(*after, c.expected == "same" ? before : part(c.expected));
    auto state = read_chart_legend(*after);
    ASSERT_TRUE(state) << to_string(state.error());
    // Keep promises nothing about presence: a chart without a legend stays without one, even when
    // a position or overlay is requested.
    if (c.edit.presence != P::Keep) {
      EXPECT_EQ(state->present, c.edit.presence == P::Add);
    }
    // Requested scalars are checked only where a legend exists. A scalar the edit leaves out is
    // compared with itself, so it adds no demand.
    if (state->present) {
      EXPECT_EQ(state->position, c.edit.position.value_or(state->position));
      EXPECT_EQ(state->overlay, c.edit.overlay.value_or(state->overlay));
    }
  }
}

// These inputs are refused rather than repaired: a second legend, a position element with a child,
// a chart space without a chart, and a foreign root. Each is tried with a position change, which
// would otherwise need to find one legend.
TEST(LegendEdit, Refusals) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {part("<c:legend/><c:legend/>"), "ChartML contains duplicate c:legend"},
      {part("<c:legend><c:legendPos val=\"r\"><c:x/></c:legendPos></c:legend>"),
       "ChartML chart authoring has invalid value: legend scalar has child elements"},
      {"<c:chartSpace" + std::string(testing::kNs) + "/>",
       "ChartML chart authoring has invalid value: chart data requires one owned chart"},
      {"<x/>", "ChartML chart authoring has invalid value: owned chartSpace required"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(apply_legend_edit(c.bytes, edit(LegendPresence::Keep, LegendPosition::B))), c.expected)
        << c.bytes;
  // Only the start of the message is compared, so the detail after the last colon may vary.
  EXPECT_TRUE(outcome(apply_legend_edit("<c:chartSpace", edit(LegendPresence::Add))).starts_with(
      "ChartML chart authoring has invalid value: invalid chart XML: "));
  // Numbers count from 0 along the schema sequence legendPos, legendEntry, layout, overlay, spPr,
  // txPr, extLst. The same order shows above, where a new overlay lands after c:layout and before
  // c:txPr. An unknown name gets no number.
  EXPECT_EQ(legend_child_order("overlay"), 3u);
  EXPECT_EQ(legend_child_order("extLst"), 6u);
  EXPECT_EQ(legend_child_order("foo"), std::nullopt);
}

}  // namespace
}  // namespace quarn::chart
