// Bidirectional levels (UAX #9) and the visual order of laid-out lines:
// levels of a run with an explicit direction, the levels of a paragraph at
// its base direction, each span's level on a line, runs rebuilt at their
// display level, and lines put into visual order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.hh"
#include "text/line_layout.hh"

namespace quarn::text {

enum class BaseDirection : uint8_t { Auto, LeftToRight, RightToLeft };

// Whether the text holds no character that could take it off level 0 at a
// left-to-right or automatic base: nothing right-to-left or Arabic (nor the
// unassigned code points that default to those), no explicit embedding,
// override, isolate or mark of those, no paragraph separator.
bool plainly_left_to_right(std::string_view text);

// One level per byte: the text resolved as a paragraph of its own in the
// direction (2 right to left, anything else left to right), lifted onto
// `level`.
[[nodiscard]] TextResult<std::vector<uint8_t>> bidi_levels_for_run(std::string_view text,
                                                                   uint8_t direction,
                                                                   uint8_t level);

// The text in the order it shows, left to right, resolved as a paragraph
// of its own at `base`: each character shown at a right-to-left level is
// replaced by its mirror image (a closing bracket by an opening one), so a
// left-to-right shaping of the result draws what the bidirectional
// algorithm displays. "12)" at a right-to-left base gives "(12".
[[nodiscard]] TextResult<std::string> visual_text(std::string_view text, BaseDirection base);

struct ParagraphLevels {
  std::vector<uint8_t> levels;  // one per byte
  uint8_t base_level = 0;
};

// The paragraph's resolved levels, one per byte, at its base direction
// (automatic: from the first strong character). The text must form one
// bidi paragraph. Shaping a segment takes its bytes' levels from here, and
// so does the visual-order pass.
[[nodiscard]] TextResult<ParagraphLevels> paragraph_bidi_levels(std::string_view text,
                                                                BaseDirection base);

// One item of a line as the pass sees it.
struct BidiSpan {
  size_t item_index = 0;
  size_t start = 0;  // byte offsets into the paragraph text
  size_t end = 0;
  bool whitespace_only = false;
  uint8_t direction = 0;
  bool explicit_level = false;
  uint8_t level = 0;
};

// Steps over the spans of one line, yielding each span's level; ends when
// the spans are exhausted or after storing an error in the slot.
struct BidiLineRuns {
  std::span<const BidiSpan> spans;
  std::span<const uint8_t> line_levels;
  std::string_view paragraph_text;
  uint8_t base_level = 0;
  std::optional<TextLayoutError>* error = nullptr;
  size_t position = 0;
};
std::optional<uint8_t> next_bidi_line_run(BidiLineRuns& state);

// Steps over the spans of one line in logical order, yielding each item
// rebuilt at its span's level: a ShapedRun whose level parity changes gets
// its clusters in reverse order, each cluster keeping its glyphs in stored
// order so marks and ligatures stay intact.
struct LeveledLineItems {
  std::span<const BidiSpan> spans;
  std::span<const uint8_t> levels;
  const std::vector<LineItem>* items = nullptr;
  std::optional<TextLayoutError>* error = nullptr;
  size_t position = 0;
  // When set (the same list as `items`), each item is taken from it
  // instead of copied: for callers that replace the items afterwards.
  std::vector<LineItem>* taken = nullptr;
};
std::optional<LineItem> next_leveled_line_item(LeveledLineItems& state);

// A ShapedRun rebuilt at another level, or the validation error.
[[nodiscard]] TextResult<ShapedRun> run_at_level(const ShapedRun& run, uint8_t level);
// The same, taking the run's storage when nothing needs reordering.
[[nodiscard]] TextResult<ShapedRun> run_at_level(ShapedRun&& run, uint8_t level);

// The display order of spans from their levels (rule L2): positions of
// spans, left to right.
std::vector<size_t> visual_order(std::span<const uint8_t> levels);

// Puts every line of one paragraph into visual order, left to right, each
// ShapedRun carrying the level it is displayed at.
[[nodiscard]] TextResult<void> order_lines_visually(std::vector<LaidOutLine>& lines,
                                                    BaseDirection base);

}  // namespace quarn::text
