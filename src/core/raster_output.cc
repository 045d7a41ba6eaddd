/*
 * Checks the size of raster requests and then has pages painted as images. One route takes pages
 * of a document that is already rendered; the other starts from a presentation, builds a package
 * for the wanted slides, renders it and goes on from there. On that second route a slide's index
 * in the deck and its page position in the rendered document differ, and the code translates
 * between them. The actual page sizes are checked before painting starts, so an oversized request
 * fails with a message instead of a large allocation.
 */
#include "core/raster_output.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "core/build.hh"
#include "core/deck_render.hh"
#include "pdf/limits.hh"
#include "pdf/raster_painter.hh"

namespace quarn::core {

namespace {

PresentationError raster_output_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

std::string budget_message() {
  return "raster export exceeds the " + std::to_string(kRasterOutputBudget) + " byte decoded-output limit";
}

}  // namespace

std::string raster_dpi_text(double dpi) {
  if (std::isnan(dpi)) return "NaN";
  if (std::isinf(dpi)) return dpi < 0 ? "-inf" : "inf";
  // The longest fixed texts belong to values near the ends of the double range and stay under 350
  // characters, so they fit; the fallback below is only a guard.
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, dpi, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(dpi);
  return std::string(buffer, end);
}

Result<void> check_raster_request(std::span<const scene::SharedPage> pages, double dpi) {
  // NaN and the infinities fail the first test, zero and negative values the second; exactly
  // kMaxRasterDpi passes.
  if (!std::isfinite(dpi) || !(dpi > 0) || dpi > kMaxRasterDpi) {
    return std::unexpected(raster_output_render_failure("raster DPI must be finite and in 0..=" +
                                          raster_dpi_text(kMaxRasterDpi) + ", found " +
                                          raster_dpi_text(dpi)));
  }
  uint64_t total = 0;
  for (const scene::SharedPage& page : pages) {
    // Page sizes are in points, 72 to the inch, and a partial pixel is rounded up to a whole one.
    // A 960 x 540 page at 96 dpi is 1280 x 720 pixels, or 3686400 bytes, so 72 such pages fit the
    // budget and the 73rd is refused.
    const double w = std::ceil(page->width * dpi / 72.0), h = std::ceil(page->height * dpi / 72.0);
    // The limit on the product is 2^62, so the conversions below are in range and multiplying by 4
    // cannot overflow 64 bits.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w * h >= 4611686018427387904.0) {
      return std::unexpected(raster_output_render_failure(budget_message()));
    }
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    // Compares with what is left of the budget instead of adding first, so the sum cannot wrap;
    // the min keeps the subtraction from going below zero.
    if (bytes > kRasterOutputBudget - std::min(total, kRasterOutputBudget)) {
      return std::unexpected(raster_output_render_failure(budget_message()));
    }
    // A long, narrow page can fit the budget and still be too long a side
    // for the painter; said here, with the way out, not as a failed page.
    if (w > double(pdf::kMaxRasterSide) || h > double(pdf::kMaxRasterSide)) {
      return std::unexpected(raster_output_render_failure(
          "a page of " + std::to_string(uint64_t(w)) + " x " + std::to_string(uint64_t(h)) + " pixels at " +
          raster_dpi_text(dpi) + " dpi exceeds the " + std::to_string(pdf::kMaxRasterSide) +
          "-pixel side limit; render it at a lower dpi"));
    }
    total += bytes;
  }
  return {};
}

std::vector<scene::SharedPage> select_raster_pages(const scene::RenderDocument& document,
                                                   std::span<const uint64_t> selection) {
  std::vector<scene::SharedPage> out;
  out.reserve(selection.size());
  // The index is not checked here; one past the last page would read out of bounds, so callers
  // must have tested the selection.
  for (uint64_t index : selection) out.push_back(document.pages[index]);
  return out;
}

PresentationError raster_error_to_core(const pdf::RasterExportError& error) {
  // Only the message survives the conversion; the kind of export error can no longer be told apart
  // by the caller.
  return raster_output_render_failure(error.message());
}

namespace {

// Page `at` of the document as PNG, named in a failure as page `index` + 1.
Result<std::optional<std::string>> rasterize_page_as(const scene::RenderDocument& document, size_t at,
                                                     uint64_t index, double dpi, scene::PageNotes* notes = nullptr) {
  const scene::SharedPage page[] = {document.pages[at]};
  if (auto checked = check_raster_request(page, dpi); !checked) return std::unexpected(checked.error());
  auto png = pdf::rasterize_page_png(document, at, dpi, notes);
  if (!png) return std::unexpected(raster_output_render_failure("could not rasterize export page " + std::to_string(index + 1)));
  return std::optional<std::string>(std::move(*png));
}

}  // namespace

Result<std::optional<std::string>> rasterize_export_page(const scene::RenderDocument& document,
                                                         uint64_t index, double dpi, scene::PageNotes* notes) {
  if (index >= document.pages.size()) {
    // An empty page list skips the size loop, so a bad resolution is still reported as an error
    // and not hidden behind an empty result.
    if (auto checked = check_raster_request({}, dpi); !checked) return std::unexpected(checked.error());
    return std::optional<std::string>{};
  }
  return rasterize_page_as(document, index, index, dpi, notes);
}

Result<std::optional<std::string>> render_slide_png(const Presentation& presentation,
                                                    const std::vector<text::FontInput>& fonts, uint64_t index,
                                                    double dpi) {
  if (index >= presentation.slides.size()) {
    if (auto checked = check_raster_request({}, dpi); !checked) return std::unexpected(checked.error());
    return std::optional<std::string>{};
  }
  const std::vector<uint64_t> only{index};
  auto package = build_package_for_slides(presentation, only);
  if (!package) return std::unexpected(std::move(package.error()));
  auto document = render_selected_slides(*package, fonts, only, read_parts_of(presentation, *package));
  if (!document) return std::unexpected(std::move(document.error()));
  // The rendered document holds one page, so the position is 0 whatever the slide. The deck index
  // goes along for the message: a failure on index 4 names page 5.
  return rasterize_page_as(*document, 0, index, dpi);
}

Result<std::vector<std::string>> rasterize_export_pages(const scene::RenderDocument& document, double dpi,
                                                        scene::PageNotes* notes) {
  // The budget covers all pages together, so a document can be refused here although each of its
  // pages would pass alone.
  if (auto checked = check_raster_request(document.pages, dpi); !checked) {
    return std::unexpected(checked.error());
  }
  auto pngs = pdf::rasterize_pages_png(document, dpi, notes);
  if (!pngs) {
    // The painter's error value is the zero-based index of the page that failed.
    return std::unexpected(raster_output_render_failure("could not rasterize export page " + std::to_string(pngs.error() + 1)));
  }
  return std::move(*pngs);
}

Result<pdf::RasterExportOutput> export_raster_slides(const Presentation& presentation,
                                                     const std::vector<text::FontInput>& fonts,
                                                     const std::vector<uint64_t>& selection,
                                                     const pdf::RasterExportOptions& options) {
  if (auto checked = check_raster_request({}, options.dpi); !checked) return std::unexpected(checked.error());
  if (selection.empty()) return std::unexpected(raster_output_render_failure("raster slide selection is empty"));
  const uint64_t count = presentation.slides.size();
  std::unordered_set<uint64_t> seen;
  for (uint64_t index : selection) {
    if (index >= count) {
      return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{index, count}));
    }
    // Besides refusing repeats, this guarantees distinct indices, which the mapping to places
    // below relies on.
    if (!seen.insert(index).second) {
      return std::unexpected(raster_output_render_failure("raster slide selection contains duplicate indices"));
    }
  }
  // An estimate from the slide size before anything is rendered.
  int64_t cx = 12192000, cy = 6858000;
  // A presentation without a slide size keeps the defaults set above.
  if (const auto& size = presentation.presentation_part.get().slide_size) {
    cx = size->cx;
    cy = size->cy;
  }
  // Slide sizes count 914400 units to the inch, so the default size at 96 dpi comes to about 1280
  // x 720 pixels.
  const double factor = options.dpi / 914400.0;
  const double w = std::ceil(double(cx) * factor), h = std::ceil(double(cy) * factor);
  const double estimate = w * h * 4 * double(selection.size());
  // The negated comparisons also refuse NaN. The sides are tested separately because two negative
  // ones would give a positive product.
  if (cx < 1 || cy < 1 || !(w * h < 4611686018427387904.0) || !(estimate <= double(kRasterOutputBudget))) {
    return std::unexpected(raster_output_render_failure("raster selection exceeds the decoded-output limit"));
  }
  // Only the selected slides are drawn, in deck order; the selection is
  // then their places among the drawn pages.
  std::vector<uint64_t> drawn(selection);
  std::sort(drawn.begin(), drawn.end());
  std::vector<uint64_t> places;
  places.reserve(selection.size());
  // Sorted and distinct, `drawn` gives each index exactly one place: the selection 7, 2, 5 is
  // drawn as 2, 5, 7 and its places are 2, 0, 1. Exporting by these places brings back the order
  // the caller asked for.
  for (uint64_t index : selection)
    places.push_back(uint64_t(std::lower_bound(drawn.begin(), drawn.end(), index) - drawn.begin()));
  auto package = build_package_for_slides(presentation, drawn);
  if (!package) return std::unexpected(std::move(package.error()));
  auto document = render_selected_slides(*package, fonts, drawn, read_parts_of(presentation, *package));
  if (!document) return std::unexpected(std::move(document.error()));
  const auto pages = select_raster_pages(*document, places);
  // The earlier estimate used the presentation's slide size; this repeats the test on the pages as
  // rendered, and adds the limit on a single side.
  if (auto checked = check_raster_request(pages, options.dpi); !checked) {
    return std::unexpected(checked.error());
  }
  auto output = pdf::export_raster_pages(*document, places, options);
  if (!output) return std::unexpected(raster_error_to_core(output.error()));
  return std::move(*output);
}

}  // namespace quarn::core
