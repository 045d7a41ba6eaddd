/*
 * Feeds small DrawingML snippets to the spacing, bullet and font readers and checks either the
 * exact error text or the exact bytes the matching writer gives back. In the tables one string
 * serves for both outcomes: a snippet that fails to read has its error compared, and one that
 * reads is written and its output compared. A snippet accepted by mistake therefore still fails,
 * since its XML is held against an error text. Values built in code go straight to the writers,
 * which have range checks of their own.
 */
#include <gtest/gtest.h>

#include "dml/text_bullets.hh"
#include "dml/text_font.hh"
#include "dml/text_spacing.hh"

namespace quarn::dml {
namespace {

// Runs one writer call on an empty buffer and returns what it wrote. A failed write is reported as
// a test failure but the text so far is still returned, because gtest's ASSERT macros cannot be
// used in a function that returns a value.
template <class F>
std::string text_spacing_bullets_written(F&& f) {
  std::string out;
  xml::Writer w(out);
  auto r = f(w);
  EXPECT_TRUE(r) << (r ? "" : to_string(r.error()));
  return out;
}

struct Row {
  std::string_view xml;
  std::string expect;  // written back, or the error text
};

TEST(TextSpacing, ReadWriteAndBounds) {
  // The limits are tested in pairs: spcPct takes 13200000 and refuses 13200001, spcPts takes
  // 158400 and refuses 158401. Percentages come back in their own notation, while points are
  // stored as a number, so +600 returns as 600. Unknown attributes and blank content are dropped
  // without an error, but other text inside is refused. The prefix a needs no declaration here,
  // yet one that binds it to another namespace makes the root foreign.
  const Row rows[] = {
      {R"(<a:lnSpc><a:spcPct val="150%"/></a:lnSpc>)", R"(<a:lnSpc><a:spcPct val="150%"/></a:lnSpc>)"},
      {R"(<a:lnSpc><a:spcPct val="-5%"/></a:lnSpc>)", R"(<a:lnSpc><a:spcPct val="-5%"/></a:lnSpc>)"},
      {R"(<a:lnSpc><a:spcPct val="13200000"/></a:lnSpc>)", R"(<a:lnSpc><a:spcPct val="13200000"/></a:lnSpc>)"},
      {R"(<a:lnSpc><a:spcPct val="13200001"/></a:lnSpc>)", "DrawingML spcPct has invalid @val: 13200001"},
      {R"(<a:lnSpc><a:spcPts val="158400"/></a:lnSpc>)", R"(<a:lnSpc><a:spcPts val="158400"/></a:lnSpc>)"},
      {R"(<a:lnSpc><a:spcPts val="158401"/></a:lnSpc>)", "DrawingML spcPts has invalid @val: 158401"},
      {R"(<a:lnSpc><a:spcPts val="+600" foo="1"/></a:lnSpc>)", R"(<a:lnSpc><a:spcPts val="600"/></a:lnSpc>)"},
      {R"(<a:lnSpc><a:spcPts val="6"> </a:spcPts></a:lnSpc>)", R"(<a:lnSpc><a:spcPts val="6"/></a:lnSpc>)"},
      {R"(<a:lnSpc><a:spcPts val="6">x</a:spcPts></a:lnSpc>)", "unexpected DrawingML text element: spcPts"},
      {R"(<a:lnSpc/>)", "unexpected DrawingML text element: lnSpc"},
      {R"(<a:lnSpc></a:lnSpc>)", "unexpected DrawingML text element: lnSpc"},
      {R"(<a:lnSpc><a:spcPct val="1"/><a:spcPts val="1"/></a:lnSpc>)", "DrawingML text contains duplicate text spacing choice"},
      {R"(<a:lnSpc><a:x/></a:lnSpc>)", "unexpected DrawingML text element: a:x"},
      {R"(<a:lnSpc><a:spcPts/></a:lnSpc>)", "DrawingML spcPts requires @val"},
      {R"(<a:lnSpc><a:spcPts val="1"/>)", "missing required element: closing DrawingML lnSpc"},
      {R"(<a:lnSpc><a:spcPts val="1"/></a:lnSpc><a:x/>)", "unexpected DrawingML text element: trailing XML content"},
      {R"(<a:spcBef/>)", "unexpected DrawingML text element: a:spcBef"},
      {"<!-- only -->", "missing required element: lnSpc"},
      {R"(<a:lnSpc xmlns:a="urn:x"><a:spcPts val="1"/></a:lnSpc>)", "DrawingML DrawingML text has invalid @namespace: foreign root"},
  };
  for (const auto& row : rows) {
    auto s = read_text_spacing(row.xml, "lnSpc");
    if (!s) {
      EXPECT_EQ(to_string(s.error()), row.expect) << row.xml;
      continue;
    }
    EXPECT_EQ(text_spacing_bullets_written([&](xml::Writer& w) { return write_text_spacing(*s, w, "a:lnSpc"); }), row.expect);
  }
  std::string out;
  xml::Writer w(out);
  // The reader cannot have produced this value, so the check has to sit in the writer too, and it
  // reports the same wording as a bad attribute would.
  auto bad = write_text_spacing(TextSpacingPoints{-1}, w, "a:spcAft");
  ASSERT_FALSE(bad);
  EXPECT_EQ(to_string(bad.error()), "DrawingML spcPts has invalid @val: -1");
}

TEST(TextBullets, SizeBounds) {
  // The same range is tested in both notations: 25000 and 25% pass while 24999 and 24.9% fail, and
  // 400% passes while 400.5% fails. buSzPct returns its text as read, even +25000, though a plus
  // sign before a percentage is refused; buSzPts is stored as a number, so 0100 returns as 100. An
  // empty val counts as missing, not invalid. Extra attributes are kept, which is why a kept
  // xmlns:a with another namespace ends in an error.
  const Row rows[] = {
      {R"(<a:buSzPct val="25000"/>)", R"(<a:buSzPct val="25000"/>)"},
      {R"(<a:buSzPct val="400000"/>)", R"(<a:buSzPct val="400000"/>)"},
      {R"(<a:buSzPct val="25%"/>)", R"(<a:buSzPct val="25%"/>)"},
      {R"(<a:buSzPct val="400%"/>)", R"(<a:buSzPct val="400%"/>)"},
      {R"(<a:buSzPct val="33.5%" x="1"/>)", R"(<a:buSzPct val="33.5%" x="1"/>)"},
      {R"(<a:buSzPct val="+25000"/>)", R"(<a:buSzPct val="+25000"/>)"},
      {R"(<a:buSzPct val="24999"/>)", "DrawingML buSzPct has invalid @val: 24999"},
      {R"(<a:buSzPct val="400001"/>)", "DrawingML buSzPct has invalid @val: 400001"},
      {R"(<a:buSzPct val="24.9%"/>)", "DrawingML buSzPct has invalid @val: 24.9%"},
      {R"(<a:buSzPct val="400.5%"/>)", "DrawingML buSzPct has invalid @val: 400.5%"},
      {R"(<a:buSzPct val="+50%"/>)", "DrawingML buSzPct has invalid @val: +50%"},
      {R"(<a:buSzPct val=".5%"/>)", "DrawingML buSzPct has invalid @val: .5%"},
      {R"(<a:buSzPct val="5.%"/>)", "DrawingML buSzPct has invalid @val: 5.%"},
      {R"(<a:buSzPts val="100"/>)", R"(<a:buSzPts val="100"/>)"},
      {R"(<a:buSzPts val="400000"/>)", R"(<a:buSzPts val="400000"/>)"},
      {R"(<a:buSzPts val="0100"/>)", R"(<a:buSzPts val="100"/>)"},
      {R"(<a:buSzPts val="99"/>)", "DrawingML buSzPts has invalid @val: 99"},
      {R"(<a:buSzPts val="1e3"/>)", "DrawingML buSzPts has invalid @val: 1e3"},
      {R"(<a:buSzPts val=""/>)", "DrawingML buSzPts requires @val"},
      {R"(<a:buSzTx/>)", "unexpected DrawingML text element: buSzTx"},
      {R"(<a:buSzPts xmlns:a="urn:x" val="100"/>)", "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
  };
  for (const auto& row : rows) {
    auto s = read_bullet_size_choice(row.xml);
    if (!s) {
      EXPECT_EQ(to_string(s.error()), row.expect) << row.xml;
      continue;
    }
    EXPECT_EQ(text_spacing_bullets_written([&](xml::Writer& w) { return write_bullet_size(*s, w); }), row.expect);
  }
}

// Typed attributes are written first in a fixed order and unknown ones follow, so foo moves behind
// type and startAt. startAt runs from 1 to 32767 and loses leading zeros, type is matched with its
// case, and char may be empty or longer than one character but not absent. buNone drops blanks and
// comments inside it and refuses child elements.
TEST(TextBullets, KindsAndAutoNumberStart) {
  struct KindRow {
    // The element name the reader is told to expect; the last row pairs buNone with a buChar
    // element to get the mismatch error.
    std::string_view local;
    std::string_view xml;
    std::string expect;
  } rows[] = {
      {"buChar", R"(<a:buChar char="ab"/>)", R"(<a:buChar char="ab"/>)"},
      {"buChar", R"(<a:buChar x="1" char=""/>)", R"(<a:buChar char="" x="1"/>)"},
      {"buChar", R"(<a:buChar/>)", "DrawingML buChar requires @char"},
      {"buAutoNum", R"(<a:buAutoNum foo="f" startAt="3" type="arabicPeriod"/>)", R"(<a:buAutoNum type="arabicPeriod" startAt="3" foo="f"/>)"},
      {"buAutoNum", R"(<a:buAutoNum type="arabicPeriod" startAt="007"/>)", R"(<a:buAutoNum type="arabicPeriod" startAt="7"/>)"},
      {"buAutoNum", R"(<a:buAutoNum type="arabicPeriod" startAt="32767"/>)", R"(<a:buAutoNum type="arabicPeriod" startAt="32767"/>)"},
      {"buAutoNum", R"(<a:buAutoNum type="arabicPeriod" startAt="0"/>)", "DrawingML buAutoNum has invalid @startAt: 0"},
      {"buAutoNum", R"(<a:buAutoNum type="arabicPeriod" startAt="32768"/>)", "DrawingML buAutoNum has invalid @startAt: 32768"},
      {"buAutoNum", R"(<a:buAutoNum type="arabicPeriod" startAt="x"/>)", "DrawingML buAutoNum has invalid @startAt: x"},
      {"buAutoNum", R"(<a:buAutoNum type="arabicperiod"/>)", "DrawingML buAutoNum has invalid @type: arabicperiod"},
      {"buAutoNum", R"(<a:buAutoNum/>)", "DrawingML buAutoNum requires @type"},
      {"buNone", R"(<a:buNone foo="1"/>)", R"(<a:buNone foo="1"/>)"},
      {"buNone", "<a:buNone> <!-- c --> </a:buNone>", "<a:buNone/>"},
      {"buNone", "<a:buNone><a:x/></a:buNone>", "unexpected DrawingML text element: a:x"},
      {"buNone", "<a:buNone>", "missing required element: closing DrawingML buNone"},
      {"buNone", "", "missing required element: buNone"},
      {"buNone", "<a:buChar char='x'/>", "unexpected DrawingML text element: a:buChar"},
  };
  for (const auto& row : rows) {
    auto b = read_bullet(row.xml, row.local);
    if (!b) {
      EXPECT_EQ(to_string(b.error()), row.expect) << row.xml;
      continue;
    }
    EXPECT_EQ(text_spacing_bullets_written([&](xml::Writer& w) { return write_bullet(*b, w); }), row.expect);
  }
  EXPECT_EQ(autonumber_scheme_from_name("hindiAlpha1Period"), TextAutonumberScheme::kHindiAlpha1Period);
  // Pins the number behind the enumerator: adding or moving one ahead of it would shift it away
  // from 40.
  EXPECT_EQ(static_cast<int>(TextAutonumberScheme::kHindiAlpha1Period), 40);
  EXPECT_FALSE(autonumber_scheme_from_name(""));
  EXPECT_FALSE(autonumber_scheme_from_name("ArabicPeriod"));
  // Needs the enumerators to run from 0 without gaps. Two schemes sharing a name would fail here,
  // since the name can lead back to only one of them.
  for (std::size_t i = 0; i < kAutonumberSchemeCount; ++i) {
    auto s = static_cast<TextAutonumberScheme>(i);
    EXPECT_EQ(autonumber_scheme_from_name(autonumber_scheme_name(s)), s);
  }
  std::string out;
  xml::Writer w(out);
  // The field's type can hold 0, which the reader refuses as startAt, so the writer has to refuse
  // it as well.
  TextBullet zero = TextBulletAutoNumber{{}, std::uint16_t{0}, TextAutonumberScheme::kArabicPlain};
  EXPECT_EQ(to_string(write_bullet(zero, w).error()), "DrawingML buAutoNum has invalid @startAt: 0");
  // An empty slot writes nothing.
  EXPECT_EQ(text_spacing_bullets_written([](xml::Writer& ww) { return write_bullet(std::nullopt, ww); }), "");
}

TEST(TextBullets, ColourKeepsChildrenAroundTheColour) {
  // There are two layers to check: c says whether the element read at all, and *c whether it held
  // a colour the model represents.
  auto c = read_bullet_color(R"(<a:buClr x="1"><a:extLst/><a:srgbClr val="FF0000"/><b:foo/></a:buClr>)");
  ASSERT_TRUE(c);
  ASSERT_TRUE(*c);
  EXPECT_EQ(text_spacing_bullets_written([&](xml::Writer& w) { return write_bullet_color(*c, w); }),
            R"(<a:buClr x="1"><a:extLst/><a:srgbClr val="FF0000"/><b:foo/></a:buClr>)");
  // An empty buClr and one holding only other children give different errors. A second colour is
  // refused even when it is of another kind, and x:val is refused although a proper val stands
  // beside it.
  const Row errors[] = {
      {"<a:buClr/>", "unexpected DrawingML text element: buClr"},
      {"<a:buClr><a:extLst/></a:buClr>", "DrawingML buClr requires @colour choice"},
      {R"(<a:buClr><a:srgbClr val="FF0000"/><a:schemeClr val="tx1"/></a:buClr>)", "DrawingML text contains duplicate bullet colour"},
      {R"(<a:buClr><a:srgbClr/></a:buClr>)", "DrawingML srgbClr requires @val"},
      {R"(<a:buClr><a:srgbClr val="FF0000" x:val="1"/></a:buClr>)", "DrawingML srgbClr has invalid @x:val: 1"},
      {R"(<a:buClr><a:srgbClr val="FF0000"/>)", "missing required element: closing DrawingML buClr"},
  };
  for (const auto& row : errors) {
    auto r = read_bullet_color(row.xml);
    ASSERT_FALSE(r) << row.xml;
    EXPECT_EQ(to_string(r.error()), row.expect) << row.xml;
  }
  // A colour kind the model does not represent is valid: the caller keeps it.
  for (std::string_view x : {R"(<a:buClr><a:scrgbClr r="0" g="0" b="0"/></a:buClr>)",
                             R"(<a:buClr><a:hslClr hue="0" sat="0" lum="0"/></a:buClr>)"}) {
    auto r = read_bullet_color(x);
    ASSERT_TRUE(r) << x;
    EXPECT_FALSE(*r);
  }
}

TEST(TextFont, TypefaceAndKeptAttributes) {
  // typeface moves to the front and the other attributes follow in their old order. It may be
  // empty but not missing, and the root must have the local name passed to the reader, so ea is
  // refused where latin is expected.
  const Row rows[] = {
      {R"(<a:latin panose="1" typeface="A &amp; B" pitchFamily="2"/>)", R"(<a:latin typeface="A &amp; B" panose="1" pitchFamily="2"/>)"},
      {R"(<a:latin typeface=""/>)", R"(<a:latin typeface=""/>)"},
      {"<a:latin typeface='x'>  </a:latin>", R"(<a:latin typeface="x"/>)"},
      {R"(<a:latin/>)", "DrawingML latin requires @typeface"},
      {R"(<a:latin typeface="x"><a:extLst/></a:latin>)", "unexpected DrawingML text element: a:extLst"},
      {R"(<a:ea typeface="x"/>)", "unexpected DrawingML text element: a:ea"},
      {R"(<a:latin typeface="x">)", "missing required element: closing DrawingML latin"},
  };
  for (const auto& row : rows) {
    auto f = read_text_font(row.xml, "latin");
    if (!f) {
      EXPECT_EQ(to_string(f.error()), row.expect) << row.xml;
      continue;
    }
    EXPECT_EQ(text_spacing_bullets_written([&](xml::Writer& w) { return write_text_font(*f, w, "a:latin"); }), row.expect);
  }
  // The reader requires typeface, so a default font still writes the attribute, empty, instead of
  // leaving it out.
  EXPECT_EQ(text_spacing_bullets_written([](xml::Writer& w) { return write_text_font(TextFont{}, w, "a:buFont"); }),
            R"(<a:buFont typeface=""/>)");
}

}  // namespace
}  // namespace quarn::dml
