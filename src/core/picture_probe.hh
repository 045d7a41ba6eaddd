// Whether a picture shows when drawn, settled by the raster painter itself,
// and whether a picture's compressed data inflated in full.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dml/paint.hh"

namespace quarn::core {

struct PictureProbe {
  std::span<const dml::Rgba> backgrounds;  // tried in order
  double width = 0;                        // the picture's pixels, used as points
  double height = 0;
  std::string_view data;
  std::string_view format;  // the media's file extension
  uint64_t media_key = 0;
};

// True as soon as drawing the picture over a rectangle of one background
// colour changes a pixel; false when no colour shows a difference, also
// when no page could be painted. Never fails.
[[nodiscard]] bool picture_is_visible(const PictureProbe& probe);

// True only for an inflation that succeeded with at least `expected` bytes.
[[nodiscard]] bool inflated_data_complete(const std::optional<std::string>& inflated, uint64_t expected);

}  // namespace quarn::core
