/*
 * Reads DrawingML fills from XML, writes them back, and checks the text, the model and the error
 * messages. The table rows send a fill through read, write and a second read, or stop at a refused
 * first read. The tests after them look into the model the reader built, edit it or build one by
 * hand, and then write it, which reaches states that no input text gives. Unmodelled children are
 * carried as tokens with a position, and much of what is checked is that these survive in the
 * right place.
 */
#include "dml/fill.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

// On a failed write this records a failure and returns an empty string, so the caller's comparison
// runs and fails too. The check does not stop the function, so the value is tested again before it
// is dereferenced.
std::string fill_written(const Fill& f) {
  auto x = fill_to_xml(f);
  EXPECT_TRUE(x) << fmt_fill_error(x.error());
  return x ? *x : std::string();
}

// The name ends up in the test's name, so it must be unique in the table and hold nothing but
// letters, digits and underscores.
struct FillRoundTripCase {
  const char* name;
  const char* in;
  const char* out;  // nullptr: same as in
};

class FillRoundTrip : public ::testing::TestWithParam<FillRoundTripCase> {};

// The written form has to be stable: whatever the first read normalised, reading the output gives
// a fill that fill_eq accepts as the same. Comparing text alone would miss a model field that is
// lost on the way out.
TEST_P(FillRoundTrip, WritesBackInSlots) {
  const FillRoundTripCase& c = GetParam();
  auto f = read_fill(c.in);
  ASSERT_TRUE(f) << fmt_fill_error(f.error());
  const std::string out = fill_written(*f);
  EXPECT_EQ(out, c.out ? c.out : c.in);
  auto again = read_fill(out);
  ASSERT_TRUE(again) << fmt_fill_error(again.error());
  EXPECT_TRUE(fill_eq(*again, *f));
}

// In gradientNormalised the prefix g becomes a, 'true' becomes 1, +050000 becomes 50000 and the
// white space goes. An empty stop list with an end tag is dropped, while a self-closed one is kept
// as a token. Two stop lists are merged into one, but of two shades, or two colours in a solid
// fill, the later one wins. Tokens keep their place: keep1 stays after the first stop and keep3
// after the third, and the stops themselves are not sorted.
INSTANTIATE_TEST_SUITE_P(
    Fill, FillRoundTrip,
    ::testing::Values(
        FillRoundTripCase{"noFillEmpty", "<a:noFill/>", nullptr},
        FillRoundTripCase{"noFillOpen", "<a:noFill></a:noFill>", "<a:noFill/>"},
        FillRoundTripCase{"noFillExt", "<a:noFill><a:ext uri=\"u\"/></a:noFill>", nullptr},
        FillRoundTripCase{"solidEmpty", "<a:solidFill/>", nullptr},
        FillRoundTripCase{"solidScrgb", "<a:solidFill><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:solidFill>",
                  nullptr},
        FillRoundTripCase{"solidLastColourWins",
                  "<a:solidFill><a:srgbClr val=\"FF0000\"/><!--c-->text"
                  "<a:srgbClr val=\"00FF00\"/></a:solidFill>",
                  "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"},
        FillRoundTripCase{"solidTokensAroundColour",
                  "<a:solidFill><a:x/><a:schemeClr val=\"tx1\"/><a:y/></a:solidFill>", nullptr},
        FillRoundTripCase{"gradientExact",
                  "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr "
                  "val=\"accent1\"><a:lumMod val=\"110000\"/></a:schemeClr></a:gs><a:gs "
                  "pos=\"100000\"><a:schemeClr val=\"accent1\"/></a:gs></a:gsLst><a:lin "
                  "ang=\"5400000\" scaled=\"0\"/></a:gradFill>",
                  nullptr},
        FillRoundTripCase{"gradientNormalised",
                  "<g:gradFill xmlns:g=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                  "rotWithShape='true'>\n  <g:gsLst>\n    <g:gs pos=\"+050000\"/>\n  </g:gsLst>\n"
                  "</g:gradFill>",
                  "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"50000\"/></a:gsLst>"
                  "</a:gradFill>"},
        FillRoundTripCase{"gradientEmptyStopList", "<a:gradFill><a:gsLst></a:gsLst></a:gradFill>",
                  "<a:gradFill/>"},
        FillRoundTripCase{"gradientEmptyElementStopListIsAToken", "<a:gradFill><a:gsLst/></a:gradFill>",
                  nullptr},
        FillRoundTripCase{"stopsUnsortedWithTokens",
                  "<a:gradFill><a:gsLst><a:gs pos=\"100000\"/><a:keep1/><a:gs pos=\"0\"/>"
                  "<a:gs pos=\"50000\"/><a:keep3/></a:gsLst></a:gradFill>",
                  nullptr},
        FillRoundTripCase{"shadeBeforeStops",
                  "<a:gradFill><a:lin ang=\"0\"/><a:gsLst><a:gs pos=\"0\"/></a:gsLst></a:gradFill>",
                  "<a:gradFill><a:gsLst><a:gs pos=\"0\"/></a:gsLst><a:lin ang=\"0\"/></a:gradFill>"},
        FillRoundTripCase{"twoStopLists",
                  "<a:gradFill><a:gsLst><a:gs pos=\"1\"/></a:gsLst><a:gsLst><a:gs pos=\"2\"/>"
                  "</a:gsLst></a:gradFill>",
                  "<a:gradFill><a:gsLst><a:gs pos=\"1\"/><a:gs pos=\"2\"/></a:gsLst></a:gradFill>"},
        FillRoundTripCase{"laterShadeWins",
                  "<a:gradFill><a:lin ang=\"1\"/><a:path path=\"circle\"/></a:gradFill>",
                  "<a:gradFill><a:path path=\"circle\"/></a:gradFill>"},
        FillRoundTripCase{"linScaledOnly", "<a:gradFill><a:lin scaled=\"1\"/></a:gradFill>", nullptr},
        FillRoundTripCase{"pathWithoutKind",
                  "<a:gradFill><a:path><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" "
                  "b=\"50000\"/></a:path></a:gradFill>",
                  nullptr},
        FillRoundTripCase{"pathExplicitRect", "<a:gradFill><a:path path=\"rect\"/></a:gradFill>", nullptr},
        FillRoundTripCase{"flipNone", "<a:gradFill flip=\"none\"/>", nullptr},
        FillRoundTripCase{"gradientAllSlots",
                  "<a:gradFill><a:t0/><a:gsLst><a:gs pos=\"0\"><a:u/><a:srgbClr val=\"000000\"/>"
                  "<a:v/></a:gs></a:gsLst><a:t1/><a:path path=\"shape\"><a:p0/><a:fillToRect/>"
                  "<a:p1/></a:path><a:t2/><a:tileRect l=\"-1\"><a:r/></a:tileRect><a:t3/>"
                  "</a:gradFill>",
                  nullptr},
        FillRoundTripCase{"patternEmpty", "<a:pattFill prst='anything'/>", "<a:pattFill prst=\"anything\"/>"},
        FillRoundTripCase{"patternEmptyWrapperDropped", "<a:pattFill><a:fgClr/></a:pattFill>",
                  "<a:pattFill/>"},
        FillRoundTripCase{"patternTokenOnlyWrapper",
                  "<a:pattFill prst=\"pct5\"><a:bgClr><a:hslClr hue=\"0\" sat=\"0\" lum=\"0\"/>"
                  "</a:bgClr></a:pattFill>",
                  nullptr},
        FillRoundTripCase{"patternFull",
                  "<a:pattFill prst=\"dkDnDiag\"><a:x/><a:fgClr><a:srgbClr val=\"112233\"/>"
                  "</a:fgClr><a:y/><a:bgClr><a:schemeClr val=\"bg1\"/><a:z/></a:bgClr><a:w/>"
                  "</a:pattFill>",
                  nullptr},
        FillRoundTripCase{"decodedOnceEscapedOnce", "<a:pattFill prst=\"a&amp;b\"/>", nullptr},
        FillRoundTripCase{"lineBreakInAttributeSurvives", "<a:pattFill prst=\"a&#10;b\"/>", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// The text is compared as a whole message, including a trailing blank where the refused value is
// empty, as for l on tileRect.
struct FillErrorCase {
  const char* in;
  const char* text;
};

class FillErrors : public ::testing::TestWithParam<FillErrorCase> {};

// error() may be called only on a failed read, so the assertion comes first.
TEST_P(FillErrors, Text) {
  auto f = read_fill(GetParam().in);
  ASSERT_FALSE(f);
  EXPECT_EQ(fmt_fill_error(f.error()), GetParam().text);
}

// A stop position can fail in two ways: 100001 and -1 are integers outside the range, while 5e4 is
// not taken as an integer and gets the message for an invalid attribute. For fillToRect,
// 2147483648 is one more than a signed 32-bit integer holds. The row that binds a to urn:x is
// refused although its element is otherwise sound, because the writer uses that prefix for
// DrawingML. With gradFill and gsLst both open, the message names the inner one.
INSTANTIATE_TEST_SUITE_P(
    Fill, FillErrors,
    ::testing::Values(
        FillErrorCase{"  <!-- only -->  ", "missing required element: DrawingML fill"},
        FillErrorCase{"<a:grpFill/>", "unexpected DrawingML fill element: a:grpFill"},
        FillErrorCase{"<a:gradFill flip=\"XY\"/>", "DrawingML gradFill has invalid @flip: XY"},
        FillErrorCase{"<a:gradFill rotWithShape=\"yes\"/>",
                  "DrawingML gradFill has invalid @rotWithShape: yes"},
        FillErrorCase{"<a:gradFill><a:gsLst><a:gs pos=\"100001\"/></a:gsLst></a:gradFill>",
                  "DrawingML gradient stop is outside 0 to 100000: 100001"},
        FillErrorCase{"<a:gradFill><a:gsLst><a:gs pos=\"-1\"/></a:gsLst></a:gradFill>",
                  "DrawingML gradient stop is outside 0 to 100000: -1"},
        FillErrorCase{"<a:gradFill><a:gsLst><a:gs pos=\"5e4\"/></a:gsLst></a:gradFill>",
                  "DrawingML gs has invalid @pos: 5e4"},
        FillErrorCase{"<a:gradFill><a:gsLst><a:gs/></a:gsLst></a:gradFill>",
                  "DrawingML gs requires @pos"},
        FillErrorCase{"<a:gradFill><a:path path=\"square\"/></a:gradFill>",
                  "DrawingML path has invalid @path: square"},
        FillErrorCase{"<a:gradFill><a:tileRect l=\"\"/></a:gradFill>",
                  "DrawingML tileRect has invalid @l: "},
        FillErrorCase{"<a:gradFill><a:path><a:fillToRect t=\"2147483648\"/></a:path></a:gradFill>",
                  "DrawingML fillToRect has invalid @t: 2147483648"},
        FillErrorCase{"<a:gradFill><a:lin ang=\"-\"/></a:gradFill>",
                  "DrawingML lin has invalid @ang: -"},
        FillErrorCase{"<a:gradFill><a:gsLst>", "missing required element: closing a:gsLst"},
        FillErrorCase{"<a:gradFill>", "missing required element: closing a:gradFill"},
        FillErrorCase{"<a:solidFill><a:srgbClr val=\"1\"/></a:solidFill>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: 1"},
        FillErrorCase{"<a:solidFill xmlns:a=\"urn:x\"/>",
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        FillErrorCase{"<a:pattFill><a:fgClr>", "missing required element: closing a:fgClr"}));

// Looks at the records themselves, for details the written text does not show directly. The first
// input has no prefixes and no namespace declaration and still reads.
TEST(Fill, ModelDetails) {
  auto f = read_fill("<gradFill flip=\"xy\" rotWithShape=\"1\"><lin/></gradFill>");
  ASSERT_TRUE(f);
  // std::get throws if the fill holds another kind, which fails the test as well.
  const auto& g = std::get<GradientFill>(*f);
  EXPECT_EQ(g.flip, "xy");
  EXPECT_EQ(g.rot_with_shape, true);
  const auto& lin = std::get<LinearShade>(*g.shade);
  // A missing angle has a flag of its own, so that it can be told from an angle of 0, which is
  // written back as ang="0".
  EXPECT_TRUE(lin.ang_absent);
  EXPECT_FALSE(lin.scaled);

  // A token's position is the number of stops before it. Stops 0 and 1 come ahead of a:x, which
  // gives 2; the stop after it does not count.
  auto stops = read_fill(
      "<a:gradFill><a:gsLst><a:gs pos=\"0\"/><a:gs pos=\"1\"/><a:x/><a:gs pos=\"2\"/>"
      "</a:gsLst></a:gradFill>");
  ASSERT_TRUE(stops);
  const auto& sg = std::get<GradientFill>(*stops);
  ASSERT_EQ(sg.stop_list_opaque.size(), 1u);
  EXPECT_EQ(sg.stop_list_opaque[0].position, 2u);
}

// Equality covers the order of tokens and whether an attribute was given, not just what the fill
// looks like.
TEST(Fill, EqualityIsStrict) {
  EXPECT_FALSE(fill_eq(Fill(SolidFill{}), Fill(NoFill{})));
  auto a = read_fill("<a:gradFill><a:x/><a:y/></a:gradFill>");
  auto b = read_fill("<a:gradFill><a:y/><a:x/></a:gradFill>");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(fill_eq(*a, *b));
  // An explicit flip of none is written back as such, so treating it as equal to a missing flip
  // would hide a difference in the output.
  auto none = read_fill("<a:gradFill flip=\"none\"/>");
  auto absent = read_fill("<a:gradFill/>");
  EXPECT_FALSE(fill_eq(*none, *absent));
}

TEST(Fill, EditsNeverLoseTokens) {
  // Deleting the last stop leaves a token past the new last stop: it is
  // written at the end of the list, not dropped.
  auto f = read_fill(
      "<a:gradFill><a:gsLst><a:gs pos=\"0\"/><a:gs pos=\"1\"/><a:keep/></a:gsLst>"
      "</a:gradFill>");
  ASSERT_TRUE(f);
  // A reference into the fill, so that the edit below changes what is written; a copy would leave
  // the fill as it was read.
  auto& g = std::get<GradientFill>(*f);
  // The token was read behind two stops and has position 2. With one stop left, no stop reaches
  // that position any more, so a writer that emitted tokens just between stops would lose it.
  g.stops.pop_back();
  EXPECT_EQ(fill_written(*f),
            "<a:gradFill><a:gsLst><a:gs pos=\"0\"/><a:keep/></a:gsLst></a:gradFill>");
  // The same with a shade removed: its following tokens stay.
  auto h = read_fill("<a:gradFill><a:lin/><a:after/></a:gradFill>");
  ASSERT_TRUE(h);
  // The token after the shade is stored apart from it, so clearing the shade must not take the
  // token along.
  std::get<GradientFill>(*h).shade.reset();
  EXPECT_EQ(fill_written(*h), "<a:gradFill><a:after/></a:gradFill>");
}

// The reader refuses 100001 itself, so the stop is built by hand to reach the writer's own check.
// Both report it with the same message.
TEST(Fill, WriterRefusesStopsOutOfRange) {
  GradientFill g;
  g.stops.push_back({100001, std::nullopt, {}});
  auto x = fill_to_xml(g);
  ASSERT_FALSE(x);
  EXPECT_EQ(fmt_fill_error(x.error()), "DrawingML gradient stop is outside 0 to 100000: 100001");
}

// A shade built in code writes no angle until one is set. Setting ang to 2700000 is enough for it
// to be written, without touching ang_absent.
TEST(Fill, LinAngleRules) {
  GradientFill g;
  LinearShade lin;
  lin.scaled = true;
  g.shade = lin;
  EXPECT_EQ(fill_written(g), "<a:gradFill><a:lin scaled=\"1\"/></a:gradFill>");
  // The shade was copied into the gradient above, so the change has to go through the gradient;
  // changing lin now would have no effect on the output.
  std::get<LinearShade>(*g.shade).ang = 2700000;
  EXPECT_EQ(fill_written(g), "<a:gradFill><a:lin ang=\"2700000\" scaled=\"1\"/></a:gradFill>");
}

}  // namespace
}  // namespace quarn::dml
