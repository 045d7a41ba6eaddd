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
  }
  EXPECT_GT(rendered, 50u);
  EXPECT_GT(pages, 400u);
}

}  // namespace
}  // namespace quarn::core
