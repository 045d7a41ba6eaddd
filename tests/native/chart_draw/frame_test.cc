// The chart frame: fallbacks with their reasons, legends, colours of
// pies and doughnuts, data labels and the assembled display list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

#include "chart_draw/frame.hh"
#include "chart_draw/labels.hh"
#include "draw_fixtures.hh"

namespace quarn::chart_draw {
namespace {

using namespace testing;

// The kind is used for both the opening and the closing tag, and more_series lands after the first
// series, so a caller can build a doughnut of two rings. The legend is part of the chart because
// the colour tests read its texts and swatches too.
std::string pie_part(std::string_view plot_extra, std::string_view series_extra,
                     std::string_view kind = "pieChart", std::string_view more_series = "") {
  return chart_part("<c:" + std::string(kind) + ">" + std::string(plot_extra) +
                        series(0, "Sales", {"Q1", "Q2", "Q3", "Q4"}, {"8", "3", "1", "1"}, series_extra) +
                        std::string(more_series) + "</c:" + std::string(kind) + ">",
                    "<c:legend><c:legendPos val=\"r\"/></c:legend>");
}

// Wedges and legend change together. While the points vary, the legend has an entry per category;
// with varyColors at 0 it has one entry for the series. A point's own fill replaces just that
// wedge's colour and does not bring the category entries back, as the case with one colour and a
// red point shows.
TEST(PieColours, WedgesVaryUnlessToldNotTo) {
  // c:idx counts from zero, so 2 is the third wedge, the one that would otherwise take accents[2].
  const std::string red_point =
      "<c:dPt><c:idx val=\"2\"/><c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></c:spPr></c:dPt>";
  const std::string own_fill = "<c:spPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></c:spPr>";
  struct Case {
    const char* name;
    std::string part;
    std::vector<std::string> wedges;
    std::vector<std::string> legend;
  };
  const std::vector<std::string> accents{"4472C4FF", "ED7D31FF", "A5A5A5FF", "FFC000FF"};
  const std::vector<std::string> quarters{"Q1", "Q2", "Q3", "Q4"};
  const Case cases[] = {
      // add_chart writes no c:varyColors: the wedges still vary.
      {"absent", pie_part("", ""), accents, quarters},
      {"true", pie_part("<c:varyColors val=\"1\"/>", ""), accents, quarters},
      {"false", pie_part("<c:varyColors val=\"0\"/>", ""), {accents[0], accents[0], accents[0], accents[0]}, {"Sales"}},
      {"point fill", pie_part("", red_point), {accents[0], accents[1], "FF0000FF", accents[3]}, quarters},
      {"point fill, one colour", pie_part("<c:varyColors val=\"0\"/>", red_point),
       {accents[0], accents[0], "FF0000FF", accents[0]}, {"Sales"}},
      {"own fill", pie_part("", own_fill), {"00FF00FF", "00FF00FF", "00FF00FF", "00FF00FF"}, quarters},
  };
  for (const auto& c : cases) {
    const auto drawn = draw_xml(c.part);
    ASSERT_EQ(drawn.error, "") << c.name;
    std::vector<std::string> wedges;
    // Wedges are the clipped paths and swatches the unclipped ones, so the clip flag is enough to
    // tell them apart in a chart that has no axes.
    for (const auto& i : of_kind(drawn.items, true)) wedges.push_back(hex(i.fill));
    EXPECT_EQ(wedges, c.wedges) << c.name;
    EXPECT_EQ(texts_of(drawn.items), c.legend) << c.name;
    // Each legend entry's swatch wears its wedge's colour.
    const auto swatches = of_kind(drawn.items, false);
    // This has to be an ASSERT, since the loop below indexes swatches by the expected count.
    ASSERT_EQ(swatches.size(), c.legend.size()) << c.name;
    // Wedges and swatches pair up by index when there is an entry per point. A legend that names
    // the series has a single swatch, so there is no pairing to check.
    if (c.legend.size() == 4) {
      for (size_t k = 0; k < 4; ++k) EXPECT_EQ(hex(swatches[k].fill), c.wedges[k]) << c.name << " " << k;
    }
  }
}

// The colours LibreOffice gives the template's theme for each chart style
// (series, or a pie's points, without fills of their own), within a step or
// two of its rounding.
TEST(SeriesColours, TheChartStyleChoosesAccentsGreysOrOneAccent) {
  // Builds bars with one point per series, so the clipped paths come out one per series and in
  // series order. The extra XML goes to the first series alone, which lets a case give it a fill
  // while the others stay with the style.
  auto bars = [](std::string_view style, size_t count, std::string_view first_extra = "") {
    std::string all;
    for (size_t k = 0; k < count; ++k)
      all += series(int(k), "S" + std::to_string(k), {"a"}, {"10"}, k == 0 ? first_extra : "");
    std::string part = chart_part(bar_chart(all));
    // Replacing zero characters at the found position is an insertion: the style goes in just
    // before c:chart, where the schema wants it. An empty style leaves the part as it was.
    return part.replace(part.find("<c:chart>"), 0, style);
  };
  // A pie has one series here, so it is the four points that take the style's colours. No
  // c:varyColors is written, which still lets them vary.
  auto pie = [](std::string_view style) {
    std::string part = chart_part("<c:pieChart>" + series(0, "S", {"p", "q", "r", "s"}, {"1", "1", "1", "1"}) +
                                  "</c:pieChart>");
    return part.replace(part.find("<c:chart>"), 0, style);
  };
  const std::string red = "<c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></c:spPr>";
  // The same style is spelled twice, as 104 in the Choice and as 4 in the Fallback. Whichever
  // branch is read, the colours must equal those of the plain style 4 case with three bars.
  const std::string office2010 =
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice Requires=\"c14\" xmlns:c14=\"http://schemas.microsoft.com/office/drawing/2007/8/2/chart\">"
      "<c14:style val=\"104\"/></mc:Choice><mc:Fallback><c:style val=\"4\"/></mc:Fallback></mc:AlternateContent>";
  struct Case {
    const char* name;
    std::string part;
    std::vector<std::string> colours;
  };
  // The number of series changes the shades. Under style 4, three bars give a darker accent2,
  // accent2 itself (ED7D31) and a lighter one, while four of them give two darker and two lighter
  // shades without the accent itself. A pie's four points under style 4 are therefore expected to
  // match the four bars of style 12, not the three bars of style 4.
  const Case cases[] = {
      {"no style", bars("", 3), {"4472C4", "ED7D31", "A5A5A5"}},
      {"style 2", bars("<c:style val=\"2\"/>", 3), {"4472C4", "ED7D31", "A5A5A5"}},
      {"style 1, greys of the text colour", bars("<c:style val=\"1\"/>", 3), {"636363", "B4B4B4", "848484"}},
      {"style 3, accent1 alone", bars("<c:style val=\"3\"/>", 2), {"3C65AE", "90A2D3"}},
      {"style 4, accent2 alone", bars("<c:style val=\"4\"/>", 3), {"C46728", "ED7D31", "F3B8A4"}},
      {"style 12, the next row", bars("<c:style val=\"12\"/>", 4), {"BB6226", "DD752D", "EF9872", "F4C1B1"}},
      {"the Office 2010 spelling", bars(office2010, 3), {"C46728", "ED7D31", "F3B8A4"}},
      {"a style out of range", bars("<c:style val=\"49\"/>", 2), {"4472C4", "ED7D31"}},
      {"an own fill still wins", bars("<c:style val=\"4\"/>", 3, red), {"FF0000", "ED7D31", "F3B8A4"}},
      {"a pie's points", pie("<c:style val=\"4\"/>"), {"BB6226", "DD752D", "EF9872", "F4C1B1"}},
  };
  for (const auto& c : cases) {
    const auto drawn = draw_xml(c.part);
    ASSERT_EQ(drawn.error, "") << c.name;
    std::vector<std::string> fills;
    // The first six digits are red, green and blue; the alpha is dropped because the expected
    // strings carry none.
    for (const auto& i : of_kind(drawn.items, true)) fills.push_back(hex(i.fill).substr(0, 6));
    ASSERT_EQ(fills.size(), c.colours.size()) << c.name;
    for (size_t k = 0; k < fills.size(); ++k) {
      // Walks the string two hex digits at a time, so the positions 0, 2 and 4 are red, green and
      // blue. The channels are compared as numbers since a rounding difference can change both
      // digits: with C4, which is 196, anything from 193 to 199 passes.
      for (size_t channel = 0; channel < 6; channel += 2) {
        const int ours = std::stoi(fills[k].substr(channel, 2), nullptr, 16);
        const int theirs = std::stoi(c.colours[k].substr(channel, 2), nullptr, 16);
        EXPECT_LE(std::abs(ours - theirs), 3) << c.name << " " << k << ": " << fills[k] << " against " << c.colours[k];
      }
    }
  }
}

// An empty category list leaves the legend without names to take, yet it must still have an entry
// per point. The chart has no axes, title or data labels, so the texts found are the legend's
// alone.
TEST(PieColours, LegendNamesPointsWithoutCategories) {
  const std::string part = chart_part("<c:pieChart>" + series(0, "S", {}, {"1", "2"}) + "</c:pieChart>",
                                      "<c:legend><c:legendPos val=\"b\"/></c:legend>");
  const auto drawn = draw_xml(part);
  ASSERT_EQ(drawn.error, "");
  EXPECT_EQ(texts_of(drawn.items), (std::vector<std::string>{"1", "2"}));
}

// The wedges arrive series by series, four to each, so indexes 0 to 3 are the first ring and 4 to
// 7 the second. The later series is expected on the outside.
TEST(DoughnutSeries, EachSeriesOnItsOwnRing) {
  const std::string part = pie_part("", "", "doughnutChart", series(1, "Costs", {"Q1", "Q2", "Q3", "Q4"}, {"1", "1", "1", "1"}));
  const auto drawn = draw_xml(part);
  ASSERT_EQ(drawn.error, "");
  const auto wedges = of_kind(drawn.items, true);
  ASSERT_EQ(wedges.size(), 8u);
  // Measures a ring's width from the boxes of its four wedges, starting at the given index. The
  // limits begin crossed, so the first wedge sets both; the four together go all the way round,
  // which makes the width the ring's outer diameter.
  auto span = [&](size_t from) {
    double x0 = 1e9, x1 = -1e9;
    for (size_t i = from; i < from + 4; ++i) {
      x0 = std::min(x0, wedges[i].x0);
      x1 = std::max(x1, wedges[i].x1);
    }
    return x1 - x0;
  };
  EXPECT_GT(span(4), span(0)) << "the second series rings the first";
  // The fixed margins take 12 above and 28 below, 40 in all, so a chart 300 high leaves a plot 260
  // high. The plot is wider than that, so the height sets the diameter.
  EXPECT_NEAR(span(4), 300 - 40, 1e-9) << "the outer ring spans the plot's height";
}

// The owner selects the table the identifier is looked up in; in the cases 0 is the background, 2
// the layout and 3 the slide. An absent id is a different case from an id that is not in the
// table, and has its own reason.
struct FallbackCase {
  const char* name;
  std::optional<std::string> id;
  uint8_t owner;
  double width, height;
  const char* diagnostic;  // "" when drawn natively
};

// A chart that cannot be drawn still yields a Drawing: a placeholder with bounds_only set, a label
// and one diagnostic that carries the reason. The end of the test covers the two outcomes that are
// not a Drawing.
TEST(ChartFrame, FallbacksSayWhy) {
  ChartPartCache cache;
  ChartTable slide;
  auto space = chart::read_chart_space(
      chart_part(bar_chart(series(0, "A", {"a", "b"}, {"1", "2"}))));
  ASSERT_TRUE(space);
  // The table entry holds the parsed chart through a shared pointer to const, so looking it up
  // does not need the XML again.
  slide["rIdOk"] = ChartTableEntry{ChartTableEntry::Loaded{std::make_shared<const chart::ChartSpace>(*space), std::nullopt, nullptr, "/ppt/charts/chart1.xml"}};
  // Bars and a line on the same pair of axes are read without error, as the ASSERT below requires.
  // The refusal is expected later, when the chart is to be drawn, and so it ends in a placeholder
  // like the others.
  auto combination = chart::read_chart_space(chart_part(
      "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + series(0, "A", {}, {"1"}) +
      axis_refs() + "</c:barChart><c:lineChart><c:grouping val=\"standard\"/>" + series(1, "B", {}, {"1"}) +
      axis_refs() + "</c:lineChart>" + two_axes()));
  ASSERT_TRUE(combination);
  slide["rIdCombo"] = ChartTableEntry{ChartTableEntry::Loaded{std::make_shared<const chart::ChartSpace>(*combination), std::nullopt, nullptr, "/ppt/charts/chart2.xml"}};
  slide["rIdExt"] = ChartTableEntry{ChartTableEntry::External{"http://x/c.xml"}};
  slide["rIdGone"] = ChartTableEntry{ChartTableEntry::Missing{"/ppt/charts/chart9.xml"}};
  slide["rIdBad"] = ChartTableEntry{ChartTableEntry::Invalid{"ChartML requires c:chart"}};
  // Only the slide has a table. The background and layout cases ask for rIdOk, which the slide
  // does have, and must still miss it: a lookup does not fall through to another owner's table.
  const ChartTables tables{nullptr, nullptr, &slide};
  // The two size cases fail on different sides. A width of 48 less the 48 points of side margins
  // leaves nothing, and a height of 10 is below the 40 points of top and bottom margins. Both
  // frames are still large enough for a placeholder.
  const FallbackCase cases[] = {
      {"native", "rIdOk", 3, 400, 300, ""},
      {"no id", std::nullopt, 3, 400, 300, "chart payload has no relationship identifier"},
      {"background", "rIdOk", 0, 400, 300, "missing background chart relationship `rIdOk`"},
      {"layout", "rIdOk", 2, 400, 300, "missing layout chart relationship `rIdOk`"},
      {"unknown", "rId9", 3, 400, 300, "missing slide chart relationship `rId9`"},
      {"external", "rIdExt", 3, 400, 300, "external slide chart relationship `rIdExt` targets `http://x/c.xml`"},
      {"missing", "rIdGone", 3, 400, 300,
       "missing slide chart target `/ppt/charts/chart9.xml` for relationship `rIdGone`"},
      {"invalid", "rIdBad", 3, 400, 300, "invalid slide chart relationship `rIdBad`: ChartML requires c:chart"},
      {"combination", "rIdCombo", 3, 400, 300,
       "ChartML c:plotArea has invalid value: unsupported or combination plot area is opaque"},
      {"too small", "rIdOk", 3, 48, 100,
       "ChartML chart geometry bounds has invalid value: chart is too small for the fixed plot margins"},
      {"low frame", "rIdOk", 3, 400, 10,
       "ChartML chart geometry bounds has invalid value: chart is too small for the fixed plot margins"},
  };
  const auto context = theme_context();
  for (const auto& c : cases) {
    std::vector<std::string> diagnostics;
    std::optional<std::string_view> id;
    // The view points into the string held by the case, which lives as long as the array, so it
    // stays valid through the call.
    if (c.id) id = *c.id;
    auto outcome = resolve_chart_frame(context, id, &tables, c.owner, c.width, c.height, &shared_fonts(), diagnostics);
    const auto* drawing = std::get_if<ChartFrameOutcome::Drawing>(&outcome.value);
    ASSERT_TRUE(drawing) << c.name;
    // An empty expected reason stands for a chart drawn natively. Such a chart must leave no
    // diagnostic, flag or label behind, and the placeholder checks below are skipped.
    if (!*c.diagnostic) {
      EXPECT_TRUE(diagnostics.empty()) << c.name;
      EXPECT_FALSE(drawing->bounds_only) << c.name;
      EXPECT_FALSE(drawing->label) << c.name;
      continue;
    }
    // Comparing the whole vector also proves that a failed chart reports exactly one line and not
    // one per stage.
    EXPECT_EQ(diagnostics, std::vector<std::string>{std::string("unsupported chart rendered as labelled placeholder: ") +
                                                    c.diagnostic})
        << c.name;
    EXPECT_TRUE(drawing->bounds_only);
    EXPECT_EQ(drawing->label, "chart");
    const auto items = summarize_chart(drawing->group);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "Unsupported chart");
    EXPECT_EQ(items[0].x0, 4);
    // The baseline sits at half the height but not above 9, so that the text keeps some room in a
    // low frame: a height of 300 gives 150, 100 gives 50, and 10 gives 9 in place of 5.
    EXPECT_EQ(items[0].y0, std::max(c.height / 2, 9.0));
  }
  // A fresh vector is shared by both calls below, so the single check at the end covers the two of
  // them.
  std::vector<std::string> diagnostics;
  // Without tables there is nothing to look the chart up in, and the outcome is Unsupported, not a
  // placeholder.
  auto no_tables = resolve_chart_frame(context, "rIdOk", nullptr, 3, 400, 300, &shared_fonts(), diagnostics);
  EXPECT_TRUE(std::holds_alternative<ChartFrameOutcome::Unsupported>(no_tables.value));
  // An external chart would normally get a placeholder, but a height of zero leaves it no box to
  // stand in. The outcome is then a Failure that names the placeholder as the construct.
  auto flat = resolve_chart_frame(context, "rIdExt", &tables, 3, 400, 0, &shared_fonts(), diagnostics);
  const auto* failure = std::get_if<ChartFrameOutcome::Failure>(&flat.value);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message,
            "ChartML chart fallback bounds has invalid value: width and height must be finite and positive");
  EXPECT_EQ(failure->construct, "chart placeholder");
  EXPECT_TRUE(diagnostics.empty()) << "neither outcome reports a line";
}

TEST(ChartFrame, PlotBoundsAndTheDisplayListOrder) {
  // The margins are 36 left, 12 right, 12 above and 28 below. A frame of 48.5 by 40.5 therefore
  // leaves a plot of 0.5 by 0.5, small but still valid, next to the 48-point width that is refused
  // above.
  EXPECT_EQ(*chart_plot_bounds(0, 0, 48.5, 40.5), (PlotBounds{36, 12, 0.5, 0.5}));
  // A size that is not a number is reported with the four values it came with, a different message
  // from the one for a chart that is merely too small.
  EXPECT_EQ(chart::to_string(chart_plot_bounds(0, 0, std::nan(""), 100).error()),
            "ChartML chart geometry bounds has invalid value: x=0, y=0, width=NaN, height=100");
  const std::string part = chart_part(
      "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + series(0, "A", {"a", "b"}, {"2", "4"}) +
          axis_refs() +
          "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:majorTickMark val=\"out\"/>"
          "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/>"
          "<c:majorGridlines/><c:majorTickMark val=\"cross\"/><c:crossAx val=\"1\"/></c:valAx>",
      "<c:legend><c:legendPos val=\"r\"/></c:legend>");
  const auto drawn = draw_xml(part, 400, 300);
  ASSERT_EQ(drawn.error, "");
  // Gridlines, the clipped bars, axis lines, tick marks, the swatch, texts.
  std::vector<std::string> order;
  for (const auto& i : drawn.items) {
    // The tests run from the most to the least certain sign. Clipping is checked before the stroke
    // so that a bar counts as a bar whatever its outline, and the width of 0.5 then tells the
    // default gridlines from the axis lines and tick marks, which are 1 wide.
    std::string kind = i.kind == "text" ? "text" : i.clipped ? "bar" : !i.stroke ? "swatch"
                                                   : i.stroke_width == 0.5    ? "grid"
                                                                              : "line";
    // Runs of one kind are folded into one entry. If two kinds were interleaved, a name would turn
    // up twice and the comparison below would fail.
    if (order.empty() || order.back() != kind) order.push_back(kind);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"grid", "bar", "line", "swatch", "text"}));
  // The texts have an order of their own: the category labels, the value labels from the bottom
  // up, then the legend. Other tests rely on it when they take the first or the last texts.
  EXPECT_EQ(texts_of(drawn.items), (std::vector<std::string>{"a", "b", "0", "1", "2", "3", "4", "A"}));
  // The legend takes its width off the right of the plot.
  double right = 0;
  for (const auto& i : drawn.items)
    if (i.kind == "path" && i.stroke_width == 0.5) right = std::max(right, i.x1);
  // Without a legend the gridlines would reach 388, which is 400 less the right margin of 12.
  EXPECT_LT(right, 400 - 12);
}

TEST(ChartFrame, LegendLimits) {
  // A name of 200 letters would have to average 2 points a letter to fit even the whole 400-point
  // width, so one entry is enough to be refused.
  const std::string wide = chart_part(
      bar_chart(series(0, std::string(200, 'W'), {"a"}, {"1"})), "<c:legend><c:legendPos val=\"r\"/></c:legend>");
  EXPECT_EQ(draw_xml(wide).error, "ChartML chart authoring has invalid value: legend label exceeds chart width");
  std::string many;
  for (int i = 0; i < 30; ++i) many += series(i, "S" + std::to_string(i), {"a"}, {"1"});
  // Thirty entries in one column 200 high get under 7 points each, less than the 9-point text
  // needs. The names are short, so it is the height and not the width that refuses them.
  const std::string tall = chart_part(bar_chart(many), "<c:legend><c:legendPos val=\"r\"/></c:legend>");
  EXPECT_EQ(draw_xml(tall, 400, 200).error,
            "ChartML chart authoring has invalid value: legend entries exceed chart height");
  // Along the top the entries flow into rows instead.
  const std::string top = chart_part(bar_chart(many), "<c:legend><c:legendPos val=\"t\"/></c:legend>");
  EXPECT_EQ(draw_xml(top, 400, 300).error, "");
}

TEST(ChartFrame, EmptyPlotsAndOverlaidLegends) {
  // Categories but no cached values: nothing to draw.
  const std::string empty_values =
      "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:cat>" + str_ref({"a", "b"}) +
      "</c:cat><c:val><c:numRef><c:f>B</c:f><c:numCache><c:ptCount val=\"0\"/></c:numCache></c:numRef></c:val></c:ser>";
  // The error has no "read: " prefix: an empty cache is accepted by the reader, and it is the
  // drawing that finds nothing to show.
  EXPECT_EQ(draw_xml(chart_part(bar_chart(empty_values))).error,
            "ChartML c:plotArea has invalid value: plot has no renderable cached data");
  // A radar series whose values all lie beyond the axis maximum draws no
  // polygon, yet the chart keeps its spokes, rings, labels and legend.
  const std::string radar = chart_part(
      "<c:radarChart><c:radarStyle val=\"marker\"/>" + series(0, "R", {"a", "b", "c"}, {"5", "6", "7"}) +
          axis_refs() +
          "</c:radarChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>"
          "<c:valAx><c:axId val=\"2\"/><c:scaling><c:max val=\"2\"/></c:scaling><c:axPos val=\"l\"/><c:majorGridlines/>"
          "<c:crossAx val=\"1\"/></c:valAx>",
      "<c:legend><c:legendPos val=\"r\"/></c:legend>");
  const auto drawn = draw_xml(radar);
  ASSERT_EQ(drawn.error, "");
  // The data marks are the clipped paths, so an empty list means that no polygon was drawn,
  // whatever else the chart shows.
  EXPECT_TRUE(of_kind(drawn.items, true).empty());
  EXPECT_EQ(texts_of(drawn.items).back(), "R");
  // An overlaid legend is measured against the plot: a plot under 12
  // points high has no room even for no entries.
  const std::string overlaid = chart_part(
      bar_chart(series(0, "A", {"a"}, {"1"})),
      "<c:legend><c:legendPos val=\"r\"/><c:overlay val=\"1\"/></c:legend>");
  // A height of 51 less the 40 points of margins leaves a plot 11 high, just under the 12 the
  // legend asks for. At 100 the plot is 60 high and the same chart draws.
  EXPECT_EQ(draw_xml(overlaid, 400, 51).error,
            "ChartML chart authoring has invalid value: legend entries exceed chart height");
  EXPECT_EQ(draw_xml(overlaid, 400, 100).error, "");
}

// The series have neither names nor categories and one value each, which keeps the part small for
// its 16385 entries. The expected message is about their number and not about the height they
// would need, so the count has to be checked first.
TEST(ChartFrame, LegendEntryLimit) {
  // Refused before any label is shaped.
  std::string many;
  // Reserving the space up front saves copying the growing string again and again; the 120 bytes a
  // series are an estimate, and a longer text would still be correct.
  many.reserve(16385 * 120);
  for (int i = 0; i < 16385; ++i) many += series(i, "", {}, {"1"});
  const std::string part = chart_part(bar_chart(many), "<c:legend><c:legendPos val=\"b\"/></c:legend>");
  EXPECT_EQ(draw_xml(part, 400, 300).error, "ChartML chart authoring has invalid value: legend entry limit");
}

TEST(DataLabels, TextsAndPlaces) {
  // The c:dLbls element stands on the chart group and not in the series, so these settings reach
  // the bars through the group. The series is left unnamed on purpose, which makes the series name
  // case show the fallback name Series 1.
  auto labelled = [](std::string_view dlbls, std::string_view grouping = "clustered") {
    return chart_part("<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"" + std::string(grouping) + "\"/>" +
                      series(0, "", {"Q1", "Q2", "Q3"}, {"12.5", "3", "0"}) + "<c:dLbls>" + std::string(dlbls) +
                      "</c:dLbls>" + axis_refs() + "</c:barChart>" + two_axes());
  };
  struct Case {
    const char* name;
    std::string part;
    std::vector<std::string> labels;
  };
  // The percentages are shares of the series' total, 12.5 + 3 + 0 = 15.5: 12.5 is 80.6 percent and
  // prints as 81%, 3 is 19.4 percent and prints as 19%. When a label has several parts, the
  // category comes before the value whatever the order of the flags, joined by a comma and a space
  // unless c:separator says otherwise.
  const Case cases[] = {
      {"values", labelled("<c:showVal val=\"1\"/>"), {"12.5", "3", "0"}},
      {"legend key only", labelled("<c:showLegendKey val=\"1\"/>"), {}},
      {"category and value", labelled("<c:showVal val=\"1\"/><c:showCatName val=\"1\"/>"), {"Q1, 12.5", "Q2, 3", "Q3, 0"}},
      {"separator", labelled("<c:showVal val=\"1\"/><c:showCatName val=\"1\"/><c:separator>; </c:separator>"),
       {"Q1; 12.5", "Q2; 3", "Q3; 0"}},
      {"series name", labelled("<c:showSerName val=\"1\"/>"), {"Series 1", "Series 1", "Series 1"}},
      {"percent", labelled("<c:showPercent val=\"1\"/>"), {"81%", "19%", "0%"}},
      {"deleted point",
       labelled("<c:dLbl><c:idx val=\"1\"/><c:delete val=\"1\"/></c:dLbl><c:showVal val=\"1\"/>"), {"12.5", "0"}},
      {"point shows its category",
       labelled("<c:dLbl><c:idx val=\"1\"/><c:showVal val=\"0\"/><c:showCatName val=\"1\"/></c:dLbl><c:showVal val=\"1\"/>"),
       {"12.5", "Q2", "0"}},
  };
  for (const auto& c : cases) {
    const auto drawn = draw_xml(c.part);
    ASSERT_EQ(drawn.error, "") << c.name;
    std::vector<std::string> all = texts_of(drawn.items);
    // Tick labels come first: the axis labels, then the data labels.
    std::vector<std::string> tail(all.end() - std::ptrdiff_t(c.labels.size()), all.end());
    EXPECT_EQ(tail, c.labels) << c.name;
  }
  // The two overrides for point 1 say the same thing and are still refused, so a duplicate is not
  // settled by taking the first or the last.
  const std::string duplicate = labelled(
      "<c:dLbl><c:idx val=\"1\"/><c:delete val=\"1\"/></c:dLbl><c:dLbl><c:idx val=\"1\"/><c:delete val=\"1\"/></c:dLbl>"
      "<c:showVal val=\"1\"/>");
  EXPECT_EQ(draw_xml(duplicate).error, "ChartML contains duplicate c:dLbl[c:idx=1]");
  // c:idx has to come first in a c:dLbl. As with the duplicate, the message lacks the "read: "
  // prefix, so the fault is found while drawing and not when the chart is read.
  const std::string out_of_order =
      labelled("<c:dLbl><c:delete val=\"1\"/><c:idx val=\"1\"/></c:dLbl><c:showVal val=\"1\"/>");
  EXPECT_EQ(draw_xml(out_of_order).error, "ChartML c:dLbl has invalid value: c:idx is out of schema order");
}

// Calls the placement directly, without a chart, so the numbers can be followed by hand. The
// results are label baselines, which explains why a label above its point moves by 5 and one below
// it by 8: the text rises from the baseline.
TEST(DataLabels, Placement) {
  // Read through the expected results, the values are the middle, the base, the end and the run
  // from base to end. Here the column stands on y = 100 and reaches up to 0, so outEnd gives 0 - 5
  // = -5, inEnd 0 + 5 = 5 and inBase 100 - 5 = 95.
  const LabelAnchor column{{50, 50}, {50, 100}, {50, 0}, {0, -100}};
  // A column of zero height has its three points in one place, yet it keeps a direction of -1.
  // That is how outEnd still knows which way is up and puts the label at 95.
  const LabelAnchor flat{{50, 100}, {50, 100}, {50, 100}, {0, -1}};
  // A point on a line has no direction at all. outEnd then falls back to the place above, 5, and
  // inBase to the place below, 18.
  const LabelAnchor point{{10, 10}, {10, 10}, {10, 10}, {0, 0}};
  // The bar is 6 high. A full step of 5 from the base would put the label at 95, beyond the bar's
  // middle at 97, so inBase stops at the middle.
  const LabelAnchor short_bar{{50, 97}, {50, 100}, {50, 94}, {0, -6}};
  using P = chart::DataLabelPosition;
  struct Case {
    const char* name;
    // The case keeps a reference, so the anchors above must stay alive while the array is in use.
    const LabelAnchor& anchor;
    // A plain byte and not the enumeration, because the marker for an absent position,
    // kNoDataLabelPosition, has to fit in the same field.
    uint8_t position;
    Point expected;
  };
  const Case cases[] = {
      {"ctr", column, uint8_t(P::Ctr), {50, 50}},
      {"absent", column, chart::kNoDataLabelPosition, {50, 50}},
      {"outEnd", column, uint8_t(P::OutEnd), {50, -5}},
      {"inEnd", column, uint8_t(P::InEnd), {50, 5}},
      {"inBase", column, uint8_t(P::InBase), {50, 95}},
      {"zero column ctr", flat, uint8_t(P::Ctr), {50, 100}},
      {"zero column outEnd", flat, uint8_t(P::OutEnd), {50, 95}},
      {"zero column inBase", flat, uint8_t(P::InBase), {50, 100}},
      {"line t", point, uint8_t(P::T), {10, 5}},
      {"line b", point, uint8_t(P::B), {10, 18}},
      {"line l", point, uint8_t(P::L), {2, 10}},
      {"line r", point, uint8_t(P::R), {18, 10}},
      {"line inBase", point, uint8_t(P::InBase), {10, 18}},
      {"line outEnd", point, uint8_t(P::OutEnd), {10, 5}},
      {"short inBase", short_bar, uint8_t(P::InBase), {50, 97}},
  };
  for (const auto& c : cases) {
    const Point at = place_data_label(c.anchor, c.position);
    EXPECT_NEAR(at.x, c.expected.x, 1e-9) << c.name;
    EXPECT_NEAR(at.y, c.expected.y, 1e-9) << c.name;
  }
}

// The frame is chosen so that the margins leave a plot of 400 by 300, with edges at 36, 436, 12
// and 312. Ticks and labels then fall on whole numbers that can be compared exactly.
TEST(AxisAnnotations, BarPlotTicksAndLabels) {
  const std::string part = chart_part(
      "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
      series(0, "A", {"a", "b", "c", "d"}, {"20", "40", "60", "100"}) + axis_refs() +
      "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:majorTickMark val=\"out\"/>"
      "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:majorGridlines/>"
      "<c:majorTickMark val=\"cross\"/><c:crossAx val=\"1\"/></c:valAx>");
  const auto drawn = draw_xml(part, 448, 340);  // plot (36, 12, 400, 300)
  ASSERT_EQ(drawn.error, "");
  std::vector<double> category_ticks, value_ticks;
  std::map<std::string, Point> label_at;
  for (const auto& i : drawn.items) {
    if (i.kind == "text") label_at[i.text] = {i.x0, i.y0};
    // A width of 1 leaves out the gridlines, which are 0.5 wide, and the clip flag leaves out the
    // bars. What remains is the axis lines and tick marks.
    if (i.kind != "path" || i.clipped || !i.stroke || i.stroke_width != 1) continue;
    // An "out" mark starts on the axis at 312 and runs 4 points away from the plot.
    if (i.x0 == i.x1 && i.y0 == 312 && i.y1 == 316) category_ticks.push_back(i.x0);
    // A "cross" mark reaches 2 points to each side of the axis at 36, so it runs from 34 to 38.
    if (i.y0 == i.y1 && i.x0 == 34 && i.x1 == 38) value_ticks.push_back(i.y0);
  }
  // Four categories share 400 points, 100 each, and the marks stand in the middle of each slot: 36
  // + 50 = 86, then every 100.
  EXPECT_EQ(category_ticks, (std::vector<double>{86, 186, 286, 386}));
  // The values run from 0 to 100 in steps of 20, which is 300 / 5 = 60 points a step, starting at
  // the bottom because y grows downwards.
  EXPECT_EQ(value_ticks, (std::vector<double>{312, 252, 192, 132, 72, 12}));
  auto width = [](const char* text) { return label_width(*shape_chart_label(shared_fonts(), text, 0, 0, ChartTextStyle{})); };
  EXPECT_NEAR(label_at.at("a").x + width("a") / 2, 86, 1e-9) << "centred on its tick";
  // The baseline is 12 below the axis at 312, clear of the 4-point mark.
  EXPECT_EQ(label_at.at("a").y, 324);
  EXPECT_NEAR(label_at.at("100").x + width("100"), 30, 1e-9) << "ending before the plot";
  // The tick for 100 is at the top of the plot, y = 12. The baseline is 3 lower, which centres the
  // digits on the tick by eye.
  EXPECT_EQ(label_at.at("100").y, 15);
}

// The chart's own text properties size every text of the chart that does
// not say otherwise; labels too wide for the fixed margins move the plot in
// and stay inside the frame, clear of the plot.
TEST(AxisAnnotations, ChartTextSizeAndRoomForItsLabels) {
  const std::string plot =
      "<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"clustered\"/>" +
      series(0, "Sales", {"First quarter", "Second quarter"}, {"8.2", "3.2"}) + axis_refs() +
      "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"l\"/><c:majorTickMark val=\"out\"/>"
      "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"b\"/>"
      "<c:majorTickMark val=\"out\"/><c:crossAx val=\"1\"/></c:valAx>";
  const std::string legend = "<c:legend><c:legendPos val=\"r\"/><c:overlay val=\"0\"/></c:legend>";
  // Font sizes are given in hundredths of a point, so 1800 is 18 points.
  const std::string big = "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1800\"/></a:pPr>"
                          "<a:endParaRPr/></a:p></c:txPr>";
  // The chart's text properties follow c:chart, directly in the c:chartSpace, so they apply to the
  // chart as a whole. The title element is empty and takes the name of the single series.
  auto part = [&](const std::string& text_properties) {
    return "<c:chartSpace" + std::string(kNs) + "><c:chart><c:title/><c:plotArea>" + plot + "</c:plotArea>" +
           legend + "</c:chart>" + text_properties + "</c:chartSpace>";
  };
  struct Case {
    const char* name;
    std::string part;
    double size, title_size;
  };
  // The title is larger than the rest in both cases. With a stated size it is 1.2 times that size,
  // 18 * 1.2 = 21.6; without one it is 18 against 9 for the other texts.
  const Case cases[] = {
      {"the default", part(""), 9, 18},
      {"the chart's 18 points", part(big), 18, 21.6},
  };
  for (const Case& c : cases) {
    const auto drawn = draw_xml(c.part, 400, 300);
    ASSERT_EQ(drawn.error, "") << c.name;
    double axis_x = 0;
    for (const auto& i : drawn.items)
      if (i.kind == "path" && !i.clipped && i.x0 == i.x1 && i.y1 - i.y0 > 100) axis_x = i.x0;
    ASSERT_GT(axis_x, 0) << c.name;
    for (const auto& i : drawn.items) {
      if (i.kind != "text") continue;
      // Sales appears twice, as the title and as the legend entry. The height tells them apart,
      // since the title's baseline lies near the top of the frame.
      const bool title = i.text == "Sales" && i.y0 < 40;
      const double w = label_width(*shape_chart_label(shared_fonts(), i.text, 0, 0, LabelFont{"Carlito", i.size, title}));
      EXPECT_NEAR(i.size, title ? c.title_size : c.size, 1e-9) << c.name << ": " << i.text;
      EXPECT_GE(i.x0, 0) << c.name << ": " << i.text;
      EXPECT_LE(i.x0 + w, 400) << c.name << ": " << i.text;
      if (i.text.ends_with("quarter")) {
        // Four points to the left of the axis is where its outward tick marks end, so a label that
        // passes does not run into them.
        EXPECT_LE(i.x0 + w, axis_x - 4) << c.name << ": " << i.text;
      }
    }
  }
}

// The corners of a summarised text's box (its advances wide, 0.8 of its
// size above the baseline and 0.25 below) as its baseline turns, and the
// start, middle and end of the box's middle line.
struct TextFrame {
  // The corners are top left, top right, bottom left and bottom right of the unturned box. The
  // checks look for extremes and bounds, so the order does not matter to them.
  std::array<Point, 4> corners;
  Point start, middle, end;
};

TextFrame text_frame(const ItemSummary& i) {
  // The angle is in degrees. On a page where y grows downwards a positive angle turns clockwise:
  // at 90, u is (0, 1) and the text runs down.
  const double a = i.angle * std::numbers::pi / 180;
  const Point u{std::cos(a), std::sin(a)}, v{-std::sin(a), std::cos(a)};
  // Takes a position in the label's own axes, x along the text and y below the baseline, to the
  // page. The item's x0 and y0 are the start of the baseline, which is also the pivot of the turn.
  auto at = [&](double x, double y) { return Point{i.x0 + u.x * x + v.x * y, i.y0 + u.y * x + v.y * y}; };
  // For a 12-point label the box runs from -9.6 to 3, so its middle line is at -3.3, a little
  // above the baseline.
  const double top = -0.8 * i.size, bottom = 0.25 * i.size, m = (top + bottom) / 2;
  return {{at(0, top), at(i.width, top), at(0, bottom), at(i.width, bottom)},
          at(0, m), at(i.width / 2, m), at(i.width, m)};
}

// Tick labels turned by their axis's a:bodyPr stand by their turned boxes:
// one rising to the right ends at its tick, one falling to the right starts
// there, one on its side is centred on it; the box's edge nearer the plot
// keeps the distance unturned labels keep, and the plot moves in so that
// every box stays inside the frame.
TEST(AxisAnnotations, TurnedLabelsStandByTheirTurnedBoxes) {
  const std::vector<std::string> names{"Argentina", "New Zealand", "South Africa", "Chile"};
  // One builder serves both layouts. With bottom set the bars are upright and the categories run
  // along b; otherwise the bars lie down and the categories run up l. The value axis has no tick
  // marks, so that the marks found later belong to the categories.
  auto part = [&](const std::string& body, bool bottom) {
    const std::string text = "<c:txPr>" + body + "<a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1200\"/></a:pPr>"
                             "<a:endParaRPr/></a:p></c:txPr>";
    return chart_part(std::string("<c:barChart><c:barDir val=\"") + (bottom ? "col" : "bar") +
                      "\"/><c:grouping val=\"clustered\"/>" + series(0, "S", names, {"1", "2", "3", "4"}) +
                      axis_refs() + "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"" +
                      (bottom ? "b" : "l") + "\"/><c:majorTickMark val=\"out\"/>" + text +
                      "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"" +
                      (bottom ? "l" : "b") + "\"/><c:majorTickMark val=\"none\"/><c:crossAx val=\"1\"/></c:valAx>");
  };
  // Names the part of the label that must be level with its tick. Which one it is depends on the
  // turn and on the side the axis is on.
  enum class Pivot { Start, Middle, End };
  struct Case {
    const char* body;
    bool bottom;  // the category axis at b, else at l
    double angle;
    Pivot pivot;  // the point of the middle line level with the tick
  };
  // The rot attribute counts 60000ths of a degree, so -2700000 is -45 and 5400000 is 90. In the
  // vert270 case the rot is ignored, so the angle is -90 and not -135. On the left axis both
  // slanted labels end at their tick, since the end of the text is the part next to the plot
  // there; along the bottom the sign of the angle decides.
  const Case cases[] = {
      {"<a:bodyPr rot=\"-2700000\" vert=\"horz\"/>", true, -45, Pivot::End},
      {"<a:bodyPr rot=\"2700000\"/>", true, 45, Pivot::Start},
      {"<a:bodyPr rot=\"-5400000\"/>", true, -90, Pivot::End},
      {"<a:bodyPr vert=\"vert\"/>", true, 90, Pivot::Start},
      {"<a:bodyPr vert=\"vert270\" rot=\"-2700000\"/>", true, -90, Pivot::End},
      {"<a:bodyPr rot=\"10800000\"/>", true, 180, Pivot::Middle},
      {"<a:bodyPr rot=\"-2700000\"/>", false, -45, Pivot::End},
      {"<a:bodyPr rot=\"2700000\"/>", false, 45, Pivot::End},
      {"<a:bodyPr rot=\"-5400000\"/>", false, -90, Pivot::Middle},
  };
  for (const Case& c : cases) {
    const auto drawn = draw_xml(part(c.body, c.bottom), 448, 340);
    ASSERT_EQ(drawn.error, "") << c.body;
    // The plot moves in by a different amount for each turn, so the ticks and the axis are read
    // from the drawing and not assumed.
    std::vector<double> ticks;
    double axis = 0;
    for (const auto& i : of_kind(drawn.items, false)) {
      // The marks are recognised by their exact length of 4 and by their direction, and the axis
      // line by being over 100 long. The direction depends on which side the categories are on.
      if (c.bottom && i.x0 == i.x1 && i.y1 - i.y0 == 4) ticks.push_back(i.x0);
      if (!c.bottom && i.y0 == i.y1 && i.x1 - i.x0 == 4) ticks.push_back(i.y0);
      if (c.bottom && i.y0 == i.y1 && i.x1 - i.x0 > 100) axis = i.y0;
      if (!c.bottom && i.x0 == i.x1 && i.y1 - i.y0 > 100) axis = i.x0;
    }
    ASSERT_EQ(ticks.size(), names.size()) << c.body;
    // The ticks in category order, to the right along b and upwards along l.
    size_t k = 0;
    for (const auto& i : of_kind(drawn.items, false, "text")) {
      // The value axis has labels as well; skipping what is not a category name keeps k in step
      // with the ticks.
      if (std::find(names.begin(), names.end(), i.text) == names.end()) continue;
      // Must stop the test before names and ticks are indexed, should a category label be drawn
      // more than once.
      ASSERT_LT(k, names.size());
      EXPECT_EQ(i.text, names[k]) << c.body;
      EXPECT_NEAR(i.angle, c.angle, 1e-9) << c.body << ": " << i.text;
      const TextFrame f = text_frame(i);
      const Point pivot = c.pivot == Pivot::Start ? f.start : c.pivot == Pivot::End ? f.end : f.middle;
      // Along the bottom a label has to be level with its tick in x, along the left in y.
      EXPECT_NEAR(c.bottom ? pivot.x : pivot.y, ticks[k], 1e-6) << c.body << ": " << i.text;
      // Collects the corner nearest the plot: the smallest y for labels below it, the largest x
      // for labels to its left. The start values lie far outside the frame, so the first corner
      // replaces them.
      double nearest = c.bottom ? 1e9 : -1e9;
      for (const Point p : f.corners) {
        nearest = c.bottom ? std::min(nearest, p.y) : std::max(nearest, p.x);
        EXPECT_GE(p.x, 0) << c.body << ": " << i.text;
        EXPECT_LE(p.x, 448) << c.body << ": " << i.text;
        EXPECT_GE(p.y, 0) << c.body << ": " << i.text;
        EXPECT_LE(p.y, 340) << c.body << ": " << i.text;
      }
      // The gap is 4 below a bottom axis and 6 to the left of a left one. Measuring from the
      // turned corner, and not from the baseline, is what shows that the label stands by its
      // turned box.
      EXPECT_NEAR(nearest, c.bottom ? axis + 4 : axis - 6, 1e-6) << c.body << ": " << i.text;
      ++k;
    }
    // Without this count the test would pass when labels are missing, since the loop checks only
    // those it meets.
    EXPECT_EQ(k, names.size()) << c.body;
  }
}

// Stacked letters stand in a column centred on the tick, one label box
// high each, the first where an unturned label's box would start.
TEST(AxisAnnotations, StackedLabelsStandInAColumn) {
  // The rot in this part must have no effect, because stacked letters stay upright. The value axis
  // has its labels switched off with tickLblPos, and there is no legend, so the texts below the
  // axis are the category letters.
  const std::string part = chart_part(
      "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
      series(0, "S", {"Oslo", "Rome"}, {"1", "2"}) + axis_refs() +
      "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:majorTickMark val=\"out\"/>"
      "<c:txPr><a:bodyPr vert=\"wordArtVert\" rot=\"-2700000\"/><a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr>"
      "<a:endParaRPr/></a:p></c:txPr><c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/>"
      "<c:axPos val=\"l\"/><c:majorTickMark val=\"none\"/><c:tickLblPos val=\"none\"/><c:crossAx val=\"1\"/>"
      "</c:valAx>");
  const auto drawn = draw_xml(part, 448, 340);
  ASSERT_EQ(drawn.error, "");
  std::vector<double> ticks;
  double axis = 0;
  for (const auto& i : of_kind(drawn.items, false)) {
    if (i.x0 == i.x1 && i.y1 - i.y0 == 4) ticks.push_back(i.x0);
    if (i.y0 == i.y1 && i.x1 - i.x0 > 100) axis = i.y0;
  }
  ASSERT_EQ(ticks.size(), 2u);
  std::vector<ItemSummary> letters;
  for (const auto& i : of_kind(drawn.items, false, "text"))
    if (i.y0 > axis) letters.push_back(i);
  // Two names of four letters, each letter an item of its own.
  ASSERT_EQ(letters.size(), 8u);
  for (size_t k = 0; k < letters.size(); ++k) {
    const ItemSummary& letter = letters[k];
    // The letters arrive name by name, so k runs straight through both words: k / 4 picks the tick
    // and k % 4 the place in the column.
    EXPECT_EQ(letter.text, std::string(1, "OsloRome"[k]));
    EXPECT_EQ(letter.angle, 0);
    EXPECT_NEAR(letter.x0 + letter.width / 2, ticks[k / 4], 1e-9) << letter.text;
    // A letter's box is 0.8 + 0.25 = 1.05 of its size high, which is 9.45 at 9 points. The first
    // baseline is 4 + 7.2 = 11.2 below the axis, the second 20.65.
    EXPECT_NEAR(letter.y0, axis + 4 + 0.8 * 9 + double(k % 4) * 1.05 * 9, 1e-9) << letter.text;
  }
}

// What turns nothing leaves the labels exactly where unturned labels stand:
// Office's rot for a turn left to the application, a malformed rot, one
// beyond a whole turn, and a whole turn.
TEST(AxisAnnotations, NoTurnKeepsThePlacement) {
  // The same a:bodyPr goes to both axes, so one drawing covers the labels below the plot and those
  // beside it.
  auto part = [](const std::string& body) {
    return chart_part(
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
        series(0, "S", {"Argentina", "New Zealand"}, {"1", "2"}) + axis_refs() +
        "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:txPr>" + body +
        "<a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr><a:endParaRPr/></a:p></c:txPr><c:crossAx val=\"2\"/>"
        "</c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:txPr>" + body +
        "<a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr><a:endParaRPr/></a:p></c:txPr><c:crossAx val=\"1\"/></c:valAx>");
  };
  // Text, position and angle together are compared exactly. A label moved by a rounding error
  // would already fail, which is the point: such a rot must not take the path for turned labels.
  auto texts = [](const Drawn& drawn) {
    std::vector<std::tuple<std::string, double, double, double>> out;
    for (const auto& i : drawn.items)
      if (i.kind == "text") out.emplace_back(i.text, i.x0, i.y0, i.angle);
    return out;
  };
  const auto plain = draw_xml(part("<a:bodyPr/>"), 448, 340);
  ASSERT_EQ(plain.error, "");
  // In degrees the numbers are -1000, 360.001 and 360, while -45deg is not a number at all. None
  // of them is an error: the chart draws and the value is treated as no turn.
  for (const char* body : {"<a:bodyPr rot=\"-60000000\" vert=\"horz\"/>", "<a:bodyPr rot=\"-45deg\"/>",
                           "<a:bodyPr rot=\"21600060\"/>", "<a:bodyPr rot=\"21600000\"/>"}) {
    const auto drawn = draw_xml(part(body), 448, 340);
    ASSERT_EQ(drawn.error, "") << body;
    EXPECT_EQ(texts(drawn), texts(plain)) << body;
  }
}

// An axis's line and tick marks, its gridlines and its labels take the
// formatting the axis states; without any they keep the defaults.
TEST(AxisAnnotations, AxesDrawnAsTheirFormattingSays) {
  // The width comes in as a whole attribute with its leading space, so an empty string writes an
  // a:ln without one.
  auto line = [](const char* ink, const char* width) {
    return "<c:spPr><a:ln" + std::string(width) + ">" + ink + "</a:ln></c:spPr>";
  };
  const std::string blue_labels =
      "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr><a:solidFill><a:srgbClr val=\"0000FF\"/>"
      "</a:solidFill></a:defRPr></a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>";
  const std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  const std::string green = "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>";
  struct Case {
    const char* name;
    std::string category_format, grid_format, value_format;
    std::string bottom, left, grid, ticks, value_labels;  // colours; "none" when not drawn
    double bottom_width, grid_width;
  };
  // Line widths are in EMU, 12700 to the point, so 19050 is 1.5 and 12700 is 1. In the stated case
  // a:noFill on the value axis removes its line and its tick marks together but not its labels,
  // which take their colour from the text properties.
  const Case cases[] = {
      {"defaults", "", "", "", "000000FF", "000000FF", "D1D1D1FF", "000000FF", "000000FF", 1, 0.5},
      {"stated", line(red.c_str(), " w=\"19050\""), line(green.c_str(), " w=\"12700\""),
       line("<a:noFill/>", "") + blue_labels, "FF0000FF", "none", "00FF00FF", "none", "0000FFFF", 1.5, 1},
  };
  for (const Case& c : cases) {
    const std::string part = chart_part(
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
        series(0, "A", {"a", "b"}, {"20", "100"}) + axis_refs() +
        "</c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:majorTickMark val=\"out\"/>" +
        c.category_format + "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/>"
        "<c:axPos val=\"l\"/><c:majorGridlines>" + c.grid_format + "</c:majorGridlines>"
        "<c:majorTickMark val=\"cross\"/>" + c.value_format + "<c:crossAx val=\"1\"/></c:valAx>");
    const auto drawn = draw_xml(part, 448, 340);  // plot (36, 12, 400, 300)
    ASSERT_EQ(drawn.error, "") << c.name;
    // The value "none" is what a case expects when nothing is drawn, so a line that is not found
    // compares equal to it without a special check.
    std::string bottom = "none", left = "none", grid = "none", ticks = "none", labels = "none";
    double bottom_width = 0, grid_width = 0;
    for (const auto& i : drawn.items) {
      // One label stands for the whole value axis; 100 is its highest tick and is not a category
      // name.
      if (i.kind == "text" && i.text == "100") labels = hex(i.fill);
      if (i.kind != "path" || i.clipped || !i.stroke) continue;
      // The gridline for 0 lies on the same segment as the category axis, from 36 to 436 at y =
      // 312. Position alone would pick up either, so the expected colour is part of the condition.
      if (i.y0 == 312 && i.y1 == 312 && i.x0 == 36 && i.x1 == 436 && hex(i.stroke) == c.bottom) {
        bottom = hex(i.stroke);
        bottom_width = i.stroke_width;
      }
      if (i.x0 == 36 && i.x1 == 36 && i.y0 == 12 && i.y1 == 312) left = hex(i.stroke);
      // The gridline for 100 is at the top edge of the plot, where no axis line runs, so it can be
      // found by position.
      if (i.y0 == 12 && i.y1 == 12 && i.x0 == 36 && i.x1 == 436) {
        grid = hex(i.stroke);
        grid_width = i.stroke_width;
      }
      if (i.y0 == i.y1 && i.x0 == 34 && i.x1 == 38) ticks = hex(i.stroke);
    }
    EXPECT_EQ(bottom, c.bottom) << c.name;
    EXPECT_EQ(bottom_width, c.bottom_width) << c.name;
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_EQ(grid, c.grid) << c.name;
    EXPECT_EQ(grid_width, c.grid_width) << c.name;
    EXPECT_EQ(ticks, c.ticks) << c.name;
    EXPECT_EQ(labels, c.value_labels) << c.name;
  }
}

// Every chart text wears the colour its text properties give, the element's
// own over the chart's, with scheme colours resolved through the chart's
// theme; the data labels also take their own size.
TEST(ChartTexts, ColoursFromTheirTextProperties) {
  auto properties = [](std::string_view def_rpr) {
    return "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr>" + std::string(def_rpr) +
           "</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>";
  };
  // The grey is worked out from tx1, which is black here: a lightness of 0 * 0.65 + 0.35 = 0.35,
  // and 0.35 * 255 = 89.25 rounds to 89, or 59 in hex. That is the 595959 the cases expect.
  const std::string grey = properties(
      "<a:defRPr><a:solidFill><a:schemeClr val=\"tx1\"><a:lumMod val=\"65000\"/><a:lumOff val=\"35000\"/>"
      "</a:schemeClr></a:solidFill></a:defRPr>");
  const std::string red = properties("<a:defRPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:defRPr>");
  const std::string green =
      properties("<a:defRPr sz=\"1400\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:defRPr>");
  // The three places for text properties are filled independently: the chart's after c:chart, the
  // legend's inside it, and the labels' before c:showVal. With two series the empty title reads
  // Chart Title, so it cannot be confused with a legend entry.
  auto part = [](const std::string& chart_text, const std::string& legend_text, const std::string& label_text) {
    return "<c:chartSpace" + std::string(kNs) + "><c:chart><c:title/><c:plotArea><c:barChart><c:barDir val=\"col\"/>"
           "<c:grouping val=\"clustered\"/>" + series(0, "North", {"Q1", "Q2"}, {"12.5", "3.25"}) +
           series(1, "South", {"Q1", "Q2"}, {"7.75", "1.5"}) + "<c:dLbls>" + label_text +
           "<c:showVal val=\"1\"/></c:dLbls>" + axis_refs() + "</c:barChart>" + two_axes() +
           "</c:plotArea><c:legend><c:legendPos val=\"r\"/>" + legend_text + "</c:legend></c:chart>" + chart_text +
           "</c:chartSpace>";
  };
  struct Case {
    const char* name;
    std::string part;
    std::string title, ticks, legend, labels;  // colours
    double label_size;
  };
  // In the last case the title and the ticks stay grey, so the properties of the legend and of the
  // labels do not spill over to the rest. The grey properties state no size, and the labels keep 9
  // until their own sz of 1400 makes them 14.
  const Case cases[] = {
      {"none", part("", "", ""), "000000FF", "000000FF", "000000FF", "000000FF", 9},
      {"the chart's", part(grey, "", ""), "595959FF", "595959FF", "595959FF", "595959FF", 9},
      {"the legend's and the labels' own", part(grey, red, green), "595959FF", "595959FF", "FF0000FF", "00FF00FF",
       14},
  };
  for (const Case& c : cases) {
    const auto drawn = draw_xml(c.part);
    ASSERT_EQ(drawn.error, "") << c.name;
    // Sets gather every colour seen for a group. Comparing with a set of one proves both that the
    // group was found and that its texts agree.
    std::set<std::string> title, ticks, legend, labels;
    std::set<double> label_sizes;
    for (const auto& i : of_kind(drawn.items, false, "text")) {
      if (i.text == "Chart Title") title.insert(hex(i.fill));
      if (i.text == "Q1" || i.text == "0" || i.text == "14") ticks.insert(hex(i.fill));
      if (i.text == "North" || i.text == "South") legend.insert(hex(i.fill));
      // These two values have a fraction that the axis labels do not, so they can only be data
      // labels.
      if (i.text == "12.5" || i.text == "1.5") {
        labels.insert(hex(i.fill));
        label_sizes.insert(i.size);
      }
    }
    EXPECT_EQ(title, std::set<std::string>{c.title}) << c.name;
    EXPECT_EQ(ticks, std::set<std::string>{c.ticks}) << c.name;
    EXPECT_EQ(legend, std::set<std::string>{c.legend}) << c.name;
    EXPECT_EQ(labels, std::set<std::string>{c.labels}) << c.name;
    EXPECT_EQ(label_sizes, std::set<double>{c.label_size}) << c.name;
  }
}

}  // namespace
}  // namespace quarn::chart_draw

namespace quarn::chart_draw {
namespace {

// Each c:dLbl may be caught at either of two steps, when the element is read or when its overrides
// are taken from it. Both are compared with the same expected string.
TEST(DataLabelOverrides, ReadFromThePreservedChildren) {
  using testing::kNs;
  struct Case {
    const char* name;
    std::string dlbls;  // the c:dLbls element
    std::string expected;  // "idx:delete:showVal:showCatName;..." or the printed error
  };
  // Prints an override as its index and three flags. A flag is 0 or 1 when stated and 2 when the
  // element leaves it out, so that it can fall back to the settings of the whole c:dLbls.
  auto show = [](const OverrideMap& map) {
    std::string out;
    for (const auto& [idx, o] : map) {
      out += std::to_string(idx) + ":" + std::to_string(o.delete_flag) + ":" + std::to_string(o.show_value) + ":" +
             std::to_string(o.show_category_name) + ";";
    }
    return out;
  };
  // The fragment is read without a chart around it, so it has to declare the namespaces itself.
  const std::string open = "<c:dLbls" + std::string(kNs) + ">";
  // A c:delete without val counts as 1, as the 2:1:2:2 case shows. The prefix k is bound to the
  // chart namespace and must work like c, so elements are matched by namespace and not by prefix.
  // Rich text in a label is skipped over without disturbing the flags that follow it.
  const Case cases[] = {
      {"none", open + "<c:showVal val=\"1\"/></c:dLbls>", ""},
      {"foreign only", open + "<c:extLst><c:ext uri=\"{X}\"/></c:extLst><c:showVal val=\"1\"/></c:dLbls>", ""},
      {"delete without val", open + "<c:dLbl><c:idx val=\"2\"/><c:delete/></c:dLbl><c:showVal val=\"1\"/></c:dLbls>",
       "2:1:2:2;"},
      {"rich text kept out", open +
       "<c:dLbl><c:idx val=\"1\"/><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></c:rich></c:tx>"
       "<c:showVal val=\"1\"/></c:dLbl><c:showVal val=\"1\"/></c:dLbls>",
       "1:2:1:2;"},
      {"other prefix",
       "<c:dLbls" + std::string(kNs) +
           " xmlns:k=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><k:dLbl><k:idx val=\"3\"/>"
           "<k:showCatName val=\"1\"/></k:dLbl><c:showVal val=\"1\"/></c:dLbls>",
       "3:2:2:1;"},
      {"duplicate", open + "<c:dLbl><c:idx val=\"1\"/></c:dLbl><c:dLbl><c:idx val=\"1\"/></c:dLbl></c:dLbls>",
       "ChartML contains duplicate c:dLbl[c:idx=1]"},
      {"no idx", open + "<c:dLbl><c:showVal val=\"1\"/></c:dLbl></c:dLbls>", "ChartML requires c:dLbl/c:idx"},
      {"self-closing", open + "<c:dLbl/></c:dLbls>", "unexpected ChartML element: c:dLbl"},
  };
  for (const auto& c : cases) {
    auto settings = chart::read_data_labels_element(c.dlbls, chart::default_chart_namespaces());
    if (!settings) {
      // The model may refuse first; then it names the same fault.
      EXPECT_EQ(chart::to_string(settings.error()), c.expected) << c.name;
      // Without settings there are no overrides to read; dereferencing them below would be an
      // error.
      continue;
    }
    auto map = read_label_overrides(*settings);
    EXPECT_EQ(map ? show(*map) : chart::to_string(map.error()), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quarn::chart_draw

namespace quarn::chart_draw {
namespace {

using namespace testing;

// The title is passed as a whole element, so an empty string gives a chart with no c:title, which
// is different from an empty one. There is no legend, so the texts are the title and the axis
// labels.
std::string titled_part(std::string_view title, const std::string& series_xml) {
  return "<c:chartSpace" + std::string(kNs) + "><c:chart>" + std::string(title) + "<c:plotArea>" +
         bar_chart(series_xml) + "</c:plotArea></c:chart></c:chartSpace>";
}

// The title's text, face and colour; the band it takes from the plot unless
// it overlays it.
TEST(ChartTitle, TextFontAndBand) {
  // The highest value is 2 in each of these, with one series or two. The value axis is then the
  // same for them, and the heights of their bars can be compared across cases.
  const std::string one = series(0, "Sales", {"a", "b"}, {"1", "2"});
  const std::string unnamed = series(0, "", {"a", "b"}, {"1", "2"});
  const std::string two = one + series(1, "Costs", {"a", "b"}, {"2", "1"});
  // The paragraph's default of 1000 competes with the run's 2400. The run is nearer to the text
  // and wins, so 24 is expected.
  const std::string rich =
      "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:pPr><a:defRPr sz=\"1000\"/></a:pPr><a:r><a:rPr lang=\"en-US\" "
      "sz=\"2400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:rPr><a:t>Hello</a:t></a:r></a:p>"
      "</c:rich></c:tx><c:overlay val=\"0\"/></c:title>";
  const std::string styled =
      "<c:title><c:overlay val=\"0\"/><c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1200\" b=\"0\">"
      "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:defRPr></a:pPr><a:endParaRPr lang=\"en-US\"/>"
      "</a:p></c:txPr></c:title>";
  // A title given by cells: its cache's points, "" for a point without text.
  auto cells = [](std::vector<std::string> points, bool cached = true) {
    std::string cache;
    if (cached) {
      cache = "<c:strCache><c:ptCount val=\"" + std::to_string(points.size()) + "\"/>";
      for (size_t i = 0; i < points.size(); ++i)
        cache += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + points[i] + "</c:v></c:pt>";
      cache += "</c:strCache>";
    }
    return "<c:title><c:tx><c:strRef><c:f>Sheet1!$E$1</c:f>" + cache +
           "</c:strRef></c:tx><c:overlay val=\"0\"/></c:title>";
  };
  struct Case {
    const char* name;
    std::string part;
    std::optional<std::string> title;  // the first text, when there is a title
    double size;
    std::string colour;
    bool band;
  };
  // A title taken from cells wins over the name of a single series. When it has no text the usual
  // rule applies again: the name of a lone named series, otherwise Chart Title.
  const Case cases[] = {
      {"no title element", titled_part("", one), std::nullopt, 0, "", false},
      {"one named series", titled_part("<c:title/>", one), "Sales", 18, "000000FF", true},
      {"one unnamed series", titled_part("<c:title/>", unnamed), "Chart Title", 18, "000000FF", true},
      {"two series", titled_part("<c:title/>", two), "Chart Title", 18, "000000FF", true},
      {"rich text, its run's size and colour", titled_part(rich, one), "Hello", 24, "FF0000FF", true},
      {"text properties", titled_part(styled, two), "Chart Title", 12, "00FF00FF", true},
      {"overlaid", titled_part("<c:title><c:overlay val=\"1\"/></c:title>", one), "Sales", 18, "000000FF", false},
      // Cells show their cached text; over several, the first that has one.
      {"a cell", titled_part(cells({"Title From Cell"}), two), "Title From Cell", 18, "000000FF", true},
      {"a cell over a named series", titled_part(cells({"Title From Cell"}), one), "Title From Cell", 18, "000000FF",
       true},
      {"two cells", titled_part(cells({"Title From", "Cell"}), two), "Title From", 18, "000000FF", true},
      {"an empty cell first", titled_part(cells({"", "Right"}), two), "Right", 18, "000000FF", true},
      // Cells without a cached text title the chart as no text does.
      {"empty cells", titled_part(cells({"", ""}), one), "Sales", 18, "000000FF", true},
      {"no cache", titled_part(cells({}, false), two), "Chart Title", 18, "000000FF", true},
  };
  // The tallest bar stands in for the height of the plot, which the summary does not give. The
  // clipped paths are the bars.
  auto tallest = [](const std::vector<ItemSummary>& items) {
    double h = 0;
    for (const auto& i : of_kind(items, true)) h = std::max(h, i.y1 - i.y0);
    return h;
  };
  // The chart without a title is the measure for the band: its bars have the full plot height.
  const auto bare = draw_xml(titled_part("", one));
  ASSERT_EQ(bare.error, "");
  for (const Case& c : cases) {
    const auto drawn = draw_xml(c.part);
    ASSERT_EQ(drawn.error, "") << c.name;
    const auto texts = of_kind(drawn.items, false, "text");
    ASSERT_FALSE(texts.empty()) << c.name;
    if (!c.title) {
      EXPECT_EQ(texts.front().text, "a") << c.name << ": the category labels come first";
    } else {
      // The title is drawn before the axis labels, so it is the first text. Without a title that
      // place goes to the first category.
      const ItemSummary& title = texts.front();
      EXPECT_EQ(title.text, *c.title) << c.name;
      EXPECT_EQ(title.size, c.size) << c.name;
      EXPECT_EQ(hex(title.fill), c.colour) << c.name;
      // The gap is 6, so a title of 18 points has its baseline at 24 and one of 24 points at 30.
      EXPECT_NEAR(title.y0, 6 + c.size, 1e-9) << c.name << ": the baseline below the top gap";
      // A loose bound: the exact x depends on the width of the text, but a title set from the left
      // edge would fail.
      EXPECT_GT(title.x0, 100) << c.name << ": centred in the 400-point frame";
    }
    if (c.band) {
      EXPECT_LT(tallest(drawn.items), tallest(bare.items)) << c.name << ": the plot gives the title its band";
    } else {
      // Exact equality is wanted here, as an overlaid title must leave the layout of the plot
      // untouched.
      EXPECT_EQ(tallest(drawn.items), tallest(bare.items)) << c.name;
    }
  }
}

}  // namespace
}  // namespace quarn::chart_draw
