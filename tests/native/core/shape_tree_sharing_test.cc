// The parsed shape trees a document's part models hold: shared by readers,
// by a document and its copies, and by an edit's session for the parts it
// leaves alone; read again after an edit stores new bytes; freed with the
// last document holding them.

#include <gtest/gtest.h>

#include <memory>

#include "core/shape_path.hh"
#include "shape_tree_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

constexpr std::string_view kXfrm = R"(<a:xfrm><a:off x="100" y="200"/><a:ext cx="3" cy="4"/></a:xfrm>)";
constexpr PartOwnerKind kShapeTreeSharingSlide0{PartOwnerType::kSlide, 0};
constexpr PartOwnerKind kSlide1{PartOwnerType::kSlide, 1};
constexpr PartOwnerKind kLayout0{PartOwnerType::kLayout, 0};
constexpr PartOwnerKind kMaster0{PartOwnerType::kMaster, 0};

std::shared_ptr<const pml::GroupShape> shape_tree_sharing_tree_of(const Presentation& p, PartOwnerKind owner) {
  auto tree = read_owner_shape_tree(p, owner);
  EXPECT_TRUE(tree) << tree.error().message();
  return tree ? *tree : nullptr;
}

TEST(ShapeTreeSharing, ReadersAndCopiesShareOneTree) {
  auto p = deck_with_trees({tree_sp(2, kXfrm), tree_sp(3)});
  ASSERT_TRUE(p) << p.error().message();
  const Presentation copy = *p;
  for (PartOwnerKind owner : {kShapeTreeSharingSlide0, kSlide1, kLayout0, kMaster0}) {
    SCOPED_TRACE(part_owner_debug(owner));
    auto first = shape_tree_sharing_tree_of(*p, owner);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shape_tree_sharing_tree_of(*p, owner), first);
    EXPECT_EQ(shape_tree_sharing_tree_of(copy, owner), first);
  }
  auto resolved = resolve_shape_path(*p, kShapeTreeSharingSlide0, {0});
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->tree, shape_tree_sharing_tree_of(copy, kShapeTreeSharingSlide0));
}

// An edit works on a copy of the tree and stores bytes; the next read of
// the edited document parses those bytes, the original keeps its tree, and
// the slide the edit did not touch still shares its tree.
TEST(ShapeTreeSharing, EditedTreeIsReadAgain) {
  auto original = deck_with_trees({tree_sp(2, kXfrm), tree_sp(3)});
  ASSERT_TRUE(original) << original.error().message();
  auto before = shape_tree_sharing_tree_of(*original, kShapeTreeSharingSlide0);
  auto untouched = shape_tree_sharing_tree_of(*original, kSlide1);

  Presentation working = *original;
  ShapeTreeSession session(working);
  auto at = validate_shape_path(session, kShapeTreeSharingSlide0, {0});
  ASSERT_TRUE(at);
  // The session edits its own copy, never the shared tree.
  EXPECT_NE(at->tree, before.get());
  auto xfrm = shape_properties_mut(*at, "Shape.left");
  ASSERT_TRUE(xfrm);
  (*xfrm)->off = dml::Point2D{914400, 7};
  ASSERT_TRUE(session.store());

  auto after = shape_tree_sharing_tree_of(working, kShapeTreeSharingSlide0);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  ASSERT_NE(shape_xfrm(after->children[0]), nullptr);
  EXPECT_EQ(shape_xfrm(after->children[0])->off, (dml::Point2D{914400, 7}));
  EXPECT_EQ(shape_tree_sharing_tree_of(working, kShapeTreeSharingSlide0), after);  // read once, then shared

  EXPECT_EQ(shape_tree_sharing_tree_of(*original, kShapeTreeSharingSlide0), before);
  EXPECT_EQ(shape_xfrm(before->children[0])->off, (dml::Point2D{100, 200}));
  EXPECT_EQ(shape_tree_sharing_tree_of(working, kSlide1), untouched);
}

// A second session on the stored result starts from the stored tree, not
// from one a reader fetched before the first edit.
TEST(ShapeTreeSharing, SecondEditSeesTheFirst) {
  auto p = deck_with_trees({tree_sp(2, kXfrm)});
  ASSERT_TRUE(p) << p.error().message();
  auto stale = shape_tree_sharing_tree_of(*p, kShapeTreeSharingSlide0);
  for (int32_t x : {10, 20}) {
    ShapeTreeSession session(*p);
    auto at = validate_shape_path(session, kShapeTreeSharingSlide0, {0});
    ASSERT_TRUE(at);
    auto xfrm = shape_properties_mut(*at, "Shape.left");
    ASSERT_TRUE(xfrm);
    EXPECT_EQ((*xfrm)->off->x, x == 10 ? 100 : 10);
    (*xfrm)->off->x = x;
    ASSERT_TRUE(session.store());
  }
  EXPECT_EQ(shape_xfrm(shape_tree_sharing_tree_of(*p, kShapeTreeSharingSlide0)->children[0])->off->x, 20);
  EXPECT_EQ(shape_xfrm(stale->children[0])->off->x, 100);
}

TEST(ShapeTreeSharing, FreedWithTheLastDocument) {
  std::weak_ptr<const pml::GroupShape> slide;
  std::weak_ptr<const pml::GroupShape> master;
  std::optional<Presentation> copy;
  {
    auto p = deck_with_trees({tree_sp(2)});
    ASSERT_TRUE(p) << p.error().message();
    slide = shape_tree_sharing_tree_of(*p, kShapeTreeSharingSlide0);
    master = shape_tree_sharing_tree_of(*p, kMaster0);
    copy = *p;
  }
  // The copy holds the same models, so the trees stay.
  EXPECT_FALSE(slide.expired());
  EXPECT_FALSE(master.expired());
  copy.reset();
  EXPECT_TRUE(slide.expired());
  EXPECT_TRUE(master.expired());
}

}  // namespace
}  // namespace quarn::core
