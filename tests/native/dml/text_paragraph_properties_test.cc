#include "dml/text_paragraph_properties.hh"

#include <gtest/gtest.h>

#include "dml/text_canonical.hh"

namespace quarn::dml {
namespace {

const std::string kTextParagraphPropertiesA(kDrawingMlMainUri);
const BindingList kPart{{"a", kTextParagraphPropertiesA}, {"r", std::string(kOfficeRelationshipsUri)}};

TextResult<TextParagraphProperties> text_paragraph_properties_read(std::string_view xml, const BindingList& b = kPart) {
  return read_paragraph_properties(xml, scope_from_bindings(b));
}

TextResult<std::string> text_paragraph_properties_write(const TextParagraphProperties& p, std::string_view name = "a:pPr",
                              const BindingList& scope = kPart) {
  std::string out;
  xml::Writer w(out);
  auto r = write_paragraph_properties(p, w, name, scope);
  if (!r) return std::unexpected(r.error());
  return out;
}

// Read, change the alignment (forcing a rebuild), write.
std::string rebuilt(std::string_view xml) {
  auto p = text_paragraph_properties_read(xml);
  if (!p) return to_string(p.error());
  p->algn = TextAlignment::kCenter;
  auto out = text_paragraph_properties_write(*p);
  return out ? *out : to_string(out.error());
}

TEST(TextParagraphProperties, AttributeBounds) {
  struct Row {
    std::string_view xml;
    std::string error;  // empty: reads
  } rows[] = {
      {R"(<a:pPr lvl="8"/>)", ""},
      {R"(<a:pPr lvl="9"/>)", "DrawingML pPr has invalid @lvl: 9"},
      {R"(<a:lvl2pPr lvl="-1"/>)", "DrawingML lvl2pPr has invalid @lvl: -1"},
      {R"(<a:pPr marL="0" indent="-51206400" marR="51206400"/>)", ""},
      {R"(<a:pPr marL="-1"/>)", "DrawingML pPr has invalid @marL: -1"},
      {R"(<a:pPr marR="51206401"/>)", "DrawingML pPr has invalid @marR: 51206401"},
      {R"(<a:pPr indent="51206401"/>)", "DrawingML pPr has invalid @indent: 51206401"},
      {R"(<a:pPr algn="CTR"/>)", "DrawingML pPr has invalid @algn: CTR"},
      {R"(<a:pPr rtl="yes"/>)", "DrawingML pPr has invalid @rtl: yes"},
      {R"(<a:pPr marL>)", "XML attribute error: "},
      {R"(<a:pPr xmlns:a="urn:x"/>)", "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {"<a:pPr><a:lnSpc><a:spcPct val=\"1\"/></a:lnSpc><a:lnSpc><a:spcPct val=\"1\"/></a:lnSpc></a:pPr>",
       "DrawingML text contains duplicate lnSpc"},
      {R"(<a:pPr><a:buClrTx/><a:buClr><a:srgbClr val="FF0000"/></a:buClr></a:pPr>)",
       "DrawingML text contains duplicate buClr"},
      {"<a:pPr><a:tabLst/><a:tabLst/></a:pPr>", "DrawingML text contains duplicate tabLst"},
      {"<a:pPr>", "missing required element: closing DrawingML pPr"},
      {"<!-- c -->", "missing required element: DrawingML text properties"},
      {"<a:pPr/>x", "unexpected DrawingML text element: trailing XML content"},
  };
  for (const auto& row : rows) {
    auto p = text_paragraph_properties_read(row.xml);
    if (row.error.empty()) {
      EXPECT_TRUE(p) << row.xml << (p ? "" : to_string(p.error()));
    } else {
      ASSERT_FALSE(p) << row.xml;
      EXPECT_EQ(to_string(p.error()).substr(0, row.error.size()), row.error) << row.xml;
    }
  }
  TextParagraphProperties twelve;
  twelve.lvl = 12;
  EXPECT_EQ(to_string(text_paragraph_properties_write(twelve).error()), "DrawingML a:pPr has invalid @lvl: 12");
}

TEST(TextParagraphProperties, UnchangedElementsAreByteIdentical) {
  for (std::string_view x : {
           "<a:pPr/>",
           "<a:lvl2pPr marL='5'  algn=\"ctr\" foo=\"a&amp;b\">\n  <!-- c --><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc>\n"
           "  <a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/><a:defRPr sz=\"1800\"/></a:lvl2pPr>",
       }) {
    auto p = text_paragraph_properties_read(x);
    ASSERT_TRUE(p) << x;
    EXPECT_EQ(*text_paragraph_properties_write(*p, p->element_name), x);
  }
  auto empty = text_paragraph_properties_read("<a:pPr/>");
  EXPECT_TRUE(empty->children.empty());
  EXPECT_FALSE(canonical_paragraph_properties(*empty)->empty());
  // Written unchanged under another name, only the root's name changes.
  auto lvl = text_paragraph_properties_read("<a:lvl2pPr marL='5'><a:defRPr/></a:lvl2pPr>");
  EXPECT_EQ(*text_paragraph_properties_write(*lvl, "a:lvl3pPr"), "<a:lvl3pPr marL='5'><a:defRPr/></a:lvl3pPr>");
  EXPECT_EQ(*text_paragraph_properties_write(TextParagraphProperties{}), "<a:pPr/>");
  TextParagraphProperties hollow;
  hollow.bullets.emplace();
  EXPECT_EQ(*text_paragraph_properties_write(hollow), "<a:pPr></a:pPr>");
}

TEST(TextParagraphProperties, RebuildKeepsWhatItDoesNotModel) {
  struct Row {
    std::string_view xml;
    std::string expect;
  } rows[] = {
      // Attributes stay in source order, those kept as written while their
      // value is; a new modelled one comes first.
      {R"(<a:pPr rtl="true" foo='x' lvl="1" marL="5"/>)", R"(<a:pPr algn="ctr" rtl="1" foo='x' lvl="1" marL="5"/>)"},
      {R"(<a:pPr foo='x' algn="r" marL="5" />)", R"(<a:pPr foo='x' algn="ctr" marL="5"/>)"},
      // Out-of-order children come back in schema order.
      {R"(<a:pPr><a:defRPr/><a:lnSpc><a:spcPts val="100"/></a:lnSpc></a:pPr>)",
       R"(<a:pPr algn="ctr"><a:lnSpc><a:spcPts val="100"/></a:lnSpc><a:defRPr/></a:pPr>)"},
      // Preserved children at their slots.
      {R"(<a:pPr><a:spcAft><a:spcPts val="1"/></a:spcAft><x:u xmlns:x="urn:x"/><a:buChar char="-"/><a:tabLst/><a:defRPr/><a:extLst/></a:pPr>)",
       R"(<a:pPr algn="ctr"><a:spcAft><a:spcPts val="1"/></a:spcAft><x:u xmlns:x="urn:x"/><a:buChar char="-"/><a:tabLst/><a:defRPr/><a:extLst/></a:pPr>)"},
      // A preserved child never moves before one read ahead of it.
      {R"(<a:pPr><a:extLst/><a:defRPr/><a:buChar char="-"/><a:tabLst/></a:pPr>)",
       R"(<a:pPr algn="ctr"><a:buChar char="-"/><a:defRPr/><a:extLst/><a:tabLst/></a:pPr>)"},
      // Spacing and bullets keep their attributes, comments and white space.
      {"<a:pPr><a:spcBef q=\"1\"> <!--k--> <a:spcPts  val='600' z=\"2\"/></a:spcBef><a:buSzPct val=\"50%\"  w='3'/></a:pPr>",
       "<a:pPr algn=\"ctr\"><a:spcBef q=\"1\"> <!--k--> <a:spcPts  val='600' z=\"2\"/></a:spcBef><a:buSzPct val=\"50%\"  w='3'/></a:pPr>"},
      // A child named lnSpc in another namespace is not spacing.
      {R"(<a:pPr><o:lnSpc xmlns:o="urn:o"/></a:pPr>)", R"(<a:pPr algn="ctr"><o:lnSpc xmlns:o="urn:o"/></a:pPr>)"},
      // Whitespace between children stays at its slot boundary.
      {"<a:pPr>\n <a:lnSpc><a:spcPts val=\"1\"/></a:lnSpc>\n</a:pPr>",
       "<a:pPr algn=\"ctr\">\n <a:lnSpc><a:spcPts val=\"1\"/></a:lnSpc>\n</a:pPr>"},
      // A bullet colour the model does not represent is kept in its slot.
      {R"(<a:pPr><a:buClr><a:scrgbClr r="1" g="2" b="3"/></a:buClr><a:buNone/></a:pPr>)",
       R"(<a:pPr algn="ctr"><a:buClr><a:scrgbClr r="1" g="2" b="3"/></a:buClr><a:buNone/></a:pPr>)"},
  };
  for (const auto& row : rows) EXPECT_EQ(rebuilt(row.xml), row.expect) << row.xml;
  auto p = text_paragraph_properties_read(R"(<a:pPr><a:buClr><a:hslClr hue="1" sat="2" lum="3"/></a:buClr></a:pPr>)");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->bullets);
  ASSERT_EQ(p->children.size(), 1u);
  EXPECT_EQ(p->children[0].position, 3u);
}

// defTabSz and a:tabLst stay kept as written; their typed views read them
// and leave the record, and so its bytes, as they were.
TEST(TextParagraphProperties, TabViewsReadWhatIsKept) {
  using A = TextTabAlignment;
  struct Row {
    std::string_view xml;
    std::optional<std::int32_t> default_tab;
    std::optional<std::vector<TextTabStop>> stops;
  } rows[] = {
      {R"(<a:pPr/>)", std::nullopt, std::nullopt},
      {R"(<a:pPr defTabSz="914400"><a:tabLst/></a:pPr>)", 914400, std::vector<TextTabStop>{}},
      {R"(<a:pPr defTabSz="0"/>)", std::nullopt, std::nullopt},
      {R"(<a:pPr defTabSz="-12700"/>)", std::nullopt, std::nullopt},
      {R"(<a:pPr defTabSz="1e3"/>)", std::nullopt, std::nullopt},
      {R"(<a:pPr defTabSz="4294967296"/>)", std::nullopt, std::nullopt},
      // Document order, not position order; a pos that is no whole number
      // drops its stop, an unknown alignment reads as left.
      {R"(<a:pPr algn="r"><a:buNone/><a:tabLst><a:tab pos="254000" algn="dec"/><a:tab pos="1.5"/>)"
       R"(<a:tab pos="127000" algn="ctr"/><a:tab algn="r"/><a:tab pos="-5" algn="r"/>)"
       R"(<a:tab pos="9" algn="x"/><a:tab pos="1" algn="l"/></a:tabLst></a:pPr>)",
       std::nullopt,
       std::vector<TextTabStop>{{254000, A::kDecimal}, {127000, A::kCenter}, {-5, A::kRight}, {9, A::kLeft},
                                {1, A::kLeft}}},
      // Markup inside the list that is not a stop is passed over: a comment,
      // a foreign element and what it holds; references in values are read.
      {R"(<a:pPr><a:tabLst><!-- <a:tab pos="1"/> --><x:w xmlns:x="urn:x"><a:tab pos="2"/></x:w>)"
       R"(<a:tab pos="&#51;"/></a:tabLst></a:pPr>)",
       std::nullopt, std::vector<TextTabStop>{{3, A::kLeft}}},
  };
  for (const Row& row : rows) {
    auto p = text_paragraph_properties_read(row.xml);
    ASSERT_TRUE(p) << row.xml << ": " << to_string(p.error());
    const TextParagraphProperties before = *p;
    EXPECT_EQ(paragraph_default_tab_size(*p), row.default_tab) << row.xml;
    EXPECT_EQ(paragraph_tab_stops(*p), row.stops) << row.xml;
    EXPECT_EQ(*p, before) << row.xml;
    auto written = text_paragraph_properties_write(*p);
    ASSERT_TRUE(written) << row.xml;
    EXPECT_EQ(*written, row.xml);
  }
}

TEST(TextParagraphProperties, ChangedValuesAreWrittenFresh) {
  auto p = text_paragraph_properties_read("<a:pPr><a:spcBef q=\"1\"><a:spcPts val='600'/></a:spcBef></a:pPr>");
  ASSERT_TRUE(p);
  p->spcBef = TextSpacingPercent{"50%"};
  EXPECT_EQ(*text_paragraph_properties_write(*p), R"(<a:pPr><a:spcBef><a:spcPct val="50%"/></a:spcBef></a:pPr>)");
}

TEST(TextParagraphProperties, DeclarationsFollowTheContext) {
  // Read inside a part that binds r at its root: rebuilt on its own, the
  // element declares what its preserved content uses.
  auto p = text_paragraph_properties_read(R"(<a:pPr><a:extLst><a:ext r:id="x"/></a:extLst></a:pPr>)");
  ASSERT_TRUE(p);
  p->lvl = 1;
  EXPECT_EQ(*text_paragraph_properties_write(*p, "a:pPr", {}), "<a:pPr lvl=\"1\" xmlns:r=\"" + std::string(kOfficeRelationshipsUri) +
                                         "\" xmlns:a=\"" + kTextParagraphPropertiesA + "\"><a:extLst><a:ext r:id=\"x\"/></a:extLst></a:pPr>");
  // Written back where r is in force, nothing is repeated.
  EXPECT_EQ(*text_paragraph_properties_write(*p), "<a:pPr lvl=\"1\"><a:extLst><a:ext r:id=\"x\"/></a:extLst></a:pPr>");
  // Written where a is unbound (DrawingML as the default namespace), the
  // element declares a itself; children under it need nothing more.
  TextParagraphProperties fresh;
  fresh.spcBef = TextSpacingPoints{100};
  EXPECT_EQ(*text_paragraph_properties_write(fresh, "a:pPr", {{"", kTextParagraphPropertiesA}}),
            "<a:pPr xmlns:a=\"" + kTextParagraphPropertiesA + "\"><a:spcBef><a:spcPts val=\"100\"/></a:spcBef></a:pPr>");
  // Read unprefixed under a DrawingML default: unchanged, it goes back as
  // read; changed, it is written under a: with a declaration, since a is
  // unbound there.
  auto bare = text_paragraph_properties_read("<pPr><lnSpc><spcPct val=\"1\"/></lnSpc></pPr>", {{"", kTextParagraphPropertiesA}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(*text_paragraph_properties_write(*bare, "a:pPr", {{"", kTextParagraphPropertiesA}}), "<pPr><lnSpc><spcPct val=\"1\"/></lnSpc></pPr>");
  bare->lvl = 2;
  EXPECT_EQ(*text_paragraph_properties_write(*bare, "a:pPr", {{"", kTextParagraphPropertiesA}}),
            "<a:pPr lvl=\"2\" xmlns:a=\"" + kTextParagraphPropertiesA + "\"><lnSpc><spcPct val=\"1\"/></lnSpc></a:pPr>");
}

TEST(TextParagraphProperties, ReplacingBullets) {
  auto p = text_paragraph_properties_read(R"(<a:pPr><a:buClrTx/><a:buSzTx/><a:buFontTx/><a:buBlip><a:blip/></a:buBlip><a:tabLst/><x:y xmlns:x="urn:x"/></a:pPr>)");
  ASSERT_TRUE(p);
  EXPECT_TRUE(has_preserved_picture_bullet(p->children));
  auto only_color = *p;
  TextParagraphBullets colour;
  colour.color = TextBulletColor{{}, {}, Color::srgb({1, 2, 3})};
  replace_bullet_properties(only_color, colour);
  ASSERT_EQ(only_color.children.size(), 5u);
  EXPECT_TRUE(has_preserved_picture_bullet(only_color.children));
  replace_bullet_properties(*p, std::nullopt);
  ASSERT_EQ(p->children.size(), 2u);
  EXPECT_EQ(p->children[0].xml, "<a:tabLst/>");
  EXPECT_FALSE(has_preserved_picture_bullet(p->children));
  EXPECT_TRUE(has_preserved_picture_bullet({OpaqueToken{"<q:buBlip/>", 6}}));
}

}  // namespace
}  // namespace quarn::dml

namespace quarn::dml {
namespace {

// Edits written where "a" is unbound (DrawingML as the default namespace) or
// bound to something else read back to the same values in that context.
TEST(TextParagraphProperties, EditsStayReadableWhereAIsNotDrawingML) {
  const BindingList contexts[] = {{{"", kTextParagraphPropertiesA}}, {{"", kTextParagraphPropertiesA}, {"a", "urn:other"}}, {}};
  for (const BindingList& context : contexts) {
    auto p = text_paragraph_properties_read("<pPr marL=\"5\"><!--k--><spcBef><spcPts val=\"100\"/></spcBef>"
                  "<defRPr sz=\"1200\"><latin typeface=\"X\"/></defRPr></pPr>",
                  context.empty() ? BindingList{{"", kTextParagraphPropertiesA}} : context);
    ASSERT_TRUE(p) << to_string(p.error());
    p->algn = TextAlignment::kRight;
    p->lnSpc = TextSpacingPercent{"90%"};
    p->bullets.emplace().bullet = TextBulletCharacter{"-", {}};
    p->defRPr->b = true;
    p->defRPr->ea = TextFont{"Y", {}};
    auto out = text_paragraph_properties_write(*p, "a:pPr", context);
    ASSERT_TRUE(out) << to_string(out.error());
    auto back = text_paragraph_properties_read(*out, context);
    ASSERT_TRUE(back) << *out << ": " << to_string(back.error());
    EXPECT_EQ(back->marL, 5);
    EXPECT_EQ(back->algn, TextAlignment::kRight);
    EXPECT_EQ(back->lnSpc, p->lnSpc);
    EXPECT_EQ(back->spcBef, p->spcBef);
    ASSERT_TRUE(back->bullets);
    EXPECT_EQ(back->bullets->bullet, p->bullets->bullet);
    ASSERT_TRUE(back->defRPr);
    EXPECT_EQ(back->defRPr->b, true);
    EXPECT_EQ(back->defRPr->sz, 1200);
    ASSERT_TRUE(back->defRPr->latin);
    EXPECT_EQ(back->defRPr->latin->typeface, "X");
    ASSERT_TRUE(back->defRPr->ea);
    EXPECT_EQ(back->defRPr->ea->typeface, "Y");
    EXPECT_EQ(back->children, p->children);
  }
}

// The bullet group lives on the heap; with and without one a record reads,
// copies and writes as a value, and a copy's bullets are its own.
TEST(TextParagraphProperties, BulletGroupCopiesAsAValue) {
  const std::string_view rows[] = {
      "<a:pPr marL=\"5\"/>",
      "<a:pPr><a:buNone/></a:pPr>",
      "<a:pPr><a:buClr><a:srgbClr val=\"FF0000\"/></a:buClr><a:buSzPct val=\"50000\"/>"
      "<a:buFont typeface=\"Arial\"/><a:buChar char=\"-\"/></a:pPr>",
  };
  for (std::string_view xml : rows) {
    SCOPED_TRACE(xml);
    auto p = text_paragraph_properties_read(xml);
    ASSERT_TRUE(p) << to_string(p.error());
    EXPECT_EQ(p->bullets.has_value(), xml.find("<a:bu") != std::string_view::npos);
    TextParagraphProperties copy = *p;
    EXPECT_EQ(copy, *p);
    EXPECT_EQ(*text_paragraph_properties_write(copy, "a:pPr"), *text_paragraph_properties_write(*p, "a:pPr"));
    copy.bullets.emplace().bullet = TextBulletCharacter{"*", {}};
    EXPECT_NE(copy.bullets, p->bullets);
    EXPECT_EQ(*text_paragraph_properties_write(*p, "a:pPr"), xml) << "the original is untouched";
  }
}

}  // namespace
}  // namespace quarn::dml
