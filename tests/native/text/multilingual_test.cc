// Shaping mixed-script runs: items by script class and level, fallback
// faces per grapheme cluster, capitals, and cluster mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "text/bidi.hh"
#include "text/multilingual.hh"
#include "text/sfnt.hh"
#include "text/system_fonts.hh"
#include "text/unicode.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::face_of;
using testing::resolve;

struct Shaped {
  std::vector<ShapedRun> runs;
  std::vector<std::string> diagnostics;
};

Shaped shape(FontDatabase& db, std::string_view family, std::string_view text,
             std::vector<size_t> breaks = {}, std::vector<uint8_t> levels = {},
             bool small_caps = false, bool all_caps = false) {
  Shaped out;
  ShapedText run;
  run.text = std::string(text);
  run.size = 20;
  run.font = resolve(db, family);
  if (levels.empty()) levels.assign(text.size(), 0);
  auto runs = shape_multilingual_run(db, run, "en-US", breaks, levels, 10,
                                     {small_caps, all_caps, &out.diagnostics});
  EXPECT_TRUE(runs) << (runs ? "" : runs.error().display());
  if (runs) out.runs = std::move(*runs);
  return out;
}

std::vector<std::string> texts(const Shaped& shaped) {
  std::vector<std::string> out;
  for (const ShapedRun& run : shaped.runs) out.push_back(run.piece.text);
  return out;
}

std::vector<std::string> script_names(const Shaped& shaped) {
  std::vector<std::string> out;
  for (const ShapedRun& run : shaped.runs) out.emplace_back(script_class_name(run.script));
  return out;
}

// A character of a script the table's classes leave out decides that
// script; one the table lists decides its class; the rest are neutral.
TEST(Multilingual, ScriptOfACharacter) {
  struct Case {
    char32_t c;
    const char* name;  // null: neutral
    const char* tag = nullptr;
  } cases[] = {
      {U'A', "Latin", "Latn"},     {U'\u00D7', "Latin", "Latn"},      {U'\u0645', "Arabic", "Arab"},
      {U'\u05D0', "Hebrew", "Hebr"}, {U'\u0915', "Devanagari", "Deva"}, {U'\u0E01', "Thai", "Thai"},
      {U'\u4E2D', "Han", "Hani"},  {U'\uD55C', "Hangul", "Hang"},     {U'\u30AB', "Kana", "Hira"},
      {U'\u0985', "Bengali", "Beng"}, {U'\u0A17', "Gurmukhi", "Guru"}, {U'\u0A97', "Gujarati", "Gujr"},
      {U'\u0B13', "Oriya", "Orya"}, {U'\u0B95', "Tamil", "Taml"},     {U'\u0C24', "Telugu", "Telu"},
      {U'\u0C95', "Kannada", "Knda"}, {U'\u0D2E', "Malayalam", "Mlym"}, {U'\u0DC1', "Sinhala", "Sinh"},
      {U'\u1780', "Khmer", "Khmr"}, {U'\u1000', "Myanmar", "Mymr"},   {U'\u0F40', "Tibetan", "Tibt"},
      {U'\u0710', "Syriac", "Syrc"}, {U'\u0780', "Thaana", "Thaa"},   {U'\u182E', "Mongolian", "Mong"},
      {U'\u07D2', "Nko", "Nkoo"},   {U'\uA997', "Javanese", "Java"},  {U'\u0EA5', "Lao", "Laoo"},
      {U'\u044F', "Cyrillic", "Cyrl"}, {U'\u03A9', "Greek", "Grek"},  {U'\u0531', "Armenian", "Armn"},
      {U'\u10D0', "Georgian", "Geor"}, {U'\u09E8', "Bengali", "Beng"},  // a Bengali digit
      // Neutral: digits, spaces, marks, joiners, symbols, and the letters
      // of a listed script outside the table's ranges.
      {U'7', nullptr},       {U' ', nullptr},      {U'\u0301', nullptr}, {U'\u200D', nullptr},
      {U'\u20AC', nullptr},  {U'\U0001F4BB', nullptr},
      {U'\uFB01', nullptr},  {U'\uFE8D', nullptr},  {U'\U00020000', nullptr}, {U'\u2C71', nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(uint32_t(c.c));
    const std::optional<ScriptClass> script = script_class_of(c.c);
    ASSERT_EQ(script.has_value(), c.name != nullptr);
    if (!script) continue;
    EXPECT_EQ(script_class_name(*script), c.name);
    const uint32_t tag = script_class_tag(*script);
    EXPECT_EQ(tag, sfnt_tag(c.tag[0], c.tag[1], c.tag[2], c.tag[3]));
  }
  EXPECT_EQ(script_class_tag(ScriptClass::Common), sfnt_tag('Z', 'y', 'y', 'y'));
}

TEST(Multilingual, ItemsByScriptAndLevel) {
  FontDatabase db;
  std::string mixed = "12 مرحبا 34";
  std::vector<uint8_t> levels(mixed.size(), 1);
  levels[0] = levels[1] = levels[2] = 2;  // the leading digits and space
  struct Case {
    std::string text;
    std::vector<uint8_t> levels;
    std::vector<std::string> pieces;
    std::vector<std::string> scripts;
  } cases[] = {
      {"Hello 42 world", {}, {"Hello 42 world"}, {"Latin"}},
      // The digits after the Arabic word stay in its item (class Arabic);
      // Carlito draws the space and the digits, so they form their own face run.
      {mixed, levels, {"12 ", "مرحبا", " 34"}, {"Common", "Arabic", "Arabic"}},
      // Scripts the table leaves out are items of their own, wherever they
      // stand: the space before keeps the item it follows.
      {"Привет мир", {}, {"Привет мир"}, {"Cyrillic"}},
      {"Hi Привет", {}, {"Hi ", "Привет"}, {"Latin", "Cyrillic"}},
      {"Καλημέρα κόσμε", {}, {"Καλημέρα κόσμε"}, {"Greek"}},
      {"Hello தமிழ்", {}, {"Hello ", "தமிழ்"}, {"Latin", "Tamil"}},
      // Digits at the run's start go with the text after them; no face
      // here draws Bengali, so the run's face keeps the whole item.
      {"2023 কিন্তু", {}, {"2023 কিন্তু"}, {"Bengali"}},
      // After another Indic script; the space between is Carlito's, which
      // draws it.
      {"नमस्ते কিন্তু", {}, {"नमस्ते", " ", "কিন্তু"}, {"Devanagari", "Devanagari", "Bengali"}},
      // No face here draws Tamil, Gujarati or Lao: they stay in Carlito,
      // cut from their neighbours by their script alone.
      {"தமிழ் ગુજરાતી", {}, {"தமிழ் ", "ગુજરાતી"}, {"Tamil", "Gujarati"}},
      {"ABC ລາວ 42", {}, {"ABC ", "ລາວ 42"}, {"Latin", "Lao"}},
      // Texts of the eight classes alone are as they were.
      {"नमस्ते दुनिया", {}, {"नमस्ते", " ", "दुनिया"}, {"Devanagari", "Devanagari", "Devanagari"}},
      {"12 34", {}, {"12 34"}, {"Common"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Shaped shaped = shape(db, "Calibri", c.text, {}, c.levels);
    EXPECT_EQ(texts(shaped), c.pieces);
    EXPECT_EQ(script_names(shaped), c.scripts);
  }
}

// Characters of no script of their own join the text of a script of its
// own that they stand in or beside, as Unicode's script runs have them, so
// quotation marks kern with the letters they enclose; beside the table's
// classes they keep the class they decide.
TEST(Multilingual, PunctuationJoinsTheScriptItStandsBeside) {
  struct Case {
    std::string text;
    std::vector<size_t> breaks;
    std::vector<std::pair<std::string, std::string>> items;
  } cases[] = {
      {"«ТОСТ» «ГОРОД»", {13}, {{"«ТОСТ»", "Cyrillic"}, {" ", "Cyrillic"}, {"«ГОРОД»", "Cyrillic"}}},
      {"„Тест“ и „Тут“", {}, {{"„Тест“ и „Тут“", "Cyrillic"}}},
      {"Hello «ТОСТ»", {}, {{"Hello ", "Latin"}, {"«ТОСТ»", "Cyrillic"}}},
      {"2024 «ТОСТ»", {}, {{"2024 «ТОСТ»", "Cyrillic"}}},
      {"ТОСТ × 2°", {}, {{"ТОСТ × 2°", "Cyrillic"}}},
      {"\u00A1Ελλάδα! ¿Ναι?", {}, {{"\u00A1Ελλάδα! ¿Ναι?", "Greek"}}},
      {"Hello («ТОСТ»)", {}, {{"Hello ", "Latin"}, {"(«ТОСТ»)", "Cyrillic"}}},
      {"(কিন্তু)", {}, {{"(কিন্তু)", "Bengali"}}},
      {"«Բարեւ» [Hi]", {}, {{"«Բարեւ» ", "Armenian"}, {"[Hi]", "Latin"}}},
      {"„გამარჯობა“ x", {}, {{"„გამარჯობა“ ", "Georgian"}, {"x", "Latin"}}},
      // A closing mark goes with the text it closes, even after another.
      {"«Hi» ТОСТ «ok»", {}, {{"«Hi» ", "Latin"}, {"ТОСТ ", "Cyrillic"}, {"«ok»", "Latin"}}},
      // A quotation mark closes the open quote of its pair, whatever its
      // category, in every style: low-high, reversed guillemets, and the
      // same mark twice.
      {"Буква „Α“ — гръцка", {}, {{"Буква ", "Cyrillic"}, {"„Α“ — ", "Greek"}, {"гръцка", "Cyrillic"}}},
      {"Буква ‚Α‘ — гръцка", {}, {{"Буква ", "Cyrillic"}, {"‚Α‘ — ", "Greek"}, {"гръцка", "Cyrillic"}}},
      {"Буква „Α” — гръцка", {}, {{"Буква ", "Cyrillic"}, {"„Α” — ", "Greek"}, {"гръцка", "Cyrillic"}}},
      {"Ord »Α« og ›Β‹ ord", {}, {{"Ord ", "Latin"}, {"»Α« ", "Greek"}, {"og ", "Latin"}, {"›Β‹ ", "Greek"},
                                   {"ord", "Latin"}}},
      {"Ord »Α» och ”Β” och ’Γ’", {}, {{"Ord ", "Latin"}, {"»Α» ", "Greek"}, {"och ", "Latin"},
                                       {"”Β” ", "Greek"}, {"och ", "Latin"}, {"’Γ’", "Greek"}}},
      {"Λέξη «Բառ» ‹Բառ› “Բառ” ‘Բառ’ λέξη", {}, {{"Λέξη ", "Greek"}, {"«Բառ» ‹Բառ› “Բառ” ‘Բառ’ ", "Armenian"},
                                                   {"λέξη", "Greek"}}},
      // Nested quotes close inside out; the inner ones of Latin text stay
      // with it, the outer ones with the Cyrillic text they enclose.
      {"Он: „Слово ‚Hi‘ тут“ Α", {}, {{"Он: „Слово ‚", "Cyrillic"}, {"Hi‘ ", "Latin"}, {"тут“ ", "Cyrillic"},
                                       {"Α", "Greek"}}},
      // An apostrophe that nothing follows closes nothing and opens nothing,
      // nor does one between two letters.
      {"Слово Α’ тут", {}, {{"Слово ", "Cyrillic"}, {"Α’ ", "Greek"}, {"тут", "Cyrillic"}}},
      {"п’ять Ivan’s", {}, {{"п’ять ", "Cyrillic"}, {"Ivan’s", "Latin"}}},
      {"п’ять ’Α’ д’Артаньян", {}, {{"п’ять ", "Cyrillic"}, {"’Α’ ", "Greek"}, {"д’Артаньян", "Cyrillic"}}},
      // Beside the table's classes alone the marks decide as they do.
      {"«Hello» 12", {}, {{"«Hello» 12", "Latin"}}},
      {"12 «שלום»", {}, {{"12 ", "Common"}, {"«", "Latin"}, {"שלום", "Hebrew"}, {"»", "Latin"}}},
      {"«مرحبا» ×", {}, {{"«", "Latin"}, {"مرحبا", "Arabic"}, {"» ×", "Latin"}}},
      {"Ελλάδα (¡Hola!)", {}, {{"Ελλάδα (", "Greek"}, {"¡Hola!)", "Latin"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto levels = paragraph_bidi_levels(c.text, BaseDirection::LeftToRight);
    ASSERT_TRUE(levels);
    auto items = script_items(c.text, c.breaks, levels->levels);
    ASSERT_TRUE(items);
    std::vector<std::pair<std::string, std::string>> got;
    for (const ScriptItem& item : *items) {
      got.emplace_back(c.text.substr(item.start, item.end - item.start), std::string(script_class_name(item.script)));
    }
    EXPECT_EQ(got, c.items);
  }
  const std::vector<uint8_t> short_levels(2, 0);
  EXPECT_FALSE(script_items("abc", {}, short_levels));
}

TEST(Multilingual, LevelChangeSplitsAWord) {
  FontDatabase db;
  std::vector<uint8_t> levels = {0, 0, 0, 2, 2, 2};
  Shaped shaped = shape(db, "Calibri", "abcdef", {}, levels);
  EXPECT_EQ(texts(shaped), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(shaped.runs[1].level, 2);
  EXPECT_EQ(shaped.runs[1].serial, 11u);
}

TEST(Multilingual, BreakAfterASpaceMakesThreeItems) {
  FontDatabase db;
  Shaped shaped = shape(db, "Calibri", "one two", {4});
  EXPECT_EQ(texts(shaped), (std::vector<std::string>{"one", " ", "two"}));
  EXPECT_FALSE(shaped.runs[0].ends_at_boundary);
  EXPECT_TRUE(shaped.runs[1].ends_at_boundary);
  EXPECT_FALSE(shaped.runs[2].ends_at_boundary);
  EXPECT_EQ(shaped.runs[0].serial, 10u);
  EXPECT_EQ(shaped.runs[2].serial, 12u);
}

// Words and the spaces between them are pieces of their own, yet they add
// up to the run shaped whole: Caladea kerns a comma and Liberation Sans a
// capital A against a space, on either side.
TEST(Multilingual, PiecesKeepTheKerningAcrossWordsAndSpaces) {
  FontDatabase db;
  struct Case {
    std::string family, text;
    std::vector<size_t> breaks;
    std::vector<std::string> pieces;
    bool all_caps = false;
  } cases[] = {
      {"Cambria", "Dig, Rafael", {5}, {"Dig,", " ", "Rafael"}},
      {"Cambria", "dig, rafael", {5}, {"dig,", " ", "rafael"}, true},
      {"Arial", "Plan A now", {5, 7}, {"Plan", " ", "A", " ", "now"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Shaped shaped = shape(db, c.family, c.text, c.breaks, {}, false, c.all_caps);
    EXPECT_EQ(texts(shaped), c.pieces);
    ASSERT_FALSE(shaped.runs.empty());
    const FontId font = shaped.runs[0].piece.font;
    auto drawn = [&](std::string text) {
      if (c.all_caps) std::ranges::transform(text, text.begin(), [](char ch) { return char(std::toupper(ch)); });
      return text;
    };
    auto whole = shape_cached(db, font, drawn(c.text), 20);
    ASSERT_TRUE(whole);
    double pieces = 0, separately = 0;
    for (const ShapedRun& run : shaped.runs) {
      double advances = 0;
      for (double advance : run.x_advances) advances += advance;
      EXPECT_NEAR(advances, run.piece.width, 1e-9) << run.piece.text;
      pieces += run.piece.width;
      auto alone = shape_cached(db, font, drawn(run.piece.text), 20);
      ASSERT_TRUE(alone);
      separately += alone->total;
    }
    EXPECT_NEAR(pieces, whole->total, 1e-9);
    // The face does kern across the pieces, so the case shows something.
    EXPECT_GT(separately, whole->total + 0.5);
  }
}

TEST(Multilingual, ThaiClustersInACarlitoRunGetTheThaiFace) {
  FontDatabase db;
  Shaped shaped = shape(db, "Carlito", "ab สวัสดี cd");
  // The space after the Thai word is neutral and joins the Thai item, but
  // Carlito draws it, so it forms a face run of its own.
  EXPECT_EQ(texts(shaped), (std::vector<std::string>{"ab ", "สวัสดี", " ", "cd"}));
  std::vector<std::string> families;
  for (const ShapedRun& run : shaped.runs) families.push_back(face_of(db, run.piece.font).family);
  EXPECT_EQ(families, (std::vector<std::string>{"Carlito", "Noto Sans Thai", "Carlito", "Carlito"}));
  EXPECT_EQ(shaped.runs[2].script, ScriptClass::Thai);
  EXPECT_EQ(shaped.runs[3].script, ScriptClass::Latin);
}

std::vector<std::pair<std::string, std::string>> faces_of(const FontDatabase& db, const Shaped& shaped) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ShapedRun& run : shaped.runs) out.emplace_back(run.piece.text, face_of(db, run.piece.font).family);
  return out;
}

TEST(Multilingual, OnlyTheClustersTheRunsFaceLacksLeaveIt) {
  using Faces = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* family;
    const char* text;
    Faces faces;
  } cases[] = {
      // The check marks only; the letters and spaces keep Carlito.
      {"Carlito", "✓ Budget ✓✓ by", {{"✓", "Noto Sans Symbols 2"}, {" ", "Carlito"}, {"Budget ", "Carlito"},
                                      {"✓✓", "Noto Sans Symbols 2"}, {" by", "Carlito"}}},
      // Both Japanese characters in the face that has both, though the
      // Chinese face, tried first for one alone, has the first.
      {"Carlito", "Hello 世こ", {{"Hello ", "Carlito"}, {"世", "Noto Sans JP"}, {"こ", "Noto Sans JP"}}},
      // A face without a space glyph draws no space: the space takes a
      // face that has one.
      {"Noto Sans Symbols 2", "✓ ✓", {{"✓", "Noto Sans Symbols 2"}, {" ", "Noto Sans Arabic"},
                                       {"✓", "Noto Sans Symbols 2"}}},
  };
  for (const Case& c : cases) {
    FontDatabase db;
    Shaped shaped = shape(db, c.family, c.text);
    EXPECT_EQ(faces_of(db, shaped), c.faces) << c.text;
    for (const ShapedRun& run : shaped.runs) {
      EXPECT_EQ(std::ranges::count(run.piece.glyphs, 0), 0) << c.text << ": " << run.piece.text;
    }
  }
}

// A grapheme cluster is drawn in one face, chosen by what it shows: a joiner
// or a variation selector never chooses, and a letter and its marks stay in
// the face that has their composed form.
TEST(Multilingual, AClusterKeepsOneFace) {
  using Faces = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string text;
    Faces faces;
    size_t missing_glyphs = 0;
  } cases[] = {
      // Carlito has the joiner; it stays in the conjunct's face.
      {"\u0915\u094D\u200D\u0937", {{"\u0915\u094D\u200D\u0937", "Noto Sans Devanagari"}}},
      {"\u0915\u094D\u200C\u0937", {{"\u0915\u094D\u200C\u0937", "Noto Sans Devanagari"}}},
      {"\u2713\uFE0F ok", {{"\u2713\uFE0F", "Noto Sans Symbols 2"}, {" ", "Carlito"}, {"ok", "Carlito"}}},
      {"Cafe\u0301 Tie\u0302\u0301ng", {{"Cafe\u0301 Tie\u0302\u0301ng", "Carlito"}}},
      // What shows nothing, alone in its cluster, stays with the face before.
      {"\u0645\u0631\u2060\u062D\u0628\u0627", {{"\u0645\u0631\u2060\u062D\u0628\u0627", "Noto Sans Arabic"}}},
      {"ab\u00ADcd", {{"ab\u00ADcd", "Carlito"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FontDatabase db;
    db.system_fonts = fontconfig_system_fonts();
    std::vector<uint8_t> levels(c.text.size(), has_strong_right_to_left(c.text) ? 1 : 0);
    Shaped shaped = shape(db, "Carlito", c.text, {}, levels);
    EXPECT_EQ(faces_of(db, shaped), c.faces);
    size_t missing = 0;
    for (const ShapedRun& run : shaped.runs) missing += size_t(std::ranges::count(run.piece.glyphs, 0));
    EXPECT_EQ(missing, c.missing_glyphs);
  }
}

// A face has a cluster when it has every character of it as typed or of its
// composed form; else the cluster goes to a face that has it. An emoji
// sequence that no face has whole shows its parts, each in a face that has
// it. Capitals are sought as they are drawn.
TEST(Multilingual, EveryClusterIsDrawnInAFaceThatHasIt) {
  using Faces = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* family;
    std::string text;
    bool small_caps, all_caps;
    Faces faces;
    size_t missing_glyphs = 0;
  } cases[] = {
      // Caladea has neither the marks nor the composed letter; Carlito has
      // the composed letter.
      {"Caladea", "u\u031B\u0323", false, false, {{"u\u031B\u0323", "Gelasio"}}},
      {"Carlito", "u\u031B\u0323", false, false, {{"u\u031B\u0323", "Carlito"}}},
      // Composed, a Yoruba vowel keeps a mark of its own.
      {"Caladea", "o\u0323\u0300", false, false, {{"o\u0323\u0300", "Gelasio"}}},
      // Carlito lacks the stress mark, and no letter composes with it.
      {"Carlito", "\u0437\u0430\u0301\u043C\u043E\u043A", false, false,
       {{"\u0437", "Carlito"}, {"\u0430\u0301", "Liberation Sans"}, {"\u043C\u043E\u043A", "Carlito"}}},
      // Conjoining jamo are drawn as the syllables they compose into.
      {"Carlito", "\u1112\u1161\u11AB\u1100\u116E\u11A8", false, false,
       {{"\u1112\u1161\u11AB\u1100\u116E\u11A8", "WenQuanYi Zen Hei"}}},
      {"Carlito", "\U0001F3F3\uFE0F\u200D\u26A7\uFE0F", false, false,
       {{"\U0001F3F3\uFE0F\u200D", "Noto Sans Symbols2"}, {"\u26A7\uFE0F", "DejaVu Sans"}}},
      {"Carlito", "\U0001F575\uFE0F\u200D\u2642\uFE0F", false, false,
       {{"\U0001F575\uFE0F\u200D", "Noto Sans Symbols2"}, {"\u2642\uFE0F", "Liberation Sans"}}},
      // No face has the woman: only she is missing, drawn as the face that
      // has the rest of the sequence draws what it lacks.
      {"Carlito", "\U0001F469\u200D\U0001F4BB", false, false,
       {{"\U0001F469\u200D\U0001F4BB", "Noto Sans Symbols2"}}, 1},
      // The shortest sequences: a pictograph of two bytes, the joiner and
      // one of three.
      {"Carlito", "\u00A9\u200D\u2B50", false, false,
       {{"\u00A9\u200D", "Carlito"}, {"\u2B50", "Noto Sans Symbols2"}}},
      // A sequence one face has whole stays whole in it.
      {"Carlito", "\u2642\u200D\u2640", false, false, {{"\u2642\u200D\u2640", "Liberation Sans"}}},
      // Georgian capitals are not in the face that has the small letters;
      // the face that has them has no small capitals, so each letter is a
      // capital piece of its own.
      {"Carlito", "\u10D2\u10D0\u10DB\u10D0\u10E0\u10EF\u10DD\u10D1\u10D0", true, false,
       {{"\u10D2", "Noto Sans Georgian"}, {"\u10D0", "Noto Sans Georgian"}, {"\u10DB", "Noto Sans Georgian"},
        {"\u10D0", "Noto Sans Georgian"}, {"\u10E0", "Noto Sans Georgian"}, {"\u10EF", "Noto Sans Georgian"},
        {"\u10DD", "Noto Sans Georgian"}, {"\u10D1", "Noto Sans Georgian"}, {"\u10D0", "Noto Sans Georgian"}}},
      {"Carlito", "\u10D2\u10D0\u10DB\u10D0\u10E0\u10EF\u10DD\u10D1\u10D0", false, false,
       {{"\u10D2\u10D0\u10DB\u10D0\u10E0\u10EF\u10DD\u10D1\u10D0", "DejaVu Sans"}}},
      // A capital eta with perispomeni is two characters, one not Carlito's.
      {"Carlito", "\u1FA0\u03B4\u1F74 \u1F08\u03B8\u1FC6\u03BD\u03B1\u03B9", false, true,
       {{"\u1FA0\u03B4\u1F74 \u1F08\u03B8", "Carlito"}, {"\u1FC6", "Liberation Sans"}, {"\u03BD\u03B1\u03B9", "Carlito"}}},
      {"Carlito", "\u1F08\u03B8\u1FC6\u03BD\u03B1\u03B9", true, false,
       {{"\u1F08", "Carlito"}, {"\u03B8", "Carlito"}, {"\u1FC6", "Liberation Sans"}, {"\u03BD", "Carlito"},
        {"\u03B1", "Carlito"}, {"\u03B9", "Carlito"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FontDatabase db;
    db.system_fonts = fontconfig_system_fonts();
    Shaped shaped = shape(db, c.family, c.text, {}, {}, c.small_caps, c.all_caps);
    EXPECT_EQ(faces_of(db, shaped), c.faces);
    size_t missing = 0;
    for (const ShapedRun& run : shaped.runs) missing += size_t(std::ranges::count(run.piece.glyphs, 0));
    EXPECT_EQ(missing, c.missing_glyphs);
  }
}

// Beside right-to-left text in a left-to-right paragraph an emoji is drawn
// as it is standing alone, in its level's direction and its own faces: the
// shaper lays text of a right-to-left script right to left whatever it is
// asked, which put a skin tone modifier's missing glyph before the thumb,
// and a part of a sequence that no face has showed the missing glyph of the
// face that the run's letters took.
TEST(Multilingual, AnEmojiBesideRightToLeftTextIsDrawnAsItIsAlone) {
  FontDatabase db;
  db.system_fonts = fontconfig_system_fonts();
  using Drawn = std::vector<std::tuple<std::string, std::string, std::vector<uint16_t>>>;
  // The runs that draw bytes [from, to) of the text set in Arial, with the
  // face the renderer gives the run: text, family and glyphs of each.
  auto drawn = [&](const std::string& text, size_t from, size_t to, BaseDirection base) {
    Drawn out;
    auto face = face_for_run_text(db, "Arial", false, false, text);
    auto levels = paragraph_bidi_levels(text, base);
    if (!face || !levels) {
      ADD_FAILURE() << text;
      return out;
    }
    ShapedText run;
    run.text = text;
    run.size = 20;
    run.font = face->font;
    auto runs = shape_multilingual_run(db, run, std::nullopt, paragraph_break_positions(text), levels->levels, 0, {});
    if (!runs) {
      ADD_FAILURE() << runs.error().display();
      return out;
    }
    size_t at = 0;
    for (const ShapedRun& shaped : *runs) {
      if (at >= from && at + shaped.piece.text.size() <= to) {
        out.emplace_back(shaped.piece.text, face_of(db, shaped.piece.font).family, shaped.piece.glyphs);
        EXPECT_EQ(shaped.direction, base == BaseDirection::RightToLeft ? 2 : 1) << text;
      }
      at += shaped.piece.text.size();
    }
    return out;
  };
  const std::string emoji[] = {"\U0001F44D\U0001F3FD", "\U0001F469\u200D\U0001F4BB", "\U0001F575\uFE0F\u200D\u2642\uFE0F",
                               "\u270C\U0001F3FD"};
  // Syriac, Thaana, N'Ko, Adlam, Hebrew, Arabic.
  const std::string words[] = {"\u0720\u072B\u0722\u0710", "\u078B\u07A8\u0788\u07AC\u0780\u07A8",
                               "\u07D2\u07DE\u07CF", "\U0001E900\U0001E923\U0001E924\U0001E922",
                               "\u05E9\u05DC\u05D5\u05DD", "\u0645\u0631\u062D\u0628\u0627"};
  // In a paragraph of either direction.
  for (const BaseDirection base : {BaseDirection::LeftToRight, BaseDirection::RightToLeft}) {
    for (const std::string& e : emoji) {
      const Drawn alone = drawn(e, 0, e.size(), base);
      ASSERT_FALSE(alone.empty());
      for (const std::string& word : words) {
        SCOPED_TRACE(e + " / " + word + (base == BaseDirection::RightToLeft ? " right to left" : ""));
        EXPECT_EQ(drawn(e + " " + word, 0, e.size(), base), alone);
        const std::string after = word + " " + e;
        EXPECT_EQ(drawn(after, after.size() - e.size(), after.size(), base), alone);
      }
    }
  }
}

TEST(Multilingual, AllCapsKeepsTheTextAndMapsSharpS) {
  FontDatabase db;
  Shaped shaped = shape(db, "Carlito", "straße", {}, {}, false, true);
  ASSERT_EQ(shaped.runs.size(), 1u);
  const ShapedRun& run = shaped.runs[0];
  EXPECT_EQ(run.piece.text, "straße");
  ASSERT_EQ(run.piece.glyphs.size(), 7u);  // S T R A S S E
  // The two glyphs of SS form one cluster of the single ß.
  ASSERT_EQ(run.clusters.size(), 6u);
  EXPECT_EQ(run.clusters[4], (GlyphCluster{4, 6, 4, 5}));
  EXPECT_TRUE(shaped.diagnostics.empty());
}

TEST(Multilingual, SmallCapsFallbackIsAnnouncedOnce) {
  FontDatabase db;
  // Liberation Sans has no small capitals substitution.
  Shaped first = shape(db, "Arial", "Hello", {}, {}, true, false);
  Shaped second = shape(db, "Arial", "World", {}, {}, true, false);
  ASSERT_EQ(first.runs.size(), 5u);
  EXPECT_EQ(first.runs[0].piece.size, 20);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(first.runs[i].piece.size, 16) << i;
  EXPECT_EQ(first.runs[1].piece.text, "e");
  EXPECT_EQ(first.diagnostics,
            (std::vector<std::string>{"small caps: selected face 'Liberation Sans' lacks an "
                                      "applicable smcp substitution for Latin; using 80 percent "
                                      "uppercase fallback"}));
  EXPECT_EQ(first.runs[4].serial, 14u);
  // The caller's list is shared in the renderer; here each call had its own.
  std::vector<std::string> shared = first.diagnostics;
  ShapedText run;
  run.text = "again";
  run.size = 20;
  run.font = resolve(db, "Arial");
  std::vector<uint8_t> levels(5, 0);
  ASSERT_TRUE(shape_multilingual_run(db, run, std::nullopt, {}, levels, 0, {true, false, &shared}));
  EXPECT_EQ(shared.size(), 1u);
  // Small and all capitals together: one uppercase piece, no note.
  Shaped both = shape(db, "Arial", "Hello", {}, {}, true, true);
  ASSERT_EQ(both.runs.size(), 1u);
  EXPECT_TRUE(both.diagnostics.empty());
  // The note names the script the face lacks them for.
  Shaped cyrillic = shape(db, "Arial", "\u041C\u0438\u0440", {}, {}, true, false);
  EXPECT_EQ(cyrillic.diagnostics,
            (std::vector<std::string>{"small caps: selected face 'Liberation Sans' lacks an "
                                      "applicable smcp substitution for Cyrillic; using 80 percent "
                                      "uppercase fallback"}));
}

TEST(Multilingual, SmallCapsFeatureWhenTheFaceHasIt) {
  FontDatabase db;
  std::vector<uint8_t> bytes = testing::small_caps_font(db);
  ASSERT_TRUE(load_embedded_fonts(db, {}, {{"Small Caps Test", FontBytes::own(bytes)}}));
  Shaped shaped = shape(db, "small caps test", "Hello", {}, {}, true, false);
  ASSERT_EQ(shaped.runs.size(), 1u);
  EXPECT_TRUE(shaped.diagnostics.empty());
  // The feature made every glyph a capital's: HELLO.
  Shaped capitals = shape(db, "small caps test", "HELLO");
  EXPECT_EQ(shaped.runs[0].piece.glyphs, capitals.runs[0].piece.glyphs);
  EXPECT_EQ(shaped.runs[0].piece.text, "Hello");
  EXPECT_EQ(shaped.runs[0].piece.size, 20);
}

TEST(Multilingual, RightToLeftClustersWalkBackwards) {
  FontDatabase db;
  std::string text = "سلام";
  Shaped shaped = shape(db, "Calibri", text, {}, std::vector<uint8_t>(text.size(), 1));
  ASSERT_EQ(shaped.runs.size(), 1u);
  const ShapedRun& run = shaped.runs[0];
  EXPECT_EQ(run.direction, 2);
  EXPECT_EQ(run.script, ScriptClass::Arabic);
  EXPECT_EQ(run.clusters.front().char_end, 4u);
  EXPECT_EQ(run.clusters.back().char_start, 0u);
}

TEST(Multilingual, SourceRangeFollowsThePieces) {
  FontDatabase db;
  ShapedText run;
  run.text = "ab สวัสดี";
  run.size = 12;
  run.font = resolve(db, "Carlito");
  run.source_range = std::pair{10u, 19u};
  std::vector<uint8_t> levels(run.text.size(), 0);
  auto runs = shape_multilingual_run(db, run, std::nullopt, {}, levels, 0, {});
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[0].piece.source_range, (std::pair{10u, 13u}));
  EXPECT_EQ((*runs)[1].piece.source_range, (std::pair{13u, 19u}));
}

TEST(Multilingual, JoiningEdgeIsTheLetterThatJoinsAcrossARunsEnd) {
  struct Case {
    std::string text;
    bool at_end;
    std::string edge;
  } cases[] = {
      {"\u0627\u0644", true, "\u0644"},                 // lam joins on both sides
      {"\u0644\u064A\u0633", false, "\u0644"},
      {"\u0645\u064E", true, "\u0645\u064E"},         // through a vowel mark
      {"\u064E\u0631", false, "\u064E\u0631"},
      {"\u062F", true, "\u062F"},                       // dal joins on its right only
      {"\u0645 ", true, ""},                             // a space ends the word
      {"ab", true, ""},                                   // Latin letters do not join
      {"\u064E\u064E", true, ""},                       // marks alone
      {"\u0645\u064E\u0651\u064E\u0651", true, "\u0645\u064E\u0651\u064E\u0651"},  // four marks
      {"\u0645\u064E\u0651\u064E\u0651\u064E", true, ""},                      // five: too far
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(joining_edge(c.text, c.at_end), c.edge) << c.text << c.at_end;
}

TEST(Multilingual, RunsOfAWordSplitBetweenThemShapeAsTheWholeWord) {
  FontDatabase db;
  const std::string before = "\u0627\u0644";                 // the article
  const std::string after = "\u0644\u064A\u0633\u0627\u0646\u0633";
  auto glyphs = [&](const std::string& text, JoiningContext joining) {
    ShapedText run;
    run.text = text;
    run.size = 20;
    run.font = resolve(db, "Noto Sans Arabic");
    std::vector<uint8_t> levels(text.size(), 1);
    auto runs = shape_multilingual_run(db, run, std::nullopt, {}, levels, 0, {}, joining);
    EXPECT_TRUE(runs);
    std::vector<uint16_t> out;
    if (!runs) return out;
    for (const ShapedRun& r : *runs) out.insert(out.end(), r.piece.glyphs.begin(), r.piece.glyphs.end());
    return out;
  };
  const auto whole = glyphs(before + after, {});
  const auto first = glyphs(before, {{}, after});
  const auto second = glyphs(after, {before, {}});
  // Right to left: the glyphs of the later text come first.
  std::vector<uint16_t> joined = second;
  joined.insert(joined.end(), first.begin(), first.end());
  EXPECT_EQ(joined, whole);
  // Without the context the letters at the split take their end forms.
  EXPECT_NE(glyphs(before, {}), first);
  EXPECT_NE(glyphs(after, {}), second);
}

TEST(Multilingual, FaceNotLoaded) {
  FontDatabase db;
  ShapedText run;
  run.text = "x";
  run.size = 12;
  run.font = 9;
  std::vector<uint8_t> levels(1, 0);
  auto runs = shape_multilingual_run(db, run, std::nullopt, {}, levels, 0, {});
  ASSERT_FALSE(runs);
  EXPECT_EQ(runs.error().display(), "font not found: FontId(9) not loaded");
}

TEST(Multilingual, GraphemeBoundaries) {
  EXPECT_EQ(grapheme_boundaries("ae\u0301b"), (std::vector<size_t>{0, 1, 4, 5}));
  EXPECT_EQ(grapheme_boundaries("สวัสดี"), (std::vector<size_t>{0, 3, 9, 12, 18}));
}

// ASCII text is answered without the break iterator; the iterator's answer
// for the same text followed by a non-ASCII letter must agree with it.
TEST(Multilingual, AsciiGraphemeBoundariesMatchTheIterator) {
  struct Case {
    std::string text;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {"", {0}},
      {"ab", {0, 1, 2}},
      {"a\r\nb", {0, 1, 3, 4}},
      {"\n\r", {0, 1, 2}},
      {"\r\r\n", {0, 1, 3}},
      {"x\r", {0, 1, 2}},
      {"\t \x01~", {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(grapheme_boundaries(c.text), c.expected);
    std::vector<size_t> through_iterator = c.expected;
    through_iterator.push_back(c.text.size() + 2);
    EXPECT_EQ(grapheme_boundaries(c.text + "\u00e9"), through_iterator);
  }
}

}  // namespace
}  // namespace quarn::text
