// Loading the four parts of every SmartArt frame of the corpus decks that
// hold them, one frame at a time, and the largest layout definition alone.
// Prints medians over repeated runs. Release build, one core:
//   cmake -B build/rel -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON && cmake --build build/rel
//   build/rel/bench/smartart_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <vector>

#include "opc/package_reader.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "smartart/instruction_digest.hh"
#include "smartart/part_loading.hh"
#include "smartart/topology_profiles.hh"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double time_ms(F&& f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return median(std::move(t));
}

}  // namespace

int main() {
  using namespace quarn;
  const char* decks[] = {"SmartArt.pptx",  "smartart-simple.pptx", "stress021.pptx", "stress022.pptx",
                         "60810.pptx",     "customGeo.pptx",       "ae.ac.uaeu.faculty_nafaachbili_GeomLec1.pptx"};
  static const std::regex kSlide("/ppt/slides/slide[0-9]+\\.xml");
  std::vector<double> per_frame;
  // Each part kind alone, per part read: data, layout, quick style, colours.
  std::vector<double> per_kind[4];
  static const std::regex kKinds[4] = {std::regex("/ppt/diagrams/data[0-9]*\\.xml"),
                                       std::regex("/ppt/diagrams/layout[0-9]*\\.xml"),
                                       std::regex("/ppt/diagrams/quickStyle[0-9]*\\.xml"),
                                       std::regex("/ppt/diagrams/colors[0-9]*\\.xml")};
  double largest_layout_ms = 0;
  double digest_ms = 0;
  size_t largest_layout = 0;
  for (const char* deck : decks) {
    auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
    if (!package) {
      std::fprintf(stderr, "cannot read %s\n", deck);
      return 1;
    }
    for (const auto& [name, buffer] : package->parts) {
      if (name.starts_with("/ppt/diagrams/layout") && buffer->size() > largest_layout) {
        largest_layout = buffer->size();
        const std::string bytes = *buffer;
        largest_layout_ms = time_ms([&] { (void)smartart::read_smartart_layout(bytes); }, 51);
        if (auto d = smartart::read_smartart_layout(bytes); d && d->render_projection.root) {
          const auto& root = *d->render_projection.root;
          digest_ms = time_ms([&] {
            (void)smartart::instruction_tree_digest(root);
            (void)smartart::select_topology_family(d->family, root);
          }, 201);
        }
      }
      const std::string part = *buffer;
      for (int k = 0; k < 4; ++k) {
        if (!std::regex_match(name, kKinds[k])) continue;
        per_kind[k].push_back(time_ms([&] {
          switch (k) {
            case 0: (void)pml::read_diagram_data_model(part); break;
            case 1: (void)smartart::read_smartart_layout(part); break;
            case 2: (void)smartart::read_smartart_quick_style(part); break;
            default: (void)smartart::read_smartart_colors(part); break;
          }
        }, 11));
      }
      if (!std::regex_match(name, kSlide)) continue;
      auto slide = pml::parse_slide_part(pml::SharedBytes(buffer, 0, buffer->size()));
      if (!slide) continue;
      auto tree = pml::shared_shape_tree(slide->common);
      if (!tree) continue;
      const auto frames = smartart::collect_diagram_frames((*tree)->children);
      if (frames.empty()) continue;
      const double ms = time_ms([&] { (void)smartart::load_smartart_parts(*package, name, (*tree)->children); }, 21);
      for (size_t i = 0; i < frames.size(); ++i) per_frame.push_back(ms / double(frames.size()));
    }
  }
  std::printf("frames: %zu\n", per_frame.size());
  std::printf("median per frame (four parts): %.3f ms, slowest %.3f ms\n", median(per_frame),
              per_frame.empty() ? 0 : *std::max_element(per_frame.begin(), per_frame.end()));
  const char* kinds[4] = {"data", "layout", "quick style", "colours"};
  for (int k = 0; k < 4; ++k)
    std::printf("median %s part: %.3f ms (%zu parts)\n", kinds[k], median(per_kind[k]), per_kind[k].size());
  std::printf("largest layout definition (%zu bytes): %.3f ms\n", largest_layout, largest_layout_ms);
  std::printf("digest and profile walk of that definition: %.3f ms\n", digest_ms);
  return 0;
}
