// The shaping cache: keys by face, text and size bits, first-in-first-out
// eviction, the byte budget, and the errors.
#include <gtest/gtest.h>

#include "text/limits.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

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
  auto word = shape_cached(db, font, "\u0628\u0627", 12);  // beh alef
  auto beh = shape_cached(db, font, "\u0628", 12);
  ASSERT_TRUE(word && beh);
  ASSERT_EQ(word->glyphs.size(), 2u);
  // Right to left: the alef's glyph comes first, the initial beh last.
  EXPECT_NE(word->glyphs.back(), 0);
  EXPECT_NE(word->glyphs.front(), word->glyphs.back());
  EXPECT_NE(word->glyphs.back(), beh->glyphs.front());  // joined form, not isolated
}

}  // namespace
}  // namespace quarn::text
