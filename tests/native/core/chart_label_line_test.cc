// A chart label is drawn as a text box lays out one line of the same text,
// face and size: the same glyphs of the same faces at the same places,
// marks included, whether it is laid out as that line (its runs in logical
// order) or shaped whole in the one face that draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "chart_draw/text.hh"
#include "render/text_layout.hh"

namespace quarn {
namespace {

struct PlacedGlyph {
  text::FontId font = 0;
  uint16_t glyph = 0;
  double x = 0, y = 0;  // from the line's start and its baseline
};

void add_glyphs(const scene::DisplayItem& item, double start, double baseline, std::vector<PlacedGlyph>& out) {
  if (const auto* glyphs = std::get_if<scene::GlyphRunItem>(&item)) {
    double pen = glyphs->x - start;
    for (size_t i = 0; i < glyphs->glyphs.size(); ++i) {
      out.push_back({glyphs->font, glyphs->glyphs[i], pen, glyphs->baseline - baseline});
      pen += glyphs->advances[i];
    }
  } else if (const auto* shaped = std::get_if<scene::ShapedRunItem>(&item)) {
    const text::ShapedRun& run = shaped->run;
    double pen = shaped->x - start;
    for (size_t i = 0; i < run.piece.glyphs.size(); ++i) {
      out.push_back({run.piece.font, run.piece.glyphs[i], pen + run.x_offsets[i],
                     shaped->baseline - baseline - run.y_offsets[i]});
      pen += run.x_advances[i];
    }
  }
}

std::vector<PlacedGlyph> by_place(std::vector<PlacedGlyph> glyphs) {
  std::ranges::sort(glyphs, {}, [](const PlacedGlyph& g) { return std::tuple(g.x, g.y, g.glyph); });
  return glyphs;
}

class ChartLabelLine : public ::testing::Test {
 protected:
  text::FontDatabase fonts;

  // The line of a text box of the text at 9 points, every script in the
  // face, its direction the text's own.
  std::vector<PlacedGlyph> text_box_line(const std::string& text, const std::string& typeface,
                                         std::string& shown) {
    render::RunStyle style;
    style.size = 9;
    style.latin = style.east_asian = style.complex_script = typeface;
    render::RichParagraph paragraph;
    paragraph.paragraph_style = style;
    paragraph.runs.push_back(render::TextRunItem{style, text});
    render::TextFrameInput input;
    input.paragraphs.push_back(std::move(paragraph));
    const std::vector<uint8_t> automatic{0};
    auto laid = render::layout_text_frame(fonts, {0, 0, 2000, 100}, input, 1, &automatic);
    EXPECT_TRUE(laid) << (laid ? "" : laid.error().display());
    if (!laid || laid->lines.size() != 1) return {};
    shown = laid->lines[0].text;
    std::vector<PlacedGlyph> out;
    for (const scene::DisplayItem& item : laid->items) add_glyphs(item, laid->lines[0].x, laid->lines[0].baseline, out);
    return by_place(std::move(out));
  }
};

TEST_F(ChartLabelLine, IsTheLineATextBoxShows) {
  // How a label is drawn: as the line of a text box, as one shaped run of
  // its face, or as one glyph run.
  enum class Drawn { Line, ShapedWhole, GlyphRun };
  struct Case {
    std::string label;
    std::string shown;  // the text box's text
    std::string typeface = "Carlito";
    Drawn drawn = Drawn::Line;
  };
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD", world = "\u05E2\u05D5\u05DC\u05DD";
  const std::string arabic = "\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A";
  const Case cases[] = {
      {hebrew + " (" + world + ")", hebrew + " (" + world + ")"},  // brackets inside Hebrew
      {"(" + hebrew + ")", "(" + hebrew + ")"},                    // around it
      {hebrew + " 2023", hebrew + " 2023"},                        // digits after it
      {arabic + " (2023)", arabic + " (2023)"},                    // Arabic and a number
      {"\u0645\u0631\u062D\u0628\u0627 ABC \u0628\u0643\u0645", "\u0645\u0631\u062D\u0628\u0627 ABC \u0628\u0643\u0645"},
      {hebrew + " 1.5% \u2713", hebrew + " 1.5% \u2713"},          // a third face
      {"\u2713 \u2713", "\u2713 \u2713"},                          // a face for symbols
      {"\u2713\u2713 ok", "\u2713\u2713 ok"},
      {"a\u202Eb c\u202C d", "a\u202Eb c\u202C d"},                 // an override
      {"Q2\nopen", "Q2 open"},                                     // separators show as spaces
      {"Osaka\r\n40%", "Osaka 40%"},
      {hebrew + "\u2029" + "2023", hebrew + " 2023"},
      {"a\tb\x7F", "a b"},
      // In a face that draws them whole.
      {hebrew + " 2023", hebrew + " 2023", "Liberation Sans"},
      {hebrew + " (" + world + ")", hebrew + " (" + world + ")", "Liberation Sans", Drawn::ShapedWhole},
      {hebrew + " " + world, hebrew + " " + world, "Carlito", Drawn::ShapedWhole},
      {arabic, arabic, "Carlito", Drawn::ShapedWhole},
      // Harakat, niqqud and Thai tone marks where the shaper puts them.
      {"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F", "\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F", "Carlito",
       Drawn::ShapedWhole},
      {"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", "Carlito", Drawn::ShapedWhole},
      {"\u0E17\u0E35\u0E48\u0E19\u0E35\u0E48 \u0E19\u0E49\u0E33", "\u0E17\u0E35\u0E48\u0E19\u0E35\u0E48 \u0E19\u0E49\u0E33", "Carlito",
       Drawn::ShapedWhole},
      // A vowel sign drawn before its consonant.
      {"\u0939\u093F\u0928\u094D\u0926\u0940", "\u0939\u093F\u0928\u094D\u0926\u0940", "Carlito", Drawn::ShapedWhole},
      {"Q2 2023", "Q2 2023", "Carlito", Drawn::GlyphRun},
      {"a b", "a b", "Carlito", Drawn::GlyphRun},
      {"office", "office", "Carlito", Drawn::GlyphRun},  // a ligature
  };
  for (const Case& c : cases) {
    auto label = chart_draw::shape_chart_label(fonts, c.label, 0, 0, chart_draw::LabelFont{c.typeface, 9});
    ASSERT_TRUE(label) << c.label << ": " << chart::to_string(label.error());
    std::vector<scene::DisplayItem> items;
    chart_draw::append_label(items, *label);
    std::vector<PlacedGlyph> drawn;
    std::string logical;
    for (const scene::DisplayItem& item : items) {
      if (const auto* run = std::get_if<scene::ShapedRunItem>(&item)) {
        EXPECT_NE(c.drawn, Drawn::GlyphRun) << c.label;
        logical += run->run.piece.text;
      } else {
        EXPECT_EQ(c.drawn, Drawn::GlyphRun) << c.label;
        logical += std::get<scene::GlyphRunItem>(item).text;
      }
      add_glyphs(item, 0, 0, drawn);
    }
    if (c.drawn != Drawn::Line) {
      EXPECT_EQ(items.size(), 1u) << c.label;
    }
    EXPECT_EQ(logical, c.shown);
    std::string shown;
    const std::vector<PlacedGlyph> box = text_box_line(c.shown, c.typeface, shown);
    EXPECT_EQ(shown, c.shown);
    drawn = by_place(std::move(drawn));
    ASSERT_EQ(drawn.size(), box.size()) << c.label;
    for (size_t i = 0; i < box.size(); ++i) {
      EXPECT_EQ(drawn[i].font, box[i].font) << c.label << " #" << i;
      EXPECT_EQ(drawn[i].glyph, box[i].glyph) << c.label << " #" << i;
      EXPECT_NE(drawn[i].glyph, 0) << c.label << " #" << i;
      EXPECT_NEAR(drawn[i].x, box[i].x, 1e-9) << c.label << " #" << i;
      EXPECT_NEAR(drawn[i].y, box[i].y, 1e-9) << c.label << " #" << i;
    }
  }
}

}  // namespace
}  // namespace quarn
