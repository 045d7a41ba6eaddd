/*
 * Checks that run property elements are read into TextCharacterProperties and written back by one
 * of two roads. A record that still equals what was read goes back as its source bytes; one that
 * was changed, or whose source_xml was cleared, is written by the model rules, which still reuse
 * the parts that did not change. The helpers read in the scope of one binding list and write into
 * another, so a test can move an element to surroundings where its prefixes mean something else.
 * The round trip helper clears the source to reach the model rules and returns faults as text,
 * which lets a table hold expected output and expected errors in the same column.
 */
#include "dml/text_run_properties.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

const std::string kTextRunPropertiesA(kDrawingMlMainUri);
const BindingList kTextRunPropertiesPart{{"a", kTextRunPropertiesA}, {"r", std::string(kOfficeRelationshipsUri)}};

// The one reader serves rPr, endParaRPr and defRPr, prefixed or not. The name it met is kept in
// element_name for tests that write the element back under it.
TextResult<TextCharacterProperties> text_run_properties_read(std::string_view xml, const BindingList& b = kTextRunPropertiesPart) {
  return read_default_run_properties(xml, scope_from_bindings(b));
}

// The name defaults to a:rPr, and it also appears in the writer's error messages. A fault is
// passed on as a result and not turned into text, so a test can look at the error itself.
TextResult<std::string> text_run_properties_write(const TextCharacterProperties& p, const BindingList& scope = kTextRunPropertiesPart,
                              std::string_view name = "a:rPr") {
  std::string out;
  xml::Writer w(out);
  auto r = write_character_properties(p, w, name, scope);
  if (!r) return std::unexpected(r.error());
  return out;
}

// Read, then written by the model rules as a changed element would be.
std::string text_run_properties_round_trip(std::string_view xml) {
  auto p = text_run_properties_read(xml);
  if (!p) return to_string(p.error());
  // Without this the writer would return the bytes as read. A row such as sz="+1200", which
  // expects 1200, would then get its plus sign back.
  p->source_xml.reset();
  auto out = text_run_properties_write(*p);
  return out ? *out : to_string(out.error());
}

TEST(TextRunProperties, AttributeBoundsAndTokens) {
  // The limits are inclusive: sz takes 100 and 400000 but refuses 99 and 400001, and spc takes
  // -400000 but refuses 400001. Unknown tokens differ by attribute, as cap="All" is carried
  // through unchanged while u="Sng" is an error. Faults in a defRPr are reported under the name
  // rPr, those in an endParaRPr under its own.
  struct Row {
    std::string_view xml;
    std::string expect;
  } rows[] = {
      {"<a:rPr/>", "<a:rPr/>"},
      {R"(<a:rPr sz="+1200"/>)", R"(<a:rPr sz="1200"/>)"},
      {R"(<a:rPr sz="100"/>)", R"(<a:rPr sz="100"/>)"},
      {R"(<a:rPr sz="400000"/>)", R"(<a:rPr sz="400000"/>)"},
      {R"(<a:rPr sz="99"/>)", "DrawingML rPr has invalid @sz: 99"},
      {R"(<a:rPr sz="400001"/>)", "DrawingML rPr has invalid @sz: 400001"},
      {R"(<a:rPr sz=""/>)", "DrawingML rPr has invalid @sz: "},
      {R"(<a:endParaRPr sz="12.5"/>)", "DrawingML endParaRPr has invalid @sz: 12.5"},
      {R"(<a:rPr b="true" i="0"/>)", R"(<a:rPr b="1" i="0"/>)"},
      {R"(<a:rPr b="yes"/>)", "DrawingML rPr has invalid @b: yes"},
      {R"(<a:rPr cap="none"/>)", R"(<a:rPr cap="none"/>)"},
      {R"(<a:rPr cap="All"/>)", R"(<a:rPr cap="All"/>)"},
      {R"(<a:rPr u="dotDotDashHeavy" strike="dblStrike"/>)", R"(<a:rPr u="dotDotDashHeavy" strike="dblStrike"/>)"},
      {R"(<a:rPr u="Sng"/>)", "DrawingML rPr has invalid @u: Sng"},
      {R"(<a:rPr strike="SngStrike"/>)", "DrawingML rPr has invalid @strike: SngStrike"},
      {R"(<a:rPr spc="-400000"/>)", R"(<a:rPr spc="-400000"/>)"},
      {R"(<a:rPr spc="1.5pt"/>)", R"(<a:rPr spc="1.5pt"/>)"},
      {R"(<a:defRPr spc="400001"/>)", "DrawingML rPr has invalid @spc: 400001"},
      {R"(<a:rPr spc="3px"/>)", "DrawingML rPr has invalid @spc: 3px"},
      {R"(<a:rPr spc="pt"/>)", "DrawingML rPr has invalid @spc: pt"},
      {R"(<a:rPr spc="1.2.3pt"/>)", "DrawingML rPr has invalid @spc: 1.2.3pt"},
      {R"(<a:rPr baseline="30000"/>)", R"(<a:rPr baseline="30000"/>)"},
      {R"(<a:rPr baseline="-25.5%"/>)", R"(<a:rPr baseline="-25.5%"/>)"},
      {R"(<a:rPr baseline="100001"/>)", "DrawingML rPr has invalid @baseline: 100001"},
      {R"(<a:rPr baseline="x%"/>)", "DrawingML rPr has invalid @baseline: x%"},
      // Attributes in source order, each kept as written while its value is.
      {R"(<a:rPr lang="en-US"  b="1" sz="1200" x:y='z&amp;'/>)", R"(<a:rPr lang="en-US"  b="1" sz="1200" x:y='z&amp;'/>)"},
      {R"(<a:rPr lang="en-US" b="true" u='sng' sz="+1200" />)", R"(<a:rPr lang="en-US" b="1" u='sng' sz="1200"/>)"},
      {R"(<a:rPr xmlns:a="urn:x"/>)", "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {"<a:rPr/><a:rPr/>", "unexpected DrawingML text element: trailing XML content"},
      {"<!-- only -->", "missing required element: DrawingML text properties"},
      {"<a:rPr><a:ln/>", "missing required element: closing DrawingML rPr"},
  };
  for (const auto& row : rows) EXPECT_EQ(text_run_properties_round_trip(row.xml), row.expect) << row.xml;
}

// What the model rules would rewrite goes back as read while nothing changed.
TEST(TextRunProperties, UnchangedElementsGoBackAsRead) {
  // DrawingML as the default namespace, for the row whose elements have no prefix.
  const BindingList bare{{"", kTextRunPropertiesA}, {"r", std::string(kOfficeRelationshipsUri)}};
  struct Row {
    std::string_view xml;
    const BindingList& bindings;
  } rows[] = {
      {R"(<a:rPr lang="en-US" sz="+1200" b="true" dirty="0" />)", kTextRunPropertiesPart},
      {"<a:endParaRPr\n  lang='en-US'\tsz=\"1000\"><a:ea typeface=\"B\" charset=\"-128\"/></a:endParaRPr>",
       kTextRunPropertiesPart},
      {R"(<a:rPr lang="en-US"><a:hlinkClick action="ppaction://noaction" r:id="rId3" /></a:rPr>)", kTextRunPropertiesPart},
      {R"(<rPr lang="en-US" b="1"><solidFill><schemeClr val="tx1"/></solidFill></rPr>)", bare},
      {R"(<a:defRPr cap="all" sz="1800"/>)", kTextRunPropertiesPart},
  };
  for (const auto& row : rows) {
    auto p = text_run_properties_read(row.xml, row.bindings);
    ASSERT_TRUE(p) << row.xml << ": " << to_string(p.error());
    // Written under the name it was read with, because the rows mix rPr, endParaRPr and defRPr,
    // and the helper's default name would fit only some of them.
    EXPECT_EQ(*text_run_properties_write(*p, row.bindings, p->element_name), row.xml);
    // Changed and changed back, it is unchanged again.
    auto sz = p->sz;
    // No row has 2400 as its size, so this is a real change in each of them, including those with
    // no sz at all. Putting the old value back, even an absent one, must bring the source bytes
    // back, which works only if the writer compares values and does not remember that an edit took
    // place.
    p->sz = 2400;
    EXPECT_NE(*text_run_properties_write(*p, row.bindings, p->element_name), row.xml);
    p->sz = sz;
    EXPECT_EQ(*text_run_properties_write(*p, row.bindings, p->element_name), row.xml);
  }
}

TEST(TextRunProperties, CapsFlags) {
  auto all = text_run_properties_read(R"(<a:rPr cap="all"/>)");
  ASSERT_TRUE(all);
  // Two flags share the single cap attribute. Clearing the one that was read must remove the
  // attribute, and the source text must not bring it back.
  all->all_caps.reset();
  EXPECT_EQ(*text_run_properties_write(*all), "<a:rPr/>");  // read and cleared: no cap at all
  auto odd = text_run_properties_read(R"(<a:rPr cap="All"/>)");
  ASSERT_TRUE(odd);
  // The unknown token was carried along without setting a flag. Setting one replaces it, so "All"
  // becomes "all".
  odd->all_caps = true;
  EXPECT_EQ(*text_run_properties_write(*odd), R"(<a:rPr cap="all"/>)");
  // Both flags can be set on the record without complaint; the conflict is reported only when it
  // is written.
  odd->small_caps = true;
  EXPECT_EQ(to_string(text_run_properties_write(*odd).error()), "DrawingML a:rPr has invalid @cap: conflicting all and small");
}

TEST(TextRunProperties, ChildrenSlotsAndSnapshots) {
  // The source is cleared for these rows, so the text that still comes back byte for byte comes
  // from what is kept for each child. The fill kinds share one slot, as do the two effect kinds:
  // noFill after solidFill counts as a duplicate although the names differ. A latin element from
  // another namespace takes no slot and is kept as it is.
  struct Row {
    std::string_view xml;
    std::string expect;
  } rows[] = {
      // Unchanged fills and typefaces come back byte for byte.
      {"<a:rPr><a:solidFill><a:srgbClr  val='FF0000'/></a:solidFill><a:latin   typeface='A' panose=\"1\"/></a:rPr>",
       "<a:rPr><a:solidFill><a:srgbClr  val='FF0000'/></a:solidFill><a:latin   typeface='A' panose=\"1\"/></a:rPr>"},
      // Out of order: ln read after latin stays after latin.
      {R"(<a:rPr><a:latin typeface="A"/><a:ln/></a:rPr>)", R"(<a:rPr><a:latin typeface="A"/><a:ln/></a:rPr>)"},
      // Comment and white space between ln and the fill stay between them.
      {"<a:rPr><a:ln/>\n<!--c--><a:noFill/></a:rPr>", "<a:rPr><a:ln/>\n<!--c--><a:noFill/></a:rPr>"},
      // Character data written as a reference is kept like any other text.
      {"<a:rPr><a:ln/>&#32;<a:noFill/></a:rPr>", "<a:rPr><a:ln/>&#32;<a:noFill/></a:rPr>"},
      {R"(<a:rPr><a:grpFill/><a:extLst/></a:rPr>)", R"(<a:rPr><a:grpFill/><a:extLst/></a:rPr>)"},
      {R"(<a:rPr><o:latin xmlns:o="urn:o" typeface="A"/></a:rPr>)", R"(<a:rPr><o:latin xmlns:o="urn:o" typeface="A"/></a:rPr>)"},
      {R"(<a:rPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:noFill/></a:rPr>)", "DrawingML text contains duplicate noFill"},
      {R"(<a:rPr><a:effectLst/><a:effectDag/></a:rPr>)", "DrawingML text contains duplicate effectDag"},
      {R"(<a:rPr><a:latin typeface="A"/><a:latin typeface="B"/></a:rPr>)", "DrawingML text contains duplicate latin"},
  };
  for (const auto& row : rows) EXPECT_EQ(text_run_properties_round_trip(row.xml), row.expect) << row.xml;

  auto p = text_run_properties_read("<a:rPr><a:latin   typeface='A'/><a:ea typeface='B'/></a:rPr>");
  ASSERT_TRUE(p);
  // The typeface keeps its own snapshot beside the modelled value, and neither latin nor ea is
  // listed among the other children.
  ASSERT_TRUE(p->latin_source);
  EXPECT_FALSE(p->latin->typeface.empty());
  EXPECT_EQ(p->children.size(), 0u);
  // Only the changed typeface loses its odd spacing and single quotes. The ea beside it still goes
  // back from its snapshot.
  p->latin->typeface = "C";
  EXPECT_EQ(*text_run_properties_write(*p), R"(<a:rPr><a:latin typeface="C"/><a:ea typeface='B'/></a:rPr>)");
  // Read with no surroundings: no snapshot, written from the model.
  auto alone = text_run_properties_read("<a:rPr><a:latin   typeface='A'/></a:rPr>", {});
  ASSERT_TRUE(alone);
  EXPECT_FALSE(alone->latin_source);
}

TEST(TextRunProperties, WrittenWhereAMeansSomethingElse) {
  // A deck using DrawingML as its default namespace: unchanged, the element
  // goes back as read; changed, it gets its own xmlns:a, the unchanged child
  // keeps its unprefixed form.
  BindingList deflt{{"", kTextRunPropertiesA}};
  auto p = text_run_properties_read(R"(<rPr><latin typeface="A"/></rPr>)", deflt);
  ASSERT_TRUE(p);
  EXPECT_EQ(*text_run_properties_write(*p, deflt), R"(<rPr><latin typeface="A"/></rPr>)");
  // Any change to the record will do here; it takes the element off the source road so that the
  // namespace handling of the model rules shows.
  p->sz = 1000;
  EXPECT_EQ(*text_run_properties_write(*p, deflt), "<a:rPr sz=\"1000\" xmlns:a=\"" + kTextRunPropertiesA + "\"><latin typeface=\"A\"/></a:rPr>");
  // Written elsewhere, the default namespace its child relies on comes along.
  EXPECT_EQ(*text_run_properties_write(*p, {}), "<a:rPr sz=\"1000\" xmlns=\"" + kTextRunPropertiesA + "\" xmlns:a=\"" + kTextRunPropertiesA +
                                "\"><latin typeface=\"A\"/></a:rPr>");
  // a bound to DrawingML where it lands: nothing added.
  TextCharacterProperties fresh;
  // Built in code, so there is no source to fall back on. The declaration of a is added only where
  // the destination does not bind it already, as the two writes show.
  fresh.latin = TextFont{"X", {}};
  EXPECT_EQ(*text_run_properties_write(fresh), R"(<a:rPr><a:latin typeface="X"/></a:rPr>)");
  EXPECT_EQ(*text_run_properties_write(fresh, {}), "<a:rPr xmlns:a=\"" + kTextRunPropertiesA + "\"><a:latin typeface=\"X\"/></a:rPr>");
}

TEST(TextRunProperties, LanguageSetter) {
  auto p = text_run_properties_read(R"(<a:rPr sz="1200"/>)");
  ASSERT_TRUE(p);
  auto same = *p;
  // Removing a language that is not there must leave the record equal to what it was, or an
  // untouched element would be rewritten.
  set_run_language(same, std::nullopt);
  EXPECT_EQ(same, *p);
  // The setter takes the plain value and the escaping happens on the way out, so the quote is
  // written as &quot;. Setting the same plain value again must compare as no change.
  set_run_language(*p, std::string("de-\"DE"));
  EXPECT_EQ(*text_run_properties_write(*p), R"(<a:rPr sz="1200" lang="de-&quot;DE"/>)");
  auto before = *p;
  set_run_language(*p, std::string("de-\"DE"));
  EXPECT_EQ(*p, before);
  // An empty language is still a value and is written as lang="". Only nullopt removes the
  // attribute.
  set_run_language(*p, std::string(""));
  EXPECT_EQ(*text_run_properties_write(*p), R"(<a:rPr sz="1200" lang=""/>)");
  set_run_language(*p, std::nullopt);
  EXPECT_EQ(*text_run_properties_write(*p), R"(<a:rPr sz="1200"/>)");
}

TEST(TextRunProperties, HighlightSlot) {
  auto p = text_run_properties_read(R"(<a:rPr><a:highlight><a:srgbClr val="FFFF00"/></a:highlight></a:rPr>)");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->highlight);
  // Blue as three bytes, 0, 0 and 255, is written as 0000FF. The new colour brings its own xmlns:a
  // although the part already binds a, while the highlight element around it stays as read.
  p->highlight = Color::srgb({0, 0, 255});
  EXPECT_EQ(*text_run_properties_write(*p), "<a:rPr><a:highlight><a:srgbClr val=\"0000FF\" xmlns:a=\"" + kTextRunPropertiesA +
                            "\"/></a:highlight></a:rPr>");
  // A highlight in a colour the model does not represent reads (no modelled
  // colour), is written back whole, and a new colour replaces it in place.
  std::string hsl = R"(<a:rPr><a:highlight><a:hslClr hue="0" sat="0" lum="0"/></a:highlight></a:rPr>)";
  auto kept = text_run_properties_read(hsl);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->highlight);
  EXPECT_EQ(*text_run_properties_write(*kept), hsl);
  // The unmodelled colour is dropped as soon as a modelled one is set, so the result matches the
  // case above and never holds two colours.
  kept->highlight = Color::srgb({0, 0, 255});
  EXPECT_EQ(*text_run_properties_write(*kept), "<a:rPr><a:highlight><a:srgbClr val=\"0000FF\" xmlns:a=\"" + kTextRunPropertiesA +
                               "\"/></a:highlight></a:rPr>");
  // An a:highlight whose prefix means something else is an ordinary child.
  auto other = text_run_properties_read(R"(<x:rPr xmlns:x=")" + kTextRunPropertiesA + R"(" xmlns:a="urn:o"><a:highlight/></x:rPr>)");
  ASSERT_TRUE(other);
  // The slot is chosen by namespace and not by prefix. Here x is DrawingML and a is not, so the
  // element is kept as a plain child.
  EXPECT_FALSE(other->highlight_source);
  EXPECT_EQ(other->children.size(), 1u);
}

}  // namespace
}  // namespace quarn::dml
