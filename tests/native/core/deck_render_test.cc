// Every real deck whose slides resolve renders one page per slide, hidden
// slides included, and no glyph run holds a tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "opc/package_reader.hh"
#include "scene/deck_pages.hh"

namespace quarn::core {
namespace {

std::vector<std::filesystem::path> corpus_decks() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    if (entry.path().extension() == ".pptx") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DeckRender, CorpusDecksRenderEverySlide) {
  size_t rendered = 0;
  size_t handout_decks = 0;
  size_t pages = 0;
  for (const auto& path : corpus_decks()) {
    const std::string bytes = read_file(path);
    auto package = opc::read_package_from_bytes(bytes);
    if (!package) continue;  // refused before any page exists
    auto deck = scene::DeckPages::open(*package);
    if (!deck) continue;
    auto document = render_slides_document(*package, {});
    ASSERT_TRUE(document) << path.filename() << ": " << document.error().message();
    ASSERT_EQ(document->pages.size(), deck->slide_count()) << path.filename();
    for (size_t i = 0; i < document->pages.size(); ++i) {
      const scene::RenderedPage& page = *document->pages[i];
      EXPECT_EQ(page.ordinal, i + 1);
      EXPECT_DOUBLE_EQ(page.width, deck->width()) << path.filename();
      scene::walk_display_items(page.items, scene::ItemTransform{},
                                [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
                                  const std::string* text = nullptr;
                                  if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) {
                                    text = &g->text;
                                  } else if (const auto* r =
                                                 std::get_if<scene::ShapedRunItem>(&item)) {
                                    text = &r->run.piece.text;
                                  }
                                  if (text) {
                                    EXPECT_EQ(text->find('\t'), std::string::npos)
                                        << path.filename() << " page " << i + 1;
                                  }
                                });
    }
    ++rendered;
    pages += document->pages.size();

    // Handouts, six per page: ceil(n / 6) pages, each slide as its image,
    // four frame lines and its number.
    auto handouts = export_handout_pages(*package, 4, {});
    if (!handouts) {
      EXPECT_EQ(handouts.error().message(),
                "presentation render failed: handout master surfaces are not drawn yet")
          << path.filename();
      continue;
    }
    const size_t n = deck->slide_count();
    ASSERT_EQ(handouts->pages.size(), (n + 5) / 6) << path.filename();
    for (size_t p = 0; p < handouts->pages.size(); ++p) {
      const size_t on_page = std::min<size_t>(6, n - 6 * p);
      EXPECT_EQ(handouts->pages[p]->items.size(), 6 * on_page) << path.filename() << " " << p;
      const auto& number = std::get<scene::GlyphRunItem>(handouts->pages[p]->items.back());
      EXPECT_EQ(number.text, std::to_string(6 * p + on_page));
      EXPECT_TRUE(std::ranges::any_of(handouts->faces, [&](const text::FaceDescriptor& face) {
        return face.font_id == number.font;
      }));
    }
    ++handout_decks;
  }
  EXPECT_GT(rendered, 50u);
  EXPECT_GT(pages, 400u);
  EXPECT_GT(handout_decks, 30u);
}

}  // namespace
}  // namespace quarn::core
