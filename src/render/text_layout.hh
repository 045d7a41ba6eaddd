// Laying out one text body in a frame: paragraphs shaped once, broken into
// lines, aligned and justified, put into visual order, turned into display
// items at their baselines, and moved by the vertical anchor; the shrink
// search of shrink-on-overflow bodies repeats only the line layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/paragraph_shaping.hh"
#include "render/text_input.hh"
#include "scene/display_list.hh"
#include "text/font_database.hh"

namespace quarn::render {

struct FrameRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FrameRect&) const = default;
};

struct TextLine {
  std::string text;  // logical order
  uint64_t paragraph = 0;
  double x = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double baseline = 0;
  double max_font_size = 0;
  // Set tighter than single spacing: its baseline is placed by its height,
  // which then holds its text, rather than by its largest size.
  bool tight = false;
};

struct LaidOutText {
  std::vector<scene::DisplayItem> items;
  std::vector<TextLine> lines;
  std::vector<std::pair<uint64_t, uint64_t>> line_items;  // per line, into items
  std::vector<std::string> diagnostics;
  double max_line_width = 0;
  double text_height = 0;
  double font_scale = 1;
  bool width_fits = true;
};

// A single line is 1.2 times its font size.
inline constexpr double kLineHeightFactor = 1.2;
// A line keeps this share of its largest size below the baseline, whatever
// its faces' descents; one tighter than single spacing keeps the other
// share of its height above the baseline.
inline constexpr double kLineDescentShare = 0.2;
inline constexpr double kTightLineAscentShare = 0.8;
// Space before or after a paragraph whose text is `scaled_size` points; a
// percentage is one of the text's size, not of a line's height as in line
// spacing.
[[nodiscard]] double spacing_amount(const SpacingValue& spacing, double scaled_size);
// Fit comparisons allow this much.
inline constexpr double kFitTolerance = 0.01;
// Shrink on overflow tries 1 − 0.025·k for k up to 30 (down to 0.25).
inline constexpr double kShrinkStep = 0.025;
inline constexpr int kShrinkSteps = 30;

[[nodiscard]] text::TextResult<LaidOutText> layout_text_lines(
    const FrameRect& frame, const TextFrameInput& input,
    const std::vector<ParagraphShaping>& paragraphs, const text::FontDatabase& fonts,
    double font_scale, std::optional<double> line_reduction);
// The same, taking the shaped paragraphs' glyphs instead of copying them.
[[nodiscard]] text::TextResult<LaidOutText> layout_text_lines(
    const FrameRect& frame, const TextFrameInput& input,
    std::vector<ParagraphShaping>&& paragraphs, const text::FontDatabase& fonts,
    double font_scale, std::optional<double> line_reduction);

// Highlight, glyphs, underline, strike-through and link area of one piece
// starting at x on the line.
void emit_piece_items(ShapedPiece piece, std::vector<double> advances, double width,
                      double x, double baseline, double line_height,
                      std::vector<scene::DisplayItem>& out);
void emit_run_items(text::ShapedRun run, double x, double baseline, double line_height,
                    std::vector<scene::DisplayItem>& out);

// The square box of a picture bullet shaped as `stand_in`, whose advance
// runs from x over `width`, standing at its start (its right end in
// right-to-left text): an image of the media under `media_key`, without its
// bytes (see `attach_bullet_pictures`).
[[nodiscard]] scene::DisplayItem picture_bullet_item(uint64_t media_key, const ShapedPiece& stand_in,
                                                     double x, double width, double baseline,
                                                     bool right_to_left);

// Moves an item of a laid-out text down by dy points.
void move_laid_out_item(scene::DisplayItem& item, double dy);

[[nodiscard]] text::TextResult<LaidOutText> layout_text_frame(
    text::FontDatabase& fonts, const FrameRect& frame, const TextFrameInput& input,
    uint64_t slide_number, const std::vector<uint8_t>* directions);
// The same under `autofit` and `vertical_anchor` in place of the input's
// own: the fit trials vary them without copying the text.
[[nodiscard]] text::TextResult<LaidOutText> layout_text_frame(
    text::FontDatabase& fonts, const FrameRect& frame, const TextFrameInput& input,
    uint64_t slide_number, const std::vector<uint8_t>* directions, const AutofitPolicy& autofit,
    uint8_t vertical_anchor);

// The paragraphs of one text body shaped, with the diagnostics of their
// shaping: what every layout of the body starts from, whatever its frame
// and autofit.
struct ShapedBody {
  std::vector<ParagraphShaping> paragraphs;
  std::vector<std::string> diagnostics;
};
[[nodiscard]] text::TextResult<ShapedBody> shape_text_body(text::FontDatabase& fonts,
                                                           const TextFrameInput& input,
                                                           uint64_t slide_number,
                                                           const std::vector<uint8_t>* directions);
// `layout_text_frame` of the input that `body` was shaped from, without
// shaping it again; the body is left as it was.
[[nodiscard]] text::TextResult<LaidOutText> layout_shaped_text(
    const text::FontDatabase& fonts, const FrameRect& frame, const TextFrameInput& input,
    const ShapedBody& body, const AutofitPolicy& autofit, uint8_t vertical_anchor);

}  // namespace quarn::render
