// Ids for copied masters and layouts: one past everything the master list
// and the masters' layout lists use, never below 2147483648, refused at the
// top of the range.

#include "core/master_layout_ids.hh"

#include <gtest/gtest.h>

#include "core/open.hh"
#include "opc/package.hh"

namespace quarn::core {
namespace {

// Sets the template's master id and rewrites its master's layout list.
Presentation master_layout_ids_deck(std::optional<std::uint32_t> master_id, std::string_view layout_ids) {
  auto opened = open_builtin_template();
  EXPECT_TRUE(opened);
  Presentation p = std::move(*opened);
  // The master id is set in the record and the layout list in the package bytes, because
  // next_master_layout_id takes them from these two places. The parsed masters in the record are
  // not refreshed here.
  p.presentation_part.edit().slide_masters.at(0).id = master_id;
  const auto names = destination_master_part_names(p);
  EXPECT_EQ(names.size(), 1u);
  std::string bytes(*opc::part_bytes(p.package, names.at(0)));
  const std::size_t begin = bytes.find("<p:sldLayoutIdLst>");
  // 19 is the length of the closing tag, so end lies just past it and the replacement covers the
  // whole list element.
  const std::size_t end = bytes.find("</p:sldLayoutIdLst>") + 19;
  EXPECT_NE(begin, std::string::npos);
  // An empty argument keeps the template's own list. To get a list with no entries, callers pass
  // an empty sldLayoutIdLst element.
  if (!layout_ids.empty()) {
    bytes = bytes.substr(0, begin) + std::string(layout_ids) + bytes.substr(end);
    opc::set_part_bytes(p.package, names.at(0), bytes);
  }
  return p;
}

TEST(MasterLayoutIds, NextIdIsOnePastAllInUse) {
  const std::string list = "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483700\" r:id=\"rId1\"/>"
                           "<p:sldLayoutId id=\"9\" r:id=\"rId2\"/></p:sldLayoutIdLst>";
  struct Case {
    std::string name;
    std::optional<std::uint32_t> master_id;
    std::string layouts;
    std::uint32_t expected;
  };
  // The answer is the largest id in use plus one, with 2147483648 as the floor. With the list
  // above, layout 2147483700 beats master id 2147483648 and gives 2147483701, while master id
  // 2147483800 wins and gives 2147483801. A master id of 5, or none, would lead to a value under
  // the floor, so the floor itself is returned.
  const std::vector<Case> cases = {
      {"template as it is", 2147483648u, "", 0},  // filled below from the template
      {"largest in a layout list", 2147483648u, list, 2147483701u},
      {"largest is the master id", 2147483800u, list, 2147483801u},
      {"ids below the base", 5u, "<p:sldLayoutIdLst/>", 2147483648u},
      {"no master id", std::nullopt, "<p:sldLayoutIdLst/>", 2147483648u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Presentation p = master_layout_ids_deck(c.master_id, c.layouts);
    auto next = next_master_layout_id(p);
    ASSERT_TRUE(next) << next.error().message();
    // 0 lies under the floor, so it can mark the case that has no fixed answer.
    if (c.expected == 0) {
      EXPECT_GT(*next, 2147483648u);  // the template's layouts already use ids
    } else {
      EXPECT_EQ(*next, c.expected);
    }
  }
  // n, n + 1, n + 2 up to the top, then exhaustion.
  for (std::uint32_t top : {4294967292u, 4294967293u, 4294967294u}) {
    Presentation p = master_layout_ids_deck(top, "<p:sldLayoutIdLst/>");
    auto next = next_master_layout_id(p);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, top + 1);
  }
  // Once 4294967295 is in use, one more would wrap to 0 in 32 bits, so the call has to refuse. The
  // two pairs reach the limit through the master id and through a layout entry.
  for (auto [master, layouts] :
       {std::pair<std::uint32_t, std::string>{4294967295u, "<p:sldLayoutIdLst/>"},
        std::pair<std::uint32_t, std::string>{
            2147483648u, "<p:sldLayoutIdLst><p:sldLayoutId id=\"4294967295\" r:id=\"rId1\"/></p:sldLayoutIdLst>"}}) {
    Presentation p = master_layout_ids_deck(master, layouts);
    auto next = next_master_layout_id(p);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().message(), "import slide failed: master and layout ids are exhausted");
  }
}

TEST(MasterLayoutIds, UnreadableMasters) {
  Presentation missing = master_layout_ids_deck(2147483648u, "");
  const auto name = destination_master_part_names(missing).at(0);
  // The record still names the part, so the lookup reaches the package and reports the absent
  // bytes.
  opc::remove_part_bytes(missing.package, name);
  auto gone = next_master_layout_id(missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "package part is missing: " + name);

  // Opened from the same template as the first deck, so name applies here too.
  Presentation broken = master_layout_ids_deck(2147483648u, "");
  opc::set_part_bytes(broken.package, name,
                      std::string("<p:sldMaster xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"));
  auto malformed = next_master_layout_id(broken);
  ASSERT_FALSE(malformed);
  // The reader's text is passed on with the part name in front, which tells the caller which
  // master failed.
  EXPECT_EQ(malformed.error().message(),
            "malformed PresentationML part " + name + ": missing required element: p:clrMap");
}

}  // namespace
}  // namespace quarn::core
