// Shape ids: finding them in raw XML, renumbering a part, drawing new ids.

#include <gtest/gtest.h>

#include <string>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Leaves p:sld, p:cSld and p:spTree open. kClose ends the inner two, so text passed as the second
// argument of shape_id_part lands inside the slide but outside its tree, where the timing belongs.
constexpr std::string_view kOpen =
    R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:cSld><p:spTree>)";
constexpr std::string_view kClose = "</p:spTree></p:cSld>";

// The id is pasted in without escaping, so a row can pass a character reference or a leading space
// to the scan exactly as written.
std::string cnvpr(std::string_view id) { return R"(<p:cNvPr id=")" + std::string(id) + R"(" name="x"/>)"; }

std::string shape_id_part(std::string_view tree, std::string_view after = "") {
  return std::string(kOpen) + std::string(tree) + std::string(kClose) + std::string(after) + "</p:sld>";
}

// The first id stays 1. The others are numbered upwards from 2, skipping each number that a
// reference in the part names. References to known elements follow their shape, while the spid of
// p:other is left as it is.
TEST(ShapeIds, RenumberingFollowsReferences) {
  const std::string xml = shape_id_part(
      cnvpr("1") + cnvpr("2") + cnvpr("3") + cnvpr("7") +
          R"(<a:stCxn id="3" idx="0"/><a:endCxn id="7" idx="1"/>)",
      R"(<p:timing><p:spTgt spid="2"/><p:bldP spid="7" grpId="0"/><p:other spid="2"/></p:timing>)");
  auto r = rewrite_shape_ids(xml);
  ASSERT_TRUE(r) << printed(r);
  // References name 2, 3 and 7, so the free numbers are 4, 5 and 6, given out in document order.
  EXPECT_EQ(r->map.at(2), 4u);
  EXPECT_EQ(r->map.at(3), 5u);
  EXPECT_EQ(r->map.at(7), 6u);
  EXPECT_EQ(r->xml, shape_id_part(cnvpr("1") + cnvpr("4") + cnvpr("5") + cnvpr("6") +
                             R"(<a:stCxn id="5" idx="0"/><a:endCxn id="6" idx="1"/>)",
                         R"(<p:timing><p:spTgt spid="4"/><p:bldP spid="6" grpId="0"/><p:other spid="2"/></p:timing>)"));
}

// The map can hold one new id for an old one, so a reference to 2 follows the first shape that had
// it. Number 2 is named by the connector and is skipped: the new ids are 3, 4 and 5, the last for
// the second shape with id 1.
TEST(ShapeIds, DuplicatesBecomeUniqueAndReferencesFollowTheFirst) {
  const std::string xml =
      shape_id_part(cnvpr("1") + cnvpr("2") + cnvpr("2") + cnvpr("1") + R"(<a:stCxn id="2" idx="0"/>)");
  auto r = rewrite_shape_ids(xml);
  ASSERT_TRUE(r) << printed(r);
  EXPECT_EQ(r->xml, shape_id_part(cnvpr("1") + cnvpr("3") + cnvpr("4") + cnvpr("5") + R"(<a:stCxn id="3" idx="0"/>)"));
}

TEST(ShapeIds, DanglingReferencesAreNotCaptured) {
  // Shape 4 was removed; a connector and an animation still name it. No
  // shape may take id 4, or they would silently point at it.
  const std::string xml = shape_id_part(cnvpr("1") + cnvpr("9") + cnvpr("10") + R"(<a:stCxn id="4" idx="0"/>)",
                               R"(<p:timing><p:spTgt spid="3"/></p:timing>)");
  auto r = rewrite_shape_ids(xml);
  ASSERT_TRUE(r) << printed(r);
  // Ids 3 and 4 are named by the leftover references. Shape 9 takes 2, and shape 10 has to jump to
  // 5.
  EXPECT_EQ(r->map.at(9), 2u);
  EXPECT_EQ(r->map.at(10), 5u);
  EXPECT_EQ(r->xml, shape_id_part(cnvpr("1") + cnvpr("2") + cnvpr("5") + R"(<a:stCxn id="4" idx="0"/>)",
                         R"(<p:timing><p:spTgt spid="3"/></p:timing>)"));
  // A tree whose new shapes draw ids sees the dangling connector end too.
  auto tree = read_slide_shape_tree(
      R"(<p:spTree xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)"
      R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="3" name="c"/><p:cNvCxnSpPr><a:stCxn id="2" idx="0"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp></p:spTree>)",
      {});
  ASSERT_TRUE(tree) << printed(tree);
  // The tree uses 1, the connector is 3 and its start names 2, so the first free id is 4. A draw
  // also marks its id as used, which is why the second one gives 5. A failed draw would show as 0.
  UsedShapeIds used = collect_used_shape_ids(*tree);
  EXPECT_EQ(draw_shape_id(used).value_or(0), 4u);
  EXPECT_EQ(draw_shape_id(used).value_or(0), 5u);
}

// An id that does not count is left as written and gets no new number. The namespace of the
// element decides, not its prefix, and the id attribute must have no prefix.
TEST(ShapeIds, WhatCountsAsAShapeId) {
  struct Row {
    std::string tree;
    std::string expected;
  };
  const Row rows[] = {
      // Leading zeros and references are read, then written plainly.
      {cnvpr("1") + cnvpr("007"), cnvpr("1") + cnvpr("2")},
      {cnvpr("1") + cnvpr("&#55;"), cnvpr("1") + cnvpr("2")},
      // Not shape ids: letters, signs, spaces, another namespace, a prefixed id.
      {cnvpr("1") + cnvpr("x") + cnvpr("-3") + cnvpr(" 4"), cnvpr("1") + cnvpr("x") + cnvpr("-3") + cnvpr(" 4")},
      {R"(<q:cNvPr xmlns:q="urn:q" id="5"/>)", R"(<q:cNvPr xmlns:q="urn:q" id="5"/>)"},
      {R"(<p:cNvPr x:id="5" xmlns:x="urn:x"/>)", R"(<p:cNvPr x:id="5" xmlns:x="urn:x"/>)"},
      {R"(<pp:cNvPr xmlns:pp="http://schemas.openxmlformats.org/presentationml/2006/main" id="9"/>)",
       R"(<pp:cNvPr xmlns:pp="http://schemas.openxmlformats.org/presentationml/2006/main" id="2"/>)"},
      // Only the tree's own id: unchanged.
      {cnvpr("1"), cnvpr("1")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tree);
    auto r = renumber_part_shape_ids(shape_id_part(row.tree));
    ASSERT_TRUE(r) << printed(r);
    EXPECT_EQ(*r, shape_id_part(row.expected));
  }
}

TEST(ShapeIds, Refusals) {
  struct Row {
    std::string xml;
    std::string expected;
  };
  // The rows with ids at the top of the 32-bit range must succeed: new ids fill gaps from below
  // and are not counted on from the highest one, so nothing overflows.
  const Row rows[] = {
      {"<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">",
       "invalid value: shape XML ended before its root closed"},
      {shape_id_part(cnvpr("4294967294") + cnvpr("2")), "ok"},
      {shape_id_part(cnvpr("4294967295") + cnvpr("2")), "ok"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.xml);
    EXPECT_EQ(printed(rewrite_shape_ids(row.xml)), row.expected);
  }
  // The element before it takes four bytes, so the stray closing tag starts at offset 4.
  EXPECT_EQ(printed(scan_shape_xml("<a/></b>", NamespaceScope{})),
            "XML error: closing tag without an open element at position 4: </b>");
}

}  // namespace
}  // namespace quarn::pml
