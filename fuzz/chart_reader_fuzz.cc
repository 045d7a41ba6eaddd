// libFuzzer harness for the chart readers: any chart part must be refused
// with an error or read; nothing may crash, hang, recurse without bound or
// read out of bounds. Each input runs through the preflight, chart-type
// detection, the legend reading, the model read and the data projection.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/chart_reader_fuzz -dict=fuzz/chart_reader_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chart/chart_space.hh"
#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/limits.hh"
#include "chart/preflight.hh"
#include "chart/projection.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::chart;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto flat = preflight_chart_xml(bytes)) {
    // Every record's span lies inside the input.
    for (const auto& e : *flat)
      if (e.start > e.end || e.end > bytes.size()) std::abort();
  }
  (void)detect_chart_type(bytes);
  (void)read_chart_legend(bytes);
  auto space = read_chart_space(bytes);
  auto projected = project_chart_data(bytes);
  // The projection reads the same model: it cannot succeed where the read fails.
  if (projected && !space) std::abort();
  // A series' values follow its own value cache, whose count may differ from
  // the categories'; every list stays within the projected point limit.
  if (projected) {
    if (projected->data.categories.size() > kMaxProjectedPoints) std::abort();
    for (const auto& s : projected->data.series)
      if (s.values.size() > kMaxProjectedPoints) std::abort();
  }
  return 0;
}
