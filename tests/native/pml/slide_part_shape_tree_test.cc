// The parsed shape tree a slide-type model holds beside its bytes: read
// under the model's own bindings, filled once for concurrent readers,
// shared by copies, dropped when the bytes change, freed with the model.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// One tree text whose only child is q:sp: a shape where q is bound to the
// PresentationML namespace, an unknown element (kept, not a shape) where it
// is bound to anything else.
const std::string kTreeText =
    R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
    R"(<p:grpSpPr/><q:sp><q:nvSpPr><q:cNvPr id="7" name="S"/><q:cNvSpPr/><q:nvPr/></q:nvSpPr>)"
    R"(<q:spPr/></q:sp></p:spTree>)";

NamespaceBindings bindings_with_q(std::string_view q) {
  return {{"a", std::string(kA)}, {"p", std::string(testing::kP)}, {"q", std::string(q)}};
}

std::string slide_part_with(std::string_view q, std::string_view tree) {
  return R"(<p:sld xmlns:a=")" + std::string(kA) + R"(" xmlns:p=")" + std::string(testing::kP) +
         R"(" xmlns:q=")" + std::string(q) + R"("><p:cSld>)" + std::string(tree) +
         "</p:cSld></p:sld>";
}

std::string sp_xml(int id) {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>)";
}

std::string tree_of(std::string_view children) {
  return R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>)"
         R"(</p:nvGrpSpPr><p:grpSpPr/>)" +
         std::string(children) + "</p:spTree>";
}

std::string tree_with_sp(int id) { return tree_of(sp_xml(id)); }

std::optional<uint32_t> first_id(const GroupShape& tree) {
  if (tree.children.empty()) return std::nullopt;
  return parse_shape_id_attribute(tree.children[0]);
}

// Equal text under different bindings is read under each model's own: the
// same bytes are a shape in one document and an unknown element in another.
TEST(HeldShapeTree, EqualTextUnderDifferentBindings) {
  struct Case {
    std::string_view q;
    size_t shapes;
  };
  const Case cases[] = {{testing::kP, 1}, {"urn:other", 0}, {testing::kP, 1}};
  std::vector<SlidePart> slides;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.q));
    // Read whole, as a document's slide is, and as a bare source.
    auto slide = parse_slide_part(SharedBytes(slide_part_with(c.q, kTreeText)));
    ASSERT_TRUE(slide) << printed(slide);
    EXPECT_EQ(slide->common.shape_tree.xml(), kTreeText);
    ShapeTreeSource bare(kTreeText, bindings_with_q(c.q));
    for (const ShapeTreeSource* source : {&slide->common.shape_tree, &bare}) {
      auto tree = source->tree();
      ASSERT_TRUE(tree) << printed(tree);
      EXPECT_EQ((*tree)->children.size(), c.shapes);
      EXPECT_EQ((*tree)->preserved.size(), 1 - c.shapes);
    }
    slides.push_back(std::move(*slide));
  }
  // The first and the last agree and were each read on their own.
  EXPECT_NE(slides[0].common.shape_tree.held_tree(), slides[2].common.shape_tree.held_tree());
}

// The reader keeps the tree it read to check the bytes; it is the one a
// fresh read of the same bytes gives.
TEST(HeldShapeTree, ReaderKeepsItsTree) {
  auto slide = parse_slide_part(SharedBytes(slide_part_with(testing::kP, tree_with_sp(5))));
  ASSERT_TRUE(slide) << printed(slide);
  auto held = slide->common.shape_tree.held_tree();
  ASSERT_NE(held, nullptr);
  auto fresh = read_slide_shape_tree(slide->common.shape_tree.xml(),
                                     slide->common.shape_tree.bindings());
  ASSERT_TRUE(fresh) << printed(fresh);
  EXPECT_EQ(*held, *fresh);
  auto tree = slide->common.shape_tree.tree();
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree, held);
}

// Copies share the parsed tree until one of them stores new bytes; storing
// drops the copy's tree only, and the next read parses the new bytes.
TEST(HeldShapeTree, CopiesShareUntilStored) {
  CommonSlideData original;
  original.shape_tree = ShapeTreeSource(tree_with_sp(5), bindings_with_q(testing::kP));
  EXPECT_EQ(original.shape_tree.held_tree(), nullptr);
  auto first = original.shape_tree.tree();
  ASSERT_TRUE(first) << printed(first);

  CommonSlideData copy = original;
  EXPECT_EQ(copy.shape_tree.held_tree(), *first);

  GroupShape edited = **first;
  edited.children.clear();
  ASSERT_TRUE(store_shape_tree(copy, edited));
  EXPECT_EQ(copy.shape_tree.held_tree(), nullptr);
  auto reread = copy.shape_tree.tree();
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_TRUE((*reread)->children.empty());
  // The original keeps its bytes and its tree.
  EXPECT_EQ(original.shape_tree.held_tree(), *first);
  EXPECT_EQ(first_id(**first), 5u);

  // Assigning a source brings its tree along and drops the one held.
  copy.shape_tree = original.shape_tree;
  EXPECT_EQ(copy.shape_tree.held_tree(), *first);
  ShapeTreeSource moved = std::move(copy.shape_tree);
  EXPECT_EQ(moved.held_tree(), *first);
}

// A tree that does not read is reported on every call and never kept.
TEST(HeldShapeTree, UnreadableBytesAreNotKept) {
  ShapeTreeSource source("<p:spTree/>", bindings_with_q(testing::kP));
  for (int i = 0; i < 2; ++i) {
    auto tree = source.tree();
    ASSERT_FALSE(tree);
    EXPECT_EQ(printed(tree), "missing required element: p:nvGrpSpPr");
    EXPECT_EQ(source.held_tree(), nullptr);
  }
}

// Readers on several threads at once, before anyone parsed: one tree.
TEST(HeldShapeTree, ConcurrentReadersGetOneTree) {
  // Large enough that the first parse is still running when others ask.
  std::string children;
  for (int id = 2; id < 2000; ++id) children += sp_xml(id);
  ShapeTreeSource source(tree_of(children), bindings_with_q(testing::kP));
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<const GroupShape>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&source, &seen, t] {
      for (int round = 0; round < 50; ++round) {
        auto tree = source.tree();
        if (!tree) return;
        if (!seen[t]) seen[t] = *tree;
        if (seen[t] != *tree) {
          seen[t].reset();  // a second tree: reported below as a null
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->children.size(), 1998u);
  for (const auto& tree : seen) EXPECT_EQ(tree, seen[0]);
  EXPECT_EQ(source.held_tree(), seen[0]);
}

// The parsed tree lives as long as the model, or a reader still holding it.
TEST(HeldShapeTree, FreedWithTheModel) {
  std::weak_ptr<const GroupShape> weak;
  std::shared_ptr<const GroupShape> borrowed;
  {
    auto slide = std::make_shared<SlidePart>();
    slide->common.shape_tree = ShapeTreeSource(tree_with_sp(5), bindings_with_q(testing::kP));
    auto tree = slide->common.shape_tree.tree();
    ASSERT_TRUE(tree);
    weak = *tree;
    borrowed = *tree;
  }
  EXPECT_FALSE(weak.expired());
  borrowed.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quarn::pml
