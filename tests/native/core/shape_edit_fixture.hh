// Shape-tree pieces for the shape-edit tests: transforms, connectors and
// reading a committed slide's tree back.
#pragma once

#include <string>

#include "core/affine.hh"
#include "core/shape_path.hh"
#include "pml/shape_id.hh"
#include "shape_tree_fixture.hh"

namespace quarn::core::testing {

// The element name is a parameter because a graphic frame uses p:xfrm where a shape uses a:xfrm.
// attrs goes in as written, so it has to be complete attribute text such as flipH="1".
inline std::string xfrm(int64_t x, int64_t y, int64_t cx, int64_t cy, std::string_view attrs = "",
                        std::string_view name = "a:xfrm") {
  return "<" + std::string(name) + (attrs.empty() ? "" : " " + std::string(attrs)) + "><a:off x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
         "\" cy=\"" + std::to_string(cy) + "\"/></" + std::string(name) + ">";
}

// Besides its own box a group has a child box, chOff and chExt, in whose coordinates its children
// are placed. Equal boxes leave the children unscaled and unmoved; a child box half the size
// doubles them on the page.
inline std::string group_xfrm(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t chx, int64_t chy,
                              int64_t chcx, int64_t chcy, std::string_view attrs = "") {
  return "<a:xfrm" + (attrs.empty() ? std::string() : " " + std::string(attrs)) + "><a:off x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
         "\" cy=\"" + std::to_string(cy) + "\"/><a:chOff x=\"" + std::to_string(chx) + "\" y=\"" +
         std::to_string(chy) + "\"/><a:chExt cx=\"" + std::to_string(chcx) + "\" cy=\"" +
         std::to_string(chcy) + "\"/></a:xfrm>";
}

// A preset shape: `xfrm` then the preset geometry.
inline std::string preset_sp(int id, std::string_view xfrm_xml, std::string_view preset = "rect") {
  return tree_sp(id, std::string(xfrm_xml) + "<a:prstGeom prst=\"" + std::string(preset) +
                         "\"><a:avLst/></a:prstGeom>");
}

// A straight connector; `glue` goes inside p:cNvCxnSpPr.
inline std::string connector(int id, std::string_view xfrm_xml, std::string_view glue = "") {
  // The name is C followed by the id. The order of the pieces matters, since the non-visual
  // properties have to come before p:spPr.
  return "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"C" +
         std::to_string(id) + "\"/><p:cNvCxnSpPr>" + std::string(glue) +
         "</p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr>" + std::string(xfrm_xml) +
         "<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom></p:spPr></p:cxnSp>";
}

// end is the element's local name, stCxn or endCxn. id is the shape the end is glued to and idx
// the connection site on that shape, counted from 0.
inline std::string glue(std::string_view end, int id, int idx) {
  return "<a:" + std::string(end) + " id=\"" + std::to_string(id) + "\" idx=\"" + std::to_string(idx) +
         "\"/>";
}

inline constexpr PartOwnerKind kSlide0{PartOwnerType::kSlide, 0};

// The committed tree of slide 0.
inline std::shared_ptr<const pml::GroupShape> slide_tree(const Presentation& p, uint64_t slide = 0) {
  // A failed read turns into a null pointer, so callers that expect a tree can dereference the
  // result while the others test it first.
  auto tree = read_owner_shape_tree(p, {PartOwnerType::kSlide, slide});
  return tree ? *tree : nullptr;
}

// Looks through the whole tree for the id and gives null when it is absent. The pointer leads into
// the tree passed in, so it must not be used after that tree is gone.
inline const pml::ShapeElement* by_id(const pml::GroupShape& tree, uint32_t id) {
  auto path = find_shape_path_by_id(tree.children, id);
  return path ? shape_at_path(tree.children, *path) : nullptr;
}

inline const dml::Transform2D* xfrm_of(const pml::GroupShape& tree, uint32_t id) {
  // An unknown id gives null, just as for by_id, which lets a caller make a single check.
  const pml::ShapeElement* shape = by_id(tree, id);
  return shape ? shape_xfrm(*shape) : nullptr;
}

}  // namespace quarn::core::testing
