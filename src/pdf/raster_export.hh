// The raster back-end's entry: selected pages of a rendered document
// painted and encoded as PNG, JPEG or one multi-page TIFF.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "scene/display_list.hh"
#include "scene/page_notes.hh"

namespace quarn::pdf {

enum class RasterFormat : uint8_t { Png, Jpeg, Tiff };

struct RasterExportOptions {
  double dpi = 150;
  RasterFormat format = RasterFormat::Png;
  // The JPEG quality (1 to 100) for JPEG, the transparency flag (0 or 1)
  // for PNG and TIFF.
  uint8_t option = 0;
};

enum class RasterExportErrorKind : uint8_t {
  InvalidDpi,
  EmptySelection,
  PageOutOfRange,
  DuplicatePage,
  InvalidJpegQuality,
  InvalidDimensions,
  EncodingFailed,
};

struct RasterExportError {
  RasterExportErrorKind kind;
  uint64_t index = 0;
  uint64_t count = 0;
  std::string format;  // "PNG", "JPEG" or "TIFF" for EncodingFailed

  [[nodiscard]] std::string message() const;
};

// One image per selected page (PNG, JPEG), or the TIFF file.
using RasterExportOutput = std::variant<std::vector<std::string>, std::string>;

// All or nothing: an error returns no image. Each of these notes what the
// pages they paint leave out in `notes`, when given, by page index.
[[nodiscard]] std::expected<RasterExportOutput, RasterExportError> export_raster_pages(
    const scene::RenderDocument& document, const std::vector<uint64_t>& selection,
    const RasterExportOptions& options, scene::PageNotes* notes = nullptr);

// One page as PNG on white; nothing for an index beyond the pages, a page
// without a pixel size, or a failed encoding. The dpi is finite and positive.
[[nodiscard]] std::optional<std::string> rasterize_page_png(const scene::RenderDocument& document,
                                                            uint64_t page, double dpi,
                                                            scene::PageNotes* notes = nullptr);

// Every page as PNG on white, painted on a few threads that share the
// decoded pictures (each decoded once); the index of the first page that
// fails otherwise. The notes come
// in page order, whichever thread painted a page.
[[nodiscard]] std::expected<std::vector<std::string>, uint64_t> rasterize_pages_png(
    const scene::RenderDocument& document, double dpi, scene::PageNotes* notes = nullptr);

}  // namespace quarn::pdf
