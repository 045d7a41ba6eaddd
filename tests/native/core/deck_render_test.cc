// Every real deck whose slides resolve renders one page per slide, hidden
// slides included, and no glyph run holds a tab; its handouts and notes
// pages render too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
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

std::string deck_render_read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Notes pages: one per slide, of the notes size, each holding the slide's
// image somewhere in its items.
void check_notes_pages(const opc::OpcPackage& package, const scene::RenderDocument& document, size_t n,
                       const std::filesystem::path& path, std::vector<std::string>& failures) {
  auto notes = export_notes_pages(package, {});
  if (!notes) {
    failures.push_back(path.filename().string() + ": " + notes.error().message());
    return;
  }
  ASSERT_EQ(notes->pages.size(), n) << path.filename();
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(notes->pages[i]->ordinal, i + 1);
    EXPECT_DOUBLE_EQ(notes->pages[i]->width, notes->pages[0]->width);
    // The slide's items are copied in, over a white rectangle.
    auto leaves = [](const scene::RenderedPage& page) {
      size_t count = 0;
      scene::walk_display_items(page.items, scene::ItemTransform{},
                                [&](const scene::DisplayItem&, const scene::ItemTransform&) { ++count; });
      return count;
    };
    EXPECT_GT(leaves(*notes->pages[i]), leaves(*document.pages[i]))
        << path.filename() << " notes page " << i + 1;
  }
}

// Slides always; then the handouts or the notes pages (two tests, so the
// corpus runs in parallel halves).
void check_corpus(bool notes_pages) {
  size_t rendered = 0;
  size_t handout_decks = 0;
  size_t notes_decks = 0;
  std::vector<std::string> notes_failures;
  size_t pages = 0;
  for (const auto& path : corpus_decks()) {
    const std::string bytes = deck_render_read_file(path);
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

    const size_t n = deck->slide_count();
    if (notes_pages) {
      check_notes_pages(*package, *document, n, path, notes_failures);
      ++notes_decks;
      continue;
    }
    // Handouts, six per page: ceil(n / 6) pages, each ending with every
    // slide's image, four frame lines and number, drawn over whatever the
    // deck's handout master shows.
    auto handouts = export_handout_pages(*package, 4, {});
    ASSERT_TRUE(handouts) << path.filename() << ": " << handouts.error().message();
    ASSERT_EQ(handouts->pages.size(), (n + 5) / 6) << path.filename();
    for (size_t p = 0; p < handouts->pages.size(); ++p) {
      const size_t on_page = std::min<size_t>(6, n - 6 * p);
      const auto& items = handouts->pages[p]->items;
      ASSERT_GE(items.size(), 6 * on_page) << path.filename() << " " << p;
      const size_t first = items.size() - 6 * on_page;
      for (size_t j = 0; j < on_page; ++j) {
        EXPECT_TRUE(std::holds_alternative<scene::GroupItem>(items[first + 6 * j]));
        const auto& number = std::get<scene::GlyphRunItem>(items[first + 6 * j + 5]);
        EXPECT_EQ(number.text, std::to_string(6 * p + j + 1));
        EXPECT_TRUE(std::ranges::any_of(handouts->faces, [&](const text::FaceDescriptor& face) {
          return face.font_id == number.font;
        }));
      }
    }
    ++handout_decks;

  }
  for (const auto& failure : notes_failures) ADD_FAILURE() << failure;
  EXPECT_GT(notes_pages ? notes_decks : handout_decks, 50u);
  EXPECT_GT(rendered, 50u);
  EXPECT_GT(pages, 400u);
}

TEST(DeckRender, CorpusDecksRenderEverySlideAndHandouts) { check_corpus(false); }
TEST(DeckRender, CorpusDecksRenderNotesPages) { check_corpus(true); }

}  // namespace
}  // namespace quarn::core
