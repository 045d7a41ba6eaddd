#include "core/control_previews.hh"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn::core {
namespace {

// The box of a legacy drawing's shape style in points, whatever the units
// and order, across lines; none when a side is missing, not a known length, or empty.
TEST(ControlPreviews, VmlStyleBox) {
  struct Case {
    std::string style;
    std::optional<VmlBox> box;
  };
  const std::vector<Case> cases = {
      {"position:absolute;left:292.25pt;top:145.125pt;width:339.75pt;height:300.75pt",
       VmlBox{292.25, 145.125, 339.75, 300.75}},
      {" height : 1in ; width:2.54cm;top:96px;left:25.4mm;z-index:1", VmlBox{72, 72, 72, 72}},
      {"margin-left:12pc;margin-top:127000emu;width:100;height:4pt", VmlBox{144, 10, 75, 4}},
      // Broken over lines, as older files write it.
      {"position:absolute;\n  left:318pt;top:294pt;width:84pt;height:102pt;\r\n\tmso-wrap-style:none",
       VmlBox{318, 294, 84, 102}},
      {"left:1pt;top:1pt;width:1pt", std::nullopt},
      {"left:1pt;top:1pt;width:1em;height:1pt", std::nullopt},
      {"left:1pt;top:1pt;width:0pt;height:1pt", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const auto box = vml_style_box(c.style);
    ASSERT_EQ(box.has_value(), c.box.has_value());
    if (!box) continue;
    EXPECT_DOUBLE_EQ(box->left, c.box->left);
    EXPECT_DOUBLE_EQ(box->top, c.box->top);
    EXPECT_DOUBLE_EQ(box->width, c.box->width);
    EXPECT_DOUBLE_EQ(box->height, c.box->height);
  }
}

}  // namespace
}  // namespace quarn::core
