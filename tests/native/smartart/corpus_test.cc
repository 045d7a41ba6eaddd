// Real decks: every SmartArt frame of the seven decks that hold them loads
// its four parts, and every picture of stress022's slides, layouts and
// masters is probed once per distinct image with one cache.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "opc/package_reader.hh"
#include "opc/relationships.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/shape_id.hh"
#include "smartart/frame_render.hh"
#include "smartart/render_resources.hh"

namespace quarn::smartart {
namespace {

// Both frame tests walk this list and sum their totals across it, so adding or dropping a deck
// changes the expected 42 in each.
const char* const kCorpusDecks[] = {"SmartArt.pptx",   "smartart-simple.pptx", "stress021.pptx",
                              "stress022.pptx",  "60810.pptx",           "customGeo.pptx",
                              "ae.ac.uaeu.faculty_nafaachbili_GeomLec1.pptx"};

// The shape tree of a slide, layout or master part, by its name.
std::shared_ptr<const pml::GroupShape> shapes_of(const opc::SharedBytes& buffer, std::string_view name) {
  // The parser is chosen by a substring of the part name, and a name with neither substring is
  // parsed as a slide. Layouts and slides both come back as a SlidePart, while masters have a type
  // of their own.
  const bool master = name.find("slideMaster") != std::string_view::npos;
  const bool layout = name.find("slideLayout") != std::string_view::npos;
  const pml::SharedBytes part(buffer, 0, buffer->size());
  const pml::CommonSlideData* common = nullptr;
  // Both optionals sit at function scope because common points into whichever one is filled;
  // declared inside its branch, the part would be gone before the shape tree is built.
  std::optional<pml::SlidePart> slide;
  std::optional<pml::MasterPart> m;
  if (master) {
    auto r = pml::parse_master_part(part);
    EXPECT_TRUE(r);
    // An EXPECT does not leave the function, and an ASSERT cannot be used where a value is
    // returned, so failure is passed on as null. Each caller asserts on the tree before using it.
    if (!r) return nullptr;
    m = std::move(*r);
    common = &m->common;
  } else {
    auto r = layout ? pml::parse_layout_part(part) : pml::parse_slide_part(part);
    EXPECT_TRUE(r);
    if (!r) return nullptr;
    slide = std::move(*r);
    common = &slide->common;
  }
  auto tree = pml::shared_shape_tree(*common);
  EXPECT_TRUE(tree);
  return tree ? *tree : nullptr;
}

TEST(SmartArtCorpus, EveryFrameLoadsFourModels) {
  // One deck stands for the whole corpus: without it the test is skipped, but once it exists a
  // missing sibling deck fails the package assertion below.
  if (!std::filesystem::exists(std::filesystem::path(QUARN_CORPUS_DIR) / "SmartArt.pptx"))
    GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  // regex_match must cover the whole name, so /ppt/slides/slide12.xml passes, while a
  // relationships part such as /ppt/slides/_rels/slide12.xml.rels does not.
  static const std::regex kSlide("/ppt/slides/slide[0-9]+\\.xml");
  int frames = 0;
  for (const char* deck : kCorpusDecks) {
    SCOPED_TRACE(deck);
    auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
    ASSERT_TRUE(package);
    for (const auto& [name, buffer] : package->parts) {
      if (!std::regex_match(name, kSlide)) continue;
      SCOPED_TRACE(name);
      auto tree = shapes_of(buffer, name);
      ASSERT_TRUE(tree);
      // The result holds pointers to frames, so the tree has to outlive the loop that reads
      // through them.
      const auto found = collect_diagram_frames(tree->children);
      frames += int(found.size());
      const SmartArtMap map = load_smartart_parts(*package, name, tree->children);
      for (const auto* frame : found) {
        // The loader files the four parts under the frame's dm value, so the lookup needs an entry
        // for every frame found, even one whose parts failed to load.
        const auto& parts = map.at((*frame->graphic.data.payload.diagram)->dm);
        // The streamed error is evaluated only when the expectation fails, which is the only time
        // the result holds one.
        EXPECT_TRUE(parts.data) << parts.data.error();
        EXPECT_TRUE(parts.layout) << parts.layout.error();
        EXPECT_TRUE(parts.quick_style) << parts.quick_style.error();
        EXPECT_TRUE(parts.colors) << parts.colors.error();
        // The EXPECT lines above let the test run on after a failure, so the data and layout
        // results are tested again before they are dereferenced.
        if (parts.data) {
          EXPECT_EQ(parts.rel_ids.drawing, parts.data->drawing_relationship_id);
        }
        if (parts.layout) {
          EXPECT_TRUE(parts.layout->render_projection.root);
        }
      }
    }
  }
  // The exact total guards the loops themselves: if the name pattern or the frame search missed
  // something, the checks inside would not run and could not fail.
  EXPECT_EQ(frames, 42);
}

// No corpus diagram is drawn natively: each frame is drawn from the drawing
// its file stores, with one line that says why the engine did not draw it.
TEST(SmartArtCorpus, EveryFrameDrawsItsStoredDrawing) {
  if (!std::filesystem::exists(std::filesystem::path(QUARN_CORPUS_DIR) / "SmartArt.pptx"))
    GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  static const std::regex kSlide("/ppt/slides/slide[0-9]+\\.xml");
  // The layout name may be empty between its backticks, but the reason after the second colon
  // needs at least one character.
  static const std::regex kLine("unsupported SmartArt rendered as stored drawing: layout `[^`]*`: .+");
  std::map<std::string, std::vector<std::string>> lines;  // "deck part" -> lines
  int frames = 0, groups = 0;
  size_t clips = 0;
  for (const char* deck : kCorpusDecks) {
    auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
    ASSERT_TRUE(package);
    for (const auto& [name, buffer] : package->parts) {
      if (!std::regex_match(name, kSlide)) continue;
      auto shared = shapes_of(buffer, name);
      ASSERT_TRUE(shared);
      // The shared tree is const and rendering replaces frames in place, so the test works on its
      // own copy.
      pml::GroupShape tree = *shared;
      // Only the count is kept, because pointers to the frames would not survive their replacement
      // by groups.
      const size_t found = collect_diagram_frames(tree.children).size();
      if (found == 0) continue;
      frames += int(found);
      const SmartArtMap map = load_smartart_parts(*package, name, tree.children);
      // The ids come from the whole slide tree, not just from its frames, so that shapes made for
      // the diagrams do not reuse the id of a neighbour.
      pml::UsedShapeIds allocator = pml::collect_used_shape_ids(tree);
      SmartArtRenderOutcome outcome;
      render_smartart_frame(tree.children, map, allocator, outcome);
      // One diagnostic per frame: a slide with two diagrams must give two lines, even if both have
      // the same cause.
      EXPECT_EQ(outcome.diagnostics.size(), found) << deck << " " << name;
      for (const auto& line : outcome.diagnostics) EXPECT_TRUE(std::regex_match(line, kLine)) << line;
      // No frame is left: each became a group with clipped children.
      EXPECT_TRUE(collect_diagram_frames(tree.children).empty()) << deck << " " << name;
      groups += int(found);
      clips += outcome.clips.size();
      lines[std::string(deck) + " " + name] = outcome.diagnostics;
    }
  }
  EXPECT_EQ(frames, 42);
  EXPECT_EQ(groups, 42);
  EXPECT_GT(clips, 42u);
  // Indexing the map with an unknown key inserts an empty vector, so the size is asserted first; a
  // slide that was never reached then fails here instead of at element 0.
  ASSERT_EQ(lines["SmartArt.pptx /ppt/slides/slide1.xml"].size(), 1u);
  EXPECT_EQ(lines["SmartArt.pptx /ppt/slides/slide1.xml"][0],
            "unsupported SmartArt rendered as stored drawing: layout "
            "`urn:microsoft.com/office/officeart/2005/8/layout/default`: SmartArt presentation node "
            "`{322232EF-609C-41C9-9A04-F309377185A9}` has non-data owner `{A7EA3B7F-5B3F-4C63-9F69-E81A4AD882F8}`");
  // A stored drawing without a shape leaves the place blank, and says so.
  const std::string empty_drawing = "; the stored drawing holds no shape";
  EXPECT_FALSE(lines["SmartArt.pptx /ppt/slides/slide1.xml"][0].ends_with(empty_drawing));
  ASSERT_EQ(lines["stress022.pptx /ppt/slides/slide5.xml"].size(), 1u);
  EXPECT_TRUE(lines["stress022.pptx /ppt/slides/slide5.xml"][0].ends_with(empty_drawing));
  // The topology is checked before the layout: a frame whose points the
  // topology refuses says so, whatever its layout.
  const auto& stress = lines["stress022.pptx /ppt/slides/slide14.xml"];
  // Only the first diagnostic of this slide is compared, so the list just has to be non-empty.
  ASSERT_FALSE(stress.empty());
  EXPECT_NE(stress[0].find("layout/list1`: ambiguous SmartArt presentation ownership for "
                           "`{875ED9A9-AF9F-42D9-81CF-FC366C8E69AF}`"),
            std::string::npos)
      << stress[0];
}

TEST(SmartArtCorpus, OneProbePerDistinctPicture) {
  const auto path = std::filesystem::path(QUARN_CORPUS_DIR) / "stress022.pptx";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  auto package = opc::read_package_from_path(path);
  ASSERT_TRUE(package);
  static const std::regex kPage("/ppt/(slides/slide|slideLayouts/slideLayout|slideMasters/slideMaster)[0-9]+\\.xml");
  // A multiset keeps repeats. If keys 7, 7 and 9 were probed it would hold three entries while the
  // set built from it below holds two, and the comparison would fail.
  std::multiset<uint64_t> probed;
  const PictureProbe probe = [&](const PictureProbeInput& in) {
    probed.insert(in.key);
    return true;
  };
  // The cache lives outside the loop over parts. Created anew for each part, it would let a
  // picture used by two slides be probed twice.
  RenderImageCache cache;
  size_t keys = 0;
  for (const auto& [name, buffer] : package->parts) {
    if (!std::regex_match(name, kPage)) continue;
    auto tree = shapes_of(buffer, name);
    ASSERT_TRUE(tree);
    auto res = load_part_resources(*package, name, tree->children, cache, probe);
    // Keys are added up part by part, so an image used on three slides counts three times here but
    // should be probed once.
    keys += res.image_keys.size();
  }
  // Pictures are shared between parts: more references than probes.
  EXPECT_GT(keys, probed.size());
  // Equal sizes mean that no key was probed twice; the next check ties the number of cache entries
  // to the number of probes.
  EXPECT_EQ(std::set<uint64_t>(probed.begin(), probed.end()).size(), probed.size());
  EXPECT_EQ(cache.size(), probed.size());
}

TEST(SmartArtCorpus, EveryChartOfASlideLoads) {
  const char* const decks[] = {"aascu.org_hbcu_leadershipsummit_cooper_.pptx",
                               "chart-picture-bg.pptx",
                               "chart-texture-bg.pptx",
                               "example-bar-chart-template.pptx",
                               "example-pie-chart-template.pptx",
                               "radar-chart.pptx",
                               "scatter-chart.pptx",
                               "stress021.pptx"};
  if (!std::filesystem::exists(std::filesystem::path(QUARN_CORPUS_DIR) / decks[0]))
    GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  static const std::regex kSlide("/ppt/slides/slide[0-9]+\\.xml");
  const PictureProbe probe = [](const PictureProbeInput&) { return true; };
  size_t loaded = 0;
  for (const char* deck : decks) {
    SCOPED_TRACE(deck);
    auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
    ASSERT_TRUE(package);
    // Unlike the picture test, each deck gets its own cache, so nothing carries over from one
    // package to the next.
    RenderImageCache cache;
    for (const auto& [name, buffer] : package->parts) {
      if (!std::regex_match(name, kSlide)) continue;
      SCOPED_TRACE(name);
      // The pointer may be null for a slide without relationships; the expected set then stays
      // empty and no chart entry may appear.
      const auto* rels = opc::part_relationships(*package, name);
      std::set<std::string> chart_ids;
      if (rels) {
        // Matching the end of the type accepts any namespace prefix before it, and leaves out
        // longer types such as one ending in chartUserShapes.
        for (const auto& rel : rels->relationships)
          if (rel.rel_type.ends_with("/relationships/chart")) chart_ids.insert(rel.id);
      }
      // The shape list is passed empty, so the charts have to be found through the part's
      // relationships and not through graphic frames.
      const auto res = load_part_resources(*package, name, {}, cache, probe);
      std::set<std::string> entry_ids;
      for (const auto& [id, entry] : res.charts) {
        entry_ids.insert(id);
        // The pointer is null unless the entry failed, so an entry that is neither loaded nor
        // failed is reported as not loaded.
        const auto* failed = std::get_if<ChartEntry::Failed>(&entry.value);
        EXPECT_TRUE(std::holds_alternative<ChartEntry::Loaded>(entry.value))
            << id << ": " << (failed ? failed->message : "not loaded");
        loaded += std::holds_alternative<ChartEntry::Loaded>(entry.value);
      }
      // Comparing whole sets catches a chart relationship without an entry as well as an entry
      // without a relationship.
      EXPECT_EQ(entry_ids, chart_ids);
    }
  }
  // The bound applies to the sum over all decks: eight decks, so at least eight loaded charts.
  EXPECT_GE(loaded, std::size(decks));
}

}  // namespace
}  // namespace quarn::smartart
