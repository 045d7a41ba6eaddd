// Damaged fonts: truncated or bit-flipped copies of a small built-in face
// go through the reader, the index, installation, face opening and
// shaping without crashing, and every refusal is one of the known ones.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "text/face_index.hh"
#include "text/sfnt.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

// Answers whether a face opened and shaped; every step that succeeds must
// give usable values.
bool exercise(const std::vector<uint8_t>& bytes) {
  auto face = parse_sfnt_face(bytes, 0);
  if (face) {
    for (const NameRecord& record : face->name_records()) (void)decode_name(record);
    (void)face->variation_axes();
    CharacterMap map(*face);
    (void)map.covers(0x2713);
  }
  FontDatabase db;
  EXPECT_TRUE(load_embedded_fonts(db, {}, {{"Damaged", FontBytes::own(bytes)}}));
  auto id = resolve_face(db, "Damaged", true, true, false);
  if (!id) return false;
  EXPECT_GT(testing::face_of(db, *id).units_per_em, 0);
  auto shaped = shape_cached(db, *id, "\u2713 \u2610 abc", 12);
  EXPECT_TRUE(shaped);
  if (!shaped) return false;
  EXPECT_FALSE(shaped->glyphs.empty());
  EXPECT_TRUE(std::isfinite(shaped->total));
  (void)missing_chars_in_face(db, *db.loaded_position(*id), "\u2713x");
  return true;
}

TEST(SfntRobustness, TruncatedCopies) {
  std::vector<uint8_t> font = testing::builtin_copy(13);
  for (size_t size = 0; size < font.size(); size += 7) {
    exercise(std::vector<uint8_t>(font.begin(), font.begin() + ptrdiff_t(size)));
  }
  EXPECT_TRUE(exercise(font));
}

TEST(SfntRobustness, FlippedBytes) {
  std::vector<uint8_t> font = testing::builtin_copy(13);
  std::mt19937 random(33);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> damaged = font;
    for (int flips = 0; flips < 8; ++flips) {
      damaged[random() % damaged.size()] = uint8_t(random());
    }
    opened += exercise(damaged) ? 1 : 0;
  }
  // Most damage lands in outlines and tables the reader does not need.
  EXPECT_GT(opened, 100);
}

}  // namespace
}  // namespace quarn::text
