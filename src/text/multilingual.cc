#include "text/multilingual.hh"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "text/bidi.hh"
#include "text/font_database.hh"
#include "text/shaper.hh"
#include "text/shaping_cache.hh"
#include "text/sfnt.hh"
#include "text/unicode.hh"

namespace quarn::text {

namespace {

// The itemiser's table. A character of a row with a class decides that
// class; the rows without one are neutral, and like the rows of every class
// but Latin and Hangul they mark text that the multilingual shaper must
// take apart from its neighbours: right-to-left, Indic, Thai and East Asian
// text, and the embeddings, overrides and isolates that order text. The
// rows ascend and do not overlap.
struct ScriptRow {
  char32_t first;
  char32_t last;
  std::optional<ScriptClass::Named> script;
  bool shaped_apart;
};

constexpr ScriptRow kScriptRows[] = {
    {0x0041, 0x024F, ScriptClass::Latin, false},      {0x0590, 0x05FF, ScriptClass::Hebrew, true},
    {0x0600, 0x06FF, ScriptClass::Arabic, true},      {0x0700, 0x074F, std::nullopt, true},
    {0x0750, 0x077F, ScriptClass::Arabic, true},      {0x0780, 0x089F, std::nullopt, true},
    {0x08A0, 0x08FF, ScriptClass::Arabic, true},      {0x0900, 0x097F, ScriptClass::Devanagari, true},
    {0x0E00, 0x0E7F, ScriptClass::Thai, true},        {0x1100, 0x11FF, ScriptClass::Hangul, false},
    {0x1E00, 0x1EFF, ScriptClass::Latin, false},      {0x202A, 0x202E, std::nullopt, true},
    {0x2066, 0x2069, std::nullopt, true},             {0x3000, 0x303F, std::nullopt, true},
    {0x3040, 0x30FF, ScriptClass::Kana, true},        {0x3130, 0x318F, ScriptClass::Hangul, false},
    {0x31F0, 0x31FF, ScriptClass::Kana, true},        {0x3400, 0x4DBF, ScriptClass::Han, true},
    {0x4DC0, 0x4DFF, std::nullopt, true},             {0x4E00, 0x9FFF, ScriptClass::Han, true},
    {0xA8E0, 0xA8FF, ScriptClass::Devanagari, true},
    {0xA960, 0xA97F, ScriptClass::Hangul, false},     {0xAC00, 0xD7FF, ScriptClass::Hangul, false},
    {0xF900, 0xFAFF, ScriptClass::Han, true},         {0xFF66, 0xFF9F, ScriptClass::Kana, true},
    {0xFFA0, 0xFFDC, ScriptClass::Hangul, false},
};

const ScriptRow* script_row(char32_t c) {
  // The search ends at the first row that starts past c.
  for (const ScriptRow& row : kScriptRows) {
    if (c < row.first) break;
    if (c <= row.last) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<ScriptClass> script_class_of(char32_t c) {
  // Most slide text is ASCII: letters and what follows them decide Latin.
  if (c < 0x80) return c >= 0x41 ? std::optional<ScriptClass>(ScriptClass::Latin) : std::nullopt;
  if (const ScriptRow* row = script_row(c); row != nullptr && row->script) return ScriptClass(*row->script);
  // Below Greek, what the table leaves is digits, punctuation, symbols,
  // marks and letters of Latin script.
  if (c < 0x0370) return std::nullopt;
  return other_script_class(c);
}

bool needs_script_items(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    if (c < 0x0370) continue;
    if (const ScriptRow* row = script_row(c); row != nullptr && row->shaped_apart) return true;
    if (other_script_class(c)) return true;
  }
  return false;
}

std::optional<ScriptClass> other_script_class(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode code = uscript_getScript(UChar32(c), &status);
  if (U_FAILURE(status)) return std::nullopt;
  switch (code) {
    // Neutral, or a script the table's classes stand for: those of its
    // characters outside the table stay neutral.
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_UNKNOWN:
    case USCRIPT_LATIN:
    case USCRIPT_ARABIC:
    case USCRIPT_HEBREW:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_THAI:
    case USCRIPT_HAN:
    case USCRIPT_HANGUL:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_KATAKANA_OR_HIRAGANA:
      return std::nullopt;
    default:
      break;
  }
  if (code < 0) return std::nullopt;
  return ScriptClass::other(int(code));
}

uint32_t script_class_tag(ScriptClass script) {
  static constexpr uint32_t kTags[] = {
      sfnt_tag('L', 'a', 't', 'n'), sfnt_tag('A', 'r', 'a', 'b'), sfnt_tag('H', 'e', 'b', 'r'),
      sfnt_tag('D', 'e', 'v', 'a'), sfnt_tag('T', 'h', 'a', 'i'), sfnt_tag('H', 'a', 'n', 'i'),
      sfnt_tag('H', 'a', 'n', 'g'), sfnt_tag('H', 'i', 'r', 'a'), sfnt_tag('Z', 'y', 'y', 'y')};
  if (auto named = script.named()) return kTags[size_t(*named)];
  // ICU's short name is the ISO 15924 code ("Beng").
  const char* name = uscript_getShortName(UScriptCode(script.icu_code()));
  if (name == nullptr || std::char_traits<char>::length(name) != 4) return kTags[size_t(ScriptClass::Common)];
  return sfnt_tag(name[0], name[1], name[2], name[3]);
}

namespace {

struct FaceRun {
  size_t start, end;
  ScriptClass script;
  uint8_t level;
  FontId font;
};

struct ShapingPiece {
  size_t start, end;
  double size;
  FontId font;
  bool small_caps;
  ScriptClass script;
  uint8_t level;
  bool uppercase;
};

bool holds_lowercase(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = next_char(text, i);
    if ((c >= 'a' && c <= 'z') || (c >= 0xAA && is_lowercase(c))) return true;
  }
  return false;
}

uint8_t direction_of(uint8_t level) { return level % 2 == 1 ? 2 : 1; }

// Maps the clusters of upper-cased text back to the piece's own characters
// and folds clusters that now overlap.
TextResult<std::vector<GlyphCluster>> map_uppercase_clusters(
    std::string_view piece_text, const std::vector<GlyphCluster>& clusters) {
  std::vector<uint32_t> owner;
  uint32_t index = 0;
  for (size_t i = 0; i < piece_text.size(); ++index) {
    char32_t c = next_char(piece_text, i);
    owner.insert(owner.end(), upper_case_length(c), index);
  }
  std::vector<GlyphCluster> mapped;
  for (const GlyphCluster& cluster : clusters) {
    if (cluster.char_start >= owner.size()) {
      return std::unexpected(
          TextLayoutError::shaping("uppercase cluster starts outside its logical owner"));
    }
    if (cluster.char_end == 0) {
      return std::unexpected(TextLayoutError::shaping("empty uppercase cluster"));
    }
    if (cluster.char_end - 1 >= owner.size()) {
      return std::unexpected(
          TextLayoutError::shaping("uppercase cluster ends outside its logical owner"));
    }
    GlyphCluster next{cluster.glyph_start, cluster.glyph_end, owner[cluster.char_start],
                      owner[cluster.char_end - 1] + 1};
    if (!mapped.empty()) {
      GlyphCluster& last = mapped.back();
      if (next.char_start < last.char_end && last.char_start < next.char_end) {
        last.glyph_end = next.glyph_end;
        last.char_start = std::min(last.char_start, next.char_start);
        last.char_end = std::max(last.char_end, next.char_end);
        continue;
      }
    }
    mapped.push_back(next);
  }
  return mapped;
}

}  // namespace

namespace {

// The shaper's form of a language tag: lower case, '-' for '_'.
std::string shaper_language(std::string_view tag) {
  std::string language;
  language.reserve(tag.size());
  for (char c : tag) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    language += c == '_' ? '-' : c;
  }
  return language;
}

// The glyphs the request gives in a loaded face, at a size, with the
// clusters that tie them to the request's text.
TextResult<SegmentGlyphs> request_glyphs(const FontDatabase& database, FontId font, double size,
                                         const ShapeRequest& request) {
  const LoadedFace* face = database.loaded(font);
  if (face == nullptr) return std::unexpected(TextLayoutError::not_loaded(font));
  if (!face->shaper) {
    return std::unexpected(TextLayoutError::shaping("failed to read font face: no shaper"));
  }
  const std::string_view text = request.text;
  const std::shared_ptr<const std::vector<ShapedGlyph>> remembered =
      shape_glyphs_remembered_shared(database, *face, request);
  const std::vector<ShapedGlyph>& shaped = *remembered;
  SegmentGlyphs out;
  double scale = size / double(face->units_per_em);
  size_t count = shaped.size();
  out.glyphs.reserve(count);
  out.positions.x_advances.reserve(count);
  out.positions.y_advances.reserve(count);
  out.positions.x_offsets.reserve(count);
  out.positions.y_offsets.reserve(count);
  for (const ShapedGlyph& glyph : shaped) {
    out.glyphs.push_back(uint16_t(glyph.glyph));
    out.positions.x_advances.push_back(double(glyph.x_advance) * scale);
    out.positions.y_advances.push_back(double(glyph.y_advance) * scale);
    out.positions.x_offsets.push_back(double(glyph.x_offset) * scale);
    out.positions.y_offsets.push_back(double(glyph.y_offset) * scale);
  }
  out.clusters = glyph_clusters(text, shaped);
  return out;
}

// shape_segment with the language already in the shaper's form.
TextResult<SegmentGlyphs> shape_segment_as(const FontDatabase& database, FontId font, std::string_view text,
                                           double size, std::string_view language, ScriptClass script,
                                           uint8_t direction, bool small_caps, JoiningContext joining = {}) {
  return request_glyphs(
      database, font, size,
      ShapeRequest{text, script_class_tag(script), direction == 2, language, small_caps, joining.before,
                   joining.after});
}

// A piece of `base`'s kind holding the segment's glyphs, in `face` at `size`.
ShapedText shaped_piece(const ShapedText& base, std::string_view text, FontId font, double size,
                        const LoadedFace& face, SegmentGlyphs& segment) {
  ShapedText shaped = base;
  shaped.text = std::string(text);
  shaped.font = font;
  shaped.size = size;
  shaped.glyphs = std::move(segment.glyphs);
  shaped.advances = segment.positions.x_advances;
  double width = -0.0;
  for (double advance : shaped.advances) width += advance;
  shaped.width = width;
  double scale = size / double(face.units_per_em);
  shaped.ascent = double(face.ascender) * scale;
  shaped.descent = -double(face.descender) * scale;
  shaped.line_gap = double(face.line_gap) * scale;
  return shaped;
}

// The text after `piece` that it is shaped with, so that the face's kerning
// across their meeting stays in its advances: the spaces after a word, or the
// first cluster of the word after spaces (or, in text of a script of its
// own, after a word), when the two pieces meet in one face, size, level and
// capitals, left to right. Empty when there is none.
std::string_view kerning_context(const ShapingPiece& piece, const ShapingPiece& next,
                                 std::string_view text) {
  if (next.start != piece.end || next.font != piece.font || next.size != piece.size ||
      next.script != piece.script || next.level != piece.level || piece.level % 2 != 0 ||
      next.small_caps != piece.small_caps || next.uppercase != piece.uppercase) {
    return {};
  }
  const std::string_view after = text.substr(next.start, next.end - next.start);
  if (after.empty()) return {};
  if (all_spaces(after)) return after;
  // Text of a script of its own is cut at every break between its words (a
  // Tibetan tsheg and the syllable after it): a word kerns with the next
  // word's first cluster as spaces do.
  if (!piece.script.is_other() && !all_spaces(text.substr(piece.start, piece.end - piece.start))) return {};
  // An ASCII character before ASCII is a cluster of its own, CR LF aside.
  if (uint8_t(after[0]) < 0x80 && after[0] != '\r' &&
      (after.size() == 1 || uint8_t(after[1]) < 0x80)) {
    return after.substr(0, 1);
  }
  const std::vector<size_t> clusters = grapheme_boundaries(after);
  return clusters.size() > 1 ? after.substr(0, clusters[1]) : std::string_view{};
}

// The glyphs of a piece shaped together with the text after it, less that
// text's. Nothing when a cluster crosses the piece's end.
std::optional<SegmentGlyphs> piece_of_joint(SegmentGlyphs joint, uint32_t piece_chars) {
  size_t kept = 0;
  while (kept < joint.clusters.size() && joint.clusters[kept].char_start < piece_chars) ++kept;
  if (kept == 0 || joint.clusters[kept - 1].char_end != piece_chars) return std::nullopt;
  const size_t glyphs = joint.clusters[kept - 1].glyph_end;
  joint.clusters.resize(kept);
  joint.glyphs.resize(glyphs);
  for (std::vector<double>* values : {&joint.positions.x_advances, &joint.positions.y_advances,
                                      &joint.positions.x_offsets, &joint.positions.y_offsets}) {
    values->resize(glyphs);
  }
  return joint;
}

}  // namespace

namespace {

// One mark per byte offset and the end: 1 where the caller marks a break,
// 2 where the U+0020 characters before a break start.
std::vector<uint8_t> break_marks(std::string_view text, std::span<const size_t> breaks) {
  std::vector<uint8_t> is_break(text.size() + 1, 0);
  for (size_t p : breaks) {
    if (p > text.size()) continue;
    is_break[p] = 1;
    size_t q = p;
    while (q > 0 && text[q - 1] == ' ') {
      --q;
      if (is_break[q] == 0) is_break[q] = 2;
    }
  }
  return is_break;
}

// How a cluster whose first character has no script of its own (Unicode's
// Common and Inherited) takes a script from the text around it.
enum class Attachment : uint8_t { Own, Opening, Closing, Other };

Attachment attachment_of(char32_t c) {
  if (c < 0x80) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Attachment::Own;
    if (c == '(' || c == '[' || c == '{') return Attachment::Opening;
    if (c == ')' || c == ']' || c == '}') return Attachment::Closing;
    return Attachment::Other;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode code = uscript_getScript(UChar32(c), &status);
  if (U_FAILURE(status) || (code != USCRIPT_COMMON && code != USCRIPT_INHERITED)) return Attachment::Own;
  // Inverted Spanish marks open the sentence they stand before.
  if (c == 0x00A1 || c == 0x00BF) return Attachment::Opening;
  switch (u_charType(UChar32(c))) {
    case U_START_PUNCTUATION:
    case U_INITIAL_PUNCTUATION: return Attachment::Opening;
    case U_END_PUNCTUATION:
    case U_FINAL_PUNCTUATION: return Attachment::Closing;
    default: return Attachment::Other;
  }
}

// Whether an opening mark is the one a closing mark closes: a bracket's own
// pair, or for a closing quote the nearest open quote or sentence mark.
bool closes(char32_t opening, char32_t closing) {
  if (u_getIntPropertyValue(UChar32(closing), UCHAR_BIDI_PAIRED_BRACKET_TYPE) == U_BPT_CLOSE) {
    return char32_t(u_getBidiPairedBracket(UChar32(closing))) == opening;
  }
  return u_getIntPropertyValue(UChar32(opening), UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_OPEN;
}

// The quotation marks that close a quote they follow, one bit each.
constexpr char32_t kQuoteMarks[] = {U'\u00AB', U'\u00BB', U'\u2039', U'\u203A', U'\u201E',
                                    U'\u201C', U'\u201D', U'\u201A', U'\u2018', U'\u2019'};

uint16_t quote_bit(char32_t c) {
  if (c < 0x00AB || c > 0x203A || (c > 0x00BB && c < 0x2018)) return 0;
  for (size_t k = 0; k < std::size(kQuoteMarks); ++k) {
    if (kQuoteMarks[k] == c) return uint16_t(1u << k);
  }
  return 0;
}

// The marks that close a quote the mark opens, as the quoting styles pair
// them, either way round where a style turns them: «» »« »», ‹› ›‹ ››,
// „“ „” (German, Polish), ‚‘ ‚’, “” ”” (Swedish) and ‘’ ’’. A closing
// quote of one style is the opening one of another, so which a mark is
// comes from the marks before and after it, not from its category alone.
uint16_t quote_closers(char32_t opening) {
  switch (opening) {
    case U'\u00AB': return quote_bit(U'\u00BB');
    case U'\u00BB': return quote_bit(U'\u00AB') | quote_bit(U'\u00BB');
    case U'\u2039': return quote_bit(U'\u203A');
    case U'\u203A': return quote_bit(U'\u2039') | quote_bit(U'\u203A');
    case U'\u201E': return quote_bit(U'\u201C') | quote_bit(U'\u201D');
    case U'\u201A': return quote_bit(U'\u2018') | quote_bit(U'\u2019');
    case U'\u201C':
    case U'\u201D': return quote_bit(U'\u201D');
    case U'\u2018':
    case U'\u2019': return quote_bit(U'\u2019');
    default: return 0;
  }
}

// Gives each cluster of no script of its own that stands in or beside text
// of a script of its own (Cyrillic, Bengali) that text's class: an opening
// mark the class of the text after it, a closing mark that of the mark it
// closes, any other the class of the text before it, or at the run's start
// the text after it. A quotation mark that follows an open quote of its
// pair closes it, whatever its category ("„Α“"); one of closing category
// that closes none opens a quote when a mark of its pair follows ("»Α«").
// Beside text of the table's classes a cluster keeps the class it decides,
// if any.
void attach_to_own_scripts(std::string_view text, std::span<const size_t> bounds,
                           std::vector<std::optional<ScriptClass>>& classes) {
  const size_t n = classes.size();
  std::vector<Attachment> kinds(n);
  std::vector<char32_t> firsts(n);
  for (size_t i = 0; i < n; ++i) {
    size_t at = bounds[i];
    firsts[i] = next_char(text, at);
    // A cluster that decides a script of its own has one.
    kinds[i] = classes[i] && classes[i]->is_other() ? Attachment::Own : attachment_of(firsts[i]);
  }
  // The quotation mark each cluster starts with, if any; U+2019 between two
  // letters is an apostrophe ("п’ять", "Ivan’s"), which quotes nothing.
  std::vector<uint16_t> quotes(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (kinds[i] == Attachment::Own) continue;
    quotes[i] = quote_bit(firsts[i]);
    if (firsts[i] == U'\u2019' && i > 0 && i + 1 < n && u_isalpha(UChar32(firsts[i - 1])) &&
        u_isalpha(UChar32(firsts[i + 1]))) {
      quotes[i] = 0;
    }
  }
  // The class of the nearest cluster of a script of its own after each one
  // (nothing: none, or one of no own script), and whether there is one; and
  // the quotation marks that start clusters after it.
  std::vector<std::optional<ScriptClass>> after(n);
  std::vector<bool> has_after(n, false);
  std::vector<uint16_t> quotes_after(n, 0);
  for (size_t i = n; i-- > 1;) {
    quotes_after[i - 1] = quotes_after[i] | quotes[i];
    if (kinds[i] == Attachment::Own) {
      after[i - 1] = classes[i];
      has_after[i - 1] = true;
    } else {
      after[i - 1] = after[i];
      has_after[i - 1] = has_after[i];
    }
  }
  struct Open {
    char32_t mark;
    std::optional<ScriptClass> script;
  };
  constexpr size_t kOpenMarks = 64;
  std::vector<Open> open;
  std::optional<ScriptClass> before;
  bool has_before = false;
  std::vector<std::optional<ScriptClass>> attached(n);
  for (size_t i = 0; i < n; ++i) {
    std::optional<ScriptClass> to;
    Attachment kind = kinds[i];
    if (const uint16_t quote = quotes[i]; quote != 0) {
      auto match = std::find_if(open.rbegin(), open.rend(),
                                [&](const Open& o) { return (quote_closers(o.mark) & quote) != 0; });
      if (match != open.rend()) {
        attached[i] = match->script;
        open.erase(std::prev(match.base()), open.end());
        continue;
      }
      if (kind == Attachment::Closing && (quote_closers(firsts[i]) & quotes_after[i]) != 0) {
        kind = Attachment::Opening;
      }
    }
    switch (kind) {
      case Attachment::Own:
        before = classes[i];
        has_before = true;
        continue;
      case Attachment::Opening:
        to = has_after[i] ? after[i] : before;
        if (open.size() < kOpenMarks) open.push_back({firsts[i], to});
        break;
      case Attachment::Closing: {
        auto match = std::find_if(open.rbegin(), open.rend(), [&](const Open& o) { return closes(o.mark, firsts[i]); });
        if (match != open.rend()) {
          to = match->script;
          open.erase(std::prev(match.base()), open.end());
        } else {
          to = has_before ? before : after[i];
        }
        break;
      }
      case Attachment::Other: to = has_before ? before : after[i]; break;
    }
    attached[i] = to;
  }
  for (size_t i = 0; i < n; ++i) {
    if (kinds[i] != Attachment::Own && attached[i] && attached[i]->is_other()) classes[i] = attached[i];
  }
}

std::vector<ScriptItem> items_of(std::string_view text, const std::vector<uint8_t>& is_break,
                                 std::span<const uint8_t> levels) {
  std::vector<ScriptItem> items;
  if (text.empty()) return items;
  const std::vector<size_t> bounds = grapheme_boundaries(text);
  const size_t clusters = bounds.size() - 1;
  // The class a cluster decides: that of its first character that decides
  // one.
  auto decided = [&](size_t i) -> std::optional<ScriptClass> {
    for (size_t k = bounds[i]; k < bounds[i + 1];) {
      if (auto script = script_class_of(next_char(text, k))) return script;
    }
    return std::nullopt;
  };
  // Only text of a script of its own has clusters that attach to the text
  // beside them: the rest is walked once, and a walk that meets such text
  // starts again with every cluster's class attached.
  std::vector<std::optional<ScriptClass>> attached;
  for (;;) {
    size_t start = 0;
    ScriptClass previous_class = ScriptClass::Common;
    uint8_t previous_level = levels[0];
    bool own_script = false;
    for (size_t i = 0; i < clusters; ++i) {
      const size_t b = bounds[i];
      const size_t e = bounds[i + 1];
      const std::optional<ScriptClass> script = attached.empty() ? decided(i) : attached[i];
      if (attached.empty() && script && script->is_other()) {
        own_script = true;
        break;
      }
      // A cluster that decides nothing takes the class before it.
      const ScriptClass cls = script.value_or(previous_class);
      const uint8_t level = levels[b];
      if (b > start && (cls != previous_class || level != previous_level)) {
        items.push_back({start, b, previous_class, previous_level});
        start = b;
      }
      if (is_break[e] != 0 && e < text.size()) {
        items.push_back({start, e, cls, level});
        start = e;
      }
      previous_class = cls;
      previous_level = level;
    }
    if (own_script) {
      items.clear();
      attached.resize(clusters);
      for (size_t j = 0; j < clusters; ++j) attached[j] = decided(j);
      attach_to_own_scripts(text, bounds, attached);
      continue;
    }
    if (start < text.size()) items.push_back({start, text.size(), previous_class, previous_level});
    break;
  }
  return items;
}

}  // namespace

TextResult<std::vector<ScriptItem>> script_items(std::string_view text, std::span<const size_t> breaks,
                                                 std::span<const uint8_t> levels) {
  if (levels.size() != text.size()) {
    return std::unexpected(TextLayoutError::layout("bidi levels do not cover the run text"));
  }
  return items_of(text, break_marks(text, breaks), levels);
}

namespace {

// The text a cluster is drawn as in capitals: upper-cased for all caps, and
// also for small caps, whose face may draw it so.
std::string_view capitals_of(std::string_view cluster, std::string& scratch) {
  if (cluster.size() == 1) {
    const char c = cluster[0];
    if (c < 'a' || c > 'z') return cluster;
    scratch.assign(1, char(c - 'a' + 'A'));
    return scratch;
  }
  scratch = to_upper_full(cluster);
  return scratch;
}

// The faces of each item's grapheme clusters, chosen for the text as it is
// drawn: in all caps the upper-cased cluster; in small caps the cluster,
// unless its face lacks the capitals it may be drawn as, which a face that
// has them draws instead. Consecutive clusters (or parts of one) in one
// face form one face run.
std::vector<FaceRun> face_runs_of(FontDatabase& database, const ShapedText& run,
                                  std::span<const ScriptItem> items, const CapsOptions& caps) {
  std::vector<FaceRun> face_runs;
  const std::string_view text = run.text;
  ClusterFaces faces(database, run.font, run.bold, run.italic, text);
  std::string scratch;
  for (const ScriptItem& item : items) {
    const std::string_view item_text = text.substr(item.start, item.end - item.start);
    const std::vector<size_t> clusters = grapheme_boundaries(item_text);
    std::optional<FontId> current;
    size_t run_start = item.start;
    auto add = [&](size_t at, FontId font) {
      if (current && *current != font) {
        face_runs.push_back({run_start, at, item.script, item.level, *current});
        run_start = at;
      }
      current = font;
    };
    for (size_t i = 0; i + 1 < clusters.size(); ++i) {
      const std::string_view cluster = item_text.substr(clusters[i], clusters[i + 1] - clusters[i]);
      const size_t at = item.start + clusters[i];
      const std::string_view capitals =
          caps.all_caps || caps.small_caps ? capitals_of(cluster, scratch) : cluster;
      if (caps.all_caps && capitals != cluster) {
        add(at, faces.next(capitals).front().font);
        continue;
      }
      const std::span<const ClusterPart> parts = faces.next(cluster);
      if (caps.small_caps && capitals != cluster && holds_lowercase(cluster) &&
          !faces.covers(parts.front().font, capitals)) {
        const FontId typed = parts.front().font;
        const FontId drawn = faces.next(capitals).front().font;
        add(at, faces.covers(drawn, capitals) ? drawn : typed);
        continue;
      }
      size_t from = 0;
      for (const ClusterPart& part : parts) {
        add(at + from, part.font);
        from = part.end;
      }
    }
    if (current) face_runs.push_back({run_start, item.end, item.script, item.level, *current});
  }
  return face_runs;
}

// The pieces of each face run in capitals: the face run whole, in capitals
// or with the face's small capitals, or, for small caps that the face lacks,
// a piece a grapheme cluster with the lower-case ones upper-cased at 80
// percent of the size, and a note for the caller.
TextResult<std::vector<ShapingPiece>> capital_pieces(const FontDatabase& database, const ShapedText& run,
                                                     std::span<const FaceRun> face_runs, const CapsOptions& caps) {
  const std::string_view text = run.text;
  std::vector<ShapingPiece> pieces;
  for (const FaceRun& face_run : face_runs) {
    std::string_view run_text = text.substr(face_run.start, face_run.end - face_run.start);
    auto whole = [&](bool small_caps, bool uppercase) {
      pieces.push_back({face_run.start, face_run.end, run.size, face_run.font, small_caps,
                        face_run.script, face_run.level, uppercase});
    };
    if (caps.small_caps && holds_lowercase(run_text)) {
      std::string lower = to_lower_full(run_text);
      const uint8_t direction = direction_of(face_run.level);
      auto plain = shape_segment_as(database, face_run.font, lower, run.size, {}, face_run.script, direction,
                                    false);
      if (!plain) return std::unexpected(std::move(plain.error()));
      auto smcp = shape_segment_as(database, face_run.font, lower, run.size, {}, face_run.script, direction,
                                   true);
      if (!smcp) return std::unexpected(std::move(smcp.error()));
      bool applies = plain->glyphs != smcp->glyphs;
      if (caps.all_caps) {
        whole(false, true);
      } else if (applies) {
        whole(true, false);
      } else {
        const LoadedFace* face = database.loaded(face_run.font);
        std::string note = "small caps: selected face '" + (face ? face->family : std::string()) +
                           "' lacks an applicable smcp substitution for " +
                           std::string(script_class_name(face_run.script)) +
                           "; using 80 percent uppercase fallback";
        if (caps.diagnostics != nullptr &&
            std::find(caps.diagnostics->begin(), caps.diagnostics->end(), note) ==
                caps.diagnostics->end()) {
          caps.diagnostics->push_back(std::move(note));
        }
        std::vector<size_t> clusters = grapheme_boundaries(run_text);
        for (size_t i = 0; i + 1 < clusters.size(); ++i) {
          std::string_view cluster = run_text.substr(clusters[i], clusters[i + 1] - clusters[i]);
          bool lower_case = holds_lowercase(cluster);
          pieces.push_back({face_run.start + clusters[i], face_run.start + clusters[i + 1],
                            lower_case ? run.size * 0.8 : run.size, face_run.font, false,
                            face_run.script, face_run.level, lower_case});
        }
      }
    } else {
      whole(false, caps.all_caps);
    }
  }
  return pieces;
}

// Gives the pieces whose characters took the class of the text beside
// them (none decides one: an emoji, spaces, punctuation in a face of its
// own) the class they have standing alone, where that class would lay them
// otherwise than their level and standing alone lay them: at a
// left-to-right level under a right-to-left script, which the shaper lays
// that way whatever it is asked; and at a right-to-left level an emoji,
// whose sequence no face has whole is drawn in parts that the script would
// order by its own direction. A skin tone modifier drawn apart from its
// emoji would stand before it. Digits and punctuation at a right-to-left
// level keep the script they took.
void keep_neutrals_in_their_direction(std::vector<ShapingPiece>& pieces, std::string_view text) {
  for (ShapingPiece& piece : pieces) {
    if (piece.script == ScriptClass::Common) continue;
    const std::string_view piece_text = text.substr(piece.start, piece.end - piece.start);
    bool decides = false, emoji = false;
    for (size_t i = 0; i < piece_text.size() && !decides;) {
      const char32_t c = next_char(piece_text, i);
      decides = script_class_of(c).has_value();
      emoji = emoji || is_extended_pictographic(c);
    }
    if (decides) continue;
    const bool reordered = piece.level % 2 == 0 ? laid_right_to_left(piece_text, script_class_tag(piece.script)) : emoji;
    if (reordered) piece.script = ScriptClass::Common;
  }
}

}  // namespace

TextResult<SegmentGlyphs> shape_segment(const FontDatabase& database, FontId font,
                                        std::string_view text, double size,
                                        const SegmentProps& props, bool small_caps) {
  return shape_segment_as(database, font, text, size,
                          props.language ? shaper_language(*props.language) : std::string(), props.script,
                          props.direction, small_caps);
}

TextResult<std::vector<ShapedRun>> shape_multilingual_run(
    FontDatabase& database, const ShapedText& run, std::optional<std::string_view> language,
    std::span<const size_t> breaks, std::span<const uint8_t> levels, uint64_t serial_base,
    CapsOptions caps, JoiningContext joining) {
  std::string_view text = run.text;
  std::vector<ShapedRun> result;
  if (text.empty()) return result;
  if (levels.size() != text.size()) {
    return std::unexpected(TextLayoutError::layout("bidi levels do not cover the run text"));
  }
  const std::vector<uint8_t> is_break = break_marks(text, breaks);
  const std::vector<ScriptItem> items = items_of(text, is_break, levels);

  const std::vector<FaceRun> face_runs = face_runs_of(database, run, items, caps);

  auto pieces = capital_pieces(database, run, face_runs, caps);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  keep_neutrals_in_their_direction(*pieces, text);

  // Shaping the pieces. Each piece starts from the run's own fields, less
  // its text and glyphs, which the piece replaces.
  const std::string shaper_tag = language ? shaper_language(*language) : std::string();
  ShapedText base = run;
  base.text = std::string();
  base.glyphs = std::vector<uint16_t>();
  base.advances = std::vector<double>();
  // Characters before a byte offset, counted on as the pieces ascend.
  size_t counted_bytes = 0;
  uint32_t counted = 0;
  auto chars_to = [&](size_t at) {
    if (at < counted_bytes) {
      counted_bytes = 0;
      counted = 0;
    }
    counted += uint32_t(count_chars(text.substr(counted_bytes, at - counted_bytes)));
    counted_bytes = at;
    return counted;
  };
  result.reserve(pieces->size());
  for (size_t k = 0; k < pieces->size(); ++k) {
    const ShapingPiece& piece = (*pieces)[k];
    const LoadedFace* face = database.loaded(piece.font);
    if (face == nullptr) return std::unexpected(TextLayoutError::not_loaded(piece.font));
    std::string_view piece_text = text.substr(piece.start, piece.end - piece.start);
    std::string upper;
    if (piece.uppercase) upper = to_upper_full(piece_text);
    const std::string_view shaped_text = piece.uppercase ? std::string_view(upper) : piece_text;
    std::optional<SegmentGlyphs> kerned;
    const std::string_view context =
        k + 1 < pieces->size() ? kerning_context(piece, (*pieces)[k + 1], text) : std::string_view{};
    if (!context.empty()) {
      // The context follows the piece in the run's text, which serves as it
      // is unless it is shaped in capitals.
      std::string capitals;
      if (piece.uppercase) capitals = upper + to_upper_full(context);
      const std::string_view joint = piece.uppercase
                                         ? std::string_view(capitals)
                                         : text.substr(piece.start, piece_text.size() + context.size());
      auto whole = shape_segment_as(database, piece.font, joint, piece.size, shaper_tag, piece.script,
                                    direction_of(piece.level), piece.small_caps);
      if (!whole) return std::unexpected(std::move(whole.error()));
      kerned = piece_of_joint(std::move(*whole), uint32_t(count_chars(shaped_text)));
    }
    FontId font = piece.font;
    // Only the run's own ends meet another run's letters.
    const JoiningContext ends{piece.start == 0 ? joining.before : std::string_view{},
                              piece.end == text.size() ? joining.after : std::string_view{}};
    auto segment = kerned ? TextResult<SegmentGlyphs>(std::move(*kerned))
                          : shape_segment_as(database, font, shaped_text, piece.size, shaper_tag,
                                             piece.script, direction_of(piece.level), piece.small_caps,
                                             piece.uppercase ? JoiningContext{} : ends);
    if (!segment) return std::unexpected(std::move(segment.error()));
    if (segment->glyphs.empty() && !shaped_text.empty()) {
      // A face without a space glyph drops the characters that show nothing
      // (a word joiner, a variation selector), and a piece of only those
      // would keep no glyph at all. A face with a space hides them instead.
      const char32_t space[] = {U' '};
      if (auto spaced = fallback_face_for_chars(database, space, run.bold, run.italic);
          spaced && *spaced != font) {
        font = *spaced;
        segment = shape_segment_as(database, font, shaped_text, piece.size, shaper_tag, piece.script,
                                   direction_of(piece.level), piece.small_caps);
        if (!segment) return std::unexpected(std::move(segment.error()));
      }
      // The search may have opened faces, which moves the loaded ones.
      face = database.loaded(font);
      if (face == nullptr) return std::unexpected(TextLayoutError::not_loaded(font));
    }
    if (piece.uppercase) {
      auto mapped = map_uppercase_clusters(piece_text, segment->clusters);
      if (!mapped) return std::unexpected(std::move(mapped.error()));
      segment->clusters = std::move(*mapped);
    }
    ShapedText shaped = shaped_piece(base, piece_text, font, piece.size, *face, *segment);
    if (run.source_range) {
      const uint32_t r = run.source_range->first;
      const uint32_t first = chars_to(piece.start);
      shaped.source_range = std::pair{r + first, r + chars_to(piece.end)};
    }
    auto made = new_shaped_run(std::move(shaped), serial_base + k,
                               language ? std::optional<std::string>(std::string(*language))
                                        : std::nullopt,
                               piece.script, direction_of(piece.level), piece.level,
                               std::move(segment->positions), std::move(segment->clusters),
                               is_break[piece.end] == 1);
    if (!made) return std::unexpected(std::move(made.error()));
    result.push_back(std::move(*made));
  }
  return result;
}

TextResult<std::vector<PlacedRun>> shape_single_line(FontDatabase& database, const ShapedText& run) {
  std::vector<PlacedRun> placed;
  if (run.text.empty()) return placed;
  auto levels = paragraph_bidi_levels(run.text, BaseDirection::Auto);
  if (!levels) return std::unexpected(std::move(levels.error()));
  const std::vector<size_t> breaks = paragraph_break_positions(run.text);
  auto runs = shape_multilingual_run(database, run, std::nullopt, breaks, levels->levels, 0, {});
  if (!runs) return std::unexpected(std::move(runs.error()));
  std::vector<LaidOutLine> lines(1);
  lines[0].items.reserve(runs->size());
  for (ShapedRun& shaped : *runs) lines[0].items.emplace_back(std::move(shaped));
  if (auto ordered = order_lines_visually(lines, BaseDirection::Auto); !ordered) {
    return std::unexpected(std::move(ordered.error()));
  }
  placed.reserve(lines[0].items.size());
  double x = 0;
  for (LineItem& item : lines[0].items) {
    ShapedRun& shaped = std::get<ShapedRun>(item);
    const double width = shaped.piece.width;
    placed.push_back({std::move(shaped), x});
    x += width;
  }
  std::ranges::stable_sort(placed, {}, [](const PlacedRun& p) { return p.run.serial; });
  return placed;
}

TextResult<ShapedRun> shape_whole_run(const FontDatabase& database, const ShapedText& run) {
  const LoadedFace* face = database.loaded(run.font);
  if (face == nullptr) return std::unexpected(TextLayoutError::not_loaded(run.font));
  // Script and direction left to the shaper, as shape_cached leaves them.
  auto segment = request_glyphs(database, run.font, run.size, ShapeRequest{.text = run.text});
  if (!segment) return std::unexpected(std::move(segment.error()));
  ScriptClass script = ScriptClass::Common;
  for (size_t i = 0; i < run.text.size();) {
    if (auto decided = script_class_of(next_char(run.text, i))) {
      script = *decided;
      break;
    }
  }
  const bool right_to_left = shaped_right_to_left(run.text);
  ShapedText shaped = shaped_piece(run, run.text, run.font, run.size, *face, *segment);
  return new_shaped_run(std::move(shaped), 0, std::nullopt, script, right_to_left ? 2 : 1, right_to_left ? 1 : 0,
                        std::move(segment->positions), std::move(segment->clusters), true);
}

}  // namespace quarn::text
