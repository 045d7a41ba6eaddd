// A shape's text placed in its frame (turned for vertical text), and the
// fit questions asked of it: the room the text needs, whether it fits,
// and how it behaves under one of the admitted autofit settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// The trials of one context's text, remembered. The fit services measure
// one text many times: under each pair of the ladder (whose persisted
// trials share the text as stored, and whose quantized ones are that text
// too when its sizes are whole points), for its font notes and as it
// stands. A trial is taken again from memory only when nothing it reads
// can have changed: the same sizes, the same autofit as the layout reads
// it, the font database at the revision the first measurement found and
// left, and no font trace open then or now (its lasting effect on the
// trace is then replayed from its recording). The context's rectangle,
// input and directions must outlive the object and stay unchanged.
class ContextTrials {
 public:
  ContextTrials(const TextRect& text_rect, const TextFrameInput& input, uint64_t slide_number,
                const std::vector<uint8_t>* directions);

  // `measure_text_fit` of the input under `autofit` in place of its own.
  [[nodiscard]] RenderResult<FitTrial> measure(text::FontDatabase& fonts, const AutofitPolicy& autofit);
  // `autofit_text` of the input.
  [[nodiscard]] RenderResult<AutofitTrials> autofit(text::FontDatabase& fonts, uint32_t font_scale,
                                                    int32_t line_reduction);
  // How many times the trials shaped a text: each trial not taken from
  // memory lays its text out, but shapes it only when no earlier trial
  // shaped the same text in the same database state.
  [[nodiscard]] uint64_t shaped_bodies() const { return shaped_bodies_; }

 private:
  // Trials kept per context: the ladder's 28 and a few more.
  static constexpr size_t kRememberedTrials = 64;
  struct Entry {
    uint32_t sizes = 0;  // 0 as stored, else the font scale they were quantized by
    std::array<uint64_t, 3> autofit{};
    text::DatabaseRevision revision;
    text::TraceRecording recording;
    FitTrial trial;
  };
  struct Quantized {
    uint32_t font_scale = 0;
    std::optional<TextFrameInput> input;  // absent when every size was already whole
  };
  // The shaped paragraphs of one of the inputs (`sizes` as in Entry).
  struct Shaping {
    uint32_t sizes = 0;
    text::DatabaseRevision revision;
    text::TraceRecording recording;
    ShapedBody body;
  };
  [[nodiscard]] RenderResult<FitTrial> trial(text::FontDatabase& fonts, uint32_t sizes,
                                             const TextFrameInput& input, const AutofitPolicy& autofit);
  // The input shaped, taken again while nothing the shaping reads can have
  // changed (the rule of the trials); `trial_recording` is the recording of
  // the trial it serves, which receives what the shaping did.
  [[nodiscard]] text::TextResult<const ShapedBody*> shaped(text::FontDatabase& fonts, uint32_t sizes,
                                                           const TextFrameInput& input,
                                                           text::TraceRecording& trial_recording);

  TextRect rect_;
  const TextFrameInput* input_;
  uint64_t slide_number_;
  const std::vector<uint8_t>* directions_;
  std::vector<Quantized> quantized_;
  std::vector<Entry> entries_;
  // The text as stored and the last quantized copy, shaped.
  std::vector<Shaping> shapings_;
  std::optional<ShapedBody> scratch_;  // a shaping that could not be kept
  uint64_t shaped_bodies_ = 0;
};

[[nodiscard]] RenderResult<bool> text_fits_shape(const TextRect& text_rect,
                                                 const TextFrameInput& input,
                                                 text::FontDatabase& fonts, uint64_t slide_number,
                                                 const std::vector<uint8_t>* directions);

}  // namespace quarn::render
