/*
 * Builds a line of text by adding paragraph items to a LineBuilder, which keeps the running width
 * and the largest ascent, descent, height and font size so far. push_line_item measures an item,
 * folds it into those totals and appends its LineItem form. While pending_tab is set, the width is
 * worked out again from the tab state on each push, because the text after a tab changes how much
 * room the tab takes. The slicing and prefix helpers work on byte offsets into a shaped piece and
 * shape again where stored advances cannot answer. finish_line settles the pending tab, turns the
 * totals into a line height and resets the builder for the next line, so it must come after the
 * last push.
 */
#include "text/line_builder.hh"

#include <cmath>
#include <utility>

#include "text/cluster_spacing.hh"
#include "text/font_database.hh"
#include "text/shaping_cache.hh"
#include "text/unicode.hh"

namespace quarn::text {

namespace {

// Metrics of an item, reached through its wrappers.
struct ItemMetrics {
  double advance = 0;
  double ascent = 0;
  double descent = 0;
  // Includes the line gap for text, so it can exceed ascent plus descent; finish_line recovers the
  // difference as the gap of the line.
  double height = 0;
  // Zero for items that must not influence the font size used by proportional line spacing.
  double size = 0;
};

// Distance from the top of the drawing to its baseline, kept within the drawing. With height 40, a
// baseline of 30 stays 30 and one of 50 becomes 40. Without a usable baseline the full height is
// returned, so the drawing stands on the text baseline with no descent. The inner max keeps the
// upper bound from falling below the lower one, which std::clamp requires.
double resolved_baseline(const InlineDrawing& drawing) {
  if (drawing.has_baseline && std::isfinite(drawing.baseline) && std::isfinite(drawing.height)) {
    return std::clamp(drawing.baseline, 0.0, std::max(drawing.height, 0.0));
  }
  return drawing.height;
}

ItemMetrics text_metrics(const ShapedText& text, bool counts_size) {
  return {text.width, text.ascent, text.descent, text.ascent + text.descent + text.line_gap,
          counts_size ? text.size : 0.0};
}

ItemMetrics measure_item(const ParagraphItem& item) {
  const ParagraphItem* current = &item;
  // Wrappers can nest, so this descends to the innermost item; a wrapper with nothing inside
  // measures as zero in every metric.
  while (auto* wrapped = std::get_if<WrappedParagraphItem>(current)) {
    if (!wrapped->inner.has_value()) return {};
    current = &*wrapped->inner;
  }
  return std::visit(
      [](const auto& kind) -> ItemMetrics {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, TextItem>) {
          return text_metrics(kind.text, true);
        } else if constexpr (std::is_same_v<T, ShapedRun>) {
          return text_metrics(kind.piece, true);
        } else if constexpr (std::is_same_v<T, HyphenatableTextItem>) {
          return text_metrics(kind.text, true);
        } else if constexpr (std::is_same_v<T, PlainTextItem>) {
          // Plain text contributes its width and height but reports size 0, so it never raises
          // largest_size.
          return text_metrics(kind.text, false);
        } else if constexpr (std::is_same_v<T, TabItem>) {
          // Fixed advance for a tab measured as an ordinary item; the room of a pending tab comes
          // from tab_room instead.
          return {36, 0, 0, 0, 0};
        } else if constexpr (std::is_same_v<T, InlineBox>) {
          return {kind.width, kind.height, 0, kind.height, 0};
        } else if constexpr (std::is_same_v<T, InlineDrawing>) {
          double baseline = resolved_baseline(kind);
          return {kind.width, baseline, kind.height - baseline, kind.height, 0};
        } else {
          return {};
        }
      },
      static_cast<const ParagraphItemKinds&>(*current));
}

// Looks only at the item itself, not through wrappers. Shaped runs, plain text and wrapped items
// give null as well, so track_tab_segment treats them as solid blocks without trailing space or
// digits.
const ShapedText* paragraph_text(const ParagraphItem& item) {
  if (auto* t = std::get_if<TextItem>(&item)) return &t->text;
  if (auto* h = std::get_if<HyphenatableTextItem>(&item)) return &h->text;
  return nullptr;
}

// Running maximum that ignores a NaN value, so one item with a broken metric does not spoil the
// total for the line.
double max_keep(double current, double value) {
  double m = std::max(current, value);
  return std::isnan(m) ? current : m;
}

// How much of the text after the tab lies before the stop, where `e` is its extent without
// trailing space. Centre takes half and decimal takes the part before the separator. With no
// separator yet, decimal uses the whole text less its trailing space, which places it like
// right-aligned text.
double tab_alignment_offset(const PendingTab& tab, double e) {
  if (tab.alignment == kTabDecimal) {
    return tab.decimal_found ? tab.before_decimal : tab.before_decimal - tab.trailing;
  }
  if (tab.alignment == kTabCenter) return e / 2;
  return e;
}

}  // namespace

// With start 100, stop 300, segment 60 and trailing 10, the visible extent is 50: a centre tab
// leaves 300 - 100 - 25 = 175. A clamp limit of 290 lowers that to 290 - 100 - 50 = 140, so the
// visible text ends at the limit. Callers floor negative results at zero when they compute widths.
double tab_room(const PendingTab& tab) {
  double e = tab.segment - tab.trailing;
  double t = tab.stop - tab.start - tab_alignment_offset(tab, e);
  if (tab.clamp) {
    double clamped = std::min(t, tab.clamp_limit - tab.start - e);
    // A NaN limit leaves the unclamped room in force.
    if (!std::isnan(clamped)) t = clamped;
  }
  return t;
}

std::optional<char32_t> leader_character(uint8_t code) {
  switch (code) {
    case 1: return U'.';
    case 2: return U'-';
    case 3:
    case 4: return U'_';
    case 5: return U'\u00B7';
    default: return std::nullopt;
  }
}

ShapedText spaced_text(const ShapedText& like, std::string_view text, ShapedAdvances shaped,
                       double spacing) {
  ShapedText out;
  out.text = std::string(text);
  out.size = like.size;
  out.ascent = like.ascent;
  out.descent = like.descent;
  out.line_gap = like.line_gap;
  out.font = like.font;
  out.direction_request = like.direction_request;
  out.glyphs = std::move(shaped.glyphs);
  out.advances = std::move(shaped.advances);
  // Only glyphs and advances were moved out of `shaped`, so its total and shares are still
  // readable here. The width must include the added spacing to agree with the advances.
  out.width = shaped.total + add_spacing(out.advances, shaped.shares, spacing);
  return out;
}

TextResult<ParagraphItem> slice_text_item(const ShapedText& piece, size_t start, size_t end,
                                          double spacing, const FontDatabase& database) {
  // Character counts serve only to derive the source range, so the scan over the text is skipped
  // when the piece has none.
  if (!piece.source_range) return slice_text_item(piece, start, end, spacing, database, {0, 0});
  return slice_text_item(piece, start, end, spacing, database,
                         {count_chars(piece.text, start), count_chars(piece.text, end)});
}

TextResult<ParagraphItem> slice_text_item(const ShapedText& piece, size_t start, size_t end,
                                          double spacing, const FontDatabase& database,
                                          std::pair<size_t, size_t> chars) {
  // The whole piece is returned as it is, without shaping, and keeps its existing advances and
  // width.
  if (start == 0 && end == piece.text.size()) return ParagraphItem(TextItem{piece});
  std::string_view slice = std::string_view(piece.text).substr(start, end - start);
  // A part is shaped afresh because ligatures and kerning across the cut make the glyphs of the
  // whole unusable for it. `start` must not pass the end of the text, or substr throws.
  auto shaped = shape_cached(database, piece.font, slice, piece.size);
  if (!shaped) return std::unexpected(std::move(shaped.error()));
  ShapedText out = spaced_text(piece, slice, std::move(*shaped), spacing);
  out.color = piece.color;
  out.baseline_offset = piece.baseline_offset;
  out.bold = piece.bold;
  out.italic = piece.italic;
  out.attributes = piece.attributes;
  if (piece.source_range) {
    uint32_t r = piece.source_range->first;
    // The source range counts characters while `start` and `end` count bytes. For a piece whose
    // range begins at 100, a slice over characters 4 to 9 gets the range 104 to 109.
    out.source_range = std::pair{r + uint32_t(chars.first), r + uint32_t(chars.second)};
  }
  return ParagraphItem(TextItem{std::move(out)});
}

double prefix_width(const ShapedText& piece, size_t bytes, const FontDatabase& database) {
  if (bytes == 0) return 0;
  // One advance per character lets the prefix be summed directly, with any spacing already in
  // those advances. Otherwise, as with ligatures, advances cannot be matched to characters and the
  // prefix is shaped on its own.
  if (piece.advances.size() == count_chars(piece.text)) {
    size_t m = count_chars(piece.text, bytes);
    double sum = -0.0;
    for (size_t i = 0; i < m && i < piece.advances.size(); ++i) sum += piece.advances[i];
    return sum;
  }
  auto shaped = shape_cached(database, piece.font, std::string_view(piece.text).substr(0, bytes),
                             piece.size);
  // There is no error path here: if shaping fails, the full width of the piece stands in for the
  // prefix.
  return shaped ? shaped->total : piece.width;
}

// Reports whether the last glyphs of the piece are exactly its trailing spaces, one glyph per
// space, so that they can be split off by count. "ab" followed by two spaces gives a count of 2 if
// the last two glyphs both match the glyph of a lone space. Any doubt gives the default result,
// not splittable with count 0; only a failure to shape the space is an error.
TextResult<TrailingSpaces> trailing_space_glyphs(const ShapedText& piece,
                                                 const FontDatabase& database) {
  size_t n = 0;
  while (n < piece.text.size() && piece.text[piece.text.size() - 1 - n] == ' ') ++n;
  if (piece.attributes.gate_word || piece.attributes.gate_byte) return TrailingSpaces{};
  if (n < 1 || n > piece.glyphs.size() || piece.glyphs.size() != piece.advances.size()) {
    return TrailingSpaces{};
  }
  // In right-to-left text the glyph order need not follow the text order, so the last glyphs may
  // not belong to the last characters.
  if (has_strong_right_to_left(piece.text)) return TrailingSpaces{};
  auto space = shape_cached(database, piece.font, " ", piece.size);
  if (!space) return std::unexpected(std::move(space.error()));
  if (space->glyphs.size() != 1) return TrailingSpaces{};
  for (size_t i = piece.glyphs.size() - n; i < piece.glyphs.size(); ++i) {
    if (piece.glyphs[i] != space->glyphs[0]) return TrailingSpaces{};
  }
  return TrailingSpaces{true, n};
}

// Adds one item to the text following the tab. Items must arrive in line order, because the
// trailing space and the decimal search both depend on what came before.
void track_tab_segment(PendingTab& tab, const ParagraphItem& item, double advance,
                       const FontDatabase& database) {
  tab.segment += advance;
  const ShapedText* text = paragraph_text(item);
  if (text != nullptr) {
    size_t q = 0;
    bool all_space = true;
    for (size_t i = 0; i < text->text.size();) {
      char32_t c = next_char(text->text, i);
      if (!is_white_space(c)) {
        all_space = false;
        // next_char has moved `i` past the character, so `q` is the byte offset just after the
        // last character that is not white space.
        q = i;
      }
    }
    if (all_space) {
      // An item of white space alone extends the trailing run, while visible text replaces it:
      // pushing "a " and then " " trails both spaces, and a following "b" sets the run back to 0.
      tab.trailing += advance;
    } else if (q == text->text.size()) {
      tab.trailing = 0;
    } else {
      tab.trailing = text->width - prefix_width(*text, q, database);
    }
  } else {
    tab.trailing = 0;
  }
  // Once the separator is found, before_decimal is final and later items only lengthen the
  // segment.
  if (tab.alignment != kTabDecimal || tab.decimal_found) return;
  if (text != nullptr) {
    size_t i = 0;
    std::optional<size_t> stop;
    // The number ends at the first '.', or at the first character after a digit that is neither a
    // digit nor a comma. "1,234.50" stops at byte 5 and "12 kg" at byte 2. digits_seen lives in
    // the tab, so a number split over several items is followed across them.
    while (i < text->text.size()) {
      size_t at = i;
      char32_t c = next_char(text->text, i);
      if (c == '.') {
        stop = at;
        break;
      }
      if (c >= '0' && c <= '9') {
        tab.digits_seen = true;
      } else if (tab.digits_seen && c != ',') {
        stop = at;
        break;
      }
    }
    if (stop) {
      tab.before_decimal += prefix_width(*text, *stop, database);
      tab.decimal_found = true;
    } else {
      tab.before_decimal += advance;
    }
  } else if (!tab.digits_seen) {
    tab.before_decimal += advance;
  } else {
    tab.decimal_found = true;
  }
}

double item_advance(const ParagraphItem& item) { return measure_item(item).advance; }

// Gives the width the line would have with `items` appended, leaving the builder untouched: the
// pending tab is copied and tracked on the copy. With a pending tab the trailing space is left out
// of the result, unlike in builder.width; without one, all advances are simply added.
double measure_with_items(const LineBuilder& builder, std::span<const ParagraphItem> items,
                          const FontDatabase& database) {
  if (!builder.pending_tab) {
    double sum = -0.0;
    for (const ParagraphItem& item : items) sum += measure_item(item).advance;
    return builder.width + sum;
  }
  PendingTab tab = *builder.pending_tab;
  for (const ParagraphItem& item : items) {
    track_tab_segment(tab, item, measure_item(item).advance, database);
  }
  return tab.start + std::max(tab_room(tab), 0.0) + tab.segment - tab.trailing;
}

namespace {

void measure_into_line(LineBuilder& builder, const ParagraphItem& item,
                       const FontDatabase& database) {
  ItemMetrics m = measure_item(item);
  builder.ascent = max_keep(builder.ascent, m.ascent);
  builder.descent = max_keep(builder.descent, m.descent);
  builder.tallest = max_keep(builder.tallest, m.height);
  builder.largest_size = max_keep(builder.largest_size, m.size);
  if (!builder.pending_tab) {
    builder.width += m.advance;
  } else {
    PendingTab& tab = *builder.pending_tab;
    track_tab_segment(tab, item, m.advance, database);
    // Replaces the width instead of adding to it. For a right-aligned tab from 100 to 300, 60 of
    // text leaves 140 of room and a width of 300; another 20 shrinks the room to 120 and the width
    // stays 300. Once the text outgrows the room, the room stays at 0 and the width grows: 250 of
    // text gives 350.
    builder.width = tab.start + std::max(tab_room(tab), 0.0) + tab.segment;
  }
}

}  // namespace

void push_line_item(LineBuilder& builder, const ParagraphItem& item, const FontDatabase& database) {
  measure_into_line(builder, item, database);
  builder.items.push_back(line_item_from_paragraph_item(item));
}

void push_line_item(LineBuilder& builder, ParagraphItem&& item, const FontDatabase& database) {
  // Measuring has to come first, since the next line moves the contents out of the item.
  measure_into_line(builder, item, database);
  builder.items.push_back(line_item_from_paragraph_item(std::move(item)));
}

// Chooses where a tab at the current pen position leads. Positions are measured from the same
// origin as builder.x, not from the start of the line.
TabStopChoice next_tab_stop(const LineBuilder& builder, const LineLayoutOptions& options) {
  double x0 = builder.x;
  double pen = x0 + builder.width;
  double right = x0 + builder.available;
  double w = options.wrap_width;
  double ml = options.left_margin;
  double hang = options.hanging_indent;
  double interval = options.default_tab_interval > 0 ? options.default_tab_interval : 36;
  const TabStop* candidate = nullptr;
  for (const TabStop& stop : options.tab_stops) {
    // Takes the first stop past the pen, so the stops must be in ascending order for it to be the
    // nearest. A stop exactly at the pen is passed over.
    if (stop.alignment != kTabCleared && stop.position > pen) {
      candidate = &stop;
      break;
    }
  }
  std::optional<TabStop> chosen;
  // With a hanging indent the left margin acts as an implicit left stop, unless a listed stop
  // comes at or before it.
  if (hang > 0 && pen < ml && (candidate == nullptr || candidate->position > ml)) {
    chosen = TabStop{ml, 0, kTabLeft};
  } else if (candidate != nullptr) {
    chosen = *candidate;
  }
  TabStopChoice choice;
  if (!chosen) {
    double largest = -INFINITY;
    for (const TabStop& stop : options.tab_stops) {
      if (stop.alignment != kTabCleared) largest = std::max(largest, stop.position);
    }
    if (hang > 0) largest = std::max(largest, ml);
    // Default stops lie on multiples of the interval, strictly past the pen: at interval 36, a pen
    // at 80 or exactly at 72 goes to 108.
    choice.position = (std::floor(std::max(pen, largest) / interval) + 1) * interval;
    choice.alignment = kTabLeft;
    choice.line_limit = right;
    // The tolerance of 0.01 makes a stop that lands on the limit count as beyond it, despite
    // rounding.
    choice.beyond_limit = choice.position > x0 + builder.limit - 0.01;
    return choice;
  }
  choice.leader = leader_character(chosen->leader);
  choice.alignment = chosen->alignment;
  choice.position = chosen->position;
  // With wrap width 500 and the right edge at 450, a stop at 520 is pulled back to 450 under
  // tab_limit. A left stop there then counts as beyond the limit. Without tab_limit it stays at
  // 520 and the line limit becomes infinite.
  if (options.tab_limit && choice.position > w) choice.position = right;
  if (!options.tab_limit && choice.position >= w) {
    choice.clamp = false;
    choice.line_limit = INFINITY;
    choice.beyond_limit = false;
    return choice;
  }
  choice.clamp = true;
  choice.clamp_limit = std::max(w, right);
  // A stop between the right edge and the wrap width extends the line: with the figures above, a
  // stop at 480 raises the limit from 450 to 500.
  choice.line_limit = choice.position <= right ? right : std::max(w, right);
  choice.beyond_limit = options.tab_limit && choice.line_limit - 0.01 < choice.position &&
                        chosen->alignment == kTabLeft;
  return choice;
}

// Fills the width of a tab with repeated leader glyphs, or returns nothing when the font, the
// glyph or the room does not allow at least one; the tab then stays blank.
std::optional<ShapedText> make_tab_leader(const FontDatabase& database,
                                          std::optional<LeaderFont> font, char32_t leader,
                                          double width) {
  // Written as a negated comparison so that a NaN width is rejected too; the advance and count
  // checks below do the same.
  if (!font || !(width >= 1)) return std::nullopt;
  std::string one;
  append_utf8(one, leader);
  auto shaped = shape_cached(database, font->font, one, font->size);
  if (!shaped || shaped->glyphs.empty()) return std::nullopt;
  uint16_t glyph = shaped->glyphs[0];
  double advance = shaped->advances[0];
  if (!(advance >= 0.5)) return std::nullopt;
  double gap = leader == U'.' || leader == U'\u00B7' ? 0.5 : 0.15;
  double pitch = advance * (1 + gap);
  // The last glyph carries no gap after it. A dot with advance 4 has a pitch of 6, so a width of
  // 100 gives floor((100 - 2) / 6) = 16 glyphs covering 15 * 6 + 4 = 94.
  double count = std::floor((width - gap * advance) / pitch);
  if (!(count >= 1)) return std::nullopt;
  const LoadedFace* face = database.loaded(font->font);
  if (face == nullptr) return std::nullopt;
  size_t n = size_t(count);
  ShapedText out;
  for (size_t i = 0; i < n; ++i) out.text += one;
  out.glyphs.assign(n, glyph);
  out.advances.assign(n, pitch);
  out.advances.back() = advance;
  // The full tab width is reported, not the slightly smaller sum of the advances, so the leader
  // takes up exactly the space of the tab.
  out.width = width;
  out.size = font->size;
  double scale = font->size / double(face->units_per_em);
  out.ascent = scale * face->ascender;
  // Font descenders are normally negative below the baseline, while descent here is a positive
  // distance.
  out.descent = -scale * face->descender;
  out.line_gap = scale * face->line_gap;
  out.font = font->font;
  out.color = Rgba{0, 0, 0, 1};
  return out;
}

// Replaces the placeholder at item_index with a tab of its final width. The pending tab is
// cleared, so a second call does nothing. builder.width needs no update, as each push has already
// counted this room.
void resolve_pending_tab(LineBuilder& builder, const FontDatabase& database) {
  if (!builder.pending_tab) return;
  PendingTab tab = std::move(*builder.pending_tab);
  builder.pending_tab.reset();
  double r = tab_room(tab);
  double width = std::max(r, 0.0);
  std::optional<ShapedText> leader;
  if (tab.leader) leader = make_tab_leader(database, tab.leader_font, *tab.leader, width);
  if (tab.item_index < builder.items.size()) {
    builder.items[tab.item_index] = LineItem(LineTab{std::move(leader), width, r, tab.alignment});
  }
}

LaidOutLine finish_line(LineBuilder& builder, const LineLayoutOptions& options,
                        const FontDatabase& database, uint8_t ends_paragraph, uint8_t break_kind) {
  // Must run before the items are moved into the line, or the placeholder would stay unresolved.
  resolve_pending_tab(builder, database);
  // Height that the tallest item needs beyond the combined ascent and descent. Text with ascent 9,
  // descent 3 and line gap 1 gives a gap of 1. Items with differing ascents and descents can use
  // the gap up, and it then stops at 0.
  double gap = std::max(0.0, builder.tallest - builder.ascent - builder.descent);
  double natural = builder.ascent + builder.descent + gap;
  // A line with no measurable height, such as an empty one, still gets a height of 12.
  if (natural < 1) natural = 12;
  double height = natural;
  double v = options.spacing_value;
  switch (options.spacing) {
    case LineSpacing::Natural: break;
    case LineSpacing::Proportional:
      // Scales the largest font size, not the natural height: a factor of 1.5 on size 10 gives 15.
      // Lines without sized text use 12.
      height = v * (builder.largest_size < 1 ? 12 : builder.largest_size);
      break;
    case LineSpacing::Exact: height = v; break;
    case LineSpacing::AtLeast: {
      double m = std::max(natural, v);
      height = std::isnan(m) ? natural : m;
      break;
    }
  }
  LaidOutLine line;
  line.items = std::move(builder.items);
  line.width = builder.width;
  line.ascent = builder.ascent;
  line.descent = builder.descent;
  line.gap = gap;
  line.height = height;
  line.x = builder.x;
  line.available_width = builder.available;
  line.ends_paragraph = ends_paragraph;
  line.break_kind = break_kind;

  // Read before the reset below, which sets line_index back to 0.
  size_t next = builder.line_index + 1;
  auto inset = [](const std::vector<double>& list, size_t i) { return i < list.size() ? list[i] : 0.0; };
  builder = LineBuilder{};
  builder.line_index = next;
  builder.x = options.left_margin + inset(options.left_insets, next);
  // Insets are looked up by the index of the new line, and lines past the end of a list get none.
  // With wrap width 500, margins of 50 on both sides and a left inset of 20, the next line starts
  // at 70 with 380 available.
  builder.available = std::max(0.0, options.wrap_width - options.left_margin -
                                        options.right_margin - inset(options.left_insets, next) -
                                        inset(options.right_insets, next));
  builder.limit = builder.available;
  return line;
}

// Converts without consuming the item. Hyphenatable text becomes ordinary text, and a tab becomes
// an empty LineTab for resolve_pending_tab to fill in.
LineItem line_item_from_paragraph_item(const ParagraphItem& item) {
  return std::visit(
      [](const auto& kind) -> LineItem {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, TextItem> || std::is_same_v<T, ShapedRun> ||
                      std::is_same_v<T, InlineBox> || std::is_same_v<T, PlainTextItem>) {
          return LineItem(kind);
        } else if constexpr (std::is_same_v<T, HyphenatableTextItem>) {
          return LineItem(TextItem{kind.text});
        } else if constexpr (std::is_same_v<T, InlineDrawing>) {
          InlineDrawing drawing = kind;
          // Stores the same baseline that measuring used, so the drawing is placed in agreement
          // with the ascent of the line. has_baseline stays set only if the given values were
          // finite.
          drawing.baseline = resolved_baseline(kind);
          drawing.has_baseline = kind.has_baseline && std::isfinite(kind.baseline) &&
                                 std::isfinite(kind.height);
          return LineItem(std::move(drawing));
        } else if constexpr (std::is_same_v<T, WrappedParagraphItem>) {
          WrappedLineItem wrapped{kind.label, {}, kind.value};
          if (kind.inner.has_value()) {
            // Wrappers are kept and their content is converted recursively; an empty wrapper stays
            // empty.
            wrapped.inner = Boxed<LineItem>(line_item_from_paragraph_item(*kind.inner));
          }
          return LineItem(std::move(wrapped));
        } else {
          return LineItem(LineTab{});
        }
      },
      static_cast<const ParagraphItemKinds&>(item));
}

// Moves the storage of the text kinds to avoid copying glyphs. Other kinds, wrapped text among
// them, go through the copying overload.
LineItem line_item_from_paragraph_item(ParagraphItem&& item) {
  if (auto* t = std::get_if<TextItem>(&item)) return LineItem(std::move(*t));
  if (auto* r = std::get_if<ShapedRun>(&item)) return LineItem(std::move(*r));
  if (auto* p = std::get_if<PlainTextItem>(&item)) return LineItem(std::move(*p));
  if (auto* h = std::get_if<HyphenatableTextItem>(&item)) return LineItem(TextItem{std::move(h->text)});
  return line_item_from_paragraph_item(std::as_const(item));
}

}  // namespace quarn::text
