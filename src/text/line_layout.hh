// Line layout of one paragraph: the items that go in (ParagraphItem), the
// items of a finished line (LineItem), the finished line (LaidOutLine),
// tab stops, the options of one call, and the line breaker itself. All
// lengths are points; positions are measured from the left edge of the
// text area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "text/boxed.hh"
#include "text/error.hh"
#include "text/shaped_text.hh"

namespace quarn::text {

class FontDatabase;

struct TextItem {
  ShapedText text;
};
// Text measured like Text whose size does not count for proportional
// spacing (bullets).
struct PlainTextItem {
  ShapedText text;
};
struct HyphenatableTextItem {
  ShapedText text;
  std::string language;
};
struct TabItem {};
// Kind 0 ends the line only; kinds 1 and 2 end the paragraph.
struct BreakItem {
  uint8_t kind = 0;
};
struct InlineBox {
  double width = 0;
  double height = 0;
  uint64_t value = 0;  // carried through unread
};
struct InlineDrawing {
  bool has_baseline = false;
  double baseline = 0;
  OwnedPayload group;  // the renderer's display group
  double width = 0;
  double height = 0;
};

struct ParagraphItem;
struct WrappedParagraphItem {
  std::string label;
  Boxed<ParagraphItem> inner;
  uint32_t value = 0;
};

using ParagraphItemKinds = std::variant<TextItem, ShapedRun, HyphenatableTextItem, TabItem,
                                        BreakItem, InlineBox, InlineDrawing, WrappedParagraphItem,
                                        PlainTextItem>;
struct ParagraphItem : ParagraphItemKinds {
  using ParagraphItemKinds::ParagraphItemKinds;
};

// Tab alignment codes; Cleared stops are ignored everywhere.
enum TabAlignment : uint8_t { kTabLeft = 0, kTabCenter = 1, kTabRight = 2, kTabDecimal = 3,
                              kTabCleared = 4 };

struct LineTab {
  std::optional<ShapedText> leader;
  double width = 0;   // the advance the tab takes, never negative
  double offset = 0;  // start to stop less what must precede the stop
  uint8_t alignment = kTabLeft;
};

struct LineItem;
struct WrappedLineItem {
  std::string label;
  Boxed<LineItem> inner;
  uint32_t value = 0;
};

using LineItemKinds = std::variant<TextItem, ShapedRun, LineTab, InlineBox, InlineDrawing,
                                   WrappedLineItem, PlainTextItem>;
struct LineItem : LineItemKinds {
  using LineItemKinds::LineItemKinds;
};

struct LaidOutLine {
  std::vector<LineItem> items;  // logical order, visual after reordering
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double gap = 0;
  double height = 0;
  double x = 0;
  double available_width = 0;
  uint8_t ends_paragraph = 0;
  uint8_t break_kind = 255;  // 0, 1, 2 for a Break item, 255 otherwise
};

// Leader codes: 0 none, 1 ".", 2 "-", 3 "_", 4 "_" (heavy), 5 U+00B7, 255 none.
struct TabStop {
  double position = 0;
  uint8_t leader = 0;
  uint8_t alignment = kTabLeft;
};

enum class LineSpacing : uint64_t { Natural = 0, Proportional = 1, Exact = 2, AtLeast = 3 };

struct LineLayoutOptions {
  LineSpacing spacing = LineSpacing::Natural;
  double spacing_value = 0;
  std::vector<TabStop> tab_stops;
  std::vector<double> left_insets;
  std::vector<double> right_insets;
  double wrap_width = 0;
  double left_margin = 0;
  double right_margin = 0;
  double first_line_indent = 0;
  double hanging_indent = 0;
  double default_tab_interval = 36;
  bool wrap = true;
  bool tab_limit = false;
};

// Breaks the items into lines (never none): greedy filling with a 0.01 pt
// tolerance, forced breaks, tab stops, hyphenation of English, French,
// German and Spanish words; each line's trailing spaces become an item of
// their own so alignment can ignore them.
[[nodiscard]] TextResult<std::vector<LaidOutLine>> layout_lines(
    const std::vector<ParagraphItem>& items, const LineLayoutOptions& options,
    const FontDatabase& database);
// The same, taking the items' storage.
[[nodiscard]] TextResult<std::vector<LaidOutLine>> layout_lines(
    std::vector<ParagraphItem>&& items, const LineLayoutOptions& options,
    const FontDatabase& database);

// How many space-only items at the start and the end of a finished line
// alignment must ignore.
std::pair<size_t, size_t> trailing_space_runs(const std::vector<LineItem>& items);

// The ShapedText of a text-bearing item, null for other kinds.
const ShapedText* item_text(const LineItem& item);

}  // namespace quarn::text
