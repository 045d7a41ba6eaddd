// The shaping cache: keys by face, text and size bits, first-in-first-out
// eviction, the byte budget, and the errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "text/limits.hh"
#include "text/multilingual.hh"
#include "text/sfnt.hh"
#include "text/shaper.hh"
#include "text/shaping_cache_state.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::face_of;
using testing::resolve;

TEST(ShapingCache, KeysAndHits) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  auto first = shape_cached(db, font, "Hello", 12.0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->glyphs.size(), 5u);
  EXPECT_EQ(shaping_cache_stats(db).shapings, 1u);
  EXPECT_EQ(shape_cached(db, font, "Hello", 12.0)->total, first->total);
  EXPECT_EQ(shaping_cache_stats(db).shapings, 1u);
  ASSERT_TRUE(shape_cached(db, font, "Hello", 12.000000001));
  EXPECT_EQ(shaping_cache_stats(db).shapings, 2u);
  ASSERT_TRUE(shape_cached(db, font, "Hello", 0.0));
  ASSERT_TRUE(shape_cached(db, font, "Hello", -0.0));
  EXPECT_EQ(shaping_cache_stats(db).shapings, 4u);
  // 24 pt doubles every advance.
  auto larger = shape_cached(db, font, "Hello", 24.0);
  EXPECT_DOUBLE_EQ(larger->total, 2 * first->total);
  EXPECT_EQ(shaping_cache_stats(db).bytes, 5u * (5 + 2 * 5 + 8 * 5 + kShapingEntryOverhead));
}

TEST(ShapingCache, RememberedSegmentsAreKeptApartByEveryRequestField) {
  // Each case differs from the first in one field of the request; each
  // must come back from the memory as it comes from the shaper, whatever
  // was remembered before it.
  FontDatabase db;
  FontDatabase scratch;
  ASSERT_TRUE(load_embedded_fonts(db, {}, {{"Small Caps Face", FontBytes::own(testing::small_caps_font(scratch))}}));
  const FontId carlito_id = resolve(db, "Carlito");
  const FontId caladea_id = resolve(db, "Caladea");
  const FontId smcp_id = resolve(db, "Small Caps Face");
  // All opened first: a later open may move the loaded faces.
  const LoadedFace& carlito = face_of(db, carlito_id);
  const LoadedFace& caladea = face_of(db, caladea_id);
  const LoadedFace& smcp = face_of(db, smcp_id);
  const uint32_t latin = sfnt_tag('L', 'a', 't', 'n');
  struct Case {
    const char* what;
    const LoadedFace* face;
    ShapeRequest request;
    // The case it differs from in one field, when their glyphs differ.
    int differs_from = -1;
  };
  const std::vector<Case> cases = {
      {"plain", &carlito, {"office", latin, false, "en", false}},
      {"text", &carlito, {"offices", latin, false, "en", false}, 0},
      {"face", &caladea, {"office", latin, false, "en", false}, 0},
      {"direction", &carlito, {"office", latin, true, "en", false}, 0},
      {"language", &carlito, {"office", latin, false, "tr", false}},
      {"no language", &carlito, {"office", latin, false, "", false}},
      {"script", &carlito, {"office", sfnt_tag('G', 'r', 'e', 'k'), false, "en", false}},
      {"guessed", &carlito, {"office", 0, false, "", false}},
      // The language's text and the shaped text must not run together.
      {"language and text", &carlito, {"ffice", latin, false, "eno", false}},
      {"small caps face", &smcp, {"office", latin, false, "en", false}},
      {"small caps", &smcp, {"office", latin, false, "en", true}, 9},
  };
  std::vector<std::vector<ShapedGlyph>> expected;
  for (const Case& c : cases) expected.push_back(shape_glyphs(*c.face->shaper, c.request));
  auto same = [](const std::vector<ShapedGlyph>& a, const std::vector<ShapedGlyph>& b) {
    return std::ranges::equal(a, b, [](const ShapedGlyph& x, const ShapedGlyph& y) {
      return x.glyph == y.glyph && x.cluster == y.cluster && x.x_advance == y.x_advance &&
             x.y_advance == y.y_advance && x.x_offset == y.x_offset && x.y_offset == y.y_offset;
    });
  };
  // A field missing from the key would show: these glyphs differ.
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].differs_from < 0) continue;
    EXPECT_FALSE(same(expected[size_t(cases[i].differs_from)], expected[i])) << cases[i].what;
  }
  for (bool backwards : {false, true}) {
    for (size_t k = 0; k < cases.size(); ++k) {
      const size_t i = backwards ? cases.size() - 1 - k : k;
      EXPECT_TRUE(same(shape_glyphs_remembered(db, *cases[i].face, cases[i].request), expected[i]))
          << cases[i].what << (backwards ? ", backwards" : "");
    }
  }
}

TEST(ShapingCache, BuiltInFacesShareRememberedSegmentsAcrossDatabases) {
  // A built-in face is one prepared font for the whole process, so a segment
  // shaped through one database is found through another; a face from a
  // package's own bytes stays with its database. Either way the glyphs are
  // those the shaper gives.
  const uint32_t latin = sfnt_tag('L', 'a', 't', 'n');
  auto same = [](const std::vector<ShapedGlyph>& a, const std::vector<ShapedGlyph>& b) {
    return std::ranges::equal(a, b, [](const ShapedGlyph& x, const ShapedGlyph& y) {
      return x.glyph == y.glyph && x.cluster == y.cluster && x.x_advance == y.x_advance &&
             x.y_advance == y.y_advance && x.x_offset == y.x_offset && x.y_offset == y.y_offset;
    });
  };
  FontDatabase scratch;
  const std::vector<uint8_t> own_bytes = testing::small_caps_font(scratch);
  struct Case {
    const char* what;
    const char* family;
    ShapeRequest request;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"built-in", "Carlito", {"zqxv-remembered", latin, false, "en-us", false}, true},
      {"built-in, other language", "Carlito", {"zqxv-remembered", latin, false, "es-es", false}, true},
      {"built-in, right to left", "Caladea", {"zqxv-remembered", latin, true, "", false}, true},
      {"package face", "Own Face", {"zqxv-remembered", latin, false, "en", false}, false},
      {"package face, small caps", "Own Face", {"zqxv-remembered", latin, false, "en", true}, false},
  };
  for (const Case& c : cases) {
    FontDatabase first;
    FontDatabase second;
    // The package face is made from Carlito and keeps its names, so it is
    // only loaded where it is the face asked for.
    if (!c.shared) {
      for (FontDatabase* db : {&first, &second}) {
        ASSERT_TRUE(load_embedded_fonts(*db, {}, {{"Own Face", FontBytes::own(own_bytes)}}));
      }
    }
    const LoadedFace& in_first = face_of(first, resolve(first, c.family));
    const LoadedFace& in_second = face_of(second, resolve(second, c.family));
    ASSERT_EQ(in_first.data.is_static(), c.shared) << c.what;
    const std::vector<ShapedGlyph> expected = shape_glyphs(*in_first.shaper, c.request);
    ASSERT_FALSE(expected.empty()) << c.what;
    const uint64_t shared_before = shared_segment_shapings();
    EXPECT_TRUE(same(shape_glyphs_remembered(first, in_first, c.request), expected)) << c.what;
    EXPECT_TRUE(same(shape_glyphs_remembered(first, in_first, c.request), expected)) << c.what;
    EXPECT_TRUE(same(shape_glyphs_remembered(second, in_second, c.request), expected)) << c.what;
    // Shaped once for the process, or once in each database.
    EXPECT_EQ(shared_segment_shapings() - shared_before, c.shared ? 1u : 0u) << c.what;
    EXPECT_EQ(segment_shapings(first), c.shared ? 0u : 1u) << c.what;
    EXPECT_EQ(segment_shapings(second), c.shared ? 0u : 1u) << c.what;
  }
}

TEST(ShapingCache, EvictsTheOldestAtTheEntryLimit) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  for (size_t i = 0; i < kShapingCacheEntries; ++i) {
    ASSERT_TRUE(shape_cached(db, font, "w" + std::to_string(i), 10));
  }
  EXPECT_EQ(shaping_cache_stats(db).entries, kShapingCacheEntries);
  // A hit on the oldest does not save it.
  ASSERT_TRUE(shape_cached(db, font, "w0", 10));
  uint64_t shaped = shaping_cache_stats(db).shapings;
  ASSERT_TRUE(shape_cached(db, font, "new key", 10));
  EXPECT_EQ(shaping_cache_stats(db).entries, kShapingCacheEntries);
  ASSERT_TRUE(shape_cached(db, font, "w1", 10));
  EXPECT_EQ(shaping_cache_stats(db).shapings, shaped + 1);
  ASSERT_TRUE(shape_cached(db, font, "w0", 10));
  EXPECT_EQ(shaping_cache_stats(db).shapings, shaped + 2);
}

TEST(ShapingCache, OversizedResultIsNotCached) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  // 11 accounted bytes per character: text, glyph id and advance.
  std::string text((kShapingCacheBytes / 11) + 16, 'i');
  ASSERT_TRUE(shape_cached(db, font, text, 1));
  ASSERT_TRUE(shape_cached(db, font, text, 1));
  EXPECT_EQ(shaping_cache_stats(db).shapings, 2u);
  EXPECT_EQ(shaping_cache_stats(db).entries, 0u);
}

TEST(ShapingCache, UnknownFontId) {
  FontDatabase db;
  auto empty = shape_cached(db, 77, "", 12);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->glyphs.empty());
  EXPECT_EQ(empty->total, 0);
  auto missing = shape_cached(db, 77, "x", 12);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "font not found: FontId(77) not loaded");
}

TEST(ShapingCache, ArabicComesOutInVisualOrder) {
  FontDatabase db;
  FontId font = resolve(db, "Noto Sans Arabic");
  // Seen and alef carry no dots, which the face draws as glyphs of their own.
  auto word = shape_cached(db, font, "\u0633\u0627", 12);  // seen alef
  auto seen = shape_cached(db, font, "\u0633", 12);
  ASSERT_TRUE(word && seen);
  ASSERT_EQ(word->glyphs.size(), 2u);
  // Right to left: the alef's glyph comes first, the initial seen last.
  EXPECT_NE(word->glyphs.back(), 0);
  EXPECT_NE(word->glyphs.front(), word->glyphs.back());
  EXPECT_NE(word->glyphs.back(), seen->glyphs.front());  // joined form, not isolated
}

// Whether the cache's glyphs stand at the pen for their own characters, in
// order, and the same text shaped whole: the cache's glyphs and advances
// with the offsets the cache leaves out and the run's level and script.
TEST(ShapingCache, PlainGlyphsAndTheSameTextShapedWhole) {
  FontDatabase db;
  const struct {
    const char* family;
    const char* text;
    bool plain;
    uint8_t level;
    ScriptClass script;
    bool moved;  // some glyph off its pen position
  } cases[] = {
      {"Carlito", "Q2 2023", true, 0, ScriptClass::Latin, false},
      {"Carlito", "a b", true, 0, ScriptClass::Latin, false},
      {"Carlito", "office", true, 0, ScriptClass::Latin, false},  // a ligature draws its characters in order
      // Right to left, a kerned pair moves its glyph.
      {"Liberation Sans", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", false, 1, ScriptClass::Hebrew, true},
      {"Liberation Sans", "\u05D0\u05D1", false, 1, ScriptClass::Hebrew, false},
      {"Noto Sans Arabic", "\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A", false, 1, ScriptClass::Arabic, true},
      // Harakat moved onto their letters, a stacked tone mark.
      {"Noto Sans Arabic", "\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F", false, 1, ScriptClass::Arabic, true},
      {"Noto Sans Thai", "\u0E17\u0E35\u0E48\u0E19\u0E35\u0E48", false, 0, ScriptClass::Thai, true},
      // A vowel sign drawn before its consonant.
      {"Noto Sans Devanagari", "\u0939\u093F\u0928\u094D\u0926\u0940", false, 0, ScriptClass::Devanagari, false},
  };
  for (const auto& c : cases) {
    ShapedText text;
    text.text = c.text;
    text.font = resolve(db, c.family);
    text.size = 9;
    auto cached = shape_cached(db, text.font, text.text, text.size);
    auto whole = shape_whole_run(db, text);
    ASSERT_TRUE(cached && whole) << c.text;
    EXPECT_EQ(cached->plain, c.plain) << c.text;
    EXPECT_EQ(whole->piece.glyphs, cached->glyphs) << c.text;
    EXPECT_EQ(whole->x_advances, cached->advances) << c.text;
    EXPECT_EQ(whole->piece.width, cached->total) << c.text;
    EXPECT_EQ(whole->level, c.level) << c.text;
    EXPECT_EQ(whole->direction, c.level == 1 ? 2 : 1) << c.text;
    EXPECT_EQ(whole->script, c.script) << c.text;
    EXPECT_TRUE(shaped_run_valid(*whole)) << c.text;
    const bool moved = std::ranges::any_of(whole->x_offsets, [](double v) { return v != 0; }) ||
                       std::ranges::any_of(whole->y_offsets, [](double v) { return v != 0; });
    EXPECT_EQ(moved, c.moved) << c.text;
  }
}

}  // namespace
}  // namespace quarn::text
