// Characters drawn as missing glyphs are named per page; Chinese, Japanese
// and Korean text beyond the built-in samples draws no missing glyph, the
// system's faces covering it, on slides, notes pages and handouts alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
#include "core/uncovered_text.hh"
#include "deck_fixture.hh"
#include "text/builtin_data.hh"
#include "text/unicode.hh"

namespace quarn::core {
namespace {

scene::GlyphRunItem glyph_run(std::vector<uint16_t> glyphs, std::string text) {
  scene::GlyphRunItem run;
  run.glyphs = std::move(glyphs);
  run.advances.assign(run.glyphs.size(), 1.0);
  run.text = std::move(text);
  return run;
}

scene::SharedPage page_of(std::vector<scene::DisplayItem> items) {
  auto page = std::make_shared<scene::RenderedPage>();
  page->items = std::move(items);
  return page;
}

TEST(UncoveredText, PagesNameTheCharactersTheyDrawAsMissingGlyphs) {
  scene::RenderDocument document;
  // Font 0 is Carlito, which has no Han character.
  const auto carlito = text::builtin_face_files()[0].bytes();
  document.faces.push_back({"Carlito", {}, text::FontBytes::view_static(carlito), 0, 0});
  // In a group, twice, between a space and a zero-width space (neither
  // shows a glyph of its own).
  scene::GroupItem group;
  group.children.emplace_back(glyph_run({5, 3, 0, 0, 0, 0}, "a \u6587\u200B\u4E2D\u6587"));
  document.pages.push_back(page_of({std::move(group)}));
  // No missing glyph: whatever the text, nothing to name.
  document.pages.push_back(page_of({glyph_run({7}, "\u6587")}));
  // A shaped run of ten: eight by name, the rest counted.
  scene::ShapedRunItem shaped;
  for (char32_t c = 0x4E00; c < 0x4E0A; ++c) text::append_utf8(shaped.run.piece.text, c);
  shaped.run.piece.glyphs.assign(10, 0);
  document.pages.push_back(page_of({std::move(shaped)}));
  document.diagnostics.push_back("earlier");
  scene::RenderDocument stopped = document;
  auto label = [](size_t i) { return "slide " + std::to_string(i + 1); };
  append_uncovered_text_diagnostics(document, {}, label);
  EXPECT_EQ(document.diagnostics,
            (std::vector<std::string>{
                "earlier",
                "slide 1: no font covers U+6587, U+4E2D",
                "slide 3: no font covers U+4E00, U+4E01, U+4E02, U+4E03, U+4E04, U+4E05, U+4E06, "
                "U+4E07 and 2 more",
            }));
  // Characters the font search stopped before are never said to have no
  // face: they get a line of their own.
  text::CharacterSet unsearched;
  for (char32_t c : {0x4E2D, 0x4E09, 0x4E10}) unsearched.insert(c);
  append_uncovered_text_diagnostics(stopped, unsearched, label);
  EXPECT_EQ(stopped.diagnostics,
            (std::vector<std::string>{
                "earlier",
                "slide 1: no font covers U+6587",
                "slide 1: font search stopped at its limit before U+4E2D",
                "slide 3: no font covers U+4E00, U+4E01, U+4E02, U+4E03, U+4E04, U+4E05, U+4E06, "
                "U+4E07 and 1 more",
                "slide 3: font search stopped at its limit before U+4E09",
            }));
}

// The one-slide deck whose body says `body`; its notes page and handout
// show the slide.
opc::OpcPackage deck_saying(const std::string& body) {
  opc::OpcPackage deck = testing::deck_package(1);
  const std::string name = "/ppt/slides/slide1.xml";
  std::string slide(*opc::part_bytes(deck, name));
  slide.replace(slide.find("Text of slide 1"), 15, body);
  opc::set_part_bytes(deck, name, std::move(slide));
  return deck;
}

size_t missing_glyphs(const scene::RenderDocument& document) {
  size_t count = 0;
  for (const auto& page : document.pages) {
    scene::walk_display_items(page->items, {}, [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
      if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) count += std::ranges::count(g->glyphs, 0);
      if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) count += std::ranges::count(r->run.piece.glyphs, 0);
    });
  }
  return count;
}

std::vector<std::string> uncovered_lines(const scene::RenderDocument& document) {
  std::vector<std::string> out;
  for (const std::string& line : document.diagnostics) {
    if (line.find("no font covers") != std::string::npos) out.push_back(line);
  }
  return out;
}

TEST(UncoveredText, CjkTextDrawsNoMissingGlyphOnEveryKindOfPage) {
  // Beyond the built-in faces' few characters: Chinese, Japanese, Korean.
  const opc::OpcPackage covered = deck_saying("\u4E2D\u6587\u7C21\u7E41\u8F49\u63DB \u65E5\u672C\u8A9E\u306E"
                                              "\u30C6\u30AD\u30B9\u30C8 \uD55C\uAD6D\uC5B4");
  // The same with an unassigned code point, which no face has.
  const opc::OpcPackage unassigned = deck_saying("\u4E2D\u6587 \u0378");
  struct Case {
    const char* kind;
    const char* label;
    Result<scene::RenderDocument> (*render)(const opc::OpcPackage&);
  } cases[] = {
      {"slides", "slide 1", [](const opc::OpcPackage& p) { return render_slides_document(p, {}); }},
      {"notes", "notes page 1", [](const opc::OpcPackage& p) { return export_notes_pages(p, {}); }},
      {"handouts", "handout page 1", [](const opc::OpcPackage& p) { return export_handout_pages(p, 4, {}); }},
  };
  for (const Case& c : cases) {
    auto drawn = c.render(covered);
    ASSERT_TRUE(drawn) << c.kind << ": " << drawn.error().message();
    EXPECT_EQ(missing_glyphs(*drawn), 0u) << c.kind;
    EXPECT_EQ(uncovered_lines(*drawn), std::vector<std::string>{}) << c.kind;
    auto lacking = c.render(unassigned);
    ASSERT_TRUE(lacking) << c.kind << ": " << lacking.error().message();
    EXPECT_EQ(missing_glyphs(*lacking), 1u) << c.kind;
    EXPECT_EQ(uncovered_lines(*lacking), std::vector<std::string>{std::string(c.label) + ": no font covers U+0378"})
        << c.kind;
  }
}

}  // namespace
}  // namespace quarn::core
