/*
 * Checks how an index path, the child positions from the top of a part's shape tree downward, is
 * turned into a shape. resolve_shape_path reads straight from the presentation.
 * validate_shape_path goes through a ShapeTreeSession and gives a location tied to the session's
 * tree; changes made through it are read back from the presentation after store(). The last test
 * goes the other way, from a shape id to a count and a path.
 */
#include "core/shape_path.hh"

#include <gtest/gtest.h>

#include "core/build.hh"
#include "pml/shape_id.hh"
#include "shape_tree_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

constexpr std::string_view kXfrm100 = R"(<a:xfrm><a:off x="100" y="200"/><a:ext cx="300" cy="400"/></a:xfrm>)";

// Slide 0:
//   [0] sp 2
//   [1] group 3 { [0] sp 4, [1] group 5 { [0] pic 6 }, [2] sp 2 }
//   [2] alternate content { fallback: group 8 { sp 9 } }
//   [3] pic 10
std::string nested_tree() {
  // Later tests lean on details of this tree: id 2 occurs twice, at [0] and [1, 2], and of the
  // shapes they edit, group 3 and picture 6 start without a transform while the shape at [0] has
  // one.
  return tree_sp(2, kXfrm100) +
         tree_group(3, tree_sp(4) + tree_group(5, tree_pic(6)) + tree_sp(2)) +
         tree_alternate(tree_group(8, tree_sp(9))) + tree_pic(10);
}

Presentation shape_path_deck() {
  auto p = deck_with_trees({nested_tree(), tree_sp(20)});
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

constexpr PartOwnerKind kShapePathSlide0{PartOwnerType::kSlide, 0};

// A null shape and a shape without a readable id both give nullopt, so a walk that finds nothing
// can be compared directly with an empty expectation in the case tables.
std::optional<uint32_t> id_of(const pml::ShapeElement* shape) {
  return shape ? pml::parse_shape_id_attribute(*shape) : std::nullopt;
}

TEST(ShapePath, Format) {
  EXPECT_EQ(format_index_path({}), "[]");
  EXPECT_EQ(format_index_path({0}), "[0]");
  // The last index is the largest 64-bit unsigned value; a signed conversion on the way would
  // print it as -1.
  EXPECT_EQ(format_index_path({0, 2, 18446744073709551615ull}), "[0, 2, 18446744073709551615]");
}

struct WalkCase {
  IndexPath path;
  std::optional<uint32_t> reading;  // id the reading walk reaches
  std::optional<uint32_t> editing;  // id the editing walk reaches
};

// Each path is tried at two levels: the bare walks over the children, then the calls that wrap
// them with an owner lookup and an error. Alternate content takes up one level of the path, and
// index 0 below it enters its branch: [2, 0] is group 8 and [2, 0, 0] is shape 9. The empty path
// stands for no shape, so both walks refuse it.
TEST(ShapePath, ReadingAndEditingWalks) {
  Presentation p = shape_path_deck();
  const WalkCase cases[] = {
      {{0}, 2, 2},
      {{1}, 3, 3},
      {{1, 1, 0}, 6, 6},
      {{1, 2}, 2, 2},
      // Alternate content: read through its branch, never edited inside.
      {{2, 0}, 8, std::nullopt},
      {{2, 0, 0}, 9, std::nullopt},
      // A picture has no children; indices past the end.
      {{3, 0}, std::nullopt, std::nullopt},
      {{1, 3}, std::nullopt, std::nullopt},
      {{4}, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt},
  };
  auto tree = read_owner_shape_tree(p, kShapePathSlide0);
  ASSERT_TRUE(tree) << tree.error().message();
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(format_index_path(c.path));
    EXPECT_EQ(id_of(reading_walk((*tree)->children, c.path)), c.reading);
    EXPECT_EQ(id_of(shape_at_path((*tree)->children, c.path)), c.editing);

    auto resolved = resolve_shape_path(p, kShapePathSlide0, c.path);
    if (c.reading) {
      ASSERT_TRUE(resolved) << resolved.error().message();
      EXPECT_EQ(id_of(resolved->shape), c.reading);
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().message(), "shape owner failed: missing physical path");
    }

    ShapeTreeSession session(p);
    auto validated = validate_shape_path(session, kShapePathSlide0, c.path);
    if (c.editing) {
      ASSERT_TRUE(validated) << validated.error().message();
      auto shape = validated_shape(*validated);
      ASSERT_TRUE(shape);
      EXPECT_EQ(id_of(*shape), c.editing);
    } else {
      ASSERT_FALSE(validated);
      EXPECT_EQ(validated.error().message(), "shape owner failed: missing physical path");
    }
  }
}

TEST(ShapePath, OwnerErrorsPassThrough) {
  Presentation p = shape_path_deck();
  // Master 1 is present but holds an error text in place of a model, while master 2 does not
  // exist. The two must be told apart: the first gives kMalformedPart with the part name, the
  // second a missing owner.
  p.masters.push_back(MasterEntry{std::string("bad master XML"), "/ppt/slideMasters/x.xml", 7, false});
  struct Case {
    PartOwnerKind owner;
    PresentationErrorCode code;
    const char* text;
  };
  const Case cases[] = {
      {{PartOwnerType::kSlide, 2}, PresentationErrorCode::kUnknownSlideIndex,
       "slide index 2 is out of range for 2 slides"},
      {{PartOwnerType::kLayout, 11}, PresentationErrorCode::kInvalidShapeMutation,
       "part owner failed: missing Layout(11)"},
      {{PartOwnerType::kMaster, 2}, PresentationErrorCode::kInvalidShapeMutation,
       "part owner failed: missing Master(2)"},
      {{PartOwnerType::kMaster, 1}, PresentationErrorCode::kMalformedPart,
       "malformed PresentationML part /ppt/slideMasters/x.xml: bad master XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The owner is checked before the path, so even an empty path names it.
    for (const IndexPath& path : {IndexPath{0}, IndexPath{}}) {
      ShapeTreeSession session(p);
      auto validated = validate_shape_path(session, c.owner, path);
      ASSERT_FALSE(validated);
      EXPECT_EQ(validated.error().code(), c.code);
      EXPECT_EQ(validated.error().message(), c.text);
    }
    auto resolved = resolve_shape_path(p, c.owner, {0});
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().message(), c.text);
  }
  // Layouts and the master of the template resolve.
  EXPECT_TRUE(resolve_shape_path(p, {PartOwnerType::kLayout, 0}, {0}));
  // Master 0 still resolves beside the broken master 1, so an unreadable part fails only the
  // requests that name it.
  EXPECT_TRUE(resolve_shape_path(p, {PartOwnerType::kMaster, 0}, {0}));
}

// The name passed in leads the message when the path is wrong, so the user sees which property
// failed. A bad slide index is reported first and without that name: slide 5 of 2 gives the plain
// range error even though [0] would be a valid path elsewhere.
TEST(ShapePath, SlideShapePathNamesTheCaller) {
  Presentation p = shape_path_deck();
  auto found = resolve_slide_shape_path(p, 0, {1, 1, 0}, "Shape.left");
  ASSERT_TRUE(found);
  EXPECT_EQ(id_of(found->shape), 6u);
  struct Case {
    uint64_t slide;
    IndexPath path;
    const char* text;
  };
  const Case cases[] = {
      {0, {3, 0}, "Shape.left failed: slide 0 has no shape at path [3, 0]"},
      {1, {}, "Shape.left failed: slide 1 has no shape at path []"},
      {1, {1}, "Shape.left failed: slide 1 has no shape at path [1]"},
      {5, {0}, "slide index 5 is out of range for 2 slides"},
  };
  for (const Case& c : cases) {
    auto r = resolve_slide_shape_path(p, c.slide, c.path, "Shape.left");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
  }
}

TEST(ShapePath, EditStoresOnlyTheChangedTree) {
  const Presentation original = shape_path_deck();
  // The copy starts out sharing its slide models with the original. The checks at the end depend
  // on this: after one edit, slide 0 must have a model of its own and slide 1 must still share.
  Presentation working = original;
  ShapeTreeSession session(working);
  // Reading a tree through the session changes nothing by itself.
  ASSERT_TRUE(session.tree({PartOwnerType::kSlide, 1}));
  auto at = validate_shape_path(session, kShapePathSlide0, {1, 1, 0});
  ASSERT_TRUE(at);
  // Asking for the mutable transform creates the record when there is none. The result points into
  // the session's tree, so off and ext have to be written before store() for the presentation to
  // receive them.
  auto xfrm = shape_properties_mut(*at, "Shape.left");
  ASSERT_TRUE(xfrm) << xfrm.error().message();
  // The picture had no transform: an empty one stands in.
  EXPECT_FALSE((*xfrm)->off);
  EXPECT_FALSE((*xfrm)->ext);
  (*xfrm)->off = dml::Point2D{914400, 5};
  (*xfrm)->ext = dml::Size2D{10, 20};
  ASSERT_TRUE(session.store());

  auto edited = resolve_shape_path(working, kShapePathSlide0, {1, 1, 0});
  ASSERT_TRUE(edited);
  const dml::Transform2D* read = shape_xfrm(*edited->shape);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->off, (dml::Point2D{914400, 5}));
  EXPECT_EQ(read->ext, (dml::Size2D{10, 20}));
  // Every other shape reads as before.
  EXPECT_EQ(shape_xfrm(*resolve_shape_path(working, kShapePathSlide0, {0})->shape)->off,
            (dml::Point2D{100, 200}));

  // The record it was cloned from is untouched; the slide not edited still
  // shares its model and bytes.
  auto before = resolve_shape_path(original, kShapePathSlide0, {1, 1, 0});
  ASSERT_TRUE(before);
  EXPECT_EQ(shape_xfrm(*before->shape), nullptr);
  // Storing puts a new model in place rather than changing the shared one, which is what keeps the
  // original intact. Slide 1 was loaded into the session too, but it was only read, so store()
  // leaves it alone.
  EXPECT_NE(working.slides[0].slide.model, original.slides[0].slide.model);
  EXPECT_EQ(working.slides[1].slide.model, original.slides[1].slide.model);
  EXPECT_TRUE(working.slides[1].slide.untouched());

  // The edit survives a build and reopen.
  auto bytes = presentation_to_bytes(working);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto reopened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(reopened) << reopened.error().message();
  auto again = resolve_shape_path(*reopened, kShapePathSlide0, {1, 1, 0});
  ASSERT_TRUE(again);
  ASSERT_NE(shape_xfrm(*again->shape), nullptr);
  EXPECT_EQ(shape_xfrm(*again->shape)->off, (dml::Point2D{914400, 5}));
}

TEST(ShapePath, LocationsOnOneOwnerShareItsTree) {
  Presentation working = shape_path_deck();
  ShapeTreeSession session(working);
  auto first = validate_shape_path(session, kShapePathSlide0, {0});
  auto second = validate_shape_path(session, kShapePathSlide0, {1, 0});
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Both locations must point at one tree. With a copy for each, storing the second would
  // overwrite the slide without the first change, and shape [0] would read (100, 200) again
  // instead of (1, 1).
  EXPECT_EQ(first->tree, second->tree);
  auto a = shape_properties_mut(*first, "Shape.left");
  // The first pointer is written through after this call, so fetching a second transform from the
  // same tree must leave the first one valid.
  auto b = shape_properties_mut(*second, "Shape.left");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  (*a)->off = dml::Point2D{1, 1};
  (*b)->off = dml::Point2D{2, 2};
  (*b)->ext = dml::Size2D{3, 3};
  ASSERT_TRUE(session.store());
  // Neither write hides the other.
  EXPECT_EQ(shape_xfrm(*resolve_shape_path(working, kShapePathSlide0, {0})->shape)->off, (dml::Point2D{1, 1}));
  EXPECT_EQ(shape_xfrm(*resolve_shape_path(working, kShapePathSlide0, {1, 0})->shape)->off,
            (dml::Point2D{2, 2}));
}

TEST(ShapePath, LayoutEditMarksTheLayoutModified) {
  Presentation working = shape_path_deck();
  ShapeTreeSession session(working);
  auto at = validate_shape_path(session, {PartOwnerType::kLayout, 1}, {0});
  ASSERT_TRUE(at);
  EXPECT_FALSE(working.layouts[1].modified);
  // No field is changed here: taking the shape for editing and storing is enough to mark the
  // layout. Validating the path alone does not, as the check just before shows, and layout 0 stays
  // unmarked because the flag belongs to the one layout edited.
  auto shape = validated_shape_mut_by_owner(*at);
  ASSERT_TRUE(shape);
  ASSERT_TRUE(session.store());
  EXPECT_TRUE(working.layouts[1].modified);
  EXPECT_FALSE(working.layouts[0].modified);
}

// A location keeps the path, not a pointer to the shape, and walks the tree again on each access.
// Here child 1 becomes a copy of child 0, a plain shape without children, so [1, 1, 0] breaks at
// its second step. Both the reading and the mutable access must then report an error rather than
// hand out some other shape.
TEST(ShapePath, BrokenLocationIsAnInvariantNotAnAnswer) {
  Presentation working = shape_path_deck();
  ShapeTreeSession session(working);
  auto at = validate_shape_path(session, kShapePathSlide0, {1, 1, 0});
  ASSERT_TRUE(at);
  // The edit itself replaced the group the path runs through.
  (*session.tree(kShapePathSlide0))->children[1] = (*session.tree(kShapePathSlide0))->children[0];
  auto read = validated_shape(*at);
  ASSERT_FALSE(read);
  EXPECT_STREQ(read.error().what, "exclusively borrowed owner path remains present");
  EXPECT_FALSE(validated_shape_mut_by_owner(*at));
  // This location has no tree at all. The lookup fails with its own text, so a missing owner can
  // be told from a path that no longer fits.
  ValidatedShapePath detached{kShapePathSlide0, {0}, nullptr, nullptr};
  EXPECT_STREQ(validated_shape(detached).error().what, "validated owner");
}

TEST(ShapePath, TransformRecordsByKind) {
  Presentation working = shape_path_deck();
  ShapeTreeSession session(working);
  // A group gets an empty record in its group properties.
  auto group = validate_shape_path(session, kShapePathSlide0, {1});
  ASSERT_TRUE(group);
  // Reading must not create the record: it is still null here and appears only once
  // shape_properties_mut has been called.
  EXPECT_EQ(shape_xfrm(**validated_shape(*group)), nullptr);
  auto group_xfrm = shape_properties_mut(*group, "Shape.top");
  ASSERT_TRUE(group_xfrm);
  EXPECT_NE(shape_xfrm(**validated_shape(*group)), nullptr);
  // An existing record is handed out as it is.
  auto sp = validate_shape_path(session, kShapePathSlide0, {0});
  auto sp_xfrm = shape_properties_mut(*sp, "Shape.top");
  ASSERT_TRUE(sp_xfrm);
  EXPECT_EQ((*sp_xfrm)->off, (dml::Point2D{100, 200}));
  // Alternate content is written back as read: refused.
  auto ac = validate_shape_path(session, kShapePathSlide0, {2});
  ASSERT_TRUE(ac);
  // The path [2] itself validates, since the alternate content is an ordinary child of the slide;
  // only paths leading into it are refused. The refusal comes when its transform is requested, and
  // names the property passed in.
  auto ac_xfrm = shape_properties_mut(*ac, "Shape.rotation");
  ASSERT_FALSE(ac_xfrm);
  EXPECT_EQ(ac_xfrm.error().message(), "Shape.rotation is not supported for AlternateContent");
}

// The search goes depth first and tests a group before its members, so the path found is the first
// in document order. It does not enter alternate content: id 9 counts as 0 here although the
// reading walk reaches it at [2, 0, 0]. A caller cannot take a count of 0 as proof that the id is
// free.
TEST(ShapeIds, CountAndFind) {
  Presentation p = shape_path_deck();
  auto tree = read_owner_shape_tree(p, kShapePathSlide0);
  ASSERT_TRUE(tree);
  const auto& shapes = (*tree)->children;
  struct Case {
    uint32_t id;
    uint64_t count;
    std::optional<IndexPath> path;
  };
  const Case cases[] = {
      {2, 2, IndexPath{0}},          // once at the top, once inside a group
      {3, 1, IndexPath{1}},          // the group itself, before its children
      {6, 1, IndexPath{1, 1, 0}},
      {9, 0, std::nullopt},          // inside alternate content: not visited
      {10, 1, IndexPath{3}},
      {99, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(count_shape_id_in_groups(shapes, c.id), c.count);
    EXPECT_EQ(find_shape_path_by_id(shapes, c.id), c.path);
  }
  // Two groups each holding the same id.
  auto other = deck_with_trees({tree_group(3, tree_sp(7)) + tree_group(4, tree_sp(7))});
  ASSERT_TRUE(other);
  auto twice = read_owner_shape_tree(*other, kShapePathSlide0);
  ASSERT_TRUE(twice);
  // Counts from separate groups are added up, while the path is that of the first hit, [0, 0] and
  // not [1, 0].
  EXPECT_EQ(count_shape_id_in_groups((*twice)->children, 7), 2u);
  EXPECT_EQ(find_shape_path_by_id((*twice)->children, 7), (IndexPath{0, 0}));
}

}  // namespace
}  // namespace quarn::core
