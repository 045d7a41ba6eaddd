// One table of the messages the text-property readers and writers give,
// each produced through the public entry point that reports it.
#include <functional>

#include <gtest/gtest.h>

#include "dml/text_bullets.hh"
#include "dml/text_font.hh"
#include "dml/text_highlight.hh"
#include "dml/text_hyperlink.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "dml/text_spacing.hh"

namespace quarn::dml {
namespace {

const std::string kTextErrorTextsA(kDrawingMlMainUri);
// p is left unbound. A p:notesStyle without a declaration is still read as far as its level
// attributes, whereas one that binds p to urn:o is refused as a foreign root.
const BindingList kPart{{"a", kTextErrorTextsA}, {"r", std::string(kOfficeRelationshipsUri)}};

// A result that holds a value becomes "<no error>", so input that is unexpectedly accepted shows
// up as a plain text mismatch in the table instead of needing its own check.
template <class T>
std::string text_error_texts_error_of(const TextResult<T>& r) {
  return r ? std::string("<no error>") : to_string(r.error());
}

// Whitespace alone counts as no element at all. Bullet sizes share one slot, so buSzTx followed by
// buSzPct is a duplicate, and the message names the second of them.
std::string read_ppr(std::string_view x) { return text_error_texts_error_of(read_paragraph_properties(x, scope_from_bindings(kPart))); }
// The underline line elements share a slot in the same way: uLn followed by uLnTx is reported as a
// duplicate uLnTx.
std::string read_rpr(std::string_view x) { return text_error_texts_error_of(read_default_run_properties(x, scope_from_bindings(kPart))); }
// This reader takes the bindings directly, without the scope object that the paragraph, run and
// hyperlink readers need.
std::string read_list(std::string_view x) { return text_error_texts_error_of(read_list_style_from_source(x, kPart)); }
std::string read_link(std::string_view x) { return text_error_texts_error_of(read_hyperlink(x, "hlinkClick", scope_from_bindings(kPart))); }
// The font, bullet and spacing readers get no bindings, so the rows can use the a prefix
// undeclared. For fonts, text content and a comment with a processing instruction are both
// refused, under the name of the font element itself.
std::string read_font(std::string_view x) { return text_error_texts_error_of(read_text_font(x, "latin")); }
// The value is checked before the content. With val="1" and stray text, buSzPts reports the value;
// with the valid val="50%", buSzPct gets past that check and reports the content.
std::string read_size(std::string_view x) { return text_error_texts_error_of(read_bullet_size_choice(x)); }
std::string read_colour(std::string_view x) { return text_error_texts_error_of(read_bullet_color(x)); }
// Errors in the value are reported against the inner element, so a spcPct without val is named in
// the message and the surrounding spcBef is not.
std::string read_spacing(std::string_view x) { return text_error_texts_error_of(read_text_spacing(x, "spcBef")); }
// An empty type is treated like a missing one: the message says that @type is required, not that
// it is invalid.
std::string read_auto(std::string_view x) { return text_error_texts_error_of(read_bullet(x, "buAutoNum")); }
// The source must start with its owner element, so a leading comment gives "missing owner". The
// name passed in appears in the message with its prefix, "closing DrawingML a:pPr", where the
// paragraph reader says "pPr".
std::string reemit(std::string_view x) { return text_error_texts_error_of(reemit_source_element(x, kPart, "a:pPr")); }
// A second colour is reported before the first one's values are judged: hslClr with hue="x"
// followed by srgbClr gives the duplicate message, not one about hue.
std::string highlight(std::string_view x) {
  return text_error_texts_error_of(read_highlight(x, highlight_declarations({}, kPart)));
}

// The fill layer's own text, carried unchanged.
std::string fill_error_text(std::string_view fill) {
  auto f = read_fill(fill);
  return f ? std::string("<fill read>") : fmt_fill_error(f.error());
}

// Only the error is kept; whatever was written to the local string is thrown away.
std::string write_ppr(const TextParagraphProperties& p) {
  std::string out;
  xml::Writer w(out);
  return text_error_texts_error_of(write_paragraph_properties(p, w, "a:pPr", kPart));
}
// Messages from this writer do not all name the element alike: the size error uses the qualified
// name passed in, a:rPr, while the spacing and baseline errors say rPr.
std::string write_rpr(const TextCharacterProperties& p) {
  std::string out;
  xml::Writer w(out);
  return text_error_texts_error_of(write_character_properties(p, w, "a:rPr", kPart));
}

TEST(TextErrorTexts, EveryMessageInOneTable) {
  TextParagraphProperties neg_margin;
  // The structs accept out-of-range values without complaint. The limits are applied when writing,
  // which is why these objects can be built here and fail only inside the write helpers.
  neg_margin.marL = -1;
  TextParagraphProperties wide_indent;
  wide_indent.indent = 51206401;
  TextCharacterProperties tiny;
  tiny.sz = 99;
  TextCharacterProperties bad_measure;
  // Spacing and baseline are held as text, so a malformed measure such as "3px" can be stored and
  // has to be refused by the writer.
  bad_measure.spc = CharacterSpacingMeasure{"3px"};
  TextCharacterProperties bad_baseline;
  bad_baseline.baseline = "100001";
  // The colour span from 0 to 14 covers the whole 14-character string, so there is no wrapper
  // around the colour. The last row uses this to reach the "not a wrapper" error.
  HighlightSource empty_wrapper{"<a:highlight/>", 0, 14, Color::srgb({1, 2, 3})};

  // Each lambda has its own type, so std::function is needed to hold them in one array. Rows that
  // capture by reference use the objects above, which stay alive because the rows run before the
  // test returns.
  struct Row {
    std::function<std::string()> run;
    std::string text;
  } rows[] = {
      // Scopes and text sources.
      {[] { return read_ppr(R"(<a:pPr xmlns:a="urn:o"/>)"); }, "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {[] { return reemit("<!--x--><a:pPr/>"); }, "DrawingML text source has invalid @root: missing owner"},
      {[] { return reemit("<a:pPr>"); }, "missing required element: closing DrawingML a:pPr"},
      {[] { return read_ppr("<a:pPr/><a:pPr/>"); }, "unexpected DrawingML text element: trailing XML content"},
      // Paragraph properties.
      {[] { return read_ppr(" "); }, "missing required element: DrawingML text properties"},
      {[] { return read_ppr("<a:pPr>"); }, "missing required element: closing DrawingML pPr"},
      {[] { return read_ppr(R"(<a:pPr lvl="9"/>)"); }, "DrawingML pPr has invalid @lvl: 9"},
      {[] { return read_ppr(R"(<a:pPr indent="x"/>)"); }, "DrawingML pPr has invalid @indent: x"},
      {[] { return read_ppr(R"(<a:pPr algn="left"/>)"); }, "DrawingML pPr has invalid @algn: left"},
      {[] { return read_ppr(R"(<a:pPr rtl="2"/>)"); }, "DrawingML pPr has invalid @rtl: 2"},
      {[] { return read_ppr("<a:pPr><a:buSzTx/><a:buSzPct val=\"50%\"/></a:pPr>"); }, "DrawingML text contains duplicate buSzPct"},
      {[&] { return write_ppr(neg_margin); }, "DrawingML a:pPr has invalid @marL: -1"},
      {[&] { return write_ppr(wide_indent); }, "DrawingML a:pPr has invalid @indent: 51206401"},
      // Spacing and bullets.
      {[] { return read_spacing("<a:spcBef><a:spcPct/></a:spcBef>"); }, "DrawingML spcPct requires @val"},
      {[] { return read_spacing("<a:spcBef><a:spcPct val=\"1.5\"/></a:spcBef>"); }, "DrawingML spcPct has invalid @val: 1.5"},
      {[] { return read_spacing("<a:spcBef><b:spcPts xmlns:b=\"urn:o\" val=\"1\"/></a:spcBef>"); }, "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {[] { return read_size(""); }, "missing required element: DrawingML bullet"},
      {[] { return read_size("<a:buSzPts val=\"1\">x</a:buSzPts>"); }, "DrawingML buSzPts has invalid @val: 1"},
      {[] { return read_size("<a:buSzPct val=\"50%\">x</a:buSzPct>"); }, "unexpected DrawingML text element: buSzPct"},
      {[] { return read_colour("<a:buClr><a:srgbClr val=\"FF0000\" xmlns:a=\"urn:o\"/></a:buClr>"); },
       "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
      {[] { return read_colour("<a:buClr><a:prstClr val=\"red\" q:lastClr=\"1\"/></a:buClr>"); }, "DrawingML prstClr has invalid @q:lastClr: 1"},
      {[] { return read_auto("<a:buAutoNum type=\"\"/>"); }, "DrawingML buAutoNum requires @type"},
      {[] { return read_auto("<a:buAutoNum type=\"arabicPlain\"><a:x/></a:buAutoNum>"); }, "unexpected DrawingML text element: a:x"},
      // Run properties.
      {[] { return read_rpr("<a:rPr i=\"on\"/>"); }, "DrawingML rPr has invalid @i: on"},
      {[] { return read_rpr("<a:rPr><a:uLn/><a:uLnTx/></a:rPr>"); }, "DrawingML text contains duplicate uLnTx"},
      {[] { return read_rpr("<a:rPr><a:solidFill><a:srgbClr val=\"XYZ\"/></a:solidFill></a:rPr>"); },
       fill_error_text("<a:solidFill><a:srgbClr val=\"XYZ\"/></a:solidFill>")},
      {[&] { return write_rpr(tiny); }, "DrawingML a:rPr has invalid @sz: 99"},
      {[&] { return write_rpr(bad_measure); }, "DrawingML rPr has invalid @spc: 3px"},
      {[&] { return write_rpr(bad_baseline); }, "DrawingML rPr has invalid @baseline: 100001"},
      // Fonts and hyperlinks.
      {[] { return read_font("<a:latin typeface=\"x\">t</a:latin>"); }, "unexpected DrawingML text element: latin"},
      {[] { return read_font("<a:latin typeface=\"x\"><!--c--><?pi?></a:latin>"); }, "unexpected DrawingML text element: latin"},
      {[] { return read_link("<a:hlinkClick endSnd=\"maybe\"/>"); }, "DrawingML hlinkClick has invalid @endSnd: maybe"},
      {[] { return read_link("<a:hlinkClick><a:extLst/><a:extLst/></a:hlinkClick>"); }, "DrawingML text contains duplicate extLst"},
      // Highlight.
      {[] { return highlight("<a:highlight><a:hslClr hue=\"x\"/><a:srgbClr val=\"FF0000\"/></a:highlight>"); },
       "DrawingML text contains duplicate highlight colour"},
      {[] { return highlight("<a:highlight/>"); }, "DrawingML highlight has invalid @colour: missing qualified colour"},
      {[&] {
         std::string out;
         // This calls the writer directly because the highlight helper above only reads. The
         // absent colour asks for clearing, and the source is refused before anything else about
         // it matters.
         return text_error_texts_error_of(write_highlight(std::nullopt, empty_wrapper, {}, out));
       },
       "DrawingML highlight has invalid @source: not a wrapper"},
      // List styles.
      {[] { return read_list("<a:lstStyle><a:lvl01pPr/></a:lstStyle>"); }, "unexpected DrawingML text element: lvl01pPr"},
      {[] { return read_list("<p:notesStyle xmlns:p=\"urn:o\"/>"); }, "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {[] { return read_list("<p:notesStyle><a:lvl1pPr lvl=\"x\"/></p:notesStyle>"); }, "DrawingML lvl1pPr has invalid @lvl: x"},
  };
  // A callable has no useful printed form, so the index identifies a failing row. It counts from
  // 0, and rows added in the middle shift the numbers after them.
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].run(), rows[i].text) << "row " << i;
}

}  // namespace
}  // namespace quarn::dml
