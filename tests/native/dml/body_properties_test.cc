/*
 * Checks that text body properties are read into typed values, refused with exact messages, and
 * written back in a settled form. Most tests run a table of small elements through the reader and
 * then the writer, comparing the text. The autofit child gets the most attention, because its
 * source text may be kept beside the typed value and must then follow later changes to that value.
 * Values changed in code are also written, to show that the writer checks them and leaves the
 * output empty on failure.
 */
#include "dml/body_properties.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

std::string body_properties_write(const TextBodyProperties& p) {
  std::string out;
  xml::Writer w(out);
  auto ok = write_body_properties(p, w);
  EXPECT_TRUE(ok) << (ok ? "" : to_string(ok.error()));
  return out;
}

// Writes the autofit value alone, with no kept source text, which gives the plain form that the
// tests below expect when nothing extra was kept.
std::string write_autofit_text(const TextAutofit& a) {
  std::string out;
  xml::Writer w(out);
  EXPECT_TRUE(write_autofit(a, w));
  return out;
}

// If the read wrongly succeeds this returns an empty string, so the caller's comparison fails as
// well and no missing error is dereferenced.
std::string body_properties_error_of(std::string_view xml) {
  auto r = read_body_properties(xml);
  EXPECT_FALSE(r) << xml;
  return r ? std::string() : to_string(r.error());
}

TEST(BodyProperties, EmptyReadsAsEmptyValueAndWritesEmptyElement) {
  // The self-closed and the open form must give the same value, and both are written in the short
  // form.
  for (auto xml : {"<a:bodyPr/>", "<a:bodyPr></a:bodyPr>"}) {
    auto p = read_body_properties(xml);
    ASSERT_TRUE(p) << xml;
    EXPECT_EQ(*p, TextBodyProperties{});
    EXPECT_EQ(body_properties_write(*p), "<a:bodyPr/>");
  }
}

TEST(BodyProperties, Insets) {
  // A whole number is stored as a 32-bit value and loses its plus sign and leading zeros, so
  // +091440 is written as 91440. 2147483648 is one above the largest such value and is refused. A
  // number with a unit is kept as text. It needs digits on both sides of a point and a lower-case
  // unit directly after the number, so .5in, 1.in, 3MM and 12 pt all fail.
  struct Case {
    std::string_view text;
    std::optional<BodyInset> value;  // nullopt: refused
    std::string_view written;
  } cases[] = {
      {"91440", BodyInsetEmu{91440}, "91440"},
      {"+091440", BodyInsetEmu{91440}, "91440"},
      {"091440", BodyInsetEmu{91440}, "91440"},
      {"-2147483648", BodyInsetEmu{INT32_MIN}, "-2147483648"},
      {"0.25in", BodyInsetMeasure{"0.25in"}, "0.25in"},
      {"-3mm", BodyInsetMeasure{"-3mm"}, "-3mm"},
      {"12pt", BodyInsetMeasure{"12pt"}, "12pt"},
      {"2147483648", std::nullopt, ""},
      {"1.in", std::nullopt, ""},
      {".5in", std::nullopt, ""},
      {"3MM", std::nullopt, ""},
      {"12 pt", std::nullopt, ""},
      {"in", std::nullopt, ""},
      {"12p\xC3\xA9", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::string xml = "<a:bodyPr tIns=\"" + std::string(c.text) + "\"/>";
    auto p = read_body_properties(xml);
    if (!c.value) {
      ASSERT_FALSE(p) << c.text;
      EXPECT_EQ(to_string(p.error()),
                "DrawingML bodyPr has invalid @tIns: " + std::string(c.text));
      continue;
    }
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(p->top_inset, c.value) << c.text;
    EXPECT_EQ(body_properties_write(*p), "<a:bodyPr tIns=\"" + std::string(c.written) + "\"/>");
  }
  // The writer checks a measure set in code by the same rule as the reader. Its message says
  // @inset where the reader names the attribute, and the output stays empty because the check
  // comes before the first byte is written.
  TextBodyProperties bad;
  bad.left_inset = BodyInsetMeasure{"3 mm"};
  std::string out;
  xml::Writer w(out);
  auto r = write_body_properties(bad, w);
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()), "DrawingML bodyPr has invalid @inset: 3 mm");
  EXPECT_EQ(out, "");
}

TEST(BodyProperties, TokensAndFlag) {
  // Tokens are matched exactly against the raw attribute text: case and spaces count, and &#99;tr
  // is refused although it decodes to ctr. Flags accept true, false and 0 here and are written as
  // 1 or 0.
  struct Case {
    std::string_view attr;
    std::string_view value;
    bool ok;
    std::string_view written;
  } cases[] = {
      {"anchor", "ctr", true, "ctr"},       {"anchor", "center", false, ""},
      {"anchor", "Ctr", false, ""},         {"anchor", " ctr", false, ""},
      {"anchor", "&#99;tr", false, ""},     {"wrap", "square", true, "square"},
      {"wrap", "none", true, "none"},       {"vert", "wordArtVertRtl", true, "wordArtVertRtl"},
      {"vert", "eaVert", true, "eaVert"},   {"vert", "mongolianVert", true, "mongolianVert"},
      {"spcFirstLastPara", "true", true, "1"}, {"spcFirstLastPara", "false", true, "0"},
      {"spcFirstLastPara", "0", true, "0"}, {"spcFirstLastPara", "yes", false, ""},
  };
  for (const auto& c : cases) {
    std::string xml = "<a:bodyPr " + std::string(c.attr) + "=\"" + std::string(c.value) + "\"/>";
    auto p = read_body_properties(xml);
    ASSERT_EQ(p.has_value(), c.ok) << xml;
    if (!c.ok) {
      // The message repeats the raw text, so the escaped token appears in it undecoded.
      EXPECT_EQ(to_string(p.error()), "DrawingML bodyPr has invalid @" + std::string(c.attr) +
                                          ": " + std::string(c.value));
      continue;
    }
    EXPECT_EQ(body_properties_write(*p), "<a:bodyPr " + std::string(c.attr) + "=\"" + std::string(c.written) +
                             "\"/>");
  }
}

TEST(BodyProperties, UntypedAttributesFollowTypedOnes) {
  // Only the plain lIns is a typed attribute. The prefixed a:lIns is a different name and is
  // preserved with rot, the declaration, vertOverflow and numCol, which makes five. Values are
  // stored decoded, so clip&amp;x is held as clip&x and escaped again on writing. The typed lIns
  // moves to the front and the rest keep their order.
  auto p = read_body_properties(
      "<a:bodyPr rot='5400000' a:lIns=\"1\" xmlns:a=\"http://schemas.openxmlformats.org/"
      "drawingml/2006/main\" vertOverflow=\"clip&amp;x\" lIns=\"0\" numCol=\"2\"/>");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->preserved_attributes.size(), 5u);
  EXPECT_EQ(p->preserved_attributes[1].first, "a:lIns");
  EXPECT_EQ(p->preserved_attributes[3].second, "clip&x");
  EXPECT_EQ(body_properties_write(*p),
            "<a:bodyPr lIns=\"0\" rot=\"5400000\" a:lIns=\"1\" xmlns:a=\"http://"
            "schemas.openxmlformats.org/drawingml/2006/main\" vertOverflow=\"clip&amp;x\" "
            "numCol=\"2\"/>");
}

TEST(BodyProperties, ReadErrors) {
  // Some children share one place: noAutofit and spAutoFit exclude each other, and so do sp3d and
  // flatTx. The second one found is reported as the duplicate, even though its name differs from
  // the first.
  struct Case {
    std::string_view xml;
    std::string_view message;
  } cases[] = {
      {"", "missing required element: DrawingML body properties"},
      {"<a:bodyP/>", "unexpected DrawingML text element: a:bodyP"},
      {"<a:bodyPr xmlns:a=\"urn:x\"/>",
       "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
      {"<a:bodyPr><a:noAutofit/><a:spAutoFit/></a:bodyPr>",
       "DrawingML text contains duplicate spAutoFit"},
      {"<a:bodyPr><a:scene3d/><a:scene3d/></a:bodyPr>", "DrawingML text contains duplicate scene3d"},
      {"<a:bodyPr><a:sp3d/><a:flatTx/></a:bodyPr>", "DrawingML text contains duplicate flatTx"},
      {"<a:bodyPr><a:normAutofit fontScale=\"999\"/></a:bodyPr>",
       "DrawingML normAutofit has invalid @fontScale: 999"},
      {"<a:bodyPr><a:noAutofit><a:x/></a:noAutofit></a:bodyPr>",
       "unexpected DrawingML text element: a:x"},
      {"<a:bodyPr><a:noAutofit>x</a:noAutofit></a:bodyPr>",
       "unexpected DrawingML text element: noAutofit"},
      {"<a:bodyPr>", "missing required element: closing DrawingML bodyPr"},
  };
  for (const auto& c : cases) EXPECT_EQ(body_properties_error_of(c.xml), c.message) << c.xml;
  // The duplicate rule does not reach elements with a foreign prefix, which may repeat.
  EXPECT_TRUE(read_body_properties("<a:bodyPr><x:a/><x:a/></a:bodyPr>"));
  // Blank input holds no element to read, so the reader reaches the end and names EOF as the
  // unexpected element.
  auto eof = read_autofit("  ");
  ASSERT_FALSE(eof);
  EXPECT_EQ(to_string(eof.error()), "unexpected DrawingML text element: EOF");
}

TEST(BodyProperties, AutofitValueBounds) {
  // Plain numbers are limited at both ends: 1000 to 100000 for the font scale and 0 to 13200000
  // for the line spacing reduction, ends included. The percent form is judged separately: -5%
  // passes, while a plus sign or a space before the percent sign is refused.
  struct Case {
    std::string_view text;
    AutofitValueKind kind;
    bool ok;
  } cases[] = {
      {"1000", AutofitValueKind::kFontScale, true},
      {"100000", AutofitValueKind::kFontScale, true},
      {"62.5%", AutofitValueKind::kFontScale, true},
      {"-5%", AutofitValueKind::kFontScale, true},
      {"999", AutofitValueKind::kFontScale, false},
      {"100001", AutofitValueKind::kFontScale, false},
      {"+5%", AutofitValueKind::kFontScale, false},
      {"5 %", AutofitValueKind::kFontScale, false},
      {"0", AutofitValueKind::kLineSpacingReduction, true},
      {"13200000", AutofitValueKind::kLineSpacingReduction, true},
      {"20%", AutofitValueKind::kLineSpacingReduction, true},
      {"-1", AutofitValueKind::kLineSpacingReduction, false},
      {"13200001", AutofitValueKind::kLineSpacingReduction, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_autofit_value("v", c.text, c.kind).has_value(), c.ok) << c.text;
  }
}

TEST(BodyProperties, AutofitSourceKeptOnlyWhenItSaysMore) {
  // Source text is kept only if the typed value cannot express it, as with an unknown attribute or
  // a comment inside. Blank content does not count as something to keep.
  struct Case {
    std::string_view child;
    bool kept;
  } cases[] = {
      {"<a:normAutofit fontScale=\"90000\" lnSpcReduction=\"10000\"/>", false},
      {"<a:normAutofit>\n  </a:normAutofit>", false},
      {"<a:normAutofit fontScale=\"90000\" x:y=\"1\"/>", true},
      {"<a:spAutoFit><!-- keep --></a:spAutoFit>", true},
  };
  for (const auto& c : cases) {
    auto p = read_body_properties("<a:bodyPr>" + std::string(c.child) + "</a:bodyPr>");
    ASSERT_TRUE(p) << c.child;
    EXPECT_EQ(p->autofit_source.has_value(), c.kept) << c.child;
    // Kept source comes back unchanged as long as the value was not altered. Otherwise the element
    // is written from the value alone, which turns the blank-filled normAutofit into the short
    // form.
    EXPECT_EQ(body_properties_write(*p), "<a:bodyPr>" + std::string(c.kept ? c.child : "") +
                             (c.kept ? "" : write_autofit_text(*p->autofit)) + "</a:bodyPr>");
  }
}

TEST(BodyProperties, KeptAutofitRewrite) {
  // The double space and the space before the closing bracket are deliberate: they show that a
  // rewrite edits the kept text in place and leaves the spacing around its edits alone.
  const std::string kEmpty = "<a:normAutofit  fontScale=\"90000\" ext=\"k\"/>";
  const std::string kStart = "<x:normAutofit fontScale=\"90000\" ext=\"k\" >\n</x:normAutofit>";
  // Changing to a shape autofit renames the element, in the end tag too, and removes fontScale but
  // not the spaces around it: two before and one after give three in <a:spAutoFit   ext. A new
  // attribute goes in at the end of the start tag. The x prefix and the unknown ext attribute
  // survive each rewrite.
  struct Case {
    std::string source;
    TextAutofit value;
    std::string written;
  } cases[] = {
      {kEmpty, NormalAutofit{"80000", std::nullopt},
       "<a:normAutofit  fontScale=\"80000\" ext=\"k\"/>"},
      {kEmpty, ShapeAutofit{}, "<a:spAutoFit   ext=\"k\"/>"},
      {kEmpty, NormalAutofit{"90000", "20%"},
       "<a:normAutofit  fontScale=\"90000\" ext=\"k\" lnSpcReduction=\"20%\"/>"},
      {kStart, NormalAutofit{"90000", "20%"},
       "<x:normAutofit fontScale=\"90000\" ext=\"k\"  lnSpcReduction=\"20%\">\n</x:normAutofit>"},
      {kStart, ShapeAutofit{}, "<x:spAutoFit  ext=\"k\" >\n</x:spAutoFit>"},
  };
  for (const auto& c : cases) {
    auto p = read_body_properties("<a:bodyPr>" + c.source + "</a:bodyPr>");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->autofit_source);
    // Only the value changes while the kept source still says 90000, so the writer has to notice
    // the difference and bring the text up to date.
    p->autofit = c.value;
    EXPECT_EQ(body_properties_write(*p), "<a:bodyPr>" + c.written + "</a:bodyPr>");
  }
  // A removed autofit writes nothing, whatever was kept.
  auto p = read_body_properties("<a:bodyPr>" + kEmpty + "</a:bodyPr>");
  ASSERT_TRUE(p);
  // Only the value is cleared here; the kept source stays in the object, and the writer must not
  // bring it back.
  p->autofit.reset();
  EXPECT_EQ(body_properties_write(*p), "<a:bodyPr/>");
  // An invalid new value fails before anything is written.
  p->autofit = NormalAutofit{"5", std::nullopt};
  // 5 lies below the lower limit of 1000, so the value is refused although the source kept from
  // the read was valid.
  std::string out;
  xml::Writer w(out);
  auto r = write_body_properties(*p, w);
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()), "DrawingML normAutofit has invalid @fontScale: 5");
  EXPECT_EQ(out, "");
}

TEST(BodyProperties, ChildrenAroundTheAutofitElement) {
  // Children found before the autofit element stay before it unless they belong after it: extLst
  // and scene3d move behind, and an unknown child that follows scene3d moves along with it. A
  // prstTxWarp that comes after the autofit element is left there. Loose text and comments between
  // children are dropped.
  struct Case {
    std::string_view children;
    std::string_view written;
  } cases[] = {
      {"<u:k/><a:spAutoFit/>", "<u:k/><a:spAutoFit/>"},
      {"<a:extLst/><a:spAutoFit/>", "<a:spAutoFit/><a:extLst/>"},
      {"<a:scene3d/><a:spAutoFit/>", "<a:spAutoFit/><a:scene3d/>"},
      {"<a:spAutoFit/><a:prstTxWarp prst=\"x\"/>", "<a:spAutoFit/><a:prstTxWarp prst=\"x\"/>"},
      {"<a:prstTxWarp/><u:k/><a:spAutoFit/>", "<a:prstTxWarp/><u:k/><a:spAutoFit/>"},
      {"<a:scene3d/><u:k/><a:spAutoFit/>", "<a:spAutoFit/><a:scene3d/><u:k/>"},
      {"x<!--c--><a:spAutoFit/>", "<a:spAutoFit/>"},
  };
  for (const auto& c : cases) {
    auto p = read_body_properties("<a:bodyPr>" + std::string(c.children) + "</a:bodyPr>");
    ASSERT_TRUE(p) << c.children;
    EXPECT_EQ(body_properties_write(*p), "<a:bodyPr>" + std::string(c.written) + "</a:bodyPr>") << c.children;
  }
}

TEST(BodyProperties, Equality) {
  // Equality compares what is stored, not what it amounts to. An inset of 0 and one of 0mm differ
  // because one is a number and the other a text.
  TextBodyProperties a;
  TextBodyProperties b;
  EXPECT_TRUE(body_properties_eq(a, b));
  a.left_inset = BodyInsetEmu{0};
  b.left_inset = BodyInsetMeasure{"0mm"};
  EXPECT_FALSE(body_properties_eq(a, b));
  b.left_inset = BodyInsetEmu{0};
  EXPECT_TRUE(body_properties_eq(a, b));
  a.autofit = NormalAutofit{"90000", std::nullopt};
  // Autofit values are compared as text too, so two spellings are never taken to be equal.
  b.autofit = NormalAutofit{"90000.0%", std::nullopt};
  EXPECT_FALSE(body_properties_eq(a, b));
  b.autofit = a.autofit;
  // The typed values agree again at this point, so the kept source text alone makes the two
  // unequal.
  b.autofit_source = "<a:normAutofit fontScale=\"90000\" x=\"1\"/>";
  EXPECT_FALSE(body_properties_eq(a, b));
}

}  // namespace
}  // namespace quarn::dml
