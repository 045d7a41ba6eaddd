/*
 * Follows the chain from a slide to its layout and from a layout to its master, then looks up
 * shapes and placeholders in a master's shape tree. Slides, layouts and masters are addressed by
 * zero-based index, while relationships name them by part path. A slide without an answer gives
 * nullopt, but a layout without one gives an error with a message.
 */
#include "core/part_owners.hh"

#include <gtest/gtest.h>

#include "core/open.hh"
#include "core/package_relations.hh"
#include "deck_fixture.hh"
#include "pml/shape_id.hh"
#include "pml/slide_part_shape_tree.hh"

namespace quarn::core {
namespace {

TEST(PartOwners, SlideLayoutAndMaster) {
  opc::OpcPackage package = testing::deck_package(2);
  // Letter case differs from the layout's part name: still found.
  opc::part_relationships_mut(package, "/ppt/slides/slide2.xml")->relationships.edit(0).target =
      "../SLIDELAYOUTS/slideLayout3.xml";
  auto p = inventory_opened_package(std::move(package));
  ASSERT_TRUE(p) << p.error().message();
  // Slide 1 was pointed at slideLayout3.xml above, hence layout index 2. Index 2 is past the two
  // slides.
  EXPECT_EQ(slide_layout_index(*p, 0), 1u);
  EXPECT_EQ(slide_layout_index(*p, 1), 2u);
  EXPECT_EQ(slide_layout_index(*p, 2), std::nullopt);
  auto master = layout_and_master(*p, 10);
  ASSERT_TRUE(master);
  EXPECT_EQ(*master, 0u);
  auto out = layout_and_master(*p, 11);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "layout master failed: layout index is out of range");

  // The relationships go after the inventory was taken, and the lookup still notices, so it reads
  // them from the package when called.
  opc::part_relationships_mut(p->package, "/ppt/slideLayouts/slideLayout4.xml")->relationships.clear();
  auto none = layout_master_of(*p, 3);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "malformed PresentationML part /ppt/slideLayouts/slideLayout4.xml: layout has no slide "
            "master relationship");
}

TEST(PartOwners, PlaceholderMatchingOnTheTemplateMaster) {
  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  auto tree = pml::read_shape_tree(std::get<0>(p->masters[0].master).get().common);
  ASSERT_TRUE(tree);
  // No match becomes nullopt, which lets the table state it as an expected value.
  auto id_of = [](const pml::ShapeElement* e) { return e ? pml::parse_shape_id_attribute(*e) : std::nullopt; };
  using K = pml::PlaceholderKind;
  // Each row holds the kind sought, the index sought and the id of the shape expected.
  const std::tuple<K, std::optional<uint32_t>, std::optional<uint32_t>> cases[] = {
      {K::CenteredTitle, std::nullopt, 2},  // title and ctrTitle match
      {K::Object, std::nullopt, 3},         // body, subTitle and obj match
      {K::SlideNumber, 2, 6},               // footer kinds by type only
      {K::Picture, 1, 3},                   // both indices present: by index
      {K::Chart, std::nullopt, std::nullopt},
  };
  for (const auto& [kind, idx, expected] : cases) {
    pml::PlaceholderKey key{pml::PlaceholderType{kind, {}}, idx};
    EXPECT_EQ(id_of(find_matching_placeholder(tree->children, key)), expected);
  }
  EXPECT_EQ(count_shape_id_in_tree(tree->children, 4), 1u);
  EXPECT_EQ(count_shape_id_in_tree(tree->children, 40), 0u);
  EXPECT_EQ(find_shape_by_id(tree->children[0], 2), nullptr);  // a shape, not a picture
}

}  // namespace
}  // namespace quarn::core
