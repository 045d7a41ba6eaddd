// libFuzzer harness for the chart readers: any chart part must be refused
// with an error or read; nothing may crash, hang, recurse without bound or
// read out of bounds. Each input runs through the preflight, chart-type
// detection, the legend reading, the model read and the data projection;
// the preflight of the upper levels must give the full list cut to them.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/chart_reader_fuzz -dict=fuzz/chart_reader_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "chart/chart_space.hh"
#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/limits.hh"
#include "chart/preflight.hh"
#include "chart/projection.hh"

namespace {

// The upper-levels preflight against the full one: the same failure, or the
// full list's records of those levels (parents renumbered) and its count.
void compare_levels(std::string_view bytes, uint64_t depth) {
  using namespace quarn::chart;
  const auto full = checked_preflight_chart_xml(bytes);
  const auto upper = checked_preflight_chart_levels(bytes, depth);
  if (full.has_value() != upper.has_value()) std::abort();
  if (!full) {
    if (to_string(full.error()) != to_string(upper.error())) std::abort();
    return;
  }
  if (upper->elements != full->size()) std::abort();
  std::vector<uint64_t> level(full->size()), index(full->size());
  size_t k = 0;
  for (size_t i = 0; i < full->size(); ++i) {
    const FlatXmlEvent& e = (*full)[i];
    level[i] = e.parent ? level[*e.parent] + 1 : 0;
    if (level[i] > depth) continue;
    index[i] = k;
    if (k >= upper->events.size()) std::abort();
    const FlatXmlEvent& u = upper->events[k++];
    if (u.parent.has_value() != e.parent.has_value() || (e.parent && *u.parent != index[*e.parent]) ||
        u.local_name != e.local_name || u.start != e.start || u.end != e.end ||
        u.in_chart_namespace != e.in_chart_namespace)
      std::abort();
  }
  if (k != upper->events.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::chart;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto flat = preflight_chart_xml(bytes)) {
    // Every record's span lies inside the input.
    for (const auto& e : *flat)
      if (e.start > e.end || e.end > bytes.size()) std::abort();
  }
  compare_levels(bytes, 4);
  compare_levels(bytes, 6);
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
