// SmartArt frames clipped after rendering, and the checks of a rendered
// page against its nodes and clip records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/smartart_clip.hh"
#include "../scene/scene_fixture.hh"

namespace quarn::core {
namespace {

TEST(SmartArtClip, Records) {
  // Frames are keyed by a number while the lookup below passes the id as text, so "7" has to be
  // parsed to find this entry.
  const SmartArtFrames frames{{7, {{10, 20}, {100, 50}}}};
  struct Case {
    const char* id;
    ClipPoint scale;
    bool smartart;
    ClipPoint origin;
    ClipPoint extent;
    bool fails;
  };
  // An id that is absent ("8") or not a number ("seven") is an ordinary shape, not an error. For a
  // known frame, a zero or NaN scale on either axis is enough to fail.
  const Case cases[] = {
      {"7", {1, 1}, true, {10, 20}, {100, 50}, false},
      // The frame keeps the drawing's coordinates inside a scaled group.
      {"7", {0.5, 2}, true, {10, 20}, {100, 50}, false},
      {"8", {1, 1}, false, {}, {}, false},
      {"seven", {1, 1}, false, {}, {}, false},
      {"7", {0, 1}, false, {}, {}, true},
      {"7", {1, NAN}, false, {}, {}, true},
  };
  for (const Case& c : cases) {
    auto clip = smartart_clip_record(c.id, frames, c.scale);
    if (c.fails) {
      ASSERT_FALSE(clip) << c.id;
      EXPECT_EQ(clip.error().message(),
                "presentation render failed: SmartArt parent group has invalid clip scale");
      // A failed result holds no record, so the checks below must not run for it.
      continue;
    }
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->is_smartart, c.smartart) << c.id;
    // For a shape that is not SmartArt just the flag counts; its origin and extent are left
    // unchecked.
    if (c.smartart) {
      EXPECT_EQ(clip->origin.x, c.origin.x);
      EXPECT_EQ(clip->origin.y, c.origin.y);
      EXPECT_EQ(clip->extent.x, c.extent.x);
      EXPECT_EQ(clip->extent.y, c.extent.y);
    }
  }
}

TEST(SmartArtClip, RenderedPageCheck) {
  const SmartArtClip frame{true, {15, 25}, {100, 50}};
  const NodeBounds node{{10, 20}, {120, 60}};
  // The clip is expressed in the node's own coordinates: frame origin (15, 25) less node origin
  // (10, 20) gives (5, 5), and the size is the frame's 100 by 50, not the node's 120 by 60.
  const dml::ScenePath expected = dml::rectangle_path(5, 5, 100, 50);
  // With the background first, the drawing's group sits at index 1, which is where the checks
  // below read it.
  auto page_with = [](scene::GroupItem group) {
    std::vector<scene::DisplayItem> items;
    items.emplace_back(scene::RectItem{});  // a background item, not examined
    items.emplace_back(std::move(group));
    return items;
  };
  scene::GroupItem drawing;
  drawing.children.emplace_back(scene::RectItem{1, 1, 1, 1, {}});
  // The last two numbers are the translation, equal to the node's origin, so the group's local (0,
  // 0) lands on (10, 20) of the page.
  drawing.transform = {1, 0, 0, 1, 10, 20};

  // No clip yet: the frame becomes the clip.
  auto plain = page_with(drawing);
  // The check also edits: it writes the clip into the items it is given, which is why each
  // scenario builds its own page.
  ASSERT_TRUE(check_rendered_page(plain, {node}, {frame}));
  EXPECT_EQ(std::get<scene::GroupItem>(plain[1]).clip, expected);

  // The same clip already: untouched.
  scene::GroupItem equal = drawing;
  equal.clip = expected;
  auto kept = page_with(equal);
  ASSERT_TRUE(check_rendered_page(kept, {node}, {frame}));
  // Comparing the whole group, not just its clip, also shows that no extra nesting was added.
  EXPECT_EQ(std::get<scene::GroupItem>(kept[1]), equal);

  // Another clip: split into an outer group clipped to the frame around an
  // inner group with the old clip and the children.
  scene::GroupItem other = drawing;
  // This clip differs from the frame's and may not be lost. With two nested groups both clips
  // apply, so what shows is their overlap.
  other.clip = dml::rectangle_path(0, 0, 1, 1);
  auto split = page_with(other);
  ASSERT_TRUE(check_rendered_page(split, {node}, {frame}));
  const auto& outer = std::get<scene::GroupItem>(split[1]);
  EXPECT_EQ(outer.clip, expected);
  // The translation stays on the outer group and the inner one is identity. If both carried it,
  // the children would be moved by (20, 40) instead of (10, 20).
  EXPECT_EQ(outer.transform, drawing.transform);
  ASSERT_EQ(outer.children.size(), 1u);
  const auto& inner = std::get<scene::GroupItem>(outer.children[0]);
  EXPECT_EQ(inner.clip, other.clip);
  EXPECT_EQ(inner.children, drawing.children);
  EXPECT_TRUE(inner.transform.is_identity());

  struct Failure {
    const char* name;
    std::vector<scene::DisplayItem> items;
    std::vector<NodeBounds> nodes;
    std::vector<SmartArtClip> clips;
    const char* message;
  };
  // One item for one node leaves no room for a background, so this rectangle is taken as the
  // node's own item and fails for not being a group. In `page_with` the same kind of item comes
  // first and is passed over.
  std::vector<scene::DisplayItem> not_group{scene::RectItem{}};
  const Failure failures[] = {
      {"counts differ", page_with(drawing), {node, node}, {frame},
       "SmartArt clip count 1, resolved shape count 2"},
      {"dropped shapes", {}, {node}, {frame}, "rendered page dropped resolved shapes"},
      {"no group", not_group, {node}, {frame},
       "SmartArt resolved shape did not lower to a render group"},
      {"zero-size node", page_with(drawing), {{{10, 20}, {0, 60}}}, {frame},
       "SmartArt clip has invalid resolved geometry"},
  };
  for (const Failure& f : failures) {
    // The check takes its items by mutable reference and the table is const, so it works on a
    // copy.
    auto items = f.items;
    auto checked = check_rendered_page(items, f.nodes, f.clips);
    ASSERT_FALSE(checked) << f.name;
    EXPECT_EQ(checked.error().message(), std::string("presentation render failed: ") + f.message)
        << f.name;
  }
}

// Which walked sources are bounded: connectors and shapes may be flat in
// one direction, never in both, a slide-image placeholder never; groups
// never are, their members are.
TEST(SmartArtClip, BoundedSources) {
  // Sizes are passed as text and placed unchanged in the XML; the offset is always zero because
  // only the extents matter to these cases.
  auto xfrm = [](const char* cx, const char* cy) {
    return std::string(R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx=")") + cx + R"(" cy=")" + cy + R"("/></a:xfrm>)";
  };
  auto connector = [&](int id, const char* cx, const char* cy) {
    return R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=")" + std::to_string(id) +
           R"(" name="C"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>)" + xfrm(cx, cy) +
           R"(<a:prstGeom prst="line"><a:avLst/></a:prstGeom></p:spPr></p:cxnSp>)";
  };
  auto shape = [&](int id, const char* cx, const char* cy) {
    return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) +
           R"(" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)" + xfrm(cx, cy) +
           R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:sp>)";
  };
  // The child extent equals the group's extent, 100 by 100, so the members are not scaled and keep
  // their stated sizes.
  const std::string group =
      R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="20" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>)"
      R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/><a:chOff x="0" y="0"/><a:chExt cx="100" cy="100"/>)"
      R"(</a:xfrm></p:grpSpPr>)" + shape(21, "10", "10") + shape(22, "20", "20") + "</p:grpSp>";
  // An empty p:spPr gives this shape no a:xfrm and so no size of its own, and it counts as
  // unbounded.
  const std::string shapeless =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="30" name="N"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>)";
  // At 127000 by 0 it has the same flat extents as connector 4, which is bounded. The sldImg
  // placeholder type is what makes the answer differ.
  const std::string flat_image =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="40" name="I"/><p:cNvSpPr/><p:nvPr><p:ph type="sldImg"/></p:nvPr></p:nvSpPr>)"
      R"(<p:spPr>)" + xfrm("127000", "0") + R"(</p:spPr></p:sp>)";
  // The order here is the order of the expected flags. Nine top-level elements give ten flags,
  // because the group in sixth place is replaced by its members 21 and 22.
  auto deck = scene::testing::Deck::slide_only(connector(2, "0", "127000") + connector(3, "0", "0") +
                                               connector(4, "127000", "0") + shape(5, "0", "127000") +
                                               shape(6, "127000", "127000") + group + shapeless + shape(7, "0", "0") +
                                               flat_image);
  ASSERT_TRUE(deck);
  std::vector<bool> bounded;
  for (const auto& entry : scene::collect_page_walk(*deck->context).shapes) {
    bounded.push_back(is_bounded_source(*deck->context, entry));
  }
  // The walk hands on the group's two members, not the group itself.
  EXPECT_EQ(bounded, (std::vector<bool>{true, false, true, true, true, true, true, false, false, false}));
}

}  // namespace
}  // namespace quarn::core
