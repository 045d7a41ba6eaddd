// Plot area, chart element, chart space, legend and the data projection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart/chart_space.hh"
#include "chart/legend.hh"
#include "chart/projection.hh"
#include "chart_fixtures.hh"

namespace quarn::chart {
namespace {

using testing::axis_refs;
using testing::bar_chart;
using testing::chart_part;
using testing::outcome;
using testing::series;
using testing::two_axes;

// Feeds chart parts built as strings to the readers and compares what comes back as text, so that
// one table can hold both successes and refusals. Refusals are matched on the full printed error.
// Content that the model keeps without typing it is flattened here to "slot:xml;" entries in
// stored order, which checks slot, bytes and order in one comparison. The projection tests go one
// step further and render kind, categories, series and number format into a single line. Most
// tables use EXPECT, so one failing row does not hide the next.
std::string chart_space_tokens_of(const OpaqueTokens& tokens) {
  std::string s;
  for (const auto& t : tokens) s += std::to_string(t.position) + ":" + t.xml + ";";
  return s;
}

// A complete series with a name, two text categories and two values, for rows where the series
// itself must not be the cause of a refusal.
const std::string kSer = series(0, "S", {"a", "b"}, {"1", "2"});

TEST(PlotFamilies, OptionsAndRefusals) {
  // The part is a temporary that lives until the end of the return statement, so the reader's
  // input is valid for the whole call.
  auto area = [](std::string_view plot) { return read_chart_space(chart_part(plot)); };
  const std::string pie_ser = series(0, "", {}, {"1"});
  // Numeric options are tested on both sides of their limits: a hole size of 10 or 90 passes and 9
  // fails, an angle of 360 passes and 361 fails, a gap width of 500 passes and 501 fails. Numbers
  // are not trimmed, so " 5" is refused with its space in the message. A hole size of 5 passes
  // inside a pie, because there it is not read as an option but kept as a token.
  const struct {
    std::string plot;
    std::string expected;
  } cases[] = {
      {"<c:barChart><c:barDir val=\"col\"/>" + kSer + axis_refs() + "</c:barChart>" + two_axes(),
       "ChartML requires c:grouping"},
      {"<c:barChart/>" + two_axes(), "ChartML requires c:barDir"},
      {"<c:lineChart/>" + two_axes(), "ChartML requires c:grouping"},
      {"<c:pieChart/>", "ChartML requires c:ser"},
      {"<c:pieChart><c:varyColors/></c:pieChart>", "ChartML requires c:ser"},
      {"<c:barChart><c:barDir val=\"Col\"/></c:barChart>" + two_axes(), "ChartML barDir has invalid @val: Col"},
      {"<c:barChart><c:barDir/></c:barChart>" + two_axes(), "ChartML barDir has invalid @val: <missing>"},
      {"<c:doughnutChart>" + pie_ser + "<c:holeSize val=\"10\"/></c:doughnutChart>", "ok"},
      {"<c:doughnutChart>" + pie_ser + "<c:holeSize val=\"90\"/></c:doughnutChart>", "ok"},
      {"<c:doughnutChart>" + pie_ser + "<c:holeSize val=\"9\"/></c:doughnutChart>",
       "ChartML holeSize has invalid @val: 9"},
      {"<c:doughnutChart>" + pie_ser + "<c:holeSize val=\"256\"/></c:doughnutChart>",
       "ChartML holeSize has invalid @val: 256"},
      {"<c:pieChart>" + pie_ser + "<c:firstSliceAng val=\"360\"/></c:pieChart>", "ok"},
      {"<c:pieChart>" + pie_ser + "<c:firstSliceAng val=\"361\"/></c:pieChart>",
       "ChartML firstSliceAng has invalid @val: 361"},
      {"<c:pieChart>" + pie_ser + "<c:holeSize val=\"5\"/></c:pieChart>", "ok"},
      {"<c:pieChart>" + pie_ser + "<c:axId val=\"1\"/></c:pieChart>",
       "ChartML c:axId has invalid value: axis-free plot contains axis reference"},
      {"<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + kSer +
           "<c:gapWidth val=\"501\"/>" + axis_refs() + "</c:barChart>" + two_axes(),
       "ChartML gapWidth has invalid @val: 501"},
      {"<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + kSer +
           "<c:gapWidth val=\" 5\"/>" + axis_refs() + "</c:barChart>" + two_axes(),
       "ChartML gapWidth has invalid @val:  5"},
      {"<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + kSer +
           "<c:overlap val=\"128\"/>" + axis_refs() + "</c:barChart>" + two_axes(),
       "ChartML overlap has invalid @val: 128"},
      {"<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + kSer +
           "<c:overlap val=\"-100\"/><c:gapWidth val=\"500\"/>" + axis_refs() + "</c:barChart>" + two_axes(),
       "ok"},
      {"<c:radarChart><c:radarStyle val=\"marker\"/><c:radarStyle val=\"x\"/></c:radarChart>" + two_axes(),
       "ChartML radarStyle has invalid @val: x"},
      {"<c:lineChart><c:grouping val=\"standard\"/>" + kSer + "<c:axId val=\"1\"/></c:lineChart>" + two_axes(),
       "ChartML c:lineChart/c:axId has invalid value: expected 2, found 1"},
      {"<c:areaChart><c:grouping val=\"standard\"/>" + kSer + axis_refs() + "<c:axId val=\"3\"/></c:areaChart>" +
           two_axes(),
       "ChartML contains duplicate c:axId"},
      {"<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + kSer +
           "<c:axId val=\"7\"/><c:axId val=\"7\"/></c:barChart>" + two_axes(),
       "ChartML contains duplicate c:axId 7"},
      {"<c:lineChart><c:grouping val=\"standard\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:yVal>" +
           testing::num_ref({"1"}) + "</c:yVal></c:ser>" + axis_refs() + "</c:lineChart>" + two_axes(),
       "ChartML c:ser has invalid value: x/y wrappers are only valid in scatter plots"},
      {"<c:scatterChart><c:scatterStyle val=\"marker\"/>" + kSer + axis_refs() + "</c:scatterChart>" + two_axes(),
       "ChartML c:ser has invalid value: scatter plots require xVal/yVal wrappers"},
      {bar_chart(kSer), "ok"},
  };
  // The plot is streamed into the failure message because the rows have no names to tell them
  // apart.
  for (const auto& c : cases) EXPECT_EQ(outcome(area(c.plot)), c.expected) << c.plot;
}

TEST(PlotFamilies, PreservedSlots) {
  // Two and three series show that the slots move with the series count: after the slice angle a
  // pie's next token stands at 4 with two series and at 5 with three, the count plus 2.
  const std::string two = series(0, "", {}, {"1"}) + series(1, "", {}, {"2"});
  const std::string three = two + series(2, "", {}, {"3"});
  // In the line chart, c:grouping leads to slot 1, the two series to 3 and c:dLbls to 4, where
  // c:dropLines is kept; after both axis ids c:extLst stands at 8. In the pie, c:varyColors is
  // written after the series but goes to slot 0, so a known element gets its own slot rather than
  // the place where it was found. c:dLbls is absent from the expected tokens.
  const struct {
    std::string plot;
    std::string tokens;
  } cases[] = {
      {"<c:lineChart><c:grouping val=\"standard\"/><c:varyColors/>" + two +
           "<c:dLbls/><c:dropLines/>" + axis_refs() + "<c:extLst/></c:lineChart>" + two_axes(),
       "1:<c:varyColors/>;4:<c:dropLines/>;8:<c:extLst/>;"},
      {"<c:pieChart>" + two + "<c:varyColors/><c:firstSliceAng val=\"0\"/><c:extLst/></c:pieChart>",
       "0:<c:varyColors/>;4:<c:extLst/>;"},
      {"<c:pieChart>" + three + "<c:firstSliceAng val=\"0\"/><c:extLst/><c:holeSize val=\"5\"/></c:pieChart>",
       "5:<c:extLst/>;5:<c:holeSize val=\"5\"/>;"},
      {"<c:barChart xmlns:c=\"" + std::string(kChartNs) + "\" xmlns:q=\"urn:q\" k=\"v\"><c:barDir val=\"col\"/>"
       "<x:e xmlns:x=\"urn:x\"/><c:grouping val=\"clustered\"/>" + kSer + axis_refs() + "</c:barChart>" + two_axes(),
       "1:<x:e xmlns:x=\"urn:x\"/>;"},
  };
  for (const auto& c : cases) {
    auto space = read_chart_space(chart_part(c.plot));
    // A failed read has no value to look into, so this must stop the test instead of going on to
    // the payload.
    ASSERT_TRUE(space) << outcome(space) << c.plot;
    const auto& payload = space->chart.plot_area.family_payloads.at(0);
    EXPECT_EQ(chart_space_tokens_of(payload.preserved.tokens), c.tokens) << c.plot;
  }
  // This uses the last row again for its attributes, so a row added before it would shift the
  // index.
  auto bar = read_chart_space(chart_part(cases[3].plot));
  ASSERT_TRUE(bar);
  const auto& attrs = bar->chart.plot_area.family_payloads[0].preserved.attributes;
  // The tag carries three attributes, but its xmlns:c repeats the binding already made on the root
  // and is not kept. The other two stay in source order.
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0].name, "xmlns:q");
  EXPECT_EQ(attrs[1].name, "k");
  auto doughnut = read_chart_space(chart_part("<c:doughnutChart>" + series(0, "", {}, {"1"}) + "</c:doughnutChart>"));
  ASSERT_TRUE(doughnut) << outcome(doughnut);
  const PlotFamily& d = doughnut->chart.plot_area.families->at(0);
  // Without c:holeSize and c:firstSliceAng the model still holds definite values, 50 and 0.
  EXPECT_EQ(d.doughnut_hole_size, 50);
  EXPECT_EQ(d.first_slice_angle, 0);
  auto line = read_chart_space(chart_part("<c:lineChart><c:grouping val=\"stacked\"/>" + kSer +
                                          "<c:marker/>" + axis_refs() + "</c:lineChart>" + two_axes()));
  ASSERT_TRUE(line) << outcome(line);
  const PlotFamily& l = line->chart.plot_area.families->at(0);
  // c:marker without @val counts as true, while c:smooth, which is not there at all, is false.
  EXPECT_TRUE(l.marker);
  EXPECT_FALSE(l.smooth);
  EXPECT_EQ(l.line_grouping, LineGrouping::Stacked);
}

TEST(PlotArea, TypingAndValidation) {
  const std::string bar = "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + kSer +
                          axis_refs() + "</c:barChart>";
  const std::string pie = "<c:pieChart>" + series(0, "", {}, {"1"}) + "</c:pieChart>";
  // An area is typed when it holds one known plot family. None, two families or an unsupported one
  // make it opaque, and then the families are not validated: an empty c:lineChart beside a bar
  // chart is no error, whereas an empty c:barChart alone is refused for its missing c:barDir. An
  // element named barChart in another namespace does not count as a family. With two_axes(1, 3)
  // the plot's reference to axis 2 finds nothing.
  const struct {
    std::string plot;
    std::string expected;  // "opaque", "typed" or the error
  } cases[] = {
      {"", "opaque"},
      {"<c:layout/>" + two_axes(), "opaque"},
      {bar + "<c:lineChart/>" + two_axes(), "opaque"},
      {bar + bar + two_axes(), "opaque"},
      {"<c:bubbleChart/>", "opaque"},
      {"<c:bar3DChart/>", "opaque"},
      {"<q:barChart xmlns:q=\"urn:q\"/><c:lineChart><c:grouping val=\"standard\"/>" + kSer + axis_refs() +
           "</c:lineChart>" + two_axes(),
       "typed"},
      {bar + two_axes(), "typed"},
      {bar + two_axes(1, 3), "ChartML c:axId has invalid value: plot references missing axis 2"},
      {bar + two_axes() + two_axes(3, 4),
       "ChartML c:plotArea has invalid value: axis-owned plot requires exactly 2 axes, found 4"},
      {pie + "<c:valAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"2\"/></c:valAx>"
             "<c:catAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"1\"/></c:catAx>",
       "ChartML c:plotArea has invalid value: pie and doughnut plot areas must not own axes"},
      {"<c:barChart/>" + two_axes(), "ChartML requires c:barDir"},
  };
  for (const auto& c : cases) {
    auto space = read_chart_space(chart_part(c.plot));
    // Three outcomes become one string: the error if the read failed, otherwise whether `families`
    // is set.
    const std::string got =
        space ? (space->chart.plot_area.families ? "typed" : "opaque") : to_string(space.error());
    EXPECT_EQ(got, c.expected) << c.plot;
  }
  auto placed = read_chart_space(chart_part("<c:layout/>" + bar + "<c:catAx><c:axId val=\"1\"/><c:scaling/>"
                                            "<c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx><!--c--><c:valAx>"
                                            "<c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/>"
                                            "</c:valAx><c:spPr/>"));
  ASSERT_TRUE(placed) << outcome(placed);
  // The slot tells how many typed children come before the token: c:layout has none, the comment
  // follows the plot and one axis and gets 2, and c:spPr follows the plot and both axes and gets
  // 3.
  EXPECT_EQ(chart_space_tokens_of(placed->chart.plot_area.preserved.tokens), "0:<c:layout/>;2:<!--c-->;3:<c:spPr/>;");
  auto reordered = read_chart_space(chart_part("<c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/>"
                                               "<c:crossAx val=\"1\"/></c:valAx><c:dTable/>" + bar + "<c:extLst/>"
                                               "<c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/>"
                                               "<c:crossAx val=\"2\"/></c:catAx>"));
  ASSERT_TRUE(reordered) << outcome(reordered);
  // With an axis written ahead of the plot, slots no longer rise with the source. c:dTable after
  // that first axis stands at 2, as if the plot had come before it, and c:extLst after the plot
  // stands at 1. The tokens stay in source order, so code that uses this list must not expect it
  // sorted by slot.
  EXPECT_EQ(chart_space_tokens_of(reordered->chart.plot_area.preserved.tokens), "2:<c:dTable/>;1:<c:extLst/>;");
  // A default PlotArea has no families, and the validator reports that as an error rather than
  // passing it as having nothing to check.
  PlotArea opaque;
  EXPECT_EQ(outcome(validate_plot_area_view(opaque)),
            "ChartML c:plotArea has invalid value: opaque plot area has no typed validation view");
}

TEST(ChartSpace, RootRulesAndSlots) {
  // A std::string copy, since a string_view cannot be joined to a literal with +.
  const std::string ns(testing::kNs);
  const std::string plot = "<c:plotArea/>";
  // Elements are matched by namespace as well as by name, so q:chart and x:plotArea from other
  // namespaces count as missing. Truncated input names the innermost element still open:
  // c:chartSpace when c:chart was closed, c:chart when it was not. A DOCTYPE before the root does
  // not stop the read. Values are case-sensitive, so "Span" is refused where "span" is accepted.
  const struct {
    std::string part;
    std::string expected;
  } cases[] = {
      {"", "ChartML requires c:chartSpace"},
      {"<c:other" + ns + "/>", "unexpected ChartML element: c:other"},
      {"<c:chartSpace" + ns + "/>", "ChartML requires c:chart"},
      {"<c:chartSpace" + ns + "><c:lang val=\"en\"/></c:chartSpace>", "ChartML requires c:chart"},
      {"<c:chartSpace xmlns:a=\"" + std::string(kDrawingNs) + "\"><c:chart>" + plot + "</c:chart></c:chartSpace>",
       "ChartML chartSpace has invalid @namespace: <missing>"},
      {"<c:chartSpace" + ns + "><c:chart>" + plot + "</c:chart><c:chart>" + plot + "</c:chart></c:chartSpace>",
       "ChartML contains duplicate c:chart"},
      {"<c:chartSpace" + ns + "><c:chart>" + plot + "</c:chart><c:txPr><a:bodyPr/><a:p/></c:txPr>"
       "<c:txPr><a:bodyPr/><a:p/></c:txPr></c:chartSpace>",
       "ChartML contains duplicate c:txPr"},
      {"<c:chartSpace" + ns + "><q:chart xmlns:q=\"urn:q\">" + plot + "</q:chart></c:chartSpace>",
       "ChartML requires c:chart"},
      {"<c:chartSpace" + ns + "><c:chart>" + plot + "</c:chart>",
       "missing required element: closing c:chartSpace"},
      {"<c:chartSpace" + ns + "><c:chart>" + plot, "missing required element: closing c:chart"},
      {"<!DOCTYPE x><c:chartSpace" + ns + "><c:chart>" + plot + "</c:chart></c:chartSpace>", "ok"},
      {"<c:chartSpace" + ns + "><c:chart/></c:chartSpace>", "ChartML requires c:plotArea"},
      {"<c:chartSpace" + ns + "><c:chart><c:legend/><c:legend/>" + plot + "</c:chart></c:chartSpace>",
       "ChartML contains duplicate c:legend"},
      {"<c:chartSpace" + ns + "><c:chart><c:dispBlanksAs val=\"Span\"/>" + plot + "</c:chart></c:chartSpace>",
       "ChartML dispBlanksAs has invalid @val: Span"},
      {"<c:chartSpace" + ns + "><c:chart><c:dispBlanksAs/>" + plot + "</c:chart></c:chartSpace>",
       "ChartML dispBlanksAs has invalid @val: <missing>"},
      {"<c:chartSpace" + ns + "><c:chart><x:plotArea xmlns:x=\"urn:x\"/></c:chart></c:chartSpace>",
       "ChartML requires c:plotArea"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_chart_space(c.part)), c.expected) << c.part;

  // One part with known, unknown and foreign children, several out of their usual order: c:legend
  // stands before the plot area, c:dispBlanksAs after c:extLst, and a second c:lang at the very
  // end. The typed ones must be read wherever they stand, and the others must land in their slots.
  auto space = read_chart_space("<c:chartSpace" + ns + " xmlns:mc=\"urn:mc\" k=\"v\"><c:date1904 val=\"0\"/>"
                                "<c:lang val=\"en\"/><c:roundedCorners val=\"0\"/><mc:AlternateContent/>"
                                "<c:chart><c:autoTitleDeleted/><c:view3D/><c:legend/><c:floor/>" + plot +
                                "<c:plotVisOnly val=\"0\"/><mc:AlternateContent/><c:extLst/>"
                                "<c:showDLblsOverMax val=\"0\"/><c:dispBlanksAs val=\"span\"/></c:chart>"
                                "<c:txPr><a:bodyPr/><a:p/></c:txPr><c:unknown/><c:externalData r:id=\"rId1\"/>"
                                "<c:lang val=\"de\"/></c:chartSpace>");
  ASSERT_TRUE(space) << outcome(space);
  // The root's tokens come out ordered by slot: the last child, c:lang "de", is listed right
  // behind c:lang "en" because both belong to slot 1. c:unknown has no slot of its own and takes
  // the one reached after c:txPr, 10.
  EXPECT_EQ(chart_space_tokens_of(space->preserved.tokens),
            "0:<c:date1904 val=\"0\"/>;1:<c:lang val=\"en\"/>;1:<c:lang val=\"de\"/>;2:<c:roundedCorners val=\"0\"/>;"
            "3:<mc:AlternateContent/>;10:<c:unknown/>;10:<c:externalData r:id=\"rId1\"/>;");
  // The c, a and r declarations of the usual root are not listed; only the additional xmlns:mc is.
  // An ordinary attribute such as k goes to the preserved attributes instead.
  ASSERT_EQ(space->namespace_declarations.size(), 1u);
  EXPECT_EQ(space->namespace_declarations[0].name, "xmlns:mc");
  ASSERT_EQ(space->preserved.attributes.size(), 1u);
  EXPECT_EQ(space->preserved.attributes[0].name, "k");
  const ChartElement& chart = space->chart;
  // c:autoTitleDeleted has no @val here, and its presence alone means true.
  EXPECT_TRUE(chart.auto_title_deleted);
  EXPECT_FALSE(chart.plot_vis_only);
  EXPECT_EQ(chart.disp_blanks_as, DisplayBlanksAs::Span);
  EXPECT_TRUE(chart.legend);
  EXPECT_TRUE(space->text_properties);
  // c:showDLblsOverMax has to follow c:extLst within the shared slot 11, so tokens with equal
  // slots keep their source order.
  EXPECT_EQ(chart_space_tokens_of(chart.preserved.tokens),
            "3:<c:view3D/>;4:<c:floor/>;10:<mc:AlternateContent/>;11:<c:extLst/>;11:<c:showDLblsOverMax val=\"0\"/>;");

  // An empty plot area is enough for a successful read, which leaves the defaults to be seen:
  // plotVisOnly is true when absent, unlike autoTitleDeleted.
  auto plain = read_chart_space(chart_part(""));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->chart.auto_title_deleted);
  EXPECT_TRUE(plain->chart.plot_vis_only);
  EXPECT_EQ(plain->chart.disp_blanks_as, DisplayBlanksAs::Gap);
  EXPECT_FALSE(plain->chart.legend);
  EXPECT_FALSE(plain->chart.title);
}

TEST(Legend, Scalars) {
  // A missing c:legendPos and one without @val both give "r", but a missing c:overlay gives 0 and
  // an empty one gives 1. Comments and white space inside a scalar are ignored, while text or a
  // child element is refused. The q:legendPos row passes although "x" is no valid position,
  // because an element from another namespace is never read as the scalar.
  const struct {
    std::string legend;
    std::string expected;  // "position overlay" or the error
  } cases[] = {
      {"<c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend>", "b 0"},
      {"<c:legend/>", "r 0"},
      {"<c:legend><c:legendPos/><c:overlay/></c:legend>", "r 1"},
      {"<c:legend><c:legendPos val=\"x\"/></c:legend>",
       "ChartML chart authoring has invalid value: unknown legend position x"},
      {"<c:legend><c:legendPos val=\"R\"/></c:legend>",
       "ChartML chart authoring has invalid value: unknown legend position R"},
      {"<c:legend><c:legendPos val=\"t\"/><c:legendPos val=\"l\"/></c:legend>",
       "ChartML contains duplicate c:legendPos"},
      {"<c:legend><c:overlay val=\"yes\"/></c:legend>", "ChartML c:overlay has invalid @val: yes"},
      {"<c:legend><c:legendPos val=\"tr\"><!--c--> </c:legendPos></c:legend>", "tr 0"},
      {"<c:legend><c:legendPos val=\"t\">r</c:legendPos></c:legend>",
       "ChartML chart authoring has invalid value: legend scalar has non-scalar content"},
      {"<c:legend><c:legendPos val=\"t\"><c:x/></c:legendPos></c:legend>",
       "ChartML chart authoring has invalid value: legend scalar has child elements"},
      {"<c:legend><q:legendPos xmlns:q=\"urn:q\" val=\"x\"/><c:layout/><c:txPr/></c:legend>", "r 0"},
  };
  for (const auto& c : cases) {
    // The legend goes in behind an empty plot area, so whatever the result is depends on the
    // legend alone.
    auto r = read_chart_legend(chart_part("", c.legend));
    const std::string got = r ? std::string(legend_position_token(r->position)) + " " +
                                    std::to_string(int{r->overlay})
                              : to_string(r.error());
    EXPECT_EQ(got, c.expected) << c.legend;
    if (r) {
      // Even an empty c:legend counts as present, which is what separates it from the part without
      // one below.
      EXPECT_TRUE(r->present);
    }
  }
  auto absent = read_chart_legend(chart_part(""));
  ASSERT_TRUE(absent);
  // No legend is a successful result with `present` false, so callers must test the flag and not
  // only the result.
  EXPECT_FALSE(absent->present);
  EXPECT_EQ(outcome(read_chart_legend(chart_part("", "<c:legend/><c:legend/>"))),
            "ChartML contains duplicate c:legend");

  // Read through the model: the prefix bound on c:chart alone still works.
  const std::string ns(testing::kNs);
  auto space = read_chart_space("<c:chartSpace" + ns + "><c:chart xmlns:q=\"" + std::string(kChartNs) +
                                "\"><c:plotArea/><q:legend><q:legendPos val=\"l\"/><c:layout/></q:legend>"
                                "</c:chart></c:chartSpace>");
  ASSERT_TRUE(space) << outcome(space);
  ASSERT_TRUE(space->chart.legend);
  // The source wrote q:legend, but the model names it c:legend, since both prefixes stand for the
  // chart namespace here.
  EXPECT_EQ(space->chart.legend->element_name, "c:legend");
  EXPECT_EQ(space->chart.legend->scalars.position, LegendPosition::L);
  // c:legendPos is kept in the payload next to c:layout although its value was also read into
  // `scalars`.
  EXPECT_EQ(space->chart.legend->payload.tokens.size(), 2u);
  // Here c is bound to urn:c on the element itself, so renaming to c:legend would move it to
  // another namespace; the name is expected to stay x:legend. The fragment has no root, so the
  // outer bindings are passed in.
  auto foreign = read_legend("<x:legend xmlns:x=\"" + std::string(kChartNs) + "\" xmlns:c=\"urn:c\"/>",
                             default_chart_namespaces());
  ASSERT_TRUE(foreign) << outcome(foreign);
  EXPECT_EQ(foreign->element_name, "x:legend");
}

// Each entry is followed by a comma so that empty ones remain visible: "[,,z,]" is three
// categories of which the first two are empty. An unnamed series prints as a bare "(1,)", and
// "fmt=" appears only when a number format was found.
std::string projected(const Result<ChartDataProjection>& r) {
  if (!r) return to_string(r.error());
  std::string s = std::to_string(r->kind) + " [";
  for (const auto& c : r->data.categories) s += c + ",";
  s += "]";
  for (const auto& ser : r->data.series) {
    s += " " + ser.name + "(";
    for (double v : ser.values) s += format_chart_double(v) + ",";
    s += ")";
  }
  if (r->data.number_format) s += " fmt=" + *r->data.number_format;
  return s;
}

TEST(Projection, KindsCategoriesNamesAndValues) {
  using testing::num_ref;
  using testing::str_ref;
  // Series written by hand share these two elements, so that the rows differ only in what they
  // test.
  const std::string ids = "<c:idx val=\"0\"/><c:order val=\"0\"/>";
  auto bar = [](std::string_view ser) { return chart_part(bar_chart(ser)); };
  // Four points are declared but index 2 is left out. The gap must become NaN at its own place,
  // giving 1, 2, NaN, 4, and not close up to three values.
  const std::string sparse_vals =
      "<c:val><c:numRef><c:f>S</c:f><c:numCache><c:formatCode>0.0%</c:formatCode><c:ptCount val=\"4\"/>"
      "<c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>2</c:v></c:pt><c:pt idx=\"3\"><c:v>4</c:v></c:pt>"
      "</c:numCache></c:numRef></c:val>";
  // Only index 2 of three is given; for text the missing entries become empty strings.
  const std::string sparse_cats =
      "<c:cat><c:strRef><c:f>S</c:f><c:strCache><c:ptCount val=\"3\"/><c:pt idx=\"2\"><c:v>z</c:v></c:pt>"
      "</c:strCache></c:strRef></c:cat>";
  // A name reference with an empty cache gives an empty name, but a literal c:v with nothing in it
  // is refused. Numeric categories come out as text, "2.5" among them. Two series must have the
  // same categories, not just equally many: a,b against a,c fails. In the scatter row the text X
  // values become the categories. An opaque plot area cannot be projected at all.
  const struct {
    std::string part;
    std::string expected;
  } cases[] = {
      {bar(series(0, "Sales", {"a", "b", "c"}, {"1", "2", "3"})), "0 [a,b,c,] Sales(1,2,3,)"},
      {bar("<c:ser>" + ids + sparse_vals + "</c:ser>"), "0 [] (1,2,NaN,4,) fmt=0.0%"},
      {bar("<c:ser>" + ids + sparse_cats + "<c:val>" + num_ref({"1"}) + "</c:val></c:ser>"), "0 [,,z,] (1,)"},
      {bar("<c:ser>" + ids + "<c:cat>" + num_ref({"1", "2.5", "10"}) + "</c:cat><c:val>" + num_ref({"1", "2", "3"}) +
           "</c:val></c:ser>"),
       "0 [1,2.5,10,] (1,2,3,)"},
      {bar("<c:ser>" + ids + "<c:tx><c:v>Sales</c:v></c:tx><c:val>" + num_ref({"1"}) + "</c:val></c:ser>"),
       "0 [] Sales(1,)"},
      {bar("<c:ser>" + ids + "<c:tx><c:strRef><c:f>S</c:f><c:strCache><c:ptCount val=\"1\"/></c:strCache>"
           "</c:strRef></c:tx><c:val>" + num_ref({"1"}) + "</c:val></c:ser>"),
       "0 [] (1,)"},
      {bar("<c:ser>" + ids + "<c:tx><c:v/></c:tx><c:val>" + num_ref({"1"}) + "</c:val></c:ser>"),
       "ChartML chart authoring has invalid value: unsupported series name projection"},
      {bar(series(0, "A", {"a", "b"}, {"1", "2"}) + series(1, "B", {"a", "c"}, {"1", "2"})),
       "ChartML chart authoring has invalid value: chart series use different category or X vectors"},
      {bar("<c:ser>" + ids + "<c:cat><c:strLit/></c:cat><c:val>" + num_ref({"1"}) + "</c:val></c:ser>"),
       "ChartML chart authoring has invalid value: unsupported literal or multilevel category projection"},
      {chart_part("<c:bubbleChart/>"),
       "ChartML c:plotArea has invalid value: unsupported or combination plot area is opaque"},
      {chart_part("<c:lineChart><c:grouping val=\"standard\"/>" + series(0, "L", {"x"}, {"5"}) + axis_refs() +
                  "</c:lineChart>" + two_axes()),
       "1 [x,] L(5,)"},
      {chart_part("<c:pieChart>" + series(0, "P", {"x", "y"}, {"5", "6"}) + "</c:pieChart>"), "2 [x,y,] P(5,6,)"},
      {chart_part("<c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:ser>" + ids + "<c:xVal>" +
                  str_ref({"1st Qtr", "2nd Qtr"}) + "</c:xVal><c:yVal>" + num_ref({"8.2", "3.2"}) +
                  "</c:yVal></c:ser>" + axis_refs() + "</c:scatterChart>" +
                  "<c:valAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:valAx>"
                  "<c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>"),
       "5 [1st Qtr,2nd Qtr,] (8.2,3.2,)"},
  };
  for (const auto& c : cases) EXPECT_EQ(projected(project_chart_data(c.part)), c.expected) << c.part;

  // One point is written whatever the declared count, so the size of the result can only come from
  // c:ptCount.
  auto limit = [&](uint32_t count) {
    return bar("<c:ser>" + ids + "<c:val><c:numRef><c:f>S</c:f><c:numCache><c:ptCount val=\"" +
               std::to_string(count) + "\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>");
  };
  auto big = project_chart_data(limit(1048576));
  ASSERT_TRUE(big) << outcome(big);
  EXPECT_EQ(big->data.series[0].values.size(), 1048576u);
  // NaN compares unequal to itself, so the last value needs isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(big->data.series[0].values.back()));
  // The limit is inclusive: 1048576 passes above, and one more is refused by the declared count
  // although the part holds a single point.
  EXPECT_EQ(outcome(project_chart_data(limit(1048577))), "ChartML ptCount has invalid @val: 1048577");
}

TEST(Projection, ElementLimitBeforeTheModel) {
  const std::string head = chart_part(bar_chart(kSer));
  // The search includes the closing bracket, so it cannot stop at the end of c:chartSpace. Padding
  // put here sits inside c:chart, behind the plot area.
  const size_t cut = head.find("</c:chart>");
  auto sized = [&](size_t total) {
    // Count the elements of the base part, then pad with empty elements.
    size_t base = 0;
    // Every "<" not followed by "/" opens an element, and an empty element counts once. This holds
    // because the base part has no comments or declarations. The bound i + 1 keeps the look at the
    // next character inside the string.
    for (size_t i = 0; i + 1 < head.size(); ++i)
      if (head[i] == '<' && head[i + 1] != '/') ++base;
    std::string s = head.substr(0, cut);
    // `total` must not be below `base`, or the unsigned subtraction wraps to a huge size. Eight
    // bytes for each six-byte element leave some room.
    s.reserve(head.size() + (total - base) * 8);
    for (size_t i = base; i < total; ++i) s += "<c:x/>";
    return s + head.substr(cut);
  };
  // Exactly a million elements pass and one more fails. The padding consists of unknown elements,
  // so these count towards the limit like the typed ones.
  EXPECT_EQ(outcome(project_chart_data(sized(1'000'000))), "ok");
  EXPECT_EQ(outcome(project_chart_data(sized(1'000'001))),
            "ChartML chart authoring has invalid value: chart XML node limit");
}

}  // namespace
}  // namespace quarn::chart

namespace quarn::chart {
namespace {

// One part with a comment, a foreign element, mc:AlternateContent and
// c:extLst at every level, read back with every token at its slot.
TEST(Slots, CraftedPartKeepsEveryTokenInPlace) {
  // Four tokens that behave differently: the first three have no slot of their own and take the
  // current one, while c:extLst has a fixed slot in some parents. Repeating the same four
  // everywhere shows how each parent treats them.
  const std::string extra = "<!--n--><f:x xmlns:f=\"urn:f\"/><mc:AlternateContent/><c:extLst/>";
  const std::string ser = "<c:ser>" + extra + "<c:idx val=\"0\"/><c:order val=\"0\"/>" + extra + "<c:val>" +
                          testing::num_ref({"1"}) + "</c:val>" + extra + "</c:ser>";
  const std::string plot = extra + "<c:barChart>" + extra + "<c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
                           ser + extra + testing::axis_refs() + extra + "</c:barChart>" + extra +
                           testing::two_axes() + extra;
  // The shared root declarations do not bind mc, so it is added here for the mc:AlternateContent
  // elements.
  const std::string part = "<c:chartSpace" + std::string(testing::kNs) +
                           " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" + extra +
                           "<c:chart>" + extra + "<c:plotArea>" + plot + "</c:plotArea>" + extra + "</c:chart>" +
                           extra + "</c:chartSpace>";
  auto space = read_chart_space(part);
  ASSERT_TRUE(space) << to_string(space.error());
  // Gives the four tokens of one `extra` with their slots. It suits the plot area and the bar
  // chart, where c:extLst takes the current slot like the other three.
  auto at = [&](uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    return std::to_string(a) + ":<!--n-->;" + std::to_string(b) + ":<f:x xmlns:f=\"urn:f\"/>;" +
           std::to_string(c) + ":<mc:AlternateContent/>;" + std::to_string(d) + ":<c:extLst/>;";
  };
  // Single pieces for the parents where c:extLst has a slot of its own. On the root its two
  // copies, both at 13, are listed together ahead of the second group's other tokens at 14,
  // although the source has the second copy last.
  const std::string n = "<!--n-->;", f = "<f:x xmlns:f=\"urn:f\"/>;", mc = "<mc:AlternateContent/>;",
                    ext = "<c:extLst/>;";
  // c:chartSpace: c:extLst lifts the counter to 14, so what follows c:chart
  // stands after every slot.
  EXPECT_EQ(chart_space_tokens_of(space->preserved.tokens),
            "0:" + n + "0:" + f + "0:" + mc + "13:" + ext + "13:" + ext + "14:" + n + "14:" + f + "14:" + mc);
  // c:chart: c:extLst takes slot 11 and lifts the counter there.
  EXPECT_EQ(chart_space_tokens_of(space->chart.preserved.tokens),
            "0:" + n + "0:" + f + "0:" + mc + "11:" + ext + "11:" + n + "11:" + f + "11:" + mc + "11:" + ext);
  // c:plotArea: 0 before the family, 1 after it, 3 after the second axis.
  const PlotArea& area = space->chart.plot_area;
  // The loose tokens around the bar chart must not make the area opaque, and the checks below need
  // its typed family.
  ASSERT_TRUE(area.families);
  EXPECT_EQ(chart_space_tokens_of(area.preserved.tokens), at(0, 0, 0, 0) + at(1, 1, 1, 1) + at(3, 3, 3, 3));
  // c:barChart: 0 first, 3 after the series (n + 2), 8 after the second axis id.
  EXPECT_EQ(chart_space_tokens_of(area.family_payloads[0].preserved.tokens), at(0, 0, 0, 0) + at(3, 3, 3, 3) + at(8, 8, 8, 8));
  // c:ser: c:extLst takes slot 8 and lifts the counter there, so the
  // typed children that follow leave every later node at 8.
  const ChartSeriesRecord& s = area.families->at(0).series_records.at(0);
  // The series holds `extra` three times, twelve tokens in all. Only the three before the first
  // c:extLst stay at 0; the remaining nine are at 8 in source order.
  EXPECT_EQ(chart_space_tokens_of(s.preserved_children), "0:" + n + "0:" + f + "0:" + mc + "8:" + ext + "8:" + n + "8:" + f +
                                                 "8:" + mc + "8:" + ext + "8:" + n + "8:" + f + "8:" + mc + "8:" + ext);
}

}  // namespace
}  // namespace quarn::chart
