/*
 * Checks how a text highlight is read from XML and written back after its colour is kept, replaced
 * or cleared. Reading gives the colour, the span it occupies in the element and a flag for colours
 * the model cannot hold; the tests pack these with the original text into a HighlightSource. The
 * writer then compares the wanted colour with that source and copies the text, splices in a new
 * colour, writes nothing, or refuses. Refusals cover content that would otherwise be lost without
 * notice.
 */
#include "dml/text_highlight.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

const std::string kTextHighlightA(kDrawingMlMainUri);
// Binds only a. The same declarations serve reading and writing in these tests unless a case
// passes its own.
const DeclarationList kTextHighlightPart = highlight_declarations({}, {{"a", kTextHighlightA}});

// Stands in for what a caller keeps after reading. The offsets index into the stored element text,
// so the text and the span must come from the same read.
HighlightSource source_of(std::string_view element, const DeclarationList& d = kTextHighlightPart) {
  auto r = read_highlight(element, d);
  EXPECT_TRUE(r) << element << (r ? "" : to_string(r.error()));
  return HighlightSource{std::string(element), r->color_start, r->color_end, r->color,
                         r->color_unmodelled};
}

Color red() { return Color::srgb({255, 0, 0}); }
Color blue() { return Color::srgb({0, 0, 255}); }

// An absent colour together with a present source asks for clearing, and both absent gives an
// empty string. An error is passed on instead of any partial output.
TextResult<std::string> text_highlight_write(std::optional<Color> n, const std::optional<HighlightSource>& s) {
  std::string out;
  auto r = write_highlight(n, s, kTextHighlightPart, out);
  if (!r) return std::unexpected(r.error());
  return out;
}

TEST(TextHighlight, UnchangedIsCopiedAndNewDeclaresA) {
  std::string x = "<a:highlight x:y=\"1\" xmlns:x=\"urn:x\">\n  <!-- keep --><a:srgbClr val='FF0000'/><a:extLst/>\n</a:highlight>";
  auto s = source_of(x);
  // The colour equals the one read, so even the single quotes, line breaks, comment and unknown
  // attribute come back byte for byte.
  EXPECT_EQ(*text_highlight_write(red(), s), x);
  EXPECT_EQ(*text_highlight_write(std::nullopt, std::nullopt), "");
  EXPECT_EQ(*text_highlight_write(red(), std::nullopt),
            "<a:highlight xmlns:a=\"" + kTextHighlightA + "\"><a:srgbClr val=\"FF0000\"/></a:highlight>");
  // A value-less transform's val does not make a colour different.
  auto with_inv = source_of("<a:highlight><a:srgbClr val=\"FF0000\"><a:inv/></a:srgbClr></a:highlight>");
  Color n = with_inv.color;
  // Transform 0 is the a:inv child, which takes no val. Giving it 7 leaves the colour equal to the
  // one read, so the writer still chooses the copy.
  n.transforms[0].value = 7;
  EXPECT_EQ(*text_highlight_write(n, with_inv), with_inv.source);
}

TEST(TextHighlight, ReplacingSplicesTheColour) {
  auto s = source_of("<a:highlight foo=\"1\"> <!--c--><a:srgbClr val=\"FF0000\" xmlns:q=\"urn:q\"/><a:extLst/></a:highlight>");
  // Only the colour element is rewritten. The wrapper with foo, the space, the comment and
  // a:extLst are copied around it, and the old colour's xmlns:q moves to the new element next to
  // an added xmlns:a.
  EXPECT_EQ(*text_highlight_write(blue(), s), "<a:highlight foo=\"1\"> <!--c--><a:srgbClr val=\"0000FF\" xmlns:a=\"" + kTextHighlightA +
                                   "\" xmlns:q=\"urn:q\"/><a:extLst/></a:highlight>");
}

TEST(TextHighlight, UnmodelledColourIsKeptAndReplaceable) {
  std::string x = "<a:highlight f=\"1\"><!--c--><a:hslClr hue=\"1\" sat=\"2\" lum=\"3\"><a:alpha val=\"5\" q=\"1\"/></a:hslClr></a:highlight>";
  auto s = source_of(x);
  ASSERT_TRUE(s.color_unmodelled);
  // For a colour the model cannot hold, an absent value means "unchanged" and not "clear", since
  // the caller never had a colour to hand back. Without the color_unmodelled flag the two could
  // not be told apart.
  EXPECT_EQ(*text_highlight_write(std::nullopt, s), x);
  // The whole a:hslClr goes, with its a:alpha child. The extra q attribute on that child does not
  // block the replacement, though a similar attribute under a modelled colour does.
  EXPECT_EQ(*text_highlight_write(blue(), s), "<a:highlight f=\"1\"><!--c--><a:srgbClr val=\"0000FF\" xmlns:a=\"" + kTextHighlightA +
                                   "\"/></a:highlight>");
}

TEST(TextHighlight, ClearingDropsOnlyABareWrapper) {
  // Whitespace and namespace declarations do not stop a wrapper from being bare: the second case
  // has both and still clears to an empty string.
  for (std::string_view bare : {"<a:highlight><a:srgbClr val=\"FF0000\"/></a:highlight>",
                                "<a:highlight xmlns:z=\"urn:z\">\n <a:srgbClr val=\"FF0000\"/>\n</a:highlight>"}) {
    EXPECT_EQ(*text_highlight_write(std::nullopt, source_of(bare)), "") << bare;
  }
}

// Clearing is refused for extra attributes, elements, comments or text in the wrapper, as the
// whole element would go. Extra content inside the colour element blocks both actions. Whitespace
// shows the difference: around the colour it is harmless, but around a:alpha within the colour it
// counts as opaque children.
TEST(TextHighlight, EveryRefusalOfTheMatrix) {
  struct Row {
    std::string element;
    bool clear;  // else replace with blue
    std::string error;
  } rows[] = {
      {"<a:highlight><a:srgbClr val=\"FF0000\"><a:alpha val=\"1\" x=\"2\"/></a:srgbClr></a:highlight>", true,
       "DrawingML highlight has invalid @transform: opaque transform attributes cannot be replaced or cleared"},
      {"<a:highlight><a:srgbClr val=\"FF0000\"><a:alpha val=\"1\" x=\"2\"/></a:srgbClr></a:highlight>", false,
       "DrawingML highlight has invalid @transform: opaque transform attributes cannot be replaced or cleared"},
      {"<a:highlight><a:srgbClr val=\"FF0000\">\n<a:alpha val=\"1\"/>\n</a:srgbClr></a:highlight>", true,
       "DrawingML highlight has invalid @colour: opaque colour children cannot be cleared"},
      {"<a:highlight><a:srgbClr val=\"FF0000\">\n<a:alpha val=\"1\"/>\n</a:srgbClr></a:highlight>", false,
       "DrawingML highlight has invalid @colour: opaque colour children cannot be replaced"},
      {"<a:highlight><a:srgbClr val=\"FF0000\" x=\"1\"/></a:highlight>", true,
       "DrawingML highlight has invalid @colour: opaque colour attributes cannot be cleared"},
      {"<a:highlight><a:srgbClr val=\"FF0000\" x=\"1\"/></a:highlight>", false,
       "DrawingML highlight has invalid @colour: opaque colour attributes cannot be replaced"},
      {"<b:srgbClr xmlns:b=\"" + kTextHighlightA + "\" xmlns:a=\"urn:o\" val=\"FF0000\"/>", false, ""},
      {"<a:highlight f=\"1\"><a:srgbClr val=\"FF0000\"/></a:highlight>", true,
       "DrawingML highlight has invalid @source: opaque wrapper attributes cannot be cleared"},
      {"<a:highlight><a:srgbClr val=\"FF0000\"/><a:extLst/></a:highlight>", true,
       "DrawingML highlight has invalid @source: opaque wrapper children cannot be cleared"},
      {"<a:highlight><!--c--><a:srgbClr val=\"FF0000\"/></a:highlight>", true,
       "DrawingML highlight has invalid @source: opaque wrapper children cannot be cleared"},
      {"<a:highlight>x<a:srgbClr val=\"FF0000\"/></a:highlight>", true,
       "DrawingML highlight has invalid @source: opaque wrapper children cannot be cleared"},
  };
  for (const auto& row : rows) {
    if (row.error.empty()) continue;
    auto s = source_of(row.element);
    auto r = text_highlight_write(row.clear ? std::nullopt : std::optional<Color>(blue()), s);
    ASSERT_FALSE(r) << row.element;
    EXPECT_EQ(to_string(r.error()), row.error) << row.element;
  }
  // A colour element that rebinds a: blocks replacing but not clearing.
  auto rebound = source_of("<a:highlight><b:srgbClr xmlns:b=\"" + kTextHighlightA +
                           "\" xmlns:a=\"urn:o\" val=\"FF0000\"/></a:highlight>");
  // A replacement is written as a:srgbClr with its own xmlns:a, as the splice test shows, and that
  // would collide with the old element's xmlns:a="urn:o". Clearing writes no element, so it has no
  // such conflict.
  auto r = text_highlight_write(blue(), rebound);
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()),
            "DrawingML highlight has invalid @colour: rebound canonical namespace cannot be replaced");
  EXPECT_EQ(*text_highlight_write(std::nullopt, rebound), "");
  // An empty-element wrapper cannot be cleared.
  HighlightSource not_wrapper{"<a:highlight/>", 0, 14, red()};
  auto nw = text_highlight_write(std::nullopt, not_wrapper);
  ASSERT_FALSE(nw);
}

// A colour counts only as a direct child of the wrapper and in the DrawingML namespace, so one
// nested in a:extLst and one bound to urn:o both give "missing qualified colour".
TEST(TextHighlight, ReadErrorsAndRecognition) {
  struct Row {
    std::string element;
    std::string error;
  } rows[] = {
      {"<a:highlight><a:srgbClr val=\"FF0000\"/><a:schemeClr val=\"tx1\"/></a:highlight>",
       "DrawingML text contains duplicate highlight colour"},
      {"<a:highlight><a:extLst><a:srgbClr val=\"FF0000\"/></a:extLst></a:highlight>",
       "DrawingML highlight has invalid @colour: missing qualified colour"},
      {"<a:highlight><o:srgbClr xmlns:o=\"urn:o\" val=\"FF0000\"/></a:highlight>",
       "DrawingML highlight has invalid @colour: missing qualified colour"},
      {"<a:highlight><a:srgbClr val=\"FF0000\"/>", "missing required element: closing DrawingML highlight"},
  };
  for (const auto& row : rows) {
    auto r = read_highlight(row.element, kTextHighlightPart);
    ASSERT_FALSE(r) << row.element;
    EXPECT_EQ(to_string(r.error()), row.error) << row.element;
  }
  // Valid colours the model does not represent read, flagged, with their span.
  for (std::string_view x : {"<a:highlight><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:highlight>",
                             "<a:highlight><a:hslClr hue=\"0\" sat=\"0\" lum=\"0\"/></a:highlight>"}) {
    auto r = read_highlight(x, kTextHighlightPart);
    ASSERT_TRUE(r) << x;
    EXPECT_TRUE(r->color_unmodelled);
    EXPECT_EQ(r->color_start, 13u);
    // The end offset is exclusive. The scrgbClr case is 58 characters long, so its colour runs
    // from 13 up to 44, which is 31 characters.
    EXPECT_EQ(r->color_end, x.size() - 14);  // before "</a:highlight>"
  }
  // Recognition goes by the namespace that the prefix resolves to, not by its spelling. The same
  // text is rejected once a is bound to urn:o, and so is a highlight element whose own prefix maps
  // there.
  EXPECT_TRUE(*is_drawingml_highlight(kTextHighlightPart, "<a:highlight/>"));
  EXPECT_FALSE(*is_drawingml_highlight(highlight_declarations({}, {{"a", "urn:o"}}), "<a:highlight/>"));
  EXPECT_FALSE(*is_drawingml_highlight(kTextHighlightPart, "<o:highlight xmlns:o=\"urn:o\"/>"));
  // With a: bound elsewhere in scope, an a: colour child does not count.
  auto foreign = read_highlight("<x:highlight xmlns:x=\"" + kTextHighlightA + "\"><a:srgbClr val=\"FF0000\"/></x:highlight>",
                                highlight_declarations({}, {{"a", "urn:o"}}));
  ASSERT_FALSE(foreign);
}

}  // namespace
}  // namespace quarn::dml
