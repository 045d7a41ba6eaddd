// Table styles carried with imported tables: the pictures their fills use
// follow them once, an already copied picture is reused, and resources the
// import cannot carry are refused.

#include "core/table_style_import.hh"

#include <gtest/gtest.h>

#include <regex>

#include "opc/content_types.hh"
#include "opc/relationships.hh"

namespace quarn::core {
namespace {

// Builds a source package whose slide uses table styles with picture fills, imports it into a
// nearly empty presentation, and checks what arrived. The small XML builders feed source_package,
// which links the main part to the style list and the list to its pictures. import_table_styles
// returns a map of style ids, writes to the destination, and shares the copied map with its caller
// to record which source part became which destination part.
constexpr std::string_view kTableStyleImportSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
// The trailing slash lets a type suffix be appended directly. Where this text serves as the r
// namespace, the slash is cut off again.
constexpr std::string_view kTableStyleImportR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kTableStyleImportA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kTableStyleImportMain = "/ppt/presentation.xml";
constexpr std::string_view kTableStyleImportSlide = "/ppt/slides/slide1.xml";

std::string rel_type(std::string_view suffix) { return std::string(kTableStyleImportR) + std::string(suffix); }

// One table frame is written per key, with the key as its tableStyleId. An empty list gives a
// valid slide without tables.
std::string slide_with_keys(std::initializer_list<std::string> keys) {
  std::string frames;
  for (const std::string& key : keys) {
    frames += "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/>"
              "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></p:xfrm>"
              "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
              "<a:tblPr><a:tableStyleId>" + key + "</a:tableStyleId></a:tblPr>"
              "<a:tblGrid><a:gridCol w=\"100\"/></a:tblGrid><a:tr h=\"100\"><a:tc><a:txBody><a:bodyPr/><a:p/>"
              "</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  }
  return "<p:sld xmlns:a=\"" + kTableStyleImportA + "\" xmlns:r=\"" + std::string(kTableStyleImportR).substr(0, kTableStyleImportR.size() - 1) +
         "\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
         "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         frames + "</p:spTree></p:cSld></p:sld>";
}

// The fragment uses the a and r prefixes without declaring them, so it can be read as XML only
// inside the list root that declares both.
std::string picture_style(std::string_view id, std::string_view rid) {
  return "<a:tblStyle styleId=\"" + std::string(id) + "\" styleName=\"P\"><a:tblBg><a:fill><a:blipFill>"
         "<a:blip r:embed=\"" + std::string(rid) + "\"/></a:blipFill></a:fill></a:tblBg></a:tblStyle>";
}

std::string table_style_import_list_of(const std::string& styles) {
  return "<a:tblStyleLst xmlns:a=\"" + kTableStyleImportA + "\" xmlns:r=\"" + std::string(kTableStyleImportR).substr(0, kTableStyleImportR.size() - 1) +
         "\" def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\">" + styles + "</a:tblStyleLst>";
}

// The next id is derived from the ids present, so a relationship added later does not take one
// already in the list.
opc::RelationshipSet table_style_import_set_of(std::vector<opc::Relationship> list) {
  opc::RelationshipSet set;
  set.relationships = std::move(list);
  set.next_id = opc::next_id_after(set.relationships);
  return set;
}

// A source whose list part holds `styles` and relates to `relationships`,
// with one slide using `keys`; the pictures /ppt/media/a.png and b.png
// hold equal bytes.
opc::OpcPackage source_package(const std::string& styles, std::vector<opc::Relationship> relationships,
                               std::initializer_list<std::string> keys) {
  opc::OpcPackage package;
  opc::set_part_bytes(package, kTableStyleImportMain, std::string("<p:presentation/>"));
  // This relationship is how the style list is reached from the main part: tableStyles.xml
  // resolves against /ppt/presentation.xml to /ppt/tableStyles.xml.
  opc::set_part_relationships(package, kTableStyleImportMain,
                              table_style_import_set_of({{"rId1", rel_type("tableStyles"), "tableStyles.xml", std::nullopt}}));
  opc::set_part_bytes(package, "/ppt/tableStyles.xml", table_style_import_list_of(styles));
  // With no relationships the list part gets no set at all, which the refusal test needs for an
  // rId1 that leads nowhere.
  if (!relationships.empty()) opc::set_part_relationships(package, "/ppt/tableStyles.xml", table_style_import_set_of(relationships));
  // Both pictures are stored whether or not a style relates to them, so a count of copied parts
  // reflects use and not mere presence.
  for (const char* picture : {"/ppt/media/a.png", "/ppt/media/b.png"}) {
    opc::set_part_bytes(package, picture, std::string("PNGBYTES"));
    opc::set_override_content_type(package.content_types, picture, "image/png");
  }
  opc::set_part_bytes(package, kTableStyleImportSlide, slide_with_keys(keys));
  opc::set_override_content_type(package.content_types, kTableStyleImportSlide, kTableStyleImportSlideType);
  return package;
}

// The main part has neither a style list nor relationships, so an import that carries styles has
// to create both.
Presentation empty_destination() {
  Presentation destination;
  destination.main_part_name = std::string(kTableStyleImportMain);
  opc::set_part_bytes(destination.package, kTableStyleImportMain, std::string("<p:presentation/>"));
  return destination;
}

// Ids come back in document order with repeats kept, so two fills sharing one picture give two
// entries. The view is first copied to a string that outlives the loop, because the regex
// iterators point into it.
std::vector<std::string> embeds(std::string_view xml) {
  std::vector<std::string> out;
  const std::string text(xml);
  static const std::regex embed("r:embed=\"([^\"]+)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), embed), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

TEST(TableStyleImport, PicturesOfCarriedStylesFollowOnce) {
  const opc::Relationship to_a{"rId1", rel_type("image"), "media/a.png", std::nullopt};
  const opc::Relationship to_b{"rId2", rel_type("image"), "media/b.png", std::nullopt};
  struct Case {
    const char* name;
    std::string styles;
    std::vector<opc::Relationship> relationships;
    std::vector<std::string> expected_embeds;  // in the destination list, in order
    std::size_t pictures = 0;                   // media parts copied
  } cases[] = {
      {"two styles on one picture relationship", picture_style("{P1}", "rId1") + picture_style("{P2}", "rId1"),
       {to_a}, {"rId0", "rId0"}, 1},
      // The second relationship leads to bytes the first one's copy already
      // holds: it reuses that relationship, and the list part holds it once
      // (an empty set numbers its first Id 0).
      {"two relationships to equal pictures", picture_style("{P1}", "rId1") + picture_style("{P2}", "rId2"),
       {to_a, to_b}, {"rId0", "rId0"}, 1},
  };
  for (const Case& c : cases) {
    // The slide uses both keys, so both styles have to be carried.
    opc::OpcPackage source = source_package(c.styles, c.relationships, {"{P1}", "{P2}"});
    Presentation destination = empty_destination();
    PartNameMap copied;
    // This set names the source parts whose tables are looked at for style ids.
    const PartNameSet carried = {std::string(kTableStyleImportSlide)};
    auto map = import_table_styles(destination, kTableStyleImportMain, source, carried, copied);
    ASSERT_TRUE(map) << c.name << ": " << map.error().message();
    // The destination has no styles to clash with or to reuse, so each id maps to itself.
    EXPECT_EQ(map->at("{P1}"), "{P1}") << c.name;
    EXPECT_EQ(map->at("{P2}"), "{P2}") << c.name;
    auto list = opc::part_bytes(destination.package, "/ppt/tableStyles1.xml");
    ASSERT_TRUE(list) << c.name;
    EXPECT_EQ(embeds(*list), c.expected_embeds) << c.name;
    const opc::RelationshipSet* rels = opc::part_relationships(destination.package, "/ppt/tableStyles1.xml");
    ASSERT_NE(rels, nullptr) << c.name;
    // In the second row rId1 copies a.png to a1.png and creates rId0. rId2 then finds equal bytes
    // behind rId0 and uses it again, so b.png is never copied and a single relationship remains.
    ASSERT_EQ(rels->relationships.size(), 1u) << c.name;
    EXPECT_EQ(rels->relationships[0].target, "media/a1.png") << c.name;
    EXPECT_EQ(copied.size(), c.pictures) << c.name;
    EXPECT_EQ(opc::part_bytes(destination.package, "/ppt/media/a1.png"), std::optional<std::string_view>("PNGBYTES"))
        << c.name;
  }
}

TEST(TableStyleImport, AnAlreadyCopiedPictureIsReused) {
  opc::OpcPackage source = source_package(picture_style("{P1}", "rId1"),
                                          {{"rId1", rel_type("image"), "media/a.png", std::nullopt}}, {"{P1}"});
  Presentation destination = empty_destination();
  opc::set_part_bytes(destination.package, "/ppt/media/image7.png", std::string("PNGBYTES"));
  // The entry stands for a copy made earlier in the same transfer: source part name first,
  // destination part name second. Its bytes are stored under that destination name just above.
  PartNameMap copied = {{"/ppt/media/a.png", "/ppt/media/image7.png"}};
  auto map = import_table_styles(destination, kTableStyleImportMain, source, {std::string(kTableStyleImportSlide)}, copied);
  ASSERT_TRUE(map) << map.error().message();
  const opc::RelationshipSet* rels = opc::part_relationships(destination.package, "/ppt/tableStyles1.xml");
  ASSERT_NE(rels, nullptr);
  ASSERT_EQ(rels->relationships.size(), 1u);
  // The target comes from the seeded entry, where a fresh copy would have been named a1.png as in
  // the previous test.
  EXPECT_EQ(rels->relationships[0].target, "media/image7.png");
  EXPECT_FALSE(opc::part_bytes(destination.package, "/ppt/media/a.png"));
}

TEST(TableStyleImport, ResourcesThatCannotBeCarriedAreRefused) {
  struct Case {
    const char* name;
    std::vector<opc::Relationship> relationships;
    // When set, the picture itself is given a relationship before the import runs.
    bool picture_owns_relationships = false;
    std::string message;
  } cases[] = {
      {"a relationship the list part lacks", {}, false, "/ppt/tableStyles.xml: relationship rId1 is missing"},
      {"another internal type", {{"rId1", rel_type("chart"), "charts/chart1.xml", std::nullopt}}, false,
       "import table styles failed: /ppt/tableStyles.xml has unsupported table-style resource " + rel_type("chart")},
      {"a picture with relationships of its own", {{"rId1", rel_type("image"), "media/a.png", std::nullopt}}, true,
       "import table styles failed: image part /ppt/media/a.png owns relationships outside the bounded "
       "cross-presentation transfer"},
  };
  for (const Case& c : cases) {
    opc::OpcPackage source = source_package(picture_style("{P1}", "rId1"), c.relationships, {"{P1}"});
    if (c.picture_owns_relationships) {
      // The extra relationship leads to b.png, which exists in the source. The refusal is thus
      // caused by the picture owning a relationship, not by a broken target.
      opc::set_part_relationships(source, "/ppt/media/a.png",
                                  table_style_import_set_of({{"rId1", rel_type("image"), "b.png", std::nullopt}}));
    }
    Presentation destination = empty_destination();
    PartNameMap copied;
    auto map = import_table_styles(destination, kTableStyleImportMain, source, {std::string(kTableStyleImportSlide)}, copied);
    ASSERT_FALSE(map) << c.name;
    // The full text is compared, so each refusal must name the source part at fault as well as the
    // reason.
    EXPECT_EQ(map.error().message(), c.message) << c.name;
  }
}

// The listed style refers to rId1, which its part lacks, and carrying it would fail as in the
// first refusal row. Success here shows that a style no table uses is not examined.
TEST(TableStyleImport, NoTableNoWork) {
  opc::OpcPackage source = source_package(picture_style("{P1}", "rId1"), {}, {});
  Presentation destination = empty_destination();
  PartNameMap copied;
  auto map = import_table_styles(destination, kTableStyleImportMain, source, {std::string(kTableStyleImportSlide)}, copied);
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_TRUE(map->empty());
  EXPECT_FALSE(opc::part_bytes(destination.package, "/ppt/tableStyles1.xml"));
  // The main part must not gain even an empty relationship set.
  EXPECT_EQ(opc::part_relationships(destination.package, kTableStyleImportMain), nullptr);
}

}  // namespace
}  // namespace quarn::core
