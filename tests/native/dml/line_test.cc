/*
 * Checks that a DrawingML line element read into a model is written back in a fixed order, and
 * that bad input is refused on reading and on writing. Round-trip cases compare the written text,
 * then read it again and compare the models; error cases compare the whole message. Untyped
 * children travel as tokens with a slot number, which decides where the writer puts them among the
 * typed ones. Readers take the text plus the bindings in force around it, and writers append to a
 * string the caller owns.
 */
#include "dml/line.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

// A refused write is recorded without ending the test, since ASSERT needs a function returning
// void. The caller then gets whatever had been written so far.
std::string line_write(const LineProperties& line) {
  std::string out;
  xml::Writer w(out);
  auto ok = write_line_properties(w, line);
  EXPECT_TRUE(ok) << fmt_line_error(ok.error());
  return out;
}

struct LineRoundTripCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* in;
  const char* out;  // nullptr: same as in
};

class LineRoundTrip : public ::testing::TestWithParam<LineRoundTripCase> {};

TEST_P(LineRoundTrip, WritesBackInSlots) {
  // The empty bindings declare no prefix, yet a bare a: is still read as DrawingML, which lets the
  // cases leave out xmlns.
  auto line = read_line_properties(GetParam().in, {});
  ASSERT_TRUE(line) << fmt_line_error(line.error());
  const std::string out = line_write(*line);
  EXPECT_EQ(out, GetParam().out ? GetParam().out : GetParam().in);
  // The text check shows order and spelling; this second read shows that the normalised text still
  // means the same model.
  auto again = read_line_properties(out, {});
  ASSERT_TRUE(again) << fmt_line_error(again.error());
  EXPECT_TRUE(line_properties_equal(*again, *line));
}

// Reading normalises: +12700 is written as 12700, and a prstDash without val gets solid. Of two
// fills, two dashes or two joins the later one stays. Tokens keep their place, such as t0, t1 and
// t2 around the two ds elements. The line break in algn has to go back as a character reference,
// because an XML parser turns a raw one in an attribute into a space.
INSTANTIATE_TEST_SUITE_P(
    Line, LineRoundTrip,
    ::testing::Values(
        LineRoundTripCase{"empty", "<a:ln/>", nullptr},
        LineRoundTripCase{"blank", "<a:ln>\n  <!-- c -->\n</a:ln>", "<a:ln/>"},
        LineRoundTripCase{"attributeOrder", "<a:ln cmpd=\"dbl\" w=\"+12700\" cap=\"flat\"/>",
                  "<a:ln w=\"12700\" cap=\"flat\" cmpd=\"dbl\"/>"},
        LineRoundTripCase{"maxWidth", "<a:ln w=\"20116800\"/>", nullptr},
        LineRoundTripCase{"presetWithoutVal", "<a:ln><a:prstDash/></a:ln>",
                  "<a:ln><a:prstDash val=\"solid\"/></a:ln>"},
        LineRoundTripCase{"laterWins",
                  "<a:ln><a:noFill/><a:solidFill/><a:prstDash val=\"dot\"/><a:custDash/>"
                  "<a:round/><a:bevel/></a:ln>",
                  "<a:ln><a:solidFill/><a:custDash/><a:bevel/></a:ln>"},
        LineRoundTripCase{"schemaOrder",
                  "<a:ln><a:headEnd type=\"arrow\" w=\"sm\" len=\"lg\"/><a:solidFill>"
                  "<a:srgbClr val=\"000000\"/></a:solidFill></a:ln>",
                  "<a:ln><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>"
                  "<a:headEnd type=\"arrow\" w=\"sm\" len=\"lg\"/></a:ln>"},
        LineRoundTripCase{"extLstGoesLast", "<a:ln><a:extLst/><a:noFill/><a:tailEnd/></a:ln>",
                  "<a:ln><a:noFill/><a:tailEnd/><a:extLst/></a:ln>"},
        LineRoundTripCase{"unknownAfterJoin",
                  "<a:ln><a:miter lim=\"800000\"/><a:odd/><a:headEnd/></a:ln>", nullptr},
        LineRoundTripCase{"foreignAfterFill",
                  "<a:ln xmlns:x=\"urn:x\"><a:noFill/><x:y/><a:prstDash val=\"dash\"/></a:ln>",
                  nullptr},
        LineRoundTripCase{"pictureAndGroupFillsAreTokens",
                  "<a:ln><a:blipFill/><a:grpFill/></a:ln>", nullptr},
        LineRoundTripCase{"foreignSolidFillIsAToken",
                  "<a:ln xmlns:x=\"urn:x\"><x:solidFill/></a:ln>", nullptr},
        LineRoundTripCase{"unprefixedStandalone", "<ln><solidFill/></ln>", "<a:ln><a:solidFill/></a:ln>"},
        LineRoundTripCase{"customDashTokens",
                  "<a:ln><a:custDash><a:t0/><a:ds d=\"+1\" sp=\"2\"/><a:t1/>"
                  "<a:ds d=\"3\" sp=\"4\"><a:k/></a:ds><a:t2/></a:custDash></a:ln>",
                  "<a:ln><a:custDash><a:t0/><a:ds d=\"1\" sp=\"2\"/><a:t1/>"
                  "<a:ds d=\"3\" sp=\"4\"><a:k/></a:ds><a:t2/></a:custDash></a:ln>"},
        LineRoundTripCase{"miterWithoutLimit", "<a:ln><a:miter/></a:ln>", nullptr},
        LineRoundTripCase{"valueWithLineBreak", "<a:ln algn=\"a&#10;b\"/>", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

struct LineErrorCase {
  const char* in;
  const char* text;
};

class LineErrors : public ::testing::TestWithParam<LineErrorCase> {};

TEST_P(LineErrors, Text) {
  auto line = read_line_properties(GetParam().in, {});
  ASSERT_FALSE(line);
  EXPECT_EQ(fmt_line_error(line.error()), GetParam().text);
}

// 20116801 is one past the width the maxWidth case accepts and gets the range message, while -1
// gets the invalid @w one. Rebinding a is refused because the writer emits a fixed a: prefix, even
// when it happens on a typed child read through another prefix. Input that stops short names the
// innermost element still open.
INSTANTIATE_TEST_SUITE_P(
    Line, LineErrors,
    ::testing::Values(
        LineErrorCase{"", "missing required element: DrawingML line properties"},
        LineErrorCase{"<a:lnL/>", "unexpected DrawingML line element: a:lnL"},
        LineErrorCase{"<a:ln w=\"20116801\"/>", "DrawingML line width is outside 0 to 20116800: 20116801"},
        LineErrorCase{"<a:ln w=\"-1\"/>", "DrawingML ln has invalid @w: -1"},
        LineErrorCase{"<a:ln w=\"\"/>", "DrawingML ln has invalid @w: "},
        LineErrorCase{"<a:ln w=\"1 2\"/>", "DrawingML ln has invalid @w: 1 2"},
        LineErrorCase{"<a:ln cap=\"RND\"/>", "DrawingML ln has invalid @cap: RND"},
        LineErrorCase{"<a:ln><a:prstDash val=\"Dot\"/></a:ln>", "DrawingML prstDash has invalid @val: Dot"},
        LineErrorCase{"<a:ln><a:custDash><a:ds d=\"0\" sp=\"1\"/></a:custDash></a:ln>",
                  "DrawingML ds has invalid @d: 0"},
        LineErrorCase{"<a:ln><a:custDash><a:ds d=\"1\"/></a:custDash></a:ln>", "DrawingML ds requires @sp"},
        LineErrorCase{"<a:ln><a:custDash><a:ds d=\"x\" sp=\"1\"/></a:custDash></a:ln>",
                  "DrawingML ds has invalid @d: x"},
        LineErrorCase{"<a:ln><a:miter lim=\"0\"/></a:ln>", "DrawingML miter has invalid @lim: 0"},
        LineErrorCase{"<a:ln><a:tailEnd type=\"ARROW\"/></a:ln>",
                  "DrawingML tailEnd has invalid @type: ARROW"},
        LineErrorCase{"<a:ln><a:gradFill flip=\"q\"/></a:ln>", "DrawingML gradFill has invalid @flip: q"},
        LineErrorCase{"<a:ln xmlns:a=\"urn:x\"/>",
                  "invalid value: unsupported typed property binding: in-scope a namespace "
                  "conflicts with the fixed DrawingML writer"},
        LineErrorCase{"<a:ln><x:noFill xmlns:x=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                  "xmlns:a=\"urn:x\"/></a:ln>",
                  "invalid value: unsupported typed property binding: in-scope a namespace "
                  "conflicts with the fixed DrawingML writer"},
        LineErrorCase{"<a:ln><a:custDash>", "missing required element: closing a:custDash"},
        LineErrorCase{"<a:ln><a:prstDash>", "missing required element: closing a:prstDash"},
        LineErrorCase{"<a:ln>", "missing required element: closing a:ln"}));

TEST(Line, BindingsFromTheParent) {
  const NamespaceBindings other = {{"a", "urn:x"}};
  auto line = read_line_properties("<a:ln/>", other);
  ASSERT_FALSE(line);
  // An untyped child may rebind a.
  auto ok = read_line_properties("<a:ln><a:ext xmlns:a=\"urn:x\"/></a:ln>", {});
  ASSERT_TRUE(ok);
  // Kept as text, the child carries its own declaration along, so nothing typed is written under
  // the wrong a.
  EXPECT_EQ(ok->tokens.size(), 1u);
}

// Models put together in code can hold what the reader does not yield: it keeps blipFill as a
// token and refuses a limit of 0. The writer therefore has to check for itself.
TEST(Line, WriterRefusals) {
  LineProperties line;
  line.fill = BlipFill{};
  std::string out;
  xml::Writer w(out);
  auto r = write_line_properties(w, line);
  ASSERT_FALSE(r);
  EXPECT_EQ(fmt_line_error(r.error()), "unexpected DrawingML line element: a:blipFill");
  line.fill = SolidFill{};
  line.join = LineJoin{LineJoinKind::kMiter, 0, {}};
  // A fresh buffer and writer, as the refused write may have left part of a line in the first.
  std::string out2;
  xml::Writer w2(out2);
  r = write_line_properties(w2, line);
  ASSERT_FALSE(r);
  EXPECT_EQ(fmt_line_error(r.error()), "DrawingML miter has invalid @lim: 0");
}

// The same content under another element name (a table cell's borders):
// start and end tags carry the name, empty or not.
TEST(Line, WrittenUnderAnotherName) {
  auto line = read_line_properties(
      "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
      "<a:tailEnd type=\"oval\"/></a:ln>",
      {});
  ASSERT_TRUE(line) << fmt_line_error(line.error());
  const struct {
    LineProperties line;
    std::string_view expected;
  } rows[] = {
      {*line,
       "<a:lnL w=\"12700\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
       "<a:tailEnd type=\"oval\"/></a:lnL>"},
      {LineProperties{}, "<a:lnL/>"},
  };
  for (const auto& row : rows) {
    std::string out;
    xml::Writer w(out);
    auto ok = write_line_properties(w, row.line, "a:lnL");
    ASSERT_TRUE(ok) << fmt_line_error(ok.error());
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(out, row.expected);
  }
}

TEST(Line, TokenPastTheLastSlotIsKept) {
  LineProperties line;
  // Slot 9 lies beyond the last typed child, and the token alone must keep the element from being
  // written as empty.
  line.tokens = {{"<a:late/>", 9}};
  EXPECT_EQ(line_write(line), "<a:ln><a:late/></a:ln>");
}

}  // namespace
}  // namespace quarn::dml

namespace quarn::dml {
namespace {

// A typed child out of schema order moves the slot counter back; the model
// still reads back equal from its own output.
TEST(Line, ModelIsStableUnderRoundTrip) {
  // noFill takes the counter back after tailEnd, so z is written right behind noFill and ahead of
  // tailEnd. x was read before a fill or line end and comes first; y was read behind tailEnd and
  // comes last, after extLst.
  const char* in = "<a:ln><a:extLst/><a:x/><a:tailEnd/><a:y/><a:noFill/><a:z/></a:ln>";
  auto line = read_line_properties(in, {});
  ASSERT_TRUE(line);
  const std::string out = line_write(*line);
  EXPECT_EQ(out, "<a:ln><a:x/><a:noFill/><a:z/><a:tailEnd/><a:extLst/><a:y/></a:ln>");
  auto again = read_line_properties(out, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *line);
}

}  // namespace
}  // namespace quarn::dml
