// What naming the pictures a render leaves out costs beside the render and
// the PDF it serves: for every corpus deck that opens, the slides' document
// is built (render_deck), the pictures of its pages are judged
// (append_picture_diagnostics) and the PDF is written (export_pdf), each
// timed apart as the best thread CPU time over the repeats. Decks whose
// pages hold pictures are listed; the totals cover every deck.
// Build with -DQUARN_BENCH=ON in a Release tree; pass a repeat count.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/picture_diagnostics.hh"
#include "opc/package_reader.hh"
#include "pdf/writer.hh"
#include "thread_cpu.hh"

namespace {

std::string picture_bench_read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t picture_items(const std::vector<quarn::scene::DisplayItem>& items) {
  size_t count = 0;
  std::vector<const std::vector<quarn::scene::DisplayItem>*> pending{&items};
  while (!pending.empty()) {
    const auto* list = pending.back();
    pending.pop_back();
    for (const auto& item : *list) {
      if (std::holds_alternative<quarn::scene::ImageItem>(item)) ++count;
      if (const auto* group = std::get_if<quarn::scene::GroupItem>(&item)) pending.push_back(&group->children);
      if (const auto* listed = std::get_if<quarn::scene::ItemList>(&item)) pending.push_back(&listed->children);
    }
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  using quarn::bench::thread_cpu_ms;
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::filesystem::path> decks;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    const auto ext = entry.path().extension();
    if (ext == ".pptx" || ext == ".pptm") decks.push_back(entry.path());
  }
  std::sort(decks.begin(), decks.end());
  double all_render = 0, all_check = 0, all_pdf = 0;
  size_t pages = 0, pictures = 0;
  for (const auto& path : decks) {
    const std::string bytes = picture_bench_read_file(path);
    auto package = quarn::opc::read_package_from_bytes(bytes);
    if (!package) continue;
    double render = 1e300, check = 1e300, pdf = 1e300;
    std::optional<quarn::scene::RenderDocument> kept;
    for (int r = 0; r < repeats; ++r) {
      double start = thread_cpu_ms();
      auto deck = quarn::core::render_deck(*package, {});
      render = std::min(render, thread_cpu_ms() - start);
      if (!deck) break;
      start = thread_cpu_ms();
      quarn::core::append_picture_diagnostics(*package, deck->document,
                                              [](size_t i) { return "slide " + std::to_string(i + 1); });
      check = std::min(check, thread_cpu_ms() - start);
      start = thread_cpu_ms();
      auto written = quarn::pdf::export_pdf(deck->document, quarn::pdf::PdfConformance::Plain);
      pdf = std::min(pdf, thread_cpu_ms() - start);
      if (!written) break;
      kept = std::move(deck->document);
    }
    if (!kept || kept->pages.empty()) continue;
    size_t held = 0;
    for (const auto& page : kept->pages) held += picture_items(page->items);
    if (held > 0) {
      std::printf("%-48s %4zu pages %5zu pictures  render %8.2f  check %6.3f  pdf %8.2f ms\n",
                  path.filename().c_str(), kept->pages.size(), held, render, check, pdf);
    }
    all_render += render, all_check += check, all_pdf += pdf;
    pages += kept->pages.size();
    pictures += held;
  }
  if (pages > 0) {
    const double n = double(pages);
    std::printf("all decks: %zu pages, %zu picture items  render %.3f  check %.4f  pdf %.3f ms/page"
                " (thread cpu); the check is %.2f%% of render and PDF together\n",
                pages, pictures, all_render / n, all_check / n, all_pdf / n,
                100 * all_check / (all_render + all_pdf));
  }
  return 0;
}
