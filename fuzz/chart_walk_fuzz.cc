// libFuzzer harness for the chart readers' walk over known element ends:
// for any input, walking every element as the chart readers do (each
// child's bytes handed to a walk of its own) must give the same children,
// nodes and failures with an xml::ElementEnds index of the input active as
// without one. A difference aborts.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/chart_walk_fuzz -dict=fuzz/chart_reader_fuzz.dict corpus/
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "chart/namespaces.hh"
#include "chart/reading.hh"
#include "xml/element_ends.hh"

namespace {

using namespace quarn::chart;

// Bounded, so that a deeply nested input cannot make the trace huge.
constexpr size_t kMaxLines = 20000;

void trace_walk(std::string_view fragment, const Bindings& scope, std::vector<std::string>& out) {
  if (out.size() > kMaxLines) return;
  quarn::xml::Reader reader(fragment);
  auto root = find_fragment_root(reader);
  if (!root || !*root) {
    out.push_back(root ? "no root" : "root " + to_string(root.error()));
    return;
  }
  auto walked = walk_children(
      reader, **root, scope, "c:x",
      [&](std::optional<std::string_view> local, std::string_view bytes) -> Result<void> {
        out.push_back("child " + std::string(local.value_or("-")) + " " + std::to_string(bytes.size()));
        trace_walk(bytes, scope, out);
        return {};
      },
      [&](std::string_view node) { out.push_back("node " + std::string(node)); });
  out.push_back(walked ? "done" : "failed " + to_string(walked.error()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Bindings scope = default_chart_namespaces();
  std::vector<std::string> plain, indexed;
  trace_walk(bytes, scope, plain);
  {
    const quarn::xml::ElementEnds ends = quarn::xml::ElementEnds::build(bytes, 1'000'000);
    const quarn::xml::ScopedElementEnds active(ends);
    trace_walk(bytes, scope, indexed);
  }
  if (plain != indexed) std::abort();
  return 0;
}
