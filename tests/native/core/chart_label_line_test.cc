// A chart label that is not one glyph run of its face is laid out as a text
// box lays out one line of the same text, face and size: the same glyphs
// of the same faces at the same places, its runs in logical order.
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

  // The line of a text box of the text in Carlito at 9 points, every script
  // in that face, its direction the text's own.
  std::vector<PlacedGlyph> text_box_line(const std::string& text, std::string& shown) {
    render::RunStyle style;
    style.size = 9;
    style.latin = style.east_asian = style.complex_script = "Carlito";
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
  const std::string texts[] = {
      "\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD)",                        // brackets inside Hebrew
      "(\u05E9\u05DC\u05D5\u05DD)",                                                 // around it
      "\u05E9\u05DC\u05D5\u05DD 2023",                                              // digits after it
      "\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A (2023)",                    // Arabic and a number
      "\u0645\u0631\u062D\u0628\u0627 ABC \u0628\u0643\u0645",                      // Latin inside Arabic
      "\u05E2\u05D1\u05E8\u05D9\u05EA 1.5% \u2713",                                 // a third face
      "\u2713 \u2713",                                                              // a face for symbols
      "\u2713\u2713 ok",
      "a\u202Eb c\u202C d",                                                         // an override
  };
  for (const std::string& text : texts) {
    auto label = chart_draw::shape_chart_label(fonts, text, 0, 0, chart_draw::LabelFont{"Carlito", 9});
    ASSERT_TRUE(label) << text << ": " << chart::to_string(label.error());
    std::vector<scene::DisplayItem> items;
    chart_draw::append_label(items, *label);
    std::vector<PlacedGlyph> drawn;
    std::string logical;
    for (const scene::DisplayItem& item : items) {
      const auto* run = std::get_if<scene::ShapedRunItem>(&item);
      ASSERT_NE(run, nullptr) << text;
      logical += run->run.piece.text;
      add_glyphs(item, 0, 0, drawn);
    }
    EXPECT_EQ(logical, text);
    std::string shown;
    const std::vector<PlacedGlyph> box = text_box_line(text, shown);
    EXPECT_EQ(shown, text);
    drawn = by_place(std::move(drawn));
    ASSERT_EQ(drawn.size(), box.size()) << text;
    for (size_t i = 0; i < box.size(); ++i) {
      EXPECT_EQ(drawn[i].font, box[i].font) << text << " #" << i;
      EXPECT_EQ(drawn[i].glyph, box[i].glyph) << text << " #" << i;
      EXPECT_NEAR(drawn[i].x, box[i].x, 1e-9) << text << " #" << i;
      EXPECT_NEAR(drawn[i].y, box[i].y, 1e-9) << text << " #" << i;
      EXPECT_NE(drawn[i].glyph, 0) << text << " #" << i;
    }
  }
}

}  // namespace
}  // namespace quarn
