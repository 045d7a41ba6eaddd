// The line breaker and its line items: geometry, tolerance, trailing
// spaces, forced breaks, hyphenation, tab stops, leaders and decimal tabs.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "text/bidi.hh"
#include "text/hyphenation.hh"
#include "text/line_builder.hh"
#include "text/line_layout.hh"
#include "text/multilingual.hh"
#include "text/unicode.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::resolve;
using testing::shaped;

// A one-word piece of a chosen width: layout copies whole pieces without
// reshaping them.
ParagraphItem word(FontId font, std::string text, double width) {
  ShapedText piece;
  piece.text = std::move(text);
  piece.glyphs.assign(piece.text.size(), 1);
  piece.advances.assign(piece.text.size(), width / double(piece.text.size()));
  piece.width = width;
  piece.size = 12;
  piece.ascent = 9;
  piece.descent = 3;
  piece.font = font;
  return TextItem{std::move(piece)};
}

std::vector<std::string> line_texts(const LaidOutLine& line) {
  std::vector<std::string> out;
  for (const LineItem& item : line.items) {
    if (const ShapedText* text = item_text(item)) {
      out.push_back(text->text);
    } else if (std::holds_alternative<LineTab>(item)) {
      out.push_back("\t");
    } else {
      out.push_back("[object]");
    }
  }
  return out;
}

void expect_same_item(const LineItem& a, const LineItem& b, size_t line, size_t k) {
  ASSERT_EQ(a.index(), b.index()) << "line " << line << " item " << k;
  if (const auto* t = std::get_if<TextItem>(&a)) {
    EXPECT_EQ(t->text, std::get<TextItem>(b).text) << "line " << line << " item " << k;
  } else if (const auto* p = std::get_if<PlainTextItem>(&a)) {
    EXPECT_EQ(p->text, std::get<PlainTextItem>(b).text) << "line " << line << " item " << k;
  } else if (const auto* r = std::get_if<ShapedRun>(&a)) {
    EXPECT_EQ(*r, std::get<ShapedRun>(b)) << "line " << line << " item " << k;
  } else if (const auto* tab = std::get_if<LineTab>(&a)) {
    const LineTab& other = std::get<LineTab>(b);
    EXPECT_EQ(tab->leader, other.leader);
    EXPECT_EQ(tab->width, other.width);
    EXPECT_EQ(tab->offset, other.offset);
    EXPECT_EQ(tab->alignment, other.alignment);
  } else if (const auto* box = std::get_if<InlineBox>(&a)) {
    EXPECT_EQ(box->width, std::get<InlineBox>(b).width);
    EXPECT_EQ(box->value, std::get<InlineBox>(b).value);
  }
}

// Every case lays its items out twice: from a list the breaker only reads
// and from one it may take apart; both must give the same lines.
std::vector<LaidOutLine> lay_out(const FontDatabase& db, const std::vector<ParagraphItem>& items,
                                 const LineLayoutOptions& options) {
  auto lines = layout_lines(items, options, db);
  EXPECT_TRUE(lines) << (lines ? "" : lines.error().display());
  std::vector<ParagraphItem> lent = items;
  auto taken = layout_lines(std::move(lent), options, db);
  EXPECT_EQ(taken.has_value(), lines.has_value());
  if (lines && taken) {
    EXPECT_EQ(taken->size(), lines->size());
    for (size_t l = 0; l < std::min(taken->size(), lines->size()); ++l) {
      const LaidOutLine& a = (*lines)[l];
      const LaidOutLine& b = (*taken)[l];
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_EQ(a.ascent, b.ascent);
      EXPECT_EQ(a.descent, b.descent);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.ends_paragraph, b.ends_paragraph);
      EXPECT_EQ(a.break_kind, b.break_kind);
      EXPECT_EQ(a.items.size(), b.items.size()) << "line " << l;
      for (size_t k = 0; k < std::min(a.items.size(), b.items.size()); ++k) {
        expect_same_item(a.items[k], b.items[k], l, k);
      }
    }
  }
  return lines ? std::move(*lines) : std::vector<LaidOutLine>{};
}

TEST(LineLayout, EmptyInputHeights) {
  FontDatabase db;
  struct Case {
    LineSpacing spacing;
    double value;
    double height;
  } cases[] = {{LineSpacing::Natural, 3, 12},
               {LineSpacing::Proportional, 1.5, 18},
               {LineSpacing::Exact, 30, 30},
               {LineSpacing::AtLeast, 5, 12},
               {LineSpacing::AtLeast, 20, 20}};
  for (const Case& c : cases) {
    LineLayoutOptions options;
    options.wrap_width = 200;
    options.left_margin = 10;
    options.first_line_indent = 5;
    options.spacing = c.spacing;
    options.spacing_value = c.value;
    auto lines = lay_out(db, {}, options);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].height, c.height);
    EXPECT_EQ(lines[0].x, 15);
    EXPECT_EQ(lines[0].available_width, 185);
    EXPECT_EQ(lines[0].ends_paragraph, 1);
    EXPECT_EQ(lines[0].break_kind, 255);
  }
}

TEST(LineLayout, HangingIndentAppliesToTheFirstLineOnly) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 400;
  options.left_margin = 36;
  options.hanging_indent = 18;
  auto lines = lay_out(db, {word(font, "a", 10), BreakItem{0}, word(font, "b", 10)}, options);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].x, 18);
  EXPECT_EQ(lines[0].available_width, 382);
  EXPECT_EQ(lines[0].ends_paragraph, 0);
  EXPECT_EQ(lines[0].break_kind, 0);
  EXPECT_EQ(lines[1].x, 36);
  EXPECT_EQ(lines[1].available_width, 364);
}

TEST(LineLayout, WrapToleranceIsOneHundredthOfAPoint) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 100;
  for (auto [second, lines_expected] : {std::pair{50.005, 1u}, std::pair{50.02, 2u}}) {
    auto lines = lay_out(db, {word(font, "a", 50), word(font, "b", second)}, options);
    EXPECT_EQ(lines.size(), lines_expected) << second;
  }
}

TEST(LineLayout, OverlongWordOverflowsAnEmptyLine) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 100;
  auto lines = lay_out(db, {word(font, "a", 150), word(font, "b", 10)}, options);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].width, 150);
  EXPECT_EQ(line_texts(lines[1]), (std::vector<std::string>{"b"}));
}

TEST(LineLayout, TrailingSpaceMaySpillAndIsSplitOff) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ShapedText hello = shaped(db, font, "hello ");
  double space = hello.advances.back();
  LineLayoutOptions options;
  options.wrap_width = hello.width - space / 2;
  auto lines = lay_out(db, {TextItem{hello}, TextItem{shaped(db, font, "hell")}}, options);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(line_texts(lines[0]), (std::vector<std::string>{"hello", " "}));
  EXPECT_EQ(line_texts(lines[1]), (std::vector<std::string>{"hell"}));
  // The line keeps its width with the space.
  EXPECT_DOUBLE_EQ(lines[0].width, hello.width);
  EXPECT_EQ(trailing_space_runs(lines[0].items), (std::pair<size_t, size_t>{0, 1}));
}

// A word wider than a whole line is broken between graphemes: the longest
// head that fits ends the line, a right-to-left word's logical start first.
// A grapheme wider than the line stands alone on its line.
TEST(LineLayout, AWordWiderThanTheLineIsBrokenBetweenGraphemes) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  FontId hebrew = resolve(db, "DejaVu Sans");
  auto width = [&](FontId f, std::string_view text) { return shaped(db, f, text).width; };
  const std::string accents = "e\u0301e\u0301e\u0301";
  struct Case {
    const char* name;
    FontId font;
    std::string text;
    double wrap;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"the head that fits", font, "Erfolgsworte", width(font, "Erfolgs") + 0.5, {"Erfolgs", "worte"}},
      {"after a fitting word", font, "ab Erfolgsworte", width(font, "Erfolgs") + 0.5,
       {"ab ", "Erfolgs", "worte"}},
      {"a grapheme a line when none fits", font, "MM", width(font, "M") / 2, {"M", "M"}},
      {"never inside a grapheme", font, accents, width(font, "e\u0301") * 1.5,
       {"e\u0301", "e\u0301", "e\u0301"}},
      {"right to left, its start first", hebrew, "\u05D0\u05D1\u05D2\u05D3", width(hebrew, "\u05D0") * 1.5,
       {"\u05D0", "\u05D1", "\u05D2", "\u05D3"}},
  };
  for (const Case& c : cases) {
    LineLayoutOptions options;
    options.wrap_width = c.wrap;
    auto lines = lay_out(db, {TextItem{shaped(db, c.font, c.text)}}, options);
    std::vector<std::string> texts;
    for (const auto& line : lines) {
      std::string joined;
      for (const auto& piece : line_texts(line)) joined += piece;
      texts.push_back(joined);
    }
    EXPECT_EQ(texts, c.lines) << c.name;
  }
}

// Where the lines of a word wider than its lines start, found by hand: each
// line takes the longest head, grown cut by cut, whose width fits its own
// limit, or the head up to the first cut when none fits, until the rest fits
// whole or has no cut left.
std::vector<size_t> line_starts_by_hand(const std::vector<size_t>& cuts, size_t end,
                                        const std::vector<double>& limits,
                                        const std::function<double(size_t, size_t)>& width) {
  std::vector<size_t> starts{0};
  for (size_t line = 0;; ++line) {
    const double limit = limits[std::min(line, limits.size() - 1)] + 0.01;
    const size_t from = starts.back();
    if (width(from, end) <= limit) return starts;
    size_t head = from;
    for (size_t cut : cuts) {
      if (cut <= from) continue;
      if (width(from, cut) > limit) {
        if (head == from) head = cut;
        break;
      }
      head = cut;
    }
    if (head == from || head == end) return starts;
    starts.push_back(head);
  }
}

std::vector<size_t> line_starts(const std::vector<LaidOutLine>& lines) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (const LaidOutLine& line : lines) {
    starts.push_back(at);
    for (const std::string& text : line_texts(line)) at += text.size();
  }
  return starts;
}

// A word of 10,000 characters without a break opportunity, as a shaped
// piece (each head shaped again, with the piece's extra spacing) and as a
// shaped run (heads summed from its cluster advances), on lines of several
// widths: the lines start where the greedy breaking by hand puts them.
TEST(LineLayout, ALongWordBreaksWhereGreedyBreakingByHandDoes) {
  FontDatabase db;
  const FontId font = resolve(db, "Carlito");
  const auto repeated = [](std::string_view pattern) {
    std::string text;
    while (text.size() < 10000) text += pattern;
    text.resize(10000);
    return text;
  };
  const struct {
    const char* name;
    std::string text;
    double spacing;
  } words[] = {
      {"kerned pairs", repeated("AVATAWAYToTaWaVaLTLYPAKerning"), 0},
      {"ligatures", repeated("officeffiflawfully"), 0},
      {"spaced", repeated("AVATAWAYToTaWaVa"), 0.25},
  };
  // Left insets of the first lines, narrowing them; the third line of the
  // second set is narrower than any letter, so it holds one letter alone.
  const std::vector<double> insets[] = {{0, 40, 0, 120, 20}, {0, 0, 199.5}};
  for (const auto& c : words) {
    for (const std::vector<double>& left : insets) {
      LineLayoutOptions options;
      options.wrap_width = 200;
      options.left_insets = left;
      std::vector<double> limits;
      for (double inset : left) limits.push_back(options.wrap_width - inset);
      limits.push_back(options.wrap_width);
      const std::string name = std::string(c.name) + ", insets of " + std::to_string(left.size()) + " lines";

      ShapedText piece = shaped(db, font, c.text, 18);
      for (double& advance : piece.advances) advance += c.spacing;
      piece.width += c.spacing * double(piece.advances.size());
      std::vector<size_t> every_byte(c.text.size() - 1);
      std::iota(every_byte.begin(), every_byte.end(), 1);
      const auto reshaped = [&](size_t from, size_t to) {
        auto head = shape_cached(db, font, std::string_view(c.text).substr(from, to - from), 18);
        return head->total + c.spacing * double(head->glyphs.size());
      };
      const auto expected = line_starts_by_hand(every_byte, c.text.size(), limits, reshaped);
      ASSERT_GT(expected.size(), 200u) << name;
      EXPECT_EQ(line_starts(lay_out(db, {TextItem{piece}}, options)), expected) << name << ", as a piece";

      if (c.spacing != 0) continue;
      std::vector<uint8_t> levels(c.text.size(), 0);
      auto runs = shape_multilingual_run(db, piece, "en", {}, levels, 0, {});
      ASSERT_TRUE(runs && runs->size() == 1) << name;
      const ShapedRun& run = runs->front();
      std::vector<size_t> cluster_starts;
      for (const GlyphCluster& cluster : run.clusters) cluster_starts.push_back(cluster.char_start);
      const auto summed = [&](size_t from, size_t to) {
        const auto index = [&](size_t at) {
          return size_t(std::ranges::lower_bound(cluster_starts, at) - cluster_starts.begin());
        };
        double width = 0;
        for (size_t k = index(from); k < index(to); ++k) {
          for (uint32_t g = run.clusters[k].glyph_start; g < run.clusters[k].glyph_end; ++g) {
            width += run.x_advances[g];
          }
        }
        return width;
      };
      const std::vector<size_t> inner(cluster_starts.begin() + 1, cluster_starts.end());
      EXPECT_EQ(line_starts(lay_out(db, {run}, options)), line_starts_by_hand(inner, c.text.size(), limits, summed))
          << name << ", as a run";
    }
  }
}

// A piece's own advances only guess where its lines end; its heads shaped
// again decide, also when the guess is far too long: here every advance is
// the piece's mean, so wide letters first make the guess overshoot.
TEST(LineLayout, ALongWordBreaksByItsShapedHeadsWhateverItsAdvancesSay) {
  FontDatabase db;
  const FontId font = resolve(db, "Carlito");
  const std::string text = std::string(8, 'M') + std::string(200, 'i');
  const double shaped_width = shaped(db, font, text).width;
  for (double wrap : {shaped(db, font, "MM").width + 0.5, shaped(db, font, "M").width / 2}) {
    LineLayoutOptions options;
    options.wrap_width = wrap;
    const ParagraphItem piece = word(font, text, shaped_width + 20.8);
    const double spacing = 0.1;  // (width - shaped width) / glyphs
    std::vector<size_t> every_byte(text.size() - 1);
    std::iota(every_byte.begin(), every_byte.end(), 1);
    const auto reshaped = [&](size_t from, size_t to) {
      auto head = shape_cached(db, font, std::string_view(text).substr(from, to - from), 12);
      return head->total + spacing * double(head->glyphs.size());
    };
    EXPECT_EQ(line_starts(lay_out(db, {piece}, options)),
              line_starts_by_hand(every_byte, text.size(), {wrap}, reshaped))
        << wrap;
  }
}

// The items a paragraph of one run in `font` becomes on the road that shapes
// runs, as the renderer shapes it: levels at the base direction, the
// paragraph's break opportunities, each cluster in the run's face or in one
// that draws it.
std::vector<ParagraphItem> paragraph_runs(FontDatabase& db, FontId font, std::string_view text, BaseDirection base) {
  ShapedText piece;
  piece.text = std::string(text);
  piece.size = 18;
  piece.font = font;
  auto levels = paragraph_bidi_levels(text, base);
  EXPECT_TRUE(levels) << text;
  if (!levels) return {};
  auto runs = shape_multilingual_run(db, piece, std::nullopt, paragraph_break_positions(text), levels->levels, 0, {});
  EXPECT_TRUE(runs) << text;
  std::vector<ParagraphItem> items;
  if (runs) {
    for (ShapedRun& run : *runs) items.emplace_back(std::move(run));
  }
  return items;
}

// The clusters of a word shaped as runs, by their characters in the word,
// and the cuts a head may end at: where a cluster and a grapheme both end,
// the word's end last.
struct WordClusters {
  struct Cluster {
    size_t start, end;
    double advance;
  };
  std::vector<Cluster> clusters;
  std::vector<size_t> cuts;
  size_t chars = 0;
  // The advance of the clusters between two cuts.
  double width(size_t from, size_t to) const {
    double sum = 0;
    for (const Cluster& cluster : clusters) {
      if (cluster.start >= from && cluster.end <= to) sum += cluster.advance;
    }
    return sum;
  }
};

WordClusters word_clusters(const std::vector<ParagraphItem>& runs, std::string_view word) {
  WordClusters out;
  std::vector<size_t> cluster_ends;
  for (const ParagraphItem& item : runs) {
    const ShapedRun& run = std::get<ShapedRun>(item);
    for (const GlyphCluster& cluster : run.clusters) {
      double advance = 0;
      for (uint32_t g = cluster.glyph_start; g < cluster.glyph_end; ++g) advance += run.x_advances[g];
      out.clusters.push_back({out.chars + cluster.char_start, out.chars + cluster.char_end, advance});
      cluster_ends.push_back(out.chars + cluster.char_end);
    }
    out.chars += count_chars(run.piece.text);
  }
  for (size_t byte : grapheme_boundaries(word)) {
    const size_t at = count_chars(word, byte);
    if (at > 0 && at < out.chars && std::ranges::find(cluster_ends, at) != cluster_ends.end()) out.cuts.push_back(at);
  }
  out.cuts.push_back(out.chars);
  return out;
}

// Each run's parts on the lines, put back in glyph order (backwards for
// right to left), are the run's own glyphs and positions.
void expect_runs_kept(const std::vector<ParagraphItem>& runs, const std::vector<LaidOutLine>& lines,
                      const std::string& name) {
  for (const ParagraphItem& item : runs) {
    const ShapedRun& run = std::get<ShapedRun>(item);
    std::vector<const ShapedRun*> parts;
    for (const LaidOutLine& line : lines) {
      for (const LineItem& placed : line.items) {
        const auto* part = std::get_if<ShapedRun>(&placed);
        if (part != nullptr && part->serial == run.serial) parts.push_back(part);
      }
    }
    if (run.level % 2 == 1) std::ranges::reverse(parts);
    ShapedRun whole;
    for (const ShapedRun* part : parts) {
      whole.piece.glyphs.insert(whole.piece.glyphs.end(), part->piece.glyphs.begin(), part->piece.glyphs.end());
      for (auto [to, from] : {std::pair{&whole.x_advances, &part->x_advances}, {&whole.y_advances, &part->y_advances},
                              {&whole.x_offsets, &part->x_offsets}, {&whole.y_offsets, &part->y_offsets}}) {
        to->insert(to->end(), from->begin(), from->end());
      }
      EXPECT_EQ(part->level, run.level) << name;
    }
    EXPECT_EQ(whole.piece.glyphs, run.piece.glyphs) << name << ", run " << run.serial;
    EXPECT_EQ(whole.x_advances, run.x_advances) << name << ", run " << run.serial;
    EXPECT_EQ(whole.x_offsets, run.x_offsets) << name << ", run " << run.serial;
    EXPECT_EQ(whole.y_offsets, run.y_offsets) << name << ", run " << run.serial;
  }
}

// Words of several scripts, directions and faces, wider than their lines,
// as the renderer shapes them: each line holds the longest head that fits,
// cut where a cluster and a grapheme both end, in the word's logical order;
// the parts keep the glyphs and positions of the runs shaped whole. Fitting
// words around such a word keep their items and their line.
TEST(LineLayout, AWordOfAnyScriptDirectionOrFacesBreaksLikeALatinWord) {
  FontDatabase db;
  const FontId font = resolve(db, "Carlito");
  const BaseDirection rtl = BaseDirection::RightToLeft, ltr = BaseDirection::LeftToRight;
  const struct {
    const char* name;
    std::string word;
    BaseDirection base;
    size_t runs;  // at least
  } cases[] = {
      {"Arabic", "بالاستراتيجيات", rtl, 1},
      {"Arabic with its vowel marks", "مُسْتَشْفَيَاتٌ", rtl, 1},
      {"Hebrew in a left-to-right paragraph", "בינלאומיזציה", ltr, 1},
      {"pointed Hebrew", "הַבֵּינְלְאֻמִּיִּים", rtl, 1},
      {"Arabic and Latin in one word", "بالاستراتيجياتabcdef", rtl, 2},
      {"Latin in a right-to-left paragraph", "Internationalization", rtl, 1},
      {"check marks the run's face lacks", "Internationalization✓✓", ltr, 2},
      {"non-breaking hyphens", "+1‑555‑012‑3456‑7890", ltr, 2},
      {"Devanagari", "अंतर्राष्ट्रीयकरण", ltr, 1},
      // No face has both signs of a sequence: its parts are runs of two
      // faces that never end a line between them.
      {"emoji sequences shown in parts", "ab\u2611\u200D\u2642\u2611\u200D\u2642\u2611\u200D\u2642cd", ltr, 4},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(paragraph_break_positions(c.word), std::vector<size_t>{c.word.size()}) << c.name << ": one word";
    const std::vector<ParagraphItem> items = paragraph_runs(db, font, c.word, c.base);
    ASSERT_GE(items.size(), c.runs) << c.name;
    const WordClusters word = word_clusters(items, c.word);
    const std::vector<size_t>& cuts = word.cuts;
    const size_t chars = word.chars;
    auto width = [&](size_t from, size_t to) { return word.width(from, to); };

    for (double wrap : {40.0, 70.0}) {
      const std::string name = std::string(c.name) + " on lines of " + std::to_string(int(wrap));
      ASSERT_GT(width(0, chars), wrap) << name;
      LineLayoutOptions options;
      options.wrap_width = wrap;
      const std::vector<LaidOutLine> lines = lay_out(db, items, options);
      ASSERT_GE(lines.size(), 2u) << name;
      std::string joined;
      std::vector<size_t> starts;
      for (const LaidOutLine& line : lines) {
        starts.push_back(count_chars(joined));
        for (const std::string& text : line_texts(line)) joined += text;
        EXPECT_LE(line.width, wrap + 0.01) << name;
      }
      EXPECT_EQ(joined, c.word) << name;
      starts.push_back(chars);
      for (size_t l = 0; l + 1 < lines.size(); ++l) {
        const auto next = std::ranges::upper_bound(cuts, starts[l + 1]);
        ASSERT_NE(std::ranges::find(cuts, starts[l + 1]), cuts.end()) << name << ": line " << l << " ends at a cut";
        ASSERT_NE(next, cuts.end()) << name;
        EXPECT_GT(width(starts[l], *next), wrap + 0.01) << name << ": line " << l << " could hold more";
      }
      expect_runs_kept(items, lines, name);

      // Between two words that fit, the first keeps its line and both
      // keep their items.
      const std::string neighbour = c.word.substr(0, grapheme_boundaries(c.word)[2]);
      const std::vector<ParagraphItem> around =
          paragraph_runs(db, font, neighbour + " " + c.word + " " + neighbour, c.base);
      const std::vector<LaidOutLine> laid = lay_out(db, around, options);
      std::vector<const ShapedRun*> placed;
      for (const LaidOutLine& line : laid) {
        for (const LineItem& item : line.items) placed.push_back(&std::get<ShapedRun>(item));
      }
      size_t at = 0, first_line = 0;
      for (const ParagraphItem& item : around) {
        const ShapedRun& run = std::get<ShapedRun>(item);
        const size_t start = at;
        at += run.piece.text.size();
        if (at > neighbour.size() + 1 && start < neighbour.size() + 1 + c.word.size()) continue;
        EXPECT_TRUE(std::ranges::any_of(placed, [&](const ShapedRun* p) { return *p == run; }))
            << name << ": fitting run " << run.serial;
        if (at <= neighbour.size() + 1) {
          ASSERT_LT(first_line, laid.front().items.size()) << name;
          EXPECT_EQ(std::get<ShapedRun>(laid.front().items[first_line++]), run) << name;
        }
      }
      EXPECT_EQ(first_line, laid.front().items.size()) << name << ": the first line holds the first word only";
    }
  }
}

// A grapheme wider than its line stands alone on it, and the rest of the
// word goes on breaking as a word wider than its line does, whatever its
// script, direction or faces, alone or after its bullet: each line takes the
// longest head that fits, or the head up to the next cut when none does, so
// that no line is left without a grapheme of the word. On lines of 1 pt
// every grapheme stands alone; on lines narrower than some of them, those
// overflow alone and the others share lines.
TEST(LineLayout, AGraphemeWiderThanItsLineStandsAloneOnIt) {
  FontDatabase db;
  const FontId font = resolve(db, "Carlito");
  const ShapedText bullet = shaped(db, font, "•", 18);
  const BaseDirection rtl = BaseDirection::RightToLeft, ltr = BaseDirection::LeftToRight;
  const struct {
    const char* name;
    std::string word;
    BaseDirection base;
  } cases[] = {
      {"Latin", "Erfolgsworte", ltr},
      {"Tamil", "தமிழ்நாட்டுப்பல்கலைக்கழகம்", ltr},
      {"Khmer", "ព្រះរាជាណាចក្រ", ltr},
      {"Devanagari", "अंतर्राष्ट्रीयकरण", ltr},
      {"Arabic", "بالاستراتيجيات", rtl},
      {"Hebrew", "בינלאומיזציה", rtl},
      {"Arabic and Latin in one word", "بالاستراتيجياتabcdef", rtl},
      {"Latin in a right-to-left paragraph", "Internationalization", rtl},
      {"check marks the run's face lacks", "Internationalization✓✓", ltr},
      {"emoji sequences shown in parts", "ab\u2611\u200D\u2642\u2611\u200D\u2642cd", ltr},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(paragraph_break_positions(c.word), std::vector<size_t>{c.word.size()}) << c.name << ": one word";
    const std::vector<ParagraphItem> runs = paragraph_runs(db, font, c.word, c.base);
    const WordClusters word = word_clusters(runs, c.word);
    double widest = 0;
    for (size_t k = 0, from = 0; k < word.cuts.size(); from = word.cuts[k++]) {
      widest = std::max(widest, word.width(from, word.cuts[k]));
    }
    for (const double room : {1.0, widest * 0.6, widest * 0.9}) {
      for (const bool bulleted : {false, true}) {
        const std::string name = std::string(c.name) + " on lines of " + std::to_string(room) +
                                 (bulleted ? " after a bullet" : "");
        LineLayoutOptions options;
        std::vector<ParagraphItem> items = runs;
        if (bulleted) {
          // The bullet hangs in the margin: the word has `room` on every line.
          items.insert(items.begin(), PlainTextItem{bullet});
          options.hanging_indent = options.left_margin = bullet.width;
        }
        options.wrap_width = room + options.left_margin;
        const std::vector<LaidOutLine> lines = lay_out(db, items, options);
        std::vector<size_t> starts;
        std::string joined;
        for (const LaidOutLine& line : lines) {
          starts.push_back(count_chars(joined));
          for (const LineItem& item : line.items) {
            if (const auto* run = std::get_if<ShapedRun>(&item)) joined += run->piece.text;
          }
        }
        EXPECT_EQ(joined, c.word) << name;
        const std::vector<size_t> expected = line_starts_by_hand(
            word.cuts, word.chars, {room}, [&](size_t from, size_t to) { return word.width(from, to); });
        EXPECT_EQ(starts, expected) << name;
        if (room == 1.0) {
          EXPECT_EQ(lines.size(), word.cuts.size()) << name << ": a grapheme a line";
        }
        if (bulleted && !lines.empty()) {
          ASSERT_GE(lines[0].items.size(), 2u) << name << ": the bullet and the first grapheme";
          EXPECT_TRUE(std::holds_alternative<PlainTextItem>(lines[0].items[0])) << name;
        }
        expect_runs_kept(runs, lines, name);
      }
    }
  }
}

// A run whose clusters split its graphemes (a glyph for each accent, here)
// is cut only between graphemes, in either direction: heads that end on a
// base letter before its accent would fit, and are not taken.
TEST(LineLayout, ARunIsCutBetweenGraphemesOnly) {
  FontDatabase db;
  const FontId font = resolve(db, "Carlito");
  const std::string accented = "e\u0301";
  for (uint8_t level : {uint8_t(0), uint8_t(1)}) {
    ShapedText piece = std::get<TextItem>(word(font, accented + accented + accented, 0)).text;
    const uint32_t n = 6;
    piece.glyphs.assign(n, 1);
    GlyphPositions positions;
    std::vector<GlyphCluster> clusters;
    for (uint32_t g = 0; g < n; ++g) {
      const uint32_t c = level == 1 ? n - 1 - g : g;  // right to left: glyphs walk the text backwards
      positions.x_advances.push_back(c % 2 == 0 ? 5 : 2);
      clusters.push_back({g, g + 1, c, c + 1});
    }
    positions.y_advances.assign(n, 0);
    positions.x_offsets.assign(n, 0);
    positions.y_offsets.assign(n, 0);
    piece.advances = positions.x_advances;
    piece.width = 21;
    auto run = new_shaped_run(piece, 0, std::nullopt, ScriptClass::Latin, level + 1, level, positions, clusters, true);
    ASSERT_TRUE(run) << run.error().display();
    LineLayoutOptions options;
    options.wrap_width = 12.5;  // "e´e" is 12 wide, "e´e´" 14
    std::vector<std::string> texts;
    for (const LaidOutLine& line : lay_out(db, {*run}, options)) {
      std::string joined;
      for (const std::string& text : line_texts(line)) joined += text;
      texts.push_back(joined);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{accented, accented, accented})) << int(level);
  }
}

// A bullet stands before the first word of its paragraph in one word with
// it: that word, wider than its line, is broken after the bullet; where not
// one grapheme fits beside it, the first stands beside it alone.
TEST(LineLayout, ABulletedWordWiderThanItsLineIsBrokenAfterItsBullet) {
  FontDatabase db;
  const FontId font = resolve(db, "Carlito");
  const ShapedText bullet = shaped(db, font, "•");
  // The bullet hangs in the margin of the lines after the first.
  const double wide = bullet.width + shaped(db, font, "Erfolgs").width;
  for (auto [wrap, expected] :
       {std::pair{wide + 0.5, std::vector<std::string>{"•Erfolgs", "worte"}},
        std::pair{bullet.width + shaped(db, font, "E").width / 2,
                  std::vector<std::string>{"•E", "r", "f", "o", "l", "g", "s", "w", "o", "r", "t", "e"}}}) {
    LineLayoutOptions options;
    options.wrap_width = wrap;
    options.hanging_indent = bullet.width;
    options.left_margin = bullet.width;
    const auto lines = lay_out(db, {PlainTextItem{bullet}, TextItem{shaped(db, font, "Erfolgsworte")}}, options);
    std::vector<std::string> texts;
    for (const LaidOutLine& line : lines) {
      std::string joined;
      for (const std::string& text : line_texts(line)) joined += text;
      texts.push_back(joined);
    }
    EXPECT_EQ(texts, expected) << wrap;
  }
}

TEST(LineLayout, ItemBoundariesAndBreakOpportunities) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 1000;
  auto lines = lay_out(db, {TextItem{shaped(db, font, "one two  three")}}, options);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(line_texts(lines[0]), (std::vector<std::string>{"one ", "two  ", "three"}));
  // A line feed inside text does not end the line.
  lines = lay_out(db, {TextItem{shaped(db, font, "a\nb")}}, options);
  EXPECT_EQ(lines.size(), 1u);
}

TEST(LineLayout, ForcedBreaks) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 1000;
  auto lines = lay_out(db, {word(font, "a", 5), BreakItem{1}, BreakItem{2}, word(font, "b", 5)},
                       options);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].ends_paragraph, 1);
  EXPECT_EQ(lines[0].break_kind, 1);
  EXPECT_TRUE(lines[1].items.empty());
  EXPECT_EQ(lines[1].break_kind, 2);
  EXPECT_EQ(lines[2].break_kind, 255);
  EXPECT_EQ(lines[2].ends_paragraph, 1);
}

TEST(LineLayout, InlineBoxJoinsTheFollowingWord) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 100;
  ParagraphItem box = InlineBox{10, 10, 7};
  ShapedText letters = shaped(db, font, "abc");
  ShapedText spaced = shaped(db, font, " abc");
  // Box + "abc" is one word: both move to the next line.
  auto joined = lay_out(db, {word(font, "x", 85), box, TextItem{letters}}, options);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(line_texts(joined[1]), (std::vector<std::string>{"[object]", "abc"}));
  // Before " abc" the box is a word of its own and stays.
  auto apart = lay_out(db, {word(font, "x", 85), box, TextItem{spaced}}, options);
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(line_texts(apart[0]), (std::vector<std::string>{"x", "[object]", " "}));
}

TEST(LineLayout, ShapedRunBoundaryFlagEndsTheWord) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 100;
  for (bool boundary : {false, true}) {
    ShapedRun run;
    run.piece = std::get<TextItem>(word(font, "ab", 40)).text;
    run.ends_at_boundary = boundary;
    auto lines = lay_out(db, {word(font, "x", 50), run, word(font, "cd", 20)}, options);
    ASSERT_EQ(lines.size(), 2u) << boundary;
    // Without the flag the run and "cd" are one word and move together.
    std::vector<std::string> expected =
        boundary ? std::vector<std::string>{"cd"} : std::vector<std::string>{"ab", "cd"};
    EXPECT_EQ(line_texts(lines[1]), expected);
  }
}

TEST(LineLayout, HyphenatableWordWhoseSpaceSpillsEndsItsLine) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ShapedText text = shaped(db, font, "hyphenation ");
  LineLayoutOptions options;
  options.wrap_width = text.width - text.advances.back() / 2;
  auto hyphenatable = lay_out(db, {HyphenatableTextItem{text, "en"}, BreakItem{1}}, options);
  ASSERT_EQ(hyphenatable.size(), 3u);
  EXPECT_EQ(hyphenatable[0].break_kind, 255);
  EXPECT_TRUE(hyphenatable[1].items.empty());
  EXPECT_EQ(hyphenatable[1].break_kind, 1);
  auto plain = lay_out(db, {TextItem{text}, BreakItem{1}}, options);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(line_texts(plain[0]), (std::vector<std::string>{"hyphenation", " "}));
  EXPECT_EQ(plain[0].break_kind, 1);
}

TEST(LineLayout, LeftTabWithLeaderUsesTheLastTextFont) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  LineLayoutOptions options;
  options.wrap_width = 400;
  options.tab_stops = {{200, 1, kTabLeft}};
  ShapedText before = shaped(db, font, "Name", 10);
  auto lines = lay_out(db, {TextItem{before}, TabItem{}, TextItem{shaped(db, font, "7")}}, options);
  ASSERT_EQ(lines.size(), 1u);
  const LineTab& tab = std::get<LineTab>(lines[0].items[1]);
  EXPECT_NEAR(tab.width, 200 - before.width, 1e-9);
  ASSERT_TRUE(tab.leader);
  EXPECT_EQ(tab.leader->size, 10);
  EXPECT_EQ(tab.leader->font, font);
  EXPECT_EQ(tab.leader->width, tab.width);
  EXPECT_EQ(tab.leader->text.find_first_not_of('.'), std::string::npos);
}

TEST(LineLayout, HyphenationLanguages) {
  struct Case {
    const char* tag;
    bool hyphenates;
  } cases[] = {{"en", true},     {"EN", true},     {"en-GB", true}, {"fr", true},
               {"es", true},     {"eng", false},   {"pt-BR", false}, {"", false}};
  // German is checked in HyphenationWords alone: its patterns take seconds
  // to load, once per process.
  for (const Case& c : cases) {
    EXPECT_EQ(!hyphenation_offsets(c.tag, "internationalization").empty(), c.hyphenates) << c.tag;
  }
}

TEST(LineLayout, HyphenationWords) {
  EXPECT_FALSE(hyphenation_offsets("en", "internationalization1").empty());
  EXPECT_TRUE(hyphenation_offsets("en", "inter1nationalization").empty());
  EXPECT_TRUE(hyphenation_offsets("en", "1internationalization").empty());
  EXPECT_TRUE(hyphenation_offsets("en", "a").empty());
  for (const char* word : {"internationalization", "hyphenation", "representative"}) {
    auto offsets = hyphenation_offsets("en", word);
    ASSERT_FALSE(offsets.empty()) << word;
    EXPECT_GE(offsets.front(), 2u);
    EXPECT_LE(offsets.back() + 3, std::string_view(word).size()) << word;
  }
  // German allows two characters after the last point; the dictionary is
  // Latin-1, so offsets come back in the word's UTF-8 bytes.
  EXPECT_FALSE(hyphenation_offsets("de-AT", "internationalization").empty());
  auto german = hyphenation_offsets("de", "Aufgabe");
  ASSERT_FALSE(german.empty());
  EXPECT_EQ(german.back(), 5u);
  auto umlaut = hyphenation_offsets("de", "Übungsaufgabe");
  ASSERT_FALSE(umlaut.empty());
  for (size_t offset : umlaut) EXPECT_NE(offset, 1u);  // inside Ü
}

TEST(LineLayout, HyphenatedWordTakesTheLongestPrefixThatFits) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ShapedText text = shaped(db, font, "internationalization");
  LineLayoutOptions options;
  options.wrap_width = text.width * 0.6;
  auto lines = lay_out(db, {HyphenatableTextItem{text, "en"}}, options);
  ASSERT_GE(lines.size(), 2u);
  auto first = line_texts(lines[0]);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1], "-");
  EXPECT_LE(lines[0].width, options.wrap_width + 0.01);
  std::string joined;
  for (const LaidOutLine& line : lines) {
    for (const std::string& piece : line_texts(line)) {
      if (piece != "-") joined += piece;
    }
  }
  EXPECT_EQ(joined, "internationalization");
  // Without wrapping nothing is hyphenated.
  options.wrap = false;
  EXPECT_EQ(lay_out(db, {HyphenatableTextItem{text, "en"}}, options).size(), 1u);
}

TEST(LineLayout, HyphenatableWordThatCannotSplitMovesWhole) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ShapedText text = shaped(db, font, "hyphenation");
  LineLayoutOptions options;
  options.wrap_width = text.width + 1;
  auto lines = lay_out(db, {word(font, "x", text.width), HyphenatableTextItem{text, "en"}}, options);
  // No prefix fits after x: the word moves to a line of its own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(line_texts(lines[1]), (std::vector<std::string>{"hyphenation"}));
}

TEST(LineLayout, DefaultAndExplicitTabStops) {
  LineLayoutOptions options;
  options.wrap_width = 500;
  LineBuilder builder;
  builder.available = builder.limit = 500;
  struct Case {
    double pen;
    std::vector<TabStop> stops;
    double hang;
    double position;
    uint8_t alignment;
  } cases[] = {
      {40, {}, 0, 72, kTabLeft},
      {72, {}, 0, 108, kTabLeft},
      {100, {{100, 0, kTabRight}, {150, 0, kTabCenter}}, 0, 150, kTabCenter},
      {10, {{50, 0, kTabCleared}}, 0, 36, kTabLeft},
      {10, {{300, 0, kTabCleared}, {20, 0, kTabCleared}}, 0, 36, kTabLeft},
      {0, {{100, 0, kTabRight}}, 18, 36, kTabLeft},
  };
  for (const Case& c : cases) {
    builder.width = c.pen;
    options.tab_stops = c.stops;
    options.hanging_indent = c.hang;
    options.left_margin = c.hang > 0 ? 36 : 0;
    TabStopChoice choice = next_tab_stop(builder, options);
    EXPECT_EQ(choice.position, c.position) << c.pen;
    EXPECT_EQ(choice.alignment, c.alignment) << c.pen;
  }
}

TEST(LineLayout, TabLeaders) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  auto size_for = [&](std::string_view ch) {
    return 2.0 / shape_cached(db, font, ch, 1)->total;  // glyph advance 2
  };
  auto dots = make_tab_leader(db, LeaderFont{font, size_for(".")}, U'.', 10);
  ASSERT_TRUE(dots);
  EXPECT_EQ(dots->text, "...");
  ASSERT_EQ(dots->advances.size(), 3u);
  EXPECT_NEAR(dots->advances[0], 3, 1e-9);
  EXPECT_NEAR(dots->advances[2], 2, 1e-9);
  EXPECT_EQ(dots->width, 10);
  auto dashes = make_tab_leader(db, LeaderFont{font, size_for("-")}, U'-', 10);
  ASSERT_TRUE(dashes);
  EXPECT_EQ(dashes->glyphs.size(), 4u);
  EXPECT_FALSE(make_tab_leader(db, LeaderFont{font, size_for(".")}, U'.', 0.9));
  EXPECT_FALSE(make_tab_leader(db, LeaderFont{font, size_for(".") / 5}, U'.', 10));
  EXPECT_FALSE(make_tab_leader(db, std::nullopt, U'.', 10));
}

// The resolved width of the first tab of a one-line layout.
LineTab first_tab(const FontDatabase& db, const std::vector<ParagraphItem>& items,
                  std::vector<TabStop> stops) {
  LineLayoutOptions options;
  options.wrap_width = 500;
  options.tab_stops = std::move(stops);
  auto lines = lay_out(db, items, options);
  for (const LineItem& item : lines.at(0).items) {
    if (auto* tab = std::get_if<LineTab>(&item)) return *tab;
  }
  ADD_FAILURE() << "no tab";
  return {};
}

TEST(LineLayout, DecimalAndRightTabs) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  auto width = [&](std::string_view text) { return shape_cached(db, font, text, 12)->total; };
  std::vector<TabStop> decimal{{100, 0, kTabDecimal}};
  struct Case {
    const char* text;
    const char* before;
  } cases[] = {{"12,345.67", "12,345"}, {"12a", "12"}, {"abc", "abc"}};
  for (const Case& c : cases) {
    LineTab tab = first_tab(db, {TabItem{}, TextItem{shaped(db, font, c.text)}}, decimal);
    EXPECT_NEAR(tab.width, 100 - width(c.before), 1e-9) << c.text;
    EXPECT_EQ(tab.alignment, kTabDecimal);
  }
  std::vector<TabStop> right{{100, 0, kTabRight}};
  LineTab spaces = first_tab(db, {TabItem{}, TextItem{shaped(db, font, "ab  ")}}, right);
  EXPECT_NEAR(spaces.width, 100 - width("ab"), 1e-9);
  std::string wide(40, 'W');
  LineTab over = first_tab(db, {word(font, "x", 50), TabItem{}, TextItem{shaped(db, font, wide)}}, right);
  EXPECT_EQ(over.width, 0);
  EXPECT_LT(over.offset, 0);
}

TEST(LineLayout, TrailingSpaceRuns) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  auto text = [&](const char* t) { return LineItem(TextItem{shaped(db, font, t)}); };
  auto run = [&](const char* t, uint64_t serial) {
    ShapedRun r;
    r.piece.text = t;
    r.serial = serial;
    return LineItem(std::move(r));
  };
  EXPECT_EQ(trailing_space_runs({text("a"), text(" "), text(" ")}), (std::pair<size_t, size_t>{0, 2}));
  EXPECT_EQ(trailing_space_runs({text(" "), text(" ")}), (std::pair<size_t, size_t>{0, 0}));
  // In visual order, the logically last blank run of a right-to-left line
  // stands at the start.
  EXPECT_EQ(trailing_space_runs({run(" ", 3), run("b", 2), run(" ", 1), run("a", 0)}),
            (std::pair<size_t, size_t>{1, 0}));
  EXPECT_EQ(trailing_space_runs({run("a", 0), run(" ", 1)}), (std::pair<size_t, size_t>{0, 1}));
  EXPECT_EQ(trailing_space_runs({run(" ", 0)}), (std::pair<size_t, size_t>{0, 0}));
}

TEST(LineLayout, SlicingAndTrailingSpaceGlyphs) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ShapedText piece = shaped(db, font, "abcdef");
  piece.source_range = std::pair{10u, 16u};
  auto empty = slice_text_item(piece, 0, 0, 0, db);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(std::get<TextItem>(*empty).text.text.empty());
  auto middle = slice_text_item(piece, 3, 5, 0.5, db);
  ASSERT_TRUE(middle);
  const ShapedText& slice = std::get<TextItem>(*middle).text;
  EXPECT_EQ(slice.source_range, (std::pair{13u, 15u}));
  EXPECT_NEAR(slice.width, shape_cached(db, font, "de", 12)->total + 1.0, 1e-9);

  struct Case {
    const char* text;
    bool splittable;
    size_t count;
  } cases[] = {{"ab  ", true, 2}, {"ab", false, 0}, {"ab\u00A0", false, 0},
               {"\u05E9\u05DC ", false, 0}};
  for (const Case& c : cases) {
    auto answer = trailing_space_glyphs(shaped(db, font, c.text), db);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->splittable, c.splittable) << c.text;
    EXPECT_EQ(answer->count, c.count) << c.text;
  }
  ShapedText ligature = shaped(db, font, "fi ");
  ligature.advances.push_back(1);  // glyph and advance counts differ
  EXPECT_FALSE(trailing_space_glyphs(ligature, db)->splittable);
  ShapedText gated = shaped(db, font, "ab ");
  gated.attributes.gate_word = 3;
  EXPECT_FALSE(trailing_space_glyphs(gated, db)->splittable);
}

TEST(LineLayout, LineMetrics) {
  FontDatabase db;
  LineLayoutOptions options;
  options.wrap_width = 100;
  options.spacing = LineSpacing::Proportional;
  options.spacing_value = 2;
  // Only inline boxes: largest size 0, so proportional spacing uses 12.
  auto lines = lay_out(db, {InlineBox{10, 30, 0}}, options);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].height, 24);
  EXPECT_EQ(lines[0].ascent, 30);
}

}  // namespace
}  // namespace quarn::text
