#include <gtest/gtest.h>

#include "dml/geometry.hh"
#include "dml/geometry_reader.hh"

namespace quarn::dml {
namespace {

const std::string kOpen =
    "<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";

CustomGeometry custom(const std::string& body) {
  auto g = read_custom_geometry(kOpen + body + "</a:custGeom>");
  EXPECT_TRUE(g) << fmt_geometry_error(g.error());
  return g ? *g : CustomGeometry{};
}

TEST(GeometryEquality, ComparesStructureInOrder) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const std::string path = "<a:pathLst><a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo></a:path></a:pathLst>";
  const Case cases[] = {
      // Literals compare as numbers, never as text.
      {"<a:rect l=\"100\" t=\"0\" r=\"1\" b=\"1\"/>" + path,
       "<a:rect l=\"100.0\" t=\"-0\" r=\"1e0\" b=\"1\"/>" + path, true},
      // A literal never equals a name, whatever the name's value.
      {"<a:rect l=\"0\" t=\"0\" r=\"1\" b=\"1\"/>" + path, "<a:rect l=\"l\" t=\"0\" r=\"1\" b=\"1\"/>" + path,
       false},
      {"<a:avLst/>" + path, path, false},
      {"<a:avLst/>" + path, "<a:avLst></a:avLst>" + path, true},
      {"<a:gdLst><a:gd name=\"a\" fmla=\"val 1\"/><a:gd name=\"b\" fmla=\"val 2\"/></a:gdLst>" + path,
       "<a:gdLst><a:gd name=\"b\" fmla=\"val 2\"/><a:gd name=\"a\" fmla=\"val 1\"/></a:gdLst>" + path,
       false},
      {"<a:gdLst><a:gd name=\"a\" fmla=\"+-  w 0 1\"/></a:gdLst>" + path,
       "<a:gdLst><a:gd name=\"a\" fmla=\"+- w 0.0 1\"/></a:gdLst>" + path, true},
      // Kept children: order and position count.
      {"<a:x/><a:y/>" + path, "<a:y/><a:x/>" + path, false},
      {"<a:x/>" + path, path + "<a:x/>", false},
      {"<a:pathLst><a:path stroke=\"false\"/></a:pathLst>", "<a:pathLst><a:path stroke=\"0\"/></a:pathLst>",
       true},
      {"<a:pathLst><a:path/></a:pathLst>", "<a:pathLst><a:path stroke=\"1\"/></a:pathLst>", false},
      {"<a:pathLst><a:path w=\"10\"/></a:pathLst>", "<a:pathLst><a:path w=\"10.0\"/></a:pathLst>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(custom(c.a) == custom(c.b), c.equal);
  }
  const auto pa = custom(path).path_list.paths[0].commands[0].points[0];
  auto pb = pa;
  EXPECT_TRUE(path_point_equal(pa, pb));
  pb.preserved.push_back({"<a:e/>", 0});
  EXPECT_FALSE(path_point_equal(pa, pb));
}

TEST(GeometryEquality, KindsAndPresetNames) {
  auto rect = read_preset_geometry("<a:prstGeom prst=\"rect\"/>");
  auto upper = read_preset_geometry("<a:prstGeom prst=\"Rect\"/>");
  ASSERT_TRUE(rect && upper);
  EXPECT_NE(Geometry{*rect}, Geometry{*upper});
  const Geometry drawn_rect = custom(
      "<a:pathLst><a:path><a:moveTo><a:pt x=\"l\" y=\"t\"/></a:moveTo><a:lnTo><a:pt x=\"r\" y=\"t\"/>"
      "</a:lnTo><a:lnTo><a:pt x=\"r\" y=\"b\"/></a:lnTo><a:lnTo><a:pt x=\"l\" y=\"b\"/></a:lnTo><a:close/>"
      "</a:path></a:pathLst>");
  EXPECT_NE(Geometry{*rect}, drawn_rect);
  EXPECT_EQ(Geometry{*rect}, Geometry{*rect});

  auto with_list = read_preset_geometry(
      "<a:prstGeom prst=\"rect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 5\"/></a:avLst></a:prstGeom>");
  auto other_list = read_preset_geometry(
      "<a:prstGeom prst=\"rect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 5.0\"><a:x/></a:gd></a:avLst>"
      "</a:prstGeom>");
  ASSERT_TRUE(with_list && other_list);
  EXPECT_FALSE(guide_list_equal(*with_list->adjust_list, *other_list->adjust_list));
  other_list->adjust_list->guide_children[0].clear();
  EXPECT_TRUE(guide_list_equal(*with_list->adjust_list, *other_list->adjust_list));
}

}  // namespace
}  // namespace quarn::dml
