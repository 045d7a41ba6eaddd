/*
 * Plants faults in small in-memory decks, opens them and compares everything validation reports
 * with an expected list. Opening must succeed in spite of the faults, since they are to be
 * reported by validation and not by the reader. Most tests change package parts, relationships or
 * content types first, then inventory the package, and only then validate. The issues are compared
 * as text and in order, so an extra, absent or moved issue fails a test.
 */
#include "core/validation.hh"

#include <gtest/gtest.h>

#include "core/open.hh"
#include "core/content_types.hh"
#include "core/package_relations.hh"
#include "deck_fixture.hh"

namespace quarn::core {
namespace {

// Joins the kind and the text of each issue in the order validation returns them, so a comparison
// also covers that order.
std::vector<std::string> lines(const Presentation& p) {
  std::vector<std::string> out;
  for (const ValidationIssue& issue : validate_presentation(p)) {
    out.push_back(std::string(validation_issue_kind(issue)) + " " + validation_issue_text(issue));
  }
  return out;
}

// The baseline for the other tests: an untouched fixture deck yields no issue, so whatever they
// report comes from their own changes.
TEST(Validation, TemplateAndPlainDeckAreClean) {
  auto tpl = open_builtin_template();
  ASSERT_TRUE(tpl);
  EXPECT_EQ(lines(*tpl), std::vector<std::string>{});
  auto deck = inventory_opened_package(testing::deck_package(3));
  ASSERT_TRUE(deck);
  EXPECT_EQ(lines(*deck), std::vector<std::string>{});
}

// Both ph and body are inserted as raw XML. An empty body leaves the shape without a text body,
// which differs from a text body holding no paragraph.
std::string validation_sp(int id, const std::string& ph, const std::string& body) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" +
         ph + "</p:nvPr></p:nvSpPr><p:spPr/>" + body + "</p:sp>";
}

// The shape tree itself takes id 1, so a shape given id 1 repeats it.
std::string validation_slide(const std::string& shapes) {
  return "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
         "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + shapes + "</p:spTree></p:cSld></p:sld>";
}

// The expected list is grouped by kind and not by part, so the issues of slides 0 and 1 alternate
// as the kinds go by. Slide, shape and master numbers in the texts count from 0.
TEST(Validation, CraftedDeckGivesIssuesInKindOrder) {
  opc::OpcPackage package = testing::deck_package(2);
  // This body has no paragraph and is reported; the one below holds a single empty paragraph,
  // which is enough.
  const std::string empty_body = "<p:txBody><a:bodyPr/><a:lstStyle/></p:txBody>";
  const std::string one_paragraph = "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>";
  // Id 7 and placeholder idx 1 occur once at the top and once inside the group, so both checks
  // have to look into groups. The empty body is shape 2 because the first shape is 0, the group 1
  // and its member 2. The idx 4294967295 is repeated as well, yet gives no issue. No relationship
  // has the picture's rId9, so it dangles, with the id itself shown as the target.
  opc::set_part_bytes(
      package, "/ppt/slides/slide1.xml",
      validation_slide(validation_sp(7, "<p:ph idx=\"1\"/>", one_paragraph) +
            "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"8\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
            "<p:grpSpPr/>" + validation_sp(7, "<p:ph idx=\"1\"/>", empty_body) + "</p:grpSp>" +
            validation_sp(1, "<p:ph idx=\"4294967295\"/>", "") + validation_sp(9, "<p:ph idx=\"4294967295\"/>", "") +
            "<p:pic><p:nvPicPr><p:cNvPr id=\"10\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
            "<p:blipFill><a:blip r:embed=\"rId9\"/></p:blipFill><p:spPr/></p:pic>"));
  // The second slide keeps its own ids: the same ids there are no issue.
  opc::set_part_bytes(package, "/ppt/slides/slide2.xml",
                      validation_slide(validation_sp(7, "<p:ph idx=\"1\"/>", one_paragraph)));
  // Slide ids 255 and a repeat.
  std::string presentation(*opc::part_bytes(package, "/ppt/presentation.xml"));
  // The replacement has the same eight characters as the text it replaces. With 255 on both slides
  // there is one out-of-range issue for each slide, ids starting at 256, but a single duplicate
  // issue for the shared value.
  presentation.replace(presentation.find("id=\"256\""), 8, "id=\"255\"");
  presentation.replace(presentation.find("id=\"257\""), 8, "id=\"255\"");
  opc::set_part_bytes(package, "/ppt/presentation.xml", presentation);
  // A part without a content type, an orphan medium, a dangling target.
  opc::set_part_bytes(package, "/ppt/extra", std::string("x"));
  // No relationship leads to this image, so it is an orphan. The png default below gives it a
  // content type and keeps it from being reported for lacking one, as /ppt/extra is.
  opc::set_part_bytes(package, "/ppt/media/image1.png", std::string("\x89PNG\r\n\x1A\n"));
  opc::set_default_content_type(package.content_types, "png", "image/png");
  auto& rels = *opc::part_relationships_mut(package, "/ppt/slides/slide2.xml");
  // One relationship gives two issues: a dangling one with the target as written, and an
  // unreachable one with the target resolved against the slide's folder, /ppt/media/missing.png.
  opc::add_relationship(rels, rel_type::kImage, "../media/missing.png");
  // The fixture's slides pass the layout check as they are; with this further layout relationship,
  // slide 1 is reported under missing_layout_rel.
  opc::add_relationship(rels, rel_type::kSlideLayout, "../slideLayouts/slideLayout1.xml");
  // The master loses its theme.
  auto& master_rels = opc::part_relationships_mut(package, "/ppt/slideMasters/slideMaster1.xml")->relationships;
  master_rels.erase_if([](const opc::Relationship& r) { return r.rel_type == rel_type::kTheme; });

  auto p = inventory_opened_package(std::move(package));
  ASSERT_TRUE(p) << p.error().message();
  std::vector<std::string> expected = {
      "duplicate_shape_id DuplicateShapeId { slide: 0, id: 7 }",
      "duplicate_shape_id DuplicateShapeId { slide: 0, id: 1 }",
      "slide_id_out_of_range SlideIdOutOfRange { slide: 0, id: 255 }",
      "slide_id_out_of_range SlideIdOutOfRange { slide: 1, id: 255 }",
      "duplicate_slide_id DuplicateSlideId { id: 255 }",
      "missing_content_type_override MissingContentTypeOverride { part: \"/ppt/extra\" }",
      "dangling_relationship DanglingRelationship { part: \"/ppt/slides/slide1.xml\", r_id: \"rId9\", target: \"rId9\" }",
      "dangling_relationship DanglingRelationship { part: \"/ppt/slides/slide2.xml\", r_id: \"rId1\", target: \"../media/missing.png\" }",
      "unreachable_relationship_target UnreachableRelationshipTarget { part: \"/ppt/slides/slide2.xml\", target: \"/ppt/media/missing.png\" }",
      "empty_text_body EmptyTextBody { slide: 0, shape: 2 }",
      "duplicate_placeholder_idx DuplicatePlaceholderIdx { slide: 0, idx: 1 }",
      "orphan_media OrphanMedia { part: \"/ppt/media/image1.png\" }",
      "missing_layout_rel MissingLayoutRel { slide: 1 }",
      "missing_theme_rel MissingThemeRel { master: 0 }",
  };
  EXPECT_EQ(lines(*p), expected);
}

TEST(Validation, EntriesWithoutContentTypeAndOverridesNamingNoEntry) {
  opc::OpcPackage package = testing::deck_package(2);
  // With the rels default gone, a relationship part has a content type only through an Override of
  // its own.
  ASSERT_TRUE(opc::remove_default_content_type(package.content_types, "rels"));
  // Every relationship part typed by an Override, but for slide 2's and the
  // package's own; two Overrides that name nothing.
  for (const auto& [source, set] : package.part_relationship_sets) {
    // Slide 2 is left out on purpose. The package's own /_rels/.rels is not reached by this loop
    // either, so both are expected as lacking a type.
    if (source == "/ppt/slides/slide2.xml") continue;
    opc::set_override_content_type(package.content_types, opc::rels_part_name_of_source(source),
                                   opc::kRelationshipsContentType);
  }
  // The deck has two slides, so neither this name nor the next one matches an entry in the
  // package.
  opc::set_override_content_type(package.content_types, "/ppt/slides/_rels/slide3.xml.rels",
                                 opc::kRelationshipsContentType);
  opc::set_override_content_type(package.content_types, "/ppt/slides/slide3.xml", kSlideContentType);
  auto p = inventory_opened_package(std::move(package));
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(lines(*p), (std::vector<std::string>{
      "missing_content_type_override MissingContentTypeOverride { part: \"/_rels/.rels\" }",
      "missing_content_type_override MissingContentTypeOverride { part: \"/ppt/slides/_rels/slide2.xml.rels\" }",
      "dangling_content_type_override DanglingContentTypeOverride { part: \"/ppt/slides/_rels/slide3.xml.rels\" }",
      "dangling_content_type_override DanglingContentTypeOverride { part: \"/ppt/slides/slide3.xml\" }",
  }));
}

TEST(Validation, CustomShowReferences) {
  opc::OpcPackage package = testing::deck_package(1);
  std::string presentation(*opc::part_bytes(package, "/ppt/presentation.xml"));
  // The custom show list has to stand before defaultTextStyle in the presentation's element order.
  presentation.insert(presentation.find("<p:defaultTextStyle>"),
                      "<p:custShowLst><p:custShow name=\"a\" id=\"0\"><p:sldLst>"
                      "<p:sld r:id=\"rId12\"/><p:sld r:id=\"rIdX\"/><p:sld r:id=\"rId12\"/>"
                      "</p:sldLst></p:custShow></p:custShowLst>");
  opc::set_part_bytes(package, "/ppt/presentation.xml", presentation);
  auto p = inventory_opened_package(std::move(package));
  ASSERT_TRUE(p) << p.error().message();
  // The unmatched ids also dangle in the presentation part's own XML.
  std::vector<std::string> expected = {
      "dangling_relationship DanglingRelationship { part: \"/ppt/presentation.xml\", r_id: \"rId12\", target: \"rId12\" }",
      "dangling_relationship DanglingRelationship { part: \"/ppt/presentation.xml\", r_id: \"rIdX\", target: \"rIdX\" }",
      "custom_show_reference CustomShowReference { slide_id: 12 }",
      "custom_show_reference CustomShowReference { slide_id: 0 }",
      "custom_show_reference CustomShowReference { slide_id: 12 }",
  };
  // The two checks count differently: rId12 is used twice but dangles once, while the custom show
  // check gives an issue for each of the three entries. Its slide_id is the number in the
  // relationship id, so rId12 gives 12, and rIdX, which has none, gives 0.
  EXPECT_EQ(lines(*p), expected);
}

TEST(Validation, UnreadableTimingTargetsOfSlidesLayoutsAndMasters) {
  // Kept as written when the deck opens (LibreOffice writes "-1" for a shape
  // it cannot map); validation names the part and the fault.
  const std::string timing =
      "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" nodeType=\"tmRoot\"><p:childTnLst>"
      "<p:set><p:cBhvr><p:cTn id=\"2\" dur=\"1\"/><p:tgtEl><p:spTgt spid=\"-1\"></p:spTgt></p:tgtEl>"
      "</p:cBhvr><p:to><p:strVal val=\"visible\"/></p:to></p:set>"
      "<p:animEffect filter=\"fade\"><p:cBhvr><p:cTn id=\"3\" dur=\"500\"/><p:tgtEl><p:spTgt spid=\"7\"/>"
      "</p:tgtEl></p:cBhvr></p:animEffect>"
      "</p:childTnLst></p:cTn></p:par></p:tnLst><p:bldLst><p:bldP spid=\"x\" grpId=\"0\"/></p:bldLst></p:timing>";
  opc::OpcPackage package = testing::deck_package(2);
  std::string slide = validation_slide(validation_sp(7, "", ""));
  slide.insert(slide.find("</p:sld>"), timing);
  // Of the three targets in this timing only -1 and x are reported. The effect aimed at 7 reads as
  // a number and names a shape that is on the slide.
  opc::set_part_bytes(package, "/ppt/slides/slide2.xml", slide);
  std::string layout(*opc::part_bytes(package, "/ppt/slideLayouts/slideLayout1.xml"));
  // Inserting at a position that was not found would throw, so a layout without this end tag fails
  // here with a clear message.
  ASSERT_NE(layout.find("</p:sldLayout>"), std::string::npos);
  // This target has no spid at all, which gives a reason of its own, a missing element instead of
  // an invalid value.
  layout.insert(layout.find("</p:sldLayout>"),
                "<p:timing><p:tnLst><p:par><p:cTn id=\"1\"><p:stCondLst><p:cond><p:tgtEl><p:spTgt/>"
                "</p:tgtEl></p:cond></p:stCondLst></p:cTn></p:par></p:tnLst></p:timing>");
  opc::set_part_bytes(package, "/ppt/slideLayouts/slideLayout1.xml", layout);

  auto p = inventory_opened_package(std::move(package));
  ASSERT_TRUE(p) << p.error().message();
  std::vector<std::string> expected = {
      "unreadable_timing_target UnreadableTimingTarget { part: \"/ppt/slides/slide2.xml\", "
      "reason: \"invalid value: invalid @spid value -1\" }",
      "unreadable_timing_target UnreadableTimingTarget { part: \"/ppt/slides/slide2.xml\", "
      "reason: \"invalid value: invalid @spid value x\" }",
      "unreadable_timing_target UnreadableTimingTarget { part: \"/ppt/slideLayouts/slideLayout1.xml\", "
      "reason: \"missing required element: @spid\" }",
  };
  EXPECT_EQ(lines(*p), expected);
}

TEST(Validation, ReferenceBoundTypes) {
  EXPECT_TRUE(relationship_type_requires_reference(rel_type::kImage));
  // The type is recognised by the name after a slash, whatever comes before it: urn:x/video
  // counts, the bare word video does not. A layout relationship needs no reference from the part's
  // XML.
  EXPECT_TRUE(relationship_type_requires_reference("urn:x/video"));
  EXPECT_FALSE(relationship_type_requires_reference("video"));
  EXPECT_FALSE(relationship_type_requires_reference(rel_type::kSlideLayout));
}

}  // namespace
}  // namespace quarn::core
