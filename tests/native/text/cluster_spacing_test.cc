// The shares of extra letter spacing each glyph takes, for cluster tables
// written by hand: one per grapheme cluster on the glyph that ends it, none
// between joined letters, a ligature spaced like one glyph.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "text/cluster_spacing.hh"
#include "text/shaper.hh"

namespace quarn::text {
namespace {

TEST(ClusterSpacingShares, OnePerClusterOnTheGlyphThatEndsIt) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<GlyphCluster> clusters;  // glyph start, glyph end, char start, char end
    size_t glyphs;
    bool right_to_left;
    std::string before, after;
    std::vector<uint32_t> shares;  // empty: one a glyph
  };
  const Case cases[] = {
      {"one glyph a letter", "abc", {{0, 1, 0, 1}, {1, 2, 1, 2}, {2, 3, 2, 3}}, 3, false, "", "", {}},
      {"a ligature of three letters is one glyph's", "ffi", {{0, 1, 0, 3}}, 1, false, "", "", {}},
      // e, combining acute: the mark's glyph ends the cluster and takes its share.
      {"base and mark", "e\u0301x", {{0, 2, 0, 2}, {2, 3, 2, 3}}, 3, false, "", "", {0, 1, 1}},
      // Two graphemes drawn by three glyphs in one cluster take two shares.
      {"two graphemes in one cluster", "e\u0301x", {{0, 3, 0, 3}}, 3, false, "", "", {0, 0, 2}},
      // A grapheme the shaper split: the gap comes after all of it...
      {"a grapheme in two clusters", "e\u0301x\u0301", {{0, 1, 0, 1}, {1, 2, 1, 2}, {2, 4, 2, 4}}, 4, false, "",
       "", {0, 1, 0, 1}},
      // ...but text whose clusters are one glyph each keeps a share a glyph.
      {"clusters of one glyph each", "e\u0301x", {{0, 1, 0, 1}, {1, 2, 1, 2}, {2, 3, 2, 3}}, 3, false, "", "", {}},
      // Right to left, glyphs in visual order: beh, alef (alef ends the
      // word, beh begins it). Alef does not join the letter after it; beh
      // and alef join, so nothing goes between them; beh's glyph, at the
      // right, carries the gap before the word.
      {"joined Arabic", "\u0628\u0627", {{0, 1, 1, 2}, {1, 2, 0, 1}}, 2, true, "", "", {0, 1}},
      // Beh with a fatha, then beh: the mark is transparent, the letters join.
      {"joined across a haraka", "\u0628\u064E\u0628", {{0, 1, 2, 3}, {1, 3, 0, 2}}, 3, true, "", "", {0, 0, 1}},
      // The letter before the text (another run of the word) joins its first.
      {"joined to the text before", "\u0628", {{0, 1, 0, 1}}, 1, true, "\u0628", "", {0}},
      {"a space before does not join", "\u0628", {{0, 1, 0, 1}}, 1, true, "\u0628 ", "", {}},
      // The shaper joins across a split past four marks at most, and so
      // does spacing.
      {"joined past four marks", "\u0628", {{0, 1, 0, 1}}, 1, true, "\u0628\u064E\u0651\u064E\u0651", "", {0}},
      {"not joined past five marks", "\u0628", {{0, 1, 0, 1}}, 1, true,
       "\u0628\u064E\u0651\u064E\u0651\u064E", "", {}},
      // Marks that start a text are the letter before's: they stay on it,
      // and past five of them the gap opens at the text's first letter.
      {"five marks of the letter before", "\u064E\u0651\u064E\u0651\u064E\u0628", {{0, 1, 5, 6}, {1, 6, 0, 5}}, 6,
       true, "\u0628", "", {1, 0, 0, 0, 0, 0}},
      {"marks alone between two letters", "\u064E\u0651", {{0, 2, 0, 2}}, 2, true, "\u0628", "\u0628", {0, 0}},
      // Left to right (Mongolian's order), the last letter joins the text after.
      {"joined to the text after", "\u182E\u182E", {{0, 1, 0, 1}, {1, 2, 1, 2}}, 2, false, "", "\u182E", {0, 0}},
      {"a cluster table that does not fit", "ab", {{0, 2, 0, 5}}, 2, false, "", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spacing_shares(c.text, c.clusters, c.glyphs, c.right_to_left, c.before, c.after), c.shares) << c.name;
    EXPECT_EQ(spacing_share_count(c.shares, c.glyphs),
              c.shares.empty() ? c.glyphs : size_t(std::accumulate(c.shares.begin(), c.shares.end(), 0u)))
        << c.name;
  }
}

TEST(ClusterSpacingShares, ShaperGlyphsByTheirClusterOffsets) {
  auto glyphs = [](std::vector<uint32_t> clusters) {
    std::vector<ShapedGlyph> out;
    for (uint32_t c : clusters) out.push_back(ShapedGlyph{1, c, 100, 0, 0, 0});
    return out;
  };
  // Ascending offsets of one glyph each: nothing to tell.
  EXPECT_EQ(spacing_shares("office", glyphs({0, 3, 4, 5})), std::vector<uint32_t>{});
  // "e" and a combining acute (two bytes) in one cluster, then "x".
  EXPECT_EQ(spacing_shares("e\u0301x", glyphs({0, 0, 3})), (std::vector<uint32_t>{0, 1, 1}));
  // Right to left, offsets descending: lam (2 bytes) joins alef.
  EXPECT_EQ(spacing_shares("\u0644\u0627", glyphs({2, 0})), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(spacing_shares("", glyphs({})), std::vector<uint32_t>{});
}

}  // namespace
}  // namespace quarn::text
