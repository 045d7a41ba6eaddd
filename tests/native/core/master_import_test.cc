/*
 * Exercises bringing a slide master from one presentation into another, first as two separate XML
 * rewrites and then as a whole import. The rewrites are table driven: small documents are built by
 * string helpers, passed through the function under test, and compared byte for byte with an
 * expected text that may be a refusal message instead. The whole import runs on a copy of the
 * destination record, whose package is rebuilt before the master graph is added and which is then
 * committed back. The checks after the commit read the destination, since the copy has been moved
 * from.
 */
#include "core/master_import.hh"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/build.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "pml/layout_id_list.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kMasterImportP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kMasterImportR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Builds a master with list placed directly after clrMap. The prefix is bound to the presentation
// namespace, so passing "q" shows that elements are matched by namespace and not by the literal
// text p:. The r prefix stays fixed.
std::string master_import_master(std::string_view list, std::string_view prefix = "p") {
  const std::string pf(prefix);
  return "<" + pf + ":sldMaster xmlns:" + pf + "=\"" + std::string(kMasterImportP) + "\" xmlns:r=\"" +
         std::string(kMasterImportR) + "\"><" + pf + ":cSld><" + pf + ":spTree><" + pf + ":nvGrpSpPr><" + pf +
         ":cNvPr id=\"1\" name=\"\"/><" + pf + ":cNvGrpSpPr/><" + pf + ":nvPr/></" + pf +
         ":nvGrpSpPr><" + pf + ":grpSpPr/></" + pf + ":spTree></" + pf + ":cSld><" + pf +
         ":clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
         "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
         "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>" +
         std::string(list) + "</" + pf + ":sldMaster>";
}

TEST(MasterPartImport, RenumbersLayoutIdsInPlace) {
  struct Case {
    const char* label;
    std::string xml;
    // Relationship id of a listed layout, mapped to the id it must carry afterwards.
    LayoutIdMap ids;
    std::string expected;  // the output, or the refusal
  };
  // The single quotes and the double space reappear in the expected output, so a rewrite that
  // reserialised the element would fail; just the digits of id may change.
  const std::string one = "<p:sldLayoutIdLst><p:sldLayoutId r:id='rId1'  id=\"2147483649\"/></p:sldLayoutIdLst>";
  // The list and the map have to agree in both directions. A listed rId1 with a map that holds
  // rId9 is an unsupported route, while a mapped rId1 with no list entry in the presentation
  // namespace leaves the inventory incomplete. A missing id attribute is inserted directly after
  // the element name, ahead of the whitespace already there, which is why the tab in one case ends
  // up behind the new id.
  const std::vector<Case> cases = {
      {"one entry", master_import_master(one), {{"rId1", 2147483660u}},
       master_import_master("<p:sldLayoutIdLst><p:sldLayoutId r:id='rId1'  id=\"2147483660\"/></p:sldLayoutIdLst>")},
      {"other prefix",
       master_import_master("<q:sldLayoutIdLst><q:sldLayoutId id=\"7\" r:id=\"rId2\"/></q:sldLayoutIdLst>", "q"),
       {{"rId2", 2147483650u}},
       master_import_master("<q:sldLayoutIdLst><q:sldLayoutId id=\"2147483650\" r:id=\"rId2\"/></q:sldLayoutIdLst>", "q")},
      {"empty map, no list", master_import_master(""), {}, master_import_master("")},
      {"entry outside the list stays",
       master_import_master(one + "<p:extLst><p:ext uri=\"{X}\"><p:sldLayoutId id=\"3\" r:id=\"rId1\"/></p:ext></p:extLst>"),
       {{"rId1", 2147483660u}},
       master_import_master("<p:sldLayoutIdLst><p:sldLayoutId r:id='rId1'  id=\"2147483660\"/></p:sldLayoutIdLst>"
              "<p:extLst><p:ext uri=\"{X}\"><p:sldLayoutId id=\"3\" r:id=\"rId1\"/></p:ext></p:extLst>")},
      {"foreign list passed over",
       master_import_master("<x:sldLayoutIdLst xmlns:x=\"urn:x\"><x:sldLayoutId id=\"1\" r:id=\"rId1\"/></x:sldLayoutIdLst>"),
       {{"rId1", 5}}, "import master failed: qualified layout inventory is incomplete"},
      {"unlisted route", master_import_master(one), {{"rId9", 5}}, "import master failed: layout list has an unsupported route"},
      {"no r:id", master_import_master("<p:sldLayoutIdLst><p:sldLayoutId id=\"1\"/></p:sldLayoutIdLst>"), {{"rId1", 5}},
       "import master failed: layout relationship ID is absent"},
      // An entry written without an id (the schema allows it) gains the fresh one.
      {"no id", master_import_master("<p:sldLayoutIdLst><p:sldLayoutId r:id=\"rId1\"/></p:sldLayoutIdLst>"), {{"rId1", 5}},
       master_import_master("<p:sldLayoutIdLst><p:sldLayoutId id=\"5\" r:id=\"rId1\"/></p:sldLayoutIdLst>")},
      {"no id on a start tag, beside one with an id",
       master_import_master("<p:sldLayoutIdLst><p:sldLayoutId\tr:id=\"rId1\"></p:sldLayoutId>"
                            "<p:sldLayoutId id=\"9\" r:id=\"rId2\"/></p:sldLayoutIdLst>"),
       {{"rId1", 2147483660u}, {"rId2", 2147483661u}},
       master_import_master("<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483660\"\tr:id=\"rId1\"></p:sldLayoutId>"
                            "<p:sldLayoutId id=\"2147483661\" r:id=\"rId2\"/></p:sldLayoutIdLst>")},
      {"duplicate route",
       master_import_master("<p:sldLayoutIdLst><p:sldLayoutId id=\"1\" r:id=\"rId1\"/><p:sldLayoutId id=\"2\" "
              "r:id=\"rId1\"/></p:sldLayoutIdLst>"),
       {{"rId1", 5}}, "import master failed: duplicate layout relationship"},
      {"other root", "<p:sldLayout xmlns:p=\"" + std::string(kMasterImportP) + "\"/>", {},
       "import master failed: qualified master root is required"},
  };
  for (const Case& c : cases) {
    auto out = import_master_part(c.xml, c.ids);
    // Result and refusal share one string, so a case that succeeds where it should be refused
    // fails with the produced XML in the report.
    EXPECT_EQ(out ? *out : out.error().message(), c.expected) << c.label;
  }
}

// Declares both prefixes on the root, so children can use p: elements and r:id attributes without
// declarations of their own.
std::string presentation(std::string_view children) {
  return "<p:presentation xmlns:p=\"" + std::string(kMasterImportP) + "\" xmlns:r=\"" + std::string(kMasterImportR) + "\">" +
         std::string(children) + "</p:presentation>";
}

TEST(MasterIdEntry, AppendsLastInTheList) {
  // The appended entry declares p and r itself although the root has them already, and the
  // ampersand in the relationship id comes out as an XML entity.
  const std::string entry = "<p:sldMasterId xmlns:p=\"" + std::string(kMasterImportP) + "\" xmlns:r=\"" +
                            std::string(kMasterImportR) + "\" id=\"2147483700\" r:id=\"rId&amp;9\"/>";
  // These siblings follow the master list, so the first case also shows that a newly created list
  // goes in front of them.
  const std::string size = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>";
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;
  };
  // A list that has to be created declares p on itself, whereas an existing empty-element list is
  // opened into a start and end tag with no added declaration. Two lists are refused even though
  // both are empty.
  const std::vector<Case> cases = {
      {"no list", presentation(size),
       presentation("<p:sldMasterIdLst xmlns:p=\"" + std::string(kMasterImportP) + "\">" + entry + "</p:sldMasterIdLst>" + size)},
      {"empty-element list", presentation("<p:sldMasterIdLst/>" + size),
       presentation("<p:sldMasterIdLst>" + entry + "</p:sldMasterIdLst>" + size)},
      {"two entries",
       presentation("<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>"
                    "<p:sldMasterId id=\"2147483660\" r:id=\"rId2\"/></p:sldMasterIdLst>" + size),
       presentation("<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>"
                    "<p:sldMasterId id=\"2147483660\" r:id=\"rId2\"/>" + entry + "</p:sldMasterIdLst>" + size)},
      {"two lists", presentation("<p:sldMasterIdLst/><p:sldMasterIdLst/>" + size),
       "import master failed: duplicate master ID lists"},
  };
  for (const Case& c : cases) {
    // The relationship id is passed raw; escaping it for the attribute happens in the callee.
    auto out = add_master_id_entry(c.xml, 2147483700u, "rId&9");
    EXPECT_EQ(out ? *out : out.error().message(), c.expected) << c.label;
  }
}

// Every master and layout id of a record, masters first.
std::vector<uint32_t> all_ids(const Presentation& p) {
  std::vector<uint32_t> ids;
  // An absent id is recorded as 0, so two absent ids would count as a repeat in the uniqueness
  // check.
  for (const auto& entry : p.presentation_part.get().slide_masters) ids.push_back(entry.id.value_or(0));
  // Layout ids follow grouped by master, in list order; the import test below relies on these
  // positions.
  for (const MasterEntry& m : p.masters) {
    auto listed = pml::master_layout_entries(**master_model(m));
    for (const auto& e : *listed) ids.push_back(e.id.value_or(0));
  }
  return ids;
}

TEST(MasterGraphImport, TemplateIntoTemplate) {
  auto destination = open_builtin_template();
  auto source = open_builtin_template();
  ASSERT_TRUE(destination && source);
  // Taken before the import because the commit changes the destination.
  const std::vector<uint32_t> before = all_ids(*destination);
  const uint32_t largest = *std::ranges::max_element(before);
  Presentation work = *destination;
  // The package built from the copy replaces the copy's own before the graph import runs on it.
  // The destination itself stays as it was until the commit.
  auto built = build_package(work, true);
  ASSERT_TRUE(built);
  work.package = std::move(*built);
  auto layouts = import_master_graph(work, *source, 0);
  ASSERT_TRUE(layouts) << layouts.error().message();
  // The returned values are indices into the destination's layouts. The template has 11, at 0 to
  // 10, so the copies take 11 to 21.
  EXPECT_EQ(*layouts, (std::vector<uint64_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
  auto committed = commit_staged_edit(*destination, std::move(work));
  ASSERT_TRUE(committed) << committed.error().message();
  const Presentation& p = *destination;
  ASSERT_EQ(p.masters.size(), 2u);
  ASSERT_EQ(p.layouts.size(), 22u);
  // New parts take the next number: the template holds slideMaster1 and slideLayout1 to
  // slideLayout11.
  EXPECT_EQ(p.masters[1].part_name, "/ppt/slideMasters/slideMaster2.xml");
  EXPECT_EQ(p.layouts[11].part_name, "/ppt/slideLayouts/slideLayout12.xml");
  EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/theme/theme3.xml"));
  const std::vector<uint32_t> after = all_ids(p);
  // A set drops duplicates, so equal sizes mean that no id occurs twice.
  EXPECT_EQ(std::set<uint32_t>(after.begin(), after.end()).size(), after.size()) << "ids repeat";
  // New layouts past every id in use, the master past its layouts.
  EXPECT_EQ(after[1], largest + 12);
  // Index 13 is the first imported layout: two masters come first, then the 11 layouts of the
  // original master.
  for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(after[2 + 11 + i], largest + 1 + i);
  // The imported master lists the imported layouts; each points back to it.
  for (uint64_t k = 11; k < 22; ++k) {
    // Takes the layout's first relationship by position and has the lookup check it against the
    // master type, so the test depends on that relationship being stored first.
    auto target = related_part_name(p.package, p.layouts[k].part_name,
                                    opc::part_relationships(p.package, p.layouts[k].part_name)->relationships[0].id,
                                    rel_type::kSlideMaster);
    ASSERT_TRUE(target) << target.error().message();
    EXPECT_EQ(*target, p.masters[1].part_name);
  }
  // The template has one master, so source index 1 is one past the end and is reported as an
  // error.
  auto missing = import_master_graph(*destination, *source, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "import master failed: source master is absent");
}

}  // namespace
}  // namespace quarn::core
