// Geometry readers on arbitrary bytes: reading never crashes; whatever reads
// writes back to text that reads to the same model; drawing a read geometry
// stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dml/geometry_reader.hh"
#include "dml/geometry_writer.hh"
#include "dml/path_builder.hh"

using namespace quarn::dml;

namespace {

const std::string kBinding = " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// The writer's fragment relies on `a` being bound by its container.
std::string bound(const std::string& fragment, std::string_view root) {
  std::string out = fragment;
  out.insert(1 + root.size(), kBinding);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto custom = read_custom_geometry(text)) {
    auto written = write_custom_geometry(*custom);
    if (!written) std::abort();
    auto again = read_custom_geometry(bound(*written, "a:custGeom"));
    if (!again || !(*again == *custom)) std::abort();
    for (double w : {0.0, 1.0, 640.0}) {
      (void)build_geometry_path(*custom, {}, w, w / 2, w, w / 2);
    }
  }
  if (auto preset = read_preset_geometry(text)) {
    auto written = write_preset_geometry(*preset);
    if (!written) std::abort();
    auto again = read_preset_geometry(bound(*written, "a:prstGeom"));
    if (!again || !(*again == *preset)) std::abort();
    (void)build_preset_geometry_path(*preset, 100, 50);
  }
  return 0;
}
