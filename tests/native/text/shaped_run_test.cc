// The cluster rule and the checks that admit a ShapedRun or a display
// item's glyph run.
#include <gtest/gtest.h>

#include <cmath>

#include "text/shaped_text.hh"

namespace quarn::text {
namespace {

// The width is the sum of the advances, 15 for three glyphs, so the piece agrees with itself and a
// refusal comes from what a test changes.
ShapedText piece(std::string text, size_t glyphs) {
  ShapedText p;
  p.text = std::move(text);
  p.glyphs.assign(glyphs, 3);
  p.advances.assign(glyphs, 5);
  p.width = 5.0 * double(glyphs);
  return p;
}

GlyphPositions positions(size_t glyphs) {
  GlyphPositions p;
  p.x_advances.assign(glyphs, 5);
  p.y_advances.assign(glyphs, 0);
  p.x_offsets.assign(glyphs, 0);
  p.y_offsets.assign(glyphs, 0);
  return p;
}

TEST(ShapedRun, ClusterRule) {
  struct Case {
    const char* name;
    // Clusters count its scalar values, not its bytes: e with U+0301 is three bytes in UTF-8 but
    // its cluster ends at 2, and U+00E9 is two bytes but ends at 1.
    std::string text;
    size_t glyphs;
    // Odd levels run right to left. 126 is accepted and 127 is not, although the clusters of that
    // last row are in the right order for an odd level, so only the level itself can refuse it.
    uint8_t level;
    // Each is first glyph, end glyph, first character, end character, with the ends excluded.
    // Glyph ranges must climb from 0 without a gap; text ranges climb too at even levels and
    // descend from the end of the text at odd ones, so in "right to left" glyph 0 draws character
    // 2.
    std::vector<GlyphCluster> clusters;
    bool valid;
  } cases[] = {
      {"empty", "", 0, 0, {}, true},
      {"text without glyphs", "ab", 0, 0, {}, false},
      {"glyphs without text", "", 1, 0, {{0, 1, 0, 1}}, false},
      {"ligature", "fi", 1, 0, {{0, 1, 0, 2}}, true},
      {"two glyphs", "ab", 2, 0, {{0, 1, 0, 1}, {1, 2, 1, 2}}, true},
      {"right to left", "abc", 3, 1, {{0, 1, 2, 3}, {1, 2, 1, 2}, {2, 3, 0, 1}}, true},
      {"wrong direction", "abc", 3, 0, {{0, 1, 2, 3}, {1, 2, 1, 2}, {2, 3, 0, 1}}, false},
      {"skipped character", "abc", 2, 0, {{0, 1, 0, 1}, {1, 2, 2, 3}}, false},
      {"overlap", "ab", 2, 0, {{0, 1, 0, 2}, {1, 2, 1, 2}}, false},
      {"glyph gap", "ab", 3, 0, {{0, 1, 0, 1}, {2, 3, 1, 2}}, false},
      {"scalar values", "e\u0301", 1, 0, {{0, 1, 0, 2}}, true},
      {"precomposed", "\u00e9", 1, 0, {{0, 1, 0, 1}}, true},
      {"level 126", "ab", 2, 126, {{0, 1, 0, 1}, {1, 2, 1, 2}}, true},
      {"level 127", "ab", 2, 127, {{0, 1, 1, 2}, {1, 2, 0, 1}}, false},
  };
  for (const Case& c : cases) {
    // The direction is derived from the level, 1 for even and 2 for odd, so the two never disagree
    // here.
    auto run = new_shaped_run(piece(c.text, c.glyphs), 0, std::nullopt, ScriptClass::Latin,
                              uint8_t(c.level % 2 + 1), c.level, positions(c.glyphs), c.clusters,
                              false);
    EXPECT_EQ(run.has_value(), c.valid) << c.name;
    if (!run) {
      EXPECT_EQ(run.error().display(),
                "layout error: invalid multilingual glyph positioning or cluster range");
    }
    GlyphRunView view{piece(c.text, c.glyphs).glyphs, positions(c.glyphs).x_advances,
                      positions(c.glyphs).y_advances, positions(c.glyphs).x_offsets,
                      positions(c.glyphs).y_offsets, c.clusters, c.text, c.level};
    std::vector<uint16_t> glyphs(c.glyphs, 3);
    GlyphPositions p = positions(c.glyphs);
    view = {glyphs, p.x_advances, p.y_advances, p.x_offsets, p.y_offsets, c.clusters, c.text,
            c.level};
    // The same verdict is expected from both entry points, so a change to the rule in one must
    // reach the other.
    EXPECT_EQ(validate_glyph_run(view), c.valid) << c.name;
  }
}

TEST(ShapedRun, NonFiniteValuesAreRefused) {
  std::vector<GlyphCluster> one{{0, 1, 0, 1}};
  GlyphPositions nan = positions(1);
  // NaN compares false with every number, so a plain range comparison could let it through.
  nan.y_offsets[0] = NAN;
  EXPECT_FALSE(new_shaped_run(piece("a", 1), 0, {}, ScriptClass::Latin, 1, 0, nan, one, false));
  ShapedText infinite = piece("a", 1);
  infinite.width = INFINITY;
  EXPECT_FALSE(new_shaped_run(infinite, 0, {}, ScriptClass::Latin, 1, 0, positions(1), one, false));
  // Finite advances whose sum is not.
  std::vector<uint16_t> glyphs{1, 1};
  GlyphPositions huge = positions(2);
  // Each value is below the largest double, about 1.8e308, but their sum overflows to infinity;
  // checking the advances one by one would miss it.
  huge.x_advances = {1e308, 1e308};
  std::vector<GlyphCluster> two{{0, 1, 0, 1}, {1, 2, 1, 2}};
  GlyphRunView view{glyphs, huge.x_advances, huge.y_advances, huge.x_offsets, huge.y_offsets,
                    two, "ab", 0};
  EXPECT_FALSE(validate_glyph_run(view));
}

TEST(ShapedRun, ErrorDisplayForms) {
  // An empty message still leaves the prefix with its trailing space, and not_loaded shares its
  // kind and prefix with font_not_found, building the message from the id.
  struct Case {
    TextLayoutError error;
    const char* display;
    const char* debug;
  } cases[] = {
      {TextLayoutError::font_not_found("x"), "font not found: x", "FontNotFound(x)"},
      {TextLayoutError::font_parse(""), "font parsing error: ", "FontParse()"},
      {TextLayoutError::shaping("s"), "shaping error: s", "Shaping(s)"},
      {TextLayoutError::layout("l"), "layout error: l", "Layout(l)"},
      {TextLayoutError::not_loaded(4), "font not found: FontId(4) not loaded",
       "FontNotFound(FontId(4) not loaded)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace quarn::text
