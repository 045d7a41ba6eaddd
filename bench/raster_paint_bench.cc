// Paints every slide of every corpus deck that opens at one resolution and
// encodes it as PNG, JPEG and TIFF, timing the painting and each encoding
// apart: the best thread CPU time of each over the repeats, in milliseconds
// per page (the PNG encoding also in wall time: it may use several threads).
// The deck render itself is done once, outside the timings.
// Build with -DQUARN_BENCH=ON in a Release tree; pass a repeat count, the
// dpi and, optionally, a deck-name filter ("" for all) and the number of
// threads the PNG encoding may use.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "opc/package_reader.hh"
#include "opc/parallel.hh"
#include "pdf/jpeg_codec.hh"
#include "pdf/png_writer.hh"
#include "pdf/raster_painter.hh"
#include "pdf/tiff_writer.hh"
#include "thread_cpu.hh"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using quarn::bench::thread_cpu_ms;

struct Times {
  double paint = 1e300, png = 1e300, png_wall = 1e300, jpeg = 1e300, tiff = 1e300;
  size_t png_bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double dpi = argc > 2 ? std::atof(argv[2]) : 150;
  const std::string filter = argc > 3 ? argv[3] : "";
  // Threads the PNG encoding may use: 0 for the machine's count.
  if (argc > 4) quarn::opc::set_worker_limit(unsigned(std::max(0, std::atoi(argv[4]))));
  std::vector<std::filesystem::path> decks;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    const auto ext = entry.path().extension();
    if ((ext == ".pptx" || ext == ".pptm") && entry.path().filename().string().find(filter) != std::string::npos) {
      decks.push_back(entry.path());
    }
  }
  std::sort(decks.begin(), decks.end());
  Times all{0, 0, 0, 0, 0, 0};
  size_t pages = 0;
  for (const auto& path : decks) {
    const std::string bytes = read_file(path);
    auto package = quarn::opc::read_package_from_bytes(bytes);
    if (!package) continue;
    auto document = quarn::core::render_slides_document(*package, {});
    if (!document || document->pages.empty()) continue;
    Times best;
    for (int r = 0; r < repeats; ++r) {
      Times t{0, 0, 0, 0, 0, 0};
      quarn::pdf::PagePainter painter(document->faces);
      quarn::pdf::TiffWriter tiff;
      for (const auto& page : document->pages) {
        double start = thread_cpu_ms();
        auto view = painter.paint(*page, dpi, false);
        t.paint += thread_cpu_ms() - start;
        if (!view) continue;
        start = thread_cpu_ms();
        const auto wall = std::chrono::steady_clock::now();
        auto png = quarn::pdf::encode_png(*view);
        t.png += thread_cpu_ms() - start;
        t.png_wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
        t.png_bytes += png ? png->size() : 0;
        start = thread_cpu_ms();
        std::vector<uint8_t> rgba(size_t(view->width) * 4);
        auto jpeg = quarn::pdf::encode_jpeg_rows(view->width, view->height, 90, [&](uint32_t y, uint8_t* rgb) {
          quarn::pdf::straight_rgba_row(*view, y, rgba.data());
          for (uint32_t x = 0; x < view->width; ++x) std::copy_n(rgba.data() + 4 * x, 3, rgb + 3 * x);
        });
        t.jpeg += thread_cpu_ms() - start;
        start = thread_cpu_ms();
        tiff.add(*view);
        t.tiff += thread_cpu_ms() - start;
      }
      const double start = thread_cpu_ms();
      auto file = std::move(tiff).finish();
      t.tiff += thread_cpu_ms() - start;
      best.paint = std::min(best.paint, t.paint);
      best.png = std::min(best.png, t.png);
      best.png_wall = std::min(best.png_wall, t.png_wall);
      best.jpeg = std::min(best.jpeg, t.jpeg);
      best.tiff = std::min(best.tiff, t.tiff);
      best.png_bytes = t.png_bytes;
    }
    const double n = double(document->pages.size());
    std::printf("%-48s %4zu pages  paint %7.2f  png %7.2f (wall %7.2f)  jpeg %7.2f  tiff %7.2f ms/page"
                "  png %8.0f bytes/page\n",
                path.filename().c_str(), document->pages.size(), best.paint / n, best.png / n, best.png_wall / n,
                best.jpeg / n, best.tiff / n, double(best.png_bytes) / n);
    all.paint += best.paint, all.png += best.png, all.png_wall += best.png_wall;
    all.jpeg += best.jpeg, all.tiff += best.tiff;
    all.png_bytes += best.png_bytes;
    pages += document->pages.size();
  }
  if (pages > 0) {
    const double n = double(pages);
    std::printf("all decks: %zu pages at %g dpi  paint %.2f  png %.2f (wall %.2f)  jpeg %.2f  tiff %.2f ms/page"
                " (thread cpu)  png %.0f bytes/page\n",
                pages, dpi, all.paint / n, all.png / n, all.png_wall / n, all.jpeg / n, all.tiff / n,
                double(all.png_bytes) / n);
  }
  return 0;
}
