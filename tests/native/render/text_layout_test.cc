// The text pipeline over the built-in faces: paragraphs into items, the
// choice of shaping path, bullets, line spacing, tabs, alignment, anchors
// and the shrink search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/text_layout.hh"
#include "text/multilingual.hh"
#include "text/unicode.hh"

namespace quarn::render {
namespace {

RunStyle style(double size = 12, std::string latin = "Carlito") {
  RunStyle s;
  s.size = size;
  s.latin = std::move(latin);
  return s;
}

RichParagraph para(std::vector<StyledRun> runs) {
  RichParagraph p;
  p.paragraph_style = style();
  p.runs = std::move(runs);
  return p;
}

Bullet character_bullet(std::string character, std::optional<std::string> typeface = {}) {
  Bullet b;
  b.character = std::move(character);
  b.typeface = std::move(typeface);
  return b;
}

StyledRun run(std::string text, RunStyle s = style()) { return TextRunItem{std::move(s), std::move(text)}; }

// "P:text" piece, "R:text" run, "B" break, "T" tab, "U:text" bullet.
std::vector<std::string> kinds(const ParagraphShaping& shaping) {
  std::vector<std::string> out;
  for (const InlineItem& item : shaping.items) {
    if (const auto* p = std::get_if<ShapedPiece>(&item)) out.push_back("P:" + p->text);
    if (const auto* r = std::get_if<text::ShapedRun>(&item)) out.push_back("R:" + r->piece.text);
    if (std::holds_alternative<InlineBreak>(item)) out.push_back("B");
    if (std::holds_alternative<InlineTab>(item)) out.push_back("T");
    if (const auto* b = std::get_if<InlineBullet>(&item)) out.push_back("U:" + b->piece.text);
  }
  return out;
}

// Consecutive runs of a multilingual paragraph joined into one entry, so
// the cases do not depend on how the shaper itemises.
std::vector<std::string> joined(std::vector<std::string> in) {
  std::vector<std::string> out;
  for (auto& s : in) {
    if (!out.empty() && s.starts_with("R:") && out.back().starts_with("R:")) {
      out.back() += s.substr(2);
    } else {
      out.push_back(std::move(s));
    }
  }
  return out;
}

class TextPipeline : public ::testing::Test {
 protected:
  text::FontDatabase fonts;

  ParagraphShaping shape(const RichParagraph& p, uint8_t direction = 0, uint64_t slide = 1) {
    std::vector<uint8_t> directions{direction};
    ShapingContext context;
    context.directions = &directions;
    context.fonts = &fonts;
    context.slide_number = slide;
    auto shaped = shape_text_runs(p, 0, context);
    EXPECT_TRUE(shaped) << (shaped ? "" : shaped.error().display());
    return shaped ? *shaped : ParagraphShaping{};
  }

  LaidOutText layout(const TextFrameInput& input, FrameRect frame = {0, 0, 400, 300}) {
    auto laid = layout_text_frame(fonts, frame, input, 1, nullptr);
    EXPECT_TRUE(laid) << (laid ? "" : laid.error().display());
    return laid ? *laid : LaidOutText{};
  }
};

TEST_F(TextPipeline, RunsIntoItems) {
  RunStyle mixed = style();
  mixed.east_asian = "Noto Sans CJK SC";
  FieldRunItem slide_number{style(), "9", "SlideNum"};
  FieldRunItem date{style(), "1/2/2025", "datetime1"};
  struct Case {
    const char* name;
    RichParagraph paragraph;
    uint8_t direction;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"CR LF gives two breaks", para({run("one\r\ntwo")}), 0, {"P:one", "B", "B", "P:two"}},
      {"line separator is a space", para({run("a\u2028b")}), 0, {"P:a b"}},
      {"tab becomes the breaker's tab", para({run("a\tb")}), 0, {"P:a", "T", "P:b"}},
      // A run of tabs alone keeps its height on each of its lines.
      {"tab-only run has a strut", para({run("\t\t\nx\t"), run("\t")}), 0,
       {"P:", "T", "T", "B", "P:x", "T", "P:", "T"}},
      {"line break run alone", para({LineBreakItem{}}), 0, {"B"}},
      {"empty paragraph has a strut", para({}), 0, {"P:"}},
      {"slide number field", para({slide_number}), 0, {"P:12"}},
      {"other field shows its text", para({date}), 0, {"P:1/2/2025"}},
      {"CJK sends all multilingual", para({run("Hi, \u4E2D\u6587", mixed)}), 0,
       {"R:Hi, \u4E2D\u6587"}},
      {"plain English, automatic direction", para({run("Hello world")}), 0, {"P:Hello world"}},
      {"plain English, explicit direction", para({run("Hello world")}), 1, {"R:Hello world"}},
      {"one Hebrew letter sends all multilingual", para({run("ab \u05D0")}), 0, {"R:ab \u05D0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(kinds(shape(c.paragraph, c.direction, 12))), c.expected) << c.name;
  }
  // Latin and CJK with their own typefaces are set in two faces.
  const ParagraphShaping cjk = shape(para({run("Hi, \u4E2D\u6587", mixed)}));
  const auto& first = std::get<text::ShapedRun>(cjk.items.front());
  const auto& last = std::get<text::ShapedRun>(cjk.items.back());
  EXPECT_EQ(first.piece.text, "Hi,");
  EXPECT_NE(first.piece.font, last.piece.font);
}

// Pieces bound for the multilingual shaper skip their own glyphs: the face
// and metrics stay, and the shaper gives the same runs from them.
TEST_F(TextPipeline, PiecesWithoutGlyphsShapeTheSameRuns) {
  RunStyle spaced = style();
  spaced.character_spacing = 2;
  RunStyle caps = style();
  caps.all_caps = true;
  RunStyle cjk = style();
  cjk.east_asian = "Noto Sans CJK SC";
  RunStyle symbol = style();
  symbol.symbol = "Wingdings";
  struct Case {
    const char* name;
    std::string text;
    RunStyle style;
  } cases[] = {
      {"plain", "Hello world", style()},   {"spaced", "a b", spaced},
      {"all caps", "straße", caps},        {"east Asian", "\u4E2D\u6587", cjk},
      {"private use", "\uF0A7x", symbol}, {"empty", "", style()},
  };
  for (const Case& c : cases) {
    auto with = shape_styled_piece(fonts, c.text, c.style, true);
    auto without = shape_styled_piece(fonts, c.text, c.style, false);
    ASSERT_TRUE(with && without) << c.name;
    EXPECT_TRUE(without->glyphs.empty() && without->advances.empty()) << c.name;
    EXPECT_EQ(without->width, 0) << c.name;
    ShapedPiece bare = *with;
    bare.glyphs.clear();
    bare.advances.clear();
    bare.width = 0;
    EXPECT_EQ(*without, bare) << c.name;
    std::vector<uint8_t> levels(c.text.size(), 0);
    auto from_with = text::shape_multilingual_run(fonts, *with, std::nullopt, {}, levels, 0, {});
    auto from_without =
        text::shape_multilingual_run(fonts, *without, std::nullopt, {}, levels, 0, {});
    ASSERT_TRUE(from_with && from_without) << c.name;
    EXPECT_EQ(*from_without, *from_with) << c.name;
  }
  // The memo serves a piece with glyphs to both requests, one without only
  // to a request without.
  ShapingMemo bare_first;
  auto bare = select_run_faces(bare_first, fonts, "memo", style(), false);
  auto full = select_run_faces(bare_first, fonts, "memo", style(), true);
  ASSERT_TRUE(bare && full);
  EXPECT_TRUE(bare->glyphs.empty());
  EXPECT_EQ(full->glyphs.size(), 4u);
  EXPECT_EQ(bare_first.entries.size(), 2u);
  ShapingMemo full_first;
  ASSERT_TRUE(select_run_faces(full_first, fonts, "memo", style(), true));
  auto served = select_run_faces(full_first, fonts, "memo", style(), false);
  ASSERT_TRUE(served);
  EXPECT_EQ(*served, *full);
  EXPECT_EQ(full_first.entries.size(), 1u);
}

TEST_F(TextPipeline, CapsConflictFails) {
  RunStyle both = style();
  both.all_caps = both.small_caps = true;
  ShapingContext context;
  context.fonts = &fonts;
  auto shaped = shape_text_runs(para({run("x", both)}), 0, context);
  ASSERT_FALSE(shaped);
  EXPECT_EQ(shaped.error().display(), "shaping error: conflicting all-caps and small-caps request");
}

std::vector<std::string> bullet_texts(const LaidOutText& laid, double max_x) {
  std::vector<std::string> out;
  for (const auto& item : laid.items) {
    if (const auto* g = std::get_if<scene::GlyphRunItem>(&item); g && g->x < max_x) {
      out.push_back(g->text);
    }
  }
  return out;
}

TEST_F(TextPipeline, BulletsNumberAndRemap) {
  TextFrameInput numbered;
  for (int i = 0; i < 3; ++i) {
    RichParagraph p = para({run("item")});
    Bullet number;
    number.kind = Bullet::Kind::AutoNumber;
    number.scheme = "alphaUcPeriod";
    number.start_at = 26;
    p.bullet = number;
    p.margin_left = 30;
    p.indent = -30;
    numbered.paragraphs.push_back(p);
  }
  EXPECT_EQ(bullet_texts(layout(numbered), 1), (std::vector<std::string>{"Z.", "AA.", "AB."}));
  // A blank line left in the list shows no number and takes none.
  RichParagraph blank_item = numbered.paragraphs[0];
  blank_item.runs.clear();
  numbered.paragraphs.insert(numbered.paragraphs.begin() + 1, blank_item);
  EXPECT_EQ(bullet_texts(layout(numbered), 1), (std::vector<std::string>{"Z.", "AA.", "AB."}));

  // A code the tables map is drawn as its character when a face has it;
  // one that no face can draw is drawn as a plain bullet, and a symbol
  // font's code is reported by its original value, once.
  struct Symbol {
    const char* family;
    const char* code;
    const char* drawn;
    const char* diagnostic;
  } symbols[] = {
      {"Wingdings", "\uF0A7", "\u25AA", nullptr},
      {"Wingdings", "\uF0E0", "\u2022", "Unknown Wingdings symbol U+F0E0: original code retained"},
      {"Wingdings 2", "\uF098", "\u25CF", nullptr},
      {"Wingdings 2", "\uF0C1", "\u2022", "Unknown Wingdings 2 symbol U+F0C1: original code retained"},
      {"Wingdings 3", "\uF070", "\u25B2", nullptr},
      // Counterparts the built-in faces lack are drawn as the nearest shape
      // they carry: a Z notation spot as a black circle, an isosceles
      // triangle and a media-control triangle as the pointer, a slightly
      // small square as the black square.
      {"Wingdings 2", "\uF097", "\u25CF", nullptr},
      {"Wingdings 3", "\uF07D", "\u25BA", nullptr},
      {"Webdings", "\uF034", "\u25BA", nullptr},
      {"Wingdings 2", "\uF0A0", "\u25A0", nullptr},
      {"Wingdings 3", "\uF0A6", "\u2192", nullptr},
      {"Webdings", "\uF073", "\u2022", "Unknown Webdings symbol U+F073: original code retained"},
      {"Webdings", "\uF03D", "\u25CF", nullptr},  // the record button as the black circle
      {"Arial", "\uF0A7", "\u2022", nullptr},
  };
  for (const Symbol& c : symbols) {
    TextFrameInput input;
    for (int i = 0; i < 2; ++i) {
      RichParagraph p = para({run("item")});
      p.bullet = character_bullet(c.code, c.family);
      p.margin_left = 30;
      p.indent = -30;
      input.paragraphs.push_back(p);
    }
    const LaidOutText laid = layout(input);
    EXPECT_EQ(bullet_texts(laid, 1), (std::vector<std::string>{c.drawn, c.drawn})) << c.family << " " << c.code;
    if (c.diagnostic) {
      EXPECT_EQ(laid.diagnostics, (std::vector<std::string>{c.diagnostic})) << c.family;
    } else {
      EXPECT_TRUE(laid.diagnostics.empty()) << c.family << " " << c.code;
    }
    // Every glyph the bullet draws is one its face has.
    for (const auto& item : laid.items) {
      if (const auto* g = std::get_if<scene::GlyphRunItem>(&item); g && g->x < 1) {
        for (uint16_t glyph : g->glyphs) EXPECT_NE(glyph, 0u) << c.family << " " << c.code;
      }
    }
  }

  // A character bullet is one character: the doubled dot that diagrams'
  // stored drawings hold is drawn once, not as two dots over the text.
  for (const char* declared : {"\u2022\u2022", "\u2022", "\u2013x"}) {
    TextFrameInput input;
    RichParagraph p = para({run("item")});
    p.bullet = character_bullet(declared);
    p.margin_left = 30;
    p.indent = -30;
    input.paragraphs.push_back(p);
    const std::string first = std::string(declared).substr(0, 3);
    EXPECT_EQ(bullet_texts(layout(input), 1), (std::vector<std::string>{first})) << declared;
  }

  // No text, no bullet; a hanging indent sets the bullet's advance.
  TextFrameInput empty;
  RichParagraph blank = para({});
  blank.bullet = character_bullet("\u2022");
  empty.paragraphs.push_back(blank);
  EXPECT_TRUE(layout(empty).items.empty());
}

// A right-to-left paragraph shows its number in its own direction, at the
// right of its text, and keeps the number as written for readers; a left to
// right or undirected one, and any character bullet, stay as they were.
TEST_F(TextPipeline, NumbersFollowTheirParagraphsDirection) {
  struct Case {
    const char* scheme;  // empty: a character bullet
    uint8_t direction;
    const char* drawn;
    std::optional<std::string> read_as;
  } cases[] = {
      {"arabicPeriod", 2, ".12", "12."},
      {"arabicParenR", 2, "(12", "12)"},
      {"arabicParenBoth", 2, "(12)", std::nullopt},
      {"arabicPlain", 2, "12", std::nullopt},
      {"romanUcPeriod", 2, ".XII", "XII."},
      {"circleNumDbPlain", 2, ".12", "12."},
      {"", 2, "\u2022", std::nullopt},
      {"arabicPeriod", 1, "12.", std::nullopt},
      {"arabicParenR", 0, "12)", std::nullopt},
  };
  for (const Case& c : cases) {
    TextFrameInput input;
    RunStyle s = style();
    s.complex_script = "Noto Sans Hebrew";
    // Text that starts with digits and Latin: the number still leads the
    // line from the right, apart from the text's digits.
    RichParagraph p = para({run("3 abc \u05D0\u05D1", s)});
    if (*c.scheme) {
      Bullet number;
      number.kind = Bullet::Kind::AutoNumber;
      number.scheme = c.scheme;
      number.start_at = 12;
      p.bullet = number;
    } else {
      p.bullet = character_bullet("\u2022");
    }
    p.margin_left = 30;
    p.indent = -30;
    input.paragraphs.push_back(p);
    const std::vector<uint8_t> directions{c.direction};
    auto laid = layout_text_frame(fonts, {0, 0, 400, 100}, input, 1, &directions);
    ASSERT_TRUE(laid) << laid.error().display();
    const scene::GlyphRunItem* bullet = nullptr;
    double text_left = 400, text_right = 0;
    for (const auto& item : laid->items) {
      if (const auto* g = std::get_if<scene::GlyphRunItem>(&item); g && g->text == c.drawn) bullet = g;
      if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) {
        text_left = std::min(text_left, r->x);
        text_right = std::max(text_right, r->x + r->run.piece.width);
      }
    }
    ASSERT_NE(bullet, nullptr) << c.scheme << " " << int(c.direction);
    EXPECT_EQ(bullet->read_as, c.read_as) << c.scheme;
    if (c.direction == 2) {
      EXPECT_GE(bullet->x, text_right) << c.scheme;
    } else {
      EXPECT_LE(bullet->x, text_left) << c.scheme;
    }
    EXPECT_EQ(laid->lines.at(0).text, "3 abc \u05D0\u05D1") << c.scheme;
  }
}

TEST_F(TextPipeline, TabsAndLineText) {
  // Without a default tab size in the style chain the stops fall every
  // inch; the paragraph's own size and explicit stops come first.
  struct Case {
    const char* name;
    double default_tab;
    std::vector<scene::ParagraphTab> tabs;
    double b_x;
  };
  const Case cases[] = {
      {"unset", 0, {}, 10 + 72},
      {"own default size", 50, {}, 10 + 50},
      {"explicit stop", 50, {{120, 0}}, 10 + 120},
  };
  for (const Case& c : cases) {
    TextFrameInput input;
    input.paragraphs.push_back(para({run("a\tb")}));
    input.paragraphs[0].default_tab = c.default_tab;
    input.paragraphs[0].tabs = c.tabs;
    const LaidOutText laid = layout(input, {10, 0, 400, 100});
    std::vector<std::pair<std::string, double>> glyphs;
    for (const auto& item : laid.items) {
      if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) {
        EXPECT_EQ(g->text.find('\t'), std::string::npos) << c.name;
        glyphs.emplace_back(g->text, g->x);
      }
    }
    ASSERT_EQ(glyphs.size(), 2u) << c.name;
    EXPECT_EQ(glyphs[1].first, "b") << c.name;
    EXPECT_NEAR(glyphs[1].second, c.b_x, 1e-9) << c.name;
    ASSERT_EQ(laid.lines.size(), 1u) << c.name;
    EXPECT_EQ(laid.lines[0].text, "ab") << c.name;
  }
}

TEST_F(TextPipeline, BidiPlacement) {
  // Latin then Hebrew: left to right the Latin word comes first; in a
  // right-to-left paragraph the Hebrew word is placed at the left.
  struct Case {
    uint8_t direction;
    bool latin_first;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    TextFrameInput input;
    RunStyle s = style();
    s.complex_script = "Noto Sans Hebrew";
    input.paragraphs.push_back(para({run("abc \u05D0\u05D1\u05D2", s)}));
    const std::vector<uint8_t> directions{c.direction};
    auto laid = layout_text_frame(fonts, {0, 0, 400, 100}, input, 1, &directions);
    ASSERT_TRUE(laid) << laid.error().display();
    double latin_x = -1;
    double hebrew_x = -1;
    std::vector<uint64_t> serials;
    for (const auto& item : laid->items) {
      const auto& r = std::get<scene::ShapedRunItem>(item);
      serials.push_back(r.run.serial);
      if (r.run.piece.text.find("abc") != std::string::npos) latin_x = r.x;
      if (r.run.piece.text.find("\u05D0") != std::string::npos) hebrew_x = r.x;
    }
    ASSERT_GE(latin_x, 0);
    ASSERT_GE(hebrew_x, 0);
    EXPECT_EQ(latin_x < hebrew_x, c.latin_first) << int(c.direction);
    // Run items stay in logical order in the list, whatever their places.
    EXPECT_TRUE(std::ranges::is_sorted(serials)) << int(c.direction);
    EXPECT_EQ(laid->lines.at(0).text, "abc \u05D0\u05D1\u05D2");
  }
}

TEST_F(TextPipeline, ParagraphSpacing) {
  struct Case {
    const char* name;
    SpacingValue before;
    double scale;
    double gap;
  };
  const Case cases[] = {
      // A percentage is one of the text's size, not of its line's height.
      {"percent follows the scaled size", {SpacingValue::Kind::Percent, 0.2}, 0.5, 0.2 * 10},
      {"points ignore the scale", {SpacingValue::Kind::Points, 6}, 0.5, 6},
      {"unset", {}, 1, 0},
  };
  for (const Case& c : cases) {
    TextFrameInput input;
    input.autofit = {AutofitPolicy::Tag::StoredScale, c.scale, std::nullopt};
    input.paragraphs.push_back(para({run("first", style(20))}));
    input.paragraphs.push_back(para({run("second", style(20))}));
    input.paragraphs[1].space_before = c.before;
    input.paragraphs[0].space_before = {SpacingValue::Kind::Points, 50};  // first: ignored
    const LaidOutText laid = layout(input);
    ASSERT_EQ(laid.lines.size(), 2u) << c.name;
    EXPECT_NEAR(laid.lines[0].top, 0, 1e-9) << c.name;
    EXPECT_NEAR(laid.lines[1].top - (laid.lines[0].top + laid.lines[0].height), c.gap, 1e-9)
        << c.name;
    EXPECT_EQ(laid.font_scale, c.scale) << c.name;
  }
}

// A line that holds no text (between two breaks, before a break that opens
// the paragraph, after one that closes it) is as tall as the break that ends
// it, or the last line as the paragraph's end, at its spacing; a break
// without a size of its own gives the paragraph's text size. The lines after
// it move down by that much.
TEST_F(TextPipeline, BlankLinesAreAsTallAsTheirParagraphsText) {
  struct Case {
    const char* name;
    std::vector<StyledRun> runs;
    SpacingValue spacing;
    double scale;
    std::vector<double> heights;
  };
  const SpacingValue unset{};
  const Case cases[] = {
      {"between two breaks", {run("a", style(20)), LineBreakItem{}, LineBreakItem{}, run("b", style(20))},
       unset, 1, {24, 24, 24}},
      {"an empty run opens the paragraph", {run("", style(32)), LineBreakItem{}, run("b", style(32))},
       unset, 1, {38.4, 38.4}},
      {"after a closing break, the paragraph's end", {run("a", style(20)), LineBreakItem{}}, unset, 1,
       {24, 14.4}},
      {"the size of the break that ends it",
       {run("a", style(20)), LineBreakItem{20}, LineBreakItem{60}, run("b", style(20))}, unset, 1, {24, 72, 24}},
      {"an empty run opening the paragraph gives no size",
       {run("", style(60)), LineBreakItem{20}, run("b", style(20))}, unset, 1, {24, 24}},
      {"a line with text keeps its own size", {run("a", style(20)), LineBreakItem{60}, run("b", style(20))},
       unset, 1, {24, 24}},
      {"a sized break at a font scale",
       {run("a", style(20)), LineBreakItem{}, LineBreakItem{40}, run("b", style(20))}, unset, 0.5, {12, 24, 12}},
      {"a blank line inside a run's text", {run("a\n\nb", style(20))}, unset, 1, {24, 24, 24}},
      {"percent spacing", {run("a", style(20)), LineBreakItem{}, LineBreakItem{}, run("b", style(20))},
       {SpacingValue::Kind::Percent, 0.9}, 1, {21.6, 21.6, 21.6}},
      {"font scale", {run("a", style(20)), LineBreakItem{}, LineBreakItem{}, run("b", style(20))},
       unset, 0.5, {12, 12, 12}},
      {"exact spacing", {run("a", style(20)), LineBreakItem{}, LineBreakItem{}, run("b", style(20))},
       {SpacingValue::Kind::Points, 30}, 1, {30, 30, 30}},
  };
  for (const Case& c : cases) {
    TextFrameInput input;
    input.autofit = {AutofitPolicy::Tag::StoredScale, c.scale, std::nullopt};
    input.paragraphs.push_back(para(c.runs));
    input.paragraphs[0].line_spacing = c.spacing;
    const LaidOutText laid = layout(input);
    ASSERT_EQ(laid.lines.size(), c.heights.size()) << c.name;
    double top = 0;
    for (size_t k = 0; k < laid.lines.size(); ++k) {
      EXPECT_NEAR(laid.lines[k].height, c.heights[k], 1e-9) << c.name << ", line " << k;
      EXPECT_NEAR(laid.lines[k].top, top, 1e-9) << c.name << ", line " << k;
      top += c.heights[k];
    }
    EXPECT_NEAR(laid.text_height, top, 1e-9) << c.name;
  }
}

// A tab is a character of its run: the line that holds it is at least as
// tall as that run, whether it holds text besides or nothing else, and the
// right-to-left ordering of a line that ends in one still holds.
TEST_F(TextPipeline, ATabIsAsTallAsItsRun) {
  struct Case {
    const char* name;
    std::vector<StyledRun> runs;
    uint8_t direction;
    std::vector<double> heights;
  };
  const Case cases[] = {
      {"before smaller text", {run("\t", style(60)), run("a", style(20))}, 0, {72}},
      {"inside smaller text", {run("a\tb", style(20)), run("\t", style(60)), run("c", style(20))}, 0, {72}},
      {"alone on a line", {run("a", style(20)), LineBreakItem{}, run("\t", style(60))}, 0, {24, 72}},
      {"smaller than the text", {run("\t", style(10)), run("a", style(20))}, 0, {24}},
      {"ending a right-to-left line", {run("\u05D0\u05D1", style(20)), run("\t", style(60))}, 2, {72}},
  };
  for (const Case& c : cases) {
    TextFrameInput input;
    RichParagraph p = para(c.runs);
    p.direction = c.direction;
    input.paragraphs.push_back(p);
    const LaidOutText laid = layout(input);
    ASSERT_EQ(laid.lines.size(), c.heights.size()) << c.name;
    for (size_t k = 0; k < laid.lines.size(); ++k) {
      EXPECT_NEAR(laid.lines[k].height, c.heights[k], 1e-9) << c.name << ", line " << k;
    }
  }
}

TEST_F(TextPipeline, AlignmentAndAnchors) {
  const std::string words =
      "The quick brown fox jumps over the lazy dog and keeps on running far away";
  struct Case {
    uint8_t alignment;
    uint8_t anchor;
  };
  const FrameRect frame{0, 0, 150, 300};
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}}) {
    TextFrameInput input;
    RichParagraph p = para({run(words)});
    p.alignment = c.alignment;
    input.paragraphs.push_back(p);
    input.vertical_anchor = c.anchor;
    const LaidOutText laid = layout(input, frame);
    ASSERT_GE(laid.lines.size(), 3u);
    const TextLine& first = laid.lines.front();
    const TextLine& last = laid.lines.back();
    const double free = frame.height - laid.text_height;
    const double n = double(laid.lines.size());
    switch (c.anchor) {
      case 0: EXPECT_NEAR(first.top, 0, 1e-9); break;
      case 1: EXPECT_NEAR(first.top, free / 2, 1e-9); break;
      case 2: EXPECT_NEAR(last.top + last.height, frame.height, 1e-9); break;
      case 3: EXPECT_NEAR(last.top + last.height, frame.height, 1e-9); break;
      case 4: EXPECT_NEAR(first.top, 0.5 * free / n, 1e-9); break;
    }
    // Where the first line's ink ends: its trailing space hangs outside.
    double right = first.x;
    for (uint64_t k = laid.line_items[0].first; k < laid.line_items[0].second; ++k) {
      const auto* g = std::get_if<scene::GlyphRunItem>(&laid.items[k]);
      if (g == nullptr || g->text.find_first_not_of(' ') == std::string::npos) continue;
      double end = g->x;
      for (double a : g->advances) end += a;
      right = std::max(right, end);
    }
    switch (c.alignment) {
      case 0: EXPECT_NEAR(first.x, 0, 1e-9); break;
      case 1: EXPECT_NEAR(first.x, frame.width - right, 1e-9); break;
      case 2: EXPECT_NEAR(right, frame.width, 1e-9); break;
      case 3:
        // Wrapped lines fill the width; the paragraph's last line does not.
        EXPECT_NEAR(first.x, 0, 1e-9);
        EXPECT_NEAR(right, frame.width, 1e-9);
        EXPECT_LT(last.width, frame.width - 6);
        break;
      case 4: EXPECT_NEAR(right, frame.width, 1e-9); break;
    }
    // The glyph items moved with their lines.
    const auto& g = std::get<scene::GlyphRunItem>(laid.items[laid.line_items[0].first]);
    EXPECT_NEAR(g.baseline, first.baseline, 1e-9);
  }
}


// Spaces typed at the end of a paragraph or before a line break take part in
// alignment: left to right they trail the text, which moves left by all of
// their width (right-aligned) or half of it (centred); right to left they
// stand before it at the line's left, so left-aligned text moves right by
// all of their width, centred by half. Spaces where a line wrapped hang
// outside it (AlignmentAndAnchors).
TEST_F(TextPipeline, TrailingSpacesBeforeAHardEndTakePartInAlignment) {
  struct Case {
    const char* name;
    std::vector<StyledRun> spaced, plain;
    uint8_t alignment;
    bool right_to_left;
    double shift;  // of the text, in the spaces' width
  };
  const Case cases[] = {
      {"centred, at the paragraph's end", {run("ab   ")}, {run("ab")}, 1, false, -0.5},
      {"right-aligned, at the paragraph's end", {run("ab   ")}, {run("ab")}, 2, false, -1},
      {"centred, before a break", {run("ab   "), LineBreakItem{}, run("c")},
       {run("ab"), LineBreakItem{}, run("c")}, 1, false, -0.5},
      {"left-aligned", {run("ab   ")}, {run("ab")}, 0, false, 0},
      {"right-to-left, left-aligned", {run("ab   ")}, {run("ab")}, 0, true, 1},
      {"right-to-left, centred", {run("ab   ")}, {run("ab")}, 1, true, 0.5},
      {"right-to-left, right-aligned", {run("ab   ")}, {run("ab")}, 2, true, 0},
  };
  const std::vector<uint8_t> right_to_left{2};
  for (const Case& c : cases) {
    double text_x[2] = {-1, -1}, width[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      TextFrameInput input;
      RichParagraph p = para(k == 0 ? c.spaced : c.plain);
      p.alignment = c.alignment;
      input.paragraphs.push_back(p);
      auto laid = layout_text_frame(fonts, {0, 0, 400, 300}, input, 1, c.right_to_left ? &right_to_left : nullptr);
      ASSERT_TRUE(laid) << laid.error().display();
      ASSERT_FALSE(laid->lines.empty()) << c.name;
      width[k] = laid->lines.front().width;
      for (const auto& item : laid->items) {
        if (const auto* g = std::get_if<scene::GlyphRunItem>(&item); g && g->text.starts_with("ab")) text_x[k] = g->x;
        if (const auto* r = std::get_if<scene::ShapedRunItem>(&item); r && r->run.piece.text.starts_with("ab"))
          text_x[k] = r->x;
      }
      ASSERT_GE(text_x[k], 0) << c.name;
    }
    ASSERT_GT(width[0], width[1] + 1) << c.name;
    EXPECT_NEAR(text_x[0] - text_x[1], c.shift * (width[0] - width[1]), 1e-9) << c.name;
  }
}
TEST_F(TextPipeline, ShrinkOnOverflow) {
  struct Case {
    const char* name;
    double height;
    double expected_scale;
  };
  const std::string words(400, 'x');
  const Case cases[] = {
      {"fits at full size", 1000, 1.0},
      {"never fits: the last trial", 1, 0.25},
  };
  for (const Case& c : cases) {
    TextFrameInput input;
    input.autofit.tag = AutofitPolicy::Tag::ShrinkOnOverflow;
    input.paragraphs.push_back(para({run("a few words here")}));
    const LaidOutText laid = layout(input, {0, 0, 300, c.height});
    EXPECT_DOUBLE_EQ(laid.font_scale, c.expected_scale) << c.name;
  }
  // Somewhere between: the first scale whose text fits is taken.
  TextFrameInput input;
  input.autofit.tag = AutofitPolicy::Tag::ShrinkOnOverflow;
  for (int i = 0; i < 10; ++i) input.paragraphs.push_back(para({run("line")}));
  const LaidOutText laid = layout(input, {0, 0, 300, 100});
  EXPECT_LT(laid.font_scale, 1.0);
  EXPECT_GT(laid.font_scale, 0.25);
  EXPECT_LE(laid.text_height, 100 + kFitTolerance);
  const LaidOutText bigger = layout_text_lines({0, 0, 300, 100}, input, [&] {
    std::vector<ParagraphShaping> shaped;
    ShapingContext context;
    context.fonts = &fonts;
    for (size_t i = 0; i < input.paragraphs.size(); ++i) {
      shaped.push_back(*shape_text_runs(input.paragraphs[i], i, context));
    }
    return shaped;
  }(), fonts, laid.font_scale + 0.025, std::nullopt).value();
  EXPECT_GT(bigger.text_height, 100 + kFitTolerance);
}

TEST_F(TextPipeline, TakingTheShapedParagraphsLaysOutWhatCopyingDoes) {
  // The single layout of a body takes the shaped glyphs instead of copying
  // them; every kind of item, both directions and a scale other than 1
  // must come out the same either way.
  RunStyle hebrew = style();
  hebrew.complex_script = "Noto Sans Hebrew";
  RichParagraph bulleted = para({run("first point with a few words")});
  bulleted.bullet = character_bullet("\u2022");
  bulleted.indent = -18;
  bulleted.margin_left = 18;
  RichParagraph justified = para({run("justified text that wraps over more than one line of the frame")});
  justified.alignment = 3;
  RichParagraph spaced = para({run("wide", [] {
    RunStyle s = style();
    s.character_spacing = 2;
    return s;
  }())});
  struct Case {
    const char* name;
    std::vector<RichParagraph> paragraphs;
    uint8_t direction;
    double scale;
  };
  const std::vector<Case> cases = {
      {"plain", {para({run("plain text")})}, 0, 1},
      {"tabs and breaks", {para({run("a\tb"), LineBreakItem{}, run("c")})}, 0, 1},
      {"bullet", {bulleted}, 0, 1},
      {"justified and scaled", {justified, para({run("second")})}, 0, 0.75},
      {"stated direction", {para({run("left to right")})}, 1, 1},
      {"mixed, right to left", {para({run("abc \u05D0\u05D1\u05D2 def", hebrew)})}, 2, 1},
      {"spacing", {spaced}, 1, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFrameInput input;
    input.paragraphs = c.paragraphs;
    std::vector<uint8_t> directions(c.paragraphs.size(), c.direction);
    ShapingContext context;
    context.directions = &directions;
    context.fonts = &fonts;
    std::vector<ParagraphShaping> shaped;
    for (size_t i = 0; i < input.paragraphs.size(); ++i) {
      auto paragraph = shape_text_runs(input.paragraphs[i], i, context);
      ASSERT_TRUE(paragraph) << paragraph.error().display();
      shaped.push_back(std::move(*paragraph));
    }
    const FrameRect frame{5, 7, 160, 200};
    auto copied = layout_text_lines(frame, input, std::as_const(shaped), fonts, c.scale, std::nullopt);
    ASSERT_TRUE(copied) << copied.error().display();
    auto taken = layout_text_lines(frame, input, std::move(shaped), fonts, c.scale, std::nullopt);
    ASSERT_TRUE(taken) << taken.error().display();
    ASSERT_FALSE(copied->items.empty());
    EXPECT_EQ(copied->items, taken->items);
    EXPECT_EQ(copied->line_items, taken->line_items);
    ASSERT_EQ(copied->lines.size(), taken->lines.size());
    for (size_t l = 0; l < copied->lines.size(); ++l) {
      const TextLine& a = copied->lines[l];
      const TextLine& b = taken->lines[l];
      EXPECT_EQ(std::tie(a.text, a.paragraph, a.x, a.top, a.width, a.height, a.baseline, a.max_font_size),
                std::tie(b.text, b.paragraph, b.x, b.top, b.width, b.height, b.baseline, b.max_font_size))
          << "line " << l;
    }
    EXPECT_EQ(copied->diagnostics, taken->diagnostics);
    EXPECT_EQ(std::tie(copied->max_line_width, copied->text_height, copied->font_scale, copied->width_fits),
              std::tie(taken->max_line_width, taken->text_height, taken->font_scale, taken->width_fits));
  }
}

TEST_F(TextPipeline, DecorationsFollowTheBaseline) {
  RunStyle decorated = style(24);
  decorated.underline = true;
  decorated.strike = true;
  decorated.highlight = dml::Rgba{1, 1, 0, 1};
  decorated.hyperlink = "https://example.com/";
  decorated.baseline = 0.3;
  TextFrameInput input;
  input.paragraphs.push_back(para({run("up", decorated)}));
  const LaidOutText laid = layout(input);
  ASSERT_EQ(laid.items.size(), 5u);
  const auto& rect = std::get<scene::RectItem>(laid.items[0]);
  const auto& glyphs = std::get<scene::GlyphRunItem>(laid.items[1]);
  const auto& under = std::get<scene::LineSegmentItem>(laid.items[2]);
  const auto& strike = std::get<scene::LineSegmentItem>(laid.items[3]);
  const auto& link = std::get<scene::LinkAreaItem>(laid.items[4]);
  // Raised by its share of the run's size, drawn at two thirds of it.
  const double drawn = 24.0 * 2 / 3;
  EXPECT_NEAR(laid.lines[0].baseline - glyphs.baseline, 0.3 * 24, 1e-9);
  EXPECT_NEAR(glyphs.size, drawn, 1e-12);
  EXPECT_NEAR(under.thickness, drawn / 18, 1e-12);
  EXPECT_NEAR(strike.thickness, drawn / 24, 1e-12);
  EXPECT_GT(under.y0, glyphs.baseline);
  EXPECT_LT(strike.y0, glyphs.baseline);
  EXPECT_EQ(rect.y, link.y);
  EXPECT_EQ(rect.height, laid.lines[0].height);
  EXPECT_EQ(link.target, "https://example.com/");
}

}  // namespace
}  // namespace quarn::render

namespace quarn::render {
namespace {
// A word wider than its frame is broken to the frame's width, on the plain
// road and on the one that shapes runs for a stated direction, with the
// spaces after it kept.
TEST_F(TextPipeline, AWordWiderThanItsFrameIsBrokenToIt) {
  for (uint8_t direction : {uint8_t(0), uint8_t(1)}) {
    TextFrameInput input;
    RichParagraph p = para({run("Erfolgsworte  ab", style(28))});
    p.direction = direction;
    input.paragraphs.push_back(p);
    const LaidOutText laid = layout(input, FrameRect{0, 0, 100, 300});
    ASSERT_EQ(laid.lines.size(), 2u) << int(direction);
    for (const auto& line : laid.lines) EXPECT_LE(line.width, 100.01) << int(direction);
    EXPECT_GT(laid.lines[1].width, laid.lines[0].width / 2) << int(direction) << ": the rest and the next word";
  }
}

// A grapheme may go on from one run into the next: the second run starts
// with a mark, a joiner, a skin-tone modifier, a variation selector, a
// virama, a vowel sign or a jamo. However narrow the frame, no line ends
// inside a grapheme of the paragraph's text; a grapheme wider than its line
// stands alone on it, its two runs' parts together.
TEST_F(TextPipeline, ALineNeverEndsInsideAGraphemeThatGoesOnIntoTheNextRun) {
  const struct {
    const char* name;
    std::string first, second;
    std::vector<std::string> one_point;  // the lines in a frame 1 pt wide, where given
  } cases[] = {
      {"a combining accent", "Kaffe", "\u0301e", {"K", "a", "ff", "e\u0301", "e"}},
      {"accents on Cyrillic", "зна", "\u0301ние", {}},
      {"a skin-tone modifier", "ab\U0001F44D", "\U0001F3FDcd", {"a", "b", "\U0001F44D\U0001F3FD", "c", "d"}},
      {"an emoji joiner", "ab\U0001F469", "\u200D\U0001F4BBcd", {"a", "b", "\U0001F469\u200D\U0001F4BB", "c", "d"}},
      {"a non-joiner in Persian", "می", "\u200Cخواهم", {}},
      {"a variation selector", "I\u2764", "\uFE0Fyou", {}},
      {"a Devanagari virama", "क", "्षत्रिय", {}},
      {"a Malayalam virama", "ക", "്ഷമിക്കണം", {}},
      {"a Khmer subscript", "ក", "\u17D2រុង", {}},
      {"a Thai vowel sign", "ท", "ั้งหมด", {}},
      {"a Lao vowel sign", "ກ", "ີນ", {}},
      {"Arabic harakat", "كت", "َابٌ", {}},
      {"Hebrew points", "של", "ֹום", {}},
      {"a Hangul vowel jamo", "\u1100", "\u1161\u11A8\u1102\u1161", {"\u1100\u1161\u11A8", "\u1102\u1161"}},
      {"a Hangul final jamo", "\u1112\u1161", "\u11AB\u1100\u1173\u11AF", {}},
  };
  for (const auto& c : cases) {
    const std::string text = c.first + c.second;
    const std::vector<size_t> graphemes = text::grapheme_boundaries(text);
    RunStyle bold = style(28);
    bold.bold = true;
    for (const double width : {1.0, 12.0, 40.0}) {
      const std::string name = std::string(c.name) + " in " + std::to_string(int(width)) + " pt";
      TextFrameInput input;
      input.paragraphs.push_back(para({run(c.first, style(28)), run(c.second, bold)}));
      const LaidOutText laid = layout(input, FrameRect{0, 0, width, 600});
      std::vector<std::string> lines;
      std::string joined;
      for (const TextLine& line : laid.lines) {
        lines.push_back(line.text);
        joined += line.text;
        EXPECT_TRUE(std::ranges::binary_search(graphemes, joined.size()))
            << name << ": a line ends inside a grapheme, after \"" << joined << "\"";
      }
      EXPECT_EQ(joined, text) << name;
      if (width == 1.0 && !c.one_point.empty()) {
        EXPECT_EQ(lines, c.one_point) << name;
      }
    }
  }
}
}  // namespace
}  // namespace quarn::render
