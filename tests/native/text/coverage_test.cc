// Which face sets a text: the requested face when it covers the text, else
// one script fallback face, or for a run the requested face wherever it
// draws some of it; hopeless characters are remembered.
#include <gtest/gtest.h>

#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::face_of;

TEST(Coverage, CalibriRequestPerScript) {
  struct Case {
    const char* text;
    const char* family;
  } cases[] = {
      {"Hello world", "Carlito"},
      {"Καλημέρα", "Carlito"},
      {"Привет", "Carlito"},
      {"مرحبا", "Noto Sans Arabic"},
      {"नमस्ते", "Noto Sans Devanagari"},
      {"สวัสดี", "Noto Sans Thai"},
      {"你好世界", "Noto Sans SC"},
      {"안녕하세요", "Noto Sans KR"},
      {"こんにちは", "Noto Sans JP"},
      {"☐ ✓ ➔", "Noto Sans Symbols 2"},
      // The symbol face draws one character of it and no letter or space:
      // the text stays where it draws but one.
      {"✓ Budget approved by the board", "Carlito"},
      {"שלום", "Liberation Sans"},
      {" \t\n", "Carlito"},
      // Decomposed letters whose composed forms Carlito has, and characters
      // that show nothing, which it lacks.
      {"Cafe\u0301 Tie\u0302\u0301ng", "Carlito"},
      {"Stra\u00DFen\u00ADbahn\u2060!", "Carlito"},
      // Korean in conjoining jamo, drawn as the syllables they compose into.
      {"\u110B\u1161\u11AB\u1102\u1167\u11BC\u1112\u1161\u1109\u1166\u110B\u116D", "Noto Sans KR"},
  };
  for (const Case& c : cases) {
    FontDatabase db;
    auto id = face_for_text(db, "Calibri", false, false, c.text);
    ASSERT_TRUE(id) << c.text;
    EXPECT_EQ(face_of(db, *id).family, c.family) << c.text;
  }
}

TEST(Coverage, RunTextKeepsTheRequestedFaceWhereItDrawsSome) {
  struct Case {
    const char* text;
    const char* family;
    bool per_cluster;
  } cases[] = {
      {"Hello world", "Carlito", false},
      // The check mark has a face: it alone leaves Carlito.
      {"✓ Budget approved by the board", "Carlito", true},
      {"Hello مرحبا", "Carlito", true},
      // The snowman has none among the built-in faces: nothing to move.
      {"Temperature falls below 0 ☃ tonight", "Carlito", false},
      // Carlito draws nothing of these: set whole in the face that does,
      // which draws their spaces too.
      {"مرحبا بك", "Noto Sans Arabic", false},
      {"✓", "Noto Sans Symbols 2", false},
      // That face has no space glyph: the spaces stay in Carlito.
      {"✓ ✓", "Carlito", true},
      // Carlito draws nothing of it: the face of its letters takes it, and
      // the check mark that face lacks goes to one that has it.
      {"שלום ✓", "Liberation Sans", true},
      {"שלום", "Liberation Sans", false},
      // The shaper composes these into letters Carlito has.
      {"Cafe\u0301 re\u0301sume\u0301", "Carlito", false},
      {"Tie\u0302\u0301ng Vie\u0323\u0302t", "Carlito", false},
      // A soft hyphen and a word joiner, which Carlito lacks, show nothing.
      {"Donau\u00ADdampf\u2060schiff", "Carlito", false},
      // No face composes a Cyrillic o with an acute: that cluster leaves.
      {"\u043C\u043E\u0301\u0440\u0435", "Carlito", true},
  };
  for (const Case& c : cases) {
    FontDatabase db;
    auto run = face_for_run_text(db, "Calibri", false, false, c.text);
    ASSERT_TRUE(run) << c.text;
    EXPECT_EQ(face_of(db, run->font).family, c.family) << c.text;
    EXPECT_EQ(run->per_cluster, c.per_cluster) << c.text;
  }
}

TEST(Coverage, LatinWithArabicWordTakesTheArabicFace) {
  FontDatabase db;
  auto id = face_for_text(db, "Calibri", false, false, "Hello مرحبا");
  ASSERT_TRUE(id);
  EXPECT_EQ(face_of(db, *id).family, "Noto Sans Arabic");
  EXPECT_TRUE(missing_chars_in_face(db, *db.loaded_position(*id), "مرحبا").empty());
}

TEST(Coverage, MissingCharactersListedOnceInOrder) {
  FontDatabase db;
  FontId carlito = testing::resolve(db, "Carlito");
  auto missing = missing_chars_in_face(db, *db.loaded_position(carlito), "aبaبت\u00A0\x01");
  EXPECT_EQ(missing, (std::vector<char32_t>{U'ب', U'ت'}));
}

TEST(Coverage, LackingCharactersAreTheVisibleOnesNoComposedFormHas) {
  struct Case {
    const char* text;
    std::vector<char32_t> lacking;
    const char* family = "Carlito";
  } cases[] = {
      {"e\u0301", {}},
      {"\u1EBF", {}},                      // composed: Carlito maps it
      {"e\u0302\u0301", {}},
      {"\u043E\u0301", {U'\u0301'}},     // no composed form
      {"a\u200Db\u200Cc\uFE0F", {}},      // joiners and a variation selector
      {"a\u00ADb\u2060c", {}},             // a soft hyphen and a word joiner
      {"\u0B95\u0BCD", {U'\u0B95', U'\u0BCD'}},
      {"Cafe\u0301 \u2713", {U'\u2713'}},
      // Carlito has the composed letter; Caladea has neither it nor the
      // marks, so a composed form it lacks does not excuse them.
      {"u\u031B\u0323", {}},
      {"u\u031B\u0323", {U'\u031B', U'\u0323'}, "Caladea"},
      {"Vie\u0323\u0302t u\u031B\u0323", {U'\u0323', U'\u031B'}, "Caladea"},
      // Jamo are lacking where no composed syllable is there either.
      {"\u1112\u1161\u11AB", {U'\u1112', U'\u1161', U'\u11AB'}},
  };
  FontDatabase db;
  for (const Case& c : cases) {
    const size_t position = *db.loaded_position(testing::resolve(db, c.family));
    EXPECT_EQ(lacking_chars_in_face(db, position, c.text), c.lacking) << c.family << ": " << c.text;
  }
}

TEST(Coverage, UncoveredCharactersAnswerWithoutResolving) {
  FontDatabase db;
  const char32_t emoji[] = {0x1F600};
  EXPECT_FALSE(fallback_face_for_chars(db, emoji, false, false));
  EXPECT_TRUE(db.uncovered_characters.contains(0x1F600));
  size_t loaded = db.loaded_faces.size();
  size_t cached = db.resolve_cache.size();
  reset_font_trace(db);
  EXPECT_FALSE(fallback_face_for_chars(db, emoji, false, false));
  EXPECT_EQ(db.loaded_faces.size(), loaded);
  EXPECT_EQ(db.resolve_cache.size(), cached);
  EXPECT_TRUE(db.trace.contributing_faces.empty());
}

TEST(Coverage, BestPartialCandidateFirstAmongEquals) {
  FontDatabase db;
  // Arabic and Thai: no face has both; Noto Sans Arabic covers two, Thai
  // one, so Arabic wins; with one of each, the earlier (Arabic) wins.
  const char32_t more_arabic[] = {U'ب', U'ت', U'ก'};
  auto chosen = fallback_face_for_chars(db, more_arabic, false, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(face_of(db, *chosen).family, "Noto Sans Arabic");
  const char32_t tie[] = {U'ก', U'ب'};
  chosen = fallback_face_for_chars(db, tie, false, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(face_of(db, *chosen).family, "Noto Sans Arabic");
}

TEST(Coverage, FallbackCacheRemembersServingFaces) {
  FontDatabase db;
  auto id = face_for_text(db, "Calibri", false, false, "مرحبا");
  ASSERT_TRUE(id);
  const auto& cached = db.fallback_cache[{false, false}];
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(db.loaded_faces[cached[0]].font_id, *id);
  size_t loaded = db.loaded_faces.size();
  auto again = face_for_text(db, "Calibri", false, false, "سلام");
  EXPECT_EQ(again, id);
  EXPECT_EQ(db.loaded_faces.size(), loaded);
}

}  // namespace
}  // namespace quarn::text
