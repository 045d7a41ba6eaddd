// The presentation as raster images: the resolution and decoded-size checks
// of a request, pages of a rendered document painted as PNG, and the slide
// export to PNG, JPEG or TIFF.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "pdf/raster_export.hh"
#include "scene/display_list.hh"
#include "scene/page_notes.hh"
#include "text/font_database.hh"

namespace quarn::core {

inline constexpr double kMaxRasterDpi = 600;
inline constexpr uint64_t kRasterOutputBudget = 268435456;

// The shortest decimal that reads back as the value, never with an exponent
// ("0", "-0", "600.5", "NaN", "inf", "-inf").
[[nodiscard]] std::string raster_dpi_text(double dpi);

// The resolution, then the decoded size of the pages (width × height × 4
// summed) against the budget. No pages tests the resolution alone.
[[nodiscard]] Result<void> check_raster_request(std::span<const scene::SharedPage> pages, double dpi);

// The pages of the selection in its order; the indices are below the count.
[[nodiscard]] std::vector<scene::SharedPage> select_raster_pages(const scene::RenderDocument& document,
                                                                 std::span<const uint64_t> selection);

[[nodiscard]] PresentationError raster_error_to_core(const pdf::RasterExportError& error);

// One page as PNG on white, nothing when the index is beyond the pages
// (after the resolution test). What the painter leaves out goes to
// `notes`, when given (append_page_notes words it).
[[nodiscard]] Result<std::optional<std::string>> rasterize_export_page(
    const scene::RenderDocument& document, uint64_t index, double dpi, scene::PageNotes* notes = nullptr);

// Slide `index` of the document as it stands as PNG on white, drawing that
// slide alone; nothing when the index is beyond the slides (after the
// resolution test).
[[nodiscard]] Result<std::optional<std::string>> render_slide_png(const Presentation& presentation,
                                                                  const std::vector<text::FontInput>& fonts,
                                                                  uint64_t index, double dpi);

// Every page as PNG on white, in order.
[[nodiscard]] Result<std::vector<std::string>> rasterize_export_pages(
    const scene::RenderDocument& document, double dpi, scene::PageNotes* notes = nullptr);

struct RasterSlides {
  pdf::RasterExportOutput images;
};

// The selected slides of the document as it stands. The checks that need
// no rendering (resolution, selection, estimated size) come first.
[[nodiscard]] Result<pdf::RasterExportOutput> export_raster_slides(
    const Presentation& presentation, const std::vector<text::FontInput>& fonts,
    const std::vector<uint64_t>& selection, const pdf::RasterExportOptions& options);

}  // namespace quarn::core
