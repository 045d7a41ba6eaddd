// Every slide of the real decks resolves into a page scene, or fails only
// with a page failure (background or nesting).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "opc/package_reader.hh"
#include "scene/deck_pages.hh"
#include "scene/page_scene.hh"

namespace quarn::scene {
namespace {

std::vector<std::filesystem::path> corpus_decks() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR))
    if (entry.path().extension() == ".pptx") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DeckOutcome {
  std::size_t slides = 0, scenes = 0, nodes = 0, unresolved = 0;
  std::vector<std::string> page_failures, load_failures, diagnostics;
};

DeckOutcome build_deck(const std::filesystem::path& path) {
  DeckOutcome out;
  const std::string bytes = read_file(path);
  auto package = opc::read_package_from_bytes(bytes);
  if (!package) {
    out.load_failures.push_back("package does not read");
    return out;
  }
  auto deck = DeckPages::open(*package);
  if (!deck) {
    out.load_failures.push_back(deck.error().message);
    return out;
  }
  out.slides = deck->slide_count();
  for (std::size_t i = 0; i < deck->slide_count(); ++i) {
    auto page = deck->page(i);
    if (!page) {
      out.load_failures.push_back(page.error().message);
      continue;
    }
    LayoutContext context = deck->context(*page);
    auto scene = build_page_scene(context, deck->width(), deck->height(), {});
    if (!scene) {
      out.page_failures.push_back(page->part_name + ": " + describe_style_error(scene.error()));
      continue;
    }
    ++out.scenes;
    out.nodes += scene->nodes.size();
    out.unresolved += scene->unresolved_count;
    EXPECT_EQ(scene->node_paragraph_flags.size(), scene->nodes.size()) << path << " " << page->part_name;
    for (auto& d : scene->diagnostics) out.diagnostics.push_back(page->part_name + ": " + d);
  }
  return out;
}

TEST(SceneCorpus, EverySlideBuildsOrFailsWithAPageFailure) {
  const auto decks = corpus_decks();
  ASSERT_FALSE(decks.empty());
  std::size_t slides = 0, scenes = 0, nodes = 0;
  for (const auto& path : decks) {
    DeckOutcome outcome = build_deck(path);
    slides += outcome.slides;
    scenes += outcome.scenes;
    nodes += outcome.nodes;
    for (const auto& f : outcome.load_failures) std::cout << path.filename() << " load: " << f << "\n";
    for (const auto& f : outcome.page_failures) {
      std::cout << path.filename() << " page: " << f << "\n";
      // Only the background and the nesting check may fail a page.
      const bool page_failure = f.find("style index") != std::string::npos ||
                                f.find("phClr") != std::string::npos ||
                                f.find("cannot resolve colour") != std::string::npos ||
                                f.find("shape tree to a concrete value") != std::string::npos;
      EXPECT_TRUE(page_failure) << path << ": " << f;
    }
    // This deck's master holds a hidden OLE frame: no slide may draw it.
    if (path.filename() == "bug65228.pptx") {
      EXPECT_GT(outcome.scenes, 0u);
      for (const auto& d : outcome.diagnostics) EXPECT_EQ(d.find("OLE"), std::string::npos) << d;
    }
    if (std::getenv("QUARN_SCENE_CORPUS_VERBOSE"))
      for (const auto& d : outcome.diagnostics) std::cout << path.filename() << " " << d << "\n";
  }
  std::cout << decks.size() << " decks, " << slides << " slides, " << scenes << " scenes, " << nodes << " nodes\n";
  EXPECT_GT(scenes, 0u);
  EXPECT_GT(nodes, scenes);
}

}  // namespace
}  // namespace quarn::scene
