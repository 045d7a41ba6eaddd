// Resolved text styles, the inheritance chain of paragraphs and runs, and
// text bodies in drawable form.
#include <gtest/gtest.h>

#include "dml/text_reader.hh"
#include "scene/paragraph_style.hh"
#include "scene/relationship_index.hh"
#include "scene/text_body.hh"
#include "scene/text_style.hh"
#include "scene_fixture.hh"

namespace quarn::scene {
namespace {

using testing::Deck;
using testing::PartContent;

// A placeholder shape with its own list style and body.
std::string placeholder(int id, const std::string& ph, const std::string& list_style,
                        const std::string& paragraphs, const std::string& xfrm = "",
                        const std::string& body_pr = "<a:bodyPr/>", const std::string& style = "") {
  // The pieces follow the schema's child order: the style sits between p:spPr and p:txBody, and
  // the body properties come before the list style and the paragraphs. An empty `ph` leaves p:nvPr
  // empty, which makes the shape a plain text box and not a placeholder. The a: and p: prefixes
  // are not declared here, so the string can be read only inside a tree that declares them.
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name="P"/><p:cNvSpPr/><p:nvPr>)" + ph +
         "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm + "</p:spPr>" + style + "<p:txBody>" + body_pr + "<a:lstStyle>" +
         list_style + "</a:lstStyle>" + paragraphs + "</p:txBody></p:sp>";
}

// Each source sets sz to a value of its own and marL where it has a say.
std::string lvl1(int sz) { return R"(<a:lvl1pPr><a:defRPr sz=")" + std::to_string(sz) + R"("/></a:lvl1pPr>)"; }

// The index counts shapes in tree order from 0 and is unrelated to the id given to placeholder().
// at() throws when there is no such shape, and the reference points into the deck's shapes, so the
// deck must outlive it.
const pml::ShapeElement& slide_shape(const Deck& deck, std::size_t i = 0) {
  return deck.context->page_shapes().at(i);
}

// sp() and the text body are dereferenced unchecked, so the shape must be a p:sp with a p:txBody,
// as placeholder() builds it. A paragraph index past the end throws.
const dml::TextParagraph& paragraph_of(const pml::ShapeElement& e, std::size_t i = 0) {
  return (*e.sp()->text_body)->paragraphs.at(i);
}

// Null means that the run has no a:rPr, which resolve_paragraph_style takes as an absent layer.
// The first element must be a text run: std::get throws on a break or a field, and at(0) throws on
// a paragraph with no runs.
const dml::TextCharacterProperties* first_run_properties(const dml::TextParagraph& p) {
  const auto& run = std::get<dml::TextRun>(p.run_elements.at(0));
  return run.properties ? &*run.properties : nullptr;
}

// Paragraph properties read from `xml`, the rest of an a:pPr start tag.
dml::TextParagraphProperties style_test_paragraph_properties(const std::string& xml, dml::TextElementScope& scope) {
  // The namespace attribute ends right before `xml`, so the argument has to go on inside the start
  // tag: either a space and attributes, as in marL="5", or a closing angle bracket followed by
  // child elements and the end tag.
  auto p = dml::read_paragraph_properties(
      "<a:pPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"" + xml, scope);
  // A fatal assertion needs a function that returns void, so a failed read is recorded here and
  // empty properties go back to the caller, whose own expectations then still run.
  EXPECT_TRUE(p) << xml;
  return p ? *p : dml::TextParagraphProperties{};
}

// The three styles give level 1 different sizes (4400, 2800, 1800), so a resolved size tells which
// style it came from. Only the body style sets level 2, to 2400, and none sets a margin, so a
// margin seen in a test must come from elsewhere.
PartContent master_with_styles(const std::string& tree) {
  PartContent m;
  m.tree = tree;
  m.tail = std::string(testing::kMasterColourMap) + "<p:txStyles><p:titleStyle>" + lvl1(4400) +
           "</p:titleStyle><p:bodyStyle>" + lvl1(2800) + R"(<a:lvl2pPr><a:defRPr sz="2400"/></a:lvl2pPr>)" +
           "</p:bodyStyle><p:otherStyle>" + lvl1(1800) + "</p:otherStyle></p:txStyles>";
  return m;
}

// A size of its own marks each source, so the one number that comes out names the winner. The
// table runs from the nearest source outwards: 3000, 2600, 2400, 2200.
TEST(ParagraphStyle, PrecedenceOfTheEightSources) {
  // Master and layout body placeholders (idx 1) with list styles; a slide
  // placeholder that matches them; each case removes the layers above one.
  const std::string master_tree = placeholder(2, R"(<p:ph type="body" idx="1"/>)", lvl1(2000), "<a:p/>");
  // The slide's placeholder carries idx="1" and no type, while this one also says type="body"; the
  // 2200 case shows that they match all the same.
  const std::string layout_tree = placeholder(3, R"(<p:ph type="body" idx="1"/>)", lvl1(2200), "<a:p/>");
  struct Case {
    const char* name;
    // An empty string leaves the element out. An a:rPr without sz is different: the run's
    // properties are then present but set no size, so the search has to pass through them to the
    // next source.
    std::string list_style, ppr, rpr;
    int expected;
  };
  const Case cases[] = {
      {"run properties win", lvl1(2400), R"(<a:pPr><a:defRPr sz="2600"/></a:pPr>)", R"(<a:rPr sz="3000"/>)", 3000},
      {"then the paragraph's a:defRPr", lvl1(2400), R"(<a:pPr><a:defRPr sz="2600"/></a:pPr>)", "<a:rPr/>", 2600},
      {"then the shape list style", lvl1(2400), "", "<a:rPr/>", 2400},
      {"then the layout placeholder", "", "", "<a:rPr/>", 2200},
  };
  for (const Case& c : cases) {
    const std::string para = "<a:p>" + c.ppr + "<a:r>" + c.rpr + "<a:t>x</a:t></a:r></a:p>";
    // Every case gets a new deck, so no chain cached in an earlier case can supply the size.
    auto deck = Deck::make(master_with_styles(master_tree), {layout_tree, "", "", ""},
                           {placeholder(4, R"(<p:ph idx="1"/>)", c.list_style, para), "", "", ""});
    ASSERT_TRUE(deck);
    const auto& shape = slide_shape(*deck);
    const auto& p = paragraph_of(shape);
    // A paragraph without a:pPr is passed as null, not as an empty properties object, just like a
    // run without a:rPr.
    auto block = resolve_paragraph_style(*deck->context, shape, p.properties ? &*p.properties : nullptr,
                                         first_run_properties(p), kOwnerSlide);
    EXPECT_EQ(block.run_defaults.sz, c.expected) << c.name;
  }
  // Without the layout's placeholder no placeholder list style applies, even
  // though the master has one: the master body style gives the size.
  auto deck = Deck::make(master_with_styles(master_tree), {},
                         {placeholder(4, R"(<p:ph idx="1"/>)", "", "<a:p><a:r><a:t>x</a:t></a:r></a:p>"), "", "", ""});
  ASSERT_TRUE(deck);
  // With null for both paragraph and run, what remains is the shape and the sources behind it.
  // 2800 in place of 2000 shows that the master's placeholder is reached by way of the layout's
  // placeholder and not directly from the slide.
  auto block = resolve_paragraph_style(*deck->context, slide_shape(*deck), nullptr, nullptr, kOwnerSlide);
  EXPECT_EQ(block.run_defaults.sz, 2800);
}

TEST(ParagraphStyle, MasterStyleByPlaceholderType) {
  struct Case {
    const char* ph;
    int expected;
  };
  // title and ctrTitle take the title style; a missing type, subTitle and obj take the body style;
  // the rest fall to the other style. The two vertical types belong to that rest although their
  // names suggest title and body, so a match on part of the name would break these rows. The last
  // row is a shape without p:ph.
  const Case cases[] = {
      {R"(<p:ph type="title"/>)", 4400},    {R"(<p:ph type="ctrTitle"/>)", 4400},
      {R"(<p:ph/>)", 2800},                 {R"(<p:ph type="subTitle"/>)", 2800},
      {R"(<p:ph type="obj"/>)", 2800},      {R"(<p:ph type="vertTitle"/>)", 1800},
      {R"(<p:ph type="vertBody"/>)", 1800}, {R"(<p:ph type="dt"/>)", 1800},
      {"", 1800},
  };
  for (const Case& c : cases) {
    // The layout is left empty and the slide shape has no list style, so the size can come from no
    // placeholder. No level of deck->defaults is set here either, which is why the plain text box
    // gets the 1800 of the other style; the next test sets one and the text box follows it.
    auto deck = Deck::make(master_with_styles(""), {}, {placeholder(4, c.ph, "", "<a:p/>"), "", "", ""});
    ASSERT_TRUE(deck);
    auto block = resolve_paragraph_style(*deck->context, slide_shape(*deck), nullptr, nullptr, kOwnerSlide);
    EXPECT_EQ(block.run_defaults.sz, c.expected) << c.ph;
  }
}

TEST(ParagraphStyle, TheRootStyleOfEachKindOfShape) {
  // The default text style gives 24 pt, centred; the master's other style
  // 18 pt, left. A slide's own text box takes the first, and so does a second
  // one (its cached chain); the master's and layout's own text boxes, a
  // slide's footer-like placeholders, and the page of a context that is no
  // slide keep the other style over the default one. A title or body takes
  // the master's title or body style (empty here) and not the default one.
  const std::string box = placeholder(4, "", "", "<a:p/>");
  // Case::shape refers to the order in which the slide tree is put together below: box 0, date 1,
  // title 2, body 3.
  const std::string date = placeholder(5, R"(<p:ph type="dt"/>)", "", "<a:p/>");
  const std::string title = placeholder(6, R"(<p:ph type="title"/>)", "", "<a:p/>");
  const std::string body = placeholder(7, R"(<p:ph idx="1"/>)", "", "<a:p/>");
  struct Case {
    const char* name;
    // The index applies to the tree that `owner` selects. The master and layout trees hold just
    // the text box, so rows for those owners must use 0.
    std::size_t shape;
    std::uint8_t owner;
    bool slide_page;
    // nullopt in these two fields expects the property to stay unset in the resolved block, which
    // is not the same as a zero size or left alignment.
    std::optional<int> sz;
    std::optional<dml::TextAlignment> algn;
  };
  // The order of the rows matters, because they share one context and its cache. The repeated
  // first row must give the same answer from the cached chain, and the later rows with slide_page
  // false must not pick up a chain cached for a slide: the same text box gives 2400 centred with
  // the flag and 1800 left without it.
  const Case cases[] = {
      {"slide text box", 0, kOwnerSlide, true, 2400, dml::TextAlignment::kCenter},
      {"slide text box again", 0, kOwnerSlide, true, 2400, dml::TextAlignment::kCenter},
      {"layout text box", 0, kOwnerLayout, true, 1800, dml::TextAlignment::kLeft},
      {"master text box", 0, kOwnerMaster, true, 1800, dml::TextAlignment::kLeft},
      {"slide date placeholder", 1, kOwnerSlide, true, 1800, dml::TextAlignment::kLeft},
      {"text box of a page that is no slide", 0, kOwnerSlide, false, 1800, dml::TextAlignment::kLeft},
      {"slide title placeholder", 2, kOwnerSlide, true, std::nullopt, std::nullopt},
      {"slide body placeholder", 3, kOwnerSlide, true, std::nullopt, std::nullopt},
      {"title placeholder of a page that is no slide", 2, kOwnerSlide, false, std::nullopt, std::nullopt},
  };
  PartContent master = master_with_styles(box);
  // This replaces the tail made by master_with_styles(), whose sizes would hide the point. With
  // empty title and body styles, any size on a title or body placeholder would have leaked in from
  // the default or the other style.
  master.tail = std::string(testing::kMasterColourMap) + "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle>" +
                R"(<a:lvl1pPr algn="l"><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle></p:txStyles>)";
  auto deck = Deck::make(master, {box, "", "", ""}, {box + date + title + body, "", "", ""});
  ASSERT_TRUE(deck);
  dml::TextElementScope scope;
  // The reader takes an a:lvl1pPr as readily as an a:pPr, since both carry the same properties.
  auto level = dml::read_paragraph_properties(
      R"(<a:lvl1pPr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" algn="ctr">)"
      R"(<a:defRPr sz="2400"/></a:lvl1pPr>)",
      scope);
  ASSERT_TRUE(level);
  // Index 0 is the first level. It has to be filled before the first resolve_paragraph_style call
  // below, because a chain cached earlier would lack the 24 pt and the centring.
  deck->defaults.levels[0] = std::move(*level);
  for (const Case& c : cases) {
    // The context outlives the case, so the flag is set anew in each round, also when it is true.
    deck->context->slide_page = c.slide_page;
    const auto& tree = c.owner == kOwnerMaster   ? deck->context->master_shapes()
                       : c.owner == kOwnerLayout ? deck->context->layout_shapes()
                                                 : deck->context->page_shapes();
    auto block = resolve_paragraph_style(*deck->context, tree.at(c.shape), nullptr, nullptr, c.owner);
    EXPECT_EQ(block.run_defaults.sz, c.sz) << c.name;
    EXPECT_EQ(block.paragraph.algn, c.algn) << c.name;
  }
}

// Three paragraphs at different levels, two shapes with one cached chain, and a font reference on
// the first shape only: together they show what is shared between shapes and what is laid over the
// shared part for one shape.
TEST(ParagraphStyle, LevelsCacheAndFontReferenceColour) {
  const std::string levels = R"(<a:defPPr marL="0"/><a:lvl2pPr marL="457200"/><a:lvl9pPr marL="9"/>)";
  // lvl counts from 0 while the element names count from 1: lvl="1" uses a:lvl2pPr and lvl="8"
  // uses a:lvl9pPr. The last paragraph has no a:pPr and falls to level 0.
  const std::string para = R"(<a:p><a:pPr lvl="1"/><a:r><a:t>x</a:t></a:r></a:p><a:p><a:pPr lvl="8"/></a:p><a:p/>)";
  const std::string font_ref = R"(<p:style><a:lnRef idx="0"/><a:fillRef idx="0"/><a:effectRef idx="0"/>)"
                               R"(<a:fontRef idx="minor"><a:schemeClr val="tx2"/></a:fontRef></p:style>)";
  auto deck = Deck::make(master_with_styles(""), {},
                         {placeholder(4, R"(<p:ph/>)", levels, para, "", "<a:bodyPr/>", font_ref) +
                              placeholder(5, R"(<p:ph/>)", "", para),
                          "", "", ""});
  ASSERT_TRUE(deck);
  const auto& shape = slide_shape(*deck);
  struct Case {
    std::size_t paragraph;
    std::int32_t marL;
    int sz;
  };
  // Paragraph 0 takes its margin from a:lvl2pPr and its size from the master's second body level.
  // Paragraph 1 takes margin 9 from a:lvl9pPr. Paragraph 2 is at level 0, which has no entry of
  // its own in the list style, so the margin 0 comes from a:defPPr and 2800 from the master's
  // first level.
  const Case cases[] = {{0, 457200, 2400}, {1, 9, 2800}, {2, 0, 2800}};
  for (const Case& c : cases) {
    const auto& p = paragraph_of(shape, c.paragraph);
    auto block = resolve_paragraph_style(*deck->context, shape, p.properties ? &*p.properties : nullptr, nullptr,
                                         kOwnerSlide);
    EXPECT_EQ(block.paragraph.marL, c.marL) << c.paragraph;
    // lvl 8 uses block 8, which no master level sets: a:defPPr only.
    EXPECT_EQ(block.run_defaults.sz.value_or(0), c.paragraph == 1 ? 0 : c.sz) << c.paragraph;
    // The check is fatal because the next line dereferences the fill.
    ASSERT_TRUE(block.run_defaults.fill) << "the font reference colour fills every level";
    EXPECT_EQ(std::get<dml::SolidFill>(*block.run_defaults.fill).color->val, "tx2");
  }
  // Both shapes share one cache entry; the second shape has no font colour.
  EXPECT_EQ(deck->context->style_cache.size(), 1u);
  // The second shape has neither list style nor font reference. Its empty fill shows that the
  // first shape's tx2 was put on a copy; had it been written into the shared entry, it would show
  // up here.
  auto other = resolve_paragraph_style(*deck->context, slide_shape(*deck, 1), nullptr, nullptr, kOwnerSlide);
  EXPECT_FALSE(other.run_defaults.fill);
  EXPECT_EQ(deck->context->style_cache.size(), 1u);
  // A run fill of the run itself still wins over the font reference colour.
  dml::TextCharacterProperties red;
  red.fill = dml::Fill{dml::SolidFill{dml::Color::srgb({255, 0, 0}), {}}};
  // The run layer is handed in directly, without any XML. The shape is the one with the tx2 font
  // reference, so an sRGB colour in the result can only be this red.
  auto run = resolve_paragraph_style(*deck->context, shape, nullptr, &red, kOwnerSlide);
  EXPECT_EQ(std::get<dml::SolidFill>(*run.run_defaults.fill).color->kind, dml::ColorKind::kSrgb);
}

TEST(ParagraphStyle, FontReferenceNamesTheThemeFaces) {
  // The other style sets Arial; the shape style's font reference puts the
  // theme's face over it, and the shape's own list style still wins. The
  // fixture theme leaves the east Asian and complex-script faces empty, so
  // those stay as inherited.
  struct Case {
    const char* idx;
    std::string list_style;
    const char* latin;
  };
  // The block keeps the theme token, such as +mn-lt, and not the face it stands for. The index
  // "none" names no theme font, so the Arial of the master's other style remains. In the last row
  // the shape's list style lies above the reference and gives "Own".
  const Case cases[] = {
      {"minor", "", "+mn-lt"},
      {"major", "", "+mj-lt"},
      {"none", "", "Arial"},
      {"major", R"(<a:lvl1pPr><a:defRPr><a:latin typeface="Own"/></a:defRPr></a:lvl1pPr>)", "Own"},
  };
  for (const Case& c : cases) {
    PartContent master = master_with_styles("");
    master.tail = std::string(testing::kMasterColourMap) +
                  "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle><a:lvl1pPr><a:defRPr>"
                  R"(<a:latin typeface="Arial"/><a:ea typeface="East"/></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles>)";
    const std::string style = std::string(R"(<p:style><a:lnRef idx="0"/><a:fillRef idx="0"/><a:effectRef idx="0"/>)") +
                              R"(<a:fontRef idx=")" + c.idx + R"("/></p:style>)";
    // The dt type leads to the other style, the one that sets Arial and East above; a title or
    // body placeholder would start from an empty style here.
    auto deck = Deck::make(master, {}, {placeholder(4, R"(<p:ph type="dt"/>)", c.list_style, "<a:p/>", "",
                                                    "<a:bodyPr/>", style),
                                        "", "", ""});
    ASSERT_TRUE(deck);
    auto block = resolve_paragraph_style(*deck->context, slide_shape(*deck), nullptr, nullptr, kOwnerSlide);
    ASSERT_TRUE(block.run_defaults.latin) << c.idx;
    EXPECT_EQ(block.run_defaults.latin->typeface, c.latin) << c.idx;
    ASSERT_TRUE(block.run_defaults.ea) << c.idx;
    EXPECT_EQ(block.run_defaults.ea->typeface, "East") << c.idx;
  }
}

// Layers are merged by calling apply_paragraph_properties repeatedly on one block, farthest source
// first: what a later call sets wins, and what it leaves out stays. The checks depend on the calls
// before them, so the order of the steps on `block` and `lang` must be kept.
TEST(TextStyle, MergeRules) {
  dml::TextElementScope scope;
  auto ppr = [&](const std::string& xml) { return style_test_paragraph_properties(xml, scope); };
  ResolvedTextStyle style = empty_text_style();
  // Bullets: a character after an inherited autonumber keeps colour, size, face.
  ResolvedParagraphStyle block;
  apply_paragraph_properties(block, ppr(R"(><a:buClr><a:srgbClr val="FF0000"/></a:buClr><a:buSzPct val="50000"/>)"
                                        R"(<a:buFont typeface="Wingdings"/><a:buAutoNum type="arabicPeriod"/></a:pPr>)"), kOwnerSlide);
  apply_paragraph_properties(block, ppr(R"(><a:buChar char="-"/></a:pPr>)"), kOwnerSlide);
  ASSERT_TRUE(block.paragraph.bullets);
  EXPECT_TRUE(std::holds_alternative<dml::TextBulletCharacter>(*block.paragraph.bullets->bullet));
  EXPECT_TRUE(block.paragraph.bullets->color);
  EXPECT_TRUE(block.paragraph.bullets->size);
  EXPECT_EQ(block.paragraph.bullets->typeface->typeface, "Wingdings");
  // A picture bullet is a layer's bullet choice: it replaces an inherited
  // character and remembers whose relationships hold its picture; a later
  // modelled choice replaces it in turn.
  apply_paragraph_properties(block, ppr(R"(><a:buFontTx/><a:buBlip><a:blip r:embed="rId7"/></a:buBlip></a:pPr>)"),
                             kOwnerLayout);
  ASSERT_TRUE(block.picture_bullet);
  // A relationship id has a meaning only within one part, so the owner is stored with it. Without
  // the owner, rId7 of the layout could be looked up among the slide's relationships.
  EXPECT_EQ(*block.picture_bullet, (PictureBulletSource{"rId7", kOwnerLayout}));
  // Just the bullet choice is emptied; the surrounding bullet properties stay. The a:buFontTx in
  // the same layer does not remove the inherited Wingdings face either.
  EXPECT_FALSE(block.paragraph.bullets->bullet);
  EXPECT_EQ(block.paragraph.bullets->typeface->typeface, "Wingdings");
  // This layer belongs to the slide but changes no more than margin and bullet size, so the
  // picture must keep kOwnerLayout and not take over the owner of the latest layer.
  apply_paragraph_properties(block, ppr(R"( marL="5"><a:buSzPct val="80000"/></a:pPr>)"), kOwnerSlide);
  EXPECT_EQ(*block.picture_bullet, (PictureBulletSource{"rId7", kOwnerLayout}));
  // a:buNone is a choice like any other: it ends the inherited picture instead of counting as
  // unset.
  apply_paragraph_properties(block, ppr(R"(><a:buNone/></a:pPr>)"), kOwnerSlide);
  EXPECT_FALSE(block.picture_bullet);
  ResolvedParagraphStyle unnamed;
  // A blip without r:embed still makes a picture bullet, with an empty id. It is not dropped, so
  // the block still says that this layer chose a picture.
  apply_paragraph_properties(unnamed, ppr(R"(><a:buBlip><a:blip/></a:buBlip></a:pPr>)"),
                             kOwnerMaster);
  EXPECT_EQ(unnamed.picture_bullet, (PictureBulletSource{"", kOwnerMaster}));
  // Caps: none after all clears; small after all leaves small only.
  struct CapCase {
    const char* first;
    const char* second;
    bool all, small;
  };
  // Caps are held in two flags, and a layer that names cap sets the pair as a whole. If "small"
  // after "all" merely switched on its own flag, both would be true. Unset and false count as
  // equal here.
  for (const CapCase& c : {CapCase{"all", "none", false, false}, CapCase{"all", "small", false, true},
                           CapCase{"small", "all", true, false}}) {
    ResolvedParagraphStyle b;
    apply_paragraph_properties(b, ppr(std::string("><a:defRPr cap=\"") + c.first + "\"/></a:pPr>"), kOwnerSlide);
    apply_paragraph_properties(b, ppr(std::string("><a:defRPr cap=\"") + c.second + "\"/></a:pPr>"), kOwnerSlide);
    EXPECT_EQ(b.run_defaults.all_caps.value_or(false), c.all) << c.first << c.second;
    EXPECT_EQ(b.run_defaults.small_caps.value_or(false), c.small) << c.first << c.second;
  }
  // Language from lang only; xml:lang and hyperlinks change nothing; the
  // paragraph's own a:defRPr slot stays empty; twice equals once.
  ResolvedParagraphStyle lang;
  auto props = ppr(R"(><a:defRPr xml:lang="de-DE"><a:hlinkClick r:id="rId1" xmlns:r="urn:r"/></a:defRPr></a:pPr>)");
  apply_paragraph_properties(lang, props, kOwnerSlide);
  EXPECT_FALSE(lang.language);
  // Comparing with a whole default block proves that the hyperlink and xml:lang left no trace in
  // any compared field, not just in the language.
  EXPECT_EQ(lang, ResolvedParagraphStyle{});
  auto with_lang = ppr(R"( marL="5"><a:defRPr lang="fr-FR" sz="1200"/></a:pPr>)");
  apply_paragraph_properties(lang, with_lang, kOwnerSlide);
  // `lang` was still equal to an empty block before the call above, so this copy is the result of
  // exactly one application.
  ResolvedParagraphStyle once = lang;
  apply_paragraph_properties(lang, with_lang, kOwnerSlide);
  EXPECT_EQ(lang, once);
  EXPECT_EQ(lang.language, "fr-FR");
  // What a:defRPr holds is merged into run_defaults and language; the nested slot is not filled as
  // well.
  EXPECT_FALSE(lang.paragraph.defRPr);
  // An empty list style changes nothing; a:defPPr alone reaches all levels.
  apply_list_style(style, dml::TextListStyle{}, kOwnerSlide);
  EXPECT_EQ(style, empty_text_style());
  dml::TextListStyle list;
  // The default properties go under the level's own ones: level 1 ends with margin 100, and the
  // other levels keep the 0 from here.
  list.default_properties = ppr(R"( marL="0"/>)");
  list.levels[1] = ppr(R"( marL="100"/>)");
  apply_list_style(style, list, kOwnerSlide);
  for (std::size_t n = 0; n < kTextStyleLevels; ++n)
    EXPECT_EQ(style.levels[n].paragraph.marL, n == 1 ? 100 : 0) << n;
  // Valid levels run from 0 to 8, and 9 gives an empty block. Clamping to the last level would
  // fail here, since that level has marL 0 set by the list above.
  EXPECT_EQ(copy_level_style(style, 9), ResolvedParagraphStyle{});
}

TEST(TextStyle, TabSizesAndStopsComeFromTheNearestSource) {
  dml::TextElementScope scope;
  auto ppr = [&](const std::string& xml) { return style_test_paragraph_properties(xml, scope); };
  ResolvedParagraphStyle block;
  apply_paragraph_properties(block, ppr(R"( defTabSz="914400"><a:tabLst><a:tab pos="1270000" algn="r"/>)"
                                        R"(<a:tab pos="127000"/></a:tabLst></a:pPr>)"), kOwnerSlide);
  EXPECT_EQ(block.default_tab, 914400);
  ASSERT_TRUE(block.tabs);
  // Stops are kept in position order, whatever order the list gives.
  EXPECT_EQ(*block.tabs, (std::vector<ParagraphTab>{{10, 0}, {100, 2}}));
  // A source that sets neither keeps both; an unparsable size keeps the
  // inherited one; a nearer list replaces the whole inherited list.
  apply_paragraph_properties(block, ppr(R"( marL="5"/>)"), kOwnerSlide);
  apply_paragraph_properties(block, ppr(R"( defTabSz="wide"/>)"), kOwnerSlide);
  EXPECT_EQ(block.default_tab, 914400);
  // The new list holds one usable stop, 254000 / 12700 = 20, centred. The stop with pos="x" is
  // left out, and it does not spoil the rest of the list. Neither of the two inherited stops
  // survives.
  apply_paragraph_properties(block, ppr(R"( defTabSz="457200"><a:tabLst><a:tab pos="254000" algn="ctr"/>)"
                                        R"(<a:tab pos="x" algn="dec"/></a:tabLst></a:pPr>)"), kOwnerSlide);
  EXPECT_EQ(block.default_tab, 457200);
  EXPECT_EQ(*block.tabs, (std::vector<ParagraphTab>{{20, 1}}));
}

TEST(TextStyle, ThemeTypefaceTokens) {
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  testing::ThemeParts empty_minor;
  empty_minor.minor_latin = "";
  auto bare = Deck::slide_only("", empty_minor);
  ASSERT_TRUE(bare);
  struct Case {
    // The cases borrow plain pointers; `deck` and `bare` own the decks and live to the end of the
    // test.
    const Deck* deck;
    const char* text;
    const char* expected;
  };
  // A token must match exactly: upper case or a trailing space makes it an ordinary face name,
  // which is returned unchanged, as Arial is. A known token whose theme face is empty gives an
  // empty string and not the token itself.
  const Case cases[] = {
      {deck.get(), "+mn-lt", "Carlito"}, {deck.get(), "+mj-lt", "Major Latin"}, {bare.get(), "+mn-lt", ""},
      {deck.get(), "+MN-LT", "+MN-LT"},  {deck.get(), "+mn-lt ", "+mn-lt "},    {deck.get(), "Arial", "Arial"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_theme_typeface(c.deck->theme, c.text), c.expected) << c.text;
}

TEST(TextBody, UniversalMeasures) {
  struct Case {
    const char* text;
    std::optional<double> points;
    const char* error;
  };
  // Results are in points: 72 to the inch, 12 to the pica, so 12pc is 144, and pi counts the same
  // as pc. The failing rows show the split into number and unit: "in" leaves an empty number,
  // "1.2.3in" a malformed one, and "5" an empty unit, so that its message ends in a blank.
  const Case cases[] = {
      {"0.5in", 36, ""},
      {"1cm", 72 / 2.54, ""},
      {"10mm", 720 / 25.4, ""},
      {"12pc", 144, ""},
      {"2pi", 24, ""},
      {"7pt", 7, ""},
      {"3px", std::nullopt, "cannot resolve universal measure to a concrete value: unsupported unit px"},
      {"in", std::nullopt, "cannot resolve universal measure to a concrete value: cannot parse float from empty string"},
      {"1.2.3in", std::nullopt, "cannot resolve universal measure to a concrete value: invalid float literal"},
      {"5", std::nullopt, "cannot resolve universal measure to a concrete value: unsupported unit "},
  };
  for (const Case& c : cases) {
    auto v = parse_universal_measure(c.text);
    if (c.points) {
      ASSERT_TRUE(v) << c.text;
      // 72 / 2.54 has no exact binary form, hence the tolerance.
      EXPECT_NEAR(*v, *c.points, 1e-9) << c.text;
    } else {
      ASSERT_FALSE(v) << c.text;
      EXPECT_EQ(describe_style_error(v.error()), c.error) << c.text;
    }
  }
}

TEST(TextBody, BodyPropertiesInheritAndFinish) {
  // The left inset is written as a universal measure, 0.5in, which must come out as 36 points; a
  // row below gives its insets as plain EMU numbers.
  const std::string layout_ph = placeholder(3, R"(<p:ph type="body" idx="1"/>)", "", "<a:p/>", "",
                                            R"(<a:bodyPr anchor="ctr" lIns="0.5in"/>)");
  struct Case {
    const char* name;
    std::string slide_body_pr;
    std::string ph;
    // The expected text lists the left, top, right and bottom insets in points, then the anchor
    // (a), the autofit tag (t) with any scale and line reduction, the vertical text code (v) and
    // the wrap code (w).
    std::string expected;
  };
  // Attributes inherit one by one: in the third row the slide's own anchor gives a2, while the
  // inset 36 still comes from the layout. Rows with an empty p:ph have no link to the layout and
  // keep the defaults 7.2 and 3.6. Percentages are divided by 100000, so 62500 is 0.625 and 20000
  // is 0.2, and tIns 12700 is 1 point.
  const Case cases[] = {
      {"defaults", "<a:bodyPr/>", "", "7.2 3.6 7.2 3.6 a0 t2 v0 w1"},
      {"layout anchor and inset", "<a:bodyPr/>", R"(<p:ph idx="1"/>)", "36 3.6 7.2 3.6 a1 t2 v0 w1"},
      {"own anchor wins", R"(<a:bodyPr anchor="b" wrap="none" vert="eaVert"/>)", R"(<p:ph idx="1"/>)",
       "36 3.6 7.2 3.6 a2 t2 v3 w0"},
      {"stored scale", R"(<a:bodyPr><a:normAutofit fontScale="62500" lnSpcReduction="20000"/></a:bodyPr>)", "",
       "7.2 3.6 7.2 3.6 a0 t1 0.625 0.2 v0 w1"},
      // Nothing shrinks what was stored unshrunk: the scale's default is 100%.
      {"no stored scale", R"(<a:bodyPr vert="wordArtVert"><a:normAutofit/></a:bodyPr>)", "",
       "7.2 3.6 7.2 3.6 a0 t1 1 v5 w1"},
      {"shape autofit", R"(<a:bodyPr lIns="0" tIns="12700"><a:spAutoFit/></a:bodyPr>)", "", "0 1 7.2 3.6 a0 t3 v0 w1"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::make({}, {layout_ph, "", "", ""},
                           {placeholder(4, c.ph, "", "", "", c.slide_body_pr), "", "", ""});
    ASSERT_TRUE(deck) << c.name;
    const auto& shape = slide_shape(*deck);
    std::vector<std::string> diagnostics;
    auto body = resolve_shape_text_body(*deck->context, shape, **shape.sp()->text_body, 3, nullptr, diagnostics);
    ASSERT_TRUE(body) << c.name;
    const TextFrameInput& f = body->frame;
    // Stream output drops trailing zeros, giving 7.2 and 36; std::to_string would give 7.200000
    // and match none of the expected strings.
    auto num = [](double v) {
      std::ostringstream s;
      s << v;
      return s.str();
    };
    std::string got = num(f.inset_left) + " " + num(f.inset_top) + " " + num(f.inset_right) + " " +
                      num(f.inset_bottom) + " a" + std::to_string(f.vertical_anchor) + " t" +
                      std::to_string(static_cast<int>(f.autofit.tag));
    // The scale is printed just for the stored-scale tag, so rows with t2 or t3 have no number
    // there. The line reduction is optional even with that tag, as the row without a stored scale
    // shows.
    if (f.autofit.tag == AutofitPolicy::Tag::StoredScale) got += " " + num(f.autofit.font_scale);
    if (f.autofit.line_reduction) got += " " + num(*f.autofit.line_reduction);
    got += " v" + std::to_string(f.vertical_text) + " w" + std::to_string(f.wrap);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_TRUE(f.paragraphs.empty());
    EXPECT_TRUE(body->paragraph_directions.empty());
  }
}

TEST(TextBody, ParagraphsRunsFieldsAndHyperlinks) {
  // The first paragraph has four inline elements that must keep their order: a run, a break, a
  // date field without text and an untyped field. The second paragraph has another alignment and a
  // hyperlink whose relationship is never registered.
  const std::string paragraphs =
      R"(<a:p><a:pPr algn="justLow" lvl="3" rtl="1" marL="127000" indent="-63500">)"
      R"(<a:lnSpc><a:spcPct val="150000"/></a:lnSpc><a:spcBef><a:spcPts val="600"/></a:spcBef>)"
      R"(<a:spcAft><a:spcPct val="150%"/></a:spcAft><a:buAutoNum type="romanUcPeriod" startAt="3"/></a:pPr>)"
      R"(<a:r><a:rPr sz="1800" b="1" u="sng" strike="noStrike" spc="150" baseline="30000" lang="en-GB">)"
      R"(<a:solidFill><a:prstClr val="red"/></a:solidFill><a:latin typeface="+mn-lt"/>)"
      R"(<a:hlinkClick r:id="rId7"/></a:rPr><a:t>Hi</a:t></a:r><a:br/>)"
      R"(<a:fld id="{00000000-0000-0000-0000-000000000001}" type="datetime4"><a:rPr/></a:fld>)"
      R"(<a:fld id="{00000000-0000-0000-0000-000000000002}"><a:rPr><a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=nextslide"/></a:rPr><a:t>7</a:t></a:fld>)"
      R"(</a:p><a:p><a:pPr algn="thaiDist"/><a:r><a:rPr><a:hlinkClick r:id="rId9"/></a:rPr><a:t>x</a:t></a:r></a:p>)";
  auto deck = Deck::make({}, {}, {placeholder(4, R"(<p:ph type="sldNum"/>)", "", paragraphs), "", "", ""});
  ASSERT_TRUE(deck);
  // The tables are indexed by owner minus one. rId7 gets a target and rId9 is left out on purpose,
  // to bring about the missing-relationship message.
  deck->relationships.hyperlinks[kOwnerSlide - 1].emplace("rId7", "https://example.com/");
  const auto& shape = slide_shape(*deck);
  std::vector<std::string> diagnostics;
  auto body = resolve_shape_text_body(*deck->context, shape, **shape.sp()->text_body, kOwnerSlide,
                                      &deck->relationships, diagnostics);
  ASSERT_TRUE(body) << describe_style_error(body.error());
  ASSERT_EQ(body->frame.paragraphs.size(), 2u);
  // There is one entry per paragraph: 2 for rtl="1" and 0 where the attribute is absent.
  EXPECT_EQ(body->paragraph_directions, (std::vector<std::uint8_t>{2, 0}));
  const RichParagraph& p = body->frame.paragraphs[0];
  EXPECT_EQ(p.alignment, 3);
  EXPECT_EQ(body->frame.paragraphs[1].alignment, 4);
  EXPECT_EQ(p.level, 3);
  // Margin and indent are EMU divided by 12700: 127000 gives 10 and -63500 gives -5, so a hanging
  // indent keeps its sign.
  EXPECT_EQ(p.margin_left, 10);
  EXPECT_EQ(p.indent, -5);
  // Percentages count thousandths, so 150000 is the factor 1.5, while point spacing counts
  // hundredths, so 600 is 6 points.
  EXPECT_EQ(p.line_spacing, (SpacingValue{SpacingValue::Kind::Percent, 1.5}));
  EXPECT_EQ(p.space_before, (SpacingValue{SpacingValue::Kind::Points, 6}));
  EXPECT_EQ(p.space_after, SpacingValue{}) << "a percent text counts as unset";
  ASSERT_TRUE(p.bullet);
  EXPECT_EQ(p.bullet->scheme, "romanUcPeriod");
  EXPECT_EQ(p.bullet->start_at, 3u);
  ASSERT_EQ(p.runs.size(), 4u);
  const auto& run = std::get<TextRunItem>(p.runs[0]);
  EXPECT_EQ(run.text, "Hi");
  EXPECT_EQ(run.style.size, 18);
  EXPECT_TRUE(run.style.bold);
  EXPECT_TRUE(run.style.underline);
  EXPECT_FALSE(run.style.strike);
  EXPECT_EQ(run.style.character_spacing, 1.5);
  EXPECT_EQ(run.style.baseline, 0.3);
  EXPECT_EQ(run.style.language, "en-GB");
  // Here, in the drawable form, the theme token has been replaced by the face itself, unlike in
  // the paragraph style, which still holds +mn-lt.
  EXPECT_EQ(run.style.latin, "Carlito");
  EXPECT_EQ(run.style.hyperlink, "https://example.com/");
  EXPECT_EQ(run.style.fill, (dml::Paint{dml::SolidPaint{dml::Rgba{1, 0, 0, 1}}})) << "a preset colour resolves";
  EXPECT_TRUE(std::holds_alternative<LineBreakItem>(p.runs[1]));
  const auto& date = std::get<FieldRunItem>(p.runs[2]);
  EXPECT_EQ(date.field_type, "datetime4");
  EXPECT_EQ(date.text, "");
  EXPECT_EQ(std::get<FieldRunItem>(p.runs[3]).field_type, "slidenum") << "untyped field in a slide number placeholder";
  // Messages come in document order and do not make the body fail. The date field is reported
  // because it has no cached text. The link with an empty r:id is reported by its action and not
  // as a missing relationship.
  EXPECT_EQ(diagnostics, (std::vector<std::string>{
                             "uncached automatic date field has no computed date for static rendering",
                             "unsupported slide hyperlink action `ppaction://hlinkshowjump?jump=nextslide`",
                             "missing slide hyperlink relationship `rId9`",
                         }));
}

}  // namespace
}  // namespace quarn::scene
