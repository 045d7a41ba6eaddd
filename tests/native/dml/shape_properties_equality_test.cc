/*
 * Checks when two shape-property models count as equal, mostly by reading two XML texts and
 * comparing the results. Attributes, typed parts and preserved tokens take part in the comparison,
 * while source formatting and the scope of the read do not. Effect lists are also compared
 * directly, and the last test covers how wrapped errors are printed.
 */
#include "dml/shape_properties_equality.hh"

#include <gtest/gtest.h>

#include "dml/fill_error.hh"

namespace quarn::dml {
namespace {

const std::string kShapePropertiesEqualityA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// Reads with no parent bindings. A failed read is recorded and gives an empty model, so the
// comparison after it still runs.
ShapeProperties shape_properties_equality_read(const std::string& text) {
  auto sp = read_shape_properties(text, {});
  EXPECT_TRUE(sp) << fmt_shape_properties_error(sp.error());
  return sp ? *sp : ShapeProperties{};
}

// The attributes are pasted directly behind the namespace declaration, so a caller must pass them
// with a leading space.
std::string sp(const std::string& body, const std::string& attrs = "") {
  return "<a:spPr " + kShapePropertiesEqualityA + attrs + ">" + body + "</a:spPr>";
}

TEST(ShapePropertiesEquality, ComparesTheModelledParts) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const std::string xfrm = "<a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>";
  const std::string shadow = "<a:effectLst><a:outerShdw blurRad=\"5\"><a:srgbClr val=\"000000\"/>"
                             "</a:outerShdw></a:effectLst>";
  // Differs from the text above by dir="0" alone: a field written as zero is not equal to one left
  // out.
  const std::string shadow_dir0 = "<a:effectLst><a:outerShdw blurRad=\"5\" dir=\"0\"><a:srgbClr "
                                  "val=\"000000\"/></a:outerShdw></a:effectLst>";
  // Values are compared as the model holds them. The guides "val 100" and "val 100.0" are equal
  // because both operands are the same number, while "rect" and "Rect" differ because names are
  // compared exactly. Swapped scene3d and sp3d differ because the order of preserved children
  // counts.
  const Case cases[] = {
      {sp(xfrm), sp(xfrm), true},
      // Source form that the model does not keep does not count.
      {sp(xfrm), "<a:spPr  " + kShapePropertiesEqualityA + " >\n" + xfrm + "\n</a:spPr>", true},
      // A namespace declaration is one of the compared attributes.
      {sp(xfrm), sp(xfrm, " xmlns:r=\"urn:r\""), false},
      {sp(xfrm, " bwMode=\"auto\""), sp(xfrm, " bwMode=\"white\""), false},
      {sp(xfrm + "<a:scene3d/><a:sp3d/>"), sp(xfrm + "<a:sp3d/><a:scene3d/>"), false},
      {sp("<a:prstGeom prst=\"rect\"/>"), sp("<a:prstGeom prst=\"Rect\"/>"), false},
      {sp("<a:prstGeom prst=\"rect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 100\"/></a:avLst></a:prstGeom>"),
       sp("<a:prstGeom prst=\"rect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 100.0\"/></a:avLst></a:prstGeom>"),
       true},
      {sp("<a:prstGeom prst=\"rect\"/>"),
       sp("<a:custGeom><a:pathLst><a:path><a:moveTo><a:pt x=\"l\" y=\"t\"/></a:moveTo></a:path>"
          "</a:pathLst></a:custGeom>"),
       false},
      {sp(shadow), sp(shadow), true},
      {sp(shadow), sp(shadow_dir0), false},
      {sp("<a:noFill/>"), sp(""), false},
      {sp("<a:ln w=\"1\"/>"), sp("<a:ln w=\"2\"/>"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(shape_properties_equal(shape_properties_equality_read(c.a), shape_properties_equality_read(c.b)), c.equal);
  }
  // The scope a model was read in is not compared.
  auto plain = shape_properties_equality_read(sp(xfrm));
  // The copy loses its source and baseline texts and gains a binding, yet must stay equal because
  // none of these is part of the compared content.
  auto scoped = plain;
  scoped.namespaces.edit().emplace_back("p", "urn:p");
  scoped.source_xml.reset();
  scoped.baseline_xml.clear();
  EXPECT_TRUE(shape_properties_equal(plain, scoped));
  auto moved = plain;
  // The same bytes at positions 8 and 7 are unequal, since the position decides where a token is
  // written.
  moved.opaque.push_back({"<a:extLst/>", 8});
  auto elsewhere = plain;
  elsewhere.opaque.push_back({"<a:extLst/>", 7});
  EXPECT_FALSE(shape_properties_equal(moved, elsewhere));
}

TEST(ShapePropertiesEquality, EffectListsCompareEveryField) {
  EffectList a;
  a.outer_shadow = OuterShadow{};
  EffectList b = a;
  EXPECT_TRUE(effect_list_equal(a, b));
  // The shadow had no direction, so setting it to 0 turns an absent field into a present one.
  b.outer_shadow->dir = 0;
  EXPECT_FALSE(effect_list_equal(a, b));
  // Starting again from the original leaves the preserved token as the one difference.
  b = a;
  b.opaque.push_back({"<a:glow/>", 1});
  EXPECT_FALSE(effect_list_equal(a, b));
}

TEST(ShapePropertiesEquality, ErrorsPrintTheWrappedText) {
  FillError fill;
  fill.kind = FillError::Kind::kUnexpectedElement;
  fill.element = "a:foo";
  // A wrapped fill or geometry error prints the text of the inner error with nothing added, while
  // the shape-properties error's own kind has its own wording.
  EXPECT_EQ(fmt_shape_properties_error(ShapePropertiesError(fill)), fmt_fill_error(fill));
  EXPECT_EQ(fmt_shape_properties_error(ShapePropertiesError(GeometryError::division_by_zero())),
            "division by zero");
  ShapePropertiesError unexpected;
  unexpected.kind = ShapePropertiesError::Kind::kUnexpectedElement;
  unexpected.element = "a:odd";
  EXPECT_EQ(fmt_shape_properties_error(unexpected),
            "unexpected DrawingML shape-properties element: a:odd");
}

}  // namespace
}  // namespace quarn::dml
