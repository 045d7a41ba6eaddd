#include "core/connectors.hh"

#include <gtest/gtest.h>

#include "core/shape_edit.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

Presentation connectors_deck(const std::string& tree) {
  auto p = deck_with_trees({tree});
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

// A rect whose site 3 (right middle) is (500, 300).
const std::string kTarget = preset_sp(2, xfrm(100, 200, 400, 200));

struct Frame {
  int64_t x, y, cx, cy;
  bool flip_h, flip_v;
  bool operator==(const Frame&) const = default;
};
Frame frame_of(const dml::Transform2D& t) {
  return {t.off->x, t.off->y, t.ext->cx, t.ext->cy, t.flip_h, t.flip_v};
}

TEST(Connectors, GluingAnEndMovesOnlyThatEnd) {
  struct Case {
    std::string connector_xfrm;
    ConnectorEnd end;
    Frame expected;
  };
  const Case cases[] = {
      {xfrm(0, 0, 100, 100), ConnectorEnd::kEnd, {0, 0, 500, 300, false, false}},
      {xfrm(0, 0, 100, 100), ConnectorEnd::kBegin, {100, 100, 400, 200, true, true}},
      // No transform: the connector collapses onto the site.
      {"", ConnectorEnd::kEnd, {500, 300, 0, 0, false, false}},
  };
  for (const Case& c : cases) {
    Presentation p = connectors_deck(kTarget + connector(9, c.connector_xfrm));
    auto done = connect_connector_core(p, kSlide0, {1}, c.end, 2, 3);
    ASSERT_TRUE(done) << done.error().message();
    auto tree = slide_tree(p);
    EXPECT_EQ(frame_of(*xfrm_of(*tree, 9)), c.expected);
    const auto& props = by_id(*tree, 9)->cxn()->non_visual.connector_properties;
    const auto& glued = c.end == ConnectorEnd::kEnd ? props.end_connection : props.start_connection;
    ASSERT_TRUE(glued);
    EXPECT_EQ(glued->id, 2u);
    EXPECT_EQ(glued->idx, 3u);
  }
}

TEST(Connectors, RefusalsLeaveTheDeckAlone) {
  struct Case {
    std::string tree;
    IndexPath path;
    uint32_t target, site;
    std::string message;
  };
  const Case cases[] = {
      {kTarget + connector(9, xfrm(0, 0, 1, 1)), {1}, 9, 0,
       "connect connector failed: a connector cannot connect to itself"},
      {kTarget + preset_sp(2, xfrm(0, 0, 1, 1)) + connector(9, xfrm(0, 0, 1, 1)), {2}, 2, 0,
       "connect connector failed: shape id 2 is missing or not unique on the slide"},
      {kTarget + connector(9, xfrm(0, 0, 1, 1)), {1}, 2, 4,
       "connect connector failed: shape id 2 has 4 connection sites, 0 to 3, not 4"},
      {kTarget + connector(9, xfrm(0, 0, 1, 1)), {0}, 2, 0,
       "connect connector is not supported for Shape"},
      {kTarget + connector(9, xfrm(0, 0, 1, 1)), {5}, 2, 0,
       "connect connector failed: owner Slide(0) has no shape at path [5]"},
      // A target without geometry offers no sites.
      {tree_sp(2, xfrm(0, 0, 10, 10)) + connector(9, xfrm(0, 0, 1, 1)), {1}, 2, 0,
       "connect connector failed: no modeled preset sites"},
      // The connector's group has a zero child extent: nothing maps into it.
      {kTarget + tree_group(5, connector(9, xfrm(0, 0, 1, 1)), group_xfrm(0, 0, 10, 10, 0, 0, 0, 10)),
       {1, 0}, 2, 0, "connect connector failed: the connector's group has no size, so no point maps into it"},
      // A shape inside alternate content is never the target itself: the
      // alternate content element answers for the id and has no frame.
      {tree_alternate(kTarget) + connector(9, xfrm(0, 0, 1, 1)), {1}, 2, 0,
       "connect connector failed: the shape has no position and size"},
  };
  for (const Case& c : cases) {
    Presentation p = connectors_deck(c.tree);
    const auto before = p.slides[0].slide.model;
    auto done = connect_connector_core(p, kSlide0, c.path, ConnectorEnd::kEnd, c.target, c.site);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
    EXPECT_EQ(p.slides[0].slide.model, before);
  }
}

TEST(Connectors, TargetInsideARotatedGroupGivesTheRotatedSite) {
  // The group turns its box (0,0)-(200,200) a quarter clockwise; the rect's
  // right-middle site (200, 100) lands at the bottom middle (100, 200).
  Presentation p = connectors_deck(tree_group(2, preset_sp(3, xfrm(0, 0, 200, 200)),
                                   group_xfrm(0, 0, 200, 200, 0, 0, 200, 200, "rot=\"5400000\"")) +
                        connector(9, xfrm(0, 0, 0, 0)));
  ASSERT_TRUE(connect_connector_core(p, kSlide0, {1}, ConnectorEnd::kEnd, 3, 3));
  EXPECT_EQ(frame_of(*xfrm_of(*slide_tree(p), 9)), (Frame{0, 0, 100, 200, false, false}));
}

TEST(Connectors, MovingAGluedShapePullsTheConnectorAlong) {
  Presentation p = connectors_deck(kTarget + connector(9, xfrm(0, 0, 500, 300), glue("endCxn", 2, 3)));
  ASSERT_TRUE(edit_shape_on_copy(p, kSlide0, {0}, shape_edits::SetPosition{1100, 1200}));
  auto tree = slide_tree(p);
  // Site 3 is now (1500, 1300); the begin point stayed at (0, 0).
  EXPECT_EQ(frame_of(*xfrm_of(*tree, 9)), (Frame{0, 0, 1500, 1300, false, false}));
  ASSERT_TRUE(by_id(*tree, 9)->cxn()->non_visual.connector_properties.end_connection);

  // An edit that leaves the target's geometry alone leaves the connector.
  Presentation q = connectors_deck(kTarget + preset_sp(3, xfrm(0, 0, 5, 5)) +
                        connector(9, xfrm(7, 7, 10, 10), glue("endCxn", 2, 3)));
  ASSERT_TRUE(edit_shape_on_copy(q, kSlide0, {1}, shape_edits::SetPosition{50, 50}));
  EXPECT_EQ(frame_of(*xfrm_of(*slide_tree(q), 9)), (Frame{7, 7, 10, 10, false, false}));
}

TEST(Connectors, AnEndThatCannotFollowStaysAndTheEditSucceeds) {
  // Glued to site 7 of an ellipse, which a rect does not have; and to a
  // freeform, which has no sites at all.
  const std::string freeform =
      tree_sp(4, xfrm(0, 0, 100, 100) +
                     "<a:custGeom><a:pathLst><a:path w=\"1\" h=\"1\"><a:moveTo><a:pt x=\"0\" y=\"0\"/>"
                     "</a:moveTo></a:path></a:pathLst></a:custGeom>");
  Presentation p = connectors_deck(preset_sp(2, xfrm(0, 0, 100, 100), "ellipse") + freeform +
                        connector(9, xfrm(10, 20, 30, 40), glue("stCxn", 4, 0) + glue("endCxn", 2, 7)));
  auto reshaped = edit_shape_on_copy(p, kSlide0, {0}, shape_edits::SetAutoShapeType{"rect"});
  ASSERT_TRUE(reshaped) << reshaped.error().message();
  auto moved = edit_shape_on_copy(p, kSlide0, {1}, shape_edits::SetPosition{500, 500});
  ASSERT_TRUE(moved) << moved.error().message();
  auto tree = slide_tree(p);
  EXPECT_EQ(frame_of(*xfrm_of(*tree, 9)), (Frame{10, 20, 30, 40, false, false}));
  const auto& props = by_id(*tree, 9)->cxn()->non_visual.connector_properties;
  ASSERT_TRUE(props.end_connection && props.start_connection);
  EXPECT_EQ(props.end_connection->idx, 7u);
  EXPECT_EQ(props.start_connection->id, 4u);
}

TEST(Connectors, DetachDropsOnlyReferencesToRemovedIds) {
  Presentation p = connectors_deck(tree_group(5, connector(9, xfrm(0, 0, 1, 1), glue("stCxn", 2, 0) + glue("endCxn", 3, 1))) +
                        tree_alternate(connector(10, xfrm(0, 0, 1, 1), glue("stCxn", 2, 0))));
  ShapeTreeSession session(p);
  pml::GroupShape* tree = *session.tree(kSlide0);
  detach_connections_to(tree->children, {2});
  const auto& props = by_id(*tree, 9)->cxn()->non_visual.connector_properties;
  EXPECT_FALSE(props.start_connection);
  ASSERT_TRUE(props.end_connection);
  EXPECT_EQ(props.end_connection->id, 3u);
  // Alternate content is never entered.
  const auto* alternate = tree->children[1].alternate();
  EXPECT_TRUE((*alternate->fallback)[0].cxn()->non_visual.connector_properties.start_connection);
}

// Only the glued connector and the group holding it are written to: every
// other record stays the shared one the tree was read with, so the store
// copies its bytes.
TEST(Connectors, DetachWritesOnlyTheGluedConnectorsAndTheirGroups) {
  Presentation p = connectors_deck(kTarget + tree_group(5, connector(9, xfrm(0, 0, 1, 1), glue("stCxn", 2, 0))) +
                                   tree_group(6, connector(10, xfrm(0, 0, 1, 1), glue("stCxn", 7, 0))) +
                                   connector(11, xfrm(0, 0, 1, 1), glue("endCxn", 8, 0)));
  ShapeTreeSession session(p);
  pml::GroupShape* tree = *session.tree(kSlide0);
  std::vector<const void*> before;
  for (pml::ShapeElement& child : tree->children) {
    child.share_record();
    before.push_back(child.shared_record());
  }
  detach_connections_to(tree->children, {2});
  EXPECT_FALSE(by_id(*tree, 9)->cxn()->non_visual.connector_properties.start_connection);
  const std::vector<bool> kept = {true, false, true, true};
  for (size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(tree->children[k].shared_record() == before[k], kept[k]) << k;
  }
}

}  // namespace
}  // namespace quarn::core
