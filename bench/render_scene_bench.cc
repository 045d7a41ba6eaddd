// Renders every corpus deck that opens, slides only, on one thread, and
// prints milliseconds per slide for each deck and over all of them: the
// best wall time and the best CPU time of the thread (which a machine
// shared with other work disturbs far less). Two roads: the package read
// from the file (`render_slides_document`), and an opened presentation
// (`render_deck_document`, which takes the models the open read; each
// repeat opens the deck afresh outside the timing, so every timed render is
// its record's first). A third argument, "package" or "presentation",
// times that road alone (for profiling).
// Build with -DQUARN_BENCH=ON in a Release tree; pass a repeat count and,
// to profile a few decks, a text their file names must contain.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/open.hh"
#include "opc/package_reader.hh"
#include "scene/deck_pages.hh"
#include "thread_cpu.hh"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using quarn::bench::thread_cpu_ms;

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string road = argc > 3 ? argv[3] : "";
  const bool package_road = road != "presentation";
  const bool presentation_road = road != "package";
  std::vector<std::filesystem::path> decks;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    if (entry.path().extension() != ".pptx") continue;
    if (entry.path().filename().string().find(only) == std::string::npos) continue;
    decks.push_back(entry.path());
  }
  std::sort(decks.begin(), decks.end());
  double total_ms = 0;
  double total_cpu_ms = 0;
  double total_open_ms = 0;
  double total_open_cpu_ms = 0;
  size_t total_slides = 0;
  size_t open_slides = 0;
  for (const auto& path : decks) {
    const std::string bytes = read_file(path);
    auto package = quarn::opc::read_package_from_bytes(bytes);
    if (!package) continue;
    auto deck = quarn::scene::DeckPages::open(*package);
    if (!deck || deck->slide_count() == 0) continue;
    double best = 1e300;
    double best_cpu = 1e300;
    for (int r = 0; r < repeats && package_road; ++r) {
      const double cpu_start = thread_cpu_ms();
      const auto start = std::chrono::steady_clock::now();
      auto document = quarn::core::render_slides_document(*package, {});
      const auto end = std::chrono::steady_clock::now();
      best_cpu = std::min(best_cpu, thread_cpu_ms() - cpu_start);
      if (!document) {
        std::printf("%s: %s\n", path.filename().c_str(), document.error().message().c_str());
        break;
      }
      best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (best == 1e300 && package_road) continue;
    double best_open = 1e300;
    double best_open_cpu = 1e300;
    for (int r = 0; r < repeats && presentation_road; ++r) {
      auto presentation = quarn::core::open_presentation_bytes(bytes);
      if (!presentation) break;
      const double cpu_start = thread_cpu_ms();
      const auto start = std::chrono::steady_clock::now();
      auto document = quarn::core::render_deck_document(*presentation, {});
      const auto end = std::chrono::steady_clock::now();
      const double cpu = thread_cpu_ms() - cpu_start;
      if (!document) {
        std::printf("%s (presentation): %s\n", path.filename().c_str(), document.error().message().c_str());
        best_open = 1e300;
        break;
      }
      best_open_cpu = std::min(best_open_cpu, cpu);
      best_open = std::min(best_open, std::chrono::duration<double, std::milli>(end - start).count());
    }
    const size_t slides = deck->slide_count();
    std::printf("%-48s %4zu slides", path.filename().c_str(), slides);
    if (best < 1e300) std::printf(" %8.3f ms/slide (cpu %8.3f)", best / double(slides), best_cpu / double(slides));
    if (best_open < 1e300) {
      std::printf("  presentation %8.3f (cpu %8.3f)", best_open / double(slides), best_open_cpu / double(slides));
      total_open_ms += best_open;
      total_open_cpu_ms += best_open_cpu;
      open_slides += slides;
    }
    std::printf("\n");
    if (best == 1e300) continue;
    total_ms += best;
    total_cpu_ms += best_cpu;
    total_slides += slides;
  }
  if (total_slides > 0) {
    std::printf("all decks: %zu slides, %.3f ms/slide (cpu %.3f)\n", total_slides,
                total_ms / double(total_slides), total_cpu_ms / double(total_slides));
  }
  if (open_slides > 0) {
    std::printf("all decks, opened presentations: %zu slides, %.3f ms/slide (cpu %.3f)\n", open_slides,
                total_open_ms / double(open_slides), total_open_cpu_ms / double(open_slides));
  }
  return 0;
}
