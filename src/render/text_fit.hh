// A shape's text placed in its frame (turned for vertical text), and the
// fit questions asked of it: the room the text needs, whether it fits,
// and how it behaves under one of the admitted autofit settings.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/error.hh"
#include "render/text_layout.hh"

namespace quarn::render {

// A shape's text rectangle in its own coordinates: the geometry's text
// rectangle when it has one, else the shape's size at the origin.
using TextRect = FrameRect;

struct PlacedTextFrame {
  bool rotated = false;
  scene::ItemTransform transform;  // the turn about the frame centre, when rotated
  FrameRect frame;
  LaidOutText layout;
};

[[nodiscard]] RenderResult<PlacedTextFrame> layout_shape_text(
    const TextRect& text_rect, const TextFrameInput& input, text::FontDatabase& fonts,
    uint64_t slide_number, const std::vector<uint8_t>* directions, double width_factor);

struct FitTrial {
  FrameRect usable;
  double physical_height = 0;
  double line_advance_height = 0;
  double font_scale = 1;
  bool width_fits = true;
  bool fits = true;
  bool operator==(const FitTrial&) const = default;
};

// The (fontScale, lnSpcReduction) pairs the autofit choice tries, in
// order, in thousandths of a percent.
inline constexpr std::array<std::pair<uint32_t, int32_t>, 14> kAutofitPairs{{
    {100000, 0}, {100000, 10000}, {92500, 0}, {92500, 10000}, {92500, 20000},
    {85000, 20000}, {77500, 20000}, {70000, 20000}, {62500, 20000}, {55000, 20000},
    {47500, 20000}, {40000, 20000}, {32500, 20000}, {25000, 20000},
}};

struct PhysicalExtent {
  double extent = 0;
  bool fits = true;
};
[[nodiscard]] text::TextResult<PhysicalExtent> measure_physical_extent(
    const LaidOutText& layout, text::FontDatabase& fonts, const TextFrameInput& input,
    double top, double limit);

[[nodiscard]] RenderResult<FitTrial> measure_text_fit(const TextRect& text_rect,
                                                      const TextFrameInput& input,
                                                      text::FontDatabase& fonts,
                                                      uint64_t slide_number,
                                                      const std::vector<uint8_t>* directions);

struct AutofitTrials {
  FitTrial quantized_trial;
  FitTrial persisted_trial;
};
[[nodiscard]] RenderResult<AutofitTrials> autofit_text(const TextRect& text_rect,
                                                       const TextFrameInput& input,
                                                       text::FontDatabase& fonts,
                                                       uint64_t slide_number,
                                                       const std::vector<uint8_t>* directions,
                                                       uint32_t font_scale,
                                                       int32_t line_reduction);

[[nodiscard]] RenderResult<bool> text_fits_shape(const TextRect& text_rect,
                                                 const TextFrameInput& input,
                                                 text::FontDatabase& fonts, uint64_t slide_number,
                                                 const std::vector<uint8_t>* directions);

}  // namespace quarn::render
