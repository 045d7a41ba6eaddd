// A deck whose one slide holds a shape tree written by the test: the
// template's package with slide 1 replaced.
#pragma once

#include <string>

#include "core/open.hh"
#include "deck_fixture.hh"

namespace quarn::core::testing {

// Both string arguments are raw XML put in unescaped: `xfrm` becomes the content of `p:spPr`, and
// `text` must be whole paragraphs, not plain words. The id also makes the name, so id 2 gives
// "S2".
inline std::string tree_sp(int id, std::string_view xfrm = "", std::string_view text = "") {
  std::string out = R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name="S)" +
                    std::to_string(id) + R"("/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)" +
                    std::string(xfrm) + "</p:spPr>";
  // Empty text leaves out `p:txBody` altogether, rather than writing a body with no paragraphs.
  if (!text.empty()) out += "<p:txBody><a:bodyPr/><a:lstStyle/>" + std::string(text) + "</p:txBody>";
  return out + "</p:sp>";
}

// The blip always names rId9; this helper adds no relationship for it.
inline std::string tree_pic(int id) {
  return R"(<p:pic><p:nvPicPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="P"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId9"/>)"
         R"(<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>)";
}

// `inner` is joined shape markup, so groups nest by passing one call's result to another.
inline std::string tree_group(int id, std::string_view inner, std::string_view xfrm = "") {
  return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>)" + std::string(xfrm) +
         "</p:grpSpPr>" + std::string(inner) + "</p:grpSp>";
}

// Alternate content whose fallback branch holds `inner`.
inline std::string tree_alternate(std::string_view inner) {
  // With no `mc:Choice` written, the fallback is the only branch there is.
  return "<mc:AlternateContent><mc:Fallback>" + std::string(inner) +
         "</mc:Fallback></mc:AlternateContent>";
}

// The root declares the a, r, p and mc prefixes that the fragments use undeclared. Its group takes
// id 1, so children should start from 2.
inline std::string slide_with_tree(std::string_view children) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
         R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
         R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
         R"(<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>)"
         R"(</p:nvGrpSpPr><p:grpSpPr/>)" +
         std::string(children) +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// The template with one slide per entry of `trees`, each holding that
// tree's children.
inline Result<Presentation> deck_with_trees(const std::vector<std::string>& trees) {
  opc::OpcPackage package = deck_package(static_cast<int>(trees.size()));
  for (size_t i = 0; i < trees.size(); ++i) {
    // Part names count from 1, so `trees[0]` lands in slide1.xml.
    opc::set_part_bytes(package, "/ppt/slides/slide" + std::to_string(i + 1) + ".xml",
                        slide_with_tree(trees[i]));
  }
  // The inventory runs last, once every slide holds its test tree.
  return inventory_opened_package(std::move(package));
}

}  // namespace quarn::core::testing
