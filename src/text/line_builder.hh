// The accumulator of the line under construction and the operations the
// line breaker builds and measures with: slicing text, prefix widths,
// trailing space glyphs, appending and measuring items, tab stops, tab
// leaders and finishing a line with its metrics and spacing.
#pragma once

#include <optional>

#include "text/line_layout.hh"
#include "text/shaping_cache.hh"

namespace quarn::text {

struct LeaderFont {
  FontId font = 0;
  double size = 0;
};

struct PendingTab {
  bool clamp = false;
  double clamp_limit = 0;
  std::optional<LeaderFont> leader_font;
  size_t item_index = 0;
  double start = 0;
  double stop = 0;
  double segment = 0;
  double trailing = 0;
  double before_decimal = 0;
  std::optional<char32_t> leader;
  bool decimal_found = false;
  bool digits_seen = false;
  uint8_t alignment = kTabCenter;
};

struct LineBuilder {
  std::optional<PendingTab> pending_tab;
  std::vector<LineItem> items;
  size_t line_index = 0;
  double x = 0;
  double available = 0;
  double limit = 0;
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double tallest = 0;
  double largest_size = 0;
};

struct TabStopChoice {
  bool clamp = false;
  double clamp_limit = 0;
  double position = 0;
  double line_limit = 0;
  std::optional<char32_t> leader;
  bool beyond_limit = false;
  uint8_t alignment = kTabLeft;
};

struct TrailingSpaces {
  bool splittable = false;
  size_t count = 0;
};

// Text with its shaped glyphs, `spacing` added after each glyph once per
// share it takes (spacing_shares), set in the face, size, metrics and direction of
// `like`; colour, style and carried attributes are left to the caller.
ShapedText spaced_text(const ShapedText& like, std::string_view text, ShapedAdvances shaped,
                       double spacing);

[[nodiscard]] TextResult<ParagraphItem> slice_text_item(const ShapedText& piece, size_t start,
                                                        size_t end, double spacing,
                                                        const FontDatabase& database);
// The same with the characters before `start` and before `end` counted by
// the caller (count_chars), who cuts one long piece many times.
[[nodiscard]] TextResult<ParagraphItem> slice_text_item(const ShapedText& piece, size_t start,
                                                        size_t end, double spacing,
                                                        const FontDatabase& database,
                                                        std::pair<size_t, size_t> chars);
double prefix_width(const ShapedText& piece, size_t bytes, const FontDatabase& database);
[[nodiscard]] TextResult<TrailingSpaces> trailing_space_glyphs(const ShapedText& piece,
                                                               const FontDatabase& database);
double measure_with_items(const LineBuilder& builder, std::span<const ParagraphItem> items,
                          const FontDatabase& database);
// The advance an item takes on a line without a pending tab, through its
// wrappers.
double item_advance(const ParagraphItem& item);
void push_line_item(LineBuilder& builder, const ParagraphItem& item, const FontDatabase& database);
// The same, taking the item's storage.
void push_line_item(LineBuilder& builder, ParagraphItem&& item, const FontDatabase& database);
void track_tab_segment(PendingTab& tab, const ParagraphItem& item, double advance,
                       const FontDatabase& database);
TabStopChoice next_tab_stop(const LineBuilder& builder, const LineLayoutOptions& options);
std::optional<ShapedText> make_tab_leader(const FontDatabase& database,
                                          std::optional<LeaderFont> font, char32_t leader,
                                          double width);
void resolve_pending_tab(LineBuilder& builder, const FontDatabase& database);
LaidOutLine finish_line(LineBuilder& builder, const LineLayoutOptions& options,
                        const FontDatabase& database, uint8_t ends_paragraph, uint8_t break_kind);
LineItem line_item_from_paragraph_item(const ParagraphItem& item);
LineItem line_item_from_paragraph_item(ParagraphItem&& item);

// Room the pending tab leaves before its stop: stop − start − the
// alignment offset, limited by the clamp; negative when the text after the
// tab does not fit before the stop.
double tab_room(const PendingTab& tab);

// The character of a leader code, none for 0, 255 and unknown codes.
std::optional<char32_t> leader_character(uint8_t code);

}  // namespace quarn::text
