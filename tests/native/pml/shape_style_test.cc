// Shape styles: reading, cloning and writing, and carrying a style into
// another part.

#include <gtest/gtest.h>

#include <string>

#include "pml/shape_style_neutralize.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// The fragments below use a and p without declaring them, so reading needs this scope for their
// names to resolve to the drawing and presentation namespaces.
const NamespaceScope kSlideScope = new_namespace_scope(
    {{"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
     {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"}});

// root_attrs follows the tag name directly, so a non-empty value must begin with its own space, as
// those in the cases below do.
std::string style_xml(std::string_view refs, std::string_view root_attrs = "") {
  return "<p:style" + std::string(root_attrs) + ">" + std::string(refs) + "</p:style>";
}

// The plus in +2 must be read as the number 2. The foreign x:ext stands after two references,
// hence position 2, and its single quotes show whether its bytes are kept.
constexpr std::string_view kRefs =
    R"(<a:lnRef idx="+2"><a:schemeClr val="accent1"><a:lumMod val="50000"/></a:schemeClr></a:lnRef>)"
    R"(<a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef><x:ext xmlns:x="urn:x" k='v'/>)"
    R"(<a:effectRef idx="0"><a:hslClr hue="1" sat="2" lum="3"/></a:effectRef><a:fontRef idx="minor"/>)";

TEST(ShapeStyle, ReadCloneWrite) {
  auto style = read_shape_style(style_xml(kRefs), kSlideScope);
  ASSERT_TRUE(style) << printed(style);
  EXPECT_EQ(style->ln_ref.idx, 2u);
  ASSERT_EQ(style->preserved.size(), 1u);
  EXPECT_EQ(style->preserved[0].position, 2u);
  // The copy must be independent: raising its effect index from 0 to 3 has to change what it
  // writes and leave the original as read.
  ShapeStyle copy = *style;
  copy.effect_ref.idx = 3;
  auto a = shape_style_to_xml(*style);
  auto b = shape_style_to_xml(copy);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_NE(a->find(R"(<a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef><x:ext xmlns:x="urn:x" k='v'/><a:effectRef)"),
            std::string::npos)
      << *a;
}

TEST(ShapeStyle, Neutralised) {
  auto style = read_shape_style(style_xml(kRefs), kSlideScope);
  ASSERT_TRUE(style);
  // With true, the line and fill indices go to 0 and the font index to none, while the line color
  // stays; with false, below, the indices survive.
  auto cleared = neutralize_source_styles(*style, true);
  ASSERT_TRUE(cleared) << printed(cleared);
  EXPECT_EQ(cleared->ln_ref.idx, 0u);
  EXPECT_EQ(cleared->fill_ref.idx, 0u);
  EXPECT_EQ(cleared->font_ref.font_idx, dml::FontReferenceIndex::kNone);
  EXPECT_EQ(cleared->ln_ref.color, style->ln_ref.color);
  auto kept = neutralize_source_styles(*style, false);
  ASSERT_TRUE(kept) << printed(kept);
  EXPECT_EQ(kept->ln_ref.idx, 2u);
  EXPECT_EQ(kept->font_ref.font_idx, dml::FontReferenceIndex::kMinor);
  // The text stands on its own: it reads without the slide's bindings.
  ASSERT_TRUE(kept->source);
  // The +2 of the input comes out as a plain 2, with the declaration of a placed on the reference
  // itself.
  EXPECT_NE(kept->source->find(R"(<a:lnRef idx="2" xmlns:a=)"), std::string::npos) << *kept->source;
  EXPECT_TRUE(read_shape_style(*kept->source, NamespaceScope{}));

  struct Case {
    std::string refs;
    std::string root;
    std::string expected;
  };
  const std::string rest = R"(<a:fillRef idx="1"/><a:effectRef idx="0"/><a:fontRef idx="minor"/>)";
  // The last two cases differ in quote style alone: x:a='1' on the root is refused, x:a="1" passes
  // and prints as ok.
  const Case cases[] = {
      {R"(<a:lnRef idx="1" foo="x"/>)" + rest, "", "invalid value: unrepresentable opaque style-reference attribute"},
      {R"(<a:lnRef idx="1"><a:schemeClr val="tx1" foo="x"/></a:lnRef>)" + rest, "",
       "invalid value: unrepresentable opaque source style-color attribute"},
      {R"(<a:lnRef idx="1"><a:schemeClr val="tx1"><a:lumMod val="1" foo="x"/></a:schemeClr></a:lnRef>)" + rest, "",
       "invalid value: unrepresentable opaque style-color transform attribute"},
      {R"(<a:lnRef idx="1"><q:schemeClr xmlns:q="urn:q" val="tx1"/></a:lnRef>)" + rest, "",
       "invalid value: unrepresentable foreign style color lookalike"},
      {R"(<a:lnRef idx="1"/><a:lnRef idx="1"/>)" + rest, "", "invalid value: duplicate owned notes style reference"},
      {R"(<a:lnRef idx="1"/><a:fillRef idx="1"/><a:effectRef idx="0"/>)", "",
       "missing required element: four owned source style references"},
      {R"(<a:lnRef idx="1"/><a:fillRef idx="1"/><a:effectRef idx="0"/><a:fontRef idx="3"/>)", "",
       "invalid value: unsupported source font collection reference"},
      {R"(<a:lnRef idx="-1"/>)" + rest, "", "invalid value: invalid source style matrix reference"},
      {R"(<a:lnRef idx="1"/>)" + rest, " x:a='1' xmlns:x=\"urn:x\"",
       "invalid value: unrepresentable lexical source style-root metadata"},
      {R"(<a:lnRef idx="1"/>)" + rest, " x:a=\"1\" xmlns:x=\"urn:x\"", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refs + c.root);
    // The indices and colors stay those of the sound style while the source text is swapped, so a
    // refusal shows that more than the parsed references is examined.
    ShapeStyle s = *style;
    s.source = style_xml(c.refs, c.root);
    // A source the reader refuses leaves the original style's attributes in place, so the case
    // still reaches the neutralizing step.
    if (auto attrs = read_shape_style(*s.source, kSlideScope)) s.attributes = attrs->attributes;
    EXPECT_EQ(printed(neutralize_source_styles(s, false)), c.expected);
  }
}

}  // namespace
}  // namespace quarn::pml
