// The text layout report and the fit report over every corpus deck, the
// layout report set against the deck's render to display lists in the
// same run; then the fit report on generated decks of 10 and 500 slides
// (title and body placeholders on a master whose body has a:normAutofit).
// Build with -DQUARN_BENCH=ON in a Release tree; pass a repeat count and,
// optionally, a part of the deck names to keep.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/native/core/deck_fixture.hh"
#include "core/build.hh"
#include "core/deck_render.hh"
#include "core/fit_services.hh"
#include "core/open.hh"
#include "core/text_layout_report.hh"

namespace {

using quarn::core::Presentation;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class F>
double best_ms(int repeats, F&& work) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) return -1;
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

Presentation generated(int slides) {
  quarn::opc::OpcPackage package = quarn::core::testing::deck_package(slides);
  auto bytes = quarn::core::write_package_stored(package);
  return std::move(*quarn::core::open_presentation_bytes(*bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::filesystem::path> decks;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    // An optional second argument keeps only decks whose name contains it.
    if (argc > 2 && entry.path().filename().string().find(argv[2]) == std::string::npos) continue;
    if (entry.path().extension() == ".pptx") decks.push_back(entry.path());
  }
  std::sort(decks.begin(), decks.end());
  double worst_ratio = 0, worst_again = 0, total_again = 0;
  double total_render = 0, total_layout = 0, total_fit = 0;
  for (const auto& path : decks) {
    auto presentation = quarn::core::open_presentation_bytes(read_file(path));
    if (!presentation || presentation->slides->empty()) continue;
    const double render = best_ms(repeats, [&] {
      auto package = quarn::core::build_package(*presentation, true);
      return package && quarn::core::render_slides_document(*package, {}).has_value();
    });
    const double layout = best_ms(repeats, [&] {
      return quarn::core::deck_text_layout(*presentation, 1.0, std::vector<quarn::text::FontInput>{})
          .has_value();
    });
    // Every frame laid out again after the render, as without the render's lines.
    const double again = best_ms(repeats, [&] {
      return quarn::core::deck_text_layout(*presentation, 1.0, std::vector<quarn::text::FontInput>{}, false)
          .has_value();
    });
    const double fit = best_ms(repeats, [&] { return quarn::core::fit_report(*presentation, {}).has_value(); });
    if (render < 0 || layout < 0) continue;
    const double ratio = layout / render;
    worst_ratio = std::max(worst_ratio, ratio);
    worst_again = std::max(worst_again, again / render);
    total_again += again;
    total_render += render;
    total_layout += layout;
    if (fit >= 0) total_fit += fit;
    std::printf("%-48s render %9.2f ms  text_layout %9.2f ms (%.2fx, laid out again %.2fx)  fit_report %9.2f ms%s\n",
                path.filename().c_str(), render, layout, ratio, again / render, fit, fit < 0 ? " (fails)" : "");
  }
  std::printf("corpus: render %.1f ms, text_layout %.1f ms (%.2fx overall, worst deck %.2fx), fit_report %.1f ms\n",
              total_render, total_layout, total_layout / total_render, worst_ratio, total_fit);
  std::printf("laid out again: %.1f ms (%.2fx overall, worst deck %.2fx)\n", total_again,
              total_again / total_render, worst_again);
  double small = 0;
  for (const int slides : {10, 500}) {
    Presentation deck = generated(slides);
    const double ms = best_ms(repeats, [&] { return quarn::core::fit_report(deck, {}).has_value(); });
    std::printf("generated %3d slides: fit_report %9.2f ms\n", slides, ms);
    if (slides == 10) {
      small = ms;
    } else {
      std::printf("500 / 10 slides: %.1fx\n", ms / small);
    }
  }
  return 0;
}
