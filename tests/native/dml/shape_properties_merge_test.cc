/*
 * Checks the merge of a shape's own properties with inherited ones. Both sides are read from XML
 * or built in code, merged into a new model, and judged by its typed parts or by the XML text it
 * carries. Own values win, inherited ones fill the gaps, and the merge fails when namespaces,
 * opaque attributes or comments could not be carried over. The helper rules for bindings,
 * attribute names and preserved children are tested at the end.
 */
#include "dml/shape_properties_merge.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

// Reads without parent bindings; a failed read is recorded and replaced by an empty model.
ShapeProperties shape_properties_merge_read(std::string_view text) {
  auto sp = read_shape_properties(text, {});
  EXPECT_TRUE(sp) << fmt_shape_properties_error(sp.error());
  return sp ? *sp : ShapeProperties{};
}

// Returns the XML text of the merged model, which must be present. After a failed merge the result
// is empty, so the caller's text comparison fails as well.
std::string merged_text(std::string_view own, std::string_view inherited) {
  auto m = merge_inherited_shape_properties(shape_properties_merge_read(own), shape_properties_merge_read(inherited));
  EXPECT_TRUE(m) << fmt_shape_properties_error(m.error());
  if (!m) return {};
  EXPECT_TRUE(m->source_xml);
  return m->source_xml.value_or("");
}

// Expects the merge to fail and returns its message. If it succeeds, the empty string keeps the
// caller's comparison from reading an error that is not there.
std::string merge_error(std::string_view own, std::string_view inherited) {
  auto m = merge_inherited_shape_properties(shape_properties_merge_read(own), shape_properties_merge_read(inherited));
  EXPECT_FALSE(m);
  return m ? std::string() : fmt_shape_properties_error(m.error());
}

// Declarations that an inherited child carries when it is copied into the result. The empty
// default namespace keeps unprefixed names inside it from picking up a default of their new
// parent.
constexpr const char* kMainDecl =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns=\"\"";

TEST(Merge, InheritedSideFillsWhatTheOwnLeavesOpen) {
  // The own side has no children at all, so each of the four parts must come from the inherited
  // side.
  auto m = merge_inherited_shape_properties(
      shape_properties_merge_read("<a:spPr/>"),
      shape_properties_merge_read("<a:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
           "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln w=\"12700\"/></a:spPr>"));
  ASSERT_TRUE(m) << fmt_shape_properties_error(m.error());
  EXPECT_TRUE(m->xfrm && m->geometry && m->fill && m->line);
  EXPECT_EQ(m->line->w, 12700u);
}

TEST(Merge, TransformFieldByField) {
  auto m = merge_inherited_shape_properties(
      shape_properties_merge_read("<a:spPr><a:xfrm rot=\"60000\" flipH=\"1\"><a:off x=\"5\" y=\"6\"/></a:xfrm></a:spPr>"),
      shape_properties_merge_read("<a:spPr><a:xfrm flipV=\"1\"><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/>"
           "</a:xfrm></a:spPr>"));
  ASSERT_TRUE(m) << fmt_shape_properties_error(m.error());
  ASSERT_TRUE(m->xfrm);
  // The own offset wins as a whole, and the extent, missing on the own side, comes from the
  // inherited transform.
  EXPECT_EQ(m->xfrm->off, (Point2D{5, 6}));
  EXPECT_EQ(m->xfrm->ext, (Size2D{3, 4}));
  EXPECT_EQ(m->xfrm->rot, 60000);
  EXPECT_TRUE(m->xfrm->flip_h);
  // Flips do not fill in like the extent: once the own side has a transform, the inherited flipV
  // does not come through.
  EXPECT_FALSE(m->xfrm->flip_v);
}

TEST(Merge, PreservedPartsBlockInheritedTypedOnes) {
  auto m = merge_inherited_shape_properties(
      shape_properties_merge_read("<a:spPr><a:grpFill/><a:effectDag/></a:spPr>"),
      shape_properties_merge_read("<a:spPr><a:solidFill/><a:effectLst/></a:spPr>"));
  ASSERT_TRUE(m) << fmt_shape_properties_error(m.error());
  // The own grpFill and effectDag are kept as raw tokens, not as typed parts, but they still
  // occupy the fill and effect places. Looking at the typed fields alone would wrongly let the
  // inherited fill and effect list in.
  EXPECT_FALSE(m->fill);
  EXPECT_FALSE(m->effects);
  EXPECT_TRUE(opaque_tokens_contain_effect_dag(*m));
}

TEST(Merge, InheritedPreservedChildren) {
  // scene3d enters with the declarations of its scope; a second one does not.
  EXPECT_EQ(merged_text("<a:spPr/>", "<a:spPr><a:scene3d/><a:scene3d k=\"2\"/></a:spPr>"),
            std::string("<a:spPr><a:scene3d ") + kMainDecl + "/></a:spPr>");
  // An own extLst keeps the inherited one out.
  EXPECT_EQ(merged_text("<a:spPr><a:extLst/></a:spPr>", "<a:spPr><a:extLst><a:ext/></a:extLst></a:spPr>"),
            "<a:spPr><a:extLst/></a:spPr>");
  // A foreign child identical on both sides enters once; a different one enters.
  EXPECT_EQ(merged_text("<a:spPr xmlns:x=\"urn:x\"><x:y/></a:spPr>",
                        "<a:spPr xmlns:x=\"urn:x\"><x:y/></a:spPr>"),
            "<a:spPr xmlns:x=\"urn:x\"><x:y/></a:spPr>");
  const std::string two = merged_text("<a:spPr xmlns:x=\"urn:x\"><x:y/></a:spPr>",
                                      "<a:spPr xmlns:x=\"urn:x\"><x:y k=\"1\"/></a:spPr>");
  // The own child comes first. The pattern stops before the end of the second tag because copied
  // declarations may follow its attributes.
  EXPECT_NE(two.find("<x:y/><x:y k=\"1\""), std::string::npos) << two;
}

TEST(Merge, Attributes) {
  // A bwMode on both sides is settled in favour of the own one. For an attribute the model does
  // not know, such as k, equal values merge into one and different values are an error.
  EXPECT_EQ(merged_text("<a:spPr bwMode=\"black\"/>", "<a:spPr bwMode=\"white\"/>"),
            "<a:spPr bwMode=\"black\"/>");
  EXPECT_EQ(merged_text("<a:spPr/>", "<a:spPr bwMode=\"white\"/>"), "<a:spPr bwMode=\"white\"/>");
  EXPECT_EQ(merged_text("<a:spPr k=\"1\"/>", "<a:spPr k=\"1\"/>"), "<a:spPr k=\"1\"/>");
  EXPECT_EQ(merge_error("<a:spPr k=\"1\"/>", "<a:spPr k=\"2\"/>"),
            "invalid value: conflicting inherited opaque shape-property attribute");
  // One root element cannot bind x to two URIs, so x:k cannot be moved over with its meaning
  // intact.
  EXPECT_EQ(merge_error("<a:spPr xmlns:x=\"urn:1\"/>", "<a:spPr xmlns:x=\"urn:2\" x:k=\"1\"/>"),
            "invalid value: unrepresentable inherited shape-property namespace authority");
  ShapeProperties unbound;
  // A model built in code can hold a prefix that no binding explains; the merge must then fail.
  unbound.attributes = {{"q:k", "1"}};
  auto m = merge_inherited_shape_properties(shape_properties_merge_read("<a:spPr/>"), unbound);
  ASSERT_FALSE(m);
}

TEST(Merge, EmptyInheritedGivesSelfContainedOwn) {
  const ShapeProperties empty;
  auto m = merge_inherited_shape_properties(shape_properties_merge_read("<a:spPr><a:ln><a:noFill/></a:ln></a:spPr>"),
                                            empty);
  ASSERT_TRUE(m) << fmt_shape_properties_error(m.error());
  EXPECT_TRUE(m->line);
  // Built in code on both sides.
  ShapeProperties own;
  // With no source text on either side, the merge has to work from what the model itself writes.
  own.fill = NoFill{};
  auto n = merge_inherited_shape_properties(own, empty);
  ASSERT_TRUE(n) << fmt_shape_properties_error(n.error());
  EXPECT_TRUE(n->fill);
}

TEST(Merge, CommentsThatTheModelWouldLoseAreRefused) {
  // The bracketed number is the character code of "c". The merge refuses even though the inherited
  // side is empty, because the comment stands directly under the root, where the model does not
  // keep it.
  EXPECT_EQ(merge_error("<a:spPr><!--c--><a:noFill/></a:spPr>", "<a:spPr/>"),
            "invalid value: unrepresentable opaque metadata in inherited shape properties at "
            "!comment:[99]");
  // Inside a preserved child a comment survives.
  EXPECT_NE(merged_text("<a:spPr><a:extLst><!--c--></a:extLst></a:spPr>", "<a:spPr/>").find("<!--c-->"),
            std::string::npos);
  // The same own model after an edit is prepared from a fresh write.
  ShapeProperties edited = shape_properties_merge_read("<a:spPr><!--c--><a:noFill/></a:spPr>");
  // The fresh text has no comment left to lose, so the merge that was refused above now succeeds.
  edited.fill = SolidFill{};
  EXPECT_TRUE(merge_inherited_shape_properties(edited, ShapeProperties{}));
}

TEST(Merge, EditedModelWithNestedDeclarationsIsRefused) {
  ShapeProperties inherited =
      shape_properties_merge_read("<a:spPr><a:ln xmlns:x=\"urn:x\" w=\"1\"/></a:spPr>");
  // Changing the width from 1 to 2 means the source text no longer describes the model. The
  // declaration of x sits on the line element, not on the root, and the merge refuses such an
  // edited model.
  inherited.line->w = 2;
  auto m = merge_inherited_shape_properties(shape_properties_merge_read("<a:spPr/>"), inherited);
  ASSERT_FALSE(m);
  EXPECT_EQ(fmt_shape_properties_error(m.error()),
            "invalid value: edited inherited shape properties have nested namespace authority");
}

TEST(Merge, InputsAreUnchanged) {
  const ShapeProperties own = shape_properties_merge_read("<a:spPr/>");
  const ShapeProperties inherited = shape_properties_merge_read("<a:spPr><a:solidFill/></a:spPr>");
  // Taken before the merge so that the source text can be compared afterwards; the fill check
  // shows that the inherited fill did not leak into the own model.
  const ShapeProperties own_copy = own;
  ASSERT_TRUE(merge_inherited_shape_properties(own, inherited));
  EXPECT_EQ(own.source_xml, own_copy.source_xml);
  EXPECT_FALSE(own.fill);
}

TEST(Merge, HelperRules) {
  // The later binding of a prefix hides the earlier one, so both lists resolve x to urn:2 and are
  // equal.
  const NamespaceBindings a = {{"x", "urn:1"}, {"x", "urn:2"}};
  const NamespaceBindings b = {{"x", "urn:2"}};
  EXPECT_TRUE(namespace_bindings_equal(a, b));
  // The xml prefix is bound by the XML standard and needs no entry in the list, unlike q below.
  auto expanded = expanded_attribute_name("xml:lang", {});
  ASSERT_TRUE(expanded);
  EXPECT_EQ(expanded->first, "http://www.w3.org/XML/1998/namespace");
  EXPECT_FALSE(expanded_attribute_name("q:k", {}));
  auto part = preserved_child_part("<a:effectDag/>", {{"a", std::string(kDrawingMlNamespace)}});
  ASSERT_TRUE(part);
  EXPECT_EQ(*part, 4);
  // Two levels of result: the call succeeds, but it holds no part, since scene3d counts only in
  // the DrawingML namespace.
  auto none = preserved_child_part("<x:scene3d/>", {{"x", "urn:x"}});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace quarn::dml
