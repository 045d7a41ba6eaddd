// Bars, wedges, lines, markers and radar polygons from small charts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "chart_draw/scale.hh"
#include "chart_draw/series.hh"
#include "chart_draw/values.hh"
#include "draw_fixtures.hh"

namespace quarn::chart_draw {
namespace {

using namespace testing;

// The reference points into the caller's chart space, which must outlive it. Neither the family
// list nor its first entry is checked, so the fixture must contain a plot family.
const chart::PlotFamily& family_of(const chart::ChartSpace& space) {
  return (*space.chart.plot_area.families)[0];
}

// A part that cannot be read throws with the reader's error text, so a broken fixture fails its
// test at once instead of being dereferenced.
chart::ChartSpace read(const std::string& part) {
  auto space = chart::read_chart_space(part);
  if (!space) throw std::runtime_error(chart::to_string(space.error()));
  return std::move(*space);
}

// Rectangles are listed series by series and, within a series, category by category. The same
// order is expected from the layout, since the two lists are compared index by index.
struct BarCase {
  const char* name;
  std::string series;
  const char* grouping;
  const char* extra;  // gapWidth / overlap elements
  const char* dir;
  std::vector<std::array<double, 4>> rects;  // x, y, width, height
};

TEST(BarGeometry, SlotsGapsOverlapAndDirection) {
  // Two categories over a width of 400 give slots of 200. Horizontal bars divide the height
  // instead, which gives slots of 100.
  const PlotBounds bounds{0, 0, 400, 200};
  const std::string one = series(0, "A", {"a", "b"}, {"5", "10"});
  const std::string two = one + series(1, "B", {"a", "b"}, {"10", "5"});
  // Page units per value unit on the stacked scale, where 15 fills the height of 200.
  const double k15 = 200.0 / 15;
  // Half of the gap lies on each side of a slot's bars. One series at gap 150 % gives 200 / 2.5 =
  // 80 per bar, starting at 0.75 × 80 = 60. Gap 50 with overlap -50 leaves half a bar between the
  // two, so the slot holds 3 bars of 200 / 3; the second starts at 50 / 3 + 1.5 × 200 / 3 = 350 /
  // 3. Overlap 100 puts both series on the same 80 wide place, and stacks do so without an overlap
  // element.
  const BarCase cases[] = {
      {"one series", one, "clustered", "", "col", {{60, 100, 80, 100}, {260, 0, 80, 200}}},
      // The default gap is 150 % of one bar: a slot of 200 holds 3.5 bars.
      {"two clustered", two, "clustered", "", "col",
       {{300.0 / 7, 100, 400.0 / 7, 100}, {1700.0 / 7, 0, 400.0 / 7, 200}, {100, 0, 400.0 / 7, 200},
        {300, 100, 400.0 / 7, 100}}},
      {"two clustered, gap 50, overlap -50", two, "clustered",
       "<c:gapWidth val=\"50\"/><c:overlap val=\"-50\"/>", "col",
       {{50.0 / 3, 100, 200.0 / 3, 100}, {650.0 / 3, 0, 200.0 / 3, 200}, {350.0 / 3, 0, 200.0 / 3, 200},
        {950.0 / 3, 100, 200.0 / 3, 100}}},
      {"overlap 100", two, "clustered", "<c:overlap val=\"100\"/>", "col",
       {{60, 100, 80, 100}, {260, 0, 80, 200}, {60, 0, 80, 200}, {260, 100, 80, 100}}},
      // Stacks reach 15: the scale runs 0 to 15 by 5.
      {"stacked", two, "stacked", "", "col",
       {{60, 200 - 5 * k15, 80, 5 * k15}, {260, 200 - 10 * k15, 80, 10 * k15}, {60, 0, 80, 10 * k15},
        {260, 0, 80, 5 * k15}}},
      // Along the vertical axis categories run upward: "a" at the bottom.
      {"horizontal", one, "clustered", "", "bar", {{0, 130, 200, 40}, {0, 30, 400, 40}}},
  };
  for (const auto& c : cases) {
    // The extra elements go after the series and before the axis references, which is their place
    // in the schema's order.
    const std::string plot = "<c:barChart><c:barDir val=\"" + std::string(c.dir) + "\"/><c:grouping val=\"" +
                             c.grouping + "\"/>" + c.series + c.extra + axis_refs() + "</c:barChart>" + two_axes();
    const auto space = read(chart_part(plot));
    // The axis layout has to run first, because its extents are what turn values into bar lengths.
    auto extents = layout_chart_axis(family_of(space), space.chart.plot_area.axes, BlankMode::Gap);
    ASSERT_TRUE(extents) << c.name;
    auto bars = layout_bar_rects(family_of(space), bounds, *extents);
    ASSERT_TRUE(bars) << c.name << ": " << chart::to_string(bars.error());
    // This stops the test on a count mismatch, since the loop below indexes the expected list by
    // the actual bar number.
    ASSERT_EQ(bars->size(), c.rects.size()) << c.name;
    for (size_t i = 0; i < bars->size(); ++i) {
      const auto& b = (*bars)[i];
      EXPECT_NEAR(b.x, c.rects[i][0], 1e-9) << c.name << " bar " << i;
      EXPECT_NEAR(b.y, c.rects[i][1], 1e-9) << c.name << " bar " << i;
      EXPECT_NEAR(b.width, c.rects[i][2], 1e-9) << c.name << " bar " << i;
      EXPECT_NEAR(b.height, c.rects[i][3], 1e-9) << c.name << " bar " << i;
    }
  }
}

TEST(BarGeometry, ReversedVerticalCategoriesPutTheFirstOnTop) {
  const std::string plot =
      "<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"clustered\"/>" +
      series(0, "A", {"a", "b"}, {"5", "10"}) + axis_refs() +
      "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"maxMin\"/></c:scaling>"
      "<c:axPos val=\"l\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/>"
      "<c:axPos val=\"b\"/><c:crossAx val=\"1\"/></c:valAx>";
  // The whole chart is drawn here, not just the bar layout, so that the labels can be compared
  // with the bars.
  const auto drawn = draw_xml(chart_part(plot));
  ASSERT_EQ(drawn.error, "");
  const auto bars = of_kind(drawn.items, true);
  ASSERT_EQ(bars.size(), 2u);
  // A smaller y is higher on the page.
  EXPECT_LT(bars[0].y0, bars[1].y0) << "maxMin puts category a above b";
  // The category labels follow the bars: "a" is the upper label.
  std::map<std::string, double> label_y;
  // The map also collects the other texts of the chart, and a repeated text keeps its last
  // position; the test reads just the two category names.
  for (const auto& t : drawn.items)
    if (t.kind == "text") label_y[t.text] = t.y0;
  // The at call throws when a label was not drawn, so a missing label fails the test instead of
  // comparing as zero.
  EXPECT_LT(label_y.at("a"), label_y.at("b"));
}

TEST(PieGeometry, WedgesAnglesAndRings) {
  const double pi = std::numbers::pi;
  // The height limits the circle: the centre is (100, 50) and the radius 50.
  const PlotBounds bounds{0, 0, 200, 100};
  const auto pie = read(chart_part("<c:pieChart>" + series(0, "P", {"a", "b", "c"}, {"1", "1", "2"}) + "</c:pieChart>"));
  auto wedges = layout_pie_wedges(family_of(pie), bounds);
  ASSERT_TRUE(wedges);
  ASSERT_EQ(wedges->size(), 3u);
  // Wedges start at the top, -pi / 2. The first value is 1 of a total of 4 and sweeps a quarter
  // turn, so its middle lies pi / 4 further on. The label sits at two thirds of the radius.
  const double r = 50, m = -pi / 2 + pi / 4;
  EXPECT_NEAR((*wedges)[0].label.x, 100 + 2 * r / 3 * std::cos(m), 1e-9);
  EXPECT_NEAR((*wedges)[0].label.y, 50 + 2 * r / 3 * std::sin(m), 1e-9);
  // The last wedge runs from the bottom round to the top, so its middle lies at 100 - 50 = 50,
  // level with the centre.
  EXPECT_NEAR((*wedges)[2].outer.x, 50, 1e-9) << "the half wedge's middle points left";
  EXPECT_NEAR((*wedges)[2].outer.y, 50, 1e-9);

  const auto skips = read(chart_part("<c:pieChart>" + series(0, "P", {}, {"3", "0", "-2", "1"}) +
                                     "<c:firstSliceAng val=\"90\"/></c:pieChart>"));
  wedges = layout_pie_wedges(family_of(skips), bounds);
  ASSERT_TRUE(wedges);
  ASSERT_EQ(wedges->size(), 2u);
  // Zero and negative values get no wedge, but the remaining ones keep their cache index: the
  // second wedge is point 3, not 1.
  EXPECT_EQ((*wedges)[1].point, 3u);
  EXPECT_NEAR((*wedges)[0].path.segments[1].points[0].x, 150, 1e-9) << "90 degrees starts at the right";

  // Two doughnut series: the first innermost, each its own ring.
  const auto rings = read(chart_part("<c:doughnutChart>" + series(0, "A", {}, {"1"}) + series(1, "B", {}, {"1"}) +
                                     "<c:holeSize val=\"50\"/></c:doughnutChart>"));
  // The hole takes 50 % of the radius 50, which is 25. The two series split the other 25, so the
  // rings run from 25 to 37.5 and from 37.5 to 50.
  wedges = layout_pie_wedges(family_of(rings), bounds);
  ASSERT_TRUE(wedges);
  ASSERT_EQ(wedges->size(), 2u);
  // A full ring's middle angle points down.
  EXPECT_NEAR((*wedges)[0].inner.y, 50 + 25, 1e-9);
  EXPECT_NEAR((*wedges)[0].outer.y, 50 + 37.5, 1e-9);
  EXPECT_NEAR((*wedges)[1].inner.y, 50 + 37.5, 1e-9);
  EXPECT_NEAR((*wedges)[1].outer.y, 100, 1e-9);
  // A ring's label sits halfway between its edges: (37.5 + 50) / 2 = 43.75.
  EXPECT_NEAR((*wedges)[1].label.y, 50 + 43.75, 1e-9);
  // A pie draws its first series only.
  const auto pies = read(chart_part("<c:pieChart>" + series(0, "A", {}, {"1"}) + series(1, "B", {}, {"1", "2"}) +
                                    "</c:pieChart>"));
  wedges = layout_pie_wedges(family_of(pies), bounds);
  ASSERT_TRUE(wedges);
  // The second series has two positive values, so drawing it as well would give three wedges.
  EXPECT_EQ(wedges->size(), 1u);
}

TEST(LineGeometry, BlankModes) {
  // The cache declares four points but leaves out index 2, which is the blank that the modes treat
  // differently.
  const std::string ser =
      "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef><c:f>B</c:f><c:numCache><c:ptCount val=\"4\"/>"
      "<c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>2</c:v></c:pt><c:pt idx=\"3\"><c:v>4</c:v></c:pt>"
      "</c:numCache></c:numRef></c:val></c:ser>";
  struct Case {
    const char* blanks;
    size_t lines;
    size_t markers;
  };
  // A gap splits the points into 0, 1 and a lone 3, and the lone point still counts as a line.
  // Span joins 1 to 3 directly. Zero puts a value into the line at index 2 but adds no marker
  // there, so the marker count stays at 3.
  for (const Case c : {Case{"gap", 2, 3}, Case{"span", 1, 3}, Case{"zero", 1, 3}}) {
    const std::string part = chart_part("<c:lineChart><c:grouping val=\"standard\"/>" + ser +
                                            "<c:marker val=\"1\"/>" + axis_refs() + "</c:lineChart>" + two_axes(),
                                        "<c:dispBlanksAs val=\"" + std::string(c.blanks) + "\"/>");
    const auto drawn = draw_xml(part);
    ASSERT_EQ(drawn.error, "") << c.blanks;
    size_t lines = 0, markers = 0;
    // Stroked items are counted as lines and the rest as markers.
    for (const auto& i : of_kind(drawn.items, true)) (i.stroke ? lines : markers)++;
    EXPECT_EQ(lines, c.lines) << c.blanks;
    EXPECT_EQ(markers, c.markers) << c.blanks;
  }
  std::vector<uint64_t> indices{0, 1, 2, 4, 5};
  auto runs = connected_runs(indices, BlankMode::Gap);
  ASSERT_EQ(runs.size(), 2u);
  // A run's first is a position in the index list, not a point index: index 4 stands at position
  // 3.
  EXPECT_EQ(runs[1].first, 3u);
  std::vector<uint64_t> falling{3, 2, 1};
  // A run goes on only while each index is exactly one above the last, so a falling list breaks at
  // every step.
  EXPECT_EQ(connected_runs(falling, BlankMode::Gap).size(), 3u);
}

TEST(SeriesLooks, HiddenLinesAndMarkers) {
  const std::string hidden_line = "<c:spPr><a:ln w=\"28575\"><a:noFill/></a:ln></c:spPr>";
  const std::string no_marker = "<c:marker><c:symbol val=\"none\"/></c:marker>";
  // The look is inserted ahead of the x values, where the schema expects a series' shape
  // properties and marker.
  auto scatter = [&](const std::string& look, const char* style) {
    return chart_part("<c:scatterChart><c:scatterStyle val=\"" + std::string(style) +
                      "\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>" + look + "<c:xVal>" +
                      num_ref({"1", "2", "3"}) + "</c:xVal><c:yVal>" + num_ref({"3", "1", "2"}) +
                      "</c:yVal></c:ser>" + axis_refs() +
                      "</c:scatterChart><c:valAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx "
                      "val=\"2\"/></c:valAx><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx "
                      "val=\"1\"/></c:valAx>");
  };
  struct Case {
    std::string part;
    size_t lines, markers;
    // Left empty in rows without markers, where no colour is compared.
    const char* marker_colour;
  };
  const Case cases[] = {
      {scatter("", "lineMarker"), 1, 3, "4472C4FF"},
      // An invisible outline drops the line, not the colour of the markers.
      {scatter(hidden_line, "lineMarker"), 0, 3, "4472C4FF"},
      {scatter(no_marker, "lineMarker"), 1, 0, ""},
      {scatter(hidden_line + no_marker, "marker"), 0, 0, ""},
  };
  for (const auto& c : cases) {
    const auto drawn = draw_xml(c.part);
    // With both the line and the markers hidden, nothing is left to draw, and the chart is refused
    // instead of coming out empty.
    if (c.lines + c.markers == 0) {
      EXPECT_EQ(drawn.error, "ChartML c:plotArea has invalid value: plot has no renderable cached data");
      continue;
    }
    ASSERT_EQ(drawn.error, "");
    size_t lines = 0, markers = 0;
    for (const auto& i : of_kind(drawn.items, true)) {
      if (i.stroke) {
        ++lines;
      } else {
        ++markers;
        EXPECT_EQ(hex(i.fill), c.marker_colour);
      }
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(markers, c.markers);
  }
}

// The x values are strings and have no numeric place on a value axis. The chart must still draw,
// with the texts as axis labels and one marker for each point.
TEST(ScatterGeometry, TextXValuesDrawAtTheirPositions) {
  const std::string part = chart_part(
      "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:xVal>" +
      str_ref({"Q1", "Q2", "Q3", "Q4"}) + "</c:xVal><c:yVal>" + num_ref({"8", "3", "1", "1"}) +
      "</c:yVal></c:ser>" + axis_refs() +
      "</c:scatterChart><c:valAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>"
      "</c:valAx><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>");
  const auto drawn = draw_xml(part);
  ASSERT_EQ(drawn.error, "");
  const auto texts = texts_of(drawn.items);
  for (const char* q : {"Q1", "Q2", "Q3", "Q4"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), q), texts.end()) << q;
  size_t markers = 0;
  for (const auto& i : of_kind(drawn.items, true))
    if (!i.stroke) ++markers;
  // The last two points share the y value 1, and they still count as separate markers because
  // their positions differ.
  EXPECT_EQ(markers, 4u);
}

TEST(SeriesValues, StackingAndZeroFill) {
  std::vector<SeriesPoints> two{{1, {{0, 2}}}, {1, {{0, -3}}}};
  auto stacked = stack_series_values(two, true, false);
  ASSERT_TRUE(stacked);
  // Negative values stack apart from positive ones: -3 starts at 0, not at the 2 below which it
  // would otherwise end at -1.
  EXPECT_EQ((*stacked)[1][0], (StackedPoint{0, 0, -3}));
  EXPECT_EQ(*stacked_domain(*stacked), (ValueDomain{-3, 2}));
  std::vector<SeriesPoints> shares{{1, {{0, 1}}}, {1, {{0, 3}}}};
  auto percent = stack_series_values(shares, true, true);
  ASSERT_TRUE(percent);
  // Shares are taken from the total of 1 + 3 at the index, so the tops are 1 / 4 and then 4 / 4.
  EXPECT_EQ((*percent)[0][0].top, 0.25);
  EXPECT_EQ((*percent)[1][0].top, 1.0);
  std::vector<SeriesPoints> sparse{{10, {{4, 1}, {5, 1}}}};
  // Of the missing indices, just the two ends of the range and the direct neighbours of real
  // points are filled. The zeros between them, 1, 2, 7 and 8, would lie on the same straight line.
  EXPECT_EQ(zero_fill_indices(sparse, 10), (std::vector<uint64_t>{0, 3, 4, 5, 6, 9}));
  std::vector<SeriesPoints> huge{{1, {{0, 1e308}}}, {1, {{0, 1e308}}}};
  // Each value is finite, but 2e308 exceeds the range of a double, so the sum is checked as well
  // as the inputs.
  EXPECT_EQ(chart::to_string(stack_series_values(huge, true, false).error()),
            "ChartML chart geometry aggregate has invalid value: stacked value total is nonfinite");
}

}  // namespace
}  // namespace quarn::chart_draw
