/*
 * Shapes one piece of styled text and remembers the outcome, so that the same text in the same
 * style need not be shaped again. select_run_faces searches the memo first; on a miss it runs
 * shape_styled_piece inside a font contribution scope and stores the piece with the trace that
 * scope collected. shape_styled_piece picks a typeface by script, resolves it to a loaded face,
 * shapes, and fills in metrics and colour. The font database is shared state that both paths
 * update: a hit replays its trace there before the stored piece is handed out. Stored entries are
 * never evicted, so a full memo keeps serving what it has.
 */
#include "render/piece_shaping.hh"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <limits>
#include <utility>

#include "text/cluster_spacing.hh"
#include "text/shaping_cache.hh"
#include "text/trace.hh"
#include "text/unicode.hh"

namespace quarn::render {

namespace {

// A superscript's or subscript's size against its run's.
constexpr double kScriptTextScale = 2.0 / 3.0;

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool east_asian(char32_t c) {
  return in(c, 0x2E80, 0xA4CF) || in(c, 0xAC00, 0xD7AF) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFFEF) || in(c, 0x1100, 0x11FF) ||
         in(c, 0x20000, 0x323AF);
}
// The first range stops just short of U+1100, where a range of east_asian begins, and no other
// range overlaps either. The order of the two tests therefore matters only for text that mixes
// both kinds.
bool complex_script(char32_t c) {
  return in(c, 0x0590, 0x10FF) || in(c, 0x1780, 0x17FF) || in(c, 0xFB1D, 0xFDFF) ||
         in(c, 0xFE70, 0xFEFF);
}

template <typename Pred>
bool any_char(std::string_view text, Pred pred) {
  // The loop has no step of its own: next_char moves `i` past the character it returns.
  for (size_t i = 0; i < text.size();) {
    if (pred(text::next_char(text, i))) return true;
  }
  return false;
}

// Two absent values match, but an absent one never matches a present one. A run with no size and a
// run of size 18 thus get separate memo entries, although both are shaped at 18.
bool same_number(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;  // NaN != NaN
}

// Stops at the largest value instead of wrapping: the maximum less 3, plus 5, gives the maximum. A
// wrapped sum would look small and slip under the memo's byte limit.
uint64_t add_sat(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

uint64_t optional_bytes(const std::optional<std::string>& s) { return s ? s->size() : 0; }

// Estimates the variable-length data an entry owns; its slot in the list is charged apart, through
// kEntryOverhead. The link target is counted twice because the piece and the style each hold a
// copy.
uint64_t entry_bytes(const ShapingMemoEntry& e) {
  uint64_t n = 0;
  n = add_sat(n, e.key.size());
  n = add_sat(n, e.piece.text.size());
  n = add_sat(n, 2 * uint64_t(e.piece.glyphs.capacity()));
  n = add_sat(n, 8 * uint64_t(e.piece.advances.capacity()));
  n = add_sat(n, optional_bytes(e.piece.attributes.link_target));
  n = add_sat(n, e.style.language.size());
  for (const auto* face : {&e.style.latin, &e.style.east_asian, &e.style.complex_script,
                           &e.style.symbol, &e.style.hyperlink}) {
    n = add_sat(n, optional_bytes(*face));
  }
  if (e.style.fill) {
    std::visit(
        [&](const auto& paint) {
          using P = std::decay_t<decltype(paint)>;
          if constexpr (std::is_same_v<P, dml::GridPatternPaint>) {
            n = add_sat(n, 32 * uint64_t(paint.cells.size()));
          } else if constexpr (!std::is_same_v<P, dml::SolidPaint>) {
            // Any paint other than a solid or a grid pattern must have `stops`, so a new kind of
            // paint without them fails to compile here instead of going uncounted.
            n = add_sat(n, 40 * uint64_t(paint.stops.size()));
          }
        },
        *e.style.fill);
  }
  for (const auto& t : e.trace) n = add_sat(add_sat(n, 32), optional_bytes(t.family));
  return n;
}

// Charged for each slot of the entry list, used or not, on top of entry_bytes.
constexpr uint64_t kEntryOverhead = 672;

}  // namespace

bool same_style(const RunStyle& a, const RunStyle& b) {
  return a.bold == b.bold && a.italic == b.italic && a.all_caps == b.all_caps &&
         a.small_caps == b.small_caps && a.underline == b.underline && a.strike == b.strike &&
         same_number(a.size, b.size) && a.highlight == b.highlight &&
         same_number(a.character_spacing, b.character_spacing) &&
         same_number(a.baseline, b.baseline) && a.language == b.language &&
         a.latin == b.latin && a.east_asian == b.east_asian &&
         a.complex_script == b.complex_script && a.symbol == b.symbol &&
         a.hyperlink == b.hyperlink && a.fill == b.fill && a.link_colour == b.link_colour;
}

std::optional<std::string> typeface_for_text(const RunStyle& style, std::string_view text) {
  // Stays null only for empty text. A single character decides for the whole text: "A" followed by
  // U+4E2D takes the east Asian typeface, the "A" included.
  const std::optional<std::string>* chosen = nullptr;
  if (any_char(text, [](char32_t c) { return in(c, 0xE000, 0xF8FF); })) {
    chosen = &style.symbol;
  } else if (any_char(text, east_asian)) {
    chosen = &style.east_asian;
  } else if (any_char(text, complex_script)) {
    chosen = &style.complex_script;
  } else if (!text.empty()) {
    chosen = &style.latin;
  }
  if (chosen != nullptr && chosen->has_value()) return *chosen;
  for (const auto* face : {&style.latin, &style.east_asian, &style.complex_script, &style.symbol}) {
    if (face->has_value()) return *face;
  }
  return std::nullopt;
}

dml::Rgba paint_text_color(const std::optional<dml::Paint>& paint) {
  const dml::Rgba black{0, 0, 0, 1};
  if (!paint) return black;
  return std::visit(
      [&](const auto& p) -> dml::Rgba {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, dml::SolidPaint>) {
          return p.color;
        } else if constexpr (std::is_same_v<P, dml::GridPatternPaint>) {
          return p.cells.empty() ? black : p.cells.front();
        } else {
          return p.stops.empty() ? black : p.stops.front().color;
        }
      },
      *paint);
}

text::TextResult<ShapedPiece> shape_styled_piece(text::FontDatabase& fonts, std::string_view text,
                                                 const RunStyle& style, bool glyphs, bool* per_cluster) {
  // `upper` has to outlive `shaped_text`, which may view it. Typeface, face and glyphs all follow
  // the upper-cased text, while the piece keeps the source text, so its glyphs need not match that
  // text letter for letter.
  const std::string upper = style.all_caps ? text::to_upper_full(text) : std::string();
  const std::string_view shaped_text = style.all_caps ? std::string_view(upper) : text;
  const double run_size = style.size.value_or(kDefaultTextSize);
  // Raised or lowered text is a superscript or subscript: drawn smaller, as
  // the authoring program draws it, and moved by its share of the run's
  // own size.
  const bool script = style.baseline && *style.baseline != 0;
  // For a run of size 18 with baseline 0.3, the glyphs are shaped at 12, but the offset further
  // down is 0.3 * 18 = 5.4, taken from the full size.
  const double size = script ? run_size * kScriptTextScale : run_size;
  const std::optional<std::string> family = typeface_for_text(style, shaped_text);
  text::TextResult<text::FontId> font = 0;
  if (per_cluster != nullptr) {
    auto run_face = text::face_for_run_text(fonts, family, style.bold, style.italic, shaped_text);
    if (!run_face) return std::unexpected(std::move(run_face.error()));
    font = run_face->font;
    *per_cluster = run_face->per_cluster;
  } else {
    font = text::face_for_text(fonts, family, style.bold, style.italic, shaped_text);
  }
  if (!font) return std::unexpected(std::move(font.error()));
  const text::LoadedFace* face = fonts.loaded(*font);
  if (face == nullptr) return std::unexpected(text::TextLayoutError::not_loaded(*font));
  ShapedPiece piece;
  std::vector<uint32_t> shares;
  // A face that cannot shape fails here as it does with glyphs.
  if (glyphs || !face->shaper) {
    auto advances = text::shape_cached(fonts, *font, shaped_text, size);
    if (!advances) return std::unexpected(std::move(advances.error()));
    piece.glyphs = std::move(advances->glyphs);
    piece.advances = std::move(advances->advances);
    piece.width = advances->total;
    shares = std::move(advances->shares);
  }
  piece.text = std::string(text);
  if (style.character_spacing) {
    // After each grapheme cluster, on the glyph that ends it, so that marks
    // stay on their letters.
    piece.width += text::add_spacing(piece.advances, shares, *style.character_spacing);
  }
  // A face that gives no units per em is scaled as if it had 1000, which avoids a division by
  // zero. At size 12 with 1000 units, a descender of -200 becomes a descent of 2.4: the sign is
  // turned so that depth below the baseline is positive.
  const double em = face->units_per_em == 0 ? 1000 : face->units_per_em;
  piece.size = size;
  piece.ascent = face->ascender * size / em;
  piece.descent = -face->descender * size / em;
  piece.line_gap = face->line_gap * size / em;
  // A link colour wins over the run's own fill.
  piece.color = style.link_colour ? *style.link_colour : paint_text_color(style.fill);
  piece.baseline_offset = script ? *style.baseline * run_size : 0;
  piece.font = *font;
  piece.bold = style.bold;
  piece.italic = style.italic;
  piece.attributes.highlight = style.highlight;
  piece.attributes.link_target = style.hyperlink;
  piece.attributes.flag = style.strike ? 1 : 0;
  if (style.underline) piece.attributes.underline = 0;
  piece.attributes.outline = style.outline;
  piece.attributes.spread = style.character_spacing && *style.character_spacing != 0;
  return piece;
}

text::TextResult<ShapedPiece> select_run_faces(ShapingMemo& memo, text::FontDatabase& fonts,
                                               std::string_view text, const RunStyle& style,
                                               bool glyphs, bool* per_cluster) {
  const bool run_faces = per_cluster != nullptr;
  for (const ShapingMemoEntry& entry : memo.entries) {
    // A piece without glyphs cannot serve a request that needs them; that request shapes afresh
    // and may add a second entry for the same text and style. `run_faces` must agree because the
    // two kinds of request choose their face by different calls.
    if ((glyphs && !entry.glyphs) || entry.run_faces != run_faces || entry.key != text ||
        !same_style(entry.style, style)) {
      continue;
    }
    // Asked before the loop below changes any bookkeeping. An entry that cannot be replayed is
    // passed over, and if no later one fits, the text is shaped again.
    if (!text::check_contribution_replay(fonts, entry.trace)) continue;
    bool replayed = true;
    for (const text::FontTraceEntry& t : entry.trace) {
      if (t.kind == text::FontTraceEntry::Kind::Face) {
        text::note_face_contribution(fonts, t.font);
      } else if (!text::record_text_contribution(fonts, t.font, t.family, 1)) {
        replayed = false;
        break;
      }
    }
    if (!replayed) continue;
    if (per_cluster != nullptr) *per_cluster = entry.per_cluster;
    return entry.piece;
  }
  // Empty text has nothing to record and is never stored.
  if (text.empty()) return shape_styled_piece(fonts, text, style, glyphs, per_cluster);
  // From here the scope has to be ended on every way out, which is why a failed piece is tested
  // only after the trace has been collected.
  const text::ContributionScope scope = text::begin_font_contribution_scope(fonts);
  if (scope.state == text::ScopeState::Unavailable) {
    return shape_styled_piece(fonts, text, style, glyphs, per_cluster);
  }
  auto piece = shape_styled_piece(fonts, text, style, glyphs, per_cluster);
  if (piece) {
    const auto family = typeface_for_text(style, piece->text);
    // Recorded while the scope is still open, so that the trace includes it and a later hit can
    // repeat it.
    if (auto r = text::record_text_contribution(fonts, piece->font, family, piece->text.size());
        !r) {
      (void)text::end_font_contribution_scope(fonts, scope);
      return std::unexpected(std::move(r.error()));
    }
  }
  auto trace = text::end_font_contribution_scope(fonts, scope);
  if (!piece) return piece;
  if (!trace) return std::unexpected(std::move(trace.error()));
  if (!trace->has_value()) return piece;  // overflowed: nothing to replay later

  // `run_faces` is tested first because `per_cluster` may be null.
  ShapingMemoEntry entry{style,  *piece,   std::string(text), std::move(**trace),
                         glyphs, run_faces, run_faces && *per_cluster};
  const uint64_t size = entry_bytes(entry);
  const uint64_t count = memo.entries.size();
  // A cheap first test: it counts one slot beyond those in use, and the slot count worked out
  // below is never smaller than that.
  if (count < kMemoEntries &&
      add_sat(add_sat(memo.bytes, size), kEntryOverhead * (count + 1)) <= kMemoBytes) {
    // The slots the list holds once it has room for one more (it doubles).
    const uint64_t capacity = memo.entries.capacity();
    // With 4 entries and room for 4, one more is charged as 8 slots, 8 * 672 = 5376 bytes; an
    // empty list without room is charged for 1. An entry that does not fit is dropped, and the
    // piece is still returned.
    const uint64_t slots = capacity > count ? capacity : std::max<uint64_t>(1, 2 * count);
    if (add_sat(add_sat(memo.bytes, size), kEntryOverhead * slots) <= kMemoBytes) {
      // Holds only the entry_bytes sums; the slot charge is worked out anew at each insertion and
      // must not be added here.
      memo.bytes += size;
      memo.entries.push_back(std::move(entry));
    }
  }
  return piece;
}

}  // namespace quarn::render
