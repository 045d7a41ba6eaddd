// Text of every script in a run, as a text box shapes it, against
// HarfBuzz shaping the same text in the same font file with the script and
// direction it guesses: the same glyphs at the same places.
#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/uscript.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/bidi.hh"
#include "text/multilingual.hh"
#include "text/system_fonts.hh"
#include "text/unicode.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

struct PlacedGlyph {
  uint32_t glyph = 0;
  double x = 0, y = 0;  // from the stretch's start, y upwards
};

// HarfBuzz alone: the face's bytes opened afresh, its variations applied,
// script and direction guessed from the text.
std::vector<PlacedGlyph> harfbuzz_glyphs(const LoadedFace& face, std::string_view text, double size,
                                         std::string_view language) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face.data.data()), unsigned(face.data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hb_face = hb_face_create(blob, face.face_index);
  hb_font_t* font = hb_font_create(hb_face);
  std::vector<hb_variation_t> variations;
  for (const VariationSetting& v : face.variations) variations.push_back({v.tag, v.value});
  if (!variations.empty()) hb_font_set_variations(font, variations.data(), unsigned(variations.size()));
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_language(buffer, language.empty() ? HB_LANGUAGE_INVALID
                                                  : hb_language_from_string(language.data(), int(language.size())));
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const double scale = size / double(face.units_per_em);
  std::vector<PlacedGlyph> out;
  double pen = 0;
  for (unsigned i = 0; i < count; ++i) {
    out.push_back({infos[i].codepoint, (pen + positions[i].x_offset) * scale, positions[i].y_offset * scale});
    pen += positions[i].x_advance;
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(hb_face);
  hb_blob_destroy(blob);
  return out;
}

// The script of a text's first character of one, by Unicode's property.
UScriptCode script_of(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode code = uscript_getScript(UChar32(next_char(text, i)), &status);
    if (code != USCRIPT_COMMON && code != USCRIPT_INHERITED && code != USCRIPT_UNKNOWN) return code;
  }
  return USCRIPT_COMMON;
}

// Runs next to each other in one face, size, level and script, shaped as
// one text by HarfBuzz.
struct Stretch {
  std::vector<const ShapedRun*> runs;
  UScriptCode script = USCRIPT_COMMON;
  std::string text;
};

std::vector<Stretch> stretches(const std::vector<ShapedRun>& runs) {
  std::vector<Stretch> out;
  for (const ShapedRun& run : runs) {
    const UScriptCode script = script_of(run.piece.text);
    if (!out.empty()) {
      Stretch& last = out.back();
      const ShapedRun& before = *last.runs.back();
      const bool joins = script == USCRIPT_COMMON || last.script == USCRIPT_COMMON || script == last.script;
      if (before.piece.font == run.piece.font && before.level == run.level && before.piece.size == run.piece.size &&
          joins) {
        last.runs.push_back(&run);
        last.text += run.piece.text;
        if (last.script == USCRIPT_COMMON) last.script = script;
        continue;
      }
    }
    out.push_back({{&run}, script, run.piece.text});
  }
  return out;
}

std::vector<PlacedGlyph> quarn_glyphs(const Stretch& stretch) {
  std::vector<PlacedGlyph> out;
  double pen = 0;
  // Glyphs of a right-to-left stretch come in display order: its runs are
  // in logical order, each with its glyphs in display order.
  const bool right_to_left = stretch.runs.front()->level % 2 == 1;
  for (size_t k = 0; k < stretch.runs.size(); ++k) {
    const ShapedRun& run = *stretch.runs[right_to_left ? stretch.runs.size() - 1 - k : k];
    for (size_t g = 0; g < run.piece.glyphs.size(); ++g) {
      out.push_back({run.piece.glyphs[g], pen + run.x_offsets[g], run.y_offsets[g]});
      pen += run.x_advances[g];
    }
  }
  return out;
}

TEST(ScriptShaping, EveryScriptIsShapedAsHarfBuzzShapesIt) {
  struct Case {
    std::string text;
    std::string language = {};
    std::string family = "Calibri";
  };
  const Case cases[] = {
      // Pre-base vowel signs, conjuncts, subscripts and joining letters.
      {"আমি বাংলায় গান গাই স্বপ্ন"},       // Bengali
      {"ਪੰਜਾਬੀ ਤਿੰਨ"},                     // Gurmukhi
      {"ગુજરાતી કિંમત"},                   // Gujarati
      {"ଓଡ଼ିଆ ଭାଷା"},                       // Oriya
      {"வணக்கம் களே க்"},                  // Tamil
      {"తెలుగు స్వాగతం"},                  // Telugu
      {"ಕನ್ನಡ ಕ್ಷೇತ್ರ"},                      // Kannada
      {"മലയാളം ക്ഷേത്രം"},                 // Malayalam
      {"ශ්‍රී ලංකා"},                       // Sinhala, with a joiner
      {"ភាសាខ្មែរ"},                         // Khmer, with a coeng
      {"မြန်မာစာ"},                          // Myanmar, with a medial
      {"བོད་སྐད"},                          // Tibetan, with a subjoined letter
      {"ܫܠܡܐ ܥܠܡܐ"},                       // Syriac
      {"ދިވެހި"},                            // Thaana
      {"ᠮᠣᠩᠭᠣᠯ"},                         // Mongolian
      {"ߒߞߏ ߞߊ߲"},                         // N'Ko
      {"ꦲꦏ꧀ꦱꦫ ꦗꦮꦶ"},                       // Javanese, with a pasangan
      {"ພາສາລາວ ນີ້"},                       // Lao
      {"мо́ре Ру́сский"},                    // Cyrillic with stress marks
      {"Καλημέρα κόσμε"},
      {"бгдпт", "sr-RS"},                   // Serbian and Macedonian forms
      {"бгдпт", "mk-MK"},
      // Scripts the itemiser always knew.
      {"नमस्ते दुनिया"},
      {"สวัสดีครับ"},
      {"مرحبا بالعالم"},
      {"שלום עולם"},
      {"office fit"},
      {"中文测试"},
      {"한국어"},
      {"カタカナ ひらがな"},
      // A script after Latin, digits and another Indic script.
      {"Hello தமிழ்"},
      {"2023 কিন্তু"},
      {"नमस्ते কিন্তু"},
      // Clusters: joiners and decomposed letters.
      {"क्‍ष"},
      {"Cafe\u0301 Tie\u0302\u0301ng Vie\u0323\u0302t"},
      {"Tie\u0302\u0301ng Vie\u0323\u0302t u\u031B\u0323a", "", "Cambria"},
      {"O\u0323jo\u0323\u0301 o\u0323\u0300la", "yo", "Cambria"},
      {"\u1112\u1161\u11AB\u1100\u116E\u11A8\u110B\u1165"},  // Korean in conjoining jamo
      // Quotation marks kern with the letters they enclose.
      {"«ТОСТ» «ГОРОД»", "", "Arial"},
      {"„Тест“ и „Тут“", "", "Arial"},
      {"Hello «ТОСТ» 2024 «ТОСТ»", "", "Arial"},
      // A tsheg kerns with the syllable after it.
      {"བཀྲ་ཤིས་བདེ་ལེགས"},
  };
  FontDatabase db;
  db.system_fonts = fontconfig_system_fonts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShapedText run;
    run.text = c.text;
    run.size = 20;
    run.font = testing::resolve(db, c.family);
    auto levels = paragraph_bidi_levels(c.text, BaseDirection::Auto);
    ASSERT_TRUE(levels);
    auto runs = shape_multilingual_run(db, run, c.language.empty() ? std::nullopt : std::optional(c.language),
                                       paragraph_break_positions(c.text), levels->levels, 0, {});
    ASSERT_TRUE(runs) << runs.error().display();
    for (const Stretch& stretch : stretches(*runs)) {
      SCOPED_TRACE(stretch.text);
      const LoadedFace* face = db.loaded(stretch.runs.front()->piece.font);
      ASSERT_NE(face, nullptr);
      std::string language = c.language;
      for (char& ch : language) ch = char(std::tolower(uint8_t(ch)));
      const auto expected = harfbuzz_glyphs(*face, stretch.text, run.size, language);
      const auto drawn = quarn_glyphs(stretch);
      EXPECT_EQ(drawn.size(), expected.size()) << face->family;
      if (drawn.size() != expected.size()) continue;
      for (size_t g = 0; g < drawn.size(); ++g) {
        EXPECT_EQ(drawn[g].glyph, expected[g].glyph) << face->family << " #" << g;
        EXPECT_NEAR(drawn[g].x, expected[g].x, 1e-6) << face->family << " #" << g;
        EXPECT_NEAR(drawn[g].y, expected[g].y, 1e-6) << face->family << " #" << g;
        // Every script here has a face that draws it.
        EXPECT_NE(drawn[g].glyph, 0u) << face->family << " #" << g;
      }
    }
  }
}

}  // namespace
}  // namespace quarn::text
