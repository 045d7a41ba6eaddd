// Decks built in code for the core's tests and benchmark: the built-in
// template's package plus slides with text, written straight into the
// package.
#pragma once

#include <string>

#include "core/template.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/relationships.hh"
#include "xml/writer.hh"

namespace quarn::core::testing {

inline constexpr std::string_view kRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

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
  std::string list = "<p:sldIdLst>";
  for (int i = 1; i <= count; ++i) {
    std::string name = "/ppt/slides/slide" + std::to_string(i) + ".xml";
    opc::set_part_bytes(deck, name, slide_xml(i));
    opc::set_override_content_type(
        deck.content_types, name,
        "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
    opc::RelationshipSet rels;
    opc::add_relationship(rels, std::string(kRel) + "slideLayout", "../slideLayouts/slideLayout2.xml");
    opc::set_part_relationships(deck, name, rels);
    std::string id = opc::add_relationship(presentation_rels, std::string(kRel) + "slide",
                                           "slides/slide" + std::to_string(i) + ".xml");
    list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"" + id + "\"/>";
  }
  list += "</p:sldIdLst>";
  std::string presentation(*opc::part_bytes(deck, "/ppt/presentation.xml"));
  if (count > 0) {
    size_t at = presentation.find("<p:sldSz");
    presentation.insert(at, list);
  }
  opc::set_part_bytes(deck, "/ppt/presentation.xml", std::move(presentation));
  return deck;
}

}  // namespace quarn::core::testing
