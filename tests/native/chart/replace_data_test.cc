// Replacing a chart's data: in place in the chart part and the worksheet,
// byte-identical when nothing changes, refusals with their texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chart/chart_lookups.hh"
#include "chart/new_chart.hh"
#include "chart/projection.hh"
#include "chart/replace_data.hh"
#include "chart_fixtures.hh"
#include "opc/limits.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"

namespace quarn::chart {
namespace {

using testing::outcome;

// Both strings stay empty when the deck or one of its two parts cannot be read, and the test takes
// an empty chart as its signal to skip.
struct Pair {
  std::string chart, workbook;
};

Pair corpus_pair(const char* deck) {
  std::ifstream in(std::filesystem::path(QUARN_CORPUS_DIR) / deck, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto p = opc::read_package_from_bytes(bytes);
  if (!p) return {};
  auto chart = opc::part_bytes(*p, "/ppt/charts/chart1.xml");
  auto book = opc::part_bytes(*p, "/ppt/embeddings/Microsoft_Excel_Worksheet1.xlsx");
  if (!chart || !book) return {};
  // Both parts are copied into strings, so the pair does not depend on the package, which is
  // destroyed when the function returns.
  return {std::string(*chart), std::string(*book)};
}

// Failures come back as short marker texts. A search for a cell then fails and prints the marker,
// which tells an unreadable workbook from a missing sheet.
std::string sheet_of(std::string_view workbook) {
  auto p = opc::read_package_with_limits(workbook, opc::kWorkbookLimits);
  if (!p) return "(unreadable)";
  auto b = opc::part_bytes(*p, "/xl/worksheets/sheet1.xml");
  return b ? std::string(*b) : "(missing)";
}

// Categories are each followed by a comma and each series starts with a bar, so two categories and
// one series give "East,West, | Revenue: 1.5 2". If projection fails, the error text takes the
// place of the summary and shows up in the comparison.
std::string replace_data_summary(std::string_view chart) {
  auto d = project_chart_data(chart);
  if (!d) return to_string(d.error());
  std::string s;
  for (const auto& c : d->data.categories) s += c + ",";
  for (const auto& ser : d->data.series) {
    s += " | " + ser.name + ":";
    for (double v : ser.values) s += " " + format_chart_double(v);
  }
  return s;
}

ChartDataInput input(std::vector<std::string> categories, std::vector<ChartSeriesData> series,
                     std::optional<std::string> format = std::nullopt) {
  ChartDataInput d;
  d.categories = std::move(categories);
  d.series = std::move(series);
  d.number_format = std::move(format);
  return d;
}

TEST(ReplaceData, CorpusBarChart) {
  const Pair pair = corpus_pair("example-bar-chart-template.pptx");
  if (pair.chart.empty()) GTEST_SKIP() << "no corpus";
  // The chart's own data give the same bytes; so does General for a chart
  // without a number format.
  auto current = project_chart_data(pair.chart);
  ASSERT_TRUE(current);
  for (std::optional<std::string> format : {std::optional<std::string>{}, std::optional<std::string>{"General"}}) {
    // The data are the chart's own; the loop changes nothing but the number format, first to none
    // and then to General. The workbook is compared as whole package bytes, so an edit that
    // changes no cell must hand back the same archive, not one with equal contents.
    ChartDataInput same = current->data;
    same.number_format = format;
    auto r = replace_chart_data(pair.chart, pair.workbook, same);
    ASSERT_TRUE(r) << to_string(r.error());
    EXPECT_EQ(r->chart_part, pair.chart);
    EXPECT_EQ(r->workbook, pair.workbook);
  }
  // Shrink to two categories and rename: B4 and B5 are emptied, the rest
  // of the chart part keeps its bytes.
  auto shrunk = replace_chart_data(pair.chart, pair.workbook, input({"East", "West"}, {{"Revenue", {1.5, 2}}}));
  ASSERT_TRUE(shrunk) << to_string(shrunk.error());
  EXPECT_EQ(replace_data_summary(shrunk->chart_part), "East,West, | Revenue: 1.5 2");
  const std::string sheet = sheet_of(shrunk->workbook);
  // An edited cell keeps its style attribute and gets a new value. B4 loses its value while the
  // cell element and its style stay, so the formatting survives the shrink. B8 lies below the data
  // and must come through untouched.
  EXPECT_NE(sheet.find(R"(<c r="B2" s="1"><v>1.5</v></c>)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<c r="B4" s="1"></c>)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<c r="A1" s="1" t="s"><v>5</v></c>)"), std::string::npos) << sheet;  // table header kept
  EXPECT_NE(sheet.find(R"(<c r="B8" t="s"><v>6</v></c>)"), std::string::npos);
  // The position of the first c:ser in the source gives the length for both substrings, so
  // everything ahead of the series must match byte for byte, at the same offset.
  EXPECT_EQ(pair.chart.substr(0, pair.chart.find("<c:ser>")), shrunk->chart_part.substr(0, pair.chart.find("<c:ser>")));
  // Six categories, a renamed series and one series more.
  auto grown = replace_chart_data(
      pair.chart, pair.workbook,
      input({"a", "b", "c", "d", "e", "f"}, {{"Sales 2", {1, 2, 3, 4, 5, 6}}, {"Costs", {6, 5, 4, 3, 2, 1}}}, "0.0"));
  ASSERT_TRUE(grown) << to_string(grown.error());
  EXPECT_EQ(replace_data_summary(grown->chart_part), "a,b,c,d,e,f, | Sales 2: 1 2 3 4 5 6 | Costs: 6 5 4 3 2 1");
  auto series = collect_chart_series(grown->chart_part);
  ASSERT_TRUE(series);
  ASSERT_EQ(series->size(), 2u);
  EXPECT_EQ((*series)[1].idx, 1u);
  // The added series takes the column after B. Row 1 holds the name and the six values fill rows 2
  // to 7, hence $C$2:$C$7. The format "0.0" passed with the data also reaches the series that was
  // already there.
  EXPECT_EQ((*series)[1].name_source->formula, "Sheet1!$C$1");
  EXPECT_EQ((*series)[1].value_source.formula, "Sheet1!$C$2:$C$7");
  EXPECT_EQ((*series)[0].value_source.format_code, "0.0");
  const std::string grown_sheet = sheet_of(grown->workbook);
  EXPECT_NE(grown_sheet.find(R"(<c r="C7" s=")"), std::string::npos) << grown_sheet;
  // The table over A1:B5 follows the renamed header, so spreadsheet
  // applications keep it; a header equal to another column's name, ignoring
  // case, is refused.
  auto table_of = [](std::string_view workbook) {
    // An unreadable workbook and a missing table part both end as "(missing)", so a failed lookup
    // shows as a failed search, not as a dereference of an empty value.
    auto p = opc::read_package_with_limits(workbook, opc::kWorkbookLimits);
    auto b = p ? opc::part_bytes(*p, "/xl/tables/table1.xml") : std::nullopt;
    return b ? std::string(*b) : std::string("(missing)");
  };
  EXPECT_NE(table_of(grown->workbook).find(R"(<tableColumn id="2" name="Sales 2"/>)"), std::string::npos);
  EXPECT_NE(table_of(shrunk->workbook).find(R"(<tableColumn id="2" name="Revenue"/>)"), std::string::npos);
  // The series name is a single space, which counts as an empty table column name. The message
  // quotes it as given, which is why three spaces stand in a row after "name".
  EXPECT_EQ(outcome(replace_chart_data(pair.chart, pair.workbook, input({"a"}, {{" ", {1}}}))),
            "ChartML chart authoring has invalid value: unsupported chart workbook edit: table column name   is "
            "empty or repeated");
  // Seven categories reach the note in B8.
  EXPECT_EQ(outcome(replace_chart_data(pair.chart, pair.workbook,
                                       input({"1", "2", "3", "4", "5", "6", "7"}, {{"S", {1, 2, 3, 4, 5, 6, 7}}}))),
            "ChartML chart authoring has invalid value: unsupported chart workbook edit: expanded chart range would "
            "overwrite unrelated cell B8");
}

TEST(ReplaceData, NewChartsShrinkGrowAndNumbers) {
  // The three series occupy columns B, C and D. The steps below are chained: the output of the
  // shrink is the input of the growth, so the second edit meets a sheet that already has emptied
  // cells.
  ChartDataInput three = input({"x", "y", "z"}, {{"a", {1, 2, 3}}, {"b", {4, 5, 6}}, {"c", {7, 8, 9}}});
  auto built = build_chart_space(kLineMarkers, three, "rId3");
  ASSERT_TRUE(built);
  // Three series to two: the third c:ser goes, its column is emptied.
  auto fewer = replace_chart_data(built->chart_part, built->workbook, input({"x", "y", "z"}, {{"a", {1, 2, 3}}, {"b", {4, 5, 6}}}));
  ASSERT_TRUE(fewer) << to_string(fewer.error());
  // The chart part lists two series, and in the sheet column D is emptied from the name in D1 to
  // the last value in D4. The cell elements themselves remain, without content.
  EXPECT_EQ(replace_data_summary(fewer->chart_part), "x,y,z, | a: 1 2 3 | b: 4 5 6");
  const std::string sheet = sheet_of(fewer->workbook);
  EXPECT_NE(sheet.find(R"(<c r="D1" ></c>)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<c r="D4"></c>)"), std::string::npos) << sheet;
  // Two to four: the new series take the lowest free columns and idx/order
  // above the largest.
  auto more = replace_chart_data(fewer->chart_part, fewer->workbook,
                                 input({"x", "y", "z"}, {{"a", {1, 2, 3}}, {"b", {4, 5, 6}}, {"c", {0, 0, 1}}, {"d", {1, 1, 1}}}));
  ASSERT_TRUE(more) << to_string(more.error());
  auto series = collect_chart_series(more->chart_part);
  ASSERT_TRUE(series);
  ASSERT_EQ(series->size(), 4u);
  // The two series that stayed have idx 0 and 1, so the new ones get 2 and 3. Column D, emptied in
  // the step before, is not taken again: c goes to E and d to F.
  EXPECT_EQ((*series)[3].idx, 3u);
  EXPECT_EQ((*series)[2].value_source.formula, "Sheet1!$E$2:$E$4");
  EXPECT_EQ((*series)[3].name_source->formula, "Sheet1!$F$1");
  // Scatter x values given as "2.50" or "1e3" compare as numbers.
  auto scatter = build_chart_space(kScatterLines, input({"1", "2", "3"}, {{"s", {1, 2, 3}}}), "rId1");
  ASSERT_TRUE(scatter);
  // The x values arrive as category texts but are stored as numbers in a scatter chart, so "+7",
  // "2.50" and "1e3" read back as 7, 2.5 and 1000.
  auto numbers = replace_chart_data(scatter->chart_part, scatter->workbook, input({"+7", "2.50", "1e3"}, {{"s", {1, 2, 3}}}));
  ASSERT_TRUE(numbers) << to_string(numbers.error());
  EXPECT_EQ(replace_data_summary(numbers->chart_part), "7,2.5,1000, | s: 1 2 3");
}

TEST(ReplaceData, Refusals) {
  auto built = build_chart_space(kColumnClustered, input({"x"}, {{"a", {1}}}), "rId3");
  ASSERT_TRUE(built);
  const std::string pre = "ChartML chart authoring has invalid value: ";
  std::string no_external = built->chart_part;
  // The cut runs from c:externalData up to the closing c:chartSpace tag and leaves that tag in
  // place. The result stays well-formed and lacks nothing but the workbook reference and whatever
  // followed it.
  no_external.erase(no_external.find("<c:externalData"), no_external.find("</c:chartSpace>") - no_external.find("<c:externalData"));
  std::string literal_title = built->chart_part;
  const size_t tx = literal_title.find("<c:tx>");
  // The replaced stretch stops just before the closing tag, so the new c:tx is still closed. It
  // now holds a literal value where the writer put a formula.
  literal_title.replace(tx, literal_title.find("</c:tx>") - tx, "<c:tx><c:v>lit</c:v>");
  const struct {
    std::string label, chart;
    std::string expected;
  } cases[] = {
      {"no workbook reference", no_external, pre + "chart has no embedded workbook reference"},
      {"literal first title", literal_title, pre + "series title needs an owned workbook formula"},
  };
  // The new data fit, with one category and one value, and the workbook is the one that was built.
  // The refusal can therefore come from the changed chart part alone.
  for (const auto& c : cases)
    EXPECT_EQ(outcome(replace_chart_data(c.chart, built->workbook, input({"y"}, {{"b", {2}}}))), c.expected) << c.label;
  // The reverse of the loop above: the chart and workbook are fine and the input is uneven, with
  // two values for one category.
  EXPECT_EQ(outcome(replace_chart_data(built->chart_part, built->workbook, input({"y"}, {{"b", {2, 3}}}))),
            pre + "series b has 2 values for 1 categories");
}

}  // namespace
}  // namespace quarn::chart
