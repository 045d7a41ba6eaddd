// Small layout, master and slide fragments for the slide-structure tests,
// spliced into the built-in template's deck.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/open.hh"
#include "core/presentation.hh"
#include "deck_fixture.hh"
#include "opc/package.hh"

namespace quarn::core::testing {

inline constexpr std::string_view kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

inline std::string xfrm_xml(long x, long y, long cx, long cy) {
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// A placeholder p:sp: `ph` is the inside of <p:ph .../>, `xfrm` the
// a:xfrm (or nothing), `body` the paragraphs.
inline std::string ph_sp(int id, std::string_view ph, std::string_view xfrm = "",
                         std::string_view body = "<a:p/>", std::string_view name = "Shape") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + std::string(name) +
         "\"/><p:cNvSpPr/><p:nvPr><p:ph " + std::string(ph) + "/></p:nvPr></p:nvSpPr><p:spPr>" +
         std::string(xfrm) + "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>" + std::string(body) +
         "</p:txBody></p:sp>";
}

inline std::string group_of(int id, std::string_view children) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         std::string(children) + "</p:grpSp>";
}

inline std::string tree_xml(std::string_view shapes) {
  return "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + std::string(shapes) + "</p:spTree>";
}

// A layout part; `root` goes on p:sldLayout, `hf` (a whole p:hf or
// nothing) after the colour map.
inline std::string layout_xml(std::string_view shapes, std::string_view root = "",
                              std::string_view hf = "") {
  return "<p:sldLayout " + std::string(kNs) + " " + std::string(root) + "><p:cSld>" + tree_xml(shapes) +
         "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>" + std::string(hf) +
         "</p:sldLayout>";
}

// The template's master with `shapes` as its whole tree and `hf` (a whole
// p:hf or nothing) put where the schema wants it.
inline std::string master_with(const opc::OpcPackage& package, std::string_view shapes,
                               std::string_view hf) {
  std::string xml(*opc::part_bytes(package, "/ppt/slideMasters/slideMaster1.xml"));
  if (!hf.empty()) xml.insert(xml.find("<p:txStyles"), hf);
  const size_t begin = xml.find("<p:spTree>");
  const size_t end = xml.find("</p:spTree>") + std::string_view("</p:spTree>").size();
  xml.replace(begin, end - begin, tree_xml(shapes));
  return xml;
}

inline std::string layout_part(int n) {
  return "/ppt/slideLayouts/slideLayout" + std::to_string(n) + ".xml";
}

inline Presentation open_deck(opc::OpcPackage package) {
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

}  // namespace quarn::core::testing
