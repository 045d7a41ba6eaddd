// Where the text of every slide's own text frames lands: the deck is
// rendered once as the exports draw it, and each text frame of a slide's
// own tree is laid out again with a chosen width factor and reported in
// page coordinates, line by line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

struct LayoutBox {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LayoutBox&) const = default;
};

struct TextLineLayout {
  std::string text;
  uint64_t paragraph_index = 0;
  LayoutBox bounds;
  double baseline = 0;
  double font_size = 0;
  bool operator==(const TextLineLayout&) const = default;
};

struct TextFrameLayout {
  std::vector<TextLineLayout> lines;
  LayoutBox frame;
  LayoutBox usable;
  double font_scale = 1;
  double height = 0;
  bool overflow = false;
  std::vector<std::string> diagnostics;
  std::optional<std::string> name;
  std::optional<uint32_t> shape_id;
  uint64_t slide_index = 0;
  uint8_t autofit = 0;  // 0 none, 1 normal, 2 shape
  bool operator==(const TextFrameLayout&) const = default;
};

// "none", "normal" or "shape".
[[nodiscard]] const char* autofit_mode_name(uint8_t mode);

// The shortest decimal text that reads back as `value` ("0", "-1.5",
// "inf", "NaN").
[[nodiscard]] std::string shortest_decimal(double value);

// Frames slide by slide, in the order the slide draws them. Frames whose
// lines are all white space are left out.
[[nodiscard]] Result<std::vector<TextFrameLayout>> deck_text_layout(
    const Presentation& presentation, double width_factor, std::span<const BorrowedFont> fonts);
[[nodiscard]] Result<std::vector<TextFrameLayout>> deck_text_layout(
    const Presentation& presentation, double width_factor, std::vector<text::FontInput> fonts);
// With `reuse_render` false every frame is laid out again even at factor 1
// (the render's own lines are otherwise taken as they are): for checks
// that the two agree.
[[nodiscard]] Result<std::vector<TextFrameLayout>> deck_text_layout(
    const Presentation& presentation, double width_factor, std::vector<text::FontInput> fonts,
    bool reuse_render);

}  // namespace quarn::core
