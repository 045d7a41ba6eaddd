#include "pdf/raster_export.hh"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "opc/parallel.hh"
#include "pdf/jpeg_codec.hh"
#include "pdf/png_writer.hh"
#include "pdf/raster_painter.hh"
#include "pdf/tiff_writer.hh"

namespace quarn::pdf {

std::string RasterExportError::message() const {
  switch (kind) {
    case RasterExportErrorKind::InvalidDpi: return "raster DPI must be finite and positive";
    case RasterExportErrorKind::EmptySelection: return "at least one raster page is required";
    case RasterExportErrorKind::PageOutOfRange:
      return "raster page index " + std::to_string(index) + " is out of range for " +
             std::to_string(count) + " pages";
    case RasterExportErrorKind::DuplicatePage:
      return "raster page index " + std::to_string(index) + " was selected more than once";
    case RasterExportErrorKind::InvalidJpegQuality:
      return "JPEG quality " + std::to_string(index) + " is outside 1 through 100";
    case RasterExportErrorKind::InvalidDimensions:
      return "raster dimensions are invalid for the requested format";
    case RasterExportErrorKind::EncodingFailed: return format + " raster encoding failed";
  }
  return {};
}

namespace {

// Each painter holds a page of pixels: a few threads keep the cores busy
// without holding many pages at once.
constexpr size_t kMaxPageWorkers = 4;

std::unexpected<RasterExportError> fail(RasterExportErrorKind kind, uint64_t index = 0, uint64_t count = 0,
                                        std::string format = {}) {
  return std::unexpected(RasterExportError{kind, index, count, std::move(format)});
}

// Where a page's notes go: nowhere without a list.
scene::PageNoteSink page_sink(scene::PageNotes* notes, uint64_t page) {
  return notes != nullptr ? scene::PageNoteSink(*notes, page) : scene::PageNoteSink();
}

}  // namespace

std::expected<RasterExportOutput, RasterExportError> export_raster_pages(
    const scene::RenderDocument& document, const std::vector<uint64_t>& selection,
    const RasterExportOptions& options, scene::PageNotes* notes) {
  using K = RasterExportErrorKind;
  if (!std::isfinite(options.dpi) || !(options.dpi > 0)) return fail(K::InvalidDpi);
  if (selection.empty()) return fail(K::EmptySelection);
  std::unordered_set<uint64_t> seen;
  for (uint64_t index : selection) {
    if (index >= document.pages.size()) {
      return fail(K::PageOutOfRange, index, document.pages.size());
    }
    if (!seen.insert(index).second) return fail(K::DuplicatePage, index);
  }
  if (options.format == RasterFormat::Jpeg && (options.option < 1 || options.option > 100)) {
    return fail(K::InvalidJpegQuality, options.option);
  }
  const bool transparent = options.format == RasterFormat::Png && options.option != 0;
  std::vector<std::string> images;
  TiffWriter tiff;
  // Every page's pictures are planned first, so that a picture drawn at
  // several sizes is decoded once, at the largest.
  auto pictures = std::make_shared<PictureStore>();
  for (uint64_t index : selection) pictures->plan(*document.pages[index], options.dpi);
  PagePainter painter(document.faces, pictures);
  // Each page is encoded from the painter's pixels before the next one is
  // painted over them.
  for (uint64_t index : selection) {
    const scene::RenderedPage& page = *document.pages[index];
    auto view = painter.paint(page, options.dpi, transparent, page_sink(notes, index));
    if (!view) return fail(K::InvalidDimensions);
    switch (options.format) {
      case RasterFormat::Png: {
        auto png = encode_png(*view);
        if (!png) return fail(K::EncodingFailed, 0, 0, "PNG");
        images.push_back(std::move(*png));
        break;
      }
      case RasterFormat::Jpeg: {
        if (view->width > 65535 || view->height > 65535) return fail(K::InvalidDimensions);
        std::vector<uint8_t> rgba(size_t(view->width) * 4);
        auto jpeg = encode_jpeg_rows(view->width, view->height, options.option, [&](uint32_t y, uint8_t* rgb) {
          straight_rgba_row(*view, y, rgba.data());
          for (uint32_t x = 0; x < view->width; ++x) {
            rgb[3 * x] = rgba[4 * x], rgb[3 * x + 1] = rgba[4 * x + 1], rgb[3 * x + 2] = rgba[4 * x + 2];
          }
        });
        if (!jpeg) return fail(K::EncodingFailed, 0, 0, "JPEG");
        images.push_back(std::move(*jpeg));
        break;
      }
      case RasterFormat::Tiff:
        // A file grown too large is reported once every page has painted,
        // as a page without a pixel size is reported first.
        (void)tiff.add(*view);
        break;
    }
  }
  if (options.format == RasterFormat::Tiff) {
    auto file = std::move(tiff).finish();
    if (!file) return fail(K::EncodingFailed, 0, 0, "TIFF");
    return RasterExportOutput{std::move(*file)};
  }
  return RasterExportOutput{std::move(images)};
}

std::optional<std::string> rasterize_page_png(const scene::RenderDocument& document, uint64_t page,
                                              double dpi, scene::PageNotes* notes) {
  if (page >= document.pages.size()) return std::nullopt;
  PagePainter painter(document.faces);
  auto view = painter.paint(*document.pages[page], dpi, false, page_sink(notes, page));
  if (!view) return std::nullopt;
  return encode_png(*view);
}

std::expected<std::vector<std::string>, uint64_t> rasterize_pages_png(const scene::RenderDocument& document,
                                                                      double dpi, scene::PageNotes* notes) {
  // Pages are painted and encoded side by side, each thread with its own
  // painter (faces and outlines are not shared between threads) and each
  // page's encoding on its thread; a page comes out the same whichever
  // thread made it. The painters share the decoded pictures, planned for
  // every page first: a picture is decoded once, at the largest size any
  // page draws it at.
  const size_t count = document.pages.size();
  const unsigned workers = unsigned(std::min<size_t>({opc::worker_count(), count, kMaxPageWorkers}));
  auto pictures = std::make_shared<PictureStore>();
  for (const scene::SharedPage& page : document.pages) pictures->plan(*page, dpi);
  std::vector<std::unique_ptr<PagePainter>> painters(std::max(workers, 1u));
  std::vector<std::optional<std::string>> images(count);
  std::vector<scene::PageNotes> page_notes(notes != nullptr ? count : 0);
  opc::run_indexed_by_worker(count, workers, [&](size_t i, unsigned worker) {
    if (!painters[worker]) {
      painters[worker] = std::make_unique<PagePainter>(document.faces, pictures);
    }
    auto view = painters[worker]->paint(*document.pages[i], dpi, false,
                                        page_sink(notes != nullptr ? &page_notes[i] : nullptr, i));
    if (view) images[i] = encode_png(*view, workers > 1 ? 1 : 0);
  });
  std::vector<std::string> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    if (!images[i]) return std::unexpected(i);
    out.push_back(std::move(*images[i]));
  }
  for (scene::PageNotes& page : page_notes) {
    for (scene::PageNote& note : page) notes->push_back(std::move(note));
  }
  return out;
}

}  // namespace quarn::pdf
