// The line breaker: items are cut into words at line-break opportunities
// (phase 1), words fill lines greedily with hyphenation and tab stops
// (phase 2), and each line's trailing spaces become their own item
// (phase 3).
#include <algorithm>
#include <cmath>
#include <deque>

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

// Extra spacing per glyph that the item's width carries over its shaped
// width, for the pieces cut from it.
TextResult<double> per_glyph_spacing(const ShapedText& text, const FontDatabase& database) {
  auto shaped = shape_cached(database, text.font, text.text, text.size);
  if (!shaped) return std::unexpected(std::move(shaped.error()));
  if (shaped->glyphs.size() == text.advances.size() && !shaped->glyphs.empty()) {
    return (text.width - shaped->total) / double(shaped->glyphs.size());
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

// Where a left-to-right run whose clusters follow one another may be cut:
// before cluster k (k = the cluster count is the run's end), as glyph,
// character and byte offsets. Counted once for the whole run, so that cutting
// it line after line does not walk its text again for each cut.
struct RunCuts {
  std::vector<uint32_t> glyphs, chars;
  std::vector<size_t> bytes;
};

RunCuts run_cuts(const ShapedRun& run) {
  RunCuts cuts;
  const size_t n = run.clusters.size();
  cuts.glyphs.reserve(n + 1);
  cuts.chars.reserve(n + 1);
  cuts.bytes.reserve(n + 1);
  size_t byte = 0, decoded = 0;
  for (size_t k = 0; k <= n; ++k) {
    const uint32_t char_at = k < n ? run.clusters[k].char_start : run.clusters[n - 1].char_end;
    for (; decoded < char_at && byte < run.piece.text.size(); ++decoded) next_char(run.piece.text, byte);
    cuts.glyphs.push_back(k < n ? run.clusters[k].glyph_start : run.clusters[n - 1].glyph_end);
    cuts.chars.push_back(char_at);
    cuts.bytes.push_back(k < n ? byte : run.piece.text.size());
  }
  return cuts;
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

// Clusters [from, to) of the run as a run of their own, with the glyphs,
// positions and clusters that fall in them; `fields` are the run's piece
// without its arrays.
TextResult<ShapedRun> run_part(const ShapedRun& run, const ShapedText& fields, const RunCuts& cuts, size_t from,
                               size_t to, bool boundary) {
  const size_t g0 = cuts.glyphs[from], g1 = cuts.glyphs[to], c0 = cuts.chars[from], c1 = cuts.chars[to];
  auto slice = [&](const std::vector<double>& values) {
    return std::vector<double>(values.begin() + std::ptrdiff_t(g0), values.begin() + std::ptrdiff_t(g1));
  };
  ShapedText piece = fields;
  piece.text = run.piece.text.substr(cuts.bytes[from], cuts.bytes[to] - cuts.bytes[from]);
  piece.glyphs.assign(run.piece.glyphs.begin() + std::ptrdiff_t(g0), run.piece.glyphs.begin() + std::ptrdiff_t(g1));
  piece.advances = slice(run.piece.advances);
  piece.width = 0;
  for (size_t g = g0; g < g1; ++g) piece.width += run.x_advances[g];
  if (run.piece.source_range) {
    const uint32_t first = run.piece.source_range->first;
    piece.source_range = std::pair{first + uint32_t(c0), first + uint32_t(c1)};
  }
  std::vector<GlyphCluster> clusters;
  clusters.reserve(to - from);
  for (size_t k = from; k < to; ++k) {
    const GlyphCluster& c = run.clusters[k];
    clusters.push_back({uint32_t(c.glyph_start - g0), uint32_t(c.glyph_end - g0), uint32_t(c.char_start - c0),
                        uint32_t(c.char_end - c0)});
  }
  return new_shaped_run(std::move(piece), run.serial, run.language, run.script, run.direction, run.level,
                        {slice(run.x_advances), slice(run.y_advances), slice(run.x_offsets), slice(run.y_offsets)},
                        std::move(clusters), boundary);
}

// Whether a long word may be broken inside: right-to-left text and text
// carrying gated attributes stay whole.
bool breakable_text(const ShapedText& piece) {
  return !piece.attributes.gate_word && !piece.attributes.gate_byte && !has_strong_right_to_left(piece.text);
}

// Whether a run can be cut between its clusters: breakable, left to right,
// each cluster's glyphs following the one before.
bool cuttable_run(const ShapedRun& run) {
  if (run.direction == 2 || run.level % 2 == 1 || run.clusters.size() < 2 || !breakable_text(run.piece)) {
    return false;
  }
  const size_t glyphs = run.piece.glyphs.size();
  if (run.x_advances.size() != glyphs || run.piece.advances.size() != glyphs) return false;
  for (size_t k = 0; k < run.clusters.size(); ++k) {
    const GlyphCluster& c = run.clusters[k];
    const uint32_t glyph_start = k == 0 ? 0 : run.clusters[k - 1].glyph_end;
    const uint32_t char_start = k == 0 ? 0 : run.clusters[k - 1].char_end;
    if (c.glyph_start != glyph_start || c.char_start != char_start || c.glyph_end <= c.glyph_start) return false;
  }
  return run.clusters.back().glyph_end == glyphs;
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
  TextResult<bool> break_long_word(const ShapedText& piece, std::vector<ParagraphItem>* word = nullptr);
  TextResult<bool> break_long_run(std::vector<ParagraphItem>& word);
  void queue_rest(ParagraphItem rest, std::vector<ParagraphItem>* word);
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

// The rest of a broken word goes first in the queue, with the spaces that
// followed it in `word` (its items after the first).
void LineBreaker::queue_rest(ParagraphItem rest, std::vector<ParagraphItem>* word) {
  std::vector<ParagraphItem> items{std::move(rest)};
  if (word != nullptr)
    items.insert(items.end(), std::make_move_iterator(word->begin() + 1), std::make_move_iterator(word->end()));
  queue_.push_front(WordChunk{std::move(items)});
}

// A word wider than a whole line is broken between two graphemes, as the
// authoring programs break it, instead of running past the line's end: the
// longest head that fits ends the line, line after line, and the rest is
// placed next. Called on an empty line only, for a word that does not fit
// it. A line too narrow for one grapheme, and text that is not breakable,
// leave the word whole, so that a sliver of a box does not stack its text a
// letter a line. False when the word was not broken.
//
// One pass over the word, whatever its length: heads grow with their cut, so
// a head that does not fit, ending before the word's trailing spaces, shows
// that the rest does not fit either and is broken again at once. Only a rest
// that may fit goes back to the queue, to be measured whole. A line shapes a
// few heads about its own length, found from the piece's own advances; the
// rest of a long word is neither shaped nor copied line after line.
TextResult<bool> LineBreaker::break_long_word(const ShapedText& piece, std::vector<ParagraphItem>* word) {
  if (!breakable_text(piece)) return false;
  // cuts[0] is the word's start; the others are the grapheme boundaries inside.
  std::vector<size_t> cuts = grapheme_boundaries(piece.text);
  std::erase_if(cuts, [&](size_t at) { return at >= piece.text.size(); });
  if (cuts.empty() || cuts.front() != 0) cuts.insert(cuts.begin(), 0);
  const size_t inner = cuts.size() - 1;
  if (inner == 0) return false;
  auto k = per_glyph_spacing(piece, database_);
  if (!k) return std::unexpected(std::move(k.error()));
  // Characters before each cut (as slicing counts them), and, where every
  // character has one glyph, the piece's advances before it: the guess of
  // where a line ends.
  const size_t char_count = count_chars(piece.text);
  const bool one_glyph_each = piece.advances.size() == char_count;
  std::vector<size_t> chars(cuts.size(), 0);
  std::vector<double> advanced(one_glyph_each ? cuts.size() : 0, 0.0);
  for (size_t i = 1; i < cuts.size(); ++i) {
    chars[i] = chars[i - 1] + count_chars(std::string_view(piece.text).substr(cuts[i - 1], cuts[i] - cuts[i - 1]));
    if (!one_glyph_each) continue;
    advanced[i] = advanced[i - 1];
    for (size_t c = chars[i - 1]; c < chars[i]; ++c) advanced[i] += piece.advances[c];
  }
  size_t content_end = piece.text.size();
  while (content_end > 0 && piece.text[content_end - 1] == ' ') --content_end;

  size_t from = 0;
  double limit = 0;
  auto fits = [&](size_t to) -> TextResult<bool> {
    auto shaped = shape_cached(database_, piece.font,
                               std::string_view(piece.text).substr(cuts[from], cuts[to] - cuts[from]), piece.size);
    if (!shaped) return std::unexpected(std::move(shaped.error()));
    return builder_.width + (shaped->total + *k * double(shaped->glyphs.size())) <= limit;
  };
  auto slice = [&](size_t to_byte, size_t to_chars) {
    return slice_text_item(piece, cuts[from], to_byte, *k, database_, {chars[from], to_chars});
  };
  for (bool first = true;; first = false) {
    limit = builder_.limit + kTolerance;
    // The last cut that fits lies between `fitting` (the empty head) and
    // `beyond` (inner + 1 stands for the word's end): bracketed from the
    // guess by doubling steps, then bisected.
    size_t guess = from + 1;
    if (one_glyph_each) {
      while (guess < inner && builder_.width + (advanced[guess + 1] - advanced[from]) <= limit) ++guess;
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
    const bool rest_too_wide = beyond <= inner && cuts[beyond] <= content_end;
    if (!first && (!rest_too_wide || fitting == from)) {
      auto rest = slice(piece.text.size(), char_count);
      if (!rest) return std::unexpected(std::move(rest.error()));
      queue_rest(std::move(*rest), word);
      return true;
    }
    if (fitting == from) return false;
    auto head = slice(cuts[fitting], chars[fitting]);
    if (!head) return std::unexpected(std::move(head.error()));
    leader_font_ = LeaderFont{piece.font, piece.size};
    push_line_item(builder_, std::move(*head), database_);
    finish(0, 255);
    from = fitting;
  }
}

// The same for a shaped run, cut between its clusters without shaping it
// again: a head ends before the first cluster that does not fit.
TextResult<bool> LineBreaker::break_long_run(std::vector<ParagraphItem>& word) {
  ShapedRun& run = std::get<ShapedRun>(word[0]);
  if (!cuttable_run(run)) return false;
  const size_t n = run.clusters.size();
  const RunCuts cuts = run_cuts(run);
  // A rest from `spaces` on is spaces only, which the queue measures apart.
  size_t spaces = n;
  while (spaces > 0 && all_spaces(std::string_view(run.piece.text)
                                      .substr(cuts.bytes[spaces - 1], cuts.bytes[spaces] - cuts.bytes[spaces - 1]))) {
    --spaces;
  }
  const ShapedText fields = piece_fields(run.piece);
  size_t from = 0;
  for (bool first = true;; first = false) {
    const double limit = builder_.limit + kTolerance;
    double head = 0;
    size_t at = from;
    bool rest_too_wide = false;
    for (size_t k = from + 1; k < n; ++k) {
      for (uint32_t g = run.clusters[k - 1].glyph_start; g < run.clusters[k - 1].glyph_end; ++g)
        head += run.x_advances[g];
      if (!(builder_.width + head <= limit)) {
        rest_too_wide = from < spaces;
        break;
      }
      at = k;
    }
    if (!first && (!rest_too_wide || at == from)) {
      auto rest = run_part(run, fields, cuts, from, n, run.ends_at_boundary);
      if (!rest) return std::unexpected(std::move(rest.error()));
      queue_rest(ParagraphItem(std::move(*rest)), &word);
      return true;
    }
    if (at == from) return false;
    auto part = run_part(run, fields, cuts, from, at, false);
    if (!part) return std::unexpected(std::move(part.error()));
    leader_font_ = LeaderFont{run.piece.font, run.piece.size};
    push_line_item(builder_, ParagraphItem(std::move(*part)), database_);
    finish(0, 255);
    from = at;
  }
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
  if (m - *trailing > limit) {
    auto broken = break_long_word(piece);
    if (!broken) return std::unexpected(std::move(broken.error()));
    if (*broken) return {};
  }
  push_line_item(builder_, whole, database_);
  leader_font_ = LeaderFont{piece.font, piece.size};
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
    // A word of one text or run, with nothing after it but spaces, that is
    // wider than the whole line.
    if (options_.wrap && builder_.items.empty() && !word.items.empty() &&
        std::all_of(word.items.begin() + 1, word.items.end(), is_space_item)) {
      const auto* text = std::get_if<TextItem>(&word.items[0]);
      const auto* run = std::get_if<ShapedRun>(&word.items[0]);
      if (text != nullptr || run != nullptr) {
        const double m = measure_with_items(builder_, word.items, database_);
        if (m > builder_.limit + kTolerance) {
          auto trailing = word_trailing_spaces(word.items, database_);
          if (!trailing) return std::unexpected(std::move(trailing.error()));
          if (m - *trailing > builder_.limit + kTolerance) {
            auto broken = text != nullptr ? break_long_word(text->text, &word.items) : break_long_run(word.items);
            if (!broken) return std::unexpected(std::move(broken.error()));
            if (*broken) continue;
          }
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
