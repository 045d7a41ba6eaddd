// Number formats, category texts and label faces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart_draw/text.hh"
#include "draw_fixtures.hh"

namespace quarn::chart_draw {
namespace {

using testing::outcome;

// The expected text covers both outcomes, so a row does not say separately whether the code is
// refused.
struct FormatCase {
  const char* code;
  double value;
  const char* expected;  // the text, or the printed error
};

TEST(ChartNumberFormat, UnderstoodCodesAndRefusals) {
  const double inf = std::numeric_limits<double>::infinity();
  // Rounding works on the stored double, and exact ties go to the even digit: 1234.5 gives 1234,
  // 1235.5 gives 1236 and 0.125 gives 0.12. 1.005 is stored slightly below its written value and
  // gives 1.00. Codes must match exactly, including case and trailing spaces. The value is checked
  // before the code, so NaN with an unknown code reports the value. A percent code multiplies by
  // 100 first, which turns 1e307 into infinity.
  const FormatCase cases[] = {
      {"0.0%", 0.4567, "45.7%"},
      {"0%", 0.4567, "46%"},
      {"0", 1234.5, "1234"},
      {"0", 1235.5, "1236"},
      {"General", 3, "3"},
      {"0.00", 3, "3.00"},
      {"0.00", 1.005, "1.00"},
      {"0.00", 0.125, "0.12"},
      {"0.0%", 0.25, "25.0%"},
      {"0.0%", 3, "300.0%"},
      // "General" shows at most 15 significant digits, as Office does.
      {"General", 3 * 0.1, "0.3"},
      {"General", 0.1 + 0.2, "0.3"},
      {"General", 8.200000000000001, "8.2"},
      {"General", 2.5, "2.5"},
      {"General", 1e21, "1000000000000000000000"},
      {"General", -1234.5678, "-1234.5678"},
      {"General", 0.000012345, "0.000012345"},
      {"General", 123456789012345678.0, "123456789012346000"},
      {"General", 0.1234567890123456, "0.123456789012346"},
      {"General", 9.9999999999999999e14, "1000000000000000"},
      {"General", 0, "0"},
      // Thirty decimals print the double's exact digits.
      {"0.000000000000000000000000000000", 0.1, "0.100000000000000005551115123126"},
      {"0.0000000000000000000000000000000", 0.1,
       "ChartML c:numFmt/@formatCode projection has invalid value: 0.0000000000000000000000000000000"},
      {"general", 1, "ChartML c:numFmt/@formatCode projection has invalid value: general"},
      {"0.00 ", 1, "ChartML c:numFmt/@formatCode projection has invalid value: 0.00 "},
      {"#,##0", 1, "ChartML c:numFmt/@formatCode projection has invalid value: #,##0"},
      {"0.0E+00", 1, "ChartML c:numFmt/@formatCode projection has invalid value: 0.0E+00"},
      {"%", 1, "ChartML c:numFmt/@formatCode projection has invalid value: %"},
      {"", 1, "ChartML c:numFmt/@formatCode projection has invalid value: "},
      {"#,##0", std::nan(""), "ChartML c:numFmt value has invalid value: NaN"},
      {"0%", 1e307, "ChartML c:numFmt value has invalid value: inf"},
      {"General", -inf, "ChartML c:numFmt value has invalid value: -inf"},
  };
  for (const auto& c : cases) {
    auto text = format_number(c.code, c.value);
    EXPECT_EQ(text ? *text : chart::to_string(text.error()), c.expected) << c.code << " " << c.value;
  }
}

// An axis's labels take its own text properties over the chart's, value by
// value, over the default face.
TEST(ChartLabels, FaceFromTextPropertiesOrTheDefault) {
  using namespace testing;
  struct Case {
    // Placed in the value axis's own text properties; an empty string leaves a paragraph without
    // default run properties.
    const char* axis_def_rpr;
    const char* chart_def_rpr;  // c:chartSpace/c:txPr, none when null
    const char* typeface;
    double size;
    bool bold;
    // The default lets rows that expect upright text leave this field out.
    bool italic = false;
  };
  // Sizes are in hundredths of a point, so 1400 is 14. Each property is resolved separately: in
  // the second row italic comes from the axis, although the chart says 0, bold comes from the
  // chart, and the size falls back to 9. An explicit b="0" on the axis counts as a value and
  // switches off the chart's bold. The theme reference +mn-lt ends at the default face.
  const Case cases[] = {
      {"<a:defRPr sz=\"1400\"/>", nullptr, "Carlito", 14, false},
      {"<a:defRPr i=\"1\"/>", "<a:defRPr b=\"1\" i=\"0\"/>", "Carlito", 9, true, true},
      {"<a:defRPr b=\"1\"><a:latin typeface=\"Arial\"/></a:defRPr>", nullptr, "Arial", 9, true},
      {"", nullptr, "Carlito", 9, false},
      {"", "<a:defRPr sz=\"1800\"/>", "Carlito", 18, false},
      {"<a:defRPr b=\"1\"><a:latin typeface=\"Arial\"/></a:defRPr>", "<a:defRPr sz=\"1800\"/>", "Arial", 18, true},
      {"<a:defRPr sz=\"1400\" b=\"0\"/>", "<a:defRPr sz=\"1800\" b=\"1\"><a:latin typeface=\"Arial\"/></a:defRPr>",
       "Arial", 14, false},
      {"<a:defRPr><a:latin typeface=\"+mn-lt\"/></a:defRPr>", nullptr, "Carlito", 9, false},
  };
  // Wraps the run properties in the smallest text body, the same for the axis and the chart.
  auto body = [](const char* def_rpr) {
    return std::string("<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr>") + def_rpr +
           "</a:pPr><a:endParaRPr/></a:p></c:txPr>";
  };
  for (const auto& c : cases) {
    const std::string axis = "<c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/>" +
                             body(c.axis_def_rpr) + "<c:crossAx val=\"1\"/></c:valAx>";
    std::string part = chart_part(
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
        series(0, "S", {"a"}, {"4"}) + axis_refs() +
        "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>" +
        axis);
    // The null check is needed because body appends its argument to a string, which a null pointer
    // does not allow. Searching from the end finds the closing tag of the whole part.
    if (c.chart_def_rpr != nullptr) part.insert(part.rfind("</c:chartSpace>"), body(c.chart_def_rpr));
    auto space = chart::read_chart_space(part);
    ASSERT_TRUE(space) << outcome(space);
    // Axes are kept in document order, so index 1 is the value axis, written after the category
    // axis.
    const auto& tx = space->chart.plot_area.axes[1].tx_pr;
    // The chart's properties form the base and the axis's go over them; either may be absent and
    // is then passed as null. The style is built from pointers into space, which stays alive for
    // the whole iteration.
    const ChartTextStyle style =
        ChartTextStyle{space->text_properties ? &*space->text_properties : nullptr}.over(tx ? &*tx : nullptr);
    const LabelFont font = label_font(style);
    EXPECT_EQ(font.typeface, c.typeface) << c.axis_def_rpr;
    EXPECT_EQ(font.size, c.size) << c.axis_def_rpr;
    EXPECT_EQ(font.bold, c.bold) << c.axis_def_rpr;
    EXPECT_EQ(font.italic, c.italic) << c.axis_def_rpr;
    auto label = shape_chart_label(shared_fonts(), "12", 3, 4, style);
    ASSERT_TRUE(label) << outcome(label);
    // Must stop the test on a mismatch, because the next line reads the first run.
    ASSERT_EQ(label->runs.size(), 1u);
    // Yields null when the run holds another kind of item, which the assertion below catches
    // before any field is read.
    const auto* run = std::get_if<scene::GlyphRunItem>(&label->runs[0]);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->mode, 2);
    EXPECT_EQ(label->size, c.size);
    EXPECT_EQ(label->x, 3);
    EXPECT_EQ(label->baseline, 4);
    // One glyph for each of the two digits.
    EXPECT_EQ(run->glyphs.size(), 2u);
    EXPECT_GT(label_width(*label), 0);
  }
}

// How a:bodyPr turns a text: a vertical vert by itself, else rot in
// 60000ths of a degree, within a half turn either way.
TEST(ChartLabels, TurnFromBodyProperties) {
  using namespace testing;
  // Stacked text is reported by its own flag and leaves the angle at 0.
  struct Case {
    const char* body;
    double degrees;
    bool stacked;
  };
  // 60000 units make one degree, so -2700000 is -45. Angles up to a full turn of 21600000 are
  // brought within the half turn: 270 becomes -90, and -180 becomes 180. Beyond a full turn the
  // value is ignored, not wrapped: -60000000 is -1000 degrees, which would wrap to 80, yet gives
  // 0. A number written as 1e6 is ignored too.
  const Case cases[] = {
      {"<a:bodyPr/>", 0, false},
      {"<a:bodyPr rot=\"-2700000\" vert=\"horz\"/>", -45, false},
      {"<a:bodyPr rot=\"5400000\"/>", 90, false},
      {"<a:bodyPr rot=\"-60000000\" vert=\"horz\"/>", 0, false},
      {"<a:bodyPr rot=\"21600001\"/>", 0, false},
      {"<a:bodyPr rot=\"1e6\"/>", 0, false},
      {"<a:bodyPr rot=\"16200000\"/>", -90, false},
      {"<a:bodyPr rot=\"-10800000\"/>", 180, false},
      {"<a:bodyPr vert=\"vert\"/>", 90, false},
      {"<a:bodyPr vert=\"eaVert\"/>", 90, false},
      {"<a:bodyPr vert=\"mongolianVert\"/>", 90, false},
      {"<a:bodyPr vert=\"vert270\"/>", -90, false},
      {"<a:bodyPr vert=\"vert\" rot=\"-2700000\"/>", 90, false},
      {"<a:bodyPr vert=\"wordArtVert\" rot=\"-2700000\"/>", 0, true},
      {"<a:bodyPr vert=\"wordArtVertRtl\"/>", 0, true},
  };
  for (const Case& c : cases) {
    // The body properties go on the category axis, which comes first and is therefore read back as
    // axis 0.
    const std::string part = chart_part(
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + series(0, "S", {"a"}, {"4"}) +
        axis_refs() + "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:txPr>" +
        c.body + "<a:lstStyle/><a:p><a:endParaRPr/></a:p></c:txPr><c:crossAx val=\"2\"/></c:catAx>"
        "<c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>");
    auto space = chart::read_chart_space(part);
    ASSERT_TRUE(space) << outcome(space);
    const auto& tx = space->chart.plot_area.axes[0].tx_pr;
    // Stops here if the text properties were not read, since the next step takes the address of
    // their value.
    ASSERT_TRUE(tx) << c.body;
    const LabelTurn turn = label_turn(&*tx);
    EXPECT_EQ(turn.degrees, c.degrees) << c.body;
    EXPECT_EQ(turn.stacked, c.stacked) << c.body;
  }
  // An axis without text properties passes null, which means no turn.
  EXPECT_FALSE(label_turn(nullptr).turned());
}

TEST(ChartLabels, CategoryTextsFollowTheCacheFormat) {
  using namespace testing;
  // The category cache carries its own format code, 0.00, next to the numbers 1 and 2.5.
  const std::string with_numbers =
      "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:cat><c:numRef><c:f>A</c:f>" +
      num_cache({"1", "2.5"}, "0.00") + "</c:numRef></c:cat><c:val>" + num_ref({"3", "4"}) + "</c:val></c:ser>";
  auto space = chart::read_chart_space(chart_part(
      "<c:lineChart><c:grouping val=\"standard\"/>" + with_numbers + axis_refs() + "</c:lineChart>" + two_axes()));
  ASSERT_TRUE(space) << outcome(space);
  const auto& s = (*space->chart.plot_area.families)[0].series_records[0];
  // Without a format from the caller, the code stored in the cache applies.
  auto own = category_labels(s, std::nullopt);
  ASSERT_TRUE(own) << outcome(own);
  EXPECT_EQ((*own)[0].second, "1.00");
  EXPECT_EQ((*own)[1].second, "2.50");
  // A given format replaces the cache's: 2.5 under 0% reads 250%, not 2.50.
  auto given = category_labels(s, "0%");
  ASSERT_TRUE(given);
  EXPECT_EQ((*given)[1].second, "250%");
}

}  // namespace
}  // namespace quarn::chart_draw
