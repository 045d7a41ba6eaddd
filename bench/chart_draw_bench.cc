// Drawing charts natively: every corpus chart, a 4 × 12 chart of each kind
// with data labels on, and lines of 10 series × 10,000 and × 100,000 points
// with markers. Each is drawn once through one font database, then timed
// over further drawings (the best of five), from the support check to the
// path check. Build with
// -DQUARN_BENCH=ON (Release); run build/<dir>/bench/chart_draw_bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "chart_draw/frame.hh"
#include "dml/theme.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"

namespace {

using namespace quarn;
using Clock = std::chrono::steady_clock;

// The whole file is read as binary, so zip packages arrive byte for byte. A path that cannot be
// opened yields an empty string, and the failure shows up in whichever reader parses it.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Values follow (i * 7 + series * 3) % 50 + 0.5, so they stay between 0.5 and 49.5 and repeat
// every 50 points. Point 8 of series 1 gives 59 % 50 + 0.5, written as 9.500000. The data is the
// same on every run, which keeps timings comparable.
std::string num_cache(size_t points, size_t series) {
  std::string s = "<c:numRef><c:f>S!$B$2</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"" +
                  std::to_string(points) + "\"/>";
  for (size_t i = 0; i < points; ++i) {
    s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(double((i * 7 + series * 3) % 50) + 0.5) +
         "</c:v></c:pt>";
  }
  return s + "</c:numCache></c:numRef>";
}

std::string str_cache(size_t points) {
  std::string s = "<c:strRef><c:f>S!$A$2</c:f><c:strCache><c:ptCount val=\"" + std::to_string(points) + "\"/>";
  for (size_t i = 0; i < points; ++i)
    s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>C" + std::to_string(i) + "</c:v></c:pt>";
  return s + "</c:strCache></c:strRef>";
}

// The leading space lets this follow the root element's name directly.
constexpr const char* kNs =
    " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The two axes name each other through crossAx: axis 1 lies along the bottom, axis 2 on the left.
// A scatter chart measures numbers in both directions, so its first axis is a valAx as well. Only
// the first axis can be marked deleted.
std::string axes(bool delete_categories, bool scatter) {
  const std::string first = scatter ? "valAx" : "catAx";
  return "<c:" + first + "><c:axId val=\"1\"/><c:scaling/><c:delete val=\"" + (delete_categories ? "1" : "0") +
         "\"/><c:axPos val=\"b\"/><c:majorTickMark val=\"out\"/><c:crossAx val=\"2\"/></c:" + first +
         "><c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:majorGridlines/><c:crossAx val=\"1\"/></c:valAx>";
}

// The kind doubles as the element name, so it must be spelled exactly as in the chart schema.
// Children are appended in schema order: grouping or style, series, labels, marker, axis ids.
std::string synthetic(const std::string& kind, size_t series, size_t points, bool labels, bool delete_categories) {
  const bool scatter = kind == "scatterChart", pie = kind == "pieChart" || kind == "doughnutChart";
  std::string s = "<c:chartSpace" + std::string(kNs) + "><c:chart><c:plotArea><c:" + kind + ">";
  if (kind == "barChart") s += "<c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>";
  if (kind == "lineChart" || kind == "areaChart") s += "<c:grouping val=\"standard\"/>";
  if (scatter) s += "<c:scatterStyle val=\"lineMarker\"/>";
  if (kind == "radarChart") s += "<c:radarStyle val=\"marker\"/>";
  // All series share the same categories, so the text is built once and copied into each one.
  const std::string categories = str_cache(points);
  for (size_t k = 0; k < series; ++k) {
    s += "<c:ser><c:idx val=\"" + std::to_string(k) + "\"/><c:order val=\"" + std::to_string(k) + "\"/>";
    if (scatter) {
      // The x values use the formula of series 0, so the first series has y equal to x and the
      // later ones are shifted by 3 per series, wrapping at 50.
      s += "<c:xVal>" + num_cache(points, 0) + "</c:xVal><c:yVal>" + num_cache(points, k) + "</c:yVal>";
    } else {
      s += "<c:cat>" + categories + "</c:cat><c:val>" + num_cache(points, k) + "</c:val>";
    }
    s += "</c:ser>";
  }
  // Placed after the series, on the chart group, so one element turns on value labels for all of
  // them.
  if (labels) s += "<c:dLbls><c:showVal val=\"1\"/></c:dLbls>";
  if (kind == "lineChart") s += "<c:marker val=\"1\"/>";
  // Pie and doughnut charts have no axes, so both these references and the axis elements below are
  // left out for them. The ids must match those written by axes().
  if (!pie) s += "<c:axId val=\"1\"/><c:axId val=\"2\"/>";
  s += "</c:" + kind + ">";
  if (!pie) s += axes(delete_categories, scatter);
  return s + "</c:plotArea><c:legend><c:legendPos val=\"r\"/></c:legend></c:chart></c:chartSpace>";
}

// Callers fill this by position when a part cannot be read, so the field order matters. Such an
// entry keeps zero seconds and carries the reader's message in error.
struct Timed {
  std::string name;
  double seconds = 0;
  size_t items = 0;
  std::string error;
};

Timed draw_model_twice(const std::string& name, const chart::ChartSpace& space,
                       const scene::LayoutContext& context, text::FontDatabase& fonts, double width,
                       double height) {
  Timed t;
  t.name = name;
  (void)chart_draw::draw_chart(space, context, width, height, fonts);
  // Later drawings see a warm shaping cache, as the second chart of a
  // render does; the best of a few keeps a busy machine out of the figure.
  t.seconds = 1e9;
  for (int run = 0; run < 5; ++run) {
    // Only the draw_chart call lies between the clock readings. The group is still alive when the
    // clock stops, so freeing it is not counted.
    const auto t0 = Clock::now();
    auto group = chart_draw::draw_chart(space, context, width, height, fonts);
    t.seconds = std::min(t.seconds, std::chrono::duration<double>(Clock::now() - t0).count());
    // A drawing that fails still leaves its time in seconds, so a row with an error text shows how
    // long the failure took.
    if (!group) t.error = chart::to_string(group.error());
    else t.items = group->children.size();
  }
  return t;
}

// Lines too long for a chart part's element limit: the model of a small
// part with its caches filled in memory.
Timed long_lines(size_t series, size_t points, const scene::LayoutContext& context,
                 text::FontDatabase& fonts) {
  // Two points are enough to get a valid model with its series. The category axis is written as
  // deleted, because the categories are dropped below.
  auto space = chart::read_chart_space(synthetic("lineChart", series, 2, false, true));
  if (!space) return {"long lines", 0, 0, chart::to_string(space.error())};
  for (auto& s : (*space->chart.plot_area.families)[0].series_records) {
    s.category_source.reset();
    // The indices and the count still describe the two points of the part, so they are cleared
    // before the values grow to the full length.
    s.value_source.source.cache.indices.clear();
    s.value_source.source.point_count.reset();
    s.value_source.values.resize(points);
    // This is the formula of num_cache, with the series idx that synthetic() wrote as k, so the
    // long lines cover the same range as the small charts.
    for (size_t i = 0; i < points; ++i) s.value_source.values[i] = double((i * 7 + s.idx * 3) % 50) + 0.5;
  }
  return draw_model_twice("lineChart " + std::to_string(series) + "x" + std::to_string(points) + " markers",
                          *space, context, fonts, 960, 540);
}

Timed draw_twice(const std::string& name, const std::string& part, const scene::LayoutContext& context,
                 text::FontDatabase& fonts, double width, double height) {
  // The part is parsed once, before any clock starts, so reading it is not part of the reported
  // time.
  auto space = chart::read_chart_space(part);
  if (!space) return {name, 0, 0, chart::to_string(space.error())};
  return draw_model_twice(name, *space, context, fonts, width, height);
}

}  // namespace

int main() {
  auto theme = dml::parse_theme(read_file(std::string(QUARN_SOURCE_DIR) + "/data/template/ppt/theme/theme1.xml"));
  if (!theme) return 1;
  scene::LayoutContext context;
  // The context holds a pointer into theme, which therefore has to outlive every drawing made with
  // it.
  context.theme = &*theme;
  context.color_map = dml::kStandardColorMap;
  text::FontDatabase fonts;
  std::vector<Timed> results;

  const std::filesystem::path corpus(QUARN_CORPUS_DIR);
  // Each number is how many chart parts to try in that deck, named chart1.xml up to that number.
  const std::vector<std::pair<std::string, int>> decks = {
      {"aascu.org_hbcu_leadershipsummit_cooper_.pptx", 2}, {"chart-picture-bg.pptx", 1},
      {"chart-texture-bg.pptx", 1}, {"example-bar-chart-template.pptx", 1},
      {"example-pie-chart-template.pptx", 1}, {"radar-chart.pptx", 1},
      {"scatter-chart.pptx", 1}, {"stress021.pptx", 6}};
  for (const auto& [deck, count] : decks) {
    // A deck that cannot be opened, or a part it does not hold, is passed over without a row, so
    // the worst figure covers only the charts that were listed.
    auto package = opc::read_package_from_bytes(read_file(corpus / deck));
    if (!package) continue;
    for (int i = 1; i <= count; ++i) {
      const std::string name = "/ppt/charts/chart" + std::to_string(i) + ".xml";
      auto bytes = opc::part_bytes(*package, name);
      if (!bytes) continue;
      results.push_back(draw_twice(deck + name, std::string(*bytes), context, fonts, 480, 320));
    }
  }
  for (const char* kind : {"barChart", "lineChart", "areaChart", "pieChart", "doughnutChart", "scatterChart",
                           "radarChart"}) {
    // A pie shows a single series; the other kinds, the doughnut with its rings included, get
    // four.
    const size_t series = std::string(kind) == "pieChart" ? 1 : 4;
    results.push_back(draw_twice(std::string(kind) + " 4x12 labels", synthetic(kind, series, 12, true, false),
                                 context, fonts, 480, 320));
  }
  const Timed ten_k = long_lines(10, 10000, context, fonts);
  const Timed hundred_k = long_lines(10, 100000, context, fonts);
  // The two long cases must stay the last entries, because the loop below recognises them by
  // position.
  results.push_back(ten_k);
  results.push_back(hundred_k);
  double worst_small = 0;
  for (const auto& r : results) {
    std::printf("%-70s %10.3f ms  %6zu items  %s\n", r.name.c_str(), r.seconds * 1e3, r.items, r.error.c_str());
    // Comparing addresses leaves out the last two entries, which have targets of their own. The
    // seven kinds and the two long cases are pushed unconditionally, so results has at least nine
    // entries and the subtraction cannot wrap.
    if (&r != &results[results.size() - 1] && &r != &results[results.size() - 2])
      worst_small = std::max(worst_small, r.seconds);
  }
  std::printf("worst corpus or 4x12 chart: %.3f ms (target <= 1 ms)\n", worst_small * 1e3);
  // Cost that grows in step with the points would give 10x here; the target of 12x leaves some
  // room above that.
  std::printf("10 x 10,000: %.1f ms (target <= 100 ms); 10x points: %.2fx time (target <= 12x)\n",
              ten_k.seconds * 1e3, hundred_k.seconds / ten_k.seconds);
  return 0;
}
