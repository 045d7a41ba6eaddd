/*
 * Tests that drawing geometry read from XML behaves as a plain value: it compares by structure,
 * copies deeply, and survives a write and a second read. Most tests build short XML bodies, pass
 * them through the reader and compare the resulting records, while the operand test builds its
 * values directly. The round-trip test also sends each record through the writer and reads the
 * result again. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include "dml/geometry.hh"
#include "dml/geometry_reader.hh"
#include "dml/geometry_writer.hh"

namespace quarn::dml {
namespace {

// Declares the prefix a, so each test body can use a: names without repeating the namespace. The
// body and the closing tag are appended to it.
const std::string kGeometryEqualityOpen =
    "<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";

// Wraps the body in a custGeom element and parses it. The check is EXPECT, not ASSERT, because
// ASSERT returns without a value and so cannot be used in a function that returns one. A failed
// read is therefore recorded as a test failure and the caller carries on with an empty geometry.
CustomGeometry geometry_equality_custom(const std::string& body) {
  auto g = read_custom_geometry(kGeometryEqualityOpen + body + "</a:custGeom>");
  EXPECT_TRUE(g) << fmt_geometry_error(g.error());
  return g ? *g : CustomGeometry{};
}

TEST(GeometryEquality, ComparesStructureInOrder) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // One path with a single moveTo, added to bodies whose difference lies elsewhere. The point
  // check after the loop relies on its having a first path, command and point.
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
    // The result of == is itself compared with the expected flag, so one loop covers both equal
    // and unequal pairs.
    EXPECT_EQ(geometry_equality_custom(c.a) == geometry_equality_custom(c.b), c.equal);
  }
  // The point is copied out, because the geometry it comes from is a temporary that ends with this
  // statement.
  const auto pa = geometry_equality_custom(path).path_list.paths[0].commands[0].points[0];
  auto pb = pa;
  EXPECT_TRUE(path_point_equal(pa, pb));
  // Coordinates still match here; a single kept child is enough to make the points differ.
  pb.preserved.push_back({"<a:e/>", 0});
  EXPECT_FALSE(path_point_equal(pa, pb));
}

TEST(GeometryEquality, KindsAndPresetNames) {
  auto rect = read_preset_geometry("<a:prstGeom prst=\"rect\"/>");
  // The reader accepts this spelling too, so the difference in case has to show up in the
  // comparison.
  auto upper = read_preset_geometry("<a:prstGeom prst=\"Rect\"/>");
  ASSERT_TRUE(rect && upper);
  EXPECT_NE(Geometry{*rect}, Geometry{*upper});
  // Traces the box l,t to r,t to r,b to l,b. It still differs from the preset, since equality
  // looks at the kind of geometry held and not at the outline drawn.
  const Geometry drawn_rect = geometry_equality_custom(
      "<a:pathLst><a:path><a:moveTo><a:pt x=\"l\" y=\"t\"/></a:moveTo><a:lnTo><a:pt x=\"r\" y=\"t\"/>"
      "</a:lnTo><a:lnTo><a:pt x=\"r\" y=\"b\"/></a:lnTo><a:lnTo><a:pt x=\"l\" y=\"b\"/></a:lnTo><a:close/>"
      "</a:path></a:pathLst>");
  EXPECT_NE(Geometry{*rect}, drawn_rect);
  EXPECT_EQ(Geometry{*rect}, Geometry{*rect});

  auto with_list = read_preset_geometry(
      "<a:prstGeom prst=\"rect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 5\"/></a:avLst></a:prstGeom>");
  // Differs from the list above in two ways: 5.0 for 5, and a kept child inside the guide. Only
  // the child matters, as the lists become equal once it is cleared.
  auto other_list = read_preset_geometry(
      "<a:prstGeom prst=\"rect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 5.0\"><a:x/></a:gd></a:avLst>"
      "</a:prstGeom>");
  ASSERT_TRUE(with_list && other_list);
  EXPECT_FALSE(guide_list_equal(*with_list->adjust_list, *other_list->adjust_list));
  other_list->adjust_list->guide_children[0].clear();
  EXPECT_TRUE(guide_list_equal(*with_list->adjust_list, *other_list->adjust_list));
}


// An operand is a literal or a name; a name of up to eight bytes is kept in
// the operand itself, a longer one on the heap. Either way it reads, copies,
// moves and compares as a value.
TEST(GuideOperandValue, NamesOnBothSidesOfTheInlineLimitBehaveAsValues) {
  // Lengths are 1, 3, 3, 8, 9, 11 and 200 bytes, so the limit of eight is tested exactly and one
  // byte past it.
  const std::string names[] = {"a", "adj", "wd2", "adj12345", "adj123456", "connsiteX10",
                               std::string(200, 'g')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    GuideOperand o = GuideOperand::guide(name);
    EXPECT_FALSE(o.is_literal());
    EXPECT_EQ(o.name(), name);
    GuideOperand copy = o;
    EXPECT_EQ(copy, o);
    EXPECT_EQ(copy.name(), name);
    // Only heap names could end up sharing one buffer after a shallow copy.
    if (name.size() > 8) {
      EXPECT_NE(copy.name().data(), o.name().data()) << "a deep copy";
    }
    // Starts as a literal, so the assignment also has to change the kind of operand.
    GuideOperand assigned = GuideOperand::literal(7);
    assigned = o;
    EXPECT_EQ(assigned, o);
    assigned = assigned;  // self-assignment keeps the value
    EXPECT_EQ(assigned.name(), name);
    GuideOperand moved = std::move(copy);
    EXPECT_EQ(moved.name(), name);
    // The target already holds a short name, so for long names the move replaces inline storage
    // with heap storage.
    GuideOperand target = GuideOperand::guide("zz");
    target = std::move(moved);
    EXPECT_EQ(target, o);
    // A name differs from a literal, from a longer or shorter name, and
    // from the same text read as a number.
    EXPECT_NE(o, GuideOperand::literal(0));
    // For adj12345 this makes nine bytes, comparing an inline name with a heap one. The next check
    // keeps the length and changes just the last byte, giving adj1234#.
    EXPECT_NE(o, GuideOperand::guide(name + "x"));
    EXPECT_NE(o, GuideOperand::guide(name.substr(0, name.size() - 1) + "#"));
  }
  EXPECT_NE(GuideOperand::guide("1"), GuideOperand::literal(1));
  // Zero and negative zero differ in their bits, so this holds only if literals compare as
  // numbers.
  EXPECT_EQ(GuideOperand::literal(0.0), GuideOperand::literal(-0.0));
  EXPECT_EQ(GuideOperand{}, GuideOperand::literal(0));
  EXPECT_NE(GuideOperand::literal(1), GuideOperand::literal(2));
  EXPECT_LE(sizeof(GuideOperand), 16u);
}

// Geometry records read, compare, copy and write as before whatever they
// hold: guides with short and long names, arcs, many paths of many commands.
TEST(GeometryRecords, ReadCompareCopyAndWriteAsValues) {
  // Builds 40 paths of 32 commands each: a moveTo, 30 lnTo and a close. The y names are 14 bytes
  // long, so those operands use the heap.
  std::string many_paths = "<a:pathLst>";
  for (int p = 0; p < 40; ++p) {
    many_paths += "<a:path w=\"" + std::to_string(100 + p) + "\" h=\"50\"><a:moveTo><a:pt x=\"0\" y=\"" +
                  std::to_string(p) + "\"/></a:moveTo>";
    for (int c = 0; c < 30; ++c) {
      many_paths += "<a:lnTo><a:pt x=\"" + std::to_string(c * 7) + "\" y=\"longGuideName" +
                    std::to_string(c % 3) + "\"/></a:lnTo>";
    }
    many_paths += "<a:close/></a:path>";
  }
  many_paths += "</a:pathLst>";
  const std::string cases[] = {
      "<a:pathLst/>",
      "<a:avLst><a:gd name=\"adj\" fmla=\"val 50000\"/></a:avLst>"
      "<a:gdLst><a:gd name=\"x1\" fmla=\"*/ w adj 100000\"/>"
      "<a:gd name=\"aVeryLongGuideName\" fmla=\"+- x1 anotherLongName 0\"/>"
      "<a:gd name=\"t2\" fmla=\"?: x1 aVeryLongGuideName -3.5\"/></a:gdLst>"
      "<a:rect l=\"l\" t=\"t\" r=\"aVeryLongGuideName\" b=\"b\"/>"
      "<a:pathLst><a:path w=\"100\" h=\"100\" stroke=\"0\"><a:moveTo><a:pt x=\"0\" y=\"vc\"/></a:moveTo>"
      "<a:arcTo wR=\"wd2\" hR=\"aVeryLongGuideName\" stAng=\"cd2\" swAng=\"-5400000\"/>"
      "<a:arcTo wR=\"1\" hR=\"2\" stAng=\"0\" swAng=\"21600000\"><a:extLst/></a:arcTo>"
      "<a:cubicBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"x1\" y=\"t2\"/><a:pt x=\"r\" y=\"b\"/></a:cubicBezTo>"
      "<a:lnTo><a:pt x=\"hc\" y=\"t\"><a:kept/></a:pt></a:lnTo><a:close/></a:path></a:pathLst>",
      many_paths,
  };
  for (const std::string& body : cases) {
    // Cut to 80 characters because the generated body is very long.
    SCOPED_TRACE(body.substr(0, 80));
    const std::string text = kGeometryEqualityOpen + body + "</a:custGeom>";
    auto read = read_custom_geometry(text);
    ASSERT_TRUE(read) << fmt_geometry_error(read.error());
    auto written = write_custom_geometry(*read);
    ASSERT_TRUE(written);
    // These bodies are in the writer's own form: written back byte for byte.
    EXPECT_EQ(*written, "<a:custGeom>" + (body == "<a:pathLst/>" ? "<a:pathLst></a:pathLst>" : body) +
                            "</a:custGeom>");
    // Drops the 12 characters of the written opening tag, which has no namespace declaration, and
    // puts the declaring one in its place.
    auto again = read_custom_geometry(kGeometryEqualityOpen + written->substr(12));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *read);

    CustomGeometry copy = *read;
    EXPECT_EQ(copy, *read);
    EXPECT_EQ(*write_custom_geometry(copy), *written);
    const Geometry boxed_copy = copy;
    EXPECT_EQ(std::get<CustomGeometry>(boxed_copy), *read);
    // A copy is deep: editing every operand of the copy leaves the original.
    for (GeometryPath& path : copy.path_list.paths) {
      for (PathCommand& command : path.commands) {
        for (PathPoint& point : command.points) point.y = GuideOperand::guide("editedLongName");
        if (command.arc) command.arc->h_r = GuideOperand::literal(9);
      }
    }
    // The body with an empty path list gives the loop nothing to edit, so its copy stays equal.
    if (!read->path_list.paths.empty()) {
      EXPECT_NE(copy, *read);
    }
    // Writing the original again would expose any edit that reached it through shared storage.
    EXPECT_EQ(*write_custom_geometry(*read), *written);
    CustomGeometry moved = std::move(copy);
    if (!read->path_list.paths.empty()) {
      EXPECT_NE(moved, *read);
    }
    CustomGeometry assigned;
    assigned = *read;
    EXPECT_EQ(assigned, *read);
  }
}

}  // namespace
}  // namespace quarn::dml
