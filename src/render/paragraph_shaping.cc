#include "render/paragraph_shaping.hh"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "text/bidi.hh"
#include "text/cluster_spacing.hh"
#include "text/multilingual.hh"
#include "text/trace.hh"
#include "text/unicode.hh"

namespace quarn::render {

namespace {

using text::TextLayoutError;
using text::TextResult;

const RunStyle* first_run_style(const RichParagraph& paragraph) {
  for (const StyledRun& run : paragraph.runs) {
    if (const auto* t = std::get_if<TextRunItem>(&run)) return &t->style;
    if (const auto* f = std::get_if<FieldRunItem>(&run)) return &f->style;
  }
  return nullptr;
}

bool has_run_text(const RichParagraph& paragraph) {
  return std::ranges::any_of(paragraph.runs, [](const StyledRun& run) {
    if (const auto* t = std::get_if<TextRunItem>(&run)) return !t->text.empty();
    if (const auto* f = std::get_if<FieldRunItem>(&run)) return !f->text.empty();
    return false;
  });
}

// A character bullet is a single mark. Diagrams' stored drawings write the
// dot twice ("••") and the authoring program still draws one; drawn whole,
// the second dot would run into the text the hanging indent starts.
std::string first_character(std::string_view declared) {
  size_t end = 0;
  if (!declared.empty()) text::next_char(declared, end);
  return std::string(declared.substr(0, end));
}

}  // namespace

void report_unknown_symbols(const text::FontDatabase& fonts, std::string_view family,
                            std::string_view original, const ShapedPiece& shaped,
                            const std::vector<bool>& drawn_as_bullet,
                            std::vector<std::string>& diagnostics) {
  const std::string_view canonical = symbol_family(family);
  if (canonical.empty()) return;
  const auto position = fonts.loaded_position(shaped.font);
  const bool named = position && text::face_has_family_name(fonts, *position, canonical);
  size_t i = 0;
  size_t j = 0;
  for (size_t n = 0; i < original.size() && j < shaped.text.size(); ++n) {
    const char32_t before = text::next_char(original, i);
    const char32_t after = text::next_char(shaped.text, j);
    const bool replaced = n < drawn_as_bullet.size() && drawn_as_bullet[n];
    if ((before != after && !replaced) || text::is_white_space(before) || before < 0x20 ||
        (before >= 0x7F && before < 0xA0)) {
      continue;
    }
    if (!(before <= 0xFF || (before >= 0xF000 && before <= 0xF0FF))) continue;
    std::string one;
    text::append_utf8(one, before);
    const bool drawable = !replaced && named && position &&
                          text::missing_chars_in_face(fonts, *position, one).empty();
    if (drawable) continue;
    char code[16];
    std::snprintf(code, sizeof code, "%04X", unsigned(before));
    std::string message =
        "Unknown " + std::string(canonical) + " symbol U+" + code + ": original code retained";
    if (std::ranges::find(diagnostics, message) == diagnostics.end()) {
      diagnostics.push_back(std::move(message));
    }
  }
}

TextResult<std::optional<ShapedBullet>> bullet_step(const RichParagraph& paragraph,
                                                    ShapingContext& context, uint8_t direction) {
  const Bullet* number = paragraph.bullet && paragraph.bullet->kind == Bullet::Kind::AutoNumber
                             ? &*paragraph.bullet
                             : nullptr;
  // A paragraph without text shows no number and takes none: the list
  // goes on counting past a blank line the author left in it.
  if (number && !has_run_text(paragraph)) return std::optional<ShapedBullet>();
  AutoNumber request;
  if (number) request = {number->scheme, number->start_at};
  const auto n = numbering_step(context.numbering, paragraph.level, number ? &request : nullptr);
  if (!paragraph.bullet) return std::optional<ShapedBullet>();
  const Bullet& declared = *paragraph.bullet;

  const RunStyle* base = first_run_style(paragraph);
  RunStyle style = base ? *base : RunStyle{};
  style.highlight.reset();
  style.small_caps = false;
  // A bullet is a mark, not text: the authoring program never underlines or
  // strikes it through with its first run, nor shows it as a link.
  style.underline = false;
  style.strike = false;
  style.link_colour.reset();
  const double text_size = style.size.value_or(kDefaultTextSize);
  switch (declared.size.kind) {
    case BulletSize::Kind::Points: style.size = declared.size.value; break;
    case BulletSize::Kind::Fraction: style.size = text_size * declared.size.value; break;
    case BulletSize::Kind::FollowText: style.size = text_size; break;
  }
  const std::optional<std::string>& typeface = declared.typeface;
  if (typeface) style.latin = style.east_asian = style.complex_script = style.symbol = *typeface;
  if (declared.colour) style.fill = dml::SolidPaint{*declared.colour};

  ShapedBullet bullet;
  bullet.character = number == nullptr;
  bullet.original = number ? autonumber_text(number->scheme, *n)
                           : first_character(declared.character);
  // A number leads a right-to-left paragraph in that direction: "12." shows
  // as ".12" and "12)" as "(12", the bracket mirrored. It is shaped in the
  // order it shows, and read as written.
  std::string ordered = bullet.original;
  if (number && direction == 2) {
    auto visual = text::visual_text(bullet.original, text::BaseDirection::RightToLeft);
    if (!visual) return std::unexpected(std::move(visual.error()));
    if (*visual != bullet.original) {
      ordered = std::move(*visual);
      bullet.read_as = bullet.original;
    }
  }
  text::FontDatabase& fonts = *context.fonts;
  const auto family = typeface_for_text(style, bullet.original);
  auto face = text::resolve_face(fonts, family, style.bold, style.italic, false);
  if (!face) return std::unexpected(std::move(face.error()));
  std::string shown = ordered;
  const auto position = fonts.loaded_position(*face);
  const bool usable = family && position && text::face_has_family_name(fonts, *position, *family) &&
                      text::missing_chars_in_face(fonts, *position, shown).empty();
  if (!usable) {
    shown = remap_symbol_bullet(family.value_or(""), ordered);
    auto confirmed = text::face_for_text(fonts, family, style.bold, style.italic, shown);
    if (!confirmed) return std::unexpected(std::move(confirmed.error()));
    // The face the text falls back to is the one that draws it: a character
    // it lacks has no face at all. A counterpart with a nearer common shape
    // is drawn as that; any other is drawn as a plain bullet rather than as
    // a missing-glyph box.
    auto chosen = fonts.loaded_position(*confirmed);
    std::vector<char32_t> missing =
        bullet.character && chosen ? text::missing_chars_in_face(fonts, *chosen, shown)
                                   : std::vector<char32_t>{};
    if (!missing.empty()) {
      std::string nearer;
      bool changed = false;
      for (size_t i = 0; i < shown.size();) {
        const char32_t ch = text::next_char(shown, i);
        const char32_t near = std::ranges::find(missing, ch) != missing.end() ? nearer_symbol(ch) : 0;
        changed = changed || near != 0;
        text::append_utf8(nearer, near != 0 ? near : ch);
      }
      if (changed) {
        auto again = text::face_for_text(fonts, family, style.bold, style.italic, nearer);
        if (!again) return std::unexpected(std::move(again.error()));
        shown = std::move(nearer);
        chosen = fonts.loaded_position(*again);
        missing = chosen ? text::missing_chars_in_face(fonts, *chosen, shown) : std::vector<char32_t>{};
      }
    }
    if (!missing.empty()) {
      std::string drawn;
      for (size_t i = 0; i < shown.size();) {
        const char32_t ch = text::next_char(shown, i);
        const bool lacking = std::ranges::find(missing, ch) != missing.end();
        bullet.drawn_as_bullet.push_back(lacking);
        text::append_utf8(drawn, lacking ? U'\u2022' : ch);
      }
      shown = std::move(drawn);
    }
  }
  auto piece = select_run_faces(context.memo, fonts, shown, style);
  if (!piece) return std::unexpected(std::move(piece.error()));
  // A picture is wider than the dot it is shaped as: it keeps a gap to the text.
  if (declared.kind == Bullet::Kind::Picture) {
    piece->width = std::max(piece->width, *style.size * kPictureBulletHeight * kPictureBulletAdvance);
  }
  if (paragraph.indent < 0) piece->width = -paragraph.indent;
  // A character bullet is centred on its text's line rather than set on the
  // baseline: the middle of its face's ascent-to-descent range stands two
  // fifths of the text's size above the baseline, the middle of the range
  // the line keeps for the text, so a smaller bullet rises and a larger one
  // drops. Numbers stay on the baseline.
  if (declared.kind == Bullet::Kind::Character) {
    piece->baseline_offset += kBulletMiddleShare * text_size - (piece->ascent - piece->descent) / 2;
  }
  bullet.piece = std::move(*piece);
  bullet.family = typeface ? typeface : typeface_for_text(base ? *base : RunStyle{}, bullet.original);
  return std::optional<ShapedBullet>(std::move(bullet));
}

namespace {

// Characters that stay in the piece of the character before them.
bool neutral(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || (c >= 0x0300 && c <= 0x036F);
}

struct PieceRequest {
  std::optional<double> spacing;
  bool small_caps = false;
  bool all_caps = false;
  std::string language;
  std::optional<std::string> family;
};

// Whether two pieces that follow each other meet where the paragraph's
// text has no break opportunity, inside a word split into runs of two
// styles or faces. The line breaker ends a word at the end of every piece
// it is given, so such a paragraph goes to the multilingual shaper, which
// cuts at the paragraph's own opportunities.
bool joins_inside_a_word(const std::vector<InlineItem>& items,
                         const std::vector<std::pair<size_t, PieceRequest>>& requests) {
  std::string chain;
  std::vector<size_t> joins;
  auto meets_inside = [&]() {
    if (joins.empty()) return false;
    const std::vector<size_t> breaks = text::paragraph_break_positions(chain);
    return std::ranges::any_of(joins, [&](size_t at) { return !std::ranges::binary_search(breaks, at); });
  };
  size_t last = 0;
  for (size_t k = 0; k < requests.size(); ++k) {
    const size_t at = requests[k].first;
    const std::string& text = std::get<ShapedPiece>(items[at]).text;
    if (k > 0 && at != last + 1) {
      if (meets_inside()) return true;
      chain.clear();
      joins.clear();
    }
    if (!chain.empty() && !text.empty()) joins.push_back(chain.size());
    chain += text;
    last = at;
  }
  return meets_inside();
}

// Piece family map limits, like the font trace's.
constexpr size_t kFamilyNames = 4096;
constexpr uint64_t kFamilyBytes = 16 * 1024 * 1024;

void drop_font_trace(text::FontDatabase& fonts) {
  if (auto& trace = fonts.trace.trace) {
    trace->entries.clear();
    trace->overflowed = true;
  }
}

std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = text::next_char(text, i);
    const bool space = c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 || c == 0x2028 ||
                       c == 0x2029;
    text::append_utf8(out, space ? U' ' : c);
  }
  return out;
}

}  // namespace

TextResult<ParagraphShaping> shape_text_runs(const RichParagraph& paragraph, uint64_t index,
                                             ShapingContext& context) {
  text::FontDatabase& fonts = *context.fonts;
  ParagraphShaping result;
  if (context.directions && index < context.directions->size()) {
    result.direction = (*context.directions)[index];
  }
  auto bullet = bullet_step(paragraph, context, result.direction);
  if (!bullet) return std::unexpected(std::move(bullet.error()));

  std::vector<InlineItem>& items = result.items;
  // Beside each piece item: its request (by item position).
  std::vector<std::pair<size_t, PieceRequest>> requests;
  size_t family_names = 0;
  uint64_t family_bytes = 0;

  // A paragraph with a stated direction goes to the multilingual shaper,
  // which shapes its pieces again: their own glyphs would go unused.
  const bool piece_glyphs = result.direction == 0;
  // So does one with a piece whose face lacks some of its characters that
  // another face has: those take that face cluster by cluster, and the
  // rest of the piece keeps its own face, metrics and wrapping.
  bool per_cluster_faces = false;
  auto add_piece = [&](std::string_view piece_text, const RunStyle& style,
                       std::optional<std::string> family) -> TextResult<void> {
    // Text written for a symbol font that no face of that font can draw
    // shows the characters its codes stand for, as a bullet does.
    std::string remapped;
    if (family && !symbol_family(*family).empty()) {
      auto face = text::resolve_face(fonts, family, style.bold, style.italic, false);
      if (!face) return std::unexpected(std::move(face.error()));
      const auto position = fonts.loaded_position(*face);
      if (!position || !text::face_has_family_name(fonts, *position, *family) ||
          !text::missing_chars_in_face(fonts, *position, piece_text).empty()) {
        remapped = remap_symbol_bullet(*family, piece_text);
        piece_text = remapped;
      }
    }
    bool per_cluster = false;
    auto piece = select_run_faces(context.memo, fonts, piece_text, style, piece_glyphs, &per_cluster);
    if (!piece) return std::unexpected(std::move(piece.error()));
    per_cluster_faces = per_cluster_faces || per_cluster;
    PieceRequest request{style.character_spacing, style.small_caps, style.all_caps,
                         style.language, std::nullopt};
    if (family) {
      if (family_names + 1 > kFamilyNames || family_bytes + family->size() > kFamilyBytes) {
        drop_font_trace(fonts);
      } else {
        ++family_names;
        family_bytes += family->size();
        request.family = std::move(family);
      }
    }
    requests.emplace_back(items.size(), std::move(request));
    items.emplace_back(std::move(*piece));
    return {};
  };

  // A part between breaks and tabs, cut where the typeface changes.
  auto add_part = [&](std::string_view part, const RunStyle& style) -> TextResult<void> {
    size_t start = 0;
    std::optional<std::string> current;
    for (size_t i = 0; i < part.size();) {
      const size_t at = i;
      const char32_t c = text::next_char(part, i);
      if (at == 0) {
        current = typeface_for_text(style, part.substr(0, i));
        continue;
      }
      if (neutral(c)) continue;
      auto family = typeface_for_text(style, part.substr(at, i - at));
      // What continues a grapheme cluster (a joiner, a mark, a variation
      // selector) stays in its cluster's piece.
      if (family != current && !text::extends_cluster(c)) {
        if (auto r = add_piece(part.substr(start, at - start), style, current); !r) return r;
        start = at;
        current = std::move(family);
      }
    }
    if (start < part.size()) return add_piece(part.substr(start), style, current);
    return {};
  };

  for (const StyledRun& run : paragraph.runs) {
    if (const auto* br = std::get_if<LineBreakItem>(&run)) {
      items.emplace_back(InlineBreak{br->size});
      continue;
    }
    const RunStyle* style = nullptr;
    std::string run_text;
    if (const auto* t = std::get_if<TextRunItem>(&run)) {
      style = &t->style;
      run_text = visible_text(t->text);
    } else {
      const auto& field = std::get<FieldRunItem>(run);
      style = &field.style;
      const bool slide_number =
          field.field_type && field.field_type->size() == 8 &&
          std::ranges::equal(*field.field_type, std::string_view("slidenum"), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
          });
      run_text = slide_number ? std::to_string(context.slide_number) : visible_text(field.text);
    }
    // Lines at CR and LF, each break kept (CR LF is two); tabs inside a
    // line become the breaker's tab items rather than glyphs.
    size_t line_start = 0;
    // Whether a piece of this run already stands on the current line.
    bool on_line = false;
    for (size_t i = 0; i <= run_text.size(); ++i) {
      const bool end = i == run_text.size();
      const char c = end ? '\0' : run_text[i];
      if (!end && c != '\r' && c != '\n' && c != '\t') continue;
      if (i > line_start) {
        if (auto r = add_part(std::string_view(run_text).substr(line_start, i - line_start),
                              *style);
            !r) {
          return std::unexpected(std::move(r.error()));
        }
        on_line = true;
      }
      if (c == '\t') {
        // The tab stands in its run's line: where no text of the run does,
        // an empty piece of the run's faces before it gives the line that
        // run's height.
        if (!on_line) {
          auto strut = select_run_faces(context.memo, fonts, "", *style);
          if (!strut) return std::unexpected(std::move(strut.error()));
          items.emplace_back(std::move(*strut));
          on_line = true;
        }
        items.emplace_back(std::in_place_type<InlineTab>);
      } else if (!end) {
        on_line = false;
        items.emplace_back(InlineBreak{style->size});
      }
      line_start = i + 1;
    }
  }

  bool multilingual = result.direction != 0 || per_cluster_faces || joins_inside_a_word(items, requests);
  for (const auto& [at, request] : requests) {
    if (request.small_caps || request.all_caps ||
        text::needs_script_items(std::get<ShapedPiece>(items[at]).text)) {
      multilingual = true;
    }
  }

  if (!multilingual) {
    for (const auto& [at, request] : requests) {
      const ShapedPiece& piece = std::get<ShapedPiece>(items[at]);
      if (piece.text.empty()) continue;
      if (auto r = text::record_text_contribution(fonts, piece.font, request.family,
                                                  piece.text.size());
          !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
  } else if (!requests.empty()) {
    std::string paragraph_text;
    std::vector<size_t> starts;
    for (const auto& [at, request] : requests) {
      if (request.small_caps && request.all_caps) {
        return std::unexpected(
            TextLayoutError::shaping("conflicting all-caps and small-caps request"));
      }
      starts.push_back(paragraph_text.size());
      paragraph_text += std::get<ShapedPiece>(items[at]).text;
    }
    const std::vector<size_t> breaks =
        paragraph_text.empty() ? std::vector<size_t>{} : text::paragraph_break_positions(paragraph_text);
    const text::BaseDirection base = result.direction == 1   ? text::BaseDirection::LeftToRight
                                     : result.direction == 2 ? text::BaseDirection::RightToLeft
                                                             : text::BaseDirection::Auto;
    text::ParagraphLevels levels;
    if (!paragraph_text.empty()) {
      auto resolved = text::paragraph_bidi_levels(paragraph_text, base);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      levels = std::move(*resolved);
    }
    std::vector<text::ShapedRun> runs;
    std::vector<std::string> notes;
    for (size_t s = 0; s < requests.size(); ++s) {
      const auto& [at, request] = requests[s];
      const ShapedPiece& piece = std::get<ShapedPiece>(items[at]);
      const size_t start = starts[s];
      const size_t end = start + piece.text.size();
      // The breaks ascend: those of this piece are found by search, not by
      // a scan of the paragraph's per piece, which cost a paragraph of many
      // runs the square of its length.
      std::vector<size_t> inside;
      for (auto b = std::upper_bound(breaks.begin(), breaks.end(), start); b != breaks.end() && *b <= end; ++b) {
        inside.push_back(*b - start);
      }
      std::vector<std::string> segment_notes;
      text::CapsOptions caps{request.small_caps, request.all_caps, &segment_notes};
      std::optional<std::string_view> language;
      if (!request.language.empty()) language = request.language;
      // A word of cursive script split between runs joins across the split:
      // the neighbouring request's letters at the split, when the letters on
      // both sides of it join.
      auto neighbour_edge = [&](size_t other, bool after) -> std::string_view {
        return text::joining_context(piece.text, std::get<ShapedPiece>(items[requests[other].first]).text, after);
      };
      text::JoiningContext joining;
      if (s > 0 && requests[s - 1].first + 1 == at) joining.before = neighbour_edge(s - 1, false);
      if (s + 1 < requests.size() && requests[s + 1].first == at + 1) joining.after = neighbour_edge(s + 1, true);
      auto shaped = text::shape_multilingual_run(
          fonts, piece, language, inside,
          std::span<const uint8_t>(levels.levels).subspan(start, end - start), runs.size(), caps, joining);
      if (!shaped) return std::unexpected(std::move(shaped.error()));
      for (auto& run : *shaped) runs.push_back(std::move(run));
      for (auto& note : segment_notes) {
        if (std::ranges::find(notes, note) == notes.end()) notes.push_back(std::move(note));
      }
    }
    for (auto& note : notes) context.diagnostics.push_back(std::move(note));

    std::vector<InlineItem> rebuilt;
    // Every item but the pieces, and the runs that replace them.
    rebuilt.reserve(items.size() - requests.size() + runs.size());
    size_t next_run = 0;
    size_t request_index = 0;
    for (size_t at = 0; at < items.size(); ++at) {
      InlineItem& item = items[at];
      // Pieces without a request (a tab's strut) are kept as they are.
      if (request_index >= requests.size() || requests[request_index].first != at) {
        rebuilt.push_back(std::move(item));
        continue;
      }
      const PieceRequest& request = requests[request_index++].second;
      const size_t length = std::get<ShapedPiece>(item).text.size();
      size_t taken = 0;
      while (taken < length) {
        if (next_run >= runs.size()) {
          return std::unexpected(
              TextLayoutError::layout("multilingual paragraph shaping lost a styled text run"));
        }
        text::ShapedRun run = std::move(runs[next_run++]);
        if (taken + run.piece.text.size() > length) {
          return std::unexpected(TextLayoutError::layout(
              "multilingual paragraph shaping crossed a styled text boundary"));
        }
        taken += run.piece.text.size();
        if (request.spacing) {
          // After each grapheme cluster and not between joined letters: the
          // letters around the run (in its piece, or the pieces beside it)
          // tell whether its edge letters join theirs.
          const std::string_view piece_text = std::get<ShapedPiece>(item).text;
          const size_t run_start = taken - run.piece.text.size();
          auto neighbour = [&](size_t other) -> std::string_view {
            return std::get<ShapedPiece>(items[requests[other].first]).text;
          };
          std::string_view before = piece_text.substr(0, run_start);
          std::string_view after = piece_text.substr(taken);
          const size_t own = request_index - 1;
          if (before.empty() && own > 0 && requests[own - 1].first + 1 == at) before = neighbour(own - 1);
          if (after.empty() && own + 1 < requests.size() && requests[own + 1].first == at + 1) {
            after = neighbour(own + 1);
          }
          const std::vector<uint32_t> shares = text::spacing_shares(
              run.piece.text, run.clusters, run.piece.glyphs.size(), run.level % 2 == 1, before, after);
          text::add_spacing(run.piece.advances, shares, *request.spacing);
          text::add_spacing(run.x_advances, shares, *request.spacing);
          double width = 0;
          for (double advance : run.piece.advances) width += advance;
          run.piece.width = width;
          // The run is replaced by the checked one: its parts move over.
          auto checked = text::new_shaped_run(
              std::move(run.piece), run.serial, std::move(run.language), run.script, run.direction, run.level,
              {std::move(run.x_advances), std::move(run.y_advances), std::move(run.x_offsets),
               std::move(run.y_offsets)},
              std::move(run.clusters), run.ends_at_boundary);
          if (!checked) return std::unexpected(std::move(checked.error()));
          run = std::move(*checked);
        }
        if (!run.piece.text.empty()) {
          if (auto r = text::record_text_contribution(fonts, run.piece.font, request.family,
                                                      run.piece.text.size());
              !r) {
            return std::unexpected(std::move(r.error()));
          }
        }
        rebuilt.emplace_back(std::move(run));
      }
    }
    if (next_run < runs.size()) {
      return std::unexpected(
          TextLayoutError::layout("multilingual paragraph shaping produced an unmatched text run"));
    }
    items = std::move(rebuilt);
  }

  if (items.empty()) {
    auto strut = select_run_faces(context.memo, fonts, "", paragraph.paragraph_style);
    if (!strut) return std::unexpected(std::move(strut.error()));
    items.emplace_back(std::move(*strut));
  }
  if (*bullet) {
    const bool has_text = std::ranges::any_of(items, [](const InlineItem& item) {
      if (const auto* p = std::get_if<ShapedPiece>(&item)) return !p->text.empty();
      if (const auto* r = std::get_if<text::ShapedRun>(&item)) return !r->piece.text.empty();
      return false;
    });
    if (has_text) {
      ShapedBullet& b = **bullet;
      if (auto r = text::record_text_contribution(fonts, b.piece.font, b.family,
                                                  b.piece.text.size());
          !r) {
        return std::unexpected(std::move(r.error()));
      }
      if (b.character && b.family) {
        report_unknown_symbols(fonts, *b.family, b.original, b.piece, b.drawn_as_bullet,
                               context.diagnostics);
      }
      items.insert(items.begin(), InlineBullet{std::move(b.piece), std::move(b.read_as)});
    }
  }
  return result;
}

std::vector<text::ParagraphItem> paragraph_items(const std::vector<InlineItem>& items) {
  std::vector<text::ParagraphItem> out;
  out.reserve(items.size());
  for (const InlineItem& item : items) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, text::ShapedRun>) {
            out.emplace_back(v);
          } else if constexpr (std::is_same_v<T, ShapedPiece>) {
            out.emplace_back(text::TextItem{v});
          } else if constexpr (std::is_same_v<T, InlineBreak>) {
            out.emplace_back(text::BreakItem{0});
          } else if constexpr (std::is_same_v<T, InlineBullet>) {
            out.emplace_back(text::PlainTextItem{v.piece});
          } else {
            out.emplace_back(text::TabItem{});
          }
        },
        item);
  }
  return out;
}

}  // namespace quarn::render
