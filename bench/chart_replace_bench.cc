// Building new charts from data, writing a read chart back, and replacing a
// chart's data (one category more, every series renamed, a new number
// format): 20 series of 5,000 points, ten times the points, and 200 series
// of 500 points. Build with -DQUARN_BENCH=ON (Release); run
// build/<dir>/bench/chart_replace_bench.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "chart/chart_space.hh"
#include "chart/chart_writer.hh"
#include "chart/new_chart.hh"
#include "chart/replace_data.hh"
#include "thread_cpu.hh"

namespace {

using Clock = std::chrono::steady_clock;

quarn::chart::ChartDataInput data(size_t series, size_t points) {
  quarn::chart::ChartDataInput d;
  for (size_t i = 0; i < points; ++i) d.categories.push_back("Category " + std::to_string(i));
  for (size_t k = 0; k < series; ++k) {
    quarn::chart::ChartSeriesData s{"Series " + std::to_string(k), {}};
    for (size_t i = 0; i < points; ++i) s.values.push_back(static_cast<double>(i * 7 + k) * 0.25);
    d.series.push_back(std::move(s));
  }
  return d;
}

using quarn::bench::thread_cpu_seconds;

// Best wall time and best processor time of the runs: on a shared machine
// the processor time is what the work itself cost.
struct Timing {
  double wall = 1e9, cpu = 1e9;
};

template <class F>
Timing best_of(int runs, F&& f) {
  Timing best;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_seconds();
    f();
    best.cpu = std::min(best.cpu, thread_cpu_seconds() - c0);
    best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void measure(size_t series, size_t points) {
  const auto input = data(series, points);
  quarn::chart::NewChartParts parts;
  const Timing build = best_of(3, [&] {
    auto r = quarn::chart::build_chart_space(quarn::chart::kColumnClustered, input, "rId1");
    if (!r) std::abort();
    parts = std::move(*r);
  });
  std::printf("%4zu series x %6zu points: chart %6.1f MB, workbook %5.1f MB, build %.3f s (cpu %.3f)", series,
              points, static_cast<double>(parts.chart_part.size()) / 1e6,
              static_cast<double>(parts.workbook.size()) / 1e6, build.wall, build.cpu);
  // A part past the reader's element limit is refused before any model.
  if (!quarn::chart::read_chart_space(parts.chart_part)) {
    std::printf(", over the reader's element limit\n");
    return;
  }
  const Timing rewrite = best_of(3, [&] {
    auto space = quarn::chart::read_chart_space(parts.chart_part);
    if (!space) std::abort();
    auto out = quarn::chart::write_chart_space(*space);
    if (!out || *out != parts.chart_part) std::abort();
  });
  auto next = input;
  next.categories.push_back("Category new");
  for (auto& s : next.series) {
    s.name += " renamed";
    s.values.push_back(1.5);
  }
  next.number_format = "0.00";
  const Timing replace = best_of(3, [&] {
    auto r = quarn::chart::replace_chart_data(parts.chart_part, parts.workbook, next);
    if (!r) std::abort();
  });
  std::printf(", read+write %.3f s (cpu %.3f), replace %.3f s (cpu %.3f)\n", rewrite.wall, rewrite.cpu,
              replace.wall, replace.cpu);
}

}  // namespace

int main() {
  measure(20, 5'000);
  measure(20, 50'000);
  measure(200, 500);
  return 0;
}
