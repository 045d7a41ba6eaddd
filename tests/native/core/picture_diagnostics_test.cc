#include "core/picture_diagnostics.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../pdf/pdf_fixture.hh"
#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
#include "core/pdf_export.hh"
#include "core/raster_output.hh"
#include "deck_fixture.hh"

namespace quarn::core {
namespace {

// Two structure slides: the first's picture has sound chunks over image
// data that does not inflate (only a decode finds it), the second's bytes
// (`second`) are no picture at all (the render foresees it).
opc::OpcPackage deck_with_lost_pictures(const std::string& second) {
  opc::OpcPackage deck = testing::structure_deck_package(2);
  opc::set_part_bytes(deck, "/ppt/media/image1.png", pdf::testing::sound_png(2, 2, "x\x9c not deflated data"));
  opc::set_part_bytes(deck, "/ppt/media/image2.png", second);
  return deck;
}

size_t lines_equal_to(const std::vector<std::string>& lines, const std::string& line) {
  return size_t(std::count(lines.begin(), lines.end(), line));
}

// Every output names each picture its pages leave out once per page: the
// ones the bytes foretell from the render, the others from what the
// back-end met while it drew, neither twice. A picture whose part is empty
// is named as one of a single byte is.
class PictureDiagnostics : public ::testing::TestWithParam<std::string> {};

TEST_P(PictureDiagnostics, EveryOutputNamesWhatItsBackEndLeftOut) {
  const opc::OpcPackage deck = deck_with_lost_pictures(GetParam());
  const std::string damaged = "is left out: its PNG image data is damaged or cut short";
  const std::string foreseen = "is left out: its bytes are in no picture format";
  auto lines_of = [&](const std::string& page, int n, const std::string& reason) {
    return page + " " + std::to_string(n) + ": picture /ppt/media/image" + std::to_string(n) + ".png " + reason;
  };
  struct Output {
    const char* what;
    const char* page;
    std::vector<std::string> diagnostics;
  };
  std::vector<Output> outputs;
  auto slides = export_slides_pdf(deck, {}, pdf::PdfConformance::Plain);
  ASSERT_TRUE(slides) << slides.error().message();
  outputs.push_back({"slides PDF", "slide", slides->diagnostics});
  auto notes = export_notes_pages_pdf(deck, {});
  ASSERT_TRUE(notes) << notes.error().message();
  outputs.push_back({"notes PDF", "notes page", notes->diagnostics});
  auto handouts = export_handout_pdf(deck, 0, {});  // one slide a page
  ASSERT_TRUE(handouts) << handouts.error().message();
  outputs.push_back({"handout PDF", "handout page", handouts->diagnostics});
  for (const char* kind : {"slide", "notes page", "handout page"}) {
    const std::string page = kind;
    auto document = page == "slide"        ? render_slides_document(deck, {})
                    : page == "notes page" ? export_notes_pages(deck, {})
                                           : export_handout_pages(deck, 0, {});
    ASSERT_TRUE(document) << document.error().message();
    scene::PageNotes drawn;
    ASSERT_TRUE(rasterize_export_pages(*document, 36, &drawn));
    append_page_notes(deck, drawn, *document);
    outputs.push_back({"pages", kind, document->diagnostics});
  }
  for (const Output& output : outputs) {
    SCOPED_TRACE(std::string(output.what) + " of " + output.page + "s");
    EXPECT_EQ(lines_equal_to(output.diagnostics, lines_of(output.page, 1, damaged)), 1u);
    EXPECT_EQ(lines_equal_to(output.diagnostics, lines_of(output.page, 2, foreseen)), 1u);
    EXPECT_EQ(std::count_if(output.diagnostics.begin(), output.diagnostics.end(),
                            [](const std::string& line) { return line.find(" is left out: ") != std::string::npos; }),
              2);
  }
}

INSTANTIATE_TEST_SUITE_P(SecondPicture, PictureDiagnostics,
                         ::testing::Values(std::string("no picture here"), std::string(), std::string("x")),
                         [](const ::testing::TestParamInfo<std::string>& second) {
                           return second.param.empty() ? std::string("Empty")
                                  : second.param.size() == 1 ? std::string("OneByte")
                                                             : std::string("Text");
                         });

// A page whose glyphs the font program had no ids left to copy says so,
// by the page's name, once per face.
TEST(PageNotes, APageWhoseGlyphsFoundNoIdsForCopiesSaysSo) {
  const opc::OpcPackage deck = testing::structure_deck_package(2);
  scene::RenderDocument document;
  document.page_names = {"notes page 1", "notes page 2"};
  const std::string family = "Arial";
  const scene::PageNotes notes = {{scene::PageNoteKind::kGlyphIdsTaken, 0, family, {}, 1},
                                  {scene::PageNoteKind::kGlyphIdsTaken, 1, family, {}, 70}};
  append_page_notes(deck, notes, document);
  EXPECT_EQ(document.diagnostics,
            (std::vector<std::string>{
                "notes page 1: font 'Arial' has no glyph ids left for copies: 1 glyph reads as the text it draws "
                "elsewhere",
                "notes page 2: font 'Arial' has no glyph ids left for copies: 70 glyphs read as the text they draw "
                "elsewhere"}));
}

}  // namespace
}  // namespace quarn::core
