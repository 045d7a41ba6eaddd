/*
 * Checks that table style lists survive the trip from text to model and back, and that malformed
 * ones are refused with an exact message. Text is wrapped into a list or a single style, read,
 * inspected and written again; input already in the writer's form must come back byte for byte.
 * What the model cannot hold is kept as raw attributes or as raw children with a position, and
 * some forms also leave a label in ignored_features. Two parameterised suites take their inputs
 * from tables, one for accepted forms and one for errors.
 */
#include "dml/table_style.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

std::string table_style_show(const OxmlError& e) { return xml::to_string(e); }

constexpr std::string_view kTableStyleDecl =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

std::string table_style_list(std::string_view body) {
  return "<a:tblStyleLst " + std::string(kTableStyleDecl) + ">" + std::string(body) + "</a:tblStyleLst>";
}
std::string style(std::string_view body) {
  return table_style_list(R"(<a:tblStyle styleId="s" styleName="S">)" + std::string(body) + "</a:tblStyle>");
}

TableStyleList table_style_read_ok(std::string_view text) {
  auto l = read_table_style_list(text);
  // error() is read only in the failing branch, since a result that holds a value has no error to
  // give. After a failure the caller gets an empty list.
  EXPECT_TRUE(l) << (l ? "" : table_style_show(l.error()));
  return l ? std::move(*l) : TableStyleList{};
}

std::string table_style_write_ok(const TableStyleList& l) {
  auto out = write_table_style_list(l);
  EXPECT_TRUE(out) << (out ? "" : table_style_show(out.error()));
  return out ? *out : std::string();
}

// Already in the writer's forms: comes back identical, with unmodelled
// children around every modelled child at every level.
TEST(TableStyleListRoundTrip, KeptChildrenAtEveryLevel) {
  // The number in the t names is the slot: t0 stands before tblBg, t1 after it, t2 after wholeTbl
  // and t14 after nwCell. Slots count the places the schema allows, not the children present,
  // which is why the numbers jump.
  const std::string in = table_style_list(
      R"(<x:e0 xmlns:x="urn:x"/><a:tblStyle styleId="s&amp;1" styleName="S" k="v"><t0/>)"
      R"(<a:tblBg q="1"><u0/><a:fill><a:noFill/></a:fill><u1/><a:effectRef idx="1"/><u2/></a:tblBg><t1/>)"
      R"(<a:wholeTbl r="1"><v0/><a:tcTxStyle b="on" i="off" z="2"><w0/><a:fontRef idx="minor"/><w1/><a:schemeClr val="tx1"/><w2/></a:tcTxStyle><v1/>)"
      R"(<a:tcStyle><c0/><a:tcBdr><d0/><a:left><a:ln w="1"/></a:left><d1/><a:right><a:ln w="2"/></a:right><d2/>)"
      R"(<a:top><a:ln w="3"/></a:top><d3/><a:bottom><a:ln w="4"/></a:bottom><d4/><a:insideH><a:ln w="5"/></a:insideH><d5/>)"
      R"(<a:insideV><a:ln w="6"/></a:insideV><a:tl2br/><d7/></a:tcBdr><c1/><a:fill><a:solidFill><a:schemeClr val="accent1"/></a:solidFill></a:fill>)"
      R"(<c2/><a:cell3D/><c4/></a:tcStyle><v2/></a:wholeTbl><t2/><a:band1H/><a:nwCell/><t14/></a:tblStyle><x:e1 xmlns:x="urn:x"/>)");
  TableStyleList l = table_style_read_ok(in);
  ASSERT_EQ(l.styles.size(), 1u);
  const TableStyle& s = l.styles[0];
  EXPECT_EQ(s.style_id, "s&1");
  // One tblBg and 13 regions make 14 slots, and nwCell is the last, so what follows it has
  // position 14 though just four of these elements are present.
  EXPECT_EQ(s.preserved_children.back().position, 14u);
  const TableCellStyle& cell = *s.region(TableRegion::kWholeTbl)->cell_style;
  // Six edges and the diagonal tl2br come before d7, which makes its position 7.
  EXPECT_EQ(cell.borders->preserved_children.back().position, 7u);
  EXPECT_EQ(cell.ignored_features, (std::vector<std::string>{"3-D properties"}));
  EXPECT_EQ(cell.borders->ignored_features, (std::vector<std::string>{"diagonal border"}));
  EXPECT_EQ(s.background->ignored_features, (std::vector<std::string>{"effect"}));
  EXPECT_EQ(table_style_write_ok(l), in);
}

TEST(TableStyleListRoundTrip, ListForms) {
  auto empty = table_style_read_ok(std::string("<a:tblStyleLst ") + std::string(kTableStyleDecl) + R"( def="{A&amp;B}"/>)");
  EXPECT_EQ(empty.default_style_id, "{A&B}");
  // xmlns:a is not stored, because the writer puts out that binding itself; below, xmlns:r is
  // stored like an ordinary attribute.
  EXPECT_TRUE(empty.preserved_attributes.empty());
  EXPECT_EQ(table_style_write_ok(empty), std::string("<a:tblStyleLst ") + std::string(kTableStyleDecl) + R"( def="{A&amp;B}"/>)");

  auto attrs = table_style_read_ok(R"(<a:tblStyleLst xmlns:r="urn:r" foo="bar"/>)");
  EXPECT_EQ(attrs.preserved_attributes, (AttributePairs{{"xmlns:r", "urn:r"}, {"foo", "bar"}}));

  // The comment and the loose text are dropped. x:tblStyle is matched by local name and written
  // back as a:tblStyle, with its xmlns:x kept after the typed attributes, and both styles get a
  // separate end tag.
  const std::string tokens = table_style_list(
      R"(<a:extLst/><!-- c --> text <a:tblStyle styleId="a" styleName="A"/><a:foo/>)"
      R"(<x:tblStyle xmlns:x="urn:x" styleId="b" styleName="B"></x:tblStyle><a:bar/>)");
  TableStyleList l = table_style_read_ok(tokens);
  ASSERT_EQ(l.styles.size(), 2u);
  // A position in the list is the number of styles before the child: extLst has 0, foo 1 and bar
  // 2.
  EXPECT_EQ(l.preserved_children[0].position, 0u);
  EXPECT_EQ(l.preserved_children[2].position, 2u);
  EXPECT_EQ(table_style_write_ok(l),
            table_style_list(R"(<a:extLst/><a:tblStyle styleId="a" styleName="A"></a:tblStyle><a:foo/>)"
                 R"(<a:tblStyle styleId="b" styleName="B" xmlns:x="urn:x"></a:tblStyle><a:bar/>)"));
}

TEST(TableStyleListRoundTrip, WriterForms) {
  TableStyleList l;
  TableStyle s;
  s.style_id = "a&b";
  s.style_name = R"(<n> "q" it's)";
  s.background.emplace().preserved_attributes = {{"k", "1"}};
  // band1H is filled before wholeTbl but written after it, as regions come out in schema order and
  // not in the order they were set.
  s.region(TableRegion::kBand1H).emplace();
  TablePartStyle& whole = s.region(TableRegion::kWholeTbl).emplace();
  whole.text_style.emplace().bold = true;
  whole.cell_style.emplace().borders.emplace().preserved_attributes = {{"k", "4"}};
  l.styles.push_back(s);
  // An empty tblBg or region closes itself, while tcBdr gets an end tag even with no edges. The
  // five special XML characters are all escaped in attribute values, the apostrophe included.
  EXPECT_EQ(table_style_write_ok(l),
            table_style_list(R"(<a:tblStyle styleId="a&amp;b" styleName="&lt;n&gt; &quot;q&quot; it&apos;s">)"
                 R"(<a:tblBg k="1"/><a:wholeTbl><a:tcTxStyle b="on"/><a:tcStyle><a:tcBdr k="4"></a:tcBdr></a:tcStyle></a:wholeTbl>)"
                 R"(<a:band1H/></a:tblStyle>)"));
}

// One accepted form. name becomes the end of the test's name, so it must be unique in its suite
// and use only letters, digits and underscores.
struct Normalised {
  const char* name;
  std::string in;   // style body
  std::string out;  // written style body
};

class TableStyleNormalised : public ::testing::TestWithParam<Normalised> {};

TEST(TableStyleListRoundTrip, ControlCharactersAndLoneToken) {
  TableStyleList l;
  TableStyle s;
  s.style_id = "{1}";
  s.style_name = "a\tb\nc\rd";
  l.styles.push_back(s);
  const std::string out = table_style_write_ok(l);
  // Tab, line feed and carriage return have to be written as character references: an XML parser
  // turns them into spaces when they stand raw in an attribute value, and the comparison after
  // reading would fail.
  EXPECT_NE(out.find(R"(styleName="a&#9;b&#10;c&#13;d")"), std::string::npos) << out;
  EXPECT_EQ(table_style_read_ok(out), l);
  TableStyleList token;
  // A kept child alone, with no style, is enough to give the root an end tag.
  token.preserved_children.push_back({"<a:extLst/>", 0});
  EXPECT_EQ(table_style_write_ok(token), table_style_list("<a:extLst/>"));
}

TEST_P(TableStyleNormalised, WrittenInTheWritersForm) {
  // Both sides go through style(), so the table below holds just the inner text. A form that is
  // already the writer's own has equal in and out.
  TableStyleList l = table_style_read_ok(style(GetParam().in));
  EXPECT_EQ(table_style_write_ok(l), style(GetParam().out));
}

// Flags come out as on and off even when they came in as true or 0. A fontRef is written before a
// typed colour, a bare fill gets its a:fill wrapper, and lnL and lnB become left and bottom, while
// the two diagonals stay raw. Typed attributes go before kept ones, so b="def" i="on" turns into
// i="on" b="def". Kept colours hold their place: scrgbClr stays after fontRef, and hslClr stays
// ahead of it.
INSTANTIATE_TEST_SUITE_P(
    TableStyle, TableStyleNormalised,
    ::testing::Values(
        Normalised{"flags", R"(<a:wholeTbl><a:tcTxStyle b="true" i="0"/></a:wholeTbl>)",
                   R"(<a:wholeTbl><a:tcTxStyle b="on" i="off"/></a:wholeTbl>)"},
        Normalised{"colourBeforeFontRef",
                   R"(<a:wholeTbl><a:tcTxStyle><a:schemeClr val="tx1"/><a:fontRef idx="minor"/></a:tcTxStyle></a:wholeTbl>)",
                   R"(<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"/><a:schemeClr val="tx1"/></a:tcTxStyle></a:wholeTbl>)"},
        Normalised{"bareFill",
                   R"(<a:wholeTbl><a:tcStyle><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:tcStyle></a:wholeTbl>)",
                   R"(<a:wholeTbl><a:tcStyle><a:fill><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:fill></a:tcStyle></a:wholeTbl>)"},
        Normalised{"cellBorderNames",
                   R"(<a:wholeTbl><a:tcStyle><a:tcBdr><a:lnL w="100"/><a:lnB w="200"/><a:lnTlToBr w="5"/><a:lnBlToTr w="6"/></a:tcBdr></a:tcStyle></a:wholeTbl>)",
                   R"(<a:wholeTbl><a:tcStyle><a:tcBdr><a:left><a:ln w="100"/></a:left><a:bottom><a:ln w="200"/></a:bottom><a:lnTlToBr w="5"/><a:lnBlToTr w="6"/></a:tcBdr></a:tcStyle></a:wholeTbl>)"},
        // Mended: b="def" and i="def" read as absent and stay on the element.
        Normalised{"inheritedFlags", R"(<a:wholeTbl><a:tcTxStyle b="def" i="on"/></a:wholeTbl>)",
                   R"(<a:wholeTbl><a:tcTxStyle i="on" b="def"/></a:wholeTbl>)"},
        // Mended: colours the colour model cannot hold are kept where they stood.
        Normalised{"scRgbTextColour",
                   R"(<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"/><a:scrgbClr r="1" g="2" b="3"/><a:extLst/></a:tcTxStyle></a:wholeTbl>)",
                   R"(<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"/><a:scrgbClr r="1" g="2" b="3"/><a:extLst/></a:tcTxStyle></a:wholeTbl>)"},
        Normalised{"hslTextColourFirst",
                   R"(<a:wholeTbl><a:tcTxStyle><a:hslClr hue="0" sat="0" lum="0"/><a:fontRef idx="minor"/></a:tcTxStyle></a:wholeTbl>)",
                   R"(<a:wholeTbl><a:tcTxStyle><a:hslClr hue="0" sat="0" lum="0"/><a:fontRef idx="minor"/></a:tcTxStyle></a:wholeTbl>)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TableStyleMended, InheritedFlagsAndUntypedColours) {
  TableStyleList l = table_style_read_ok(style(
      R"(<a:wholeTbl><a:tcTxStyle b="def" i="def"><a:scrgbClr r="0" g="0" b="0"/></a:tcTxStyle></a:wholeTbl>)"));
  const TableTextStyle& t = *l.styles[0].region(TableRegion::kWholeTbl)->text_style;
  // Tests for an absent value, not for false: b="off" would give a value that holds false, while
  // def leaves the flag unset.
  EXPECT_FALSE(t.bold);
  EXPECT_FALSE(t.italic);
  EXPECT_EQ(t.preserved_attributes, (AttributePairs{{"b", "def"}, {"i", "def"}}));
  EXPECT_FALSE(t.color);
  ASSERT_EQ(t.preserved_children.size(), 1u);
  // A second colour after a kept one is still a duplicate.
  auto twice = read_table_style_list(style(
      R"(<a:wholeTbl><a:tcTxStyle><a:hslClr/><a:schemeClr val="tx1"/></a:tcTxStyle></a:wholeTbl>)"));
  ASSERT_FALSE(twice);
  EXPECT_EQ(table_style_show(twice.error()), "invalid value: duplicate a:tcTxStyle colour schemeClr");
}

// An edge that names a theme line keeps its bytes for writing and gives the
// reference for drawing, with no label.
TEST(TableStyleKept, ThemeLineEdgesAreReadAndKept) {
  const std::string edge = R"(<a:insideH><a:lnRef idx="2"><a:schemeClr val="accent2"/></a:lnRef></a:insideH>)";
  TableStyleList l =
      table_style_read_ok(style("<a:wholeTbl><a:tcStyle><a:tcBdr>" + edge + "</a:tcBdr></a:tcStyle></a:wholeTbl>"));
  const TableCellBorders& b = *l.styles[0].region(TableRegion::kWholeTbl)->cell_style->borders;
  EXPECT_TRUE(b.ignored_features.empty());
  ASSERT_EQ(b.preserved_children.size(), 1u);
  EXPECT_EQ(b.preserved_children[0].xml, edge);
  // left, right, top and bottom take 0 to 3, so insideH is 4; line_refs uses the same index.
  EXPECT_EQ(b.preserved_children[0].position, 4u);
  for (std::size_t k = 0; k < b.line_refs.size(); ++k) EXPECT_EQ(b.line_refs[k].has_value(), k == 4) << k;
  ASSERT_TRUE(b.line_refs[4] && b.line_refs[4]->color);
  EXPECT_EQ(b.line_refs[4]->idx, 2u);
  EXPECT_EQ(b.line_refs[4]->color->val, "accent2");
  // The typed edge stays empty because the kept bytes already bring the edge to the output;
  // filling both would describe it twice.
  EXPECT_FALSE(b.inside_h);
}

TEST(TableStyleKept, UntypableFormsAreLabelled) {
  // An edge can be typed when a bare wrapper holds exactly one usable line. These have a reference
  // without its index, an attribute on the wrapper, two lines, loose text or nothing inside. They
  // must still read without error and keep their bytes.
  const std::string forms[] = {
      R"(<a:left><a:lnRef/></a:left>)",  // a reference without its index
      R"(<a:left w="1"><a:ln/></a:left>)", R"(<a:right><a:ln/><a:ln/></a:right>)",
      R"(<a:top> x <a:ln/></a:top>)", R"(<a:left></a:left>)", R"(<a:left/>)"};
  for (const std::string& f : forms) {
    TableStyleList l = table_style_read_ok(style("<a:wholeTbl><a:tcStyle><a:tcBdr>" + f +
                                     "</a:tcBdr></a:tcStyle></a:wholeTbl>"));
    const TableCellBorders& b = *l.styles[0].region(TableRegion::kWholeTbl)->cell_style->borders;
    EXPECT_EQ(b.ignored_features, (std::vector<std::string>{"border form"})) << f;
    ASSERT_EQ(b.preserved_children.size(), 1u) << f;
    EXPECT_EQ(b.preserved_children[0].xml, f);
    // left, right and top, the edges used in forms, sit at 0, 1 and 2.
    EXPECT_LE(b.preserved_children[0].position, 2u);
    EXPECT_FALSE(b.left || b.right || b.top);
  }
  // These wrappers hold nothing, carry an attribute, hold two fills or hold grpFill. None of them
  // becomes a typed fill, and the loop puts each one in both the background and the cell.
  const std::string fills[] = {R"(<a:fill></a:fill>)", R"(<a:fill/>)",
                               R"(<a:fill x="1"><a:noFill/></a:fill>)",
                               R"(<a:fill><a:noFill/><a:noFill/></a:fill>)",
                               R"(<a:fill><a:grpFill/></a:fill>)"};
  for (const std::string& f : fills) {
    TableStyleList l = table_style_read_ok(style("<a:tblBg>" + f + "</a:tblBg><a:wholeTbl><a:tcStyle>" + f +
                                     "</a:tcStyle></a:wholeTbl>"));
    const TableStyle& s = l.styles[0];
    EXPECT_EQ(s.background->ignored_features, (std::vector<std::string>{"fill form"})) << f;
    // fill is the first slot of tblBg, hence 0; in tcStyle it comes after tcBdr, hence 1 below.
    EXPECT_EQ(s.background->preserved_children.at(0).position, 0u);
    const TableCellStyle& c = *s.region(TableRegion::kWholeTbl)->cell_style;
    EXPECT_EQ(c.ignored_features, (std::vector<std::string>{"fill form"})) << f;
    EXPECT_EQ(c.preserved_children.at(0).position, 1u);
    EXPECT_FALSE(c.fill);
    EXPECT_EQ(c.preserved_children[0].xml, f);
  }
}

// One refused input with its full message. name ends the test's name under the same rules as in
// Normalised.
struct StyleError {
  const char* name;
  std::string xml;
  std::string message;
};

class TableStyleErrors : public ::testing::TestWithParam<StyleError> {};

TEST_P(TableStyleErrors, Message) {
  auto l = read_table_style_list(GetParam().xml);
  ASSERT_FALSE(l) << GetParam().name;
  EXPECT_EQ(table_style_show(l.error()), GetParam().message) << GetParam().name;
}

// The list cut off at the end, every element left open.
std::string cut(std::string_view body) {
  return "<a:tblStyleLst " + std::string(kTableStyleDecl) + ">" + std::string(body);
}

std::string cell_style(std::string_view body) {
  return style("<a:wholeTbl><a:tcStyle>" + std::string(body) + "</a:tcStyle></a:wholeTbl>");
}

// Slots have to rise strictly, so a repeat fails with the same message as a wrong order: lnL after
// left is the same edge twice. A fillRef after a fill has its own duplicate message in tcStyle but
// counts as an order error in tblBg. In the cut cases the message names the innermost open
// element, so cutRegion reports the region and not the style or list around it. A root that binds
// the prefix a to another namespace is refused, since the writer uses a fixed one.
INSTANTIATE_TEST_SUITE_P(
    TableStyle, TableStyleErrors,
    ::testing::Values(
        StyleError{"empty", "", "missing required element: a:tblStyleLst"},
        StyleError{"onlyComments", "<?xml version=\"1.0\"?><!-- c -->",
                   "missing required element: a:tblStyleLst"},
        StyleError{"otherRoot", "<a:tbl/>", "unexpected element: a:tbl"},
        StyleError{"conflictingA", R"(<a:tblStyleLst xmlns:a="urn:x"/>)",
                   "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        StyleError{"noId", table_style_list(R"(<a:tblStyle styleName="S"/>)"),
                   "missing required element: tblStyle@styleId"},
        StyleError{"noName", table_style_list(R"(<a:tblStyle styleId="s"/>)"),
                   "missing required element: tblStyle@styleName"},
        StyleError{"regionOrder", style("<a:band1H/><a:wholeTbl/>"),
                   "invalid value: a:tblStyle children violate schema order"},
        StyleError{"regionTwice", style("<a:band1H/><a:band1H/>"),
                   "invalid value: a:tblStyle children violate schema order"},
        StyleError{"backgroundLate", style("<a:wholeTbl/><a:tblBg/>"),
                   "invalid value: a:tblStyle children violate schema order"},
        StyleError{"textAfterCell", style("<a:wholeTbl><a:tcStyle/><a:tcTxStyle/></a:wholeTbl>"),
                   "invalid value: table region style children violate schema order or are duplicated"},
        StyleError{"fillThenBorders", cell_style("<a:fill><a:noFill/></a:fill><a:tcBdr/>"),
                   "invalid value: a:tcStyle children violate schema order"},
        StyleError{"fillThenBareFill", cell_style("<a:fill><a:noFill/></a:fill><a:solidFill/>"),
                   "invalid value: a:tcStyle children violate schema order"},
        StyleError{"fillThenRef", cell_style(R"(<a:fill><a:noFill/></a:fill><a:fillRef idx="1"/>)"),
                   "invalid value: duplicate a:tcStyle fill choice"},
        StyleError{"bgFillThenRef", style(R"(<a:tblBg><a:fill><a:noFill/></a:fill><a:fillRef idx="1"/></a:tblBg>)"),
                   "invalid value: a:tblBg children violate schema order"},
        StyleError{"edgeOrder", cell_style("<a:tcBdr><a:top/><a:left/></a:tcBdr>"),
                   "invalid value: a:tcBdr children violate schema order"},
        StyleError{"edgeTwice", cell_style("<a:tcBdr><a:left/><a:lnL/></a:tcBdr>"),
                   "invalid value: a:tcBdr children violate schema order"},
        StyleError{"badBold", style(R"(<a:wholeTbl><a:tcTxStyle b="yes"/></a:wholeTbl>)"),
                   "invalid value: invalid tcTxStyle@b boolean: yes"},
        StyleError{"twoFontRefs",
                   style(R"(<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"/><a:fontRef idx="major"/></a:tcTxStyle></a:wholeTbl>)"),
                   "invalid value: duplicate a:tcTxStyle/a:fontRef"},
        StyleError{"twoColours",
                   style(R"(<a:wholeTbl><a:tcTxStyle><a:schemeClr val="tx1"/><a:srgbClr val="000000"/></a:tcTxStyle></a:wholeTbl>)"),
                   "invalid value: duplicate a:tcTxStyle colour srgbClr"},
        StyleError{"badRgb",
                   style(R"(<a:wholeTbl><a:tcTxStyle><a:srgbClr val="12"/></a:tcTxStyle></a:wholeTbl>)"),
                   "invalid value: DrawingML RGB colour must be exactly six hexadecimal digits: 12"},
        StyleError{"refWithoutIdx", cell_style("<a:fillRef/>"),
                   "invalid value: DrawingML fillRef requires @idx"},
        StyleError{"refBadIdx", cell_style(R"(<a:fillRef idx="abc"/>)"),
                   "invalid value: DrawingML fillRef has invalid @idx: abc"},
        StyleError{"badStop",
                   cell_style(R"(<a:fill><a:gradFill><a:gsLst><a:gs pos="200000"><a:schemeClr val="tx1"/></a:gs></a:gsLst></a:gradFill></a:fill>)"),
                   "invalid value: DrawingML gradient stop is outside 0 to 100000: 200000"},
        StyleError{"cutRegion", cut(R"(<a:tblStyle styleId="s" styleName="S"><a:wholeTbl>)"),
                   "missing required element: closing table style region"},
        StyleError{"cutList", std::string("<a:tblStyleLst>"),
                   "missing required element: closing a:tblStyleLst"},
        StyleError{"cutStyle", cut(R"(<a:tblStyle styleId="s" styleName="S">)"),
                   "missing required element: closing a:tblStyle"},
        StyleError{"cutFill", cut(R"(<a:tblStyle styleId="s" styleName="S"><a:tblBg><a:fill>)"),
                   "missing required element: closing a:fill"},
        StyleError{"cutEdge", cut(R"(<a:tblStyle styleId="s" styleName="S"><a:wholeTbl><a:tcStyle><a:tcBdr><a:left>)"),
                   "missing required element: closing table border wrapper"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TableStyleSingle, ReadsTheFirstElementOnly) {
  // The element needs no prefix or declaration here, and the sibling after it is ignored. The
  // character reference gives a real line feed, while the raw line break in the name is normalised
  // to a space, so the value is line feed, y, space, z.
  auto s = read_table_style(R"(<tblStyle styleId="x" styleName="&#10;y
z"/><other/>)");
  ASSERT_TRUE(s) << table_style_show(s.error());
  EXPECT_EQ(s->style_name, "\ny z");
  // Text with no element at all is an error, not an empty style.
  auto none = read_table_style("<!-- nothing -->");
  ASSERT_FALSE(none);
  EXPECT_EQ(table_style_show(none.error()), "missing required element: a:tblStyle");
}

}  // namespace
}  // namespace quarn::dml
