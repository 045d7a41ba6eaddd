// The table styles a part uses, and the part with its tables pointed at
// other ids: through groups, never into alternate content.

#include "core/table_style_scan.hh"

#include <gtest/gtest.h>

#include "opc/content_types.hh"

namespace quarn::core {
namespace {

// Runs one function over small slides: it gathers the style keys that tables use and returns the
// part's bytes, rewritten when a map is given. Passing a null map means collect only. The builders
// nest, with tables inside groups inside a slide, and package_with stores the result under a
// chosen content type, which decides whether the part is read for tables.
constexpr std::string_view kTableStyleScanSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// The properties are placed right after the opening a:tbl tag. An empty string gives a table
// without a:tblPr, whose key is the empty optional.
std::string table_style_scan_table(std::string_view properties) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></p:xfrm>"
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>" +
         std::string(properties) +
         "<a:tblGrid><a:gridCol w=\"100\"/></a:tblGrid><a:tr h=\"100\"><a:tc><a:txBody><a:bodyPr/><a:p/>"
         "</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

std::string table_style_scan_group(std::string_view inner) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + std::string(inner) + "</p:grpSp>";
}

// The mc prefix is declared for the alternate content fixture. The XML declaration and its line
// break are part of the text, so the byte comparisons cover them too.
std::string table_style_scan_slide(std::string_view shapes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + std::string(shapes) + "</p:spTree></p:cSld></p:sld>";
}

// The firstRow flag is there to show later that a rewrite of the id leaves the other table
// properties alone.
const std::string kX = "<a:tblPr firstRow=\"1\"><a:tableStyleId>{X}</a:tableStyleId></a:tblPr>";
const std::string kLowerX = "<a:tblPr><a:tableStyleId>{x}</a:tableStyleId></a:tblPr>";
// The table inside has a key of its own, so {ALT} among the collected keys would reveal a descent
// into the choice.
const std::string kAlternate =
    "<mc:AlternateContent><mc:Choice Requires=\"a\">" + table_style_scan_table("<a:tblPr><a:tableStyleId>{ALT}</a:tableStyleId></a:tblPr>") +
    "</mc:Choice><mc:Fallback/></mc:AlternateContent>";

opc::OpcPackage package_with(const std::string& bytes, std::string_view type = kTableStyleScanSlideType) {
  opc::OpcPackage package;
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", bytes);
  opc::set_override_content_type(package.content_types, "/ppt/slides/slide1.xml", type);
  return package;
}

TEST(TableStyleScan, CollectsKeys) {
  using Keys = std::set<TableStyleKey>;
  struct Case {
    std::string name, xml;
    Keys expected;
  };
  // A table without properties is recorded as an empty key and not skipped, while a slide without
  // tables gives an empty set. {X} and {x} stay two keys, so ids are not folded to one case at
  // this stage.
  const std::vector<Case> cases = {
      {"styled and without tblPr", table_style_scan_slide(table_style_scan_table(kX) + table_style_scan_table("")), Keys{std::nullopt, "{X}"}},
      {"group in a group", table_style_scan_slide(table_style_scan_group(table_style_scan_group(table_style_scan_table(kX)))), Keys{"{X}"}},
      {"not inside alternate content", table_style_scan_slide(kAlternate), Keys{}},
      {"case kept apart", table_style_scan_slide(table_style_scan_table(kX) + table_style_scan_table(kLowerX)), Keys{"{X}", "{x}"}},
      {"no table", table_style_scan_slide(""), Keys{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto package = package_with(c.xml);
    Keys in_use;
    auto bytes = collect_and_remap_table_style_ids(package, "/ppt/slides/slide1.xml", in_use, nullptr);
    ASSERT_TRUE(bytes) << bytes.error().message();
    // Collecting must hand back the stored bytes exactly, not a newly written form of the same
    // XML.
    EXPECT_EQ(*bytes, c.xml);
    EXPECT_EQ(in_use, c.expected);
  }
}

TEST(TableStyleScan, Remaps) {
  using Map = std::map<TableStyleKey, std::string>;
  // Three places are covered at once: {X} at the top level, a table without a key inside a group,
  // and {ALT} in alternate content.
  const std::string xml = table_style_scan_slide(table_style_scan_table(kX) + table_style_scan_group(table_style_scan_table("")) + kAlternate);
  const auto package = package_with(xml);
  {
    std::set<TableStyleKey> in_use;
    // The grouped table's empty key has no entry here, and a key the map lacks leaves its table as
    // it was.
    const Map same{{"{X}", "{X}"}};
    auto bytes = collect_and_remap_table_style_ids(package, "/ppt/slides/slide1.xml", in_use, &same);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, xml) << "a map that changes nothing keeps the stored bytes";
  }
  std::set<TableStyleKey> in_use;
  // The empty key can be mapped as well: the grouped table has no a:tblPr, so the rewrite has to
  // add one to hold {Y}.
  const Map map{{"{X}", "{NEW}"}, {std::nullopt, "{Y}"}};
  auto bytes = collect_and_remap_table_style_ids(package, "/ppt/slides/slide1.xml", in_use, &map);
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(in_use, (std::set<TableStyleKey>{std::nullopt, "{X}"})) << "the ids read, before the rewrite";
  std::set<TableStyleKey> again;
  // The result is stored and scanned again, so the check rests on the keys read back and not on
  // how the XML was written out.
  const auto rewritten = package_with(*bytes);
  auto reread = collect_and_remap_table_style_ids(rewritten, "/ppt/slides/slide1.xml", again, nullptr);
  ASSERT_TRUE(reread);
  EXPECT_EQ(again, (std::set<TableStyleKey>{"{NEW}", "{Y}"}));
  EXPECT_NE(bytes->find("<a:tableStyleId>{Y}</a:tableStyleId>"), std::string::npos);
  EXPECT_NE(bytes->find("firstRow=\"1\""), std::string::npos);
  EXPECT_NE(bytes->find("{ALT}"), std::string::npos) << "alternate content stays as written";
}

TEST(TableStyleScan, OtherPartsAndFailures) {
  const std::string xml = table_style_scan_slide(table_style_scan_table(kX));
  // The XML and the map would give a rewrite if the part were a slide. Under these content types
  // the bytes come back unchanged and no key is collected.
  for (std::string_view type : {"image/png", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"}) {
    const auto package = package_with(xml, type);
    std::set<TableStyleKey> in_use;
    const std::map<TableStyleKey, std::string> map{{"{X}", "{Z}"}};
    auto bytes = collect_and_remap_table_style_ids(package, "/ppt/slides/slide1.xml", in_use, &map);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, xml);
    EXPECT_TRUE(in_use.empty());
  }
  std::set<TableStyleKey> in_use;
  // An empty package gives an error naming the part, in contrast to a part of another type, which
  // succeeds untouched.
  auto missing = collect_and_remap_table_style_ids(opc::OpcPackage{}, "/ppt/slides/slide1.xml", in_use, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "package part is missing: /ppt/slides/slide1.xml");
  // The start tag is cut short, so parsing must fail. Just the prefix is compared, because the
  // parser's own wording follows it.
  auto broken = collect_and_remap_table_style_ids(package_with("<p:sld"), "/ppt/slides/slide1.xml", in_use, nullptr);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("malformed PresentationML part /ppt/slides/slide1.xml: "))
      << broken.error().message();
}

}  // namespace
}  // namespace quarn::core
