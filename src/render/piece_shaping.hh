// Shaping one piece of text of one run style: the typeface the style asks
// for given the text's scripts, a face that covers it, glyphs at the run's
// size, and a memo that serves repeated (text, style) pairs of one text
// body while replaying the font bookkeeping they caused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/text_input.hh"
#include "text/font_database.hh"
#include "text/shaped_text.hh"

namespace quarn::render {

using ShapedPiece = text::ShapedText;

// A run without a size is shaped and measured at this size.
inline constexpr double kDefaultTextSize = 18;

// Private use picks the symbol typeface, then east Asian, then complex
// script characters their typefaces, else latin; an absent choice falls
// back to the first present of latin, east Asian, complex, symbol.
std::optional<std::string> typeface_for_text(const RunStyle& style, std::string_view text);

// The text colour a run's paint gives: a solid colour, a gradient's first
// stop, a pattern's first cell, else opaque black.
dml::Rgba paint_text_color(const std::optional<dml::Paint>& paint);

// Without `glyphs` the piece has its face and metrics but no glyphs,
// advances or width: for text the multilingual shaper shapes again anyway.
// Without `per_cluster` the piece is set whole in one face (a bullet). With
// it, the piece keeps the requested face wherever that draws some of its
// text, and `*per_cluster` tells whether it lacks characters, or the
// space glyph, that another face has: such a piece takes its faces
// cluster by cluster, in the multilingual shaper.
[[nodiscard]] text::TextResult<ShapedPiece> shape_styled_piece(text::FontDatabase& fonts,
                                                               std::string_view text,
                                                               const RunStyle& style,
                                                               bool glyphs = true,
                                                               bool* per_cluster = nullptr);

struct ShapingMemoEntry {
  RunStyle style;
  ShapedPiece piece;
  std::string key;
  std::vector<text::FontTraceEntry> trace;
  bool glyphs = true;  // a piece with glyphs also serves a request without
  bool run_faces = false;    // made for a request with `per_cluster`
  bool per_cluster = false;  // what it answered
};

// One text body's memo; only grows, bounded in entries and bytes.
struct ShapingMemo {
  std::vector<ShapingMemoEntry> entries;
  uint64_t bytes = 0;
};

inline constexpr size_t kMemoEntries = 4096;
inline constexpr uint64_t kMemoBytes = 16 * 1024 * 1024;

// `per_cluster` as for shape_styled_piece.
[[nodiscard]] text::TextResult<ShapedPiece> select_run_faces(ShapingMemo& memo,
                                                             text::FontDatabase& fonts,
                                                             std::string_view text,
                                                             const RunStyle& style,
                                                             bool glyphs = true,
                                                             bool* per_cluster = nullptr);

}  // namespace quarn::render
