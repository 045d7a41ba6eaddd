// Every slide of the real decks resolves into a page scene, or fails only
// with a page failure (background or nesting).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "opc/package_reader.hh"
#include "scene/scene.hh"
#include "pml/shape_search.hh"
#include "scene/page_scene.hh"
#include "scene/shape_content.hh"

namespace quarn::scene {
namespace {

// Directory iteration has no defined order, so the paths are sorted to keep the printed lines and
// failures in the same order from run to run. Subfolders are not entered, and the extension match
// is case sensitive: a ".PPTX" file is left out.
std::vector<std::filesystem::path> corpus_decks() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR))
    if (entry.path().extension() == ".pptx") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Binary mode keeps the zip bytes unchanged on platforms that translate line ends, and the stream
// buffer iterator skips no whitespace. A file that cannot be opened gives an empty string, not an
// error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DeckOutcome {
  std::size_t slides = 0, scenes = 0, nodes = 0, unresolved = 0;
  std::size_t inherited_positions = 0, media_keys = 0;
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
  // A slide lands in exactly one place: scenes, page_failures, or load_failures when its page does
  // not load. A failed slide does not stop the rest of the deck.
  for (std::size_t i = 0; i < deck->slide_count(); ++i) {
    auto page = deck->page(i);
    if (!page) {
      out.load_failures.push_back(page.error().message);
      continue;
    }
    LayoutContext context = deck->context(*page);
    // Image parts carry the hash of their own bytes as media key.
    for (const auto& [part, key] : page->relationships.media_keys) {
      // at() throws when a media key names a part without an entry in part_names, so the two maps
      // must agree.
      EXPECT_EQ(key, fnv1a64(*opc::part_bytes(*package, page->relationships.part_names.at(part))));
      ++out.media_keys;
    }
    // A slide placeholder without a:xfrm is placed by its layout's, else
    // its master's placeholder transform.
    for (const auto& entry : collect_page_walk(context).shapes) {
      const auto* sp = entry.shape->sp();
      // Only slide placeholders without a transform of their own go on. A shape with its own xfrm
      // has nothing to inherit and would say nothing about the fallback.
      if (entry.level != kOwnerSlide || sp == nullptr || !sp->non_visual.placeholder ||
          sp->shape_properties.xfrm)
        continue;
      auto inherited = pml::find_inherited_placeholders(*entry.shape, context.layout_shapes(),
                                                        context.master_shapes());
      std::optional<dml::Transform2D> expected;
      // The layout comes first and the break lets it win. A layout placeholder without an xfrm
      // falls through to the master; if neither has one, expected stays empty and
      // element_transform must be empty too.
      for (const auto* source : {inherited.layout, inherited.master}) {
        if (source && source->sp() && source->sp()->shape_properties.xfrm) {
          expected = source->sp()->shape_properties.xfrm;
          break;
        }
      }
      EXPECT_EQ(element_transform(context, *entry.shape), expected) << path << " " << page->part_name;
      if (expected) ++out.inherited_positions;
    }
    // Building comes after the placement checks, so positions are checked even on slides whose
    // scene then fails.
    auto scene = build_page_scene(context, deck->width(), deck->height(), {});
    if (!scene) {
      out.page_failures.push_back(page->part_name + ": " + describe_style_error(scene.error()));
      continue;
    }
    ++out.scenes;
    out.nodes += scene->nodes.size();
    out.unresolved += scene->unresolved_count;
    // The flags run parallel to the nodes, one entry per node, so both vectors must have equal
    // length.
    EXPECT_EQ(scene->node_paragraph_flags.size(), scene->nodes.size()) << path << " " << page->part_name;
    for (auto& d : scene->diagnostics) out.diagnostics.push_back(page->part_name + ": " + d);
  }
  return out;
}

TEST(SceneCorpus, EverySlideBuildsOrFailsWithAPageFailure) {
  const auto decks = corpus_decks();
  ASSERT_FALSE(decks.empty());
  std::size_t slides = 0, scenes = 0, nodes = 0, inherited = 0, media = 0;
  for (const auto& path : decks) {
    DeckOutcome outcome = build_deck(path);
    inherited += outcome.inherited_positions;
    media += outcome.media_keys;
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
      // Without at least one built scene the loop over diagnostics could pass with nothing to look
      // at.
      EXPECT_GT(outcome.scenes, 0u);
      for (const auto& d : outcome.diagnostics) EXPECT_EQ(d.find("OLE"), std::string::npos) << d;
    }
    // Only the presence of the variable counts; an empty value also turns the listing on.
    if (std::getenv("QUARN_SCENE_CORPUS_VERBOSE"))
      for (const auto& d : outcome.diagnostics) std::cout << path.filename() << " " << d << "\n";
  }
  std::cout << decks.size() << " decks, " << slides << " slides, " << scenes << " scenes, " << nodes << " nodes\n";
  // These totals keep the per-slide checks from passing on a corpus that never reaches them.
  EXPECT_GT(scenes, 0u);
  EXPECT_GT(inherited, 0u) << "the corpus has slide placeholders placed by their layouts";
  EXPECT_GT(media, 0u);
  EXPECT_GT(nodes, scenes);
}

}  // namespace
}  // namespace quarn::scene
