/*
 * Resolves the Unicode bidi levels of text through ICU and uses them to put laid-out lines into
 * visual order. Text goes in as UTF-8, is converted to UTF-16 for ICU, and the levels are mapped
 * back to bytes. For lines, the items' text is joined into one paragraph and resolved once; each
 * line then gets its line levels, one level per item, a permutation of the items, and shaped runs
 * rebuilt for their level. Text that cannot need reordering takes shortcuts which skip ICU or the
 * rebuild.
 */
#include "text/bidi.hh"

#include <unicode/ubidi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "text/limits.hh"
#include "text/unicode.hh"

namespace quarn::text {

namespace {

struct BidiDeleter {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
using BidiHandle = std::unique_ptr<UBiDi, BidiDeleter>;

// UTF-16 text of UTF-8 input with, for every UTF-16 unit, the byte offset
// of its character.
struct Utf16Text {
  std::u16string units;
  std::vector<size_t> byte_of_unit;
  // For each byte, the index of the first UTF-16 unit of its character. The extra last entry holds
  // the unit count, so that an exclusive end offset equal to the text size can be looked up too.
  std::vector<int32_t> unit_of_byte;  // size bytes + 1
};

// For an ASCII letter followed by a four-byte character, five bytes become three units, and
// unit_of_byte is 0, 1, 1, 1, 1, 3.
Utf16Text to_utf16(std::string_view text) {
  Utf16Text out;
  out.unit_of_byte.assign(text.size() + 1, 0);
  for (size_t i = 0; i < text.size();) {
    size_t at = i;
    char32_t c = next_char(text, i);
    for (size_t b = at; b < i; ++b) out.unit_of_byte[b] = int32_t(out.units.size());
    // Characters above U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600, whose upper
    // bits give 0xD83D and whose lower ten give 0xDE00. Both units point back to the same byte.
    if (c >= 0x10000) {
      out.units += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out.units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      out.byte_of_unit.push_back(at);
      out.byte_of_unit.push_back(at);
    } else {
      out.units += char16_t(c);
      out.byte_of_unit.push_back(at);
    }
  }
  out.unit_of_byte[text.size()] = int32_t(out.units.size());
  return out;
}

// Levels of every byte from levels of UTF-16 units.
std::vector<uint8_t> byte_levels(std::string_view text, const Utf16Text& utf16,
                                 const UBiDiLevel* levels) {
  // All bytes of a character get the level of its first unit, so a level can be read at any byte
  // offset within it.
  std::vector<uint8_t> out(text.size(), 0);
  for (size_t b = 0; b < text.size(); ++b) out[b] = levels[utf16.unit_of_byte[b]];
  return out;
}

TextLayoutError level_limit_error() {
  return TextLayoutError::layout("run direction exceeded the Unicode bidi level limit");
}

// A resolved paragraph: ICU's object over the paragraph's UTF-16 text, or,
// for plainly left-to-right text at a base that is not right to left,
// level 0 everywhere as ICU would give it.
class BidiParagraph {
 public:
  // The shortcut leaves the ICU object null, and plain_ is what keeps apply_line_levels from using
  // it. It does not apply at a right-to-left base, where even Latin text sits at level 2 and not
  // at 0.
  static TextResult<BidiParagraph> resolve(std::string_view text, BaseDirection base) {
    BidiParagraph paragraph;
    paragraph.text_ = text;
    if (base != BaseDirection::RightToLeft && plainly_left_to_right(text)) {
      paragraph.plain_ = true;
      paragraph.levels.assign(text.size(), 0);
      return paragraph;
    }
    paragraph.utf16_ = to_utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    paragraph.bidi_.reset(ubidi_openSized(int32_t(paragraph.utf16_.units.size()), 0, &status));
    if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
    // UBIDI_DEFAULT_LTR makes ICU take the base from the first strong character, and left to right
    // when there is none.
    UBiDiLevel level = base == BaseDirection::LeftToRight   ? 0
                       : base == BaseDirection::RightToLeft ? 1
                                                            : UBIDI_DEFAULT_LTR;
    ubidi_setPara(paragraph.bidi_.get(), paragraph.utf16_.units.data(),
                  int32_t(paragraph.utf16_.units.size()), level, nullptr, &status);
    if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
    // A single base level is kept for the whole text, and a separator inside it would start a
    // paragraph that may have another. Such text is refused rather than given the first
    // paragraph's base.
    if (ubidi_countParagraphs(paragraph.bidi_.get()) > 1) {
      return std::unexpected(
          TextLayoutError::layout("multilingual line layout requires one bidi paragraph"));
    }
    paragraph.base_level = ubidi_getParaLevel(paragraph.bidi_.get());
    const UBiDiLevel* levels = ubidi_getLevels(paragraph.bidi_.get(), &status);
    if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
    paragraph.levels = byte_levels(text, paragraph.utf16_, levels);
    return paragraph;
  }

  // Rule L1 applied over the line's bytes of `out`, which holds the
  // paragraph's levels there: the caller keeps one copy for all lines, as
  // a copy of the paragraph per line cost a long paragraph the square of
  // its length.
  TextResult<void> apply_line_levels(std::vector<uint8_t>& out, size_t start, size_t end) const {
    // Rule L1 only resets whitespace and separators to the paragraph level, which is already 0 for
    // plain text, so there is nothing to change.
    if (start >= end || plain_) return {};
    UErrorCode status = U_ZERO_ERROR;
    BidiHandle line(ubidi_open());
    int32_t from = utf16_.unit_of_byte[start];
    int32_t to = utf16_.unit_of_byte[end];
    // ICU takes UTF-16 offsets, hence the conversion of both ends. The line object refers to data
    // of the paragraph object and is used only while that one lives.
    ubidi_setLine(bidi_.get(), from, to, line.get(), &status);
    if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
    const UBiDiLevel* line_levels = ubidi_getLevels(line.get(), &status);
    if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
    // ICU numbers the line's levels from the line's own start. For a line starting at unit 10, a
    // byte belonging to unit 12 reads entry 2.
    for (size_t b = start; b < end; ++b) out[b] = line_levels[utf16_.unit_of_byte[b] - from];
    return {};
  }

  // One level per byte of the text, without the line adjustments of rule L1.
  std::vector<uint8_t> levels;
  uint8_t base_level = 0;

 private:
  std::string_view text_;
  Utf16Text utf16_;
  BidiHandle bidi_;
  // Set when the shortcut was taken: all levels are 0 and bidi_ is null.
  bool plain_ = false;
};

}  // namespace

// Errs towards false: a false only costs a full resolution, whereas a wrong true would skip
// reordering. The answer supports level 0 only at a base that is not right to left, which callers
// must check themselves.
bool plainly_left_to_right(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t byte = uint8_t(text[i]);
    if (byte < 0x80) {
      // These ASCII controls are paragraph separators in the bidi algorithm. Returning false sends
      // the text to ICU, where the number of paragraphs can be counted.
      if (byte == 0x0A || byte == 0x0D || (byte >= 0x1C && byte <= 0x1E)) return false;
      ++i;
      continue;
    }
    const char32_t c = next_char(text, i);
    // Covers the blocks of right-to-left scripts with their presentation forms, the right-to-left
    // mark, the embedding, override and isolate controls, and the separators outside ASCII. Whole
    // blocks are tested, so some characters without right-to-left direction are caught as well.
    if ((c >= 0x0590 && c <= 0x08FF) || c == 0x85 || c == 0x200F || c == 0x2029 ||
        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
        (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
        (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF)) {
      return false;
    }
  }
  return true;
}

TextResult<std::vector<uint8_t>> bidi_levels_for_run(std::string_view text, uint8_t direction,
                                                     uint8_t level) {
  bool rtl = direction == 2;
  // Rounds the level up to the nearest one of the requested parity, odd for right to left. Right
  // to left at level 2 gives 3, and left to right at level 1 gives 2.
  unsigned base = rtl ? (level % 2 == 1 ? level : level + 1u) : (level % 2 == 0 ? level : level + 1u);
  if (base > kMaxBidiLevel) return std::unexpected(level_limit_error());
  // ICU resolves the run at base 1 or 0, so right-to-left results already contain the odd step. At
  // level 2 the base is 3 but the offset is 2: ICU's 1 becomes 3, and an embedded Latin word at 2
  // becomes 4.
  unsigned offset = rtl ? level - level % 2u : base;
  std::vector<uint8_t> out;
  if (text.empty()) return out;
  Utf16Text utf16 = to_utf16(text);
  UErrorCode status = U_ZERO_ERROR;
  BidiHandle bidi(ubidi_open());
  ubidi_setPara(bidi.get(), utf16.units.data(), int32_t(utf16.units.size()), rtl ? 1 : 0, nullptr,
                &status);
  if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
  const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &status);
  if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
  out = byte_levels(text, utf16, levels);
  for (uint8_t& l : out) {
    // Summed as unsigned and checked before narrowing, since nested levels can pass the limit even
    // when the base itself did not.
    unsigned lifted = offset + l;
    if (lifted > kMaxBidiLevel) return std::unexpected(level_limit_error());
    l = uint8_t(lifted);
  }
  return out;
}

// Returns the characters in display order, with paired signs such as brackets mirrored where they
// run right to left. Plain or empty text comes back unchanged without a call to ICU.
TextResult<std::string> visual_text(std::string_view text, BaseDirection base) {
  if (text.empty() || (base != BaseDirection::RightToLeft && plainly_left_to_right(text))) {
    return std::string(text);
  }
  const Utf16Text utf16 = to_utf16(text);
  UErrorCode status = U_ZERO_ERROR;
  BidiHandle bidi(ubidi_open());
  const UBiDiLevel level = base == BaseDirection::LeftToRight   ? 0
                           : base == BaseDirection::RightToLeft ? 1
                                                                : UBIDI_DEFAULT_LTR;
  ubidi_setPara(bidi.get(), utf16.units.data(), int32_t(utf16.units.size()), level, nullptr,
                &status);
  if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
  // Reordering with mirroring alone keeps the length: a character is
  // swapped for one of the same UTF-16 size, nothing inserted or removed.
  std::u16string shown(utf16.units.size(), u'\0');
  const int32_t written = ubidi_writeReordered(bidi.get(), shown.data(), int32_t(shown.size()),
                                               UBIDI_DO_MIRRORING, &status);
  if (U_FAILURE(status)) return std::unexpected(TextLayoutError::layout("bidi resolution failed"));
  shown.resize(size_t(std::max(written, 0)));
  return utf8_of_utf16(shown);
}

TextResult<ParagraphLevels> paragraph_bidi_levels(std::string_view text, BaseDirection base) {
  if (text.empty()) {
    // With no characters to decide it, the automatic base falls to left to right, as it does in
    // ICU for text without strong characters.
    return ParagraphLevels{{}, uint8_t(base == BaseDirection::RightToLeft ? 1 : 0)};
  }
  auto paragraph = BidiParagraph::resolve(text, base);
  if (!paragraph) return std::unexpected(std::move(paragraph.error()));
  return ParagraphLevels{std::move(paragraph->levels), paragraph->base_level};
}

// Yields one level per span in logical order. An empty result means either the end or a failure,
// so the caller has to look at the error after its loop. A failure also moves the position to the
// end, which makes later calls return empty too.
std::optional<uint8_t> next_bidi_line_run(BidiLineRuns& state) {
  if (state.position >= state.spans.size()) return std::nullopt;
  const BidiSpan& span = state.spans[state.position++];
  if (span.start >= state.line_levels.size()) {
    *state.error = TextLayoutError::layout("multilingual line range exceeded its bidi paragraph");
    state.position = state.spans.size();
    return std::nullopt;
  }
  // The order of these tests matters. Whitespace follows the line even if its run carries a level,
  // so trailing spaces keep what rule L1 gave them. An explicit level comes next, and a requested
  // direction is resolved only for spans without one.
  if (span.whitespace_only) return state.line_levels[span.start];
  if (span.explicit_level) return span.level;
  if (span.direction == 0) return state.line_levels[span.start];
  size_t end = std::min(span.end, state.paragraph_text.size());
  auto levels = bidi_levels_for_run(state.paragraph_text.substr(span.start, end - span.start),
                                    span.direction, state.base_level);
  if (!levels) {
    *state.error = std::move(levels.error());
    state.position = state.spans.size();
    return std::nullopt;
  }
  // A span has a single level, so the first byte's stands for the whole of it. An empty span
  // resolves to no levels and falls back to the line's.
  return levels->empty() ? state.line_levels[span.start] : levels->front();
}

// Whether the clusters take the glyphs [0, count) once each, in order: the
// rebuild then keeps every glyph where it is.
static bool clusters_in_glyph_order(const std::vector<GlyphCluster>& clusters, size_t count) {
  uint32_t next = 0;
  for (const GlyphCluster& cluster : clusters) {
    // Clusters [0,2) and [2,3) pass for three glyphs. A gap, an overlap or a swapped order breaks
    // the chain, and glyphs left over at the end fail the final count.
    if (cluster.glyph_start != next || cluster.glyph_end < cluster.glyph_start) return false;
    next = cluster.glyph_end;
  }
  return next == count;
}

// Only a change of parity reverses a run; going from level 1 to 3 just relabels it. Clusters
// change places while the glyphs inside each keep their order: glyphs a b c in clusters [0,2) and
// [2,3) become c a b in [0,1) and [1,3).
TextResult<ShapedRun> run_at_level(const ShapedRun& run, uint8_t level) {
  bool reverse = run.level % 2 != level % 2;
  size_t count = run.piece.glyphs.size();
  if (!reverse && clusters_in_glyph_order(run.clusters, count) &&
      run.x_advances.size() >= count && run.y_advances.size() >= count &&
      run.x_offsets.size() >= count && run.y_offsets.size() >= count) {
    // Same direction, glyphs already in cluster order: whole copies give
    // what the per-glyph walk below would.
    auto first = [count](const std::vector<double>& v) {
      return std::vector<double>(v.begin(), v.begin() + ptrdiff_t(count));
    };
    ShapedText piece = run.piece;
    GlyphPositions positions{first(run.x_advances), first(run.y_advances),
                             first(run.x_offsets), first(run.y_offsets)};
    // The piece carries its own copy of the horizontal advances, which must match the positions:
    // line_already_ordered compares the two bit for bit.
    piece.advances = positions.x_advances;
    return new_shaped_run(std::move(piece), run.serial, run.language, run.script,
                          uint8_t(level % 2 + 1), level, std::move(positions), run.clusters,
                          run.ends_at_boundary);
  }
  std::vector<size_t> order(run.clusters.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = reverse ? order.size() - 1 - i : i;
  ShapedText piece = run.piece;
  GlyphPositions positions;
  std::vector<GlyphCluster> clusters;
  piece.glyphs.clear();
  piece.glyphs.reserve(count);
  positions.x_advances.reserve(count);
  positions.y_advances.reserve(count);
  positions.x_offsets.reserve(count);
  positions.y_offsets.reserve(count);
  clusters.reserve(run.clusters.size());
  for (size_t index : order) {
    const GlyphCluster& cluster = run.clusters[index];
    uint32_t start = uint32_t(piece.glyphs.size());
    // The cluster's glyph range is renumbered from the output's current size, and glyph indices
    // past the run's end are dropped. The character range is passed on untouched, so the cluster
    // still refers to the same text.
    for (uint32_t g = cluster.glyph_start; g < cluster.glyph_end && g < count; ++g) {
      piece.glyphs.push_back(run.piece.glyphs[g]);
      positions.x_advances.push_back(run.x_advances[g]);
      positions.y_advances.push_back(run.y_advances[g]);
      positions.x_offsets.push_back(run.x_offsets[g]);
      positions.y_offsets.push_back(run.y_offsets[g]);
    }
    clusters.push_back({start, uint32_t(piece.glyphs.size()), cluster.char_start, cluster.char_end});
  }
  piece.advances = positions.x_advances;
  return new_shaped_run(std::move(piece), run.serial, run.language, run.script,
                        uint8_t(level % 2 + 1), level, std::move(positions), std::move(clusters),
                        run.ends_at_boundary);
}

TextResult<ShapedRun> run_at_level(ShapedRun&& run, uint8_t level) {
  const size_t count = run.piece.glyphs.size();
  // Sizes must be equal here, not merely large enough as in the copying form, because the vectors
  // are moved whole and cannot be trimmed on the way.
  if (run.level % 2 != level % 2 || !clusters_in_glyph_order(run.clusters, count) ||
      run.x_advances.size() != count || run.y_advances.size() != count ||
      run.x_offsets.size() != count || run.y_offsets.size() != count) {
    return run_at_level(std::as_const(run), level);
  }
  // The copying form would give back these very vectors.
  ShapedText piece = std::move(run.piece);
  // Copied before the call below moves x_advances out of the run; afterwards nothing would be left
  // to copy.
  piece.advances = run.x_advances;
  return new_shaped_run(std::move(piece), run.serial, std::move(run.language), run.script,
                        uint8_t(level % 2 + 1), level,
                        {std::move(run.x_advances), std::move(run.y_advances),
                         std::move(run.x_offsets), std::move(run.y_offsets)},
                        std::move(run.clusters), run.ends_at_boundary);
}

// Yields the items in logical order, with runs rebuilt at the level of their span. If `taken` is
// set, items are moved out of it, so each may be named by one span only and must not be read until
// the caller has put a new item in its place. Otherwise they are copied. Failure is signalled as
// in next_bidi_line_run.
std::optional<LineItem> next_leveled_line_item(LeveledLineItems& state) {
  if (state.position >= state.spans.size()) return std::nullopt;
  size_t k = state.position++;
  const size_t index = state.spans[k].item_index;
  if (state.taken != nullptr) {
    LineItem& owned = (*state.taken)[index];
    auto* run = std::get_if<ShapedRun>(&owned);
    if (run == nullptr) return std::move(owned);
    auto rebuilt = run_at_level(std::move(*run), state.levels[k]);
    if (!rebuilt) {
      *state.error = std::move(rebuilt.error());
      state.position = state.spans.size();
      return std::nullopt;
    }
    return LineItem(std::move(*rebuilt));
  }
  const LineItem& item = (*state.items)[index];
  auto* run = std::get_if<ShapedRun>(&item);
  if (run == nullptr) return item;
  auto rebuilt = run_at_level(*run, state.levels[k]);
  if (!rebuilt) {
    *state.error = std::move(rebuilt.error());
    state.position = state.spans.size();
    return std::nullopt;
  }
  return LineItem(std::move(*rebuilt));
}

// Entry p of the result is the index of the span shown at position p. Levels 0, 1, 2, 2, 1 first
// reverse the two at level 2, giving 0, 1, 3, 2, 4, then everything from level 1 up, giving 0, 4,
// 2, 3, 1.
std::vector<size_t> visual_order(std::span<const uint8_t> levels) {
  std::vector<size_t> order(levels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (levels.empty()) return order;
  uint8_t highest = *std::max_element(levels.begin(), levels.end());
  uint8_t lowest_odd = 255;
  for (uint8_t l : levels) {
    if (l % 2 == 1) lowest_odd = std::min(lowest_odd, l);
  }
  if (lowest_odd == 255) {
    bool equal = std::all_of(levels.begin(), levels.end(), [&](uint8_t l) { return l == levels[0]; });
    if (equal) return order;
    // With even levels only, going down to 1 makes the reversals cancel in pairs, as levels 2 and
    // 1 select the same spans: 0, 2, 2 gives the order 0, 2, 1 and then 0, 1, 2 again.
    lowest_odd = 1;
  }
  // From the highest level down to the lowest odd one, reverse every
  // maximal run of spans at that level or higher.
  for (int level = highest; level >= int(lowest_odd) && level > 0; --level) {
    for (size_t i = 0; i < order.size();) {
      // Levels are looked up through the current order, since earlier passes have already moved
      // spans.
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + ptrdiff_t(i), order.begin() + ptrdiff_t(j));
      i = j;
    }
  }
  return order;
}

namespace {

struct LineSpans {
  std::vector<BidiSpan> spans;
  size_t start = 0;
  size_t end = 0;
};

// Empty text counts as whitespace, so an empty item takes its line's level instead of being
// resolved for its own direction.
bool whitespace_only(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (!is_white_space(next_char(text, i))) return false;
  }
  return true;
}

// Bit for bit, so that a zero's sign counts as the copy would keep it.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // memcmp also finds equal NaN bits equal, where == would not. The empty case is settled first
  // because data() may then be null.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Whether ordering the line would give back its items as they are: the
// spans stay in place, and every run already sits at its span's level in
// the form run_at_level gives (direction from the level, advances those of
// the positions, clusters in glyph order, accepted by new_shaped_run).
// Most lines of left-to-right text are such, and then cost no rebuild.
bool line_already_ordered(const std::vector<LineItem>& items, std::span<const BidiSpan> spans,
                          std::span<const uint8_t> levels, std::span<const size_t> order) {
  if (order.size() != spans.size() || levels.size() != spans.size()) return false;
  for (size_t p = 0; p < order.size(); ++p) {
    if (order[p] != p) return false;
    const auto* run = std::get_if<ShapedRun>(&items[spans[p].item_index]);
    // Items other than shaped runs pass through ordering unchanged, so their place is all that
    // matters.
    if (run == nullptr) continue;
    const uint8_t level = levels[p];
    if (run->level != level || run->direction != uint8_t(level % 2 + 1) ||
        !clusters_in_glyph_order(run->clusters, run->piece.glyphs.size()) ||
        !same_bits(run->piece.advances, run->x_advances) || !shaped_run_valid(*run)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Lines are joined without separators, so that they resolve as one paragraph and direction carries
// over from line to line. Spans hold byte offsets into this joined text: a run "ab" and a tab on
// the first line give [0,2) and [2,3), and the next line starts at 3.
TextResult<void> order_lines_visually(std::vector<LaidOutLine>& lines, BaseDirection base) {
  std::string text;
  std::vector<LineSpans> per_line(lines.size());
  for (size_t l = 0; l < lines.size(); ++l) {
    per_line[l].start = text.size();
    for (size_t i = 0; i < lines[l].items.size(); ++i) {
      const LineItem& item = lines[l].items[i];
      BidiSpan span;
      span.item_index = i;
      span.start = text.size();
      if (std::holds_alternative<PlainTextItem>(item) && base == BaseDirection::RightToLeft) {
        // A bullet stands apart from the text it leads, at the start of
        // the line: resolved as an object, its characters neither join the
        // text's runs nor settle the neutrals beside them, and its glyphs
        // are already in the order they show. Other bases keep the bullet's
        // characters: left to right its digits and letters sit at the base
        // level already, and an automatic paragraph takes its direction
        // from them as it always has.
        text += "\xEF\xBF\xBC";
      } else if (const ShapedText* piece = item_text(item)) {
        text += piece->text;
        span.whitespace_only = whitespace_only(piece->text);
        span.direction = piece->direction_request;
        if (auto* run = std::get_if<ShapedRun>(&item)) {
          if (run->level > kMaxBidiLevel) {
            return std::unexpected(TextLayoutError::layout("rich text carried an invalid bidi level"));
          }
          span.explicit_level = true;
          span.level = run->level;
        }
      } else if (std::holds_alternative<LineTab>(item)) {
        // A real tab character lets ICU see a segment separator, which rule L1 resets to the
        // paragraph level, so text on either side of it is ordered separately.
        text += '\t';
      } else {
        text += "\xEF\xBF\xBC";  // U+FFFC, an object
      }
      span.end = text.size();
      per_line[l].spans.push_back(span);
    }
    per_line[l].end = text.size();
  }
  if (text.empty()) return {};
  auto paragraph = BidiParagraph::resolve(text, base);
  if (!paragraph) return std::unexpected(std::move(paragraph.error()));
  // The paragraph's levels, each line's bytes given their line levels while
  // that line is ordered and put back after.
  std::vector<uint8_t> line_levels = paragraph->levels;
  for (size_t l = 0; l < lines.size(); ++l) {
    const LineSpans& line = per_line[l];
    if (line.spans.empty()) continue;
    if (auto applied = paragraph->apply_line_levels(line_levels, line.start, line.end); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
    std::optional<TextLayoutError> error;
    BidiLineRuns runs{line.spans, line_levels, text, paragraph->base_level, &error};
    std::vector<uint8_t> levels;
    while (auto level = next_bidi_line_run(runs)) levels.push_back(*level);
    if (error) return std::unexpected(std::move(*error));
    std::vector<size_t> order = visual_order(levels);
    if (line_already_ordered(lines[l].items, line.spans, levels, order)) {
      std::copy(paragraph->levels.begin() + std::ptrdiff_t(line.start),
                paragraph->levels.begin() + std::ptrdiff_t(line.end),
                line_levels.begin() + std::ptrdiff_t(line.start));
      continue;
    }
    // The line's items are given as both source and `taken`, which selects moving. From here until
    // the loop below refills them, the items are in a moved-from state.
    LeveledLineItems leveled{line.spans, levels, &lines[l].items, &error, 0, &lines[l].items};
    std::vector<LineItem> rebuilt;
    rebuilt.reserve(line.spans.size());
    while (auto item = next_leveled_line_item(leveled)) rebuilt.push_back(std::move(*item));
    if (error) return std::unexpected(std::move(*error));
    for (size_t p = 0; p < order.size(); ++p) {
      // The order is a permutation, so each rebuilt item is moved exactly once. Rebuilding into a
      // separate vector first keeps a slot from being overwritten before its item has been used.
      lines[l].items[line.spans[p].item_index] = std::move(rebuilt[order[p]]);
    }
    std::copy(paragraph->levels.begin() + std::ptrdiff_t(line.start), paragraph->levels.begin() + std::ptrdiff_t(line.end),
              line_levels.begin() + std::ptrdiff_t(line.start));
  }
  return {};
}

}  // namespace quarn::text
