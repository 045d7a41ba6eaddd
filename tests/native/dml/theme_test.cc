/*
 * Builds DrawingML theme documents from string pieces and feeds them to parse_theme, write_theme
 * and the override colour reader. The fixture strings join into one standard document; tests swap
 * a scheme, add markup around it or edit the finished text. They then compare the parsed model,
 * the written text or the error message. Expected values and search strings repeat the exact
 * spelling of the fixtures, so a change to a fixture has to be followed through the tests and the
 * error table.
 */
#include "dml/theme.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

// The order carries meaning: colour_scheme writes the slots in it, the parser refuses another one,
// and tests index the parsed slots by the same positions. So 0 is dk1, 4 is accent1 and 11 is
// folHlink.
constexpr std::string_view kSlots[] = {"dk1",     "lt1",     "dk2",     "lt2",
                                       "accent1", "accent2", "accent3", "accent4",
                                       "accent5", "accent6", "hlink",   "folHlink"};

// The replaceable pieces of a theme document, put together by theme(). A default Parts gives the
// standard document.
struct Parts {
  // Spliced straight after the namespace declaration, so a value that is not empty must begin with
  // a space. It must not declare xmlns:a again.
  std::string root_attrs = " name=\"Office\"";
  std::string before_elements;
  // One child that the model keeps as opaque markup rather than as a typed field.
  std::string after_elements = "<a:extLst><a:ext uri=\"x\"/></a:extLst>";
  std::string clr_scheme;  // empty: the standard one
  // Empty selects the standard text here and in fmt_scheme too, so a theme that lacks a scheme has
  // to be made by editing the finished text.
  std::string font_scheme;
  std::string fmt_scheme;
};

// Writes all twelve slots. The first holds a system colour and the other eleven one shared RGB
// value, so a search for a single slot has to include its tag.
std::string colour_scheme(std::string_view between_3_4 = "") {
  std::string s = "<a:clrScheme name=\"Office\">";
  for (int i = 0; i < 12; ++i) {
    // Index 7 is accent4, so the extra markup lands after the closing tag of accent3.
    if (i == 7) s += between_3_4;
    s += "<a:" + std::string(kSlots[i]) + ">";
    s += i == 0 ? "<a:sysClr val=\"windowText\" lastClr=\"000000\"/>"
                : "<a:srgbClr val=\"4472C4\"/>";
    s += "</a:" + std::string(kSlots[i]) + ">";
  }
  return s + "</a:clrScheme>";
}

// Only the major collection has a panose attribute and a script font. The minor latin element ends
// right after its typeface, which lets a search for it pass over "Calibri Light".
const std::string kFonts =
    "<a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri Light\" "
    "panose=\"020F0302020204030204\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
    "<a:font script=\"Jpan\" typeface=\"Yu Gothic Light\"/></a:majorFont><a:minorFont>"
    "<a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
    "</a:fontScheme>";

// The fill list puts grpFill between two typed fills. The three effect styles hold an empty
// effectLst, then an effectLst followed by scene3d, then scene3d alone, which covers opaque markup
// both after a typed child and without one.
const std::string kFormats =
    "<a:fmtScheme name=\"Office\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/>"
    "</a:solidFill><a:grpFill/><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\">"
    "<a:schemeClr val=\"phClr\"><a:lumMod val=\"110000\"/></a:schemeClr></a:gs></a:gsLst>"
    "<a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill></a:fillStyleLst><a:lnStyleLst>"
    "<a:ln w=\"6350\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr "
    "val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"
    "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"57150\" dist=\"19050\" dir=\"5400000\" "
    "algn=\"ctr\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"63000\"/>"
    "</a:srgbClr></a:outerShdw></a:effectLst><a:scene3d/></a:effectStyle><a:effectStyle>"
    "<a:scene3d/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>";

// The line break after the XML declaration is not reproduced by write_theme, so written text
// differs from this input even when the models are equal.
std::string theme(const Parts& p) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"" +
         p.root_attrs + ">" + p.before_elements + "<a:themeElements>" +
         (p.clr_scheme.empty() ? colour_scheme() : p.clr_scheme) +
         (p.font_scheme.empty() ? kFonts : p.font_scheme) +
         (p.fmt_scheme.empty() ? kFormats : p.fmt_scheme) + "</a:themeElements>" +
         p.after_elements + "</a:theme>";
}

TEST(Theme, ReadsTheModel) {
  auto t = parse_theme(theme({}));
  ASSERT_TRUE(t) << fmt_theme_error(t.error());
  EXPECT_EQ(t->name, "Office");
  EXPECT_TRUE(t->attributes.empty()) << "xmlns:a is the writer's own";
  // Asserted, not expected: a wrong size ends the test before the index below reads past the end.
  ASSERT_EQ(t->opaque.size(), 1u);
  // A position tells how much stands ahead of the opaque element: themeElements comes before
  // extLst, which gives 1.
  EXPECT_EQ(t->opaque[0].position, 1u);
  const auto& slots = t->elements.color_scheme.slots;
  EXPECT_EQ(slots[0].color.kind, ColorKind::kSystem);
  // The last slot, which shows that reading went through to folHlink.
  EXPECT_EQ(slots[11].color.rgb, (Rgb{0x44, 0x72, 0xC4}));
  const auto& major = t->elements.font_scheme.major;
  EXPECT_EQ(major.latin.typeface, "Calibri Light");
  // The typeface has its own field, so panose is the one attribute left in the list.
  ASSERT_EQ(major.latin.attributes.size(), 1u);
  EXPECT_EQ(major.latin.attributes[0].name, "panose");
  ASSERT_EQ(major.scripts.size(), 1u);
  EXPECT_EQ(major.scripts[0].script, "Jpan");
  const auto& fmt = t->elements.format_scheme;
  // Three children were written, but grpFill goes to the extras, leaving the solid and gradient
  // fills.
  EXPECT_EQ(fmt.fill_styles.size(), 2u);
  ASSERT_EQ(fmt.fill_style_extras.opaque.size(), 1u) << "grpFill is kept, not typed";
  EXPECT_EQ(fmt.fill_style_extras.opaque[0].position, 1u);
  EXPECT_EQ(fmt.line_styles.size(), 1u);
  ASSERT_EQ(fmt.effect_styles.size(), 3u);
  // A style without an effectLst has no effects value.
  EXPECT_FALSE(fmt.effect_styles[2].effects);
  // With scene3d alone nothing stands ahead of it, hence 0; in the second style the effectLst
  // does, hence 1.
  EXPECT_EQ(fmt.effect_styles[2].opaque[0].position, 0u);
  EXPECT_EQ(fmt.effect_styles[1].opaque[0].position, 1u);
}

// A theme override's colours: its colour scheme wherever it stands among
// the root's children; none without one; a wrong root or an incomplete
// scheme is refused.
TEST(Theme, OverrideColourScheme) {
  const std::string open = "<a:themeOverride xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  const std::string close = "</a:themeOverride>";
  // The second text puts the fonts before the colours, an order parse_theme refuses inside
  // themeElements.
  for (const std::string& text : {open + colour_scheme() + kFonts + kFormats + close,
                                  "<?xml version=\"1.0\"?>" + open + kFonts + colour_scheme() + close}) {
    // 120 characters reach past the root tag into the first child, enough to tell the texts apart.
    SCOPED_TRACE(text.substr(0, 120));
    auto scheme = parse_theme_override_color_scheme(text);
    ASSERT_TRUE(scheme) << fmt_theme_error(scheme.error());
    // The result has two layers: the outer one says the override could be read, the inner one
    // whether it held a colour scheme.
    ASSERT_TRUE(scheme->has_value());
    EXPECT_EQ((*scheme)->name, "Office");
    EXPECT_EQ((*scheme)->slots[4].color.rgb, (Rgb{0x44, 0x72, 0xC4}));
  }
  // Having no scheme is a success with an empty inner value, also for a self-closed root whose
  // prefix is bound to another URI.
  for (const std::string& text : {open + kFonts + close,
                                  std::string("<a:themeOverride xmlns:a=\"urn:a\"/>")}) {
    auto none = parse_theme_override_color_scheme(text);
    ASSERT_TRUE(none) << fmt_theme_error(none.error());
    EXPECT_FALSE(none->has_value());
  }
  EXPECT_FALSE(parse_theme_override_color_scheme(theme({})));
  EXPECT_FALSE(parse_theme_override_color_scheme(open + "<a:clrScheme name=\"x\"><a:dk1/></a:clrScheme>" + close));
  // The scheme is complete but the root is not closed, so finding the scheme is not enough for
  // success.
  EXPECT_FALSE(parse_theme_override_color_scheme(open + colour_scheme()));
}

TEST(Theme, WriteThenParseIsIdentity) {
  Parts p;
  // The name stands between namespace declarations to show that the writer moves it forward. The
  // line break is a character reference because a raw one in an attribute value would be read back
  // as a space.
  p.root_attrs = " xmlns:r=\"urn:r\" name=\"A &amp; B\" xmlns:x=\"urn:x\" x:k=\"line&#10;break\"";
  p.before_elements = "<x:first/>";
  p.clr_scheme = colour_scheme("<a:between/>");
  auto t = parse_theme(theme(p));
  ASSERT_TRUE(t) << fmt_theme_error(t.error());
  auto written = write_theme(*t);
  ASSERT_TRUE(written) << fmt_theme_error(written.error());
  auto again = parse_theme(*written);
  ASSERT_TRUE(again) << fmt_theme_error(again.error());
  // Models are compared here, since the first written text may differ from the hand-built input.
  EXPECT_EQ(*again, *t);
  // Writing is stable from the second generation on.
  auto twice = write_theme(*again);
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, *written);

  const std::string& out = *written;
  // The writer puts its own namespace first, then the name, then the remaining attributes in the
  // order they were read.
  EXPECT_TRUE(out.starts_with(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a:theme "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"A &amp; B\" "
      "xmlns:r=\"urn:r\" xmlns:x=\"urn:x\" x:k=\"line&#10;break\"><x:first/><a:themeElements>"))
      << out;
  // The unknown element returns to its place between the two slots instead of moving to the end of
  // the scheme.
  EXPECT_NE(out.find("</a:accent3><a:between/><a:accent4>"), std::string::npos);
  EXPECT_NE(out.find("</a:themeElements><a:extLst><a:ext uri=\"x\"/></a:extLst></a:theme>"),
            std::string::npos);
  EXPECT_NE(out.find("<a:latin typeface=\"Calibri Light\" panose=\"020F0302020204030204\"/>"),
            std::string::npos);
  EXPECT_NE(out.find("<a:effectStyle><a:scene3d/></a:effectStyle>"), std::string::npos);
}

TEST(Theme, EmptyListsAndContainers) {
  Parts p;
  p.root_attrs = "";
  // Lists written as a start and end tag may be empty; the self-closed bgFillStyleLst in the error
  // table is refused.
  p.fmt_scheme =
      "<a:fmtScheme><a:fillStyleLst></a:fillStyleLst><a:lnStyleLst></a:lnStyleLst>"
      "<a:effectStyleLst><a:effectStyle/></a:effectStyleLst><a:bgFillStyleLst>"
      "</a:bgFillStyleLst></a:fmtScheme>";
  auto t = parse_theme(theme(p));
  ASSERT_TRUE(t) << fmt_theme_error(t.error());
  // A missing name is kept as absent on the theme and the format scheme, while clrScheme without
  // one is an error.
  EXPECT_FALSE(t->name);
  EXPECT_FALSE(t->elements.format_scheme.name);
  auto out = write_theme(*t);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/"
                      "main\"><a:themeElements>"),
            std::string::npos);
  // The self-closed effectStyle comes back as a start and end tag.
  EXPECT_NE(out->find("<a:fmtScheme><a:fillStyleLst></a:fillStyleLst><a:lnStyleLst>"
                      "</a:lnStyleLst><a:effectStyleLst><a:effectStyle></a:effectStyle>"
                      "</a:effectStyleLst><a:bgFillStyleLst></a:bgFillStyleLst></a:fmtScheme>"),
            std::string::npos)
      << *out;
}

// Changes the first match only. A missing match records a failure and returns the text unchanged;
// ASSERT_NE cannot be used because it needs a function returning void.
std::string replace(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct ThemeErrorCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string text;
  const char* message;
};

class ThemeErrors : public ::testing::TestWithParam<ThemeErrorCase> {};

TEST_P(ThemeErrors, Text) {
  auto t = parse_theme(GetParam().text);
  // Must stop the test on success, because error() may only be called on a failed result.
  ASSERT_FALSE(t);
  EXPECT_EQ(fmt_theme_error(t.error()), GetParam().message);
}

// Must stay below kFonts and kFormats: globals in one source file are initialised in order of
// definition, and theme() reads both.
const std::string kTheme = theme({});
const std::string kFourSlots =
    "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>";

// The order of checks shows in the messages. Without dk1 the scheme "requires dk1", but with lt1
// placed ahead of dk1 the complaint is that dk1 is out of order, so a missing slot is not reported
// as soon as lt1 arrives. A repeated accent2 also counts as out of order, while a second
// themeElements is a duplicate. The last case cuts the text inside the second effect style, after
// its effectLst, so its closing tag is missing.
INSTANTIATE_TEST_SUITE_P(
    Theme, ThemeErrors,
    ::testing::Values(
        ThemeErrorCase{"nothing", "<!-- -->", "DrawingML theme requires theme"},
        ThemeErrorCase{"otherRoot", "<p:sld/>", "unexpected DrawingML theme element: p:sld"},
        ThemeErrorCase{"emptyRoot", "<a:theme/>", "DrawingML theme requires themeElements"},
        ThemeErrorCase{"noElements", "<a:theme></a:theme>", "DrawingML theme requires themeElements"},
        ThemeErrorCase{"emptyElements", "<a:theme><a:themeElements/></a:theme>",
                  "DrawingML theme requires themeElements children"},
        ThemeErrorCase{"twoElements",
                  replace(kTheme, "</a:theme>", "<a:themeElements/></a:theme>"),
                  "DrawingML theme contains duplicate themeElements"},
        ThemeErrorCase{"slotOrder",
                  replace(kTheme, "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>",
                          ""),
                  "DrawingML theme requires dk1"},
        ThemeErrorCase{"slotOutOfOrder",
                  replace(kTheme, "<a:clrScheme name=\"Office\">",
                          "<a:clrScheme name=\"Office\"><a:lt1><a:srgbClr val=\"000000\"/></a:lt1>"),
                  "DrawingML dk1 is out of schema order in clrScheme"},
        ThemeErrorCase{"repeatedSlot",
                  replace(kTheme, "</a:accent2>",
                          "</a:accent2><a:accent2><a:srgbClr val=\"000000\"/></a:accent2>"),
                  "DrawingML accent2 is out of schema order in clrScheme"},
        ThemeErrorCase{"slotWithoutModelledColour",
                  replace(kTheme, "<a:hlink><a:srgbClr val=\"4472C4\"/></a:hlink>",
                          "<a:hlink><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:hlink>"),
                  "DrawingML theme requires theme colour choice"},
        ThemeErrorCase{"slotWithTwoColours",
                  replace(kTheme, "<a:hlink><a:srgbClr val=\"4472C4\"/>",
                          "<a:hlink><a:srgbClr val=\"4472C4\"/><a:sysClr val=\"x\"/>"),
                  "DrawingML theme contains duplicate theme colour choice"},
        ThemeErrorCase{"emptySlot",
                  replace(kTheme, "<a:hlink><a:srgbClr val=\"4472C4\"/></a:hlink>", "<a:hlink/>"),
                  "DrawingML theme requires hlink colour"},
        ThemeErrorCase{"schemeWithoutName",
                  replace(kTheme, "<a:clrScheme name=\"Office\">", "<a:clrScheme x:name=\"O\">"),
                  "DrawingML clrScheme requires @name"},
        ThemeErrorCase{"fontSchemeFirst",
                  replace(replace(kTheme, kFonts, ""), "<a:themeElements>",
                          "<a:themeElements>" + kFonts),
                  "DrawingML clrScheme is out of schema order in themeElements"},
        ThemeErrorCase{"scriptBeforeCs",
                  replace(kTheme, "<a:cs typeface=\"\"/><a:font",
                          "<a:font script=\"x\" typeface=\"y\"/><a:cs typeface=\"\"/><a:font"),
                  "DrawingML font is out of schema order in font collection"},
        ThemeErrorCase{"latinWithoutTypeface",
                  replace(kTheme, "<a:latin typeface=\"Calibri\"/>", "<a:latin/>"),
                  "DrawingML latin requires @typeface"},
        ThemeErrorCase{"emptyFillList",
                  replace(kTheme,
                          "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/>"
                          "</a:solidFill></a:bgFillStyleLst>",
                          "<a:bgFillStyleLst/>"),
                  "DrawingML theme requires bgFillStyleLst entries"},
        ThemeErrorCase{"twoEffectLists",
                  replace(kTheme, "<a:effectStyle><a:effectLst/>",
                          "<a:effectStyle><a:effectLst/><a:effectLst/>"),
                  "DrawingML theme contains duplicate effectLst"},
        ThemeErrorCase{"badFill", replace(kTheme, "<a:lin ang=\"5400000\"", "<a:lin ang=\"x\""),
                  "DrawingML lin has invalid @ang: x"},
        ThemeErrorCase{"badLine", replace(kTheme, "<a:ln w=\"6350\"", "<a:ln w=\"-1\""),
                  "DrawingML ln has invalid @w: -1"},
        ThemeErrorCase{"badColour", replace(kTheme, "lastClr=\"000000\"", "lastClr=\"0\""),
                  "DrawingML RGB colour must be exactly six hexadecimal digits: 0"},
        ThemeErrorCase{"cutInEffectStyle", kTheme.substr(0, kTheme.find("<a:scene3d/></a:effectStyle>")),
                  "missing required element: closing DrawingML effectStyle"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quarn::dml
