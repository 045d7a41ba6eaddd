// Decks built in code for the core's tests and benchmark: the built-in
// template's package plus slides with text, written straight into the
// package.
#pragma once

#include <cstdio>
#include <string>

#include "core/template.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/relationships.hh"
#include "xml/writer.hh"

namespace quarn::core::testing {

// Ends in a slash so that the last word of a relationship type, such as "slide" or "image", can be
// appended.
inline constexpr std::string_view kRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Returns a whole slide part. The group at the root of the shape tree has id 1 and the two shapes
// have 2 and 3, so structure_slide_xml goes on with 4 and 5; shape ids must stay distinct within a
// slide.
inline std::string slide_xml(int number) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  xml::Writer w(out);
  w.start("p:sld");
  w.attr("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main");
  w.attr("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  w.attr("xmlns:p", "http://schemas.openxmlformats.org/presentationml/2006/main");
  w.start("p:cSld");
  w.start("p:spTree");
  w.start("p:nvGrpSpPr");
  w.start("p:cNvPr"); w.attr("id", "1"); w.attr("name", ""); w.end("p:cNvPr");
  w.empty("p:cNvGrpSpPr");
  w.empty("p:nvPr");
  w.end("p:nvGrpSpPr");
  w.empty("p:grpSpPr");
  // The first pass writes the title, marked by type alone; the second writes the body, marked by
  // idx 1 alone. These marks are what ties a placeholder to its counterpart on the layout.
  for (int shape = 0; shape < 2; ++shape) {
    w.start("p:sp");
    w.start("p:nvSpPr");
    w.start("p:cNvPr"); w.attr("id", std::to_string(shape + 2));
    w.attr("name", shape == 0 ? "Title 1" : "Content Placeholder 2"); w.end("p:cNvPr");
    w.start("p:cNvSpPr"); w.start("a:spLocks"); w.attr("noGrp", "1"); w.end("a:spLocks"); w.end("p:cNvSpPr");
    w.start("p:nvPr"); w.start("p:ph");
    if (shape == 0) w.attr("type", "title"); else w.attr("idx", "1");
    w.end("p:ph"); w.end("p:nvPr");
    w.end("p:nvSpPr");
    // Left empty, so the shape has no position or size of its own and takes them from the layout's
    // placeholder.
    w.empty("p:spPr");
    w.start("p:txBody");
    w.empty("a:bodyPr");
    w.empty("a:lstStyle");
    w.start("a:p"); w.start("a:r"); w.start("a:rPr"); w.attr("lang", "en-US"); w.end("a:rPr");
    w.start("a:t");
    w.text(shape == 0 ? "Slide " + std::to_string(number) : "Text of slide " + std::to_string(number));
    w.end("a:t"); w.end("a:r"); w.end("a:p");
    w.end("p:txBody");
    w.end("p:sp");
  }
  w.end("p:spTree");
  w.end("p:cSld");
  w.start("p:clrMapOvr"); w.empty("a:masterClrMapping"); w.end("p:clrMapOvr");
  w.end("p:sld");
  return out;
}

// The template's package with `count` slides on its second layout.
inline opc::OpcPackage deck_package(int count) {
  auto package = opc::read_package_from_bytes(builtin_template_bytes());
  opc::OpcPackage deck = std::move(*package);
  auto& presentation_rels = *opc::part_relationships_mut(deck, "/ppt/presentation.xml");
  // The slide list is gathered as text during the loop and inserted once at the end, because its
  // entries need the relationship ids handed out on the way.
  std::string list = "<p:sldIdLst>";
  for (int i = 1; i <= count; ++i) {
    std::string name = "/ppt/slides/slide" + std::to_string(i) + ".xml";
    opc::set_part_bytes(deck, name, slide_xml(i));
    // The content type is set by part name, since the extension xml is shared by parts of many
    // kinds and cannot tell a slide from the others.
    opc::set_override_content_type(
        deck.content_types, name,
        "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
    // Relationship targets are relative to the part that owns them: from /ppt/slides/ this one
    // leads to /ppt/slideLayouts/slideLayout2.xml, while the presentation's target below starts
    // from /ppt/.
    opc::RelationshipSet rels;
    opc::add_relationship(rels, std::string(kRel) + "slideLayout", "../slideLayouts/slideLayout2.xml");
    opc::set_part_relationships(deck, name, rels);
    std::string id = opc::add_relationship(presentation_rels, std::string(kRel) + "slide",
                                           "slides/slide" + std::to_string(i) + ".xml");
    // Slide ids start at 256, the lowest value the format allows: three slides get 256, 257 and
    // 258. The r:id must be the id just returned, or the entry would not lead to its slide.
    list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"" + id + "\"/>";
  }
  list += "</p:sldIdLst>";
  std::string presentation(*opc::part_bytes(deck, "/ppt/presentation.xml"));
  // With no slides the presentation text stays as the template has it. Otherwise the list goes
  // right before the slide size, where the schema's element order wants it; the template must
  // therefore contain p:sldSz.
  if (count > 0) {
    size_t at = presentation.find("<p:sldSz");
    presentation.insert(at, list);
  }
  opc::set_part_bytes(deck, "/ppt/presentation.xml", std::move(presentation));
  return deck;
}

// A slide of the structure deck: title and body as above, a slide-number
// placeholder showing a field, and a picture through `picture_rid`.
inline std::string structure_slide_xml(int number, std::string_view picture_rid) {
  // The two extra shapes are written to a string of their own and spliced into the finished slide.
  // That fragment declares no namespaces and relies on the a, r and p bindings of the slide's
  // root.
  std::string out = slide_xml(number);
  std::string extra;
  xml::Writer w(extra);
  w.start("p:sp");
  w.start("p:nvSpPr");
  w.start("p:cNvPr"); w.attr("id", "4"); w.attr("name", "Slide Number Placeholder 3"); w.end("p:cNvPr");
  w.empty("p:cNvSpPr");
  w.start("p:nvPr"); w.start("p:ph"); w.attr("type", "sldNum"); w.attr("sz", "quarter"); w.attr("idx", "12");
  w.end("p:ph"); w.end("p:nvPr");
  w.end("p:nvSpPr");
  w.empty("p:spPr");
  w.start("p:txBody"); w.empty("a:bodyPr"); w.empty("a:lstStyle");
  w.start("a:p"); w.start("a:fld");
  char id[64];
  // The slide number is padded to twelve digits, so slide 7 ends in 000000000007 and each slide's
  // field gets its own id. The result is 38 characters long and fits the buffer.
  std::snprintf(id, sizeof id, "{5A2E4C10-0000-4000-8000-%012d}", number);
  w.attr("id", id); w.attr("type", "slidenum");
  w.start("a:t"); w.text(std::to_string(number)); w.end("a:t");
  w.end("a:fld"); w.end("a:p");
  w.end("p:txBody");
  w.end("p:sp");
  w.start("p:pic");
  w.start("p:nvPicPr");
  w.start("p:cNvPr"); w.attr("id", "5"); w.attr("name", "Picture 4"); w.end("p:cNvPr");
  w.empty("p:cNvPicPr");
  w.empty("p:nvPr");
  w.end("p:nvPicPr");
  // The id must name an image relationship of the same slide, so the caller adds that relationship
  // before it asks for this XML.
  w.start("p:blipFill"); w.start("a:blip"); w.attr("r:embed", picture_rid); w.end("a:blip");
  w.start("a:stretch"); w.empty("a:fillRect"); w.end("a:stretch"); w.end("p:blipFill");
  w.start("p:spPr"); w.start("a:xfrm");
  w.start("a:off"); w.attr("x", "100"); w.attr("y", "100"); w.end("a:off");
  w.start("a:ext"); w.attr("cx", "1000"); w.attr("cy", "1000"); w.end("a:ext");
  w.end("a:xfrm");
  w.start("a:prstGeom"); w.attr("prst", "rect"); w.empty("a:avLst"); w.end("a:prstGeom");
  w.end("p:spPr");
  w.end("p:pic");
  // Inserting before the closing tag puts the new shapes after the title and body, which also
  // draws them on top.
  out.insert(out.find("</p:spTree>"), extra);
  return out;
}

// The deck of the structure bench: `count` structure slides, each with a
// picture of its own (distinct bytes), every tenth with notes, and a master
// whose header/footer flags enable its slide-number placeholder.
inline opc::OpcPackage structure_deck_package(int count) {
  // The slides made here are overwritten below, but their content types, layout relationships and
  // list entries are kept and built upon.
  opc::OpcPackage deck = deck_package(count);
  // One default for the extension covers all the pictures, so they need no content type by part
  // name.
  opc::add_default_content_type(deck.content_types, "png", "image/png");
  for (int i = 1; i <= count; ++i) {
    const std::string name = "/ppt/slides/slide" + std::to_string(i) + ".xml";
    const std::string image = "/ppt/media/image" + std::to_string(i) + ".png";
    // The signature is followed by plain text such as "picture 3", which makes the bytes differ
    // from slide to slide; there is no image data to decode. The explicit length keeps the eight
    // signature bytes exact.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += "picture " + std::to_string(i);
    opc::set_part_bytes(deck, image, std::move(png));
    opc::RelationshipSet& rels = *opc::part_relationships_mut(deck, name);
    const std::string rid =
        opc::add_relationship(rels, std::string(kRel) + "image", "../media/image" + std::to_string(i) + ".png");
    opc::set_part_bytes(deck, name, structure_slide_xml(i, rid));
    // With 25 slides, numbers 10 and 20 get notes; a deck of fewer than ten has none.
    if (i % 10 != 0) continue;
    const std::string notes = "/ppt/notesSlides/notesSlide" + std::to_string(i) + ".xml";
    opc::set_part_bytes(
        deck, notes,
        "<p:notes xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree><p:nvGrpSpPr>"
        "<p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/><p:sp><p:nvSpPr>"
        "<p:cNvPr id=\"2\" name=\"Notes Placeholder 1\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"body\" idx=\"1\"/>"
        "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Notes</a:t></a:r></a:p>"
        "</p:txBody></p:sp></p:spTree></p:cSld></p:notes>");
    opc::set_override_content_type(
        deck.content_types, notes,
        "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
    // Slide and notes refer to each other: the notes part points to its master and its slide, and
    // the slide gets a relationship back further down.
    opc::RelationshipSet notes_rels;
    opc::add_relationship(notes_rels, std::string(kRel) + "notesMaster", "../notesMasters/notesMaster1.xml");
    opc::add_relationship(notes_rels, std::string(kRel) + "slide", "../slides/slide" + std::to_string(i) + ".xml");
    opc::set_part_relationships(deck, notes, notes_rels);
    opc::add_relationship(*opc::part_relationships_mut(deck, name), std::string(kRel) + "notesSlide",
                          "../notesSlides/notesSlide" + std::to_string(i) + ".xml");
  }
  std::string master(*opc::part_bytes(deck, "/ppt/slideMasters/slideMaster1.xml"));
  // Header, footer and date are switched off by name. The slide number flag is left out, and its
  // default is on, so that placeholder stays enabled. The element goes before p:txStyles to
  // respect the schema's order.
  master.insert(master.find("<p:txStyles"), "<p:hf hdr=\"0\" ftr=\"0\" dt=\"0\"/>");
  opc::set_part_bytes(deck, "/ppt/slideMasters/slideMaster1.xml", std::move(master));
  return deck;
}

}  // namespace quarn::core::testing
