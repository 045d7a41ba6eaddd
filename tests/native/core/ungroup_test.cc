/*
 * Ungroups groups on a slide and checks that the members stay where the group drew them, or that a
 * refused call gives its reason and leaves the slide as it was. Most decks are built from short
 * XML with round numbers, so positions and messages can be compared exactly. A corpus deck is then
 * ungrouped group by group, and the page corners of its leaves are compared before and after. A
 * call names its group by owner, path and index, and the indices of later siblings shift once a
 * group gives way to its members.
 */
#include "core/ungroup.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/open.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

// Reports a deck that does not open and hands back an empty Presentation, since gtest's ASSERT
// macros cannot be used in a function that returns a value. Any timing goes in just before the
// slide's end tag, after the shape tree.
Presentation ungroup_deck(const std::string& tree, const std::string& timing = "") {
  opc::OpcPackage package = deck_package(1);
  std::string xml = slide_with_tree(tree);
  if (!timing.empty()) xml.insert(xml.find("</p:sld>"), timing);
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", xml);
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

struct UngroupPlaced {
  int64_t x, y, cx, cy;
  int32_t rot;
  bool flip_h, flip_v;
  bool operator==(const UngroupPlaced&) const = default;
};
// The transform must have both off and ext, which are read here without a test.
UngroupPlaced placed(const dml::Transform2D& t) {
  return {t.off->x, t.off->y, t.ext->cx, t.ext->cy, t.rot, t.flip_h, t.flip_v};
}

TEST(Ungroup, MembersKeepWhereTheGroupDrewThem) {
  struct Case {
    const char* name;
    std::string group_xfrm;
    std::string member_xfrm;
    UngroupPlaced expected;
  };
  // Angles count 60000 to the degree. Scale 2: 100 from the child origin becomes 1000 + 2 * 100 =
  // 1200, and size 50 becomes 100. Quarter turn: the member's centre (1050, 1025) lies (-50, -75)
  // from the group's centre (1100, 1100); turned, that is (75, -50), so the centre is (1175, 1050)
  // and the offset (1125, 1025), the size staying 100 by 50. Last case: a horizontal flip comes
  // back as a vertical flip with a half turn, 10800000, which draws the same.
  const Case cases[] = {
      {"identity", group_xfrm(10, 10, 100, 100, 10, 10, 100, 100), xfrm(20, 30, 40, 50, "rot=\"60000\""),
       {20, 30, 40, 50, 60000, false, false}},
      {"scale 2", group_xfrm(1000, 1000, 200, 200, 0, 0, 100, 100), xfrm(100, 100, 50, 50),
       {1200, 1200, 100, 100, 0, false, false}},
      {"quarter turn", group_xfrm(1000, 1000, 200, 200, 1000, 1000, 200, 200, "rot=\"5400000\""),
       xfrm(1000, 1000, 100, 50), {1125, 1025, 100, 50, 5400000, false, false}},
      {"flipped member in a moving group", group_xfrm(500, 0, 100, 100, 0, 0, 100, 100),
       xfrm(0, 0, 20, 10, "flipH=\"1\""), {500, 0, 20, 10, 10800000, false, true}},
  };
  for (const Case& c : cases) {
    Presentation p = ungroup_deck(tree_group(2, preset_sp(3, c.member_xfrm), c.group_xfrm));
    auto range = ungroup_shapes_core(p, kSlide0, {}, 0);
    ASSERT_TRUE(range) << c.name << ": " << range.error().message();
    EXPECT_EQ(*range, (std::pair<uint64_t, uint64_t>{0, 1})) << c.name;
    auto tree = slide_tree(p);
    // One child left at the top shows that the group is gone and its member stands in its place.
    ASSERT_EQ(tree->children.size(), 1u);
    EXPECT_EQ(placed(*xfrm_of(*tree, 3)), c.expected) << c.name;
  }
}

TEST(Ungroup, RefusalsNameTheMemberAndChangeNothing) {
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"F\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr>" + xfrm(0, 0, 10, 10, "", "p:xfrm") +
      "<a:graphic><a:graphicData uri=\"urn:other\"><x:y xmlns:x=\"urn:x\"/></a:graphicData></a:graphic></p:graphicFrame>";
  struct Case {
    std::string tree, timing;
    IndexPath path;
    uint64_t index;
    std::string message;
  };
  // What each refusal rests on: index 3 is past the only child; a picture is no group; a member
  // turned 30 degrees would be skewed by a group that stretches x by 2 and y by 1; a graphic frame
  // cannot take the group's quarter turn; a child extent of 0 gives no scale; a shape without a
  // transform has nothing to move; a build entry aims at the group's own id, 2.
  const Case cases[] = {
      {tree_group(2, preset_sp(3, xfrm(0, 0, 10, 10)), group_xfrm(0, 0, 200, 100, 0, 0, 100, 100)) , "", {}, 3,
       "ungroup shapes failed: missing group identity"},
      {tree_pic(2), "", {}, 0, "ungroup shapes is not supported for Picture"},
      {tree_group(2, preset_sp(3, xfrm(0, 0, 10, 10, "rot=\"1800000\"")), group_xfrm(0, 0, 200, 100, 0, 0, 100, 100)),
       "", {}, 0, "ungroup shapes failed: member 0: singular or skew group composition"},
      {tree_group(2, frame, group_xfrm(0, 0, 100, 100, 0, 0, 100, 100, "rot=\"5400000\"")), "", {}, 0,
       "ungroup shapes failed: member 0: graphic frame cannot represent rotated or reflected composition"},
      {tree_group(2, preset_sp(3, xfrm(0, 0, 10, 10)), group_xfrm(0, 0, 100, 100, 0, 0, 0, 100)), "", {}, 0,
       "ungroup shapes failed: member 0: singular or incomplete group transform"},
      {tree_group(2, tree_sp(3), group_xfrm(5, 0, 100, 100, 0, 0, 100, 100)), "", {}, 0,
       "ungroup shapes failed: member 0: the member has no position and size of its own"},
      {tree_group(2, preset_sp(3, xfrm(0, 0, 10, 10)), group_xfrm(0, 0, 100, 100, 0, 0, 100, 100)),
       "<p:timing><p:tnLst><p:par><p:cTn id=\"1\"/></p:par></p:tnLst><p:bldLst><p:bldP spid=\"2\" "
       "grpId=\"0\"/></p:bldLst></p:timing>", {}, 0,
       "ungroup shapes failed: slide animations target group id 2; remove them first"},
  };
  for (const Case& c : cases) {
    Presentation p = ungroup_deck(c.tree, c.timing);
    const auto before = p.slides[0].slide.model;
    auto done = ungroup_shapes_core(p, kSlide0, c.path, c.index);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
    EXPECT_EQ(p.slides[0].slide.model, before);
  }
}

TEST(Ungroup, EmptyGroupAndConnectorsGluedToTheGroup) {
  Presentation p = ungroup_deck(tree_group(2, "", "") + preset_sp(5, xfrm(0, 0, 10, 10)) +
                        tree_group(3, preset_sp(4, xfrm(0, 0, 10, 10)), group_xfrm(0, 0, 10, 10, 0, 0, 10, 10)) +
                        connector(9, xfrm(1, 2, 3, 4), glue("stCxn", 3, 0) + glue("endCxn", 5, 1)));
  // An empty group without a transform is not refused. It leaves nothing behind, so the group with
  // id 3 moves from index 2 to index 1 for the next call.
  auto empty = ungroup_shapes_core(p, kSlide0, {}, 0);
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(*empty, (std::pair<uint64_t, uint64_t>{0, 0}));
  auto range = ungroup_shapes_core(p, kSlide0, {}, 1);
  ASSERT_TRUE(range) << range.error().message();
  auto tree = slide_tree(p);
  const auto& props = by_id(*tree, 9)->cxn()->non_visual.connector_properties;
  // The start was glued to the group, which no longer exists, so that connection is dropped. The
  // end is glued to shape 5 and stays, and the connector does not move.
  EXPECT_FALSE(props.start_connection);
  EXPECT_TRUE(props.end_connection);
  EXPECT_EQ(*xfrm_of(*tree, 9)->off, (dml::Point2D{1, 2}));
}

// Page corners of every leaf below `shapes` by id, through group maps.
void leaf_corners(const std::vector<pml::ShapeElement>& shapes, const Affine2D& map,
                  std::map<uint32_t, std::vector<PointF>>& out) {
  for (const pml::ShapeElement& shape : shapes) {
    const dml::Transform2D* t = shape_xfrm(shape);
    if (const auto* group = shape.group()) {
      // A group without a transform is skipped together with everything below it.
      if (t) leaf_corners(group->children, map.compose(group_child_transform(*t)), out);
      continue;
    }
    auto id = pml::parse_shape_id_attribute(shape);
    if (!id || !t || !t->off || !t->ext) continue;
    const Affine2D m = map.compose(*shape_transform(*t));
    const double w = static_cast<double>(t->ext->cx), h = static_cast<double>(t->ext->cy);
    // The corners are those of the shape's own box, in a fixed order, so a turned or flipped shape
    // is compared corner by corner and not just by its outline.
    out[*id] = {m.apply({0, 0}), m.apply({w, 0}), m.apply({0, h}), m.apply({w, h})};
  }
}

TEST(Ungroup, RealRotatedGroupsKeepEveryCorner) {
  std::ifstream in(std::filesystem::path(QUARN_CORPUS_DIR) / "at.pzp.www_uploads_media_PP_Scheinecker-jdk6error.pptx",
                   std::ios::binary);
  if (!in) GTEST_SKIP() << "corpus deck missing";
  auto opened = open_presentation_bytes(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(opened);
  Presentation& p = *opened;
  int ungrouped = 0;
  for (uint64_t slide = 0; slide < p.slides.size(); ++slide) {
    const PartOwnerKind owner{PartOwnerType::kSlide, slide};
    // No bound stands here because ungrouping changes the number of children; the tree is fetched
    // anew on each pass and ends the loop.
    for (uint64_t index = 0;; ++index) {
      auto tree = slide_tree(p, slide);
      if (!tree || index >= tree->children.size()) break;
      if (tree->children[index].group() == nullptr) continue;
      std::map<uint32_t, std::vector<PointF>> before, after;
      leaf_corners(tree->children, Affine2D{}, before);
      auto range = ungroup_shapes_core(p, owner, {}, index);
      if (!range) continue;  // refused: checked elsewhere
      ++ungrouped;
      leaf_corners(slide_tree(p, slide)->children, Affine2D{}, after);
      for (const auto& [id, corners] : before) {
        // Must come before the lookups below, as operator[] would add an empty list for an absent
        // id.
        ASSERT_TRUE(after.contains(id));
        for (size_t i = 0; i < 4; ++i) {
          // Offsets and sizes are stored as whole numbers, so a corner may shift slightly by
          // rounding.
          EXPECT_LE(std::hypot(after[id][i].x - corners[i].x, after[id][i].y - corners[i].y), 2.0)
              << "slide " << slide << " shape " << id;
        }
      }
      index = range->first;  // look at the members again: they may be groups
      // Undoes the loop's increment, so the next pass starts at the first index again. At index 0
      // the unsigned value wraps round and the increment brings it back to 0.
      --index;
    }
  }
  // Without this the test would pass even if every group had been refused.
  EXPECT_GT(ungrouped, 0);
}

}  // namespace
}  // namespace quarn::core
