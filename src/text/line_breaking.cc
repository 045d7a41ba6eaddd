// The line breaker: items are cut into words at line-break opportunities
// (phase 1), words fill lines greedily with hyphenation and tab stops
// (phase 2), and each line's trailing spaces become their own item
// (phase 3).
#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>

#include "text/cluster_spacing.hh"
#include "text/font_database.hh"
#include "text/hyphenation.hh"
#include "text/line_builder.hh"
#include "text/shaping_cache.hh"
#include "text/unicode.hh"

namespace quarn::text {

namespace {

constexpr double kTolerance = 0.01;
constexpr size_t kLineItemsReserved = 16;

struct WordChunk {
  std::vector<ParagraphItem> items;
};
struct HyphenatableChunk {
  ShapedText piece;
  std::vector<size_t> offsets;
};
struct ForcedBreakChunk {
  uint8_t kind = 0;
};
using LineChunk = std::variant<WordChunk, HyphenatableChunk, ForcedBreakChunk>;

// Extra spacing per share (spacing_shares: one a glyph in most text) that
// the item's width carries over its shaped width, for the pieces cut from it.
TextResult<double> per_glyph_spacing(const ShapedText& text, const FontDatabase& database) {
  auto shaped = shape_cached(database, text.font, text.text, text.size);
  if (!shaped) return std::unexpected(std::move(shaped.error()));
  const size_t shares = spacing_share_count(shaped->shares, shaped->glyphs.size());
  if (shaped->glyphs.size() == text.advances.size() && shares > 0) {
    return (text.width - shaped->total) / double(shares);
  }
  return 0.0;
}

TextResult<double> trailing_space_advance(const ShapedText& text, const FontDatabase& database) {
  auto spaces = trailing_space_glyphs(text, database);
  if (!spaces) return std::unexpected(std::move(spaces.error()));
  double sum = 0;
  if (spaces->splittable) {
    for (size_t i = text.advances.size() - spaces->count; i < text.advances.size(); ++i) {
      sum += text.advances[i];
    }
  }
  return sum;
}

TextResult<double> word_trailing_spaces(const std::vector<ParagraphItem>& items,
                                        const FontDatabase& database) {
  double sum = 0;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const ShapedText* text = nullptr;
    if (auto* t = std::get_if<TextItem>(&*it)) text = &t->text;
    if (auto* h = std::get_if<HyphenatableTextItem>(&*it)) text = &h->text;
    if (text != nullptr) {
      auto advance = trailing_space_advance(*text, database);
      if (!advance) return advance;
      sum += *advance;
      if (!all_spaces(text->text)) break;
      continue;
    }
    if (auto* run = std::get_if<ShapedRun>(&*it)) {
      if (!all_spaces(run->piece.text)) break;
      sum += run->piece.width;
      continue;
    }
    break;
  }
  return sum;
}

// Whether an item is text of spaces only.
bool is_space_item(const ParagraphItem& item) {
  if (auto* t = std::get_if<TextItem>(&item)) return all_spaces(t->text.text);
  if (auto* r = std::get_if<ShapedRun>(&item)) return all_spaces(r->piece.text);
  return false;
}

std::optional<LeaderFont> leader_of(const ParagraphItem& item) {
  if (auto* t = std::get_if<TextItem>(&item)) return LeaderFont{t->text.font, t->text.size};
  if (auto* p = std::get_if<PlainTextItem>(&item)) return LeaderFont{p->text.font, p->text.size};
  if (auto* r = std::get_if<ShapedRun>(&item)) return LeaderFont{r->piece.font, r->piece.size};
  return std::nullopt;
}

// A word wider than its line is cut inside its text items: a text piece at
// its grapheme boundaries, each part shaped again; a shaped run at those
// boundaries between its clusters that are grapheme boundaries too, each part
// keeping the run's own glyphs and positions. Where a right-to-left run is
// cut, its letters keep the forms they join in across the cut: the head is
// drawn as the word shaped whole draws it, with the stroke that shows the
// word goes on, and fits as it was measured. The cuts of an item are counted
// in logical order: 0 is its start, then those inside it; kItemEnd stands
// for its end.
constexpr size_t kItemEnd = SIZE_MAX;

// How far the heads of an item that start at one of its cuts reach on a
// line: a head ending at or before the item's trailing spaces does not fit;
// every head ending at a cut fits, the whole item untested; or every head up
// to the item's trailing spaces fits, so its content does.
enum class Reach : uint8_t { TooWide, InnerCutsFit, ContentFits };

struct Head {
  size_t cut = 0;  // the last cut whose head fits; the start when none does
  Reach reach = Reach::TooWide;
};

struct TextCuts {
  const ShapedText* piece = nullptr;
  std::vector<size_t> bytes;  // bytes[0] = 0, then the grapheme boundaries inside
  std::vector<size_t> chars;  // characters before each cut, as slicing counts them
  // Where every character has one glyph, the piece's advances before each
  // cut: the guess of where a line ends.
  std::vector<double> advanced;
  double spacing = 0;
  size_t char_count = 0;
  size_t content_end = 0;     // where the trailing spaces of a word's last piece start
  bool content_cut = false;   // and that is a cut inside it
  size_t byte(size_t cut) const { return cut < bytes.size() ? bytes[cut] : piece->text.size(); }
  size_t chars_before(size_t cut) const { return cut < chars.size() ? chars[cut] : char_count; }
};

// A run's cuts, counted once for the whole run, so that cutting it line
// after line does not walk its text again for each cut. Boundary t lies
// after t clusters in logical order (t = the cluster count is the run's
// end); a right-to-left run's clusters, in glyph order, walk its text
// backwards, so its logical start is its last glyphs.
struct RunCuts {
  ShapedRun* run = nullptr;
  ShapedText fields;  // the run's piece without its arrays
  bool backwards = false;
  // At each boundary: the glyph where the clusters after it start (before
  // it, backwards), the characters and bytes before it.
  std::vector<uint32_t> glyphs, chars;
  std::vector<size_t> bytes;
  // The boundary of each cut where some boundaries between clusters lie
  // inside a grapheme; empty where none does (as in most runs), cut k then
  // being boundary k.
  std::vector<uint32_t> at;
  uint32_t content = 0;      // the boundary where the trailing space clusters of a word's last run start
  bool content_cut = false;  // and that is a cut
  uint32_t clusters() const { return uint32_t(run->clusters.size()); }
  // The cuts before the run's end, its start included.
  size_t cuts() const { return at.empty() ? clusters() : at.size(); }
  uint32_t boundary(size_t cut) const {
    if (cut >= cuts()) return clusters();
    return at.empty() ? uint32_t(cut) : at[cut];
  }
  // Adds the advances of the t-th cluster in logical order, glyph by glyph.
  void add_advances(double& sum, uint32_t t) const {
    const GlyphCluster& c = run->clusters[backwards ? clusters() - 1 - t : t];
    for (uint32_t g = c.glyph_start; g < c.glyph_end; ++g) sum += run->x_advances[g];
  }
};

// An item of a long word as it may be cut: not at all, or as text or a run.
using ItemCuts = std::variant<std::monostate, TextCuts, RunCuts>;

// The item's last cut before its end; 0 when it has none.
size_t last_cut(const ItemCuts& cuts) {
  if (const auto* text = std::get_if<TextCuts>(&cuts)) return text->bytes.size() - 1;
  if (const auto* run = std::get_if<RunCuts>(&cuts)) return run->cuts() - 1;
  return 0;
}

// The piece's fields but its text, glyphs and advances, which a part cut
// from it fills itself: the arrays are set aside for the copy, so that every
// other field is taken as it stands without copying a long piece per part.
ShapedText piece_fields(ShapedText& piece) {
  struct Aside {
    ShapedText& piece;
    std::string text;
    std::vector<uint16_t> glyphs;
    std::vector<double> advances;
    ~Aside() {
      piece.text = std::move(text);
      piece.glyphs = std::move(glyphs);
      piece.advances = std::move(advances);
    }
  } aside{piece, std::move(piece.text), std::move(piece.glyphs), std::move(piece.advances)};
  piece.text.clear();
  piece.glyphs.clear();
  piece.advances.clear();
  return piece;
}

// Boundaries [t0, t1) of the run as a run of their own, with the glyphs,
// positions and clusters that fall in them.
TextResult<ShapedRun> run_part(const RunCuts& cuts, uint32_t t0, uint32_t t1, bool boundary) {
  const ShapedRun& run = *cuts.run;
  const uint32_t n = cuts.clusters();
  const size_t g0 = cuts.backwards ? cuts.glyphs[t1] : cuts.glyphs[t0];
  const size_t g1 = cuts.backwards ? cuts.glyphs[t0] : cuts.glyphs[t1];
  const uint32_t c0 = cuts.chars[t0], c1 = cuts.chars[t1];
  auto slice = [&](const std::vector<double>& values) {
    return std::vector<double>(values.begin() + std::ptrdiff_t(g0), values.begin() + std::ptrdiff_t(g1));
  };
  ShapedText piece = cuts.fields;
  piece.text = run.piece.text.substr(cuts.bytes[t0], cuts.bytes[t1] - cuts.bytes[t0]);
  piece.glyphs.assign(run.piece.glyphs.begin() + std::ptrdiff_t(g0), run.piece.glyphs.begin() + std::ptrdiff_t(g1));
  piece.advances = slice(run.piece.advances);
  piece.width = 0;
  for (size_t g = g0; g < g1; ++g) piece.width += run.x_advances[g];
  if (run.piece.source_range) {
    const uint32_t first = run.piece.source_range->first;
    piece.source_range = std::pair{first + c0, first + c1};
  }
  // The part's clusters in glyph order, as the run holds them.
  const uint32_t k0 = cuts.backwards ? n - t1 : t0, k1 = cuts.backwards ? n - t0 : t1;
  std::vector<GlyphCluster> clusters;
  clusters.reserve(k1 - k0);
  for (uint32_t k = k0; k < k1; ++k) {
    const GlyphCluster& c = run.clusters[k];
    clusters.push_back({uint32_t(c.glyph_start - g0), uint32_t(c.glyph_end - g0), c.char_start - c0,
                        c.char_end - c0});
  }
  return new_shaped_run(std::move(piece), run.serial, run.language, run.script, run.direction, run.level,
                        {slice(run.x_advances), slice(run.y_advances), slice(run.x_offsets), slice(run.y_offsets)},
                        std::move(clusters), boundary);
}

// Whether a long word may be broken inside a text: text carrying gated
// attributes stays whole.
bool breakable_text(const ShapedText& piece) {
  return !piece.attributes.gate_word && !piece.attributes.gate_byte;
}

// Whether a run can be cut between its clusters: breakable, its clusters
// following one another through its glyphs and through its text, backwards
// at a right-to-left level, as a run shaped in one direction holds them.
bool cuttable_run(const ShapedRun& run) {
  if (run.clusters.size() < 2 || !breakable_text(run.piece)) return false;
  const size_t glyphs = run.piece.glyphs.size();
  if (run.x_advances.size() != glyphs || run.piece.advances.size() != glyphs) return false;
  return clusters_valid(run.clusters, glyphs, count_chars(run.piece.text), run.level % 2 == 1);
}

// The grapheme boundaries of a long word's items. A grapheme may go on from
// one item into the next, as where a run starts with a mark, a joiner, a
// skin-tone modifier, a variation selector or a vowel sign: the boundaries
// are those of the items' text taken together, as the paragraph holds it,
// never of one item's text alone. An item that is not text (a bullet, an
// inline box) stands between graphemes.
struct ItemGraphemes {
  // ASCII text, whose only grapheme of two characters is CR LF: a boundary
  // after each byte but a CR before an LF, asking for no table.
  bool every_byte = false;
  std::vector<size_t> at;   // otherwise 0, then the boundaries inside the item
  bool joins_next = false;  // the item ends inside a grapheme the next goes on
};

const std::string* text_of(const ParagraphItem& item) {
  if (const auto* text = std::get_if<TextItem>(&item)) return &text->text.text;
  if (const auto* run = std::get_if<ShapedRun>(&item)) return &run->piece.text;
  return nullptr;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return uint8_t(c) < 0x80; });
}

// The graphemes of the word's first `content` items.
std::vector<ItemGraphemes> word_graphemes(const std::vector<ParagraphItem>& word, size_t content) {
  std::vector<ItemGraphemes> out(content);
  for (size_t first = 0; first < content;) {
    if (text_of(word[first]) == nullptr) {
      ++first;
      continue;
    }
    // Text items [first, last) follow one another.
    size_t last = first;
    bool ascii = true, carriage_return = false;
    for (; last < content && text_of(word[last]) != nullptr; ++last) {
      const std::string& text = *text_of(word[last]);
      out[last].every_byte = is_ascii(text);
      ascii = ascii && out[last].every_byte;
      carriage_return = carriage_return || text.ends_with('\r');
    }
    if (last - first == 1 || (ascii && !carriage_return)) {
      // An item's own boundaries are those of the word.
      for (size_t j = first; j < last; ++j) {
        if (out[j].every_byte) continue;
        out[j].at = grapheme_boundaries(*text_of(word[j]));
        out[j].at.pop_back();
      }
      first = last;
      continue;
    }
    std::string joined;
    std::vector<size_t> starts;
    for (size_t j = first; j < last; ++j) {
      starts.push_back(joined.size());
      joined += *text_of(word[j]);
    }
    starts.push_back(joined.size());
    const std::vector<size_t> boundaries = grapheme_boundaries(joined);
    auto b = boundaries.begin();
    for (size_t j = first; j < last; ++j) {
      const size_t start = starts[j - first], end = starts[j - first + 1];
      while (b != boundaries.end() && *b <= start) ++b;
      if (!out[j].every_byte) {
        out[j].at.push_back(0);
        for (; b != boundaries.end() && *b < end; ++b) out[j].at.push_back(*b - start);
      }
      while (b != boundaries.end() && *b < end) ++b;
      out[j].joins_next = j + 1 < last && (b == boundaries.end() || *b != end);
    }
    first = last;
  }
  return out;
}

// The cuts of a piece at its graphemes in the word, none when it is not
// breakable or one grapheme; `last` for the last piece of a word, whose
// trailing spaces do not count.
TextResult<std::optional<TextCuts>> text_cuts(const ShapedText& piece, bool last, ItemGraphemes& graphemes,
                                              const FontDatabase& database) {
  if (!breakable_text(piece)) return std::nullopt;
  TextCuts cuts;
  cuts.piece = &piece;
  if (graphemes.every_byte) {
    cuts.bytes = grapheme_boundaries(piece.text);
    std::erase_if(cuts.bytes, [&](size_t at) { return at >= piece.text.size(); });
    if (cuts.bytes.empty() || cuts.bytes.front() != 0) cuts.bytes.insert(cuts.bytes.begin(), 0);
  } else {
    cuts.bytes = std::move(graphemes.at);
  }
  if (cuts.bytes.size() < 2) return std::nullopt;
  auto k = per_glyph_spacing(piece, database);
  if (!k) return std::unexpected(std::move(k.error()));
  cuts.spacing = *k;
  cuts.char_count = count_chars(piece.text);
  const bool one_glyph_each = piece.advances.size() == cuts.char_count;
  cuts.chars.assign(cuts.bytes.size(), 0);
  if (one_glyph_each) cuts.advanced.assign(cuts.bytes.size(), 0.0);
  for (size_t i = 1; i < cuts.bytes.size(); ++i) {
    cuts.chars[i] = cuts.chars[i - 1] + count_chars(std::string_view(piece.text)
                                                        .substr(cuts.bytes[i - 1], cuts.bytes[i] - cuts.bytes[i - 1]));
    if (!one_glyph_each) continue;
    cuts.advanced[i] = cuts.advanced[i - 1];
    for (size_t c = cuts.chars[i - 1]; c < cuts.chars[i]; ++c) cuts.advanced[i] += piece.advances[c];
  }
  cuts.content_end = piece.text.size();
  if (last) {
    while (cuts.content_end > 0 && piece.text[cuts.content_end - 1] == ' ') --cuts.content_end;
  }
  cuts.content_cut = cuts.content_end < piece.text.size() && std::ranges::binary_search(cuts.bytes, cuts.content_end);
  return cuts;
}

// The cuts of a run at its graphemes in the word, none when it is not
// cuttable or one grapheme; `last` as for a piece.
std::optional<RunCuts> run_cuts(ShapedRun& run, bool last, const ItemGraphemes& graphemes) {
  if (!cuttable_run(run)) return std::nullopt;
  RunCuts cuts;
  cuts.run = &run;
  cuts.backwards = run.level % 2 == 1;
  const uint32_t n = cuts.clusters();
  const auto total = uint32_t(run.piece.glyphs.size());
  cuts.glyphs.reserve(n + 1);
  cuts.chars.reserve(n + 1);
  cuts.bytes.reserve(n + 1);
  const std::string_view text = run.piece.text;
  size_t byte = 0, decoded = 0;
  for (uint32_t t = 0; t <= n; ++t) {
    uint32_t glyph = 0, char_at = 0;
    if (cuts.backwards) {
      glyph = t == 0 ? total : run.clusters[n - t].glyph_start;
      char_at = t == 0 ? 0 : run.clusters[n - t].char_end;
    } else {
      glyph = t < n ? run.clusters[t].glyph_start : total;
      char_at = t < n ? run.clusters[t].char_start : run.clusters[n - 1].char_end;
    }
    for (; decoded < char_at && byte < text.size(); ++decoded) next_char(text, byte);
    cuts.glyphs.push_back(glyph);
    cuts.chars.push_back(char_at);
    cuts.bytes.push_back(t < n ? byte : text.size());
  }
  // Only boundaries between graphemes: a cluster may hold part of one, as
  // the two letters of a flag are two clusters where no glyph draws both.
  const bool ascii = graphemes.every_byte;
  const std::vector<size_t>& inside = graphemes.at;
  size_t g = 0;
  auto between_graphemes = [&](uint32_t t) {
    const size_t at = cuts.bytes[t];
    if (ascii) return !(text[at - 1] == '\r' && text[at] == '\n');
    while (g < inside.size() && inside[g] < at) ++g;
    return g < inside.size() && inside[g] == at;
  };
  for (uint32_t t = 1; t < n; ++t) {
    const bool cut = between_graphemes(t);
    if (cut && cuts.at.empty()) continue;
    if (cuts.at.empty()) {
      // The first boundary inside a grapheme: the cuts before it are listed.
      cuts.at.resize(t);
      std::iota(cuts.at.begin(), cuts.at.end(), 0u);
    }
    if (cut) cuts.at.push_back(t);
  }
  if (cuts.cuts() < 2) return std::nullopt;
  cuts.content = n;
  if (last) {
    while (cuts.content > 0 &&
           all_spaces(text.substr(cuts.bytes[cuts.content - 1], cuts.bytes[cuts.content] - cuts.bytes[cuts.content - 1]))) {
      --cuts.content;
    }
  }
  cuts.content_cut = cuts.content < n && (cuts.at.empty() || std::ranges::binary_search(cuts.at, cuts.content));
  cuts.fields = piece_fields(run.piece);
  return cuts;
}

// How far heads reach, from the first failing head's end (none: every head
// ending at a cut fits) and the item's content end.
Reach reach_of(std::optional<size_t> failed, size_t content_end, bool content_cut) {
  if (failed && *failed <= content_end) return Reach::TooWide;
  return content_cut ? Reach::ContentFits : Reach::InnerCutsFit;
}

// The longest head of a run from cut `from` that fits after `base`: the
// heads are summed cluster by cluster, not shaped again.
Head run_head(const RunCuts& cuts, size_t from, double base, double limit) {
  Head head{from, Reach::InnerCutsFit};
  double sum = 0;
  std::optional<size_t> failed;
  for (size_t cut = from + 1; cut < cuts.cuts(); ++cut) {
    for (uint32_t t = cuts.boundary(cut - 1); t < cuts.boundary(cut); ++t) cuts.add_advances(sum, t);
    if (!(base + sum <= limit)) {
      failed = cuts.boundary(cut);
      break;
    }
    head.cut = cut;
  }
  head.reach = reach_of(failed, cuts.content, cuts.content_cut);
  return head;
}

// The longest head of a piece from cut `from` that fits after `base`. A
// line shapes a few heads about its own length, found from the piece's own
// advances; the rest of a long piece is neither shaped nor copied line after
// line.
TextResult<Head> text_head(const TextCuts& cuts, size_t from, double base, double limit,
                           const FontDatabase& database) {
  const ShapedText& piece = *cuts.piece;
  const size_t inner = cuts.bytes.size() - 1;
  if (from >= inner) return Head{from, reach_of(std::nullopt, cuts.content_end, cuts.content_cut)};
  auto fits = [&](size_t to) -> TextResult<bool> {
    auto shaped = shape_cached(database, piece.font,
                               std::string_view(piece.text).substr(cuts.bytes[from], cuts.bytes[to] - cuts.bytes[from]),
                               piece.size);
    if (!shaped) return std::unexpected(std::move(shaped.error()));
    return base + spaced_total(*shaped, cuts.spacing) <= limit;
  };
  // The last cut that fits lies between `fitting` (the empty head) and
  // `beyond` (inner + 1 stands for the piece's end): bracketed from the
  // guess by doubling steps, then bisected.
  size_t guess = from + 1;
  if (!cuts.advanced.empty()) {
    while (guess < inner && base + (cuts.advanced[guess + 1] - cuts.advanced[from]) <= limit) ++guess;
  }
  size_t fitting = from, beyond = inner + 1;
  auto fit = fits(guess);
  if (!fit) return std::unexpected(std::move(fit.error()));
  if (*fit) {
    fitting = guess;
    for (size_t step = 1; fitting + step <= inner; step *= 2) {
      auto further = fits(fitting + step);
      if (!further) return std::unexpected(std::move(further.error()));
      if (!*further) {
        beyond = fitting + step;
        break;
      }
      fitting += step;
    }
  } else {
    beyond = guess;
    for (size_t step = 1; step < beyond - from; step *= 2) {
      auto nearer = fits(beyond - step);
      if (!nearer) return std::unexpected(std::move(nearer.error()));
      if (*nearer) {
        fitting = beyond - step;
        break;
      }
      beyond -= step;
    }
  }
  while (beyond - fitting > 1) {
    const size_t mid = fitting + (beyond - fitting) / 2;
    auto middle = fits(mid);
    if (!middle) return std::unexpected(std::move(middle.error()));
    (*middle ? fitting : beyond) = mid;
  }
  const std::optional<size_t> failed = beyond <= inner ? std::optional(cuts.bytes[beyond]) : std::nullopt;
  return Head{fitting, reach_of(failed, cuts.content_end, cuts.content_cut)};
}

// A place in a long word: cut `cut` of item `item`, 0 being its start.
struct WordCut {
  size_t item = 0, cut = 0;
  bool operator==(const WordCut&) const = default;
};

// Where one line of a long word ends: after the longest head that fits, or
// where it started when none does; or the rest of the word may fit whole.
struct LineEnd {
  WordCut end;
  bool rest_fits = false;
};

// The least head of a line on which no head fits; `whole` when it leaves
// nothing of the word but its trailing spaces.
struct LeastHead {
  WordCut end;
  bool whole = false;
};

// A word wider than its line, as it is broken: its items before the spaces
// that end it, each item's cuts found when a line first looks inside it,
// and the parts of the items cut at them.
class LongWord {
 public:
  LongWord(std::vector<ParagraphItem>& word, size_t content, const FontDatabase& database)
      : word_(word), content_(content), database_(database), graphemes_(word_graphemes(word, content)),
        found_(content) {}

  // The longest head from `start` that fits after `base`, item after item:
  // items that fit are taken whole, the first that does not is cut.
  TextResult<LineEnd> line_end(WordCut start, double base, double limit, bool first);
  // One grapheme (up to the next cut) of the first item from `start` that
  // can be cut, or the whole of one that cannot, with the bullets before it.
  TextResult<LeastHead> least_head(WordCut start);
  // The part of item j between two of its cuts; the item itself, taken,
  // when that is all of it.
  TextResult<ParagraphItem> part(size_t j, size_t from, size_t to);
  // The word from `start` on, its trailing spaces included, for the queue.
  TextResult<std::vector<ParagraphItem>> rest(WordCut start);

 private:
  TextResult<const ItemCuts*> cuts_of(size_t j);
  // The width of item j from one of its cuts to its end, trailing spaces
  // included.
  TextResult<double> rest_advance(size_t j, size_t from) const;
  // The width of item j whole, less the trailing spaces of the word's last.
  TextResult<double> content_advance(size_t j) const;
  // Whether item j ends inside a grapheme that item j + 1 goes on: a run
  // that starts with a mark, or the part of an emoji sequence that no face
  // has whole after the part in another face.
  bool joined_to_next(size_t j) const { return graphemes_[j].joins_next; }

  std::vector<ParagraphItem>& word_;
  size_t content_;
  const FontDatabase& database_;
  std::vector<ItemGraphemes> graphemes_;
  std::vector<std::optional<ItemCuts>> found_;
};

TextResult<const ItemCuts*> LongWord::cuts_of(size_t j) {
  if (!found_[j]) {
    const bool last = j + 1 == content_;
    if (auto* text = std::get_if<TextItem>(&word_[j])) {
      auto cuts = text_cuts(text->text, last, graphemes_[j], database_);
      if (!cuts) return std::unexpected(std::move(cuts.error()));
      found_[j] = *cuts ? ItemCuts(std::move(**cuts)) : ItemCuts();
    } else if (auto* run = std::get_if<ShapedRun>(&word_[j])) {
      auto cuts = run_cuts(*run, last, graphemes_[j]);
      found_[j] = cuts ? ItemCuts(std::move(*cuts)) : ItemCuts();
    } else {
      found_[j] = ItemCuts();
    }
  }
  return &*found_[j];
}

TextResult<ParagraphItem> LongWord::part(size_t j, size_t from, size_t to) {
  if (from == 0 && to == kItemEnd) return std::move(word_[j]);
  if (const auto* text = std::get_if<TextCuts>(&*found_[j])) {
    return slice_text_item(*text->piece, text->byte(from), text->byte(to), text->spacing, database_,
                           {text->chars_before(from), text->chars_before(to)});
  }
  const RunCuts& run = std::get<RunCuts>(*found_[j]);
  auto made = run_part(run, run.boundary(from), run.boundary(to), to == kItemEnd && run.run->ends_at_boundary);
  if (!made) return std::unexpected(std::move(made.error()));
  return ParagraphItem(std::move(*made));
}

TextResult<double> LongWord::rest_advance(size_t j, size_t from) const {
  if (const auto* text = std::get_if<TextCuts>(&*found_[j])) {
    const ShapedText& piece = *text->piece;
    const size_t start = text->byte(from);
    auto shaped = shape_cached(database_, piece.font, std::string_view(piece.text).substr(start), piece.size);
    if (!shaped) return std::unexpected(std::move(shaped.error()));
    return spaced_total(*shaped, text->spacing);
  }
  const RunCuts& run = std::get<RunCuts>(*found_[j]);
  double sum = 0;
  for (uint32_t t = run.boundary(from); t < run.clusters(); ++t) run.add_advances(sum, t);
  return sum;
}

TextResult<double> LongWord::content_advance(size_t j) const {
  const double advance = item_advance(word_[j]);
  const auto* text = std::get_if<TextItem>(&word_[j]);
  if (j + 1 < content_ || text == nullptr) return advance;
  auto trailing = trailing_space_advance(text->text, database_);
  if (!trailing) return trailing;
  return advance - *trailing;
}

TextResult<std::vector<ParagraphItem>> LongWord::rest(WordCut start) {
  auto first = part(start.item, start.cut, kItemEnd);
  if (!first) return std::unexpected(std::move(first.error()));
  std::vector<ParagraphItem> items;
  items.reserve(word_.size() - start.item);
  items.push_back(std::move(*first));
  items.insert(items.end(), std::make_move_iterator(word_.begin() + std::ptrdiff_t(start.item + 1)),
               std::make_move_iterator(word_.end()));
  return items;
}

TextResult<LeastHead> LongWord::least_head(WordCut start) {
  for (size_t j = start.item; j < content_; ++j) {
    if (std::holds_alternative<PlainTextItem>(word_[j])) continue;
    auto cuts = cuts_of(j);
    if (!cuts) return std::unexpected(std::move(cuts.error()));
    const size_t next = (j == start.item ? start.cut : 0) + 1;
    const bool last = j + 1 == content_;
    if (const auto* text = std::get_if<TextCuts>(*cuts); text != nullptr && next < text->bytes.size()) {
      return LeastHead{{j, next}, last && text->bytes[next] >= text->content_end};
    }
    if (const auto* run = std::get_if<RunCuts>(*cuts); run != nullptr && next < run->cuts()) {
      return LeastHead{{j, next}, last && run->boundary(next) >= run->content};
    }
    // The item ends at its last cut, or it is whole: the head ends with it
    // unless its grapheme goes on in the next item, up to that one's first.
    if (!joined_to_next(j)) return LeastHead{{j + 1, 0}, j + 1 >= content_};
  }
  return LeastHead{{content_, 0}, true};
}

TextResult<LineEnd> LongWord::line_end(WordCut start, double base, double limit, bool first) {
  LineEnd line{start, false};
  for (size_t j = start.item;; ++j) {
    if (j == content_) {
      line.rest_fits = true;
      return line;
    }
    const size_t from = j == start.item ? start.cut : 0;
    if (from == 0) {
      auto advance = content_advance(j);
      if (!advance) return std::unexpected(std::move(advance.error()));
      if (base + *advance <= limit) {
        base += item_advance(word_[j]);
        if (std::holds_alternative<PlainTextItem>(word_[j])) continue;
        if (!joined_to_next(j)) {
          line.end = {j + 1, 0};
          continue;
        }
        // Its last grapheme goes on in the next item: the line may end at
        // its last cut, where the next does not fit.
        auto cuts = cuts_of(j);
        if (!cuts) return std::unexpected(std::move(cuts.error()));
        if (const size_t last = last_cut(**cuts); last > 0) line.end = {j, last};
        continue;
      }
    }
    auto cuts = cuts_of(j);
    if (!cuts) return std::unexpected(std::move(cuts.error()));
    if (std::holds_alternative<std::monostate>(**cuts)) return line;
    TextResult<Head> head = Head{};
    if (const auto* text = std::get_if<TextCuts>(*cuts)) {
      head = text_head(*text, from, base, limit, database_);
      if (!head) return std::unexpected(std::move(head.error()));
    } else {
      head = run_head(std::get<RunCuts>(**cuts), from, base, limit);
    }
    if (head->cut > from) line.end = {j, head->cut};
    if (head->reach == Reach::TooWide) return line;
    // A rest whose cuts all fit may fit whole: it goes back to the queue,
    // to be measured so. On the word's first line, where it did not, it is
    // broken at its last cut.
    if (head->reach == Reach::ContentFits || j + 1 == content_) {
      line.rest_fits = head->reach == Reach::ContentFits || !first;
      return line;
    }
    auto rest = rest_advance(j, from);
    if (!rest) return std::unexpected(std::move(rest.error()));
    if (!(base + *rest <= limit)) return line;
    base += *rest;
    if (!joined_to_next(j)) line.end = {j + 1, 0};
  }
}

class LineBreaker {
 public:
  LineBreaker(const LineLayoutOptions& options, const FontDatabase& database)
      : options_(options), database_(database) {}

  // With `owned` (the same list as `items`) the items are taken, not copied.
  TextResult<std::vector<LaidOutLine>> run(const std::vector<ParagraphItem>& items,
                                           std::vector<ParagraphItem>* owned = nullptr);

 private:
  TextResult<void> cut(const std::vector<ParagraphItem>& items,
                       std::vector<ParagraphItem>* owned);
  TextResult<void> fill();
  TextResult<void> place_hyphenatable(HyphenatableChunk chunk);
  TextResult<bool> break_long_word(std::vector<ParagraphItem>& word);
  TextResult<void> place_head(LongWord& word, WordCut from, WordCut to);
  void place_tab();
  TextResult<void> split_trailing_spaces();
  void close_word() {
    if (!pending_.empty()) {
      queue_.push_back(WordChunk{std::move(pending_)});
      pending_.clear();
    }
  }
  void finish(uint8_t ends_paragraph, uint8_t break_kind) {
    lines_.push_back(finish_line(builder_, options_, database_, ends_paragraph, break_kind));
  }

  const LineLayoutOptions& options_;
  const FontDatabase& database_;
  std::deque<LineChunk> queue_;
  std::vector<ParagraphItem> pending_;
  LineBuilder builder_;
  std::optional<LeaderFont> leader_font_;
  std::vector<LaidOutLine> lines_;
};

TextResult<void> LineBreaker::cut(const std::vector<ParagraphItem>& items,
                                  std::vector<ParagraphItem>* owned) {
  for (size_t index = 0; index < items.size(); ++index) {
    const ParagraphItem& item = items[index];
    auto take = [&]() -> ParagraphItem {
      return owned != nullptr ? std::move((*owned)[index]) : item;
    };
    const ShapedText* text = nullptr;
    const std::string* language = nullptr;
    if (auto* t = std::get_if<TextItem>(&item)) text = &t->text;
    if (auto* h = std::get_if<HyphenatableTextItem>(&item)) {
      text = &h->text;
      language = &h->language;
    }
    if (text != nullptr && !text->text.empty()) {
      std::vector<size_t> positions = line_break_positions(text->text);
      if (positions.empty()) positions.push_back(text->text.size());
      double spacing = 0;
      if (!(positions.size() == 1 && positions[0] == text->text.size())) {
        auto k = per_glyph_spacing(*text, database_);
        if (!k) return std::unexpected(std::move(k.error()));
        spacing = *k;
      }
      if (owned != nullptr && language == nullptr && positions.size() == 1 &&
          positions[0] == text->text.size()) {
        // One word: slicing would give the item itself.
        size_t first = 0;
        if (!pending_.empty() && is_white_space(next_char(text->text, first))) close_word();
        pending_.push_back(take());
        close_word();
        continue;
      }
      size_t start = 0;
      for (size_t end : positions) {
        if (end <= start) continue;
        size_t first = start;
        if (!pending_.empty() && is_white_space(next_char(text->text, first))) close_word();
        auto sliced = slice_text_item(*text, start, end, spacing, database_);
        if (!sliced) return std::unexpected(std::move(sliced.error()));
        start = end;
        if (language != nullptr) {
          const ShapedText& piece = std::get<TextItem>(*sliced).text;
          std::vector<size_t> offsets = hyphenation_offsets(*language, piece.text);
          if (!offsets.empty()) {
            close_word();
            queue_.push_back(HyphenatableChunk{piece, std::move(offsets)});
            queue_.push_back(WordChunk{});
            continue;
          }
        }
        pending_.push_back(std::move(*sliced));
        close_word();
      }
      continue;
    }
    if (text != nullptr || std::holds_alternative<TabItem>(item)) {
      close_word();
      queue_.push_back(WordChunk{{item}});
      continue;
    }
    if (auto* br = std::get_if<BreakItem>(&item)) {
      close_word();
      queue_.push_back(ForcedBreakChunk{br->kind});
      continue;
    }
    if (auto* run = std::get_if<ShapedRun>(&item)) {
      const bool boundary = run->ends_at_boundary;
      pending_.push_back(take());
      if (boundary) close_word();
      continue;
    }
    pending_.push_back(take());
  }
  close_word();
  return {};
}

void LineBreaker::place_tab() {
  resolve_pending_tab(builder_, database_);
  TabStopChoice choice = next_tab_stop(builder_, options_);
  if (options_.wrap && choice.beyond_limit && !builder_.items.empty()) {
    finish(0, 255);
    choice = next_tab_stop(builder_, options_);
  }
  double raised = std::max(builder_.limit, choice.line_limit - builder_.x);
  if (!std::isnan(raised)) builder_.limit = raised;
  double stop = choice.position - builder_.x;
  double w0 = builder_.width;
  uint8_t alignment = choice.alignment;
  if (alignment != kTabCenter && alignment != kTabRight && alignment != kTabDecimal) {
    double t = std::max(0.0, stop - w0);
    std::optional<ShapedText> leader;
    if (choice.leader) leader = make_tab_leader(database_, leader_font_, *choice.leader, t);
    builder_.items.push_back(LineItem(LineTab{std::move(leader), t, t, kTabLeft}));
    builder_.width += t;
    return;
  }
  double d = stop - w0;
  if (choice.clamp) {
    double clamped = std::min(d, (choice.clamp_limit - builder_.x) - w0);
    if (!std::isnan(clamped)) d = clamped;
  }
  builder_.width = w0 + std::max(d, 0.0);
  PendingTab tab;
  tab.clamp = choice.clamp;
  tab.clamp_limit = choice.clamp_limit - builder_.x;
  tab.leader_font = leader_font_;
  tab.item_index = builder_.items.size();
  tab.start = w0;
  tab.stop = stop;
  tab.leader = choice.leader;
  tab.alignment = alignment;
  builder_.pending_tab = tab;
  builder_.items.push_back(LineItem(LineTab{std::nullopt, 0, 0, alignment}));
}

// A word wider than a whole line is broken between two graphemes, as the
// authoring programs break it, instead of running past the line's end: the
// longest head that fits ends the line, line after line, and the rest is
// placed next. The word may hold several items, of several faces, scripts
// and directions: items that fit are placed whole and the first that does
// not is cut, each item in its own logical order, so that a right-to-left
// word's head is its right end as displayed. Called on an empty line only,
// for a word that does not fit it. Its graphemes are those of the
// paragraph's text, so a line never ends where a grapheme goes on from one
// item into the next. A line that holds not one grapheme of the word (its
// bullet counts for none) takes the next grapheme alone, past its end, and
// the rest is broken on the lines after it, so that text in a column
// narrower than a letter runs past it by one grapheme at most; an item that
// cannot be cut (gated text, a run whose clusters do not follow its text)
// goes whole to a line, alone where it does not fit. False when the word
// was not broken.
//
// One pass over the word, whatever its length: heads grow with their cut, so
// a head that does not fit, ending before the word's trailing spaces, shows
// that the rest does not fit either and is broken again at once. Only a rest
// that may fit, or that is one grapheme, goes back to the queue, to be
// measured whole.
TextResult<bool> LineBreaker::break_long_word(std::vector<ParagraphItem>& word) {
  // The items before the spaces that end the word.
  size_t content = word.size();
  while (content > 0 && is_space_item(word[content - 1])) --content;
  if (content == 0) return false;
  LongWord long_word(word, content, database_);
  WordCut at;
  for (bool first = true;; first = false) {
    auto line = long_word.line_end(at, builder_.width, builder_.limit + kTolerance, first);
    if (!line) return std::unexpected(std::move(line.error()));
    // Not one grapheme fits: the least head stands alone, past the line's
    // end, unless it is all the rest, which goes back whole.
    if (!line->rest_fits && line->end == at) {
      auto least = long_word.least_head(at);
      if (!least) return std::unexpected(std::move(least.error()));
      line->end = least->end;
      line->rest_fits = least->whole;
    }
    if (line->rest_fits) {
      if (first) return false;
      auto rest = long_word.rest(at);
      if (!rest) return std::unexpected(std::move(rest.error()));
      queue_.push_front(WordChunk{std::move(*rest)});
      return true;
    }
    if (auto placed = place_head(long_word, at, line->end); !placed) return std::unexpected(std::move(placed.error()));
    finish(0, 255);
    at = line->end;
  }
}

// The head of a long word between two of its places, part by part.
TextResult<void> LineBreaker::place_head(LongWord& word, WordCut from, WordCut to) {
  for (size_t j = from.item; j <= to.item; ++j) {
    if (j == to.item && to.cut == 0) break;
    auto piece = word.part(j, j == from.item ? from.cut : 0, j == to.item ? to.cut : kItemEnd);
    if (!piece) return std::unexpected(std::move(piece.error()));
    if (auto leader = leader_of(*piece)) leader_font_ = leader;
    push_line_item(builder_, std::move(*piece), database_);
  }
  return {};
}

TextResult<void> LineBreaker::place_hyphenatable(HyphenatableChunk chunk) {
  const ShapedText& piece = chunk.piece;
  auto trailing = trailing_space_advance(piece, database_);
  if (!trailing) return std::unexpected(std::move(trailing.error()));
  ParagraphItem whole(TextItem{piece});
  double limit = builder_.limit + kTolerance;
  if (!options_.wrap) {
    push_line_item(builder_, whole, database_);
    leader_font_ = LeaderFont{piece.font, piece.size};
    return {};
  }
  double m = measure_with_items(builder_, std::span(&whole, 1), database_);
  if (m <= limit || m - *trailing <= limit) {
    push_line_item(builder_, whole, database_);
    leader_font_ = LeaderFont{piece.font, piece.size};
    return {};
  }
  double free_room = builder_.pending_tab ? std::max(0.0, tab_room(*builder_.pending_tab)) : 0.0;
  double base = builder_.width - free_room;
  auto k = per_glyph_spacing(piece, database_);
  if (!k) return std::unexpected(std::move(k.error()));
  auto hyphen_shape = shape_cached(database_, piece.font, "-", piece.size);
  if (!hyphen_shape) return std::unexpected(std::move(hyphen_shape.error()));
  ShapedText hyphen = spaced_text(piece, "-", std::move(*hyphen_shape), *k);
  for (size_t i = chunk.offsets.size(); i-- > 0;) {
    size_t offset = chunk.offsets[i];
    auto prefix = slice_text_item(piece, 0, offset, *k, database_);
    if (!prefix) return std::unexpected(std::move(prefix.error()));
    double prefix_width = std::get<TextItem>(*prefix).text.width;
    if (prefix_width + base + hyphen.width > limit) continue;
    auto suffix = slice_text_item(piece, offset, piece.text.size(), *k, database_);
    if (!suffix) return std::unexpected(std::move(suffix.error()));
    push_line_item(builder_, *prefix, database_);
    ParagraphItem hyphen_item(TextItem{hyphen});
    push_line_item(builder_, hyphen_item, database_);
    leader_font_ = LeaderFont{hyphen.font, hyphen.size};
    finish(0, 255);
    std::vector<size_t> rest;
    for (size_t later : chunk.offsets) {
      if (later > offset) rest.push_back(later - offset);
    }
    queue_.push_front(HyphenatableChunk{std::get<TextItem>(std::move(*suffix)).text, std::move(rest)});
    return {};
  }
  if (!builder_.items.empty()) {
    finish(0, 255);
    queue_.push_front(std::move(chunk));
    return {};
  }
  std::vector<ParagraphItem> word;
  word.push_back(std::move(whole));
  if (m - *trailing > limit) {
    auto broken = break_long_word(word);
    if (!broken) return std::unexpected(std::move(broken.error()));
    if (*broken) return {};
  }
  leader_font_ = LeaderFont{piece.font, piece.size};
  push_line_item(builder_, std::move(word.front()), database_);
  return {};
}

TextResult<void> LineBreaker::fill() {
  while (!queue_.empty()) {
    LineChunk chunk = std::move(queue_.front());
    queue_.pop_front();
    if (auto* forced = std::get_if<ForcedBreakChunk>(&chunk)) {
      finish(forced->kind != 0 ? 1 : 0, forced->kind);
      continue;
    }
    if (auto* hyphenatable = std::get_if<HyphenatableChunk>(&chunk)) {
      if (auto placed = place_hyphenatable(std::move(*hyphenatable)); !placed) return placed;
      continue;
    }
    auto& word = std::get<WordChunk>(chunk);
    if (word.items.size() == 1 && std::holds_alternative<TabItem>(word.items[0])) {
      place_tab();
      continue;
    }
    if (options_.wrap && !builder_.items.empty()) {
      double m = measure_with_items(builder_, word.items, database_);
      if (m > builder_.limit + kTolerance) {
        auto trailing = word_trailing_spaces(word.items, database_);
        if (!trailing) return std::unexpected(std::move(trailing.error()));
        if (m - *trailing > builder_.limit + kTolerance) finish(0, 255);
      }
    }
    // A word wider than the whole line, the spaces after it aside.
    if (options_.wrap && builder_.items.empty() && !word.items.empty()) {
      const double m = measure_with_items(builder_, word.items, database_);
      if (m > builder_.limit + kTolerance) {
        auto trailing = word_trailing_spaces(word.items, database_);
        if (!trailing) return std::unexpected(std::move(trailing.error()));
        if (m - *trailing > builder_.limit + kTolerance) {
          auto broken = break_long_word(word.items);
          if (!broken) return std::unexpected(std::move(broken.error()));
          if (*broken) continue;
        }
      }
    }
    if (builder_.items.capacity() == 0) {
      // A new line: room for the words still queued (each at least one
      // item), up to a typical line, instead of growing item by item.
      builder_.items.reserve(std::min<size_t>(kLineItemsReserved, word.items.size() + queue_.size()));
    }
    for (ParagraphItem& item : word.items) {
      if (auto leader = leader_of(item)) leader_font_ = leader;
      push_line_item(builder_, std::move(item), database_);
    }
  }
  finish(1, 255);
  return {};
}

TextResult<void> LineBreaker::split_trailing_spaces() {
  for (LaidOutLine& line : lines_) {
    if (line.items.empty()) continue;
    auto* last = std::get_if<TextItem>(&line.items.back());
    if (last == nullptr || last->text.text.empty() || all_spaces(last->text.text)) continue;
    auto spaces = trailing_space_glyphs(last->text, database_);
    if (!spaces) return std::unexpected(std::move(spaces.error()));
    if (!spaces->splittable) continue;
    size_t n = spaces->count;
    ShapedText& piece = last->text;
    ShapedText tail = piece;
    tail.text = piece.text.substr(piece.text.size() - n);
    tail.glyphs.assign(piece.glyphs.end() - ptrdiff_t(n), piece.glyphs.end());
    tail.advances.assign(piece.advances.end() - ptrdiff_t(n), piece.advances.end());
    double sum = 0;
    for (double advance : tail.advances) sum += advance;
    tail.width = sum;
    piece.text.resize(piece.text.size() - n);
    piece.glyphs.resize(piece.glyphs.size() - n);
    piece.advances.resize(piece.advances.size() - n);
    piece.width -= sum;
    if (piece.source_range) {
      uint32_t end = piece.source_range->second;
      piece.source_range->second = end - uint32_t(n);
      tail.source_range = std::pair{end - uint32_t(n), end};
    }
    line.items.emplace_back(TextItem{std::move(tail)});
  }
  return {};
}

TextResult<std::vector<LaidOutLine>> LineBreaker::run(const std::vector<ParagraphItem>& items,
                                                      std::vector<ParagraphItem>* owned) {
  double hang = options_.hanging_indent;
  double left0 = options_.left_insets.empty() ? 0 : options_.left_insets[0];
  double right0 = options_.right_insets.empty() ? 0 : options_.right_insets[0];
  double ml = options_.left_margin;
  double mr = options_.right_margin;
  double w = options_.wrap_width;
  if (hang > 0) {
    builder_.x = ml - hang + left0;
    builder_.available = std::max(0.0, w - ml - mr + hang - left0 - right0);
  } else {
    builder_.x = ml + options_.first_line_indent + left0;
    builder_.available =
        std::max(0.0, w - ml - mr - options_.first_line_indent - left0 - right0);
  }
  builder_.limit = builder_.available;
  if (items.empty()) {
    LaidOutLine line;
    line.x = builder_.x;
    line.available_width = builder_.available;
    line.ends_paragraph = 1;
    line.break_kind = 255;
    double v = options_.spacing_value;
    switch (options_.spacing) {
      case LineSpacing::Natural: line.height = 12; break;
      case LineSpacing::Proportional: line.height = v * 12; break;
      case LineSpacing::Exact: line.height = v; break;
      case LineSpacing::AtLeast: line.height = std::max(v, 12.0); break;
    }
    return std::vector<LaidOutLine>{std::move(line)};
  }
  for (const ParagraphItem& item : items) {
    if (auto* t = std::get_if<TextItem>(&item)) {
      leader_font_ = LeaderFont{t->text.font, t->text.size};
    } else if (auto* h = std::get_if<HyphenatableTextItem>(&item)) {
      leader_font_ = LeaderFont{h->text.font, h->text.size};
    } else if (auto leader = leader_of(item)) {
      leader_font_ = leader;
    } else {
      continue;
    }
    break;
  }
  if (auto cut_items = cut(items, owned); !cut_items) return std::unexpected(std::move(cut_items.error()));
  if (auto filled = fill(); !filled) return std::unexpected(std::move(filled.error()));
  if (auto split = split_trailing_spaces(); !split) return std::unexpected(std::move(split.error()));
  return std::move(lines_);
}

}  // namespace

TextResult<std::vector<LaidOutLine>> layout_lines(const std::vector<ParagraphItem>& items,
                                                  const LineLayoutOptions& options,
                                                  const FontDatabase& database) {
  return LineBreaker(options, database).run(items);
}

TextResult<std::vector<LaidOutLine>> layout_lines(std::vector<ParagraphItem>&& items,
                                                  const LineLayoutOptions& options,
                                                  const FontDatabase& database) {
  return LineBreaker(options, database).run(items, &items);
}

const ShapedText* item_text(const LineItem& item) {
  if (auto* t = std::get_if<TextItem>(&item)) return &t->text;
  if (auto* p = std::get_if<PlainTextItem>(&item)) return &p->text;
  if (auto* r = std::get_if<ShapedRun>(&item)) return &r->piece;
  return nullptr;
}

std::pair<size_t, size_t> trailing_space_runs(const std::vector<LineItem>& items) {
  size_t n = items.size();
  size_t count = 0;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    auto* text = std::get_if<TextItem>(&*it);
    if (text == nullptr || !all_spaces(text->text.text)) break;
    ++count;
  }
  if (count >= 1 && count + 1 <= n) return {0, count};
  std::optional<uint64_t> largest;
  for (const LineItem& item : items) {
    auto* run = std::get_if<ShapedRun>(&item);
    if (run == nullptr || all_spaces(run->piece.text)) continue;
    largest = largest ? std::max(*largest, run->serial) : run->serial;
  }
  if (!largest) return {0, 0};
  auto blank_after = [&](const LineItem& item) {
    auto* run = std::get_if<ShapedRun>(&item);
    return run != nullptr && all_spaces(run->piece.text) && run->serial > *largest;
  };
  size_t leading = 0;
  while (leading < n && blank_after(items[leading])) ++leading;
  size_t trailing = 0;
  while (trailing < n - leading && blank_after(items[n - 1 - trailing])) ++trailing;
  return {leading, trailing};
}

}  // namespace quarn::text
