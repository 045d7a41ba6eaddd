// New charts: the seven kinds built from data, their exact bytes where the
// layout is fixed, and the refusals of the data checks and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/chart_space.hh"
#include "chart/detection.hh"
#include "chart/new_chart.hh"
#include "chart/projection.hh"
#include "chart_fixtures.hh"
#include "opc/limits.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"

namespace quarn::chart {
namespace {

using testing::outcome;

// Gives data that passes the builder's checks: three values per series match the three categories.
// The series differ in their first value alone, 1 for S1 and 2 for S2, so swapped columns would
// show up in a comparison.
ChartDataInput sample(size_t series = 2) {
  ChartDataInput d;
  d.categories = {"East", "West", "North"};
  for (size_t i = 0; i < series; ++i)
    d.series.push_back({"S" + std::to_string(i + 1), {1.0 + static_cast<double>(i), 2.5, -3.0}});
  return d;
}

// Flattens the data into one line so that a mismatch prints readably; sample(1) starts
// "East,West,North, | S1:" and the values follow. number_format is left out, so a comparison
// through this text says nothing about formats.
std::string data_summary(const ChartDataInput& d) {
  std::string s;
  for (const auto& c : d.categories) s += c + ",";
  for (const auto& ser : d.series) {
    s += " | " + ser.name + ":";
    for (double v : ser.values) s += " " + format_chart_double(v);
  }
  return s;
}

// The search resumes one character after the last match, so overlapping matches count: "aa" is
// found twice in "aaa". An empty needle would count one more than the length of hay.
size_t count_of(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Begins with a space so that it can follow an element name directly. The order c, a, r matters
// because the tests below compare it byte for byte, on the root and again on inner elements such
// as c:ser and c:dLbls.
constexpr std::string_view kDecl =
    R"( xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// Builds a chart of each kind, then reads the same bytes through three independent readers: the
// full parser, the data projection and the type detection. A writer change that one reader
// tolerates can still fail in another.
TEST(NewChart, EveryKindReadsBack) {
  const struct {
    ChartKind kind;
    std::string detected;
    std::string family;
  } cases[] = {
      {kColumnClustered, "51", "<c:barChart>"}, {kLineMarkers, "65", "<c:lineChart>"},
      {kPie, "5", "<c:pieChart>"},              {kDoughnut, "-4120", "<c:doughnutChart>"},
      {kArea, "1", "<c:areaChart>"},            {kScatterLines, "74", "<c:scatterChart>"},
      {kRadarMarkers, "81", "<c:radarChart>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.kind});
    // Pie and doughnut accept exactly one series. The other kinds get two, which is enough for a
    // legend, so the legend check further down holds for all seven rows.
    const bool pie_like = c.kind == kPie || c.kind == kDoughnut;
    ChartDataInput data = sample(pie_like ? 1 : 2);
    // Scatter categories are x values and must parse as finite numbers, so the place names from
    // sample() would be refused here.
    if (c.kind == kScatterLines) data.categories = {"1", "2.5", "1e3"};
    auto parts = build_chart_space(c.kind, data, "rId7");
    ASSERT_TRUE(parts) << to_string(parts.error());
    auto space = read_chart_space(parts->chart_part);
    ASSERT_TRUE(space) << to_string(space.error());
    auto projected = project_chart_data(parts->chart_part);
    ASSERT_TRUE(projected) << to_string(projected.error());
    EXPECT_EQ(projected->kind, c.kind);
    ChartDataInput expected = data;
    // Scatter categories are written as numbers, so the spelling is not kept: "1e3" goes in and
    // "1000" comes back. The other kinds return their category text unchanged.
    if (c.kind == kScatterLines) expected.categories = {"1", "2.5", "1000"};
    EXPECT_EQ(data_summary(projected->data), data_summary(expected));
    auto detected = detect_chart_type(parts->chart_part);
    ASSERT_TRUE(detected) << to_string(detected.error());
    // The result has two layers: the outer one holds an error, the inner one is empty when no type
    // fits. Comparing text lets an empty inner value fail as "None" instead of being dereferenced.
    EXPECT_EQ(*detected ? std::to_string(**detected) : "None", c.detected);
    EXPECT_NE(parts->chart_part.find(c.family), std::string::npos);
    // Pie-like charts and charts of more than one series have a legend.
    EXPECT_EQ(parts->chart_part.find("<c:legend/>") != std::string::npos, true);
    // The relationship id must come through exactly as the caller passed it, because it is what
    // ties the chart part to its workbook.
    EXPECT_NE(parts->chart_part.find(R"(<c:externalData r:id="rId7"><c:autoUpdate val="0"/></c:externalData>)"),
              std::string::npos);
    // The same input gives the same bytes, both parts.
    auto again = build_chart_space(c.kind, data, "rId7");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->chart_part, parts->chart_part);
    EXPECT_EQ(again->workbook, parts->workbook);
  }
}

TEST(NewChart, ExactPartOfOneSeriesColumnChart) {
  ChartDataInput data;
  // The ampersand shows that cached text is escaped: it must appear as &amp; in the category cache
  // below.
  data.categories = {"A&B"};
  data.series.push_back({"Sales", {4.5}});
  auto parts = build_chart_space(kColumnClustered, data, "rId1");
  ASSERT_TRUE(parts) << to_string(parts.error());
  // Shared by both axes, which differ after this point only in position and in the axis they
  // cross.
  const std::string axis_tail = R"(<c:scaling></c:scaling><c:delete val="0"/>)";
  // Row 1 of the sheet holds the headers, so the single category is A2 and its value B2, while the
  // series name is B1. The two axis ids must agree in three places: the bar chart lists both, each
  // axis declares its own, and each c:crossAx names the other. There is no legend because a single
  // column series does not get one.
  const std::string expected =
      "<c:chartSpace" + std::string(kDecl) + R"(><c:chart><c:autoTitleDeleted val="1"/><c:plotArea>)" +
      R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>)" + "<c:ser" + std::string(kDecl) +
      R"(><c:idx val="0"/><c:order val="0"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache>)"
      R"(<c:ptCount val="1"/><c:pt idx="0"><c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx>)"
      R"(<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$2</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0">)"
      R"(<c:v>A&amp;B</c:v></c:pt></c:strCache></c:strRef></c:cat><c:val><c:numRef>)"
      R"(<c:f>Sheet1!$B$2:$B$2</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="1"/>)"
      R"(<c:pt idx="0"><c:v>4.5</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>)"
      R"(<c:axId val="48650112"/><c:axId val="48672768"/></c:barChart>)" + "<c:catAx" + std::string(kDecl) +
      R"(><c:axId val="48650112"/>)" + axis_tail + R"(<c:axPos val="b"/><c:crossAx val="48672768"/></c:catAx>)" +
      "<c:valAx" + std::string(kDecl) + R"(><c:axId val="48672768"/>)" + axis_tail +
      R"(<c:axPos val="l"/><c:crossAx val="48650112"/></c:valAx></c:plotArea></c:chart>)"
      R"(<c:externalData r:id="rId1"><c:autoUpdate val="0"/></c:externalData></c:chartSpace>)";
  EXPECT_EQ(parts->chart_part, expected);
}

TEST(NewChart, FamilySettingsAndLegend) {
  // Many fragments run across neighbouring elements, so they pin the order as well as the
  // presence. For example, the line row fails if c:smooth moves in front of c:marker. Entries in
  // the absent list stop before any attribute, so they match an element whatever its value.
  const struct {
    ChartKind kind;
    size_t series;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {kColumnClustered, 1, {}, {"<c:legend", "c:gapWidth", "c:overlap", "c:varyColors"}},
      {kLineMarkers, 1, {R"(<c:marker val="1"/><c:smooth val="0"/><c:axId)"}, {"<c:legend"}},
      {kPie, 1, {"<c:legend/>", R"(<c:varyColors val="1"/><c:ser)", R"(</c:dLbls></c:pieChart>)"},
       {"c:firstSliceAng", "c:catAx"}},
      {kDoughnut, 1,
       {R"(<c:varyColors val="1"/><c:ser)", R"(</c:dLbls><c:holeSize val="50"/></c:doughnutChart>)"},
       {"c:firstSliceAng", "c:valAx"}},
      {kArea, 2, {R"(<c:areaChart><c:grouping val="standard"/>)", "<c:legend/>"}, {}},
      {kScatterLines, 1, {R"(<c:scatterStyle val="lineMarker"/>)", "<c:xVal>", "<c:yVal>", "<c:valAx"}, {"<c:catAx", "<c:cat>"}},
      {kRadarMarkers, 1, {R"(<c:radarChart><c:radarStyle val="marker"/>)"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.kind});
    // The series count comes from the table because the legend depends on it: one line series has
    // none, two area series have one, and a pie has one even with a single series.
    ChartDataInput data = sample(c.series);
    if (c.kind == kScatterLines) data.categories = {"1", "2", "3"};
    auto parts = build_chart_space(c.kind, data, "rId1");
    ASSERT_TRUE(parts) << to_string(parts.error());
    for (const auto& p : c.present) EXPECT_NE(parts->chart_part.find(p), std::string::npos) << p;
    for (const auto& a : c.absent) EXPECT_EQ(parts->chart_part.find(a), std::string::npos) << a;
    // Line and scatter series say they are straight, each after its values.
    EXPECT_EQ(count_of(parts->chart_part, R"(</c:val><c:smooth val="0"/></c:ser>)") +
                  count_of(parts->chart_part, R"(</c:yVal><c:smooth val="0"/></c:ser>)"),
              c.kind == kLineMarkers || c.kind == kScatterLines ? c.series : 0u);
    // The pie-like data labels show the percentage alone, every flag written.
    if (c.kind == kPie || c.kind == kDoughnut) {
      // The six flags are matched as one unbroken run inside c:dLbls, so a flag that is left out
      // or moved fails the test even if the percentage is still shown.
      EXPECT_NE(parts->chart_part.find("<c:dLbls" + std::string(kDecl) +
                                       R"(><c:showLegendKey val="0"/><c:showVal val="0"/><c:showCatName val="0"/>)"
                                       R"(<c:showSerName val="0"/><c:showPercent val="1"/><c:showBubbleSize val="0"/>)"
                                       "</c:dLbls>"),
                std::string::npos)
          << parts->chart_part;
    }
  }
}

TEST(NewChart, NumberFormatsAndScatterValues) {
  ChartDataInput data = sample(1);
  data.number_format = "0.0%";
  auto column = build_chart_space(kColumnClustered, data, "rId1");
  ASSERT_TRUE(column) << to_string(column.error());
  // The count is one because the categories are text and their cache has no format code. The axis
  // carries the format as an attribute of c:numFmt, which this element pattern does not match.
  EXPECT_EQ(count_of(column->chart_part, "<c:formatCode>0.0%</c:formatCode>"), 1u);
  EXPECT_NE(column->chart_part.find(R"(<c:numFmt formatCode="0.0%" sourceLinked="0"/><c:crossAx val="48650112"/></c:valAx>)"),
            std::string::npos);
  // An unset format differs from an empty one. Unset falls back to General in the value cache and
  // writes no c:numFmt on the axis; an empty string is refused, as the data checks below show.
  data.number_format.reset();
  auto plain = build_chart_space(kColumnClustered, data, "rId1");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->chart_part.find("c:numFmt"), std::string::npos);
  EXPECT_EQ(count_of(plain->chart_part, "<c:formatCode>General</c:formatCode>"), 1u);

  // Scatter x values are numbers under General whatever the input format.
  ChartDataInput scatter = sample(2);
  scatter.categories = {"1", "2.5", "1e3"};
  scatter.number_format = "0.00";
  auto s = build_chart_space(kScatterLines, scatter, "rId1");
  ASSERT_TRUE(s) << to_string(s.error());
  const std::string x =
      R"(<c:xVal><c:numRef><c:f>Sheet1!$A$2:$A$4</c:f><c:numCache><c:formatCode>General</c:formatCode>)"
      R"(<c:ptCount val="3"/><c:pt idx="0"><c:v>1</c:v></c:pt><c:pt idx="1"><c:v>2.5</c:v></c:pt>)"
      R"(<c:pt idx="2"><c:v>1000</c:v></c:pt></c:numCache></c:numRef></c:xVal>)";
  // The x values are repeated in full in both series, each time pointing at the same cells A2 to
  // A4. Hence two matches for two series.
  EXPECT_EQ(count_of(s->chart_part, x), 2u);
  // The input format reaches the two y caches and nothing else that has a c:formatCode element.
  EXPECT_EQ(count_of(s->chart_part, "<c:formatCode>0.00</c:formatCode>"), 2u);
}

// Series i sits in column i + 1, since column A holds the categories. Twenty-seven series are
// enough to pass the change from one letter to two: index 24 is Z, 25 is AA and 26 is AB.
TEST(NewChart, FormulasFollowTheColumns) {
  ChartDataInput data;
  data.categories = {"only"};
  for (int i = 0; i < 27; ++i) data.series.push_back({"s" + std::to_string(i), {1}});
  auto parts = build_chart_space(kLineMarkers, data, "rId1");
  ASSERT_TRUE(parts) << to_string(parts.error());
  auto space = read_chart_space(parts->chart_part);
  ASSERT_TRUE(space);
  // A chart built from data has one family, so at(0) holds all the series.
  const auto& series = space->chart.plot_area.families->at(0).series_records;
  ASSERT_EQ(series.size(), 27u);
  EXPECT_EQ(series[0].name_source->formula, "Sheet1!$B$1");
  // A range keeps both ends even when it covers one row, so it reads $Z$2:$Z$2 and not $Z$2.
  EXPECT_EQ(series[24].value_source.formula, "Sheet1!$Z$2:$Z$2");
  EXPECT_EQ(series[25].name_source->formula, "Sheet1!$AA$1");
  EXPECT_EQ(series[26].value_source.formula, "Sheet1!$AB$2:$AB$2");
  // Line categories are text, so the variant must hold a StringReference; std::get throws if it
  // holds anything else. The last series still points at column A, as the categories are shared.
  EXPECT_EQ(std::get<StringReference>(*series[26].category_source).formula, "Sheet1!$A$2:$A$2");
  EXPECT_EQ(series[26].idx, 26u);
  EXPECT_EQ(series[26].order, 26u);
}

TEST(NewChart, DataChecksAndLimits) {
  // The last byte is U+0001, a character that XML 1.0 does not allow even as a character
  // reference, so escaping cannot help and the name has to be refused.
  const std::string nul_name = std::string("bad") + '\x01';
  struct Case {
    std::string label;
    ChartKind kind;
    ChartDataInput data;
    std::string expected;
  };
  // Starts from valid data and applies one edit, so a row fails for the reason its label gives and
  // not through some unrelated defect.
  auto with = [](auto edit) {
    ChartDataInput d = sample(1);
    edit(d);
    return d;
  };
  const std::string pre = "ChartML chart authoring has invalid value: ";
  // Some rows break two rules at once to pin which check comes first. In "pie of two" the added
  // series is also empty, yet the series count is reported. In "count before finiteness" the
  // values are {NAN, 1} against three categories, and the length is reported. An empty scatter
  // category leaves two spaces in a row in its message.
  const std::vector<Case> cases = {
      {"no categories", kColumnClustered, with([](auto& d) { d.categories.clear(); }),
       pre + "at least one category is required"},
      {"no series", kColumnClustered, with([](auto& d) { d.series.clear(); }),
       pre + "at least one series is required"},
      // The series count is checked before any series is looked at.
      {"pie of two", kPie, with([](auto& d) { d.series.push_back({"x", {}}); }),
       pre + "pie and doughnut charts require exactly one series"},
      {"count before finiteness", kColumnClustered,
       with([](auto& d) { d.series[0].values = {NAN, 1}; }), pre + "series S1 has 2 values for 3 categories"},
      {"nonfinite", kColumnClustered, with([](auto& d) { d.series[0].values[1] = INFINITY; }),
       pre + "series S1 contains a nonfinite value"},
      {"scatter inf", kScatterLines, with([](auto& d) { d.categories = {"1", "inf", "2"}; }),
       pre + "scatter category inf is not a finite number"},
      {"scatter empty", kScatterLines, with([](auto& d) { d.categories = {"1", "", "2"}; }),
       pre + "scatter category  is not a finite number"},
      {"scatter comma", kScatterLines, with([](auto& d) { d.categories = {"1,5", "1", "2"}; }),
       pre + "scatter category 1,5 is not a finite number"},
      {"empty format", kColumnClustered, with([](auto& d) { d.number_format = ""; }),
       "ChartML c:formatCode has invalid value: "},
      {"name XML cannot carry", kColumnClustered, with([&](auto& d) { d.series[0].name = nul_name; }),
       pre + "ChartML c:strCache/c:pt/c:v has invalid value: " + nul_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(outcome(build_chart_space(c.kind, c.data, "rId1")), c.expected);
  }
  ChartDataInput wide;
  wide.categories = {"a"};
  // The category column takes one of the 16384 columns, so 16384 series need 16385 and are one too
  // many.
  wide.series.assign(16'384, ChartSeriesData{"s", {1}});
  EXPECT_EQ(outcome(build_chart_space(kColumnClustered, wide, "rId1")),
            pre + "workbook has 16385 columns, exceeding the SpreadsheetML limit of 16384");
  ChartDataInput tall;
  // The header row takes one of the sheet's 1048576 rows, which leaves 1048575 for data. The
  // categories are column 0 and are just as long as the values, so they are the column reported.
  tall.categories.assign(1'048'576, "c");
  tall.series.push_back({"s", std::vector<double>(1'048'576, 1.0)});
  EXPECT_EQ(outcome(build_chart_space(kColumnClustered, tall, "rId1")),
            pre + "column 0 has 1048576 values, exceeding the SpreadsheetML limit of 1048575");
}

TEST(NewChart, WorkbookHoldsTheData) {
  ChartDataInput data = sample(2);
  // With a format set, the number cells refer to style 1, which is the s="1" expected on them
  // below.
  data.number_format = "0.0";
  auto parts = build_chart_space(kColumnClustered, data, "rId1");
  ASSERT_TRUE(parts);
  auto package = opc::read_package_with_limits(parts->workbook, opc::kWorkbookLimits);
  ASSERT_TRUE(package) << package.error().message();
  auto sheet = opc::part_bytes(*package, "/xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet);
  // Text cells hold indexes into the shared strings, numbered here row by row: 0 to 2 for the
  // header row, then 3, 4 and 5 for the categories. The numbers stand in the cells themselves,
  // with 2.5 kept and -3.0 written as -3.
  EXPECT_EQ(std::string(*sheet),
            std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
                R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)"
                R"(<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2" s="1"><v>1</v></c><c r="C2" s="1"><v>2</v></c></row>)"
                R"(<row r="3"><c r="A3" t="s"><v>4</v></c><c r="B3" s="1"><v>2.5</v></c><c r="C3" s="1"><v>2.5</v></c></row>)"
                R"(<row r="4"><c r="A4" t="s"><v>5</v></c><c r="B4" s="1"><v>-3</v></c><c r="C4" s="1"><v>-3</v></c></row>)"
                "</sheetData></worksheet>");
  // The cells' style index is looked up in this part, so the package must contain it; its content
  // is not compared here.
  ASSERT_TRUE(opc::part_bytes(*package, "/xl/styles.xml"));
}

}  // namespace
}  // namespace quarn::chart
