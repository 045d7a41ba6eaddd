/*
 * Checks how click hyperlinks on shapes and text runs are read, resolved to a slide and edited,
 * using five-slide decks built in memory. The deck builders write hand-made XML into the first
 * slide, append relationships to it and open the package. Tests then call the read and set
 * functions on the resulting presentation and compare the slide's XML with its relationships,
 * since an edit has to keep the two in step. The relationship ids written in the XML must match
 * the order in which the extra relationships are passed. Edits change the presentation in place,
 * so within a test later steps depend on earlier ones.
 */
#include "core/click_hyperlink.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/connectors.hh"
#include "core/open.hh"
#include "core/run_hyperlink.hh"
#include "core/shape_click_action.hh"
#include "core/shape_path.hh"
#include "pml/shape_id.hh"
#include "opc/package.hh"
#include "deck_fixture.hh"

namespace quarn::core {
namespace {

// The two types tell a jump to a slide part inside the package from a link to an address. Both may
// carry the same target text, so the type decides which one a relationship is.
constexpr std::string_view kClickHyperlinkSlideType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr std::string_view kLinkType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// The a, r and p prefixes are declared on the root, so shape snippets can use them freely, while
// any other prefix must be declared in the snippet. Id 1 is taken by the shape tree itself.
std::string click_hyperlink_slide_with(std::string_view shapes) {
  return std::string(
             "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
             "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
             "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>") +
         std::string(shapes) + "</p:spTree></p:cSld></p:sld>";
}

// The id is passed as text so that cases can write forms such as "04" or "4x" that a number could
// not express.
std::string click_hyperlink_sp(std::string_view id, std::string_view cnvpr_content, std::string_view paragraphs = "<a:p/>") {
  std::string head = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::string(id) + "\" name=\"S\"";
  // Empty content gives a self-closing cNvPr, anything else a start and end tag. This choice is
  // what the properties_empty expectations test.
  head += cnvpr_content.empty() ? "/>" : ">" + std::string(cnvpr_content) + "</p:cNvPr>";
  return head + "<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" +
         std::string(paragraphs) + "</p:txBody></p:sp>";
}

// The views are copied into strings when the deck is built. Leaving external false stores no
// target mode at all, not the word "Internal".
struct ExtraRelationship {
  std::string_view type;
  std::string_view target;
  bool external = false;
};

// Five slides; the first holds `shapes`, with rId2 onwards from `extra`.
Presentation click_deck(std::string_view shapes, const std::vector<ExtraRelationship>& extra = {}) {
  // The package is moved into the opened presentation at the end, so the slide XML and
  // relationships have to be in place before that.
  opc::OpcPackage package = testing::deck_package(5);
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", click_hyperlink_slide_with(shapes));
  opc::RelationshipSet& rels = *opc::part_relationships_mut(package, "/ppt/slides/slide1.xml");
  // Numbering starts at 2 because the fixture's slide already has one relationship: extra[0]
  // becomes rId2, extra[1] becomes rId3. Snippets refer to these ids literally.
  for (size_t i = 0; i < extra.size(); ++i) {
    rels.relationships.push_back({"rId" + std::to_string(i + 2), std::string(extra[i].type),
                                  std::string(extra[i].target),
                                  extra[i].external ? std::optional<std::string>("External") : std::nullopt});
  }
  // A failed open is recorded as a test failure and an empty presentation is returned, because a
  // helper with a return value cannot use the ASSERT macros.
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

const opc::RelationshipSet& click_hyperlink_slide_rels(const Presentation& p, uint64_t slide = 0) {
  return *opc::part_relationships(p.package, (*p.slides)[slide].part_name);
}

// Looks at the first slide alone. The pointers refer to entries inside the presentation's own
// relationship list, so an edit may invalidate them; fetch the list again after each edit.
std::vector<const opc::Relationship*> of_type(const Presentation& p, std::string_view type) {
  return opc::relationships_of_type(click_hyperlink_slide_rels(p).relationships, type);
}

// Returns a copy of the XML, so a result taken before an edit can be compared with one taken after
// it.
std::string slide_xml(const Presentation& p, uint64_t slide = 0) {
  auto xml = owner_part_xml(p, {PartOwnerType::kSlide, slide});
  EXPECT_TRUE(xml) << xml.error().message();
  return xml ? *xml : std::string();
}

// Holds two ordinary runs, 0 and 1. The break and the slide number field are not counted, so run 2
// does not exist even though a third piece of text follows. Run 0 has an a:rPr and run 1 has none,
// which covers both starting points for an edit.
constexpr std::string_view kTwoRuns = "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>one</a:t></a:r><a:br/>"
                                      "<a:r><a:t>two</a:t></a:r><a:fld id=\"{00000000-0000-4000-8000-000000000001}\" "
                                      "type=\"slidenum\"><a:t>1</a:t></a:fld></a:p>";

TEST(ClickHyperlinkRead, LocatesTheDirectChildOfTheShapesCNvPr) {
  // The optional fields keep an absent attribute apart from an empty one: r:id="" is expected as
  // an empty string, a missing click as no value.
  struct Case {
    const char* name;
    std::string shapes;
    uint32_t id;
    ClickState state;
    bool empty_properties;
    std::optional<std::string> rel_name, rel_id, action;
  };
  // Used to bind the same namespace to the prefix d. The click must be found by namespace and
  // local name: d:hlinkClick counts, while x:hlinkClick in another namespace does not.
  const std::string drawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
  const std::vector<Case> cases = {
      {"self-closing cNvPr", click_hyperlink_sp("4", ""), 4, ClickState::kNone, true, {}, {}, {}},
      {"empty click", click_hyperlink_sp("4", "<a:hlinkClick r:id=\"rId2\" action=\"a&amp;b\"/>"), 4, ClickState::kEmpty, false,
       "r:id", "rId2", "a&b"},
      {"click with content", click_hyperlink_sp("4", "<a:hlinkClick r:id=\"\"><a:snd r:embed=\"rId3\" name=\"x\"/></a:hlinkClick>"), 4,
       ClickState::kStartTag, false, "r:id", "", {}},
      {"nested deeper is not the click",
       click_hyperlink_sp("4", "<a:extLst><a:ext uri=\"{x}\"><a:hlinkClick r:id=\"rId2\"/></a:ext></a:extLst>"), 4,
       ClickState::kNone, false, {}, {}, {}},
      {"other prefix for DrawingML",
       click_hyperlink_sp("4", "<d:hlinkClick xmlns:d=\"" + drawing + "\" xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" q:id=\"rId7\"/>"),
       4, ClickState::kEmpty, false, "q:id", "rId7", {}},
      {"other namespace", click_hyperlink_sp("4", "<x:hlinkClick xmlns:x=\"urn:other\" r:id=\"rId2\"/>"), 4, ClickState::kNone, false,
       {}, {}, {}},
      {"id written 04", click_hyperlink_sp("04", "<a:hlinkClick r:id=\"rId2\"/>"), 4, ClickState::kEmpty, false, "r:id", "rId2", {}},
      {"id written +4", click_hyperlink_sp("+4", "<a:hlinkClick r:id=\"rId2\"/>"), 4, ClickState::kEmpty, false, "r:id", "rId2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Presentation p = click_deck(c.shapes);
    auto at = read_click_hyperlink(p, "shape hyperlink", {PartOwnerType::kSlide, 0}, c.id);
    ASSERT_TRUE(at) << at.error().message();
    EXPECT_EQ(at->click_state, c.state);
    EXPECT_EQ(at->properties_empty, c.empty_properties);
    EXPECT_EQ(at->properties_name, "p:cNvPr");
    // The offsets index into part_xml. properties_begin is at the '<' of cNvPr, and properties_end
    // is one past the '>' of its start tag, not past the end tag when there is content.
    EXPECT_TRUE(at->part_xml.substr(at->properties_begin).starts_with("<p:cNvPr"));
    EXPECT_EQ(at->part_xml[at->properties_end - 1], '>');
    EXPECT_EQ(at->relationship_attribute_name, c.rel_name);
    EXPECT_EQ(at->relationship_id, c.rel_id);
    EXPECT_EQ(at->action, c.action);
    if (c.state != ClickState::kNone) {
      const std::string element = at->part_xml.substr(at->click_begin, at->click_end - at->click_begin);
      // With a one-letter prefix the local name starts at offset 3, after '<', the prefix and ':'.
      EXPECT_TRUE(element.find("hlinkClick") == 2 || element.find("hlinkClick") == 3) << element;
      EXPECT_EQ(element.back(), '>');
      // For a click with content the range runs through its end tag, so cutting it out takes the
      // children too. An empty click is a single tag, so the end of the element and the end of its
      // start tag coincide.
      if (c.state == ClickState::kStartTag) {
        EXPECT_TRUE(element.ends_with("</a:hlinkClick>")) << element;
      } else {
        EXPECT_EQ(at->click_end, at->click_start_tag_end);
      }
    }
  }
}

TEST(ClickHyperlinkRead, Refusals) {
  // Ids that do not read as 4, such as "-4" and "4x", are treated like a missing shape, and two
  // shapes with one id are refused rather than the first being taken.
  struct Case {
    std::string shapes;
    uint32_t id;
    std::string message;
  };
  const std::vector<Case> cases = {
      {click_hyperlink_sp("4", ""), 5, "shape target slide failed: shape id is missing or ambiguous"},
      {click_hyperlink_sp("-4", ""), 4, "shape target slide failed: shape id is missing or ambiguous"},
      {click_hyperlink_sp("4x", ""), 4, "shape target slide failed: shape id is missing or ambiguous"},
      {click_hyperlink_sp("4", "") + click_hyperlink_sp("4", ""), 4, "shape target slide failed: shape id is missing or ambiguous"},
      {click_hyperlink_sp("4", "<a:hlinkClick r:id=\"rId2\"/><a:hlinkClick r:id=\"rId3\"/>"), 4,
       "shape hyperlink failed: duplicate a:hlinkClick"},
  };
  for (const Case& c : cases) {
    Presentation p = click_deck(c.shapes);
    // The operation name given here heads the id refusals, yet the duplicate click row expects
    // "shape hyperlink failed", so that message does not follow the caller's wording.
    auto at = read_click_hyperlink(p, "shape target slide", {PartOwnerType::kSlide, 0}, c.id);
    ASSERT_FALSE(at) << c.shapes;
    EXPECT_EQ(at.error().message(), c.message);
  }
  Presentation p = click_deck(click_hyperlink_sp("4", ""));
  // An owner that does not exist is reported with its own prefix and without the caller's
  // operation name.
  auto missing = read_click_hyperlink(p, "shape hyperlink", {PartOwnerType::kLayout, 99}, 4);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "part owner failed: missing Layout(99)");
}

TEST(ClickTargetSlide, JumpTable) {
  // Slide 0 holds rId2 (slide 3, internal), rId3 (slide 3, external), rId4
  // (a hyperlink to slide 3's name), rId5 (a part that is no slide).
  Presentation p = click_deck(click_hyperlink_sp("4", ""), {{kClickHyperlinkSlideType, "slide3.xml"},
                                      {kClickHyperlinkSlideType, "slide3.xml", true},
                                      {kLinkType, "slide3.xml"},
                                      {kClickHyperlinkSlideType, "../media/none.xml"}});
  // The slide is the one the click sits on. Relative jumps count from it and the id is looked up
  // in its relationships, so rows with an id use slide 0. Indices are zero-based, so slide3.xml is
  // expected as 2, and no value means the click leads to no slide.
  struct Case {
    uint64_t slide;
    std::optional<std::string_view> action;
    std::optional<std::string_view> id;
    std::optional<uint64_t> expected;
  };
  // The action picks the path. The hlinksldjump rows need an id that leads through an internal
  // slide relationship to a known slide. The hlinkshowjump rows work without an id: next from 1
  // gives 2, next from 4 gives nothing, last gives 4. With two jump parameters the first wins, so
  // nextslide from 2 gives 3. Matching is case-sensitive, and a relationship without an action
  // gives nothing.
  const std::vector<Case> cases = {
      {0, std::nullopt, "rId2", std::nullopt},
      {0, "ppaction://hlinksldjump", "rId2", 2},
      {0, "ppaction://hlinksldjump", std::nullopt, std::nullopt},
      {0, "ppaction://hlinksldjump", "rId9", std::nullopt},
      {0, "ppaction://hlinksldjump", "rId3", std::nullopt},
      {0, "ppaction://hlinksldjump", "rId4", std::nullopt},
      {0, "ppaction://hlinksldjump", "rId5", std::nullopt},
      {0, "PPACTION://HLINKSLDJUMP", "rId2", std::nullopt},
      {0, "ppaction://hlinkshowjump?jump=firstslide", std::nullopt, 0},
      {3, "ppaction://hlinkshowjump?jump=firstslide", std::nullopt, 0},
      {1, "ppaction://hlinkshowjump?jump=lastslide", std::nullopt, 4},
      {1, "ppaction://hlinkshowjump?jump=nextslide", std::nullopt, 2},
      {4, "ppaction://hlinkshowjump?jump=nextslide", std::nullopt, std::nullopt},
      {1, "ppaction://hlinkshowjump?jump=previousslide", std::nullopt, 0},
      {0, "ppaction://hlinkshowjump?jump=previousslide", std::nullopt, std::nullopt},
      {2, "ppaction://hlinkshowjump?x=1&jump=firstslide", std::nullopt, 0},
      {2, "ppaction://hlinkshowjump?jump=slide", std::nullopt, std::nullopt},
      {2, "ppaction://hlinkshowjump?jump=", std::nullopt, std::nullopt},
      {2, "ppaction://hlinkshowjump", std::nullopt, std::nullopt},
      {2, "ppaction://hlinkshowjump?jump=nextslide&jump=firstslide", std::nullopt, 3},
      {2, "ppaction://macro?name=x", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_click_target_slide(p, c.slide, c.action, c.id), c.expected)
        << c.slide << " " << c.action.value_or("-") << " " << c.id.value_or("-");
  }
}

TEST(HyperlinkAddress, CheckRefusesControlCharactersOnly) {
  // Spaces and relative paths pass, while empty text, tab, newline, NUL and the byte 7F are
  // refused. Multi-byte characters are judged as a whole: C2 9F is refused but C2 A0 accepted, and
  // EF BF BD accepted but EF BF BE refused. The NUL row gives its length of 3 explicitly, as the
  // string would otherwise end at the NUL.
  struct Case {
    std::string address;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a b", true}, {"a b", true},          {"../x.pptx", true},
      {"mailto:\xC3\xA9t\xC3\xA9", true}, {"\xE2\x80\xA8", true}, {"\xEF\xBF\xBD", true},
      {"", false},                        {"a\tb", false},        {"a\nb", false},
      {std::string("a\0b", 3), false},    {"a\x7F", false},       {"a\xC2\x85", false},
      {"a\xC2\x9F", false},               {"a\xC2\xA0", true},    {"\xEF\xBF\xBE", false},
      {"\xEF\xBF\xBF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_acceptable_hyperlink_address(c.address), c.accepted) << c.address;
    auto checked = check_hyperlink_address("set run hyperlink", c.address);
    // The predicate and the checking function must agree on every row; the second merely adds an
    // error that starts with the operation name.
    EXPECT_EQ(checked.has_value(), c.accepted);
    if (!checked) {
      EXPECT_EQ(checked.error().message(),
                "set run hyperlink failed: a hyperlink address must be non-empty text without control characters");
    }
  }
}

TEST(RunHyperlink, RunLookupAndArgumentRefusals) {
  // A picture has an id but no text body. It is expected to fail with the same message as id 6,
  // which no shape has, because both lack an ordinary run at the address.
  const std::string pic =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill/>"
      "<p:spPr/></p:pic>";
  Presentation p = click_deck(click_hyperlink_sp("7", "", kTwoRuns) + pic + click_hyperlink_sp("8", "") + click_hyperlink_sp("8", ""));
  // The run address is shape id, paragraph, run, with the last two zero-based: {7, 0, 2} asks for
  // the third run of the first paragraph of shape 7.
  struct Case {
    uint64_t slide;
    RunAddress run;
    std::optional<std::string_view> address;
    std::string message;
  };
  const std::vector<Case> cases = {
      {0, {7, 0, 2}, "x", "set run hyperlink failed: shape id 7 has no ordinary shape run 2 in paragraph 0"},
      {0, {7, 1, 0}, "x", "set run hyperlink failed: shape id 7 has no ordinary shape run 0 in paragraph 1"},
      {0, {9, 0, 0}, "x", "set run hyperlink failed: shape id 9 has no ordinary shape run 0 in paragraph 0"},
      {0, {6, 0, 0}, "x", "set run hyperlink failed: shape id 6 has no ordinary shape run 0 in paragraph 0"},
      {0, {8, 0, 0}, "x", "set run hyperlink failed: shape id 8 is not unique on the slide"},
      {0, {7, 0, 0}, "a\tb", "set run hyperlink failed: a hyperlink address must be non-empty text without control characters"},
      {0, {7, 0, 0}, "a\nb", "set run hyperlink failed: a hyperlink address must be non-empty text without control characters"},
      {0, {7, 0, 0}, "a\xC2\x85", "set run hyperlink failed: a hyperlink address must be non-empty text without control characters"},
      {0, {7, 0, 0}, "", "set run hyperlink failed: a hyperlink address must be non-empty text without control characters"},
      {5, {7, 0, 0}, "x", "slide index 5 is out of range for 5 slides"},
  };
  const auto package_before = p.package.parts;
  for (const Case& c : cases) {
    auto done = set_run_hyperlink(p, c.slide, c.run, c.address);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
  }
  // Five slides have indices 0 to 4, so 5 is the first one refused. The run address is valid here,
  // which leaves the target index as the reason.
  auto target = set_run_target_slide(p, 0, {7, 0, 0}, 5);
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error().message(), "slide index 5 is out of range for 5 slides");
  auto read = read_run_target_slide(p, 0, 7, 0, 2);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "read run target slide failed: shape id 7 has no ordinary shape run 2 in paragraph 0");
  // Shape id 8 occurs twice. Reading words this as "missing or ambiguous", whereas setting a
  // hyperlink says "not unique on the slide", so the two messages cannot be swapped.
  auto ambiguous = read_run_target_slide(p, 0, 8, 0, 0);
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().message(), "read run target slide failed: shape id is missing or ambiguous");
  // The single relationship is the one the fixture started with, which shows that the refused
  // edits above did not leave a new one behind.
  EXPECT_EQ(click_hyperlink_slide_rels(p).relationships.size(), 1u);
}

TEST(RunHyperlink, AddressesShareOneRelationshipAndClearingKeepsItWhileUsed) {
  Presentation p = click_deck(click_hyperlink_sp("7", "", kTwoRuns));
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 0}, "https://example.com/a b"));
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 1}, "https://example.com/a b"));
  // Two runs with equal addresses end up on one relationship, so its lifetime has to depend on
  // whether any click still names it and not on one run.
  auto links = of_type(p, kLinkType);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->target, "https://example.com/a b");
  EXPECT_EQ(links[0]->target_mode, std::optional<std::string>("External"));

  // The same address again changes nothing at all.
  const auto baseline_slides = p.slides;
  // Taken as a whole copy so that both the XML and the relationships can be compared after the
  // repeated call.
  const Presentation before = p;
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 0}, "https://example.com/a b"));
  EXPECT_EQ(slide_xml(p), slide_xml(before));
  EXPECT_EQ(click_hyperlink_slide_rels(p).relationships, click_hyperlink_slide_rels(before).relationships);

  // Clearing one run keeps the relationship the other still names.
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 0}, std::nullopt));
  EXPECT_EQ(of_type(p, kLinkType).size(), 1u);
  // Clearing the other drops it; clearing again changes nothing.
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 1}, std::nullopt));
  EXPECT_TRUE(of_type(p, kLinkType).empty());
  EXPECT_EQ(slide_xml(p).find("hlinkClick"), std::string::npos);
  // Clearing a run that has no click counts as success, not as a missing link.
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 1}, std::nullopt));
}

TEST(RunHyperlink, RunWithoutPropertiesGainsAnRPrWithTheClickOnly) {
  // Starts from a run without a:rPr. The properties have to be created ahead of a:t, the order the
  // DrawingML schema requires.
  Presentation p = click_deck(click_hyperlink_sp("7", "", "<a:p><a:r><a:t>two</a:t></a:r></a:p>"));
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 0}, "https://example.com"));
  const std::string xml = slide_xml(p);
  // at(0) throws when no hyperlink relationship was added, so the test fails here instead of
  // reading past the end of the list.
  const std::string id = of_type(p, kLinkType).at(0)->id;
  // The new click declares the relationships prefix it uses.
  EXPECT_NE(xml.find("<a:r><a:rPr><a:hlinkClick xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships\" r:id=\"" + id + "\"/></a:rPr><a:t>two</a:t></a:r>"),
            std::string::npos)
      << xml;
  // The fixture's own relationship plus the new hyperlink make two.
  EXPECT_EQ(click_hyperlink_slide_rels(p).relationships.size(), 2u);
  // A link to an address is a valid answer to the question of the target slide: the read succeeds
  // and holds no slide.
  auto slide = read_run_target_slide(p, 0, 7, 0, 0);
  ASSERT_TRUE(slide);
  EXPECT_EQ(*slide, std::nullopt);
}

TEST(RunHyperlink, SlideTargetsFollowTheirRelationshipsAndKeepTheTooltip) {
  // The run begins with a link to an external address through rId2, the first extra relationship.
  // Its tooltip is not tied to the target and is followed through the changes below.
  Presentation p = click_deck(click_hyperlink_sp("7", "", "<a:p><a:r><a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"rId2\" tooltip=\"Tip\"/>"
                                    "</a:rPr><a:t>one</a:t></a:r></a:p>"),
                        {{kLinkType, "https://old.example", true}});
  // Address to slide 3: the hyperlink relationship goes, a slide one comes.
  ASSERT_TRUE(set_run_target_slide(p, 0, {7, 0, 0}, 2));
  EXPECT_TRUE(of_type(p, kLinkType).empty());
  auto slides = of_type(p, kClickHyperlinkSlideType);
  ASSERT_EQ(slides.size(), 1u);
  // The stored target is relative to the slide's own folder, and the zero-based index 2 becomes
  // slide3.xml.
  EXPECT_EQ(slides[0]->target, "slide3.xml");
  std::string xml = slide_xml(p);
  EXPECT_NE(xml.find("tooltip=\"Tip\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("action=\"ppaction://hlinksldjump\""), std::string::npos) << xml;
  // Reading back goes through both the action and the relationship, so it fails to give 2 if
  // either was not updated.
  auto read = read_run_target_slide(p, 0, 7, 0, 0);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::optional<uint64_t>(2));

  // Slide 3 to slide 4: the old relationship goes, slide 3's part stays.
  ASSERT_TRUE(set_run_target_slide(p, 0, {7, 0, 0}, 3));
  slides = of_type(p, kClickHyperlinkSlideType);
  ASSERT_EQ(slides.size(), 1u);
  EXPECT_EQ(slides[0]->target, "slide4.xml");
  // Dropping a slide relationship must not remove the slide part it pointed to, even when no click
  // leads there any more. The sound in a later test is treated differently.
  EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/slides/slide3.xml").has_value());
  EXPECT_EQ(p.slides->size(), 5u);
  EXPECT_EQ(read_run_target_slide(p, 0, 7, 0, 0).value(), std::optional<uint64_t>(3));

  // Slide to address: the action goes, the tooltip stays.
  ASSERT_TRUE(set_run_hyperlink(p, 0, {7, 0, 0}, "https://new.example"));
  xml = slide_xml(p);
  // Searching the whole slide is enough because it holds a single click. A leftover jump action
  // would contradict the new external relationship.
  EXPECT_EQ(xml.find("action="), std::string::npos) << xml;
  EXPECT_NE(xml.find("tooltip=\"Tip\""), std::string::npos) << xml;
  EXPECT_TRUE(of_type(p, kClickHyperlinkSlideType).empty());
  EXPECT_EQ(of_type(p, kLinkType).size(), 1u);

  // The same slide twice is a no-op.
  ASSERT_TRUE(set_run_target_slide(p, 0, {7, 0, 0}, 1));
  const std::string once = slide_xml(p);
  // The list is copied, not referenced, so the second call cannot change what it is compared with.
  const auto rels = click_hyperlink_slide_rels(p).relationships;
  ASSERT_TRUE(set_run_target_slide(p, 0, {7, 0, 0}, 1));
  EXPECT_EQ(slide_xml(p), once);
  EXPECT_EQ(click_hyperlink_slide_rels(p).relationships, rels);
}

}  // namespace
}  // namespace quarn::core

namespace quarn::core {
namespace {

// Builds the deck in the same way as click_deck, with an optional sound part. The flag adds the
// part alone; the relationship leading to it still has to be passed in extra.
Presentation shape_deck(std::string_view shapes, const std::vector<ExtraRelationship>& extra = {},
                        bool with_sound = false) {
  opc::OpcPackage package = testing::deck_package(5);
  if (with_sound) {
    // The length is given because the data contains NUL bytes, at which a plain literal would be
    // cut off: 4 + 4 + 4 bytes make 12.
    opc::set_part_bytes(package, "/ppt/media/sound1.wav", std::string("RIFF\0\0\0\0WAVE", 12));
    // A package part needs a content type, and the new extension gets its default here before the
    // package is opened.
    opc::add_default_content_type(package.content_types, "wav", "audio/wav");
  }
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", click_hyperlink_slide_with(shapes));
  opc::RelationshipSet& rels = *opc::part_relationships_mut(package, "/ppt/slides/slide1.xml");
  for (size_t i = 0; i < extra.size(); ++i) {
    rels.relationships.push_back({"rId" + std::to_string(i + 2), std::string(extra[i].type),
                                  std::string(extra[i].target),
                                  extra[i].external ? std::optional<std::string>("External") : std::nullopt});
  }
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

// Returns the complete click element including children, or an empty string when the shape has no
// click. A failed read also gives an empty string but records a test failure first.
std::string click_element(const Presentation& p, uint32_t id, PartOwnerKind owner = {PartOwnerType::kSlide, 0}) {
  auto at = read_click_hyperlink(p, "shape hyperlink", owner, id);
  EXPECT_TRUE(at) << at.error().message();
  if (!at || at->click_state == ClickState::kNone) return {};
  return at->part_xml.substr(at->click_begin, at->click_end - at->click_begin);
}

std::string cnvpr_element(const Presentation& p, uint32_t id) {
  auto at = read_click_hyperlink(p, "shape hyperlink", {PartOwnerType::kSlide, 0}, id);
  EXPECT_TRUE(at) << at.error().message();
  if (!at) return {};
  // properties_end marks the end of the start tag, so for a cNvPr with content the end tag is
  // searched from there. Leaving the prefix out of the search lets it match p: and q: alike, and 6
  // is the length of "cNvPr>".
  const size_t end = at->properties_empty ? at->properties_end
                                          : at->part_xml.find("cNvPr>", at->properties_end) + 6;
  return at->part_xml.substr(at->properties_begin, end - at->properties_begin);
}

// A newly written click declares both prefixes on itself, in this order, even though the slide
// root already does. A click that existed before and lacks a relationship attribute gains the r
// declaration alone, as the last case below shows.
constexpr std::string_view kNewLink =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

TEST(ShapeClickAction, SplicesTheClickIntoCNvPr) {
  struct Case {
    const char* name;
    std::string shapes;
    ClickTarget target;
    std::string expected_cnvpr;  // with {id} for the chosen relationship
  };
  // Lets one case bind the PresentationML namespace to q. The end tag written when its
  // self-closing cNvPr is opened up has to be </q:cNvPr>, not a fixed p: name.
  const std::string q = "http://schemas.openxmlformats.org/presentationml/2006/main";
  // The expected strings are exact. An existing click keeps its attribute order, quote style and
  // escaped text, and only what belongs to the target changes: the relationship id and the action.
  // A new click goes in as first child, ahead of any extLst.
  const std::vector<Case> cases = {
      {"self-closing", click_hyperlink_sp("4", ""), ClickTarget::to_address("https://a.example/x y"),
       "<p:cNvPr id=\"4\" name=\"S\"><a:hlinkClick " + std::string(kNewLink) + " r:id=\"{id}\"/></p:cNvPr>"},
      {"self-closing with its own prefix",
       "<q:sp xmlns:q=\"" + q + "\"><q:nvSpPr><q:cNvPr id=\"4\" name=\"S\" /><q:cNvSpPr/><q:nvPr/></q:nvSpPr>"
       "<q:spPr/></q:sp>",
       ClickTarget::to_slide(2),
       "<q:cNvPr id=\"4\" name=\"S\" ><a:hlinkClick " + std::string(kNewLink) +
           " r:id=\"{id}\" action=\"ppaction://hlinksldjump\"/></q:cNvPr>"},
      {"extLst kept after the new first child", click_hyperlink_sp("4", "<a:extLst><a:ext uri=\"{u}\"/></a:extLst>"),
       ClickTarget::to_address("https://a.example"),
       "<p:cNvPr id=\"4\" name=\"S\"><a:hlinkClick " + std::string(kNewLink) +
           " r:id=\"{id}\"/><a:extLst><a:ext uri=\"{u}\"/></a:extLst></p:cNvPr>"},
      {"jump to address keeps tooltip and children, drops action",
       click_hyperlink_sp("4", "<a:hlinkClick r:id=\"rId2\" action=\"ppaction://hlinksldjump\" tooltip='T &amp; U' "
               "highlightClick=\"1\"><a:extLst/></a:hlinkClick>"),
       ClickTarget::to_address("https://a.example"),
       "<p:cNvPr id=\"4\" name=\"S\"><a:hlinkClick r:id=\"{id}\" tooltip='T &amp; U' highlightClick=\"1\">"
       "<a:extLst/></a:hlinkClick></p:cNvPr>"},
      {"macro to slide takes the jump action",
       click_hyperlink_sp("4", "<a:hlinkClick r:id=\"\" action=\"ppaction://macro?name=Go\"/>"), ClickTarget::to_slide(1),
       "<p:cNvPr id=\"4\" name=\"S\"><a:hlinkClick r:id=\"{id}\" action=\"ppaction://hlinksldjump\"/></p:cNvPr>"},
      {"no relationship attribute gains one",
       click_hyperlink_sp("4", "<a:hlinkClick action=\"ppaction://hlinkshowjump?jump=nextslide\"/>"), ClickTarget::to_slide(1),
       "<p:cNvPr id=\"4\" name=\"S\"><a:hlinkClick action=\"ppaction://hlinksldjump\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"{id}\"/></p:cNvPr>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has rId2 leading to slide3.xml, whether or not the shape names it, so both the
    // used and the unused relationship are covered.
    Presentation p = shape_deck(c.shapes, {{kClickHyperlinkSlideType, "slide3.xml"}});
    ASSERT_TRUE(set_shape_click_action(p, "set shape hyperlink", {PartOwnerType::kSlide, 0}, 4, c.target));
    auto at = read_click_hyperlink(p, "shape hyperlink", {PartOwnerType::kSlide, 0}, 4);
    ASSERT_TRUE(at);
    ASSERT_TRUE(at->relationship_id);
    std::string expected = c.expected_cnvpr;
    // Which relationship id gets chosen is not fixed by the test, so the placeholder is filled
    // with the one read back. It is 4 characters long, and a text such as "{u}" does not match it.
    expected.replace(expected.find("{id}"), 4, *at->relationship_id);
    const size_t close = at->part_xml.find("cNvPr>", at->properties_end);
    EXPECT_EQ(at->part_xml.substr(at->properties_begin, close + 6 - at->properties_begin), expected);
    const opc::Relationship* rel = opc::find_relationship_by_id(click_hyperlink_slide_rels(p).relationships, *at->relationship_id);
    ASSERT_NE(rel, nullptr);
    if (c.target.kind == ClickTarget::Kind::kSlide) {
      // A slide target is checked by resolving it from slide 0, where the shape sits, rather than
      // by comparing the stored target text.
      EXPECT_EQ(read_click_target_slide(p, 0, at->action, at->relationship_id), c.target.slide);
    } else {
      EXPECT_EQ(rel->target, c.target.address);
      EXPECT_EQ(rel->rel_type, kLinkType);
      EXPECT_EQ(rel->target_mode, std::optional<std::string>("External"));
      // A jump's slide relationship goes with it (one nothing referenced
      // stays); the slide part stays either way.
      EXPECT_EQ(of_type(p, kClickHyperlinkSlideType).empty(), c.shapes.find("rId2") != std::string::npos);
      EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/slides/slide3.xml").has_value());
    }
  }
}

TEST(ShapeClickAction, RelationshipsAreSharedKeptAndPruned) {
  // Shape 4 names two relationships: the link itself through rId2 and, in a child element, a sound
  // through rId3. Shapes 5 and 6 start without a click.
  Presentation p = shape_deck(
      click_hyperlink_sp("4", "<a:hlinkClick r:id=\"rId2\"><a:snd r:embed=\"rId3\" name=\"s\"/></a:hlinkClick>") + click_hyperlink_sp("5", "") +
          click_hyperlink_sp("6", ""),
      {{kLinkType, "https://shared.example", true},
       {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/audio", "../media/sound1.wav"}},
      true);
  const PartOwnerKind slide{PartOwnerType::kSlide, 0};
  // Two shapes on one address share the relationship that was there.
  ASSERT_TRUE(set_shape_click_action(p, "set shape hyperlink", slide, 5, ClickTarget::to_address("https://shared.example")));
  EXPECT_EQ(of_type(p, kLinkType).size(), 1u);
  // The new click on shape 5 takes over the id of the existing relationship with the same address
  // instead of adding another.
  EXPECT_NE(click_element(p, 5).find("r:id=\"rId2\""), std::string::npos);

  // The same address again leaves the document exactly as it is.
  const auto baseline = p.baseline;
  ASSERT_TRUE(set_shape_click_action(p, "set shape hyperlink", slide, 5, ClickTarget::to_address("https://shared.example")));
  EXPECT_EQ(p.baseline, baseline);
  // Clearing a shape without a click does nothing either.
  ASSERT_TRUE(set_shape_click_action(p, "set shape hyperlink", slide, 6, ClickTarget::clear()));
  EXPECT_EQ(p.baseline, baseline);

  // Clearing shape 4 takes its sound with it; the sound's part goes, the
  // shared hyperlink stays for shape 5.
  ASSERT_TRUE(set_shape_click_action(p, "set shape hyperlink", slide, 4, ClickTarget::clear()));
  // The emptied cNvPr keeps its start and end tags and is not folded into a self-closing one.
  EXPECT_EQ(cnvpr_element(p, 4), "<p:cNvPr id=\"4\" name=\"S\"></p:cNvPr>");
  // The sound was named from inside the removed click and nowhere else on the slide, so its
  // relationship goes and with it the part it led to.
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/media/sound1.wav").has_value());
  EXPECT_EQ(opc::find_relationship_by_id(click_hyperlink_slide_rels(p).relationships, "rId3"), nullptr);
  EXPECT_EQ(of_type(p, kLinkType).size(), 1u);
  ASSERT_TRUE(set_shape_click_action(p, "set shape hyperlink", slide, 5, ClickTarget::clear()));
  // Shape 5 was the last user of the shared hyperlink, so the relationship that survived the
  // previous clearing is now dropped.
  EXPECT_TRUE(of_type(p, kLinkType).empty());
  EXPECT_EQ(click_element(p, 5), "");
}

TEST(ShapeClickAction, LayoutShapesTakeAddressesAndSlidePartsStay) {
  Presentation p = shape_deck(click_hyperlink_sp("4", ""));
  // For a layout owner the index counts in p.layouts, which is used again below to find the part
  // name.
  const PartOwnerKind layout{PartOwnerType::kLayout, 1};
  auto tree = read_owner_shape_tree(p, layout);
  ASSERT_TRUE(tree);
  ASSERT_FALSE((*tree)->children.empty());
  // The id is read from the layout's own tree because its shapes come from the fixture and not
  // from this test's XML.
  const uint32_t id = pml::parse_shape_id_attribute((*tree)->children[0]).value();
  const std::string slide_before = slide_xml(p);
  const auto slide_rels_before = click_hyperlink_slide_rels(p).relationships;
  ASSERT_TRUE(set_shape_click_action(p, "set shape hyperlink", layout, id, ClickTarget::to_address("https://l.example")));
  auto at = read_click_hyperlink(p, "shape hyperlink", layout, id);
  ASSERT_TRUE(at);
  ASSERT_TRUE(at->relationship_id);
  // Relationship ids are valid per part, so the new one has to be looked up in the layout's list;
  // the same id on the slide would mean something else.
  const auto* rels = opc::part_relationships(p.package, p.layouts[1].part_name);
  ASSERT_NE(rels, nullptr);
  const opc::Relationship* rel = opc::find_relationship_by_id(rels->relationships, *at->relationship_id);
  ASSERT_NE(rel, nullptr);
  EXPECT_EQ(rel->target, "https://l.example");
  // The slide's XML and relationships must stay as they were, since the edit belongs to the layout
  // alone.
  EXPECT_EQ(slide_xml(p), slide_before);
  EXPECT_EQ(click_hyperlink_slide_rels(p).relationships, slide_rels_before);

  auto refused = set_shape_target_slide(p, 0, 4, 7);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "slide index 7 is out of range for 5 slides");
  // Clearing still needs a shape to exist: an unknown id is refused, while an existing shape
  // without a click is accepted in the test above.
  auto missing = set_shape_click_action(p, "set shape hyperlink", PartOwnerKind{PartOwnerType::kSlide, 0}, 99, ClickTarget::clear());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "set shape hyperlink failed: shape id is missing or ambiguous");
}

}  // namespace
}  // namespace quarn::core
