// One resolved paragraph shaped into the items line layout breaks: the
// bullet, pieces of one typeface each, breaks for line-break runs and for
// CR and LF inside run text, tabs, and (for bidirectional, caps or complex
// script text) the runs of the multilingual shaper in place of the pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "render/numbering.hh"
#include "render/piece_shaping.hh"
#include "render/text_input.hh"
#include "text/font_database.hh"
#include "text/line_layout.hh"

namespace quarn::render {

// A picture bullet's height, and its advance without a hanging indent, as
// shares of the bullet's size and height.
inline constexpr double kPictureBulletHeight = 0.7;
inline constexpr double kPictureBulletAdvance = 1.3;
// Height above the baseline, as a share of the text size, on which a
// character bullet is centred.
inline constexpr double kBulletMiddleShare = 0.4;

// The size of the break's own properties, when they give one.
struct InlineBreak {
  std::optional<double> size;
};
struct InlineTab {};
// Its width is the bullet's advance.
struct InlineBullet {
  ShapedPiece piece;
  // The number as it is read, when its glyphs show it in another order:
  // in a right-to-left paragraph "12." is drawn ".12".
  std::optional<std::string> read_as;
};
using InlineItem = std::variant<text::ShapedRun, ShapedPiece, InlineBreak, InlineBullet, InlineTab>;

struct ParagraphShaping {
  std::vector<InlineItem> items;
  uint8_t direction = 0;  // 0 automatic, 1 left to right, 2 right to left
};

// What the paragraphs of one text body share while being shaped.
struct ShapingContext {
  const std::vector<uint8_t>* directions = nullptr;  // may be shorter than the paragraphs
  NumberingState numbering;
  text::FontDatabase* fonts = nullptr;
  ShapingMemo memo;
  uint64_t slide_number = 1;
  std::vector<std::string> diagnostics;
};

[[nodiscard]] text::TextResult<ParagraphShaping> shape_text_runs(const RichParagraph& paragraph,
                                                                 uint64_t index,
                                                                 ShapingContext& context);

// The shaped bullet of the paragraph, with its advance set, after the
// counters were advanced; nothing without a bullet. `original` receives
// the bullet text before any symbol rewriting. A number of a right-to-left
// paragraph (`direction` 2) is shaped in the order it shows, with `read_as`
// its text as read.
struct ShapedBullet {
  ShapedPiece piece;
  std::string original;
  std::optional<std::string> read_as;
  std::optional<std::string> family;  // for the contribution record
  bool character = false;
  // Per character of `original`: no face could draw it, so it is drawn as
  // U+2022.
  std::vector<bool> drawn_as_bullet;
};
[[nodiscard]] text::TextResult<std::optional<ShapedBullet>> bullet_step(
    const RichParagraph& paragraph, ShapingContext& context, uint8_t direction);

// Diagnostics for characters of a symbol-font bullet the face cannot
// draw, or that were drawn as U+2022 (`drawn_as_bullet`, per character of
// `original`); each message once in the list.
void report_unknown_symbols(const text::FontDatabase& fonts, std::string_view family,
                            std::string_view original, const ShapedPiece& shaped,
                            const std::vector<bool>& drawn_as_bullet,
                            std::vector<std::string>& diagnostics);

// The items as the line breaker takes them.
std::vector<text::ParagraphItem> paragraph_items(const std::vector<InlineItem>& items);

}  // namespace quarn::render
