// Reading chart parts: detection, projection and the legend, over indented
// parts of one series of 10,000 and of 100,000 points and of 100 series of
// 1,000 points. Build with -DQUARN_BENCH=ON (Release); run
// build/<dir>/bench/chart_read_bench, or with one of "detect", "project" and
// "legend" to time that step alone (for a profiler).
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/projection.hh"
#include "thread_cpu.hh"

namespace {

using Clock = std::chrono::steady_clock;

// Line breaks and indentation are written between the elements, so the readers also meet the
// whitespace of an indented part. Numbers rise by 0.5 per point, so point 3 is written as
// 1.500000; otherwise the value is text such as Category 3.
std::string cache(const char* kind, size_t points, bool numbers) {
  std::string s = "\n          <c:" + std::string(kind) + ">\n            <c:ptCount val=\"" +
                  std::to_string(points) + "\"/>";
  for (size_t i = 0; i < points; ++i) {
    s += "\n            <c:pt idx=\"" + std::to_string(i) + "\">\n              <c:v>";
    s += numbers ? std::to_string(i * 0.5) : "Category " + std::to_string(i);
    s += "</c:v>\n            </c:pt>";
  }
  return s + "\n          </c:" + std::string(kind) + ">";
}

std::string part(size_t series, size_t points) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<c:chartSpace "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n  <c:chart>\n"
      "    <c:plotArea>\n      <c:barChart>\n        <c:barDir val=\"col\"/>\n"
      "        <c:grouping val=\"clustered\"/>";
  // The category cache is built once and copied into each series. The number cache does not depend
  // on the series either, so all series hold equal values.
  const std::string categories = cache("strCache", points, false);
  for (size_t k = 0; k < series; ++k) {
    s += "\n        <c:ser>\n          <c:idx val=\"" + std::to_string(k) + "\"/>\n          <c:order val=\"" +
         std::to_string(k) + "\"/>\n          <c:cat>\n          <c:strRef>\n          <c:f>S!$A$2</c:f>" +
         categories + "\n          </c:strRef>\n          </c:cat>\n          <c:val>\n          <c:numRef>\n"
         "          <c:f>S!$B$2</c:f>" + cache("numCache", points, true) +
         "\n          </c:numRef>\n          </c:val>\n        </c:ser>";
  }
  // These ids tie the bar chart to its two axes, and each axis names the other in crossAx.
  s += "\n        <c:axId val=\"1\"/>\n        <c:axId val=\"2\"/>\n      </c:barChart>\n"
       "      <c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>\n"
       "      <c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>\n"
       "    </c:plotArea>\n    <c:legend><c:legendPos val=\"b\"/></c:legend>\n  </c:chart>\n</c:chartSpace>\n";
  return s;
}

using quarn::bench::thread_cpu_seconds;

// Best wall time and best processor time of the runs: on a shared machine
// the processor time is what the work itself cost.
struct Timing {
  // The start value is larger than any real run, so the first measurement replaces it. A step that
  // is not run keeps it.
  double wall = 1e9, cpu = 1e9;
};

// The two minima are taken separately and may come from different runs. The processor clock is
// read inside the wall clock's interval, so wall time also includes those readings. Anything f
// creates and destroys is counted too.
template <class F>
Timing best_seconds(F&& f, int runs) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_seconds();
    f();
    best.cpu = std::min(best.cpu, thread_cpu_seconds() - c0);
    best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  // Without an argument every step is wanted. A name that matches none leaves only the shape and
  // its size on each row.
  auto wanted = [&](const char* step) { return !only || std::strcmp(only, step) == 0; };
  struct Shape {
    const char* name;
    size_t series, points;
  };
  // The second shape has ten times the points of the first, for the growth ratios. The third has
  // the same 100,000 points in total as the second, split over 100 series, so comparing those two
  // shows what the series themselves cost.
  const Shape shapes[] = {{"1 x 10,000", 1, 10'000}, {"1 x 100,000", 1, 100'000}, {"100 x 1,000", 100, 1'000}};
  Timing project_small, project_large, detect_small, detect_large;
  for (const Shape& shape : shapes) {
    // The text is built before any timing, and all three steps read the same bytes.
    const std::string bytes = part(shape.series, shape.points);
    // Shared by the three steps. After one call fails, the && skips the remaining calls for this
    // shape, so the times in a row marked FAILED do not measure full work.
    bool ok = true;
    Timing detect, project, legend;
    if (wanted("detect"))
      detect = best_seconds([&] { ok = ok && quarn::chart::detect_chart_type(bytes).has_value(); }, 5);
    if (wanted("project"))
      project = best_seconds([&] { ok = ok && quarn::chart::project_chart_data(bytes).has_value(); }, 3);
    if (wanted("legend"))
      legend = best_seconds([&] { ok = ok && quarn::chart::read_chart_legend(bytes).has_value(); }, 5);
    std::printf("%-12s %9zu bytes", shape.name, bytes.size());
    const std::pair<const char*, const Timing*> steps[] = {{"detect", &detect}, {"project", &project}, {"legend", &legend}};
    for (const auto& [step, t] : steps)
      if (wanted(step)) std::printf("  %s %7.4f s (cpu %7.4f)", step, t->wall, t->cpu);
    std::printf("%s\n", ok ? "" : "  FAILED");
    // The rows for the ratios are picked by their exact sizes, so a change to the shapes above has
    // to be repeated in these two conditions.
    if (shape.series == 1 && shape.points == 10'000) project_small = project, detect_small = detect;
    if (shape.series == 1 && shape.points == 100'000) project_large = project, detect_large = detect;
  }
  // Projection that grows in step with the points gives about 10x. The ratio is printed only if
  // the step ran, since both timings otherwise hold their start values.
  if (wanted("project"))
    std::printf("10x points cost %.2fx in projection (cpu %.2fx)\n", project_large.wall / project_small.wall,
                project_large.cpu / project_small.cpu);
  if (wanted("detect"))
    std::printf("10x points cost %.2fx in detection (cpu %.2fx)\n", detect_large.wall / detect_small.wall,
                detect_large.cpu / detect_small.cpu);
  return 0;
}
