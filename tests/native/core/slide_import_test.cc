// Slide import and duplication in the core: slide jumps and their
// hyperlinks, new slide ids and part names, the related-part copy (SmartArt
// graphs, linked parts, media), the closure check, the presentation's
// relationships, sections and the typefaces carried parts use.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/build.hh"
#include "core/import_closure.hh"
#include "core/import_fonts.hh"
#include "core/import_relationships.hh"
#include "core/import_sections.hh"
#include "core/numbered_names.hh"
#include "core/related_part_copy.hh"
#include "core/slide_add.hh"
#include "core/slide_copy.hh"
#include "core/slide_import.hh"
#include "core/slide_jumps.hh"
#include "opc/content_types.hh"
#include "opc/relationships.hh"
#include "pml/presentation_part.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Small packages are assembled part by part and passed to the single steps of an import or a
// duplication, and the resulting names, relationship ids, XML and error texts are compared
// literally. Most tests are tables whose rows differ in one condition, with a fresh package or
// context per row. Steps that share state across calls, such as the memos of copied parts, the
// part namer and the sets of visited parts, are called repeatedly with the same objects to show
// what that state changes. A duplication reads and writes one presentation, so those tests copy
// the package first and read from the copy.
constexpr std::string_view kSlideImportR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kSlideImportNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// Appends the suffix to the officeDocument relationship base. Types under another base, such as
// the diagram drawing's, do not fit this scheme and are spelled out in full where they are used.
std::string type(std::string_view suffix) { return std::string(kSlideImportR) + std::string(suffix); }

// Also sets next_id from the listed ids, so the set is consistent with its contents and an id
// allocated from it later starts after them.
opc::RelationshipSet rels_of(std::initializer_list<opc::Relationship> list) {
  opc::RelationshipSet set;
  set.relationships = list;
  set.next_id = opc::next_id_after(set.relationships);
  return set;
}

// ---- slide jumps -------------------------------------------------------------

struct JumpCase {
  const char* name;
  std::string xml;
  std::vector<opc::Relationship> relationships;
  std::vector<std::string> mapped;  // source slides the map covers
  // Holds the whole XML when the case succeeds and the whole error message when fails is set, so
  // both outcomes are compared in full.
  std::string expected;             // XML, or the error's text
  std::vector<std::string> kept;    // relationship ids left
  // The number of lines reported. It is checked for failing cases too.
  size_t diagnostics = 0;
  bool fails = false;
};

// Input and expected output go through the same wrapper, so a comparison covers every byte of the
// slide and not just the hyperlink. The prefix lands before the root element, which lets a case
// put a byte-order mark there.
std::string slide_import_slide_with(std::string_view inner, std::string_view prefix = "") {
  return std::string(prefix) + "<p:sld " + std::string(kSlideImportNs) + "><p:cSld><p:spTree>" + std::string(inner) +
         "</p:spTree></p:cSld></p:sld>";
}

TEST(SlideJumps, DroppedJumpsNeutraliseTheirHyperlinksByteForByte) {
  const opc::Relationship jump{"rId4", type("slide"), "slide2.xml", std::nullopt};
  const opc::Relationship other{"rId5", type("slide"), "slide3.xml", std::nullopt};
  // Has the slide type but an external target, so it is no jump to another slide part: it is kept
  // although the map does not cover it.
  const opc::Relationship external{"rId6", type("slide"), "http://x/y", "External"};
  const opc::Relationship picture{"rId7", type("image"), "../media/image1.png", std::nullopt};
  // Hyperlinks are recognised by namespace, not by prefix: d: bound to DrawingML counts, a: bound
  // to something else does not. A dropped id named by any other element is an error, since
  // removing it would leave a dangling reference. The XML with both r:id and x:id on one element
  // appears twice: it passes unchanged when the jump is mapped and is refused as ambiguous when
  // the jump must be dropped.
  const JumpCase cases[] = {
      {"empty tag with action", slide_import_slide_with(R"(<a:hlinkClick r:id="rId4" action="ppaction://hlinksldjump"/>)"),
       {jump, picture}, {}, slide_import_slide_with(R"(<a:hlinkClick r:id="" action="ppaction://noaction"/>)"), {"rId7"}, 1},
      {"empty tag without action", slide_import_slide_with(R"(<a:hlinkClick r:id="rId4"/>)"), {jump}, {},
       slide_import_slide_with(R"(<a:hlinkClick r:id="" action="ppaction://noaction"/>)"), {}, 1},
      {"start and end tag", slide_import_slide_with(R"(<a:hlinkHover r:id="rId4" tooltip="t"></a:hlinkHover>)"), {jump}, {},
       slide_import_slide_with(R"(<a:hlinkHover r:id="" tooltip="t" action="ppaction://noaction"></a:hlinkHover>)"), {}, 1},
      {"leading byte-order mark", slide_import_slide_with(R"(<a:hlinkClick r:id="rId4"/>)", "\xEF\xBB\xBF"), {jump}, {},
       slide_import_slide_with(R"(<a:hlinkClick r:id="" action="ppaction://noaction"/>)", "\xEF\xBB\xBF"), {}, 1},
      {"other prefix bound to DrawingML", slide_import_slide_with(R"(<d:hlinkClick xmlns:d="http://schemas.openxmlformats.org/drawingml/2006/main" r:id="rId4"/>)"),
       {jump}, {}, slide_import_slide_with(R"(<d:hlinkClick xmlns:d="http://schemas.openxmlformats.org/drawingml/2006/main" r:id="" action="ppaction://noaction"/>)"), {}, 1},
      {"mapped jumps stay unread", slide_import_slide_with(R"(<a:hlinkClick r:id="rId4" x:id="rId4" xmlns:x="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/>)"),
       {jump, external}, {"/ppt/slides/slide2.xml"},
       slide_import_slide_with(R"(<a:hlinkClick r:id="rId4" x:id="rId4" xmlns:x="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/>)"),
       {"rId4", "rId6"}, 0},
      {"unnamed jump goes silently but is reported", slide_import_slide_with(""), {jump, other}, {}, slide_import_slide_with(""), {}, 2},
      {"foreign a: prefix is no hyperlink", slide_import_slide_with(R"(<a:hlinkClick xmlns:a="urn:other" r:id="rId4"/>)"),
       {jump}, {}, "import slide failed: /ppt/slides/slide1.xml names the slide relationship rId4 outside a hyperlink, which is not carried",
       {}, 1, true},
      {"named outside a hyperlink", slide_import_slide_with(R"(<p:custData r:id="rId4"/>)"), {jump}, {},
       "import slide failed: /ppt/slides/slide1.xml names the slide relationship rId4 outside a hyperlink, which is not carried",
       {}, 1, true},
      {"two ids on one dropped hyperlink", slide_import_slide_with(R"(<a:hlinkClick r:id="rId4" x:id="rId4" xmlns:x="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/>)"),
       {jump}, {}, "malformed PresentationML part /ppt/slides/slide1.xml: invalid value: ambiguous imported hyperlink target",
       {}, 1, true},
  };
  for (const JumpCase& c : cases) {
    SlideMap map;
    // Only the source names matter in this test, so all of them map to the same new slide. The
    // checks look at which ids are kept, not at the targets.
    for (const std::string& name : c.mapped) map[name] = "/ppt/slides/slide9.xml";
    std::vector<std::string> diagnostics;
    SlideImportContext context;
    context.slide_map = &map;
    context.diagnostics = &diagnostics;
    context.source_slide_index = 3;
    opc::RelationshipSet set;
    set.relationships = c.relationships;
    // Written out and parsed again, so the call receives a set as it comes from a relationship
    // part and not one filled in by hand.
    auto xml_set = opc::write_relationships(set);
    ASSERT_TRUE(xml_set);
    auto parsed = opc::parse_relationships_part(*xml_set);
    ASSERT_TRUE(parsed);
    auto out = retarget_imported_hyperlinks(context, "/ppt/slides/slide1.xml", std::nullopt, c.xml, *parsed);
    // Checked before the split into success and failure: a refused slide has still reported its
    // dropped jump, so each failing case expects one line.
    EXPECT_EQ(diagnostics.size(), c.diagnostics) << c.name;
    if (c.fails) {
      ASSERT_FALSE(out) << c.name;
      EXPECT_EQ(out.error().message(), c.expected) << c.name;
      continue;
    }
    ASSERT_TRUE(out) << c.name << ": " << out.error().message();
    EXPECT_EQ(out->xml, c.expected) << c.name;
    std::vector<std::string> kept;
    for (const opc::Relationship& r : out->relationships.relationships) kept.push_back(r.id);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

TEST(SlideJumps, NotesKeepTheirLinkToTheirOwnSlideAndLinesNameTheJump) {
  std::vector<std::string> diagnostics;
  // The map stays empty, so no jump is covered by it. The link from the notes to slide1 survives
  // only because that slide is passed to the call as the notes' own slide.
  SlideMap map;
  SlideImportContext context;
  context.slide_map = &map;
  context.diagnostics = &diagnostics;
  context.source_slide_index = 0;
  auto set = opc::parse_relationships_part(*opc::write_relationships(rels_of(
      {{"rId1", type("slide"), "../slides/slide1.xml", std::nullopt},
       {"rId2", type("slide"), "../slides/slide2.xml", std::nullopt}})));
  ASSERT_TRUE(set);
  auto out = retarget_imported_hyperlinks(context, "/ppt/notesSlides/notesSlide1.xml",
                                          std::string("/ppt/slides/slide1.xml"), "<p:notes " + std::string(kSlideImportNs) + "/>",
                                          *set);
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->relationships.relationships.size(), 1u);
  EXPECT_EQ(out->relationships.relationships[0].id, "rId1");
  // The report names the target as a resolved part name: ../slides/slide2.xml, read relative to
  // the notes part, becomes /ppt/slides/slide2.xml.
  EXPECT_EQ(diagnostics, std::vector<std::string>{"source slide 0 owner /ppt/notesSlides/notesSlide1.xml relationship "
                                                  "rId2 target /ppt/slides/slide2.xml: dropped unmapped slide jump"});
}

// ---- slide ids and names ------------------------------------------------------

TEST(SlideCopy, NewSlideIdsStayInTheSignedRange) {
  struct Case {
    std::vector<uint32_t> ids;
    // The new id is one above the highest in use and at least 256. {256, 300, 257} gives 301
    // whatever the order, and {5} gives 256 because 6 is below the floor. 2147483646 still has a
    // successor, 2147483647, which is the last one allowed. Once that or a larger id is present
    // the call fails, even though lower numbers are free.
    std::optional<uint32_t> expected;  // none: exhausted
  } cases[] = {
      {{}, 256}, {{300}, 301}, {{256, 300, 257}, 301}, {{5}, 256},
      {{2147483646u}, 2147483647u}, {{2147483647u}, std::nullopt}, {{4294967295u}, std::nullopt},
  };
  for (const Case& c : cases) {
    pml::PresentationPart part;
    for (uint32_t id : c.ids) part.slides.push_back(pml::SlideIdEntry{id, "rId1", {}, {}});
    auto id = next_slide_id(part);
    if (c.expected) {
      ASSERT_TRUE(id);
      EXPECT_EQ(*id, *c.expected);
    } else {
      ASSERT_FALSE(id);
      EXPECT_EQ(id.error().message(), "PowerPoint slide ids are exhausted");
    }
  }
}

TEST(SlideCopy, DuplicateNamesPastEveryNumberedSlidePart) {
  opc::OpcPackage package = deck_package(2);
  // A part with another extension and in upper case still occupies its number. With slide1, slide2
  // and this 9 in use, the copy must become slide10 and not slide3.
  opc::set_part_bytes(package, "/ppt/slides/SLIDE9.bin", std::string("x"));
  Presentation p = open_deck(std::move(package));
  auto copied = duplicate_slide(p, 0);
  ASSERT_TRUE(copied) << copied.error().message();
  // The copy goes directly after its source: duplicating slide 0 gives index 1 and moves the old
  // second slide to index 2.
  EXPECT_EQ(*copied, 1u);
  ASSERT_EQ(p.slides.size(), 3u);
  EXPECT_EQ(p.slides[1].part_name, "/ppt/slides/slide10.xml");
  // The id must appear both in the opened slide and in the presentation part's slide list, as the
  // two would otherwise disagree about the same slide.
  EXPECT_EQ(p.slides[1].slide_id, 258u);
  EXPECT_EQ(p.presentation_part.get().slides[1].id, 258u);
  // The deck has three slides by now, so 3 is the first index past the end. The message counts the
  // copy as well.
  auto out_of_range = duplicate_slide(p, 3);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().message(), "slide index 3 is out of range for 3 slides");
}

TEST(SlideImport, DriverChecksComeFirstAndLeaveTheDestinationAlone) {
  Presentation destination = open_deck(deck_package(2));
  Presentation source = open_deck(deck_package(3));
  // Each request is valid but for one point. In the last two, the map pairs a source slide with a
  // destination slide: {0, 1} is refused because source slide 0 is also selected for import, and
  // {1, 2} because the destination only has slides 0 and 1. The selection {0, 2, 0} fails on the
  // repeated 0 although all its indexes exist.
  struct Case {
    const char* name;
    SlideImportRequest request;
    std::string message;
  } cases[] = {
      {"index past the end", {&source, std::nullopt, 3, false, false, {0}, {}}, "slide index 3 is out of range for 2 slides"},
      {"layout and source formatting", {&source, 0, std::nullopt, true, false, {0}, {}},
       "import slide failed: a destination layout and keep_source_formatting exclude each other"},
      {"layout out of range", {&source, 99, std::nullopt, false, false, {0}, {}},
       "layout index 99 is out of range for 11 layouts"},
      {"duplicate selection", {&source, 0, std::nullopt, false, false, {0, 2, 0}, {}},
       "import slide failed: duplicate selected source slide"},
      {"selected out of range", {&source, 0, std::nullopt, false, false, {7}, {}},
       "slide index 7 is out of range for 3 slides"},
      {"map of a selected slide", {&source, 0, std::nullopt, false, false, {0}, {{0, 1}}},
       "import slide failed: duplicate or selected existing slide mapping"},
      {"map past the destination", {&source, 0, std::nullopt, false, false, {0}, {{1, 2}}},
       "slide index 2 is out of range for 2 slides"},
  };
  for (Case& c : cases) {
    // The destination is shared by all cases, so a refused request that added a slide would show
    // here and would also shift the ranges named in later messages.
    const uint64_t slides = destination.slides.size();
    auto result = import_slides_core(destination, c.request);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    EXPECT_EQ(destination.slides.size(), slides) << c.name;
  }
  // An empty selection succeeds with no indexes even though the pair {9, 9} lies outside both
  // decks: with nothing to import, the map is not held against the request.
  SlideImportRequest empty{&source, std::nullopt, std::nullopt, false, false, {}, {{9, 9}}};
  auto nothing = import_slides_core(destination, empty);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->indices.empty());
}

TEST(SlideImport, PresentationRelationshipsOfNewSlidesFollowTheSourceOrder) {
  Presentation destination = open_deck(deck_package(0));
  Presentation source = open_deck(deck_package(3));
  // Source slide 2 is selected before slide 0. The slides follow the selection, so slide1.xml in
  // the destination is made from the source's third slide and slide2.xml from its first.
  SlideImportRequest request{&source, 1, std::nullopt, false, false, {2, 0}, {}};
  auto result = import_slides_core(destination, request);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->indices, (std::vector<uint64_t>{0, 1}));
  ASSERT_EQ(destination.slides.size(), 2u);
  EXPECT_EQ(destination.slides[0].part_name, "/ppt/slides/slide1.xml");
  EXPECT_EQ(destination.slides[0].slide_id, 256u);
  EXPECT_EQ(destination.slides[1].slide_id, 257u);
  // Rebuilt in the source's order: slide3's relationship after slide1's.
  const opc::RelationshipSet* main = opc::part_relationships(destination.package, "/ppt/presentation.xml");
  ASSERT_NE(main, nullptr);
  std::vector<std::string> targets;
  for (const opc::Relationship& r : main->relationships) {
    if (r.rel_type == type("slide")) targets.push_back(r.target);
  }
  // The relationships follow the source presentation's order and not the selection. The source
  // lists its first slide before its third, so slide2.xml comes before slide1.xml, the reverse of
  // the slide order checked above.
  EXPECT_EQ(targets, (std::vector<std::string>{"slides/slide2.xml", "slides/slide1.xml"}));
  // The rebuilt relationships are at the end of the whole set, after those of other types.
  EXPECT_EQ(main->relationships.back().target, "slides/slide1.xml");
}

// ---- related parts -----------------------------------------------------------

constexpr std::string_view kDiagramDataType =
    "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml";

// A package holding a slide whose SmartArt relationships start at
// `first_id`, with a drawing relationship rId9 the data part names.
opc::OpcPackage smartart_package() {
  opc::OpcPackage package = deck_package(1);
  const std::string slide = "/ppt/slides/slide1.xml";
  opc::RelationshipSet& rels = opc::part_relationships_entry(package, slide);
  // The drawing is added before rId5 to rId8 although its id is higher. Copies that renumber go by
  // list order, so this position decides which new id the drawing gets.
  rels.relationships.push_back(
      {"rId9", "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing", "../diagrams/drawing1.xml",
       std::nullopt});
  rels.relationships.push_back({"rId5", type("diagramData"), "../diagrams/data1.xml", std::nullopt});
  rels.relationships.push_back({"rId6", type("diagramLayout"), "../diagrams/layout1.xml", std::nullopt});
  rels.relationships.push_back({"rId7", type("diagramQuickStyle"), "../diagrams/quickStyle1.xml", std::nullopt});
  rels.relationships.push_back({"rId8", type("diagramColors"), "../diagrams/colors1.xml", std::nullopt});
  // The data part names its drawing in the plain attribute relId, and the id belongs to the
  // slide's relationships, not to the data part's own. A copy that gives the slide new ids
  // therefore has to rewrite this attribute too, or the data would point at the wrong
  // relationship.
  opc::set_part_bytes(package, "/ppt/diagrams/data1.xml",
                      std::string("<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
                                  "xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
                                  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                                  "<dgm:ptLst/><dgm:cxnLst/><dgm:extLst><a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\">"
                                  "<dsp:dataModelExt relId=\"rId9\" minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>"
                                  "</a:ext></dgm:extLst></dgm:dataModel>"));
  opc::set_override_content_type(package.content_types, "/ppt/diagrams/data1.xml", kDiagramDataType);
  // The tests look only at the names and relationships of these four parts, so any well-formed
  // content will do.
  for (const char* name : {"layout1", "quickStyle1", "colors1", "drawing1"}) {
    opc::set_part_bytes(package, std::string("/ppt/diagrams/") + name + ".xml", std::string("<x/>"));
  }
  return package;
}

TEST(RelatedPartCopy, ADuplicatedSmartArtOwnsFiveNewPartsAndItsDataFollowsTheDrawingIdFromRId9ToRId2) {
  Presentation p = open_deck(smartart_package());
  // The presentation is both source and destination here. Reading from a copy of the package keeps
  // the source steady while new parts are added to p.
  const opc::OpcPackage source = p.package;
  const opc::RelationshipSet rels = *opc::part_relationships(source, "/ppt/slides/slide1.xml");
  PartNamer namer;
  // Left at its defaults, which stands for a duplication inside one presentation: there is no
  // slide map and there are no memos shared with other calls.
  PartCopyContext context;
  auto copy = copy_related_parts(source, p, "/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml", rels, context, namer);
  ASSERT_TRUE(copy) << copy.error().message();
  // rId1 (layout) stays first; the drawing's rId9 becomes rId2.
  EXPECT_EQ(copy->ids.at("rId9"), "rId2");
  std::vector<std::string> targets;
  for (const opc::Relationship& r : copy->relationships.relationships) targets.push_back(r.id + " " + r.target);
  // Ids are handed out anew in list order: rId1 stays, rId9 becomes rId2, and rId5 to rId8 become
  // rId3 to rId6. Each diagram part gets number 2 because 1 is taken in the same package. The
  // layout is shared, not copied, so its target does not change.
  EXPECT_EQ(targets, (std::vector<std::string>{"rId1 ../slideLayouts/slideLayout2.xml", "rId2 ../diagrams/drawing2.xml",
                                               "rId3 ../diagrams/data2.xml", "rId4 ../diagrams/layout2.xml",
                                               "rId5 ../diagrams/quickStyle2.xml", "rId6 ../diagrams/colors2.xml"}));
  const std::string data(*opc::part_bytes(p.package, "/ppt/diagrams/data2.xml"));
  EXPECT_NE(data.find("relId=\"rId2\""), std::string::npos);
  // The first data part must still name rId9, since the original slide goes on using its old ids.
  EXPECT_EQ(std::string(*opc::part_bytes(p.package, "/ppt/diagrams/data1.xml")).find("relId=\"rId2\""),
            std::string::npos);
  EXPECT_EQ(opc::content_type_of(*p.package.content_types, "/ppt/diagrams/data2.xml").value_or(""),
            kDiagramDataType);
}

TEST(RelatedPartCopy, ADiagramsSlideJumpsFollowTheSlideMapOrAreDroppedAndReported) {
  opc::OpcPackage package = smartart_package();
  // These parts give the two jumps real targets. Only slide2 is in the slide map below, so slide3
  // is the one whose jump must be dropped.
  for (const char* slide : {"/ppt/slides/slide2.xml", "/ppt/slides/slide3.xml"}) {
    opc::set_part_bytes(package, slide, slide_import_slide_with(""));
    opc::set_override_content_type(package.content_types, slide,
                                   "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
  }
  const std::string jumps =
      "<dgm:ptLst><dgm:pt modelId=\"{00000000-0000-4000-8000-000000000001}\"><dgm:t><a:bodyPr/><a:p>"
      "<a:r><a:rPr><a:hlinkClick r:id=\"rId1\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>in</a:t></a:r>"
      "<a:r><a:rPr><a:hlinkClick r:id=\"rId2\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>out</a:t></a:r>"
      "</a:p></dgm:t></dgm:pt></dgm:ptLst>";
  std::string data(*opc::part_bytes(package, "/ppt/diagrams/data1.xml"));
  // 12 is the length of <dgm:ptLst/>, so the empty list is replaced as a whole by one with a point
  // in it.
  data.replace(data.find("<dgm:ptLst/>"), 12, jumps);
  // The fixture's root does not declare the r prefix that the inserted hyperlinks use. Without
  // this declaration the data part would not be namespace-well-formed.
  data.insert(data.find(" xmlns:a="), " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"");
  opc::set_part_bytes(package, "/ppt/diagrams/data1.xml", data);
  // The hyperlinks sit in the data part, so their ids refer to this part's own relationships. rId1
  // and rId2 here have nothing to do with the ids of the slide.
  opc::part_relationships_entry(package, "/ppt/diagrams/data1.xml").relationships = {
      {"rId1", type("slide"), "../slides/slide2.xml", std::nullopt},
      {"rId2", type("slide"), "../slides/slide3.xml", std::nullopt}};
  Presentation source = open_deck(std::move(package));
  Presentation destination = open_deck(deck_package(0));
  const SlideMap map = {{"/ppt/slides/slide1.xml", "/ppt/slides/slide6.xml"},
                        {"/ppt/slides/slide2.xml", "/ppt/slides/slide7.xml"}};
  std::vector<std::string> diagnostics;
  // The memos map source part names to the names of their copies. The caller owns them, so they
  // outlive one call, and this test reads the new data part's name from them afterwards.
  PartNameMap diagrams;
  PartNameMap linked;
  SlideImportContext import;
  import.source = &source;
  import.slide_map = &map;
  import.diagnostics = &diagnostics;
  PartCopyContext context;
  context.import = true;
  context.slide_map = &map;
  context.diagram_memo = &diagrams;
  context.linked_memo = &linked;
  context.jumps = &import;
  PartNamer namer;
  auto copy = copy_related_parts(source.package, destination, "/ppt/slides/slide1.xml", "/ppt/slides/slide6.xml",
                                 *opc::part_relationships(source.package, "/ppt/slides/slide1.xml"), context, namer);
  ASSERT_TRUE(copy) << copy.error().message();
  const std::string copied = diagrams.at("/ppt/diagrams/data1.xml");
  const opc::RelationshipSet* rels = opc::part_relationships(destination.package, copied);
  ASSERT_NE(rels, nullptr);
  // The mapped jump keeps its id rId1 and is pointed from slide2 to slide7. The unmapped rId2 is
  // gone from the relationships, and its hyperlink stays in the text as a link without action.
  ASSERT_EQ(rels->relationships.size(), 1u);
  EXPECT_EQ(rels->relationships[0].id, "rId1");
  EXPECT_EQ(rels->relationships[0].target, "../slides/slide7.xml");
  const std::string out(*opc::part_bytes(destination.package, copied));
  EXPECT_NE(out.find(R"(<a:hlinkClick r:id="rId1" action="ppaction://hlinksldjump"/>)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"(<a:hlinkClick r:id="" action="ppaction://noaction"/>)"), std::string::npos) << out;
  // The report gives the data part's name in the source, not the name of the copy, so that it can
  // be looked up in the deck it came from.
  EXPECT_EQ(diagnostics, std::vector<std::string>{"source slide 0 owner /ppt/diagrams/data1.xml relationship rId2 "
                                                  "target /ppt/slides/slide3.xml: dropped unmapped slide jump"});
}

// What the namer must hand out: the allocator primed with every number in
// use, skipping names stored meanwhile.
std::vector<std::string> reference_names(const opc::OpcPackage& package, std::string_view directory,
                                         std::string_view prefix, std::string_view extension, int count) {
  // Primed once from the names present at the start. The allocator then moves on by itself, so
  // successive calls give successive names.
  NumberedPartNames every = collect_numbered_names(directory, prefix, package_part_names(package));
  std::vector<std::string> out;
  while (int(out.size()) < count) {
    std::string name = next_free_numbered_name(every, extension);
    // Names found stored in the package are left out and the loop asks again, so the result has
    // exactly count names and none of them is in use.
    if (opc::resolve_part_data_key(package, name) == nullptr) out.push_back(std::move(name));
  }
  return out;
}

TEST(RelatedPartCopy, TheNamerHandsOutWhatTheAllocatorPrimedWithEveryNumberWould) {
  constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();
  // The highest number the 64-bit counter can hold. The neighbours below it let a case reach the
  // end of the range within a few names.
  const std::string top = std::to_string(kTop);
  const std::string below_top = std::to_string(kTop - 1);
  const std::string two_below_top = std::to_string(kTop - 2);
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::vector<std::string> expected;  // the first names handed out
  };
  // Normally the next number is one above the highest in use, so 1, 3 and 7 give 8. In the
  // look-alike case 4, 011 and 12 count, hence 13. When the count passes the top it restarts and
  // takes the lowest free numbers: with 1, 2 and 3 used and the start two below the top, the names
  // are top minus one, top, 4 and 5. With the top itself in use the search starts low at once and
  // gives 3.
  const std::vector<Case> cases = {
      {"no numbered name", {"/ppt/presentation.xml"}, {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml"}},
      {"gaps are not filled", {"/ppt/slides/slide1.xml", "/ppt/slides/slide7.xml", "/ppt/slides/slide3.xml"},
       {"/ppt/slides/slide8.xml", "/ppt/slides/slide9.xml", "/ppt/slides/slide10.xml"}},
      {"look-alike names: case, leading zeros, other extensions count; other folders and stems do not",
       {"/PPT/Slides/SLIDE4.XML", "/ppt/slides/slide011.xml", "/ppt/slides/slide12.bin", "/ppt/slides/sub/slide40.xml",
        "/ppt/slides/slides30.xml", "/ppt/notesSlides/slide50.xml", "/ppt/slides/slide.xml", "/ppt/slides/slide0.xml"},
       {"/ppt/slides/slide13.xml", "/ppt/slides/slide14.xml"}},
      {"one name", {"/ppt/slides/slide2.xml"}, {"/ppt/slides/slide3.xml", "/ppt/slides/slide4.xml"}},
      {"the count wraps past the top to the first free numbers",
       {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.bin", "/ppt/slides/slide3.xml",
        "/ppt/slides/slide" + two_below_top + ".xml"},
       {"/ppt/slides/slide" + below_top + ".xml", "/ppt/slides/slide" + top + ".xml", "/ppt/slides/slide4.xml",
        "/ppt/slides/slide5.xml"}},
      {"the top in use: every number counts from the start",
       {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.bin", "/ppt/slides/slide" + top + ".xml"},
       {"/ppt/slides/slide3.xml", "/ppt/slides/slide4.xml"}},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package;
    for (const std::string& part : c.parts) opc::set_part_bytes(package, part, std::string("<x/>"));
    const int count = int(c.expected.size());
    // The reference is held to the written expectation as well. If the namer and the allocator
    // were wrong in the same way, comparing them with each other would not show it.
    EXPECT_EQ(reference_names(package, "/ppt/slides", "slide", "xml", count), c.expected) << c.what;
    PartNamer namer;
    std::vector<std::string> named;
    for (int k = 0; k < count; ++k) named.push_back(namer.numbered(package, "/ppt/slides", "slide", "xml"));
    EXPECT_EQ(named, c.expected) << c.what;
    // The same through the source-part form, which strips the digits.
    PartNamer like;
    // A fresh namer is needed because the first one has already given these names away. From
    // slide99.xml only the folder, the stem and the extension are used, so 99 has no influence on
    // the number.
    EXPECT_EQ(like.like(package, "/ppt/slides/slide99.xml"), c.expected.front()) << c.what;
  }
  // Folders primed together in one pass count as each one alone.
  {
    opc::OpcPackage package;
    for (const char* part : {"/ppt/slides/slide3.xml", "/ppt/notesSlides/notesSlide5.xml",
                             "/ppt/notesSlides/notesSlide8.bin", "/ppt/slides/slide9.rels"}) {
      opc::set_part_bytes(package, part, std::string("<x/>"));
    }
    PartNamer namer;
    // One folder is written with a trailing slash and later asked for without it; both spellings
    // must lead to the same counter. The notes folder goes from 8 to 9 and the slides folder from
    // 9 to 10, so neither takes over the other's highest number.
    constexpr PartNamer::Stem kStems[] = {{"/ppt/slides", "slide"}, {"/ppt/notesSlides/", "notesSlide"}};
    namer.prime(package, kStems);
    EXPECT_EQ(namer.numbered(package, "/ppt/notesSlides", "notesSlide", "xml"), "/ppt/notesSlides/notesSlide9.xml");
    EXPECT_EQ(namer.numbered(package, "/ppt/slides", "slide", "xml"), "/ppt/slides/slide10.xml");
    EXPECT_EQ(reference_names(package, "/ppt/slides", "slide", "xml", 1).front(), "/ppt/slides/slide10.xml");
  }
  // A name stored after the first one was handed out is skipped.
  opc::OpcPackage package;
  opc::set_part_bytes(package, "/ppt/slides/slide2.xml", std::string("<x/>"));
  PartNamer namer;
  EXPECT_EQ(namer.numbered(package, "/ppt/slides", "slide", "xml"), "/ppt/slides/slide3.xml");
  // Stored after the namer has counted the package and in another case. The next number would be
  // 4, so the namer must look at the package again for each name and compare without regard to
  // case to arrive at 5.
  opc::set_part_bytes(package, "/ppt/slides/Slide4.xml", std::string("<x/>"));
  EXPECT_EQ(namer.numbered(package, "/ppt/slides", "slide", "xml"), "/ppt/slides/slide5.xml");
}

TEST(RelatedPartCopy, ANameCountsOnlyInItsOwnFolderAndStem) {
  constexpr std::optional<uint64_t> kNone;
  const std::string top = std::to_string(std::numeric_limits<uint64_t>::max());
  struct Case {
    std::string directory;
    std::string prefix;
    std::string name;
    std::optional<uint64_t> number;
  };
  // A name counts when the folder and the stem match without regard to case, the digits follow the
  // stem directly, and a dot with a non-empty rest ends them. Leading zeros are read as a number,
  // so 007 is 7, while 0 is no valid number. 18446744073709551616 is one more than 64 bits can
  // hold and gives no number instead of wrapping round to 0. A folder given as "a" is treated as
  // "/a", but a part name without its leading slash does not match.
  const std::vector<Case> cases = {
      {"/ppt/slides", "slide", "/ppt/slides/slide4.xml", 4},
      {"/ppt/slides", "slide", "/PPT/SLIDES/Slide4.Xml", 4},
      {"/ppt/slides", "slide", "/ppt/slides/slide007.bin", 7},
      {"/ppt/slides", "slide", "/ppt/slides/slide4.xml.rels", 4},
      {"/ppt/slides", "slide", "/ppt/slides/slide" + top + ".xml", std::numeric_limits<uint64_t>::max()},
      {"/ppt/slides", "slide", "/ppt/slides/slide18446744073709551616.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/sub/slide4.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slidesX/slide4.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slide/slide4.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slidez/slide4.xml", kNone},
      {"/ppt/slides", "slide", "/ppx/slides/slide4.xml", kNone},
      {"/ppt/slides", "slide", "ppt/slides/slide4.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slides", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/slide4.xml/", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/slide.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/slide0.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/slide4.", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/slide4x.xml", kNone},
      {"/ppt/slides", "slide", "/ppt/slides/slides4.xml", kNone},
      {"/ppt/slides/", "slide", "/ppt/slides/slide4.xml", 4},
      {"/", "part", "/part3.xml", 3},
      {"/", "part", "/PART3.xml", 3},
      {"/", "part", "/a/part3.xml", kNone},
      {"/", "part", "part3.xml", kNone},
      {"a", "part", "/a/part3.xml", 3},
  };
  for (const Case& c : cases) {
    // The set holds no names, only the folder and the stem, so each row tests the matching rule by
    // itself and not what was counted before.
    const NumberedPartNames names = empty_numbered_names(c.directory, c.prefix);
    EXPECT_EQ(numbered_name_number(names, c.name), c.number) << c.directory << " " << c.name;
  }
}

TEST(RelatedPartCopy, OwnMemosBoundTheDiagramGraphAt128Parts) {
  // The two sizes straddle the limit: 128 diagram parts may be copied and the 129th makes the
  // whole copy fail.
  for (const int parts : {128, 129}) {
    opc::OpcPackage package = deck_package(1);
    opc::RelationshipSet& rels = opc::part_relationships_entry(package, "/ppt/slides/slide1.xml");
    for (int k = 1; k <= parts; ++k) {
      const std::string name = "/ppt/diagrams/layout" + std::to_string(k) + ".xml";
      opc::set_part_bytes(package, name, std::string("<x/>"));
      rels.relationships.push_back({"rIdD" + std::to_string(k), type("diagramLayout"), ".." + name.substr(4),
                                    std::nullopt});
    }
    Presentation p = open_deck(std::move(package));
    const opc::OpcPackage source = p.package;
    PartNamer namer;
    // The context is empty, so no caller's memo takes part and the limit applies to what this one
    // call copies.
    auto copy = copy_related_parts(source, p, "/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml",
                                   *opc::part_relationships(source, "/ppt/slides/slide1.xml"), {}, namer);
    if (parts == 128) {
      EXPECT_TRUE(copy) << copy.error().message();
    } else {
      ASSERT_FALSE(copy);
      EXPECT_EQ(copy.error().message(),
                "copy SmartArt diagram graph failed: diagram graph exceeds the 128-part copy bound");
    }
  }
}

TEST(RelatedPartCopy, LinkedPartsAreCopiedOncePerImportAndMediaOncePerContent) {
  opc::OpcPackage package = deck_package(2);
  opc::add_default_content_type(package.content_types, "mp4", "video/mp4");
  opc::set_part_bytes(package, "/ppt/charts/chart7.xml", std::string("<c:chartSpace/>"));
  opc::set_override_content_type(package.content_types, "/ppt/charts/chart7.xml",
                                 "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
  opc::set_part_bytes(package, "/ppt/embeddings/book1.xlsx", std::string("PK"));
  // The workbook hangs on the chart and not on a slide, so it arrives in the destination only if
  // the copy follows the chart's own relationships.
  opc::part_relationships_entry(package, "/ppt/charts/chart7.xml")
      .relationships.push_back({"rId3", type("package"), "../embeddings/book1.xlsx", std::nullopt});
  opc::set_part_bytes(package, "/ppt/media/media1.mp4", std::string("video bytes"));
  // Both slides refer to the same chart and the same video, which is what makes a second copy
  // possible if the sharing fails.
  for (const char* slide : {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml"}) {
    opc::RelationshipSet& rels = opc::part_relationships_entry(package, slide);
    rels.relationships.push_back({"rId8", type("chart"), "../charts/chart7.xml", std::nullopt});
    rels.relationships.push_back({"rId9", type("video"), "../media/media1.mp4", std::nullopt});
  }
  Presentation source = open_deck(std::move(package));
  Presentation destination = open_deck(deck_package(0));
  PartNameMap diagrams;
  PartNameMap linked;
  PartNamer namer;
  PartCopyContext context;
  context.import = true;
  // One pair of memos and one namer serve both calls below. The second call finds chart7 in the
  // memo and reuses its copy. With separate memos each slide would be treated as a new import.
  context.diagram_memo = &diagrams;
  context.linked_memo = &linked;
  std::vector<std::string> charts;
  std::vector<std::string> videos;
  for (const char* slide : {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml"}) {
    auto copy = copy_related_parts(source.package, destination, slide, "/ppt/slides/slide5.xml",
                                   *opc::part_relationships(source.package, slide), context, namer);
    ASSERT_TRUE(copy) << copy.error().message();
    for (const opc::Relationship& r : copy->relationships.relationships) {
      // An import keeps the slide's relationship ids, so rId8 and rId9 can be looked up in the
      // result, while the duplication tested earlier numbers them anew.
      if (r.id == "rId8") charts.push_back(r.target);
      if (r.id == "rId9") videos.push_back(r.target);
    }
  }
  // Source chart7 becomes chart1 because numbering follows the destination, which has no chart
  // yet. The second slide gets the same target and not a chart2.
  EXPECT_EQ(charts, (std::vector<std::string>{"../charts/chart1.xml", "../charts/chart1.xml"}));
  EXPECT_EQ(videos, (std::vector<std::string>{"../media/media1.mp4", "../media/media1.mp4"}));
  const opc::RelationshipSet* chart_rels = opc::part_relationships(destination.package, "/ppt/charts/chart1.xml");
  ASSERT_NE(chart_rels, nullptr);
  // The copied chart keeps its own id rId3 too, so the XML of the chart can be copied without
  // changing the reference to its workbook.
  EXPECT_EQ(chart_rels->relationships[0].id, "rId3");
  EXPECT_EQ(chart_rels->relationships[0].target, "../embeddings/book1.xlsx");
  EXPECT_EQ(opc::content_type_of(*destination.package.content_types, "/ppt/charts/chart1.xml").value_or(""),
            "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
}

// ---- closure check ------------------------------------------------------------

TEST(ImportClosure, WhatASlideCarriesIsBoundedAndNamed) {
  // These four types lie outside the base that the type helper adds, so they are written in full.
  const std::string model3d = "http://schemas.microsoft.com/office/2017/06/relationships/model3d";
  const std::string hdphoto = "http://schemas.microsoft.com/office/2007/relationships/hdphoto";
  const std::string control_binary = "http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary";
  const std::string legacy_text = "http://schemas.microsoft.com/office/2006/relationships/legacyDiagramText";
  // Builds the refusal expected for a part and a relationship type. The part named is the owner of
  // the refused relationship, which may be a part further down and not the slide.
  const auto not_carried = [](std::string_view part, const std::string& rel_type) {
    return "import slide failed: " + std::string(part) + " has an internal relationship of type " + rel_type +
           ", which is not carried";
  };
  // Gives a relationship to one of the present parts, so a case can describe a second level below
  // the slide. Two entries for the same part add up, as in the diagram with two jumps.
  struct Owned {
    std::string part;
    opc::Relationship relationship;
  };
  // What may be carried depends on the type and on the owner. A slide may own tags or a chart, a
  // notes slide may not. Below the slide each kind has its own limits: customer data may own its
  // properties, a control its binary and a VML drawing legacy text, but none of them tags. A
  // missing chart or 3-D model is an error, whereas a missing picture passes. An internal
  // hyperlink passes when it names no part, and when it does, that part is checked like the
  // others.
  struct Case {
    const char* name;
    std::string part;  // the part whose relationships are added
    std::vector<opc::Relationship> relationships;
    std::vector<std::string> present;
    std::vector<Owned> owned;  // relationships of the present parts
    std::string message;  // empty: passes
  } cases[] = {
      {"tags on a slide", "/ppt/slides/slide1.xml", {{"rId8", type("tags"), "../tags/tag1.xml", std::nullopt}},
       {"/ppt/tags/tag1.xml"}, {}, ""},
      {"tags on a notes slide", "/ppt/notesSlides/notesSlide1.xml",
       {{"rId8", type("tags"), "../tags/tag1.xml", std::nullopt}}, {"/ppt/tags/tag1.xml"}, {},
       not_carried("/ppt/notesSlides/notesSlide1.xml", type("tags"))},
      {"tags owning a part", "/ppt/slides/slide1.xml", {{"rId8", type("tags"), "../tags/tag1.xml", std::nullopt}},
       {"/ppt/tags/tag1.xml", "/customXml/itemProps1.xml"},
       {{"/ppt/tags/tag1.xml", {"rId1", type("customXmlProps"), "../../customXml/itemProps1.xml", std::nullopt}}},
       not_carried("/ppt/tags/tag1.xml", type("customXmlProps"))},
      {"customer data with its properties", "/ppt/slides/slide1.xml",
       {{"rId8", type("customXml"), "../../customXml/item1.xml", std::nullopt}},
       {"/customXml/item1.xml", "/customXml/itemProps1.xml"},
       {{"/customXml/item1.xml", {"rId1", type("customXmlProps"), "itemProps1.xml", std::nullopt}}}, ""},
      {"customer data owning more than its properties", "/ppt/slides/slide1.xml",
       {{"rId8", type("customXml"), "../../customXml/item1.xml", std::nullopt}},
       {"/customXml/item1.xml", "/ppt/tags/tag1.xml"},
       {{"/customXml/item1.xml", {"rId1", type("tags"), "../ppt/tags/tag1.xml", std::nullopt}}},
       not_carried("/customXml/item1.xml", type("tags"))},
      {"a 3-D model", "/ppt/slides/slide1.xml", {{"rId8", model3d, "../media/model3d1.glb", std::nullopt}},
       {"/ppt/media/model3d1.glb"}, {}, ""},
      {"a missing 3-D model", "/ppt/slides/slide1.xml", {{"rId8", model3d, "../media/model3d1.glb", std::nullopt}},
       {}, {}, "package part is missing: /ppt/media/model3d1.glb"},
      {"chart on a notes slide", "/ppt/notesSlides/notesSlide1.xml",
       {{"rId8", type("chart"), "../charts/chart1.xml", std::nullopt}}, {"/ppt/charts/chart1.xml"}, {},
       not_carried("/ppt/notesSlides/notesSlide1.xml", type("chart"))},
      {"chart with workbook", "/ppt/slides/slide1.xml", {{"rId8", type("chart"), "../charts/chart1.xml", std::nullopt}},
       {"/ppt/charts/chart1.xml", "/ppt/embeddings/book.xlsx"},
       {{"/ppt/charts/chart1.xml", {"rId1", type("package"), "../embeddings/book.xlsx", std::nullopt}}}, ""},
      {"missing chart", "/ppt/slides/slide1.xml", {{"rId8", type("chart"), "../charts/chart9.xml", std::nullopt}},
       {}, {}, "package part is missing: /ppt/charts/chart9.xml"},
      {"external link ignored", "/ppt/slides/slide1.xml", {{"rId8", type("tags"), "http://x", "External"}}, {}, {},
       ""},
      {"a theme override", "/ppt/slides/slide1.xml",
       {{"rId8", type("themeOverride"), "../theme/themeOverride1.xml", std::nullopt}},
       {"/ppt/theme/themeOverride1.xml"}, {}, ""},
      {"a control with its binary", "/ppt/slides/slide1.xml",
       {{"rId8", type("control"), "../activeX/activeX1.xml", std::nullopt}},
       {"/ppt/activeX/activeX1.xml", "/ppt/activeX/activeX1.bin"},
       {{"/ppt/activeX/activeX1.xml", {"rId1", control_binary, "activeX1.bin", std::nullopt}}}, ""},
      {"a control owning more than its binary", "/ppt/slides/slide1.xml",
       {{"rId8", type("control"), "../activeX/activeX1.xml", std::nullopt}},
       {"/ppt/activeX/activeX1.xml", "/ppt/tags/tag1.xml"},
       {{"/ppt/activeX/activeX1.xml", {"rId1", type("tags"), "../tags/tag1.xml", std::nullopt}}},
       not_carried("/ppt/activeX/activeX1.xml", type("tags"))},
      {"a drawing with legacy diagram text", "/ppt/slides/slide1.xml",
       {{"rId8", type("vmlDrawing"), "../drawings/vmlDrawing1.vml", std::nullopt}},
       {"/ppt/drawings/vmlDrawing1.vml", "/ppt/drawings/legacyDiagramText1.bin"},
       {{"/ppt/drawings/vmlDrawing1.vml", {"rId1", legacy_text, "legacyDiagramText1.bin", std::nullopt}}}, ""},
      {"legacy diagram text reached otherwise", "/ppt/slides/slide1.xml",
       {{"rId8", type("oleObject"), "../embeddings/oleObject1.bin", std::nullopt}},
       {"/ppt/embeddings/oleObject1.bin", "/ppt/drawings/legacyDiagramText1.bin"},
       {{"/ppt/embeddings/oleObject1.bin", {"rId1", legacy_text, "../drawings/legacyDiagramText1.bin", std::nullopt}}},
       not_carried("/ppt/embeddings/oleObject1.bin", legacy_text)},
      {"an HD Photo", "/ppt/slides/slide1.xml", {{"rId8", hdphoto, "../media/hdphoto1.wdp", std::nullopt}},
       {"/ppt/media/hdphoto1.wdp"}, {}, ""},
      // A picture that points at no part is carried dangling.
      {"a missing HD Photo", "/ppt/slides/slide1.xml", {{"rId8", hdphoto, "../media/hdphoto1.wdp", std::nullopt}},
       {}, {}, ""},
      {"a missing image", "/ppt/slides/slide1.xml", {{"rId8", type("image"), "NULL", std::nullopt}}, {}, {}, ""},
      {"internal hyperlinks to a place, a slide and a name no part has", "/ppt/slides/slide1.xml",
       {{"rId8", type("hyperlink"), "#_ftn1", std::nullopt},
        {"rId9", type("hyperlink"), "slide1.xml#here", std::nullopt},
        {"rId10", type("hyperlink"), "../../report.docx", std::nullopt}},
       {}, {}, ""},
      {"an internal hyperlink to a part", "/ppt/slides/slide1.xml",
       {{"rId8", type("hyperlink"), "../embeddings/note.txt", std::nullopt}}, {"/ppt/embeddings/note.txt"}, {}, ""},
      {"an internal hyperlink to a part owning more", "/ppt/slides/slide1.xml",
       {{"rId8", type("hyperlink"), "../embeddings/note.txt", std::nullopt}},
       {"/ppt/embeddings/note.txt", "/ppt/tags/tag1.xml"},
       {{"/ppt/embeddings/note.txt", {"rId1", type("tags"), "../tags/tag1.xml", std::nullopt}}},
       not_carried("/ppt/embeddings/note.txt", type("tags"))},
      {"a notes slide's internal hyperlinks to its slide and a place", "/ppt/notesSlides/notesSlide1.xml",
       {{"rId8", type("hyperlink"), "../slides/slide1.xml", std::nullopt},
        {"rId9", type("hyperlink"), "#top", std::nullopt}},
       {}, {}, ""},
      {"a notes slide's internal hyperlink to a part", "/ppt/notesSlides/notesSlide1.xml",
       {{"rId8", type("hyperlink"), "../embeddings/note.txt", std::nullopt}}, {"/ppt/embeddings/note.txt"}, {},
       not_carried("/ppt/notesSlides/notesSlide1.xml", type("hyperlink"))},
      {"a diagram jumping to slides", "/ppt/slides/slide1.xml",
       {{"rId8", type("diagramData"), "../diagrams/data1.xml", std::nullopt}}, {"/ppt/diagrams/data1.xml"},
       {{"/ppt/diagrams/data1.xml", {"rId1", type("slide"), "../slides/slide1.xml", std::nullopt}},
        {"/ppt/diagrams/data1.xml", {"rId2", type("slide"), "../slides/slide9.xml", std::nullopt}}},
       ""},
      {"a diagram owning tags", "/ppt/slides/slide1.xml",
       {{"rId8", type("diagramData"), "../diagrams/data1.xml", std::nullopt}},
       {"/ppt/diagrams/data1.xml", "/ppt/tags/tag1.xml"},
       {{"/ppt/diagrams/data1.xml", {"rId1", type("tags"), "../tags/tag1.xml", std::nullopt}}},
       "import slide failed: diagram part /ppt/diagrams/data1.xml owns internal relationship type " + type("tags") +
           " outside the bounded cross-presentation transfer"},
      {"foreign modern comments", "/ppt/slides/slide1.xml",
       {{"rId8", "http://schemas.microsoft.com/office/2018/10/relationships/comments", "../comments/c9.xml",
         std::nullopt}},
       {"/ppt/comments/c9.xml"}, {},
       not_carried("/ppt/slides/slide1.xml", "http://schemas.microsoft.com/office/2018/10/relationships/comments")},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package = deck_package(1);
    // Added for every case, so the ones about notes have an owner part in the package. For the
    // others it is an extra part that the slide does not refer to.
    opc::set_part_bytes(package, "/ppt/notesSlides/notesSlide1.xml", std::string("<p:notes/>"));
    for (const std::string& name : c.present) opc::set_part_bytes(package, name, std::string("<x/>"));
    for (const Owned& owned : c.owned) {
      opc::part_relationships_entry(package, owned.part).relationships.push_back(owned.relationship);
    }
    // Added to what the part already has, so the slide keeps its layout relationship and the check
    // has to let that pass as well.
    for (const opc::Relationship& r : c.relationships) {
      opc::part_relationships_entry(package, c.part).relationships.push_back(r);
    }
    // New for each case. The check skips parts it has already visited, so sets kept from one case
    // could let the next one pass without a look at its parts.
    PartNameSet diagrams;
    PartNameSet linked;
    // For a notes part the check also receives the slide it belongs to. Links back to that slide
    // are then accepted and not taken for something to carry.
    const bool notes = c.part.find("notes") != std::string::npos;
    auto checked = check_slide_relationship_closure(
        package, c.part, notes ? std::optional<std::string>("/ppt/slides/slide1.xml") : std::nullopt, std::nullopt,
        diagrams, linked);
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().message();
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().message(), c.message) << c.name;
    }
  }
}

TEST(ImportClosure, AWorkbookOwningMoreThanImagesIsNotCarried) {
  opc::OpcPackage package = deck_package(1);
  opc::set_part_bytes(package, "/ppt/charts/chart1.xml", std::string("<x/>"));
  opc::set_part_bytes(package, "/ppt/embeddings/book.xlsx", std::string("PK"));
  opc::set_part_bytes(package, "/ppt/embeddings/other.bin", std::string("x"));
  // The chain is chart, workbook, other.bin. The first step is allowed, so the refusal must come
  // from the second and must name the workbook as the owner.
  opc::part_relationships_entry(package, "/ppt/charts/chart1.xml")
      .relationships.push_back({"rId1", type("package"), "../embeddings/book.xlsx", std::nullopt});
  opc::part_relationships_entry(package, "/ppt/embeddings/book.xlsx")
      .relationships.push_back({"rId1", type("oleObject"), "other.bin", std::nullopt});
  PartNameSet visited;
  auto checked = check_linked_part_closure(package, "/ppt/charts/chart1.xml", type("chart"), visited);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "import slide failed: /ppt/embeddings/book.xlsx has an internal relationship "
                                       "of type " + type("oleObject") + ", which is not carried");
  // Visited once: a second walk from the same part passes at once.
  EXPECT_TRUE(check_linked_part_closure(package, "/ppt/charts/chart1.xml", type("chart"), visited));
}

// ---- sections and typefaces ------------------------------------------------------

TEST(ImportSections, GeneratedIdsCountInUpperCaseHexFromOne) {
  SectionIdSet taken;
  // A given id that is free is returned as it is and entered in taken, which is what makes the
  // next call see a clash.
  EXPECT_EQ(unique_section_id(taken, std::string("{ABCDEF00-0000-4000-8000-000000000001}")),
            "{ABCDEF00-0000-4000-8000-000000000001}");
  // The same id in another case is taken already.
  EXPECT_EQ(unique_section_id(taken, std::string("{abcdef00-0000-4000-8000-000000000001}")),
            "{00000000-0000-4000-8000-000000000001}");
  // The clash above used up generated number 1, and these eight calls use 2 to 9. The next number
  // is ten, written as A, which shows that the count is hexadecimal and in upper case.
  for (int k = 2; k <= 9; ++k) (void)unique_section_id(taken, std::nullopt);
  EXPECT_EQ(unique_section_id(taken, std::nullopt), "{00000000-0000-4000-8000-00000000000A}");
}

TEST(ImportFonts, UsedTypefacesComeFromRunPropertiesAndThemeFonts) {
  const std::string a = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  // Typefaces are collected in lower case, so Calibri is expected as calibri, and with entities
  // resolved, so A&amp;B becomes a&b. They count as children of run properties or of a theme font
  // collection. Paragraph properties, extension lists and elements of another namespace hide
  // whatever they contain, and an empty typeface adds nothing. A part is read only when its
  // content type is XML, which includes types ending in +xml; the image/png row has the same kind
  // of content and yields nothing.
  struct Case {
    const char* name;
    std::string xml;
    std::string content_type;
    std::set<std::string> expected;
  } cases[] = {
      {"run latin", "<a:r " + a + "><a:rPr><a:latin typeface=\"Calibri\"/></a:rPr></a:r>", "application/xml", {"calibri"}},
      {"sym is no font", "<a:rPr " + a + "><a:sym typeface=\"Wingdings\"/></a:rPr>", "application/xml", {}},
      {"empty and escaped", "<a:rPr " + a + "><a:latin typeface=\"\"/><a:ea typeface=\"A&amp;B\"/></a:rPr>",
       "text/x+xml", {"a&b"}},
      {"theme font collection", "<a:majorFont " + a + "><a:latin typeface=\"Calibri Light\"/><a:font script=\"Jpan\" "
       "typeface=\"\xE6\xB8\xB8\"/></a:majorFont>", "application/xml", {"calibri light", "\xE6\xB8\xB8"}},
      {"not under a holder", "<a:pPr " + a + "><a:latin typeface=\"X\"/><a:buFont typeface=\"Y\"/></a:pPr>",
       "application/xml", {}},
      {"inside an extension list", "<a:rPr " + a + "><a:extLst><a:latin typeface=\"X\"/></a:extLst></a:rPr>",
       "application/xml", {}},
      {"other namespace hides its subtree", "<q:x xmlns:q=\"urn:q\" " + a + "><a:rPr><a:latin typeface=\"X\"/></a:rPr></q:x>",
       "application/xml", {}},
      {"prefixed typeface not read", "<a:rPr " + a + "><a:latin a:typeface=\"X\"/></a:rPr>", "application/xml", {}},
      {"not XML by content type", "<a:rPr " + a + "><a:latin typeface=\"X\"/></a:rPr>", "image/png", {}},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package;
    opc::set_part_bytes(package, "/ppt/x.xml", c.xml);
    opc::set_override_content_type(package.content_types, "/ppt/x.xml", c.content_type);
    // The second name is in none of the packages. A listed part that does not exist is passed over
    // and does not make the call fail.
    auto used = collect_used_typefaces(package, {"/ppt/x.xml", "/ppt/missing.xml"});
    ASSERT_TRUE(used) << c.name << ": " << used.error().message();
    EXPECT_EQ(*used, c.expected) << c.name;
  }
  opc::OpcPackage broken;
  // The tag breaks off in the middle. Malformed XML in a part that should be readable is an error
  // and does not count as a part without fonts.
  opc::set_part_bytes(broken, "/ppt/slides/slide1.xml", std::string("<a:rPr " + a + "><a:latin"));
  opc::set_override_content_type(broken.content_types, "/ppt/slides/slide1.xml", "application/xml");
  auto failed = collect_used_typefaces(broken, {"/ppt/slides/slide1.xml"});
  ASSERT_FALSE(failed);
  // Only the beginning is compared, as the rest of the message is the detail about the broken XML.
  EXPECT_TRUE(failed.error().message().starts_with("malformed PresentationML part /ppt/slides/slide1.xml: "));
}

// ---- presentation relationships ---------------------------------------------------

opc::RelationshipSet read_set(std::string_view items) {
  // Wraps the items in a Relationships root and parses them, so attributes outside the standard
  // ones, such as x:extra, go through the real reader. If parsing fails, the failure is recorded
  // and an empty set returned.
  auto set = opc::parse_relationships_part(
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      std::string(items) + "</Relationships>");
  EXPECT_TRUE(set);
  return set ? *set : opc::RelationshipSet{};
}

TEST(ImportRelationships, CarriedDependenciesAreRebuiltOrMustAgree) {
  // Both strings stop before the closing of the tag, so that a case can add attributes such as
  // TargetMode before it ends the element.
  const std::string slide = "<Relationship Id=\"rId2\" Type=\"" + type("slide") + "\" Target=\"slides/slide1.xml\"";
  const std::string font = "<Relationship Id=\"rId3\" Type=\"" + type("font") + "\" Target=\"fonts/font1.fntdata\"";
  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    // Separates what the import created from what was there already. A match whose id is missing
    // here was made by the import and may be rebuilt; one that is listed belongs to the
    // destination and must agree as it is.
    std::set<std::string> before;  // destination Ids from before the import
    // Source part names and what they became. An empty map means that the dependency was not
    // carried, and then no destination relationship is required for it.
    PartNameMap map;
    // In the first case rId7 is not in before, so it is taken out and appended, which turns rId1
    // rId7 rId8 into rId1 rId8 rId7. The existing font relationship rId5 keeps its place, since
    // type and mapped target agree, although the source calls it rId3. One extra attribute on the
    // source side is enough for a conflict. The external slide target is refused even though the
    // map is empty.
    std::string expected;  // destination Ids in order, or the error
  } cases[] = {
      {"made by the import moves last", slide + "/>",
       "<Relationship Id=\"rId1\" Type=\"" + type("slideMaster") + "\" Target=\"slideMasters/slideMaster1.xml\"/>"
       "<Relationship Id=\"rId7\" Type=\"" + type("slide") + "\" Target=\"slides/slide3.xml\"/>"
       "<Relationship Id=\"rId8\" Type=\"" + type("theme") + "\" Target=\"theme/theme1.xml\"/>",
       {"rId1", "rId8"}, {{"/ppt/slides/slide1.xml", "/ppt/slides/slide3.xml"}}, "rId1 rId8 rId7"},
      {"existing and agreeing stays", font + "/>",
       "<Relationship Id=\"rId5\" Type=\"" + type("font") + "\" Target=\"fonts/font4.fntdata\"/>"
       "<Relationship Id=\"rId6\" Type=\"" + type("theme") + "\" Target=\"theme/theme1.xml\"/>",
       {"rId5", "rId6"}, {{"/ppt/fonts/font1.fntdata", "/ppt/fonts/font4.fntdata"}}, "rId5 rId6"},
      {"existing but different", font + " x:extra=\"1\" xmlns:x=\"urn:x\"/>",
       "<Relationship Id=\"rId5\" Type=\"" + type("font") + "\" Target=\"fonts/font4.fntdata\"/>", {"rId5"},
       {{"/ppt/fonts/font1.fntdata", "/ppt/fonts/font4.fntdata"}},
       "malformed PresentationML part /ppt/presentation.xml: conflicting source global relationship metadata"},
      {"no destination relationship", slide + "/>",
       "<Relationship Id=\"rId1\" Type=\"" + type("theme") + "\" Target=\"theme/theme1.xml\"/>", {"rId1"},
       {{"/ppt/slides/slide1.xml", "/ppt/slides/slide3.xml"}},
       "malformed PresentationML part /ppt/presentation.xml: imported global dependency has no destination relationship"},
      {"not carried is ignored", slide + "/>",
       "<Relationship Id=\"rId1\" Type=\"" + type("theme") + "\" Target=\"theme/theme1.xml\"/>", {"rId1"}, {}, "rId1"},
      {"external of a handled type", slide + " TargetMode=\"External\"/>",
       "<Relationship Id=\"rId1\" Type=\"" + type("theme") + "\" Target=\"theme/theme1.xml\"/>", {"rId1"}, {},
       "/ppt/presentation.xml: relationship rId2 has an external target"},
  };
  for (const Case& c : cases) {
    opc::OpcPackage source;
    opc::set_part_relationships(source, "/ppt/presentation.xml", read_set(c.source));
    // Built by hand and not opened from a package: the step needs the main part's name and its
    // relationships, and an otherwise empty presentation keeps other content out of the result.
    Presentation destination;
    destination.main_part_name = "/ppt/presentation.xml";
    opc::set_part_relationships(destination.package, "/ppt/presentation.xml", read_set(c.destination));
    auto done = import_global_dependencies(destination, "/ppt/presentation.xml", source, c.map, c.before);
    if (!done) {
      // There is no flag for cases that should fail. If one that should succeed fails, its message
      // is compared with a list of ids and does not match; the reverse is caught by the comparison
      // after the loop.
      EXPECT_EQ(done.error().message(), c.expected) << c.name;
      continue;
    }
    std::string ids;
    // The ids are joined in their stored order, so a relationship that is present but in the wrong
    // place fails the case too.
    for (const opc::Relationship& r :
         opc::part_relationships(destination.package, "/ppt/presentation.xml")->relationships) {
      ids += (ids.empty() ? "" : " ") + r.id;
    }
    EXPECT_EQ(ids, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quarn::core
