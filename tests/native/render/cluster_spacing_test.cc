// Character spacing and distributed lines space a text's grapheme clusters,
// not its glyphs: marks stay where they sit without spacing, the gap after
// each cluster is the spacing (or a distributed line's share), and letters
// that join in a cursive script stay joined. Texts of every script, through
// the whole pipeline, in the faces the fallback finds for them.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "render/text_layout.hh"
#include "text/shaper.hh"
#include "text/system_fonts.hh"
#include "text/unicode.hh"

namespace quarn::render {
namespace {

// One drawn glyph: its origin on the line, the item that drew it and the
// grapheme its cluster starts in; its pen position and advance.
struct DrawnGlyph {
  double x = 0;
  size_t item = 0;
  size_t grapheme = 0;
  double pen = 0, advance = 0;
};

// The glyphs of one item with their clusters as character ranges.
struct DrawnItem {
  double x = 0;
  std::vector<double> origins, pens, advances;
  std::u32string text;
  std::vector<size_t> grapheme_starts;  // character index of each grapheme's start, and the end
  bool right_to_left = false;
  struct Cluster {
    size_t glyph_start, glyph_end, char_start, char_end;
  };
  std::vector<Cluster> clusters;
};

std::u32string decoded(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) out.push_back(text::next_char(text, i));
  return out;
}

std::vector<size_t> grapheme_chars(std::string_view text) {
  std::vector<size_t> out;
  size_t byte = 0, chars = 0;
  for (size_t boundary : text::grapheme_boundaries(text)) {
    for (; byte < boundary; ++chars) text::next_char(text, byte);
    out.push_back(chars);
  }
  return out;
}

size_t grapheme_of(const DrawnItem& item, size_t c) {
  return size_t(std::ranges::upper_bound(item.grapheme_starts, c) - item.grapheme_starts.begin()) - 1;
}

int joining_type(char32_t c) { return u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE); }

// Whether the letters on both sides of character position `at` join.
bool letters_join(const std::u32string& text, size_t at) {
  size_t before = at, after = at;
  while (before > 0 && joining_type(text[before - 1]) == U_JT_TRANSPARENT) --before;
  while (after < text.size() && joining_type(text[after]) == U_JT_TRANSPARENT) ++after;
  if (before == 0 || after == text.size()) return false;
  const int left = joining_type(text[before - 1]), right = joining_type(text[after]);
  return (left == U_JT_DUAL_JOINING || left == U_JT_LEFT_JOINING || left == U_JT_JOIN_CAUSING) &&
         (right == U_JT_DUAL_JOINING || right == U_JT_RIGHT_JOINING || right == U_JT_JOIN_CAUSING);
}

RunStyle spaced_style(std::optional<double> spacing) {
  RunStyle s;
  s.size = 24;
  s.latin = std::string("Carlito");
  s.character_spacing = spacing;
  return s;
}

class ClusterSpacing : public ::testing::Test {
 protected:
  text::FontDatabase fonts;
  void SetUp() override { fonts.system_fonts = text::fontconfig_system_fonts(); }

  const FrameRect frame{0, 0, 1000, 300};

  // The glyphs of one line of the text at 24 points, with the spacing and
  // alignment given, left to right; `parts`, when given, are the text's runs,
  // each in a colour of its own.
  std::pair<std::vector<DrawnGlyph>, std::vector<DrawnItem>> drawn(const std::string& words,
                                                                    std::optional<double> spacing,
                                                                    uint8_t alignment, double* line_width = nullptr,
                                                                    const std::vector<std::string>& parts = {},
                                                                    uint8_t direction = 0) {
    const RunStyle style = spaced_style(spacing);
    RichParagraph p;
    p.paragraph_style = style;
    p.runs = {TextRunItem{style, words}};
    if (!parts.empty()) p.runs.clear();
    for (size_t k = 0; k < parts.size(); ++k) {
      RunStyle own = style;
      own.fill = dml::SolidPaint{dml::Rgba{double(k % 2), 0, 0, 1}};
      p.runs.emplace_back(TextRunItem{own, parts[k]});
    }
    p.alignment = alignment;
    TextFrameInput input;
    input.paragraphs.push_back(p);
    const std::vector<uint8_t> directions{direction};
    auto laid = layout_text_frame(fonts, frame, input, 1, &directions);
    EXPECT_TRUE(laid) << (laid ? "" : laid.error().display());
    std::vector<DrawnGlyph> glyphs;
    std::vector<DrawnItem> items;
    if (!laid) return {};
    EXPECT_EQ(laid->lines.size(), 1u);
    if (line_width != nullptr && !laid->lines.empty()) *line_width = laid->lines[0].width;
    for (const scene::DisplayItem& display : laid->items) {
      DrawnItem item;
      std::vector<double>& origins = item.origins;
      if (const auto* g = std::get_if<scene::GlyphRunItem>(&display)) {
        // A piece's clusters: its text shaped again, as the pipeline shaped it.
        const text::LoadedFace* face = fonts.loaded(g->font);
        EXPECT_NE(face, nullptr);
        if (face == nullptr) continue;
        const auto shaped = text::shape_glyphs_remembered(fonts, *face, text::ShapeRequest{.text = g->text});
        EXPECT_EQ(shaped.size(), g->glyphs.size()) << g->text;
        if (shaped.size() != g->glyphs.size()) continue;
        item.text = decoded(g->text);
        std::vector<size_t> offsets;
        for (const auto& s : shaped) offsets.push_back(text::count_chars(g->text, s.cluster));
        for (size_t k = 0; k < shaped.size();) {
          size_t end = k + 1;
          while (end < shaped.size() && offsets[end] == offsets[k]) ++end;
          size_t next = item.text.size();
          for (size_t o : offsets) next = o > offsets[k] ? std::min(next, o) : next;
          item.clusters.push_back({k, end, offsets[k], next});
          k = end;
        }
        item.grapheme_starts = grapheme_chars(g->text);
        item.x = g->x;
        double pen = g->x;
        for (double a : g->advances) {
          origins.push_back(pen);
          item.pens.push_back(pen);
          item.advances.push_back(a);
          pen += a;
        }
      } else if (const auto* r = std::get_if<scene::ShapedRunItem>(&display)) {
        item.text = decoded(r->run.piece.text);
        item.right_to_left = r->run.level % 2 == 1;
        for (const auto& c : r->run.clusters) item.clusters.push_back({c.glyph_start, c.glyph_end, c.char_start, c.char_end});
        item.grapheme_starts = grapheme_chars(r->run.piece.text);
        item.x = r->x;
        double pen = r->x;
        for (size_t k = 0; k < r->run.x_advances.size(); ++k) {
          origins.push_back(pen + r->run.x_offsets[k]);
          item.pens.push_back(pen);
          item.advances.push_back(r->run.x_advances[k]);
          pen += r->run.x_advances[k];
        }
      } else {
        continue;
      }
      items.push_back(std::move(item));
    }
    // Shaped runs are drawn in reading order: the line's order is their places.
    std::ranges::stable_sort(items, {}, &DrawnItem::x);
    for (size_t i = 0; i < items.size(); ++i) {
      for (const auto& c : items[i].clusters) {
        for (size_t k = c.glyph_start; k < c.glyph_end; ++k) {
          glyphs.push_back({items[i].origins[k], i, grapheme_of(items[i], c.char_start), items[i].pens[k],
                            items[i].advances[k]});
        }
      }
    }
    return {glyphs, items};
  }
};

// The gaps the spacing (or spread) puts after each unit of glyphs whose
// clusters start in one grapheme: `gap` per grapheme the unit covers (but no
// more than it has glyphs, as a ligature of several letters), none where
// its letters join the next unit's, and none within a unit. `gap` absent:
// a distributed line's, one gap after each unit however many graphemes it
// covers, the same after every unit but the last.
void expect_cluster_gaps(const std::vector<DrawnGlyph>& plain, const std::vector<DrawnGlyph>& spaced,
                         const std::vector<DrawnItem>& items, std::optional<double> gap, const std::string& name) {
  ASSERT_EQ(plain.size(), spaced.size()) << name;
  ASSERT_FALSE(plain.empty()) << name;
  std::optional<double> seen = gap;
  size_t unit_start = 0;
  for (size_t g = 0; g < plain.size(); ++g) {
    ASSERT_EQ(plain[g].item, spaced[g].item) << name;
    ASSERT_EQ(plain[g].grapheme, spaced[g].grapheme) << name;
    const double moved = spaced[g].x - plain[g].x;
    const bool same_unit = g > unit_start && plain[g].item == plain[unit_start].item &&
                           plain[g].grapheme == plain[unit_start].grapheme;
    if (g == 0 || same_unit) {
      // A mark keeps its place on its letter.
      if (g > 0) {
        EXPECT_NEAR(moved, spaced[unit_start].x - plain[unit_start].x, 1e-9) << name << " glyph " << g;
      }
      continue;
    }
    // A new unit: the gap before it is the previous unit's.
    const DrawnGlyph& before = plain[unit_start];
    const DrawnItem& item = items[before.item];
    size_t glyph_count = g - unit_start, first_char = SIZE_MAX, last_char = 0;
    for (const auto& c : item.clusters) {
      const size_t grapheme = grapheme_of(item, c.char_start);
      if (grapheme != before.grapheme) continue;
      first_char = std::min(first_char, c.char_start);
      last_char = std::max(last_char, c.char_end);
    }
    const size_t graphemes = grapheme_of(item, last_char - 1) - grapheme_of(item, first_char) + 1;
    const size_t edge = item.right_to_left ? first_char : last_char;
    const bool joined = plain[g].item == before.item && letters_join(item.text, edge);
    const double opened = moved - (spaced[unit_start].x - plain[unit_start].x);
    if (joined) {
      EXPECT_NEAR(opened, 0, 1e-9) << name << ": letters that join pulled apart at glyph " << g;
    } else {
      const double shares = gap ? double(std::min(graphemes, glyph_count)) : 1.0;
      if (!seen) seen = opened / shares;
      EXPECT_NEAR(opened, *seen * shares, 1e-6) << name << ": gap before glyph " << g;
    }
    unit_start = g;
  }
  if (!gap) {
    EXPECT_GT(seen.value_or(0), 1) << name << ": the line is spread";
  }
}

TEST_F(ClusterSpacing, SpacingAndDistributionKeepEachClusterTogether) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"Thai tone marks", "น้ำใจ ที่นี่ ผู้ใหญ่"},
      {"Hebrew points", "שָׁלוֹם עוֹלָם"},
      {"Arabic harakat", "مُحَمَّد رَسُولُ الله"},
      {"Devanagari", "नमस्ते हिन्दी"},
      {"Bengali", "আমি বাংলায় গান গাই"},
      {"Khmer", "ភាសាខ្មែរ កម្ពុជា"},
      {"Malayalam", "മലയാളം കേരളം ക്ഷമ"},
      {"Myanmar", "မြန်မာစာ ကျွန်တော်"},
      // Clusters of two graphemes (ma and its vowel sign aa; a letter and
      // its subscript), the last of them ending the line.
      {"Myanmar word", "မြန်မာစာ"},
      {"Khmer word", "ភាសាខ្មែរ"},
      {"Syriac", "ܫܠܳܡܳܐ ܠܫܢܐ"},
      {"Latin", "Hello world"},
      {"Latin ligatures", "office affine fluffy"},
      {"Latin combining marks", "x\u0301q\u0323 cafe\u0301"},
      {"Cyrillic combining accents", "мо́ре Москва́ столи́ца"},
  };
  for (const Case& c : cases) {
    const auto [plain, items] = drawn(c.text, std::nullopt, 0);
    for (double spacing : {3.0, -3.0}) {
      const auto spaced = drawn(c.text, spacing, 0).first;
      expect_cluster_gaps(plain, spaced, items, spacing, std::string(c.name) + " spaced " + std::to_string(spacing));
    }
    double width = 0;
    const auto spread = drawn(c.text, std::nullopt, 4, &width).first;
    expect_cluster_gaps(plain, spread, items, std::nullopt, std::string(c.name) + " distributed");
    EXPECT_NEAR(width, frame.width, 1e-6) << c.name << ": a distributed line fills its width";
    // Its glyphs reach both edges: nothing is added after the last one,
    // which ends where its own advance takes it.
    ASSERT_EQ(spread.size(), plain.size()) << c.name;
    double left = frame.width, right = 0;
    for (size_t g = 0; g < spread.size(); ++g) {
      left = std::min(left, spread[g].pen);
      right = std::max(right, spread[g].pen + plain[g].advance);
    }
    EXPECT_NEAR(left, frame.x, 1e-6) << c.name << ": the drawn line starts at the left edge";
    EXPECT_NEAR(right, frame.x + frame.width, 1e-6) << c.name << ": the drawn line ends at the right edge";
  }
}

// A word of joined letters split between two runs (of two colours) stays
// joined where they meet, under spacing and on a distributed line.
TEST_F(ClusterSpacing, AJoinedWordSplitBetweenRunsStaysJoined) {
  const std::vector<std::string> parts = {"مُحَ", "مَّد رَسُولُ"};
  const std::string whole = parts[0] + parts[1];
  const auto [plain, items] = drawn(whole, std::nullopt, 0, nullptr, parts);
  // Right to left, the word's first run stands right of its second.
  size_t first = items.size(), second = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].text == decoded(parts[0])) first = i;
    if (items[i].text.starts_with(decoded("مَّد"))) second = i;
  }
  ASSERT_LT(first, items.size());
  ASSERT_EQ(second + 1, first);
  auto meeting = [&](const std::vector<DrawnGlyph>& glyphs) {
    // The last glyph of the left run and the first of the right one.
    size_t left = 0, right = 0;
    for (size_t g = 0; g < glyphs.size(); ++g) {
      if (glyphs[g].item == second) left = g;
      if (glyphs[g].item == first && right == 0) right = g;
    }
    return std::pair{left, right};
  };
  const auto [left, right] = meeting(plain);
  for (const auto& [spacing, alignment] : {std::pair<std::optional<double>, uint8_t>{3.0, 0}, {std::nullopt, 4}}) {
    const auto changed = drawn(whole, spacing, alignment, nullptr, parts).first;
    ASSERT_EQ(changed.size(), plain.size());
    EXPECT_NEAR(changed[right].x - plain[right].x, changed[left].x - plain[left].x, 1e-9)
        << int(alignment) << ": the runs' letters pulled apart where they join";
    EXPECT_GT(std::abs(changed.back().x - plain.back().x) + std::abs(changed.front().x - plain.front().x), 1)
        << int(alignment) << ": the line changed";
  }
}

// A distributed line of one cluster, or of letters that all join, has no
// gap to spread: it stays at its paragraph's start side, as a line of one
// glyph does, and as a justified line that is not spread does: the right
// in a right-to-left paragraph, where a right-aligned line stands.
TEST_F(ClusterSpacing, ALineWithoutGapsStaysAtItsStartSide) {
  struct Case {
    std::string text;
    uint8_t direction;  // 0 automatic, 1 left to right, 2 right to left
    uint8_t start_side;  // the alignment that puts a line there: 0 left, 2 right
  };
  const Case cases[] = {
      {"น้ำ", 0, 0}, {"محمد", 0, 0}, {"ܫܠܡܐ", 0, 0}, {"محمد", 1, 0}, {"H", 1, 0},
      {"محمد", 2, 2}, {"ܫܠܡܐ", 2, 2}, {"ש", 2, 2}, {"น้ำ", 2, 2}, {"H", 2, 2},
  };
  for (const Case& c : cases) {
    const std::string name = c.text + " direction " + std::to_string(c.direction);
    const auto placed = drawn(c.text, std::nullopt, c.start_side, nullptr, {}, c.direction).first;
    const auto spread = drawn(c.text, std::nullopt, 4, nullptr, {}, c.direction).first;
    ASSERT_EQ(placed.size(), spread.size()) << name;
    ASSERT_FALSE(spread.empty()) << name;
    for (size_t g = 0; g < placed.size(); ++g) EXPECT_NEAR(spread[g].x, placed[g].x, 1e-9) << name << " glyph " << g;
    EXPECT_EQ(spread.front().pen > frame.width / 2, c.start_side == 2) << name;
  }
}

}  // namespace
}  // namespace quarn::render
