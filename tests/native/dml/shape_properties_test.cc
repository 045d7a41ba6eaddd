/*
 * Checks reading shape properties from XML into a model and writing them back. The reader turns
 * known DrawingML children into typed parts and keeps the others as raw tokens with a position,
 * and the writer puts both in place again. An unedited model can return its source bytes, while an
 * edited or renamed one is written afresh. The baseline, the text an unedited model would write,
 * is checked against the writer, along with the value behaviour of the optional parts and the
 * parent bindings stored for it.
 */
#include "dml/shape_properties.hh"
#include "dml/shape_properties_baseline.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

constexpr std::string_view kShapePropertiesMain = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Writes under the given element name; a failure is recorded and gives an empty string.
std::string shape_properties_write(const ShapeProperties& sp, std::string_view name = "a:spPr") {
  auto out = shape_properties_to_xml(sp, name);
  EXPECT_TRUE(out) << fmt_shape_properties_error(out.error());
  return out ? *out : std::string();
}

// The name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
struct ShapePropertiesRoundTripCase {
  const char* name;
  const char* in;
  const char* out;  // nullptr: same as in
};

class ShapePropertiesRoundTrip : public ::testing::TestWithParam<ShapePropertiesRoundTripCase> {};

// For an unedited model the written text and the baseline must agree, and the source is kept byte
// for byte. Reading the output again must give the same text, so one pass through the writer
// reaches a stable form.
TEST_P(ShapePropertiesRoundTrip, WritesBackInSlots) {
  auto sp = read_shape_properties(GetParam().in, {});
  ASSERT_TRUE(sp) << fmt_shape_properties_error(sp.error());
  const std::string out = shape_properties_write(*sp);
  EXPECT_EQ(out, GetParam().out ? GetParam().out : GetParam().in);
  EXPECT_EQ(out, *shape_properties_baseline(*sp));
  EXPECT_EQ(sp->source_xml, GetParam().in);
  auto again = read_shape_properties(out, {});
  ASSERT_TRUE(again) << fmt_shape_properties_error(again.error());
  EXPECT_EQ(*shape_properties_baseline(*again), out);
}

// Typed parts are written in schema order wherever they stood: a transform after the geometry
// moves in front of it. A second element for a part already filled, such as gradFill after
// solidFill, is kept raw right behind its typed sibling. Raw children keep their order among
// themselves, so extLst, sp3d, scene3d stay in that order while solidFill and effectLst move ahead
// of them. The root name is not stored, so p:spPr comes back as a:spPr.
INSTANTIATE_TEST_SUITE_P(
    ShapeProperties, ShapePropertiesRoundTrip,
    ::testing::Values(
        ShapePropertiesRoundTripCase{"emptyWithAttributes", "<a:spPr bwMode=\"auto\" x=\"1\"/>", nullptr},
        ShapePropertiesRoundTripCase{"openEmpty", "<p:spPr></p:spPr>", "<a:spPr/>"},
        ShapePropertiesRoundTripCase{"typedInSchemaOrder",
                  "<a:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:xfrm>"
                  "<a:off x=\"1\" y=\"2\"/></a:xfrm></a:spPr>",
                  "<a:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrm><a:prstGeom prst=\"rect\">"
                  "<a:avLst/></a:prstGeom></a:spPr>"},
        ShapePropertiesRoundTripCase{"repeatsFollowTheirTypedSibling",
                  "<a:spPr><a:xfrm/><a:xfrm rot=\"1\"/><a:solidFill/><a:gradFill/><a:ln/>"
                  "</a:spPr>",
                  nullptr},
        ShapePropertiesRoundTripCase{"secondGeometryKept",
                  "<a:spPr><a:prstGeom prst=\"rect\"/><a:custGeom/></a:spPr>", nullptr},
        ShapePropertiesRoundTripCase{"untypedSiblingsInPlace",
                  "<a:spPr><a:odd/><a:xfrm/><a:grpFill/><a:effectDag/><a:scene3d/><a:sp3d/>"
                  "<a:extLst/></a:spPr>",
                  nullptr},
        ShapePropertiesRoundTripCase{"schemaPlaceForLateChildren",
                  "<a:spPr><a:extLst/><a:sp3d/><a:scene3d/><a:effectLst/><a:solidFill/></a:spPr>",
                  "<a:spPr><a:solidFill/><a:effectLst/><a:extLst/><a:sp3d/><a:scene3d/></a:spPr>"},
        ShapePropertiesRoundTripCase{"foreignAfterLine",
                  "<a:spPr xmlns:x=\"urn:x\"><a:ln/><x:y/><a:effectLst/></a:spPr>", nullptr},
        ShapePropertiesRoundTripCase{"whitespaceAndCommentsDropped",
                  "<a:spPr>\n  <!-- c -->\n  <a:noFill/>\n</a:spPr>", "<a:spPr><a:noFill/></a:spPr>"}),
    [](const auto& p) { return std::string(p.param.name); });

// The text is the whole printed message, so a change of wording in any of the readers shows up
// here.
struct ShapePropertiesErrorCase {
  const char* name;
  const char* in;
  const char* text;
};

class ShapePropertiesErrors : public ::testing::TestWithParam<ShapePropertiesErrorCase> {};

TEST_P(ShapePropertiesErrors, Text) {
  auto sp = read_shape_properties(GetParam().in, {});
  ASSERT_FALSE(sp);
  EXPECT_EQ(fmt_shape_properties_error(sp.error()), GetParam().text);
}

// The writer uses the prefix a for typed parts, so a scope that binds it to another URI cannot be
// written back correctly.
constexpr const char* kConflict =
    "invalid value: unsupported typed property binding: in-scope a namespace conflicts with the "
    "fixed DrawingML writer";

// The conflict is reported for the root and also for a repeated line child, although a repeat is
// only kept raw. The last four cases come from the readers of single parts, and their messages
// pass through without an added prefix.
INSTANTIATE_TEST_SUITE_P(
    ShapeProperties, ShapePropertiesErrors,
    ::testing::Values(
        ShapePropertiesErrorCase{"nothing", "", "missing required element: DrawingML shape properties"},
        ShapePropertiesErrorCase{"notSpPr", "<a:xfrm/>", "unexpected DrawingML shape-properties element: a:xfrm"},
        ShapePropertiesErrorCase{"unclosed", "<a:spPr><a:ln/>",
                  "missing required element: closing DrawingML shape properties"},
        ShapePropertiesErrorCase{"aRebound", "<a:spPr xmlns:a=\"urn:x\"/>", kConflict},
        ShapePropertiesErrorCase{"aReboundOnRepeatedTypedChild",
                  "<a:spPr><a:ln/><d:ln xmlns:d=\"http://schemas.openxmlformats.org/drawingml/"
                  "2006/main\" xmlns:a=\"urn:x\"/></a:spPr>",
                  kConflict},
        ShapePropertiesErrorCase{"transform", "<a:spPr><a:xfrm rot=\"x\"/></a:spPr>",
                  "DrawingML xfrm has invalid @rot: x"},
        ShapePropertiesErrorCase{"fill", "<a:spPr><a:gradFill flip=\"q\"/></a:spPr>",
                  "DrawingML gradFill has invalid @flip: q"},
        ShapePropertiesErrorCase{"line", "<a:spPr><a:ln w=\"x\"/></a:spPr>", "DrawingML ln has invalid @w: x"},
        ShapePropertiesErrorCase{"effect", "<a:spPr><a:effectLst><a:outerShdw/></a:effectLst></a:spPr>",
                  "DrawingML outerShdw requires a colour child"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ShapeProperties, RepeatedAttributeIsAnXmlAttributeError) {
  auto sp = read_shape_properties("<a:spPr x=\"1\" x=\"2\"/>", {});
  ASSERT_FALSE(sp);
  // The kind must be settled before the next line, which follows the nested XML error that this
  // kind carries.
  ASSERT_EQ(sp.error().kind, ShapePropertiesError::Kind::kXml);
  EXPECT_EQ(sp.error().xml->kind(), xml::OxmlError::Kind::XmlAttr);
}

TEST(ShapeProperties, ReboundAOnUntypedChildIsFine) {
  auto sp = read_shape_properties("<a:spPr><a:ext xmlns:a=\"urn:x\"/></a:spPr>", {});
  ASSERT_TRUE(sp) << fmt_shape_properties_error(sp.error());
  // The child is kept as bytes together with its own declaration, so rebinding the prefix there
  // does no harm.
  EXPECT_EQ(sp->opaque.size(), 1u);
  const NamespaceBindings parent = {{"a", "urn:x"}};
  // A conflicting binding from the parent scope is refused even though nothing inside this element
  // uses the prefix.
  EXPECT_FALSE(read_shape_properties("<p:spPr/>", parent));
}

TEST(ShapeProperties, ChildElementNameAndEquality) {
  auto a = read_shape_properties("<p:spPr><a:xfrm/>  <a:ln/></p:spPr>", {});
  auto b = read_shape_properties("<p:spPr><a:xfrm/><a:ln/></p:spPr>", {});
  ASSERT_TRUE(a && b);
  // The element name is chosen at writing time and affects the root tag alone; the children keep
  // the prefix a.
  EXPECT_EQ(shape_properties_write(*a, "p:spPr"), "<p:spPr><a:xfrm/><a:ln/></p:spPr>");
  EXPECT_EQ(shape_properties_write(*a, "c:spPr"), "<c:spPr><a:xfrm/><a:ln/></c:spPr>");
  EXPECT_EQ(a->xfrm, b->xfrm);
  EXPECT_EQ(a->line, b->line);
  // The white space between the children of the first text leaves no token behind.
  EXPECT_TRUE(opaque_tokens_equal(a->opaque, b->opaque));
}

TEST(ShapeProperties, ForeignChildrenAreNotTyped) {
  auto sp = read_shape_properties(
      "<p:spPr xmlns:x=\"urn:x\"><x:solidFill/><solidFill/></p:spPr>", {});
  ASSERT_TRUE(sp);
  // With no parent bindings the prefix a still means DrawingML in these tests, but an unprefixed
  // name has no namespace. Both children are therefore kept raw, and the local name alone does not
  // make a fill.
  EXPECT_FALSE(sp->fill) << "neither the foreign nor the unbound default name is DrawingML";
  ASSERT_EQ(sp->opaque.size(), 2u);
  // Under a scope whose default namespace is DrawingML, the unprefixed one is.
  const NamespaceBindings scope = {{"", std::string(kShapePropertiesMain)}, {"a", std::string(kShapePropertiesMain)}};
  auto typed = read_shape_properties("<spPr><solidFill/></spPr>", scope);
  ASSERT_TRUE(typed);
  EXPECT_TRUE(typed->fill);
}

TEST(ShapeProperties, EffectDagThroughTheScope) {
  // The DAG's prefix is declared on the element, not in the preserved bytes.
  auto sp = read_shape_properties(
      "<p:spPr xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<d:effectDag/></p:spPr>",
      {});
  ASSERT_TRUE(sp);
  ASSERT_EQ(sp->opaque.size(), 1u);
  // The raw bytes do not say what d stands for, so the check below has to resolve the prefix
  // through the bindings kept in the model.
  EXPECT_EQ(sp->opaque[0].xml, "<d:effectDag/>");
  EXPECT_TRUE(opaque_tokens_contain_effect_dag(*sp));
  auto plain = read_shape_properties("<a:spPr><a:effectDag/></a:spPr>", {});
  ASSERT_TRUE(plain);
  EXPECT_TRUE(opaque_tokens_contain_effect_dag(*plain));
  auto none = read_shape_properties("<a:spPr><a:scene3d/></a:spPr>", {});
  ASSERT_TRUE(none);
  EXPECT_FALSE(opaque_tokens_contain_effect_dag(*none));
}

TEST(ShapeProperties, UnchangedModelsGiveTheirSourceBack) {
  const char* source = "<p:spPr bwMode='auto'>\n  <a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrm>\n</p:spPr>";
  auto sp = read_shape_properties(source, {});
  ASSERT_TRUE(sp);
  // Same name and no edit: the single quotes and the line breaks come back as they were.
  auto same = shape_properties_bytes_for_write(*sp, "p:spPr");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, source);
  // Another element name rules out the source bytes, so the writer's form appears, with double
  // quotes and no white space between children.
  auto renamed = shape_properties_bytes_for_write(*sp, "c:spPr");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(*renamed, "<c:spPr bwMode=\"auto\"><a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrm></c:spPr>");
  // A plain write to a field is enough for the model to count as edited; no call has to announce
  // it. The new text shows 3 in place of 1.
  sp->xfrm->off->x = 3;
  auto edited = shape_properties_bytes_for_write(*sp, "p:spPr");
  ASSERT_TRUE(edited);
  EXPECT_EQ(*edited, "<p:spPr bwMode=\"auto\"><a:xfrm><a:off x=\"3\" y=\"2\"/></a:xfrm></p:spPr>");
}

TEST(ShapeProperties, EditsKeepEveryToken) {
  auto sp = read_shape_properties("<a:spPr><a:ln/><a:odd/><a:effectLst/><a:extLst/></a:spPr>", {});
  ASSERT_TRUE(sp);
  // Removing typed parts must not take along the raw tokens that stood beside them or change their
  // order.
  sp->line.reset();
  sp->effects.reset();
  EXPECT_EQ(shape_properties_write(*sp), "<a:spPr><a:odd/><a:extLst/></a:spPr>");
  ShapeProperties built;
  // Position 12 lies beyond the children of this otherwise empty model, yet the token must still
  // be written.
  built.opaque = {{"<a:late/>", 12}};
  EXPECT_EQ(shape_properties_write(built), "<a:spPr><a:late/></a:spPr>");
}


// The large optional parts (geometry, fill, line, effects) are held on the
// heap. With and without each of them, a record reads, compares, copies and
// writes as a value: a copy is deep, and an unchanged record gives its
// source back.
TEST(ShapeProperties, OptionalPartsReadCopyAndWriteAsValues) {
  // The flags say which parts must be set after reading, in the order transform, geometry, fill,
  // line, effects.
  struct Case {
    const char* xml;
    bool xfrm, geometry, fill, line, effects;
  };
  // Each text serves as input and as expected output, so it must already be in the writer's form:
  // schema order, double quotes, no white space between elements. The cases go from no part
  // through one part at a time to all five together, with a root attribute and a raw child.
  const Case cases[] = {
      {"<a:spPr/>", false, false, false, false, false},
      {"<a:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrm></a:spPr>", true, false, false, false, false},
      {"<a:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></a:spPr>", false, true, false, false,
       false},
      {"<a:spPr><a:custGeom><a:avLst/><a:gdLst/><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/><a:pathLst>"
       "<a:path w=\"2\" h=\"2\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:arcTo wR=\"1\" hR=\"1\" "
       "stAng=\"0\" swAng=\"5400000\"/><a:close/></a:path></a:pathLst></a:custGeom></a:spPr>",
       false, true, false, false, false},
      {"<a:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:spPr>", false, false, true,
       false, false},
      {"<a:spPr><a:ln w=\"12700\"><a:noFill/></a:ln></a:spPr>", false, false, false, true, false},
      {"<a:spPr><a:effectLst/></a:spPr>", false, false, false, false, true},
      {"<a:spPr bwMode=\"auto\"><a:xfrm rot=\"60000\"><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/>"
       "</a:xfrm><a:prstGeom prst=\"ellipse\"><a:avLst><a:gd name=\"adj\" fmla=\"val 5\"/></a:avLst>"
       "</a:prstGeom><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"000000\"/></a:gs></a:gsLst>"
       "</a:gradFill><a:ln><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:ln>"
       "<a:effectLst><a:outerShdw blurRad=\"1\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>"
       "<a:extLst/></a:spPr>",
       true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto sp = read_shape_properties(c.xml, {});
    ASSERT_TRUE(sp) << fmt_shape_properties_error(sp.error());
    EXPECT_EQ(sp->xfrm.has_value(), c.xfrm);
    EXPECT_EQ(sp->geometry.has_value(), c.geometry);
    EXPECT_EQ(sp->fill.has_value(), c.fill);
    EXPECT_EQ(sp->line.has_value(), c.line);
    EXPECT_EQ(sp->effects.has_value(), c.effects);
    const std::string out = shape_properties_write(*sp);
    EXPECT_EQ(out, c.xml) << "these fixtures are in the writer's own form";
    // An unedited model written under its own name returns its source, which for these texts
    // equals the writer's output.
    EXPECT_EQ(*shape_properties_bytes_for_write(*sp, "a:spPr"), c.xml);

    ShapeProperties copy = *sp;
    EXPECT_EQ(shape_properties_write(copy), out);
    // Parts compare by content, so the copy is equal although it is stored elsewhere.
    EXPECT_EQ(copy.geometry, sp->geometry);
    EXPECT_EQ(copy.fill, sp->fill);
    EXPECT_EQ(copy.line, sp->line);
    EXPECT_EQ(copy.effects, sp->effects);
    if (c.geometry) {
      // The addresses must differ. With shared storage, an edit through the copy would change the
      // original too.
      EXPECT_NE(&*copy.geometry, &*sp->geometry) << "a deep copy";
    }
    // Dropping every part of the copy leaves the original as read.
    copy.geometry.reset();
    copy.fill = std::nullopt;
    copy.line.reset();
    copy.effects.reset();
    // The original must still write every part and still count as unedited after the copy was
    // emptied.
    EXPECT_EQ(shape_properties_write(*sp), out);
    EXPECT_EQ(*shape_properties_bytes_for_write(*sp, "a:spPr"), c.xml);
    EXPECT_EQ(copy.geometry == std::nullopt, true);
    // Put back from the original, part by part, the copy writes the same.
    copy.geometry = sp->geometry;
    copy.fill = sp->fill;
    copy.line = sp->line;
    copy.effects = sp->effects;
    EXPECT_EQ(shape_properties_write(copy), out);
    // From here on the copy is not used again; the moved-to record alone must write the full text.
    ShapeProperties moved = std::move(copy);
    EXPECT_EQ(shape_properties_write(moved), out);
  }
}

TEST(ShapeProperties, OptionalPartsTakeValuesLikeOptionals) {
  ShapeProperties sp;
  EXPECT_FALSE(sp.geometry);
  sp.geometry = PresetGeometry{"rect", std::nullopt, {}};  // one choice of the variant
  ASSERT_TRUE(sp.geometry);
  EXPECT_EQ(std::get<PresetGeometry>(*sp.geometry).preset, "rect");
  // The part converts to a standard optional and compares with both that optional and the bare
  // value.
  std::optional<Geometry> plain = sp.geometry;  // a copy as a plain optional
  ASSERT_TRUE(plain);
  EXPECT_EQ(sp.geometry, plain);
  EXPECT_EQ(sp.geometry, *plain);
  // An optional can be assigned as it is: a filled one sets the part, and the empty one below
  // clears it again.
  sp.fill = std::optional<Fill>(NoFill{});
  EXPECT_TRUE(sp.fill && std::holds_alternative<NoFill>(sp.fill.value()));
  sp.fill = std::optional<Fill>();
  EXPECT_TRUE(sp.fill == std::nullopt);
  // No adjust list was given, so the geometry is written without an avLst child, and the cleared
  // fill leaves no trace.
  EXPECT_EQ(shape_properties_write(sp), "<a:spPr><a:prstGeom prst=\"rect\"/></a:spPr>");
  // A record with no part set is small: the parts cost a pointer each.
  EXPECT_LT(sizeof(ShapeProperties), 600u);
}

// A model read from a source keeps the bindings of its parent for its
// baseline, in short when it can: common URIs by a code, others as written.
// Each parent comes back as it was, and the baseline is that of the source
// read again under it (x bound to DrawingML makes x:ln typed).
TEST(ShapeProperties, KeepsTheParentBindingsForItsBaseline) {
  const std::string main(kShapePropertiesMain);
  const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pml = "http://schemas.openxmlformats.org/presentationml/2006/main";
  NamespaceBindings many;
  // Forty bindings, n0 to n39: odd numbers get the DrawingML URI, even ones "urn:n". None of them
  // is x, so the x:ln below stays untyped.
  for (int i = 0; i < 40; ++i) many.emplace_back("n" + std::to_string(i), i % 2 ? main : "urn:n");
  // Only the "common" parent binds x to DrawingML. The others leave it out, give it another URI or
  // bind it to the empty string. URIs with control bytes, at the front or further in, must come
  // back unchanged like the rest.
  const struct {
    const char* name;
    NamespaceBindings parent;
  } cases[] = {
      {"none", {}},
      {"common", {{"a", main}, {"r", rels}, {"p", pml}, {"x", main}}},
      {"uncommon", {{"a", main}, {"x", "urn:x"}, {"y", "urn:schemas-microsoft-com:vml2"}}},
      {"undeclared and default", {{"", ""}, {"a", main}, {"x", ""}}},
      {"control byte first", {{"a", main}, {"x", "\turn:x"}}},
      {"control byte later", {{"a", main}, {"x", "urn:\x01x"}}},
      {"many", many},
  };
  // The source declares a but not x, so the parent bindings alone decide what x:ln is.
  const std::string source =
      "<a:spPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><x:ln w=\"5\"/>"
      "</a:spPr>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sp = read_shape_properties(source, c.parent);
    ASSERT_TRUE(sp) << fmt_shape_properties_error(sp.error());
    // The stored bindings must come back complete and in order, including empty prefixes and empty
    // URIs.
    EXPECT_EQ(shape_properties_parent_bindings(*sp), c.parent);
    auto baseline = shape_properties_baseline(*sp);
    ASSERT_TRUE(baseline) << fmt_shape_properties_error(baseline.error());
    EXPECT_EQ(*baseline, shape_properties_write(*sp));
    // The lookup gives a null pointer for a prefix that is not bound, so that test has to come
    // before the comparison.
    const bool typed = find_binding(c.parent, "x") != nullptr && *find_binding(c.parent, "x") == main;
    // A typed line is written with the prefix a whatever it had in the source, while an untyped
    // one keeps its bytes with x:ln. Finding the a:ln form therefore shows how the baseline read
    // the child.
    EXPECT_EQ(baseline->find("<a:ln w=\"5\"/>") != std::string::npos, typed) << *baseline;
  }
  // A baseline once made is kept as it is.
  ShapeProperties made = *read_shape_properties(source, {{"x", main}});
  // A baseline set by hand takes over: the parent bindings are then reported as absent, and the
  // given text is returned although the model still holds a line.
  made.baseline_xml = "<a:spPr/>";
  EXPECT_EQ(shape_properties_parent_bindings(made), std::nullopt);
  EXPECT_EQ(*shape_properties_baseline(made), "<a:spPr/>");
}

}  // namespace
}  // namespace quarn::dml
