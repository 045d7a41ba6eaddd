// Bidirectional levels of runs and paragraphs, and lines put into visual
// order with their runs rebuilt at the levels they are displayed at.
#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/ustring.h>

#include "text/bidi.hh"
#include "text/multilingual.hh"
#include "text/unicode.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::face_of;
using testing::resolve;

// Levels are kept per byte of UTF-8, so n is a byte count: two Hebrew letters need 4.
std::vector<uint8_t> repeat(uint8_t level, size_t n) { return std::vector<uint8_t>(n, level); }

TEST(Bidi, RunLevels) {
  std::string hebrew_latin = "\u05E9\u05DC abc";  // 4 + 1 + 3 bytes
  struct Case {
    std::string text;
    // 1 asks for an even level and 2 for an odd one, and the run starts from the lowest such level
    // not below the one given: direction 1 at level 3 gives 4, direction 2 at level 3 stays at 3.
    // With 0 the given level stands, as in the row at 126.
    uint8_t direction;
    uint8_t level;
    // Text that runs against the run's own direction goes one level higher. In "ab" plus an Arabic
    // letter from level 4, the Latin bytes stay at 4 and both bytes of the letter get 5.
    std::vector<uint8_t> levels;
  } cases[] = {
      {"abc", 1, 0, repeat(0, 3)},
      {"\u05E9\u05DC", 2, 0, repeat(1, 4)},
      {hebrew_latin, 2, 0, {1, 1, 1, 1, 1, 2, 2, 2}},
      {"ab\u0628", 1, 3, {4, 4, 5, 5}},
      {"\u0628a", 2, 3, {3, 3, 4}},
      {"abc", 0, 126, repeat(126, 3)},
      {"", 2, 0, {}},
  };
  for (const Case& c : cases) {
    auto levels = bidi_levels_for_run(c.text, c.direction, c.level);
    ASSERT_TRUE(levels) << c.text;
    EXPECT_EQ(*levels, c.levels) << c.text;
  }
  // 126 is the highest level accepted. The Hebrew letter in a left-to-right run at 126 would need
  // 127, and so would a right-to-left run that starts from 126.
  for (auto [text, direction] : {std::pair{"a\u05E9", 1}, std::pair{"a", 2}}) {
    auto refused = bidi_levels_for_run(text, uint8_t(direction), 126);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().display(),
              "layout error: run direction exceeded the Unicode bidi level limit");
  }
}

TEST(Bidi, ParagraphLevels) {
  // Auto takes the direction of the first strong character, here Arabic, so the base is 1. The
  // space stands between opposite directions and falls back to the base, while the Latin letters
  // rise to 2.
  auto arabic = paragraph_bidi_levels("\u0645\u0631 ab", BaseDirection::Auto);
  ASSERT_TRUE(arabic);
  EXPECT_EQ(arabic->base_level, 1);
  EXPECT_EQ(arabic->levels, (std::vector<uint8_t>{1, 1, 1, 1, 1, 2, 2}));
  auto forced = paragraph_bidi_levels("ab", BaseDirection::RightToLeft);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->levels, (std::vector<uint8_t>{2, 2}));
  // The separator ends the first paragraph and "b" starts another, so there is no single base
  // level to return.
  auto two = paragraph_bidi_levels("a\u2029b", BaseDirection::Auto);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().display(), "layout error: multilingual line layout requires one bidi paragraph");
}

// ICU's levels of the text, one per byte, or nothing when ICU finds more
// than one paragraph: what the paragraph levels must agree with.
std::optional<ParagraphLevels> icu_paragraph_levels(std::string_view text, BaseDirection base) {
  std::u16string units;
  std::vector<size_t> unit_of_byte;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    // next_char moves i past the character it reads, which is what ends this loop. The bytes from
    // the old position up to the new one belong to that character.
    const char32_t c = next_char(text, i);
    // Each byte records the index of its character's first UTF-16 unit, taken before the units are
    // appended. A four-byte character therefore reads its level from the high surrogate.
    for (size_t b = at; b < i; ++b) unit_of_byte.push_back(units.size());
    // ICU reads UTF-16, so characters beyond the basic plane are split in two. For U+1F600 the
    // remainder is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      units += char16_t(0xD800 + ((c - 0x10000) >> 10));
      units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += char16_t(c);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  // UBIDI_DEFAULT_LTR makes ICU look for the first strong character and use left to right when it
  // finds none, which is the counterpart of Auto.
  const UBiDiLevel level = base == BaseDirection::LeftToRight   ? 0
                           : base == BaseDirection::RightToLeft ? 1
                                                                : UBIDI_DEFAULT_LTR;
  // ICU keeps a pointer to the text instead of copying it, so units must stay alive and unchanged
  // until ubidi_close.
  ubidi_setPara(bidi, units.data(), int32_t(units.size()), level, nullptr, &status);
  std::optional<ParagraphLevels> out;
  if (U_SUCCESS(status) && ubidi_countParagraphs(bidi) == 1) {
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &status);
    out.emplace();
    out->base_level = ubidi_getParaLevel(bidi);
    // The level array belongs to the UBiDi object, so it is copied out here, before the close. The
    // step from units back to bytes happens in the same pass.
    for (size_t b = 0; b < text.size(); ++b) out->levels.push_back(levels[unit_of_byte[b]]);
  }
  ubidi_close(bidi);
  return out;
}

TEST(Bidi, ParagraphLevelsAgreeWithTheFullResolution) {
  // Left-to-right text is answered without the full resolution; these
  // texts sit on both sides of that line, at every base direction.
  const char* texts[] = {
      "Plain ASCII, with digits 12.5% and (brackets)",
      "\tTab\tseparated\t",
      "   ",
      "42",
      "caf\u00e9 na\u00efve \u2013 \u201cquoted\u201d \u2022 \u00a9",
      "\u4e2d\u6587\u3068\u65e5\u672c\u8a9e",
      "emoji \U0001F600 and \u00e9\u0301 combining",
      "\u200eleft mark",
      "\u200fright mark",
      "abc \u05d0\u05d1\u05d2",
      "\u0627\u0644\u0639\u0631\u0628\u064a\u0629 123",
      "digits \u0661\u0662\u0663",
      "embedding \u202bab\u202c done",
      "isolate \u2067ab\u2069 done",
      "presentation form \ufb50",
      "old \U00010900 script",
      "\U0001E900 Adlam",
      "invalid \xff\xfe bytes",
      "one\u2029two",
      "one\ntwo",
      "trailing\r",
      "",
  };
  // Each text runs at all three bases because the answer can change with the base alone: "42" is
  // at level 0 left to right, but at level 2 in a right-to-left paragraph.
  for (const char* text : texts) {
    for (BaseDirection base : {BaseDirection::Auto, BaseDirection::LeftToRight, BaseDirection::RightToLeft}) {
      SCOPED_TRACE(std::string(text) + " base " + std::to_string(int(base)));
      auto ours = paragraph_bidi_levels(text, base);
      // Empty text is a success with no levels. It is settled here, without asking ICU, which has
      // no levels to give for it.
      if (std::string_view(text).empty()) {
        ASSERT_TRUE(ours);
        EXPECT_TRUE(ours->levels.empty());
        continue;
      }
      auto icu = icu_paragraph_levels(text, base);
      // Both must refuse the same texts. "one\ntwo" is two paragraphs, while the separator at the
      // end of "trailing\r" closes the only one. After a shared refusal nothing is left to
      // compare.
      ASSERT_EQ(bool(ours), bool(icu));
      if (!icu) continue;
      EXPECT_EQ(ours->levels, icu->levels);
      EXPECT_EQ(ours->base_level, icu->base_level);
    }
  }
}

TEST(Bidi, VisualOrderOfLevels) {
  struct Case {
    std::vector<uint8_t> levels;
    // Entry i is the stored index of the item shown at place i from the left. Stretches are
    // reversed from the highest level down to 1: for {1, 2, 2, 1} the middle pair swaps first,
    // giving 0 2 1 3, and then the whole line turns, giving 3 1 2 0.
    std::vector<size_t> order;
  } cases[] = {
      {{0, 0, 0}, {0, 1, 2}},
      {{2, 2}, {0, 1}},
      {{1, 1, 1}, {2, 1, 0}},
      {{0, 1, 1, 0}, {0, 2, 1, 3}},
      {{1, 2, 2, 1}, {3, 1, 2, 0}},
      {{0, 2}, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(visual_order(c.levels), c.order);
}

TEST(Bidi, VisualTextShowsCharactersInDisplayOrderWithBracketsMirrored) {
  struct Case {
    std::string text;
    BaseDirection base;
    // In "12)" right to left, the digits take level 2 and keep their order, while the bracket
    // takes level 1, moves to the left and is mirrored to "(". For "(12)" both brackets swap
    // places and mirror, so the result looks like the input.
    std::string shown;
  } cases[] = {
      {"12.", BaseDirection::RightToLeft, ".12"},
      {"12)", BaseDirection::RightToLeft, "(12"},
      {"(12)", BaseDirection::RightToLeft, "(12)"},
      {"12", BaseDirection::RightToLeft, "12"},
      {"XII.", BaseDirection::RightToLeft, ".XII"},
      {"(xii)", BaseDirection::RightToLeft, "(xii)"},
      // A bracket between letters of a left-to-right run stays as it is.
      {"a(b", BaseDirection::RightToLeft, "a(b"},
      {"\u05D0\u05D1.", BaseDirection::RightToLeft, ".\u05D1\u05D0"},
      // Beyond the basic plane, as two UTF-16 units each way.
      {"\U00010900\U00010901(", BaseDirection::RightToLeft, ")\U00010901\U00010900"},
      {"12)", BaseDirection::LeftToRight, "12)"},
      {"12)", BaseDirection::Auto, "12)"},
      {"\u05D0)", BaseDirection::Auto, "(\u05D0"},
      {"", BaseDirection::RightToLeft, ""},
  };
  for (const Case& c : cases) {
    auto shown = visual_text(c.text, c.base);
    ASSERT_TRUE(shown) << c.text;
    EXPECT_EQ(*shown, c.shown) << c.text;
  }
}

// Shapes the whole text at one level and expects a single run back. A failure is recorded and an
// empty run returned, so the caller goes on with a run that has no clusters or glyphs.
ShapedRun run_of(FontDatabase& db, std::string_view family, std::string_view text,
                 uint8_t level, uint64_t serial) {
  ShapedText piece;
  piece.text = std::string(text);
  piece.size = 12;
  piece.font = resolve(db, family);
  // The levels argument needs one entry per byte, hence text.size() and not a count of characters.
  auto runs = shape_multilingual_run(db, piece, std::nullopt, {}, repeat(level, text.size()),
                                     serial, {});
  EXPECT_TRUE(runs && runs->size() == 1) << text;
  return runs && !runs->empty() ? (*runs)[0] : ShapedRun{};
}

TEST(Bidi, RebuildingARunAtTheOtherParityReversesClustersOnly) {
  FontDatabase db;
  // A ligature (fi) and a base letter with a combining mark: two clusters
  // of several characters or glyphs.
  ShapedRun run = run_of(db, "Noto Sans Arabic", "\u0644\u0627\u064E\u0628", 1, 0);
  // With a single cluster, reversed and kept order would look the same and the loop below would
  // prove nothing.
  ASSERT_GE(run.clusters.size(), 2u);
  // Going from level 1 to 2 changes the parity, so the reading direction turns. Even levels go
  // with direction 1 and odd ones with direction 2.
  auto rebuilt = run_at_level(run, 2);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->level, 2);
  EXPECT_EQ(rebuilt->direction, 1);
  ASSERT_EQ(rebuilt->clusters.size(), run.clusters.size());
  size_t n = run.clusters.size();
  for (size_t i = 0; i < n; ++i) {
    // Cluster i of the result is compared with its mirror image in the source. The character range
    // travels with the cluster unchanged, since the text itself stays in reading order.
    const GlyphCluster& before = run.clusters[n - 1 - i];
    const GlyphCluster& after = rebuilt->clusters[i];
    EXPECT_EQ(after.char_start, before.char_start);
    EXPECT_EQ(after.char_end, before.char_end);
    ASSERT_EQ(after.glyph_end - after.glyph_start, before.glyph_end - before.glyph_start);
    // Glyphs inside a cluster keep their order, and each keeps its own offset. Reversing them
    // singly would pull a mark away from the letter it is placed on.
    for (uint32_t g = 0; g < after.glyph_end - after.glyph_start; ++g) {
      EXPECT_EQ(rebuilt->piece.glyphs[after.glyph_start + g], run.piece.glyphs[before.glyph_start + g]);
      EXPECT_EQ(rebuilt->x_offsets[after.glyph_start + g], run.x_offsets[before.glyph_start + g]);
    }
  }
  // Same parity: order kept, level taken.
  auto same = run_at_level(run, 3);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->piece.glyphs, run.piece.glyphs);
  EXPECT_EQ(same->direction, 2);
  // Everything else is kept, save the piece's advances, which are taken
  // from the positions (spacing added to the piece alone is dropped).
  ShapedRun spaced = run;
  // Only the piece's copy of the advances changes here; x_advances keeps the shaped values, and
  // those are what the result must show.
  for (double& advance : spaced.piece.advances) advance += 1;
  auto kept = run_at_level(spaced, 1);
  ASSERT_TRUE(kept);
  ShapedRun expected = run;
  expected.level = 1;
  expected.direction = 2;
  EXPECT_EQ(*kept, expected);
}

// The taking form gives what the copying form gives, for every way a run
// can meet its new level, and a run it cannot take is still rebuilt.
TEST(Bidi, TakingARunGivesWhatCopyingGives) {
  FontDatabase db;
  const ShapedRun arabic = run_of(db, "Noto Sans Arabic", "\u0644\u0627\u064E\u0628", 1, 4);
  const ShapedRun latin = run_of(db, "Carlito", "ab fi", 0, 7);
  ShapedRun spaced = latin;
  for (double& advance : spaced.piece.advances) advance += 1;
  ShapedRun longer = latin;  // positions longer than the glyphs: cut to them
  longer.x_advances.push_back(5);
  ShapedRun broken = latin;  // clusters that miss a glyph fail either way
  broken.clusters.pop_back();
  struct Case {
    const char* name;
    const ShapedRun* run;
    uint8_t level;
  } cases[] = {
      {"same level", &latin, 0},     {"same parity", &latin, 2},
      {"other parity", &latin, 1},   {"right to left kept", &arabic, 3},
      {"right to left turned", &arabic, 2}, {"piece advances differ", &spaced, 0},
      {"longer positions", &longer, 0},     {"broken clusters", &broken, 0},
  };
  for (const Case& c : cases) {
    auto copied = run_at_level(*c.run, c.level);
    // The taking form may empty its source, and several rows point to the same run, so it gets a
    // copy of its own.
    ShapedRun source = *c.run;
    auto taken = run_at_level(std::move(source), c.level);
    ASSERT_EQ(copied.has_value(), taken.has_value()) << c.name;
    if (copied) {
      EXPECT_EQ(*taken, *copied) << c.name;
    } else {
      // A failure must carry the same message in both forms, so a caller can switch from copying
      // to taking without seeing a difference.
      EXPECT_EQ(taken.error().message, copied.error().message) << c.name;
    }
  }
  // The loop would also pass if both forms accepted the broken run, so the refusal is pinned here.
  EXPECT_FALSE(run_at_level(broken, 0));
  // Stepping over a line that lends its items gives the copying answer.
  std::vector<LineItem> items{latin, arabic, LineItem(LineTab{})};
  // The first field of a span is the index of its item, and levels holds one entry per span. The
  // Latin run goes from 0 to 2 and the Arabic one stays at 1, so both keep their parity.
  std::vector<BidiSpan> spans{{0, 0, 5, false, 0, false, 0}, {1, 5, 9, false, 0, false, 0},
                              {2, 9, 10, false, 0, false, 0}};
  std::vector<uint8_t> levels{2, 1, 0};
  std::optional<TextLayoutError> error;
  LeveledLineItems copy_step{spans, levels, &items, &error};
  std::vector<LineItem> copied;
  while (auto item = next_leveled_line_item(copy_step)) copied.push_back(std::move(*item));
  std::vector<LineItem> lent = items;
  // The last field names the items that may be taken, and copy_step leaves it out. The vector lent
  // is a separate copy because its runs may be moved from while stepping.
  LeveledLineItems take_step{spans, levels, &lent, &error, 0, &lent};
  std::vector<LineItem> taken;
  while (auto item = next_leveled_line_item(take_step)) taken.push_back(std::move(*item));
  // An empty result ends the loop both at the end of the line and on a failure, so error has to be
  // read afterwards. Both steps share it, and one check covers them.
  ASSERT_FALSE(error);
  ASSERT_EQ(taken.size(), 3u);
  for (size_t i = 0; i < taken.size(); ++i) {
    // The kinds are compared first because std::get throws when the variant holds another type.
    // The tab has nothing further to compare.
    ASSERT_EQ(taken[i].index(), copied[i].index()) << i;
    if (const auto* run = std::get_if<ShapedRun>(&copied[i])) {
      EXPECT_EQ(std::get<ShapedRun>(taken[i]), *run) << i;
    }
  }
}

LaidOutLine line_of(std::vector<LineItem> items) {
  LaidOutLine line;
  line.items = std::move(items);
  return line;
}

TEST(Bidi, LeftToRightLineIsUnchanged) {
  FontDatabase db;
  ShapedRun a = run_of(db, "Carlito", "abc", 0, 0);
  ShapedRun b = run_of(db, "Carlito", "def", 0, 1);
  std::vector<LaidOutLine> lines{line_of({a, b})};
  // The lines are reordered in place, so a and b, copied into the line before, serve as the
  // reference.
  ASSERT_TRUE(order_lines_visually(lines, BaseDirection::Auto));
  EXPECT_EQ(std::get<ShapedRun>(lines[0].items[0]), a);
  EXPECT_EQ(std::get<ShapedRun>(lines[0].items[1]), b);
}

TEST(Bidi, ArabicParagraphWithALatinWordInVisualOrder) {
  FontDatabase db;
  std::string text = "\u0645\u0631\u062D\u0628\u0627 Word \u0628\u0643";
  auto paragraph = paragraph_bidi_levels(text, BaseDirection::Auto);
  ASSERT_TRUE(paragraph);
  ShapedText piece;
  piece.text = text;
  piece.size = 12;
  piece.font = resolve(db, "Calibri");
  // The paragraph's levels go into shaping, so Arabic and Latin come back as separate runs, each
  // with a level that order_lines_visually can read.
  auto runs = shape_multilingual_run(db, piece, std::nullopt, {}, paragraph->levels, 0, {});
  ASSERT_TRUE(runs);
  std::vector<LineItem> items(runs->begin(), runs->end());
  std::vector<LaidOutLine> lines{line_of(items)};
  ASSERT_TRUE(order_lines_visually(lines, BaseDirection::Auto));
  std::vector<std::string> visual;
  for (const LineItem& item : lines[0].items) visual.push_back(item_text(item)->text);
  // Left to right on the line: the last Arabic word, the Latin word, the
  // first Arabic word; spaces between.
  ASSERT_FALSE(visual.empty());
  EXPECT_EQ(visual.front(), "\u0628\u0643");
  EXPECT_EQ(visual.back(), "\u0645\u0631\u062D\u0628\u0627");
  auto word = std::find(visual.begin(), visual.end(), "Word");
  ASSERT_NE(word, visual.end());
  for (const LineItem& item : lines[0].items) {
    const ShapedRun& run = std::get<ShapedRun>(item);
    // A run that is just a space is left out, so the level and font checks apply to Arabic letters
    // alone. The piece asked for Calibri, yet the letters must come from the Arabic family.
    bool arabic = run.script == ScriptClass::Arabic && run.piece.text != " ";
    if (run.piece.text == "Word") {
      EXPECT_EQ(run.level, 2);
    }
    if (arabic) {
      EXPECT_EQ(run.level % 2, 1) << run.piece.text;
      EXPECT_EQ(face_of(db, run.piece.font).family, "Noto Sans Arabic");
    }
    // Reordering may have rebuilt the run, so its glyphs, positions and clusters are checked
    // together against the level it now has.
    GlyphRunView view{run.piece.glyphs, run.x_advances, run.y_advances, run.x_offsets,
                      run.y_offsets, run.clusters, run.piece.text, run.level};
    EXPECT_TRUE(validate_glyph_run(view)) << run.piece.text;
  }
}

TEST(Bidi, RunsStoredLeftToRightThatResolveRightToLeftSwapAndReverse) {
  FontDatabase db;
  ShapedRun a = run_of(db, "Carlito", "ab", 0, 0);
  ShapedRun b = run_of(db, "Carlito", "cd", 0, 1);
  std::vector<LineItem> items{a, b};
  // Byte ranges are half open and follow one another over the joined text of the line: "ab" fills
  // 0 to 2 and "cd" fills 2 to 4.
  std::vector<BidiSpan> spans{{0, 0, 2, false, 0, false, 0}, {1, 2, 4, false, 0, false, 0}};
  std::vector<uint8_t> levels{1, 1};
  EXPECT_EQ(visual_order(levels), (std::vector<size_t>{1, 0}));
  std::optional<TextLayoutError> error;
  LeveledLineItems step{spans, levels, &items, &error};
  std::vector<ShapedRun> rebuilt;
  while (auto item = next_leveled_line_item(step)) rebuilt.push_back(std::get<ShapedRun>(*item));
  ASSERT_FALSE(error);
  ASSERT_EQ(rebuilt.size(), 2u);
  // The step hands runs back in stored order, a and then b, each turned within itself. Putting b
  // before a is the separate work of visual_order, checked above.
  for (size_t i = 0; i < 2; ++i) {
    const ShapedRun& before = i == 0 ? a : b;
    EXPECT_EQ(rebuilt[i].direction, 2);
    EXPECT_EQ(rebuilt[i].level, 1);
    EXPECT_EQ(rebuilt[i].piece.glyphs,
              (std::vector<uint16_t>{before.piece.glyphs[1], before.piece.glyphs[0]}));
    // The first cluster now covers glyph 0 and character 1: glyph ranges are renumbered from the
    // left, while character ranges still point into the unchanged text.
    EXPECT_EQ(rebuilt[i].clusters[0], (GlyphCluster{0, 1, 1, 2}));
  }
}

TEST(Bidi, SpacesAndTabsTakeTheLineLevel) {
  FontDatabase db;
  ShapedRun a = run_of(db, "Noto Sans Arabic", "\u0628\u0627", 1, 0);
  ShapedRun b = run_of(db, "Noto Sans Arabic", "\u0633\u0627", 1, 2);
  ShapedText space = testing::shaped(db, a.piece.font, " ");
  // The space and the tab carry no level of their own. The space stands between two right-to-left
  // words and takes level 1, so all four items turn as one stretch.
  std::vector<LaidOutLine> lines{line_of({a, TextItem{space}, b, LineTab{}})};
  ASSERT_TRUE(order_lines_visually(lines, BaseDirection::Auto));
  // Right-to-left paragraph: the trailing tab takes level 1 by rule L1 and
  // lands at the visual start; then b, the space, a.
  EXPECT_TRUE(std::holds_alternative<LineTab>(lines[0].items[0]));
  EXPECT_EQ(item_text(lines[0].items[1])->text, "\u0633\u0627");
  EXPECT_EQ(item_text(lines[0].items[2])->text, " ");
  EXPECT_EQ(item_text(lines[0].items[3])->text, "\u0628\u0627");
}

// The lines share one paragraph's levels; each is given rule L1 over its
// own bytes alone, so every line orders as the line above does.
TEST(Bidi, EveryLineOfAParagraphTakesItsOwnLineLevels) {
  FontDatabase db;
  ShapedRun a = run_of(db, "Noto Sans Arabic", "\u0628\u0627", 1, 0);
  ShapedRun b = run_of(db, "Noto Sans Arabic", "\u0633\u0627", 1, 2);
  ShapedText space = testing::shaped(db, a.piece.font, " ");
  std::vector<LaidOutLine> lines;
  // Three equal lines cover the first, a middle and the last line of the paragraph, each with a
  // tab at its own end.
  for (int l = 0; l < 3; ++l) lines.push_back(line_of({a, TextItem{space}, b, LineTab{}}));
  ASSERT_TRUE(order_lines_visually(lines, BaseDirection::Auto));
  for (const LaidOutLine& line : lines) {
    ASSERT_EQ(line.items.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<LineTab>(line.items[0]));
    EXPECT_EQ(item_text(line.items[1])->text, "\u0633\u0627");
    EXPECT_EQ(item_text(line.items[2])->text, " ");
    EXPECT_EQ(item_text(line.items[3])->text, "\u0628\u0627");
  }
}

// A bullet leads its line from the paragraph's start: right to left it
// stands at the right whatever the text begins with, and its digits never
// join digits of the text into one number.
TEST(Bidi, ABulletStandsApartFromTheTextOfARightToLeftParagraph) {
  FontDatabase db;
  const FontId font = resolve(db, "Carlito");
  // The text begins with a Latin letter, a digit or a Hebrew letter. The digit is the hard one:
  // read together, "12" and "3" would form one number at level 2 and put the bullet on the left.
  for (std::string_view first : {"Text", "3", "\u05E9\u05DC"}) {
    std::vector<LaidOutLine> lines{line_of({PlainTextItem{testing::shaped(db, font, "12")},
                                            TextItem{testing::shaped(db, font, first)}})};
    ASSERT_TRUE(order_lines_visually(lines, BaseDirection::RightToLeft));
    ASSERT_TRUE(std::holds_alternative<TextItem>(lines[0].items[0])) << first;
    EXPECT_EQ(item_text(lines[0].items[1])->text, "12") << first;
  }
  // Left to right it stays first, as it always stood.
  for (BaseDirection base : {BaseDirection::LeftToRight, BaseDirection::Auto}) {
    std::vector<LaidOutLine> lines{line_of({PlainTextItem{testing::shaped(db, font, "12.")},
                                            TextItem{testing::shaped(db, font, "3")}})};
    ASSERT_TRUE(order_lines_visually(lines, base));
    EXPECT_TRUE(std::holds_alternative<PlainTextItem>(lines[0].items[0]));
  }
}

TEST(Bidi, PassErrors) {
  FontDatabase db;
  ShapedRun bad = run_of(db, "Carlito", "ab", 0, 0);
  // One above the highest level allowed, 126. The pass must reject a level that a run already
  // carries before ordering by it.
  bad.level = 127;
  std::vector<LaidOutLine> lines{line_of({bad})};
  auto refused = order_lines_visually(lines, BaseDirection::Auto);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "rich text carried an invalid bidi level");
  ShapedText separator = testing::shaped(db, resolve(db, "Carlito"), "a\u2029b");
  lines = {line_of({TextItem{separator}})};
  refused = order_lines_visually(lines, BaseDirection::Auto);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "multilingual line layout requires one bidi paragraph");
  // An item with no text is valid and must not be mistaken for a missing paragraph.
  ShapedText empty;
  lines = {line_of({TextItem{empty}})};
  EXPECT_TRUE(order_lines_visually(lines, BaseDirection::Auto));
  // The span covers bytes 5 to 6 of a paragraph that has just the 2 bytes "ab", so reading its
  // levels would run past the end.
  std::vector<BidiSpan> beyond{{0, 5, 6, false, 0, false, 0}};
  std::vector<uint8_t> levels{0, 0};
  std::optional<TextLayoutError> error;
  BidiLineRuns runs{beyond, levels, "ab", 0, &error};
  // The empty result alone could also mean that the line is finished. What marks a failure is the
  // error being set.
  EXPECT_FALSE(next_bidi_line_run(runs));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "multilingual line range exceeded its bidi paragraph");
}

}  // namespace
}  // namespace quarn::text
