// The neutral masters of notes-page and handout exports, as the part
// readers see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/export_masters.hh"
#include "dml/color_resolve.hh"
#include "pml/slide_part_shape_tree.hh"

namespace quarn::core {
namespace {

// What one placeholder should look like when read back. `idx` is optional because an absent index
// differs from 0; `id` serves just to form the expected shape name.
struct Placeholder {
  std::string type;
  std::optional<uint32_t> idx;
  std::string id;
  int64_t x, y, cx, cy;
};

TEST(ExportMasters, NeutralNotesMaster) {
  auto master = neutral_notes_master();
  ASSERT_TRUE(master) << master.error().message();
  EXPECT_FALSE(master->header_footer);
  EXPECT_FALSE(master->common.background);
  EXPECT_FALSE(master->notes_style);
  EXPECT_EQ(master->color_map.map, dml::kStandardColorMap);
  auto tree = pml::read_shape_tree(master->common);
  ASSERT_TRUE(tree);
  // Positions and sizes are in EMU, 914400 to the inch. The bottom row ends at 8685213 + 458787 =
  // 9144000, exactly 10 inches, which is why it is one unit shorter than the top row. The slide
  // image is 5486400 by 3086100, a 16:9 frame.
  const std::vector<Placeholder> expected{
      {"hdr", std::nullopt, "1", 0, 0, 2971800, 458788},
      {"dt", 1, "2", 3884613, 0, 2971800, 458788},
      {"sldImg", 2, "3", 685800, 1143000, 5486400, 3086100},
      {"body", 3, "4", 685800, 4400550, 5486400, 3600450},
      {"ftr", 4, "5", 0, 8685213, 2971800, 458787},
      {"sldNum", 5, "6", 3884613, 8685213, 2971800, 458787},
  };
  // Children are compared by position, so the order in the tree matters as well; the size check
  // keeps the indexing in range.
  ASSERT_EQ(tree->children.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const pml::SpShape* sp = tree->children[i].sp();
    ASSERT_NE(sp, nullptr) << i;
    ASSERT_TRUE(sp->non_visual.placeholder) << i;
    const auto& ph = *sp->non_visual.placeholder;
    EXPECT_EQ(pml::placeholder_type_token(pml::placeholder_type_of(ph)), expected[i].type);
    EXPECT_EQ(ph.idx, expected[i].idx) << i;
    EXPECT_EQ(sp->non_visual.name, "Placeholder " + expected[i].id);
    ASSERT_TRUE(sp->text_body) << i;
    const auto& xfrm = sp->shape_properties.xfrm;
    // The transform and both of its parts are optional, so all three are required before they are
    // dereferenced.
    ASSERT_TRUE(xfrm && xfrm->off && xfrm->ext) << i;
    EXPECT_EQ(*xfrm->off, (dml::Point2D{expected[i].x, expected[i].y})) << i;
    EXPECT_EQ(*xfrm->ext, (dml::Size2D{expected[i].cx, expected[i].cy})) << i;
  }
}

TEST(ExportMasters, NeutralHandoutMaster) {
  auto master = neutral_handout_master();
  ASSERT_TRUE(master) << master.error().message();
  EXPECT_FALSE(master->header_footer);
  EXPECT_FALSE(master->common.background);
  auto tree = pml::read_shape_tree(master->common);
  ASSERT_TRUE(tree);
  // Unlike the notes master, the handout master has no shapes at all, yet its tree must still
  // parse.
  EXPECT_TRUE(tree->children.empty());
  EXPECT_EQ(master->color_map.map, dml::kStandardColorMap);
  // Pins the length of each name, not its text.
  EXPECT_EQ(kNeutralNotesMasterName.size(), 35u);
  EXPECT_EQ(kNeutralHandoutMasterName.size(), 37u);
}

}  // namespace
}  // namespace quarn::core
