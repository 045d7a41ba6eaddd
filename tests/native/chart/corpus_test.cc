// Every chart part of the corpus decks: type, categories, series and legend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chart/chart_space.hh"
#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/projection.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"

namespace quarn::chart {
namespace {

// Turns a chart part into one line of text and compares that line, for each listed part of the
// corpus decks, with a recorded one. The summary runs three readers over the same bytes: type,
// then data, then legend. A type error is written in place and the line goes on, while a data or
// legend error ends it. The test opens the deck as a package, takes the part's bytes from it, and
// gives them first to the summary and then to the full model reader.
std::string summary(std::string_view bytes) {
  std::string s;
  auto type = detect_chart_type(bytes);
  // Two levels are told apart: a failed detection prints its error, and a detection that succeeds
  // without finding one type prints None.
  s += type ? (*type ? std::to_string(**type) : "None") : to_string(type.error());
  auto data = project_chart_data(bytes);
  if (!data) return s + " | " + to_string(data.error());
  s += " | ";
  // The comma follows every category, so the expected lines end their list with one, as in
  // "2000,2008, |".
  for (const auto& c : data->data.categories) s += c + ",";
  for (const auto& ser : data->data.series) {
    s += " | " + ser.name + ":";
    // The text must keep neighbouring doubles apart: the table expects 8.2 from one deck and
    // 8.200000000000001 from others.
    for (double v : ser.values) s += " " + format_chart_double(v);
  }
  auto legend = read_chart_legend(bytes);
  if (!legend) return s + " | " + to_string(legend.error());
  s += " | legend " + std::to_string(int{legend->present}) + " " +
       std::string(legend_position_token(legend->position)) + " " + std::to_string(int{legend->overlay});
  return s;
}

TEST(Corpus, EveryChartReads) {
  // Shared by six parts. Without a legend the reader still reports a position and an overlay,
  // hence "legend 0 r 0".
  const std::string stress =
      "None | 0,2,4,6,8, | \xD7\xA0\xD7\xA4\xD7\x97 \xD7\x94\xD7\x97\xD7\x9E\xD7\xA6\xD7\x9F "
      "\xD7\xA9\xD7\xA0\xD7\xA4\xD7\x9C\xD7\x98 (\xD7\x9E\"\xD7\x9C)*: 0 0.5 1 1.3 1.5 | legend 0 r 0";
  const std::string quarters = "1st Qtr,2nd Qtr,3rd Qtr,4th Qtr,";
  const std::string two_bars =
      "51 | Category 1,Category 2,Category 3,Category 4, | Series 1: 4.3 2.5 3.5 4.5 | Series 2: 2.4 4.4 "
      "1.8 2.8 | Series 3: 2 2 3 5 | legend 1 b 0";
  const struct {
    std::string deck;
    std::string part;
    std::string expected;
  } cases[] = {
      {"aascu.org_hbcu_leadershipsummit_cooper_.pptx", "/ppt/charts/chart1.xml",
       "53 | African American,Asian American,Latino/a,Native American,White, | Less than HS: 26 7 28 31 13 | "
       "HS Diploma / GED: 30 11 28 33 22 | College Enrollment: 37 62 37 30 51 | Degree Attained: 6 20 7 6 14 "
       "| legend 1 b 0"},
      {"aascu.org_hbcu_leadershipsummit_cooper_.pptx", "/ppt/charts/chart2.xml",
       "51 | 2000,2008, | Less than HS: 34 26 | HS Diploma / GED: 29 30 | College Enrollment: 32 37 | "
       "Degree Attainment: 5 6 | legend 1 b 0"},
      {"chart-picture-bg.pptx", "/ppt/charts/chart1.xml", two_bars},
      {"chart-texture-bg.pptx", "/ppt/charts/chart1.xml", two_bars},
      {"example-bar-chart-template.pptx", "/ppt/charts/chart1.xml",
       "57 | " + quarters + " | Sales: 8.200000000000001 3.2 1.4 1.2 | legend 1 r 0"},
      {"example-pie-chart-template.pptx", "/ppt/charts/chart1.xml",
       "5 | " + quarters + " | Sales: 8.2 3.2 1.4 1.2 | legend 1 r 0"},
      {"radar-chart.pptx", "/ppt/charts/chart1.xml",
       "None | " + quarters + " | Sales: 8.200000000000001 3.2 1.4 1.2 | legend 1 r 0"},
      {"scatter-chart.pptx", "/ppt/charts/chart1.xml",
       "74 | " + quarters + " | Sales: 8.200000000000001 3.2 1.4 1.2 | legend 1 r 0"},
      {"stress021.pptx", "/ppt/charts/chart1.xml", stress},
      {"stress021.pptx", "/ppt/charts/chart2.xml", stress},
      {"stress021.pptx", "/ppt/charts/chart3.xml", stress},
      {"stress021.pptx", "/ppt/charts/chart4.xml", stress},
      {"stress021.pptx", "/ppt/charts/chart5.xml", stress},
      {"stress021.pptx", "/ppt/charts/chart6.xml", stress},
  };
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  // One deck stands for the whole corpus. Once it is found the others are expected too, since a
  // deck that cannot be opened gives an empty string below.
  if (!std::filesystem::exists(dir / "stress021.pptx")) GTEST_SKIP() << "no corpus at " << dir;
  for (const auto& c : cases) {
    std::ifstream in(dir / c.deck, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto package = opc::read_package_from_bytes(deck);
    // A failed assertion leaves the test, so later cases do not run; a differing summary is
    // recorded and the loop goes on.
    ASSERT_TRUE(package) << c.deck;
    auto bytes = opc::part_bytes(*package, c.part);
    ASSERT_TRUE(bytes) << c.deck << c.part;
    EXPECT_EQ(summary(*bytes), c.expected) << c.deck << c.part;
    // The model reads too, and keeps the part's typed plot area.
    auto space = read_chart_space(*bytes);
    ASSERT_TRUE(space) << c.deck << c.part << ": " << to_string(space.error());
    EXPECT_TRUE(space->chart.plot_area.families) << c.deck << c.part;
  }
}

}  // namespace
}  // namespace quarn::chart
