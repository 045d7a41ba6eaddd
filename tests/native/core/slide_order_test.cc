// Z-order moves keep the bytes between shapes; slide moves carry their id
// records; a move then a commit reads back in the new order.
#include "core/slide_order.hh"

#include <gtest/gtest.h>

#include "core/build.hh"
#include "core/shape_path.hh"
#include "pml/shape_id.hh"
#include "pml/slide_part_shape_tree.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Checks that moving a shape or a slide gives the expected order and leaves what surrounds it in
// place. Shape order is read back from the tree as a list of ids, where an id that does not parse
// counts as 0, and the raw XML is compared as well. Slide moves are looked at twice, in the edited
// model and again after a commit.
std::vector<uint32_t> top_ids(const Presentation& p, PartOwnerKind owner) {
  std::vector<uint32_t> ids;
  auto tree = read_owner_shape_tree(p, owner);
  EXPECT_TRUE(tree);
  if (tree) {
    for (const auto& e : (*tree)->children) ids.push_back(pml::parse_shape_id_attribute(e).value_or(0));
  }
  return ids;
}

// Shapes 10 to 13 with one XML comment between 11 and 12, so bytes that belong to no shape can be
// followed through a move.
Presentation four_shape_deck() {
  opc::OpcPackage package = deck_package(1);
  std::string shapes;
  for (int id = 10; id < 14; ++id) {
    shapes += ph_sp(id, "type=\"body\" idx=\"" + std::to_string(id) + "\"");
    if (id == 11) shapes += "<!--after eleven-->";
  }
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml",
                      "<p:sld " + std::string(kNs) + "><p:cSld>" + tree_xml(shapes) +
                          "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
  return open_deck(std::move(package));
}

TEST(MoveShape, OrdersAndKeepsBytesBetweenShapes) {
  // The target is the final position, counted with the shape taken out: moving 0 to 2 leaves 11,
  // 12, 13 and puts 10 at index 2, giving 11, 12, 10, 13.
  struct Case {
    uint64_t from, to;
    std::vector<uint32_t> order;
  } cases[] = {
      {0, 2, {11, 12, 10, 13}},
      {3, 0, {13, 10, 11, 12}},
      {1, 1, {10, 11, 12, 13}},
      {1, 3, {10, 12, 13, 11}},
  };
  for (const Case& c : cases) {
    Presentation p = four_shape_deck();
    const PartOwnerKind slide{PartOwnerType::kSlide, 0};
    const std::string before(p.slides[0].slide.get().common.shape_tree.xml());
    auto moved = move_shape_in_tree(p, slide, c.from, c.to);
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(top_ids(p, slide), c.order) << c.from << "->" << c.to;
    const std::string after(p.slides[0].slide.get().common.shape_tree.xml());
    // Moving a shape onto itself must not change a byte.
    if (c.from == c.to) {
      EXPECT_EQ(after, before);
      continue;
    }
    // The comment stays where it stood: right before shape 12.
    const std::string_view comment = "<!--after eleven-->";
    const size_t at = after.find(comment);
    ASSERT_NE(at, std::string::npos);
    const std::string_view rest = std::string_view(after).substr(at + comment.size());
    EXPECT_TRUE(rest.starts_with("<p:sp>")) << after;
    // The first id attribute after the comment must be the one of shape 12; idx does not match the
    // pattern.
    EXPECT_EQ(rest.find("id=\"12\""), rest.find("id=\"")) << after;
  }
}

TEST(MoveShape, RefusesIndexesPastTheTree) {
  Presentation p = four_shape_deck();
  // Four shapes have indexes 0 to 3, so 4 is the first refused.
  auto bad = move_shape_in_tree(p, {PartOwnerType::kSlide, 0}, 0, 4);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "move shape failed: shape index 4 is out of range for 4 shapes");
  EXPECT_EQ(bad.error().code(), PresentationErrorCode::kInvalidSlideMutation);
}

TEST(MoveSlide, MovesEntryAndIdTogether) {
  Presentation p = open_deck(deck_package(3));
  // Slide 1 takes its id 256 to the end and 257 comes to the front. The entry list and the
  // presentation part must change alike.
  ASSERT_TRUE(move_slide_entry(p, 0, 2));
  EXPECT_EQ(p.slides[2].part_name, "/ppt/slides/slide1.xml");
  EXPECT_EQ(p.presentation_part.get().slides[2].id, 256u);
  EXPECT_EQ(p.presentation_part.get().slides[0].id, 257u);
  Presentation staged = p;
  ASSERT_TRUE(commit_staged_edit(p, std::move(staged)));
  EXPECT_EQ(p.slides[0].part_name, "/ppt/slides/slide2.xml");
  EXPECT_EQ(p.slides[2].part_name, "/ppt/slides/slide1.xml");
  EXPECT_EQ(p.slides[2].slide_id, 256u);

  auto bad = move_slide_entry(p, 5, 0);
  ASSERT_FALSE(bad);
  const auto* e = bad.error().get<error_fields::UnknownSlideIndex>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->index, 5u);
  EXPECT_EQ(e->slide_count, 3u);
}

}  // namespace
}  // namespace quarn::core
