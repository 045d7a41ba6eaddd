// Real decks: every slide paragraph of the corpus is set, shaped, broken
// into lines and put in visual order without error, and every shaped run
// on a line passes the glyph-run check the back-ends apply.
#include <gtest/gtest.h>

#include "deck_paragraphs.hh"

namespace quarn::text {
namespace {

TEST(Corpus, EverySlideParagraphLaysOut) {
  auto decks = deck::corpus_decks(QUARN_CORPUS_DIR);
  ASSERT_FALSE(decks.empty());
  size_t paragraphs = 0;
  size_t unreadable = 0;
  for (const auto& path : decks) {
    auto slides = deck::read_slides(path);
    // A few corpus files are not packages this reader accepts (the package
    // layer's own tests cover them); their slides have no paragraphs here.
    if (!slides) {
      ++unreadable;
      continue;
    }
    FontDatabase db;
    for (const deck::Slide& slide : *slides) {
      for (const deck::Paragraph& paragraph : slide.paragraphs) {
        auto laid = deck::lay_out_paragraph(db, paragraph);
        ASSERT_TRUE(laid) << path.filename() << " " << slide.part << ": " << laid.error().display();
        ASSERT_FALSE(laid->lines.empty());
        for (const LaidOutLine& line : laid->lines) {
          for (const LineItem& item : line.items) {
            auto* run = std::get_if<ShapedRun>(&item);
            if (run == nullptr) continue;
            GlyphRunView view{run->piece.glyphs, run->x_advances, run->y_advances, run->x_offsets,
                              run->y_offsets, run->clusters, run->piece.text, run->level};
            ASSERT_TRUE(validate_glyph_run(view)) << path.filename() << " " << run->piece.text;
          }
        }
        ++paragraphs;
      }
    }
  }
  EXPECT_GT(paragraphs, 100u);
  EXPECT_LT(unreadable * 10, decks.size());
}

}  // namespace
}  // namespace quarn::text
