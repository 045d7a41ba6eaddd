// Style labels of quick-style and colours parts, their font colour, their
// colour lists in both forms, and the style index rule.

#include <gtest/gtest.h>

#include "pml/style_labels.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using dml::Color;
using dml::ColorKind;
using testing::printed;

const std::string kDgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
const std::string kStyleLabelsA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The prefixes dgm and a are declared here on the root alone. A label cut out of the part
// therefore cannot be understood without the bindings stored beside it.
std::string style_labels_root(std::string_view name, std::string_view children) {
  return "<dgm:" + std::string(name) + " xmlns:dgm=\"" + kDgm + "\" xmlns:a=\"" + kStyleLabelsA + "\">" +
         std::string(children) + "</dgm:" + std::string(name) + ">";
}

// Accepts either root by trying styleDef first and colorsDef second; if both fail, the error of
// the second attempt is returned. Callers pass a temporary part and use the entries afterwards, so
// the entries have to own their text.
Result<std::vector<StyleLabelEntry>> labels_of(const std::string& part) {
  auto r = check_diagram_namespace(part, "styleDef");
  if (!r) r = check_diagram_namespace(part, "colorsDef");
  if (!r) return std::unexpected(r.error());
  return read_quick_style(r->children, r->scope);
}

TEST(StyleLabels, EntriesNamesAndScopes) {
  struct Case { std::string children; std::vector<std::string> names; };
  // The namespace decides, not the prefix: a styleLbl bound to another address is skipped, and one
  // that uses the diagram address as its default is found. A missing name, an empty name and a
  // prefixed dgm:name all read as the empty string, and repeated names are kept as separate
  // entries.
  const Case cases[] = {
      {"<dgm:title/><!-- c -->", {}},
      {R"(<x:styleLbl xmlns:x="urn:x" name="n"/><q:styleLbl xmlns:q="urn:q" name="m"/>)", {}},
      {R"(<dgm:styleLbl/><dgm:styleLbl name=""/><dgm:styleLbl dgm:name="p"/>)", {"", "", ""}},
      {R"(<dgm:styleLbl name="node0"/><dgm:styleLbl name="node0"><dgm:style/></dgm:styleLbl>)", {"node0", "node0"}},
      {R"(<styleLbl xmlns=")" + kDgm + R"(" name="d"><style/></styleLbl>)", {"d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.children);
    auto entries = labels_of(style_labels_root("styleDef", c.children));
    ASSERT_TRUE(entries) << printed(entries);
    std::vector<std::string> names;
    for (const auto& e : *entries) {
      names.push_back(e.name);
      // Each entry reads again alone with its own bindings.
      auto again = collect_diagram_elements(e.raw, "styleLbl", kDiagramNs,
                                            new_namespace_scope(e.namespaces));
      EXPECT_TRUE(again) << printed(again);
    }
    EXPECT_EQ(names, c.names);
  }
  auto defaulted = labels_of(style_labels_root("styleDef", R"(<styleLbl xmlns=")" + kDgm + R"(" name="d"/>)"));
  ASSERT_TRUE(defaulted);
  // The default namespace is recorded under an empty prefix. Being declared on the label itself,
  // it comes after the bindings inherited from the root.
  EXPECT_EQ(defaulted->at(0).namespaces.back(), (std::pair<std::string, std::string>{"", kDgm}));
}

TEST(StyleLabels, FontReferenceColour) {
  struct Case { std::string style; std::optional<Color> color; };
  Color accent = Color::named(ColorKind::kScheme, "accent1");
  accent.transforms.push_back({dml::ColorTransformKind::kLumMod, 75000});
  // The scrgbClr form yields no colour instead of an error, and an extLst ahead of the colour is
  // passed over. Within the scheme colour, only lumMod becomes a transform; the extLst and the
  // tint from another namespace are left out. When two colours are given, the first one wins.
  const Case cases[] = {
      {R"(<a:lnRef idx="2"/>)", std::nullopt},
      {R"(<a:fontRef idx="minor"><a:scrgbClr r="0" g="0" b="0"/></a:fontRef>)", std::nullopt},
      {R"(<a:fontRef idx="minor"><a:extLst/><a:schemeClr val="tx1"/></a:fontRef>)",
       Color::named(ColorKind::kScheme, "tx1")},
      {R"(<a:fontRef idx="minor"><a:schemeClr val="accent1"><a:lumMod val="75000"/><a:extLst/><x:tint xmlns:x="urn:x" val="5"/></a:schemeClr></a:fontRef>)",
       accent},
      // Only the first fontRef is read.
      {R"(<a:fontRef idx="minor"/><a:fontRef idx="minor"><a:schemeClr val="tx2"/></a:fontRef>)", std::nullopt},
      {R"(<a:fontRef idx="minor"><a:srgbClr val="FF0000"/><a:schemeClr val="tx2"/></a:fontRef>)",
       Color::srgb({255, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // The fragment views the text it was read from: keep the text alive.
    const std::string text = "<dgm:style>" + c.style + "</dgm:style>";
    // The fragment declares no prefixes, so the scope must supply both: dgm to find the style and
    // a to recognise the references inside it.
    auto style = collect_diagram_elements(text, "style", kDiagramNs,
                                          new_namespace_scope({{"dgm", kDgm}, {"a", kStyleLabelsA}}));
    ASSERT_TRUE(style) << printed(style);
    auto color = read_style_label_refs(style->children, style->scope);
    ASSERT_TRUE(color) << printed(color);
    EXPECT_EQ(*color, c.color);
  }
}

TEST(StyleLabels, ColourListsInBothForms) {
  // The first fill list mixes readable colours with forms and text that have to be skipped, and
  // the second fill list has to be ignored: accent6 must not appear in any result. The prstClr
  // without a val is the one entry in this label that makes the colour form fail.
  const std::string label =
      R"(<dgm:styleLbl name="node0"><dgm:fillClrLst meth="repeat"><a:schemeClr val="accent1"/>)"
      R"(<a:srgbClr val="FF0000"><a:alpha val="50000"/></a:srgbClr><a:scrgbClr r="1" g="1" b="1"/><a:hslClr hue="0" sat="0" lum="0"/>)"
      R"(<x:srgbClr xmlns:x="urn:x" val="00FF00"/> text <!-- c --></dgm:fillClrLst>)"
      R"(<dgm:fillClrLst><a:schemeClr val="accent6"/></dgm:fillClrLst>)"
      R"(<dgm:linClrLst><a:sysClr val="window" lastClr="FFFFFF"/></dgm:linClrLst><dgm:extLst/>)"
      R"(<dgm:effectClrLst><a:prstClr/></dgm:effectClrLst></dgm:styleLbl>)";
  auto entries = labels_of(style_labels_root("colorsDef", label + R"(<dgm:styleLbl name="bad"><dgm:linClrLst><a:srgbClr val="12345"/></dgm:linClrLst></dgm:styleLbl>)"));
  ASSERT_TRUE(entries) << printed(entries);
  ASSERT_EQ(entries->size(), 2u);
  const auto& e = entries->at(0);
  // A colour without `val` adds no value, and refuses as a colour.
  struct Case { std::string_view list; std::vector<std::string> values; std::string colors; };
  // The last column holds either the number of colours or the error text. A list that is absent,
  // such as txFillClrLst, gives zero colours and no error. For the system colour the value is its
  // val, "window", and not the lastClr beside it.
  const Case cases[] = {
      {"fillClrLst", {"accent1", "FF0000"}, "2"},
      {"linClrLst", {"window"}, "1"},
      {"effectClrLst", {}, "invalid value: DrawingML prstClr requires @val"},
      {"txFillClrLst", {}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // Each list is read separately, so the broken effect list does not prevent the fill and line
    // lists of the same label from being read.
    auto values = read_color_list_values(e.raw, e.namespaces, c.list);
    ASSERT_TRUE(values) << printed(values);
    EXPECT_EQ(*values, c.values);
    auto colors = read_color_list(e.raw, e.namespaces, c.list);
    EXPECT_EQ(colors ? std::to_string(colors->size()) : printed(colors), c.colors);
  }
  auto fill = read_color_list(e.raw, e.namespaces, "fillClrLst");
  ASSERT_TRUE(fill);
  Color red = Color::srgb({255, 0, 0});
  red.transforms.push_back({dml::ColorTransformKind::kAlpha, 50000});
  EXPECT_EQ(fill->at(0), Color::named(ColorKind::kScheme, "accent1"));
  // The colour form keeps the alpha transform, which the value form above reduces to the bare
  // "FF0000".
  EXPECT_EQ(fill->at(1), red);

  // The five-digit colour: the values read, the colours refuse.
  const auto& bad = entries->at(1);
  auto values = read_color_list_values(bad.raw, bad.namespaces, "linClrLst");
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (std::vector<std::string>{"12345"}));
  // The first refusal ends the reading.
  EXPECT_EQ(printed(read_colors_definition(*entries)), "invalid value: DrawingML prstClr requires @val");
  // Both forms at once refuse with the colours' error.
  EXPECT_EQ(printed(read_color_label_forms(bad)), printed(read_colors_definition({bad})));
  auto forms = read_color_label_forms(e);
  EXPECT_EQ(printed(forms), "invalid value: DrawingML prstClr requires @val");
  auto all = read_colors_definition({bad});
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().kind(), xml::OxmlError::Kind::InvalidValue);
  // The message has to carry the rejected value, so that a user can find it in the part.
  EXPECT_NE(printed(all).find("12345"), std::string::npos) << printed(all);

  StyleLabelEntry without_effects = e;
  // Cuts out the broken list to show that it alone made the label fail. The searched text must
  // match the fixture exactly: if it were not found, replace would throw for a position past the
  // end.
  without_effects.raw.replace(without_effects.raw.find("<dgm:effectClrLst>"),
                              std::string_view("<dgm:effectClrLst><a:prstClr/></dgm:effectClrLst>").size(), "");
  auto good = read_colors_definition({without_effects});
  ASSERT_TRUE(good) << printed(good);
  ASSERT_EQ(good->size(), 1u);
  EXPECT_EQ(good->at(0).name, "node0");
  // Reading the whole definition must give the same fill colours as reading that list by itself.
  EXPECT_EQ(good->at(0).fill_colors, *fill);
  EXPECT_EQ(good->at(0).line_colors.size(), 1u);
  EXPECT_TRUE(good->at(0).text_fill_colors.empty());
  auto none = labels_of(style_labels_root("colorsDef", "<dgm:title/>"));
  ASSERT_TRUE(none);
  // A part without labels is valid and gives an empty result, not an error.
  auto empty = read_colors_definition(std::move(*none));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(StyleLabels, TransformNamesAndIndices) {
  // Names are compared with case and without a prefix, so "Tint" is refused. alphaModFix resembles
  // alphaMod but does not count as a colour transform.
  EXPECT_TRUE(is_color_transform_name("alphaMod"));
  EXPECT_TRUE(is_color_transform_name("invGamma"));
  EXPECT_FALSE(is_color_transform_name("alphaModFix"));
  EXPECT_FALSE(is_color_transform_name("Tint"));
  struct Case { std::string text; std::optional<std::uint32_t> index; };
  // The rule is one optional plus sign followed by decimal digits alone, without spaces, a minus
  // sign or a hexadecimal prefix. The range is that of an unsigned 32-bit number: 4294967295 is
  // accepted, and 4294967296 gives no index instead of wrapping round to 0.
  const Case cases[] = {{"0", 0u},         {"+7", 7u},   {"4294967295", 4294967295u},
                        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
                        {"-1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
                        {"4294967296", std::nullopt}, {"++1", std::nullopt}, {"0x1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_style_index(c.text), c.index) << c.text;
}

}  // namespace
}  // namespace quarn::pml
