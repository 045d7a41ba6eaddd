// The deck render's structural faults name the part and relationship at
// fault; its defaults (page size, first slide number, colour maps) hold
// for decks that leave them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/open.hh"
#include "core/slide_add.hh"
#include "deck_fixture.hh"

namespace quarn::core {
namespace {

using testing::deck_package;
using testing::kRel;

constexpr std::string_view kPresentation = "/ppt/presentation.xml";

// Finds the first relationship whose full type is kRel plus the word, so "slide" does not match a
// "slideLayout" entry. Entries are read through the index and handed out for writing through edit,
// so callers can damage the package in place.
opc::Relationship& relationship_of_type(opc::OpcPackage& deck, std::string_view part,
                                        std::string_view word) {
  opc::RelationshipList& list = opc::part_relationships_mut(deck, part)->relationships;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].rel_type == std::string(kRel) + std::string(word)) return list.edit(i);
  }
  ADD_FAILURE() << part << " has no " << word << " relationship";
  // ADD_FAILURE records the failure without leaving the function, so a reference still has to be
  // returned. It must outlive the call, hence the static object.
  static opc::Relationship none;
  return none;
}

std::string first_relationship_id(opc::OpcPackage& deck, std::string_view part, std::string_view word) {
  return relationship_of_type(deck, part, word).id;
}

// Changes the first occurrence only. The ASSERT needs a void function and leaves just this helper
// when the text is absent: the test goes on with an unchanged deck.
void replace_in_part(opc::OpcPackage& deck, std::string_view part, std::string_view from,
                     std::string_view to) {
  std::string xml(*opc::part_bytes(deck, part));
  const size_t at = xml.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  xml.replace(at, from.size(), to);
  opc::set_part_bytes(deck, part, std::move(xml));
}

// One way to break a sound deck and the error it must cause. The code is compared in each case,
// the text only where a message function is given.
struct FaultCase {
  const char* name;
  std::function<void(opc::OpcPackage&)> damage;
  PresentationErrorCode code;
  // Computed from the deck after the damage, because some messages quote relationship ids that are
  // looked up in the package rather than fixed here.
  std::function<std::string(opc::OpcPackage&)> message;  // of the damaged deck
};

TEST(DeckRenderErrors, StructuralFaultsNameThePartConcerned) {
  // Captured by reference in a message function below, so it has to live as long as the table.
  const std::string layout_type = std::string(kRel) + "slideLayout";
  const std::vector<FaultCase> cases = {
      {"no main document",
       [](opc::OpcPackage& d) { d.package_relationships.relationships.clear(); },
       PresentationErrorCode::kMissingMainDocument, nullptr},
      {"second slide without layout relationship",
       [](opc::OpcPackage& d) {
         // Only the second slide is broken. The expected message names slide2.xml, which shows
         // that the fault is pinned on the right slide and not on the first one read.
         opc::part_relationships_mut(d, "/ppt/slides/slide2.xml")->relationships.clear();
       },
       PresentationErrorCode::kRender,
       [&](opc::OpcPackage&) {
         return "presentation render failed: /ppt/slides/slide2.xml: missing relationship " + layout_type;
       }},
      {"external master relationship in any case",
       [](opc::OpcPackage& d) {
         // The odd capitals are deliberate: the target mode has to be recognised whatever its
         // case, while the theme case further down uses the usual spelling.
         relationship_of_type(d, "/ppt/slideLayouts/slideLayout2.xml", "slideMaster").target_mode = "eXternal";
       },
       PresentationErrorCode::kExternalRelationship,
       [](opc::OpcPackage& d) {
         return "/ppt/slideLayouts/slideLayout2.xml: relationship " +
                first_relationship_id(d, "/ppt/slideLayouts/slideLayout2.xml", "slideMaster") +
                " has an external target";
       }},
      {"external theme relationship",
       [](opc::OpcPackage& d) {
         relationship_of_type(d, "/ppt/slideMasters/slideMaster1.xml", "theme").target_mode = "External";
       },
       PresentationErrorCode::kExternalRelationship, nullptr},
      {"missing theme part",
       [](opc::OpcPackage& d) { (void)opc::remove_part_bytes(d, "/ppt/theme/theme1.xml"); },
       PresentationErrorCode::kMissingPart,
       [](opc::OpcPackage&) { return std::string("package part is missing: /ppt/theme/theme1.xml"); }},
      {"malformed theme part",
       [](opc::OpcPackage& d) { opc::set_part_bytes(d, "/ppt/theme/theme1.xml", std::string("<a:theme")); },
       PresentationErrorCode::kMalformedPart, nullptr},
      {"malformed layout part",
       [](opc::OpcPackage& d) {
         // An unclosed start tag is not well-formed XML, so the part is present and found but
         // fails to parse, which gives a different code from a part that is absent.
         opc::set_part_bytes(d, "/ppt/slideLayouts/slideLayout2.xml", std::string("<p:sldLayout"));
       },
       PresentationErrorCode::kMalformedPart, nullptr},
      {"slide list names an unknown relationship",
       [](opc::OpcPackage& d) {
         // Relies on the last relationship of the presentation being a slide's, as deck_package
         // adds those after the template's own. The quotes belong to the search text, so that rId1
         // cannot match the start of rId12.
         const std::string id = opc::part_relationships(d, kPresentation)->relationships.back().id;
         replace_in_part(d, kPresentation, "r:id=\"" + id + "\"", "r:id=\"rIdNowhere\"");
       },
       PresentationErrorCode::kMissingRelationship,
       [](opc::OpcPackage&) { return std::string("/ppt/presentation.xml: relationship rIdNowhere is missing"); }},
      {"slide list names a relationship of another type",
       [](opc::OpcPackage& d) {
         // The id and target stay as they were, so the slide list entry still resolves and only
         // the type is wrong. This separates the case from the unknown id above.
         auto& list = opc::part_relationships_mut(d, kPresentation)->relationships;
         list.edit(list.size() - 1).rel_type =
             std::string(kRel) + "notesSlide";
       },
       PresentationErrorCode::kWrongRelationshipType, nullptr},
      {"dangling table styles",
       [](opc::OpcPackage& d) { relationship_of_type(d, kPresentation, "tableStyles").target = "nowhere.xml"; },
       PresentationErrorCode::kMissingPart,
       [](opc::OpcPackage&) { return std::string("package part is missing: /ppt/nowhere.xml"); }},
      {"presentation without relationships",
       [](opc::OpcPackage& d) { (void)opc::remove_part_relationships(d, kPresentation); },
       PresentationErrorCode::kRender,
       [](opc::OpcPackage&) {
         // Losing the whole relationship set is reported as a render failure, whereas a single
         // unknown id has a code of its own.
         return std::string("presentation render failed: presentation relationships are missing");
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh two-slide deck, so damage does not add up from one case to the
    // next.
    opc::OpcPackage deck = deck_package(2);
    c.damage(deck);
    auto document = render_slides_document(deck, {});
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().code(), c.code) << document.error().message();
    // A null in the table makes an empty function, which tests false here, so such cases check the
    // code alone.
    if (c.message) {
      EXPECT_EQ(document.error().message(), c.message(deck));
    }
  }
}

// The counterpart to the fault table: the same builder without damage renders, so the failures
// there come from the damage. A deck with no slides is no fault either and gives a document with
// zero pages.
TEST(DeckRenderErrors, TheDeckIsReadWhenNothingIsDamaged) {
  opc::OpcPackage deck = deck_package(3);
  auto document = render_slides_document(deck, {});
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(document->pages.size(), 3u);
  auto empty = render_slides_document(deck_package(0), {});
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE(empty->pages.empty());
}

TEST(DeckRenderDefaults, PageSizeAndFirstSlideNumber) {
  struct Case {
    const char* name;
    std::function<void(opc::OpcPackage&)> change;
    double width, height;
    uint64_t first;
  };
  // A negative width means that the template's own size is expected, which is then read from the
  // deck instead of being written here.
  const std::vector<Case> cases = {
      {"as written", [](opc::OpcPackage&) {}, -1, -1, 1},
      {"no slide size",
       [](opc::OpcPackage& d) {
         std::string xml(*opc::part_bytes(d, kPresentation));
         const size_t at = xml.find("<p:sldSz");
         // Cuts from the start of the tag through the next "/>", the 2 being the length of that
         // ending. This needs the size element to be self-closing, as a separate end tag would be
         // left behind.
         xml.erase(at, xml.find("/>", at) + 2 - at);
         opc::set_part_bytes(d, kPresentation, std::move(xml));
       },
       720, 540, 1},
      {"first slide number 5",
       [](opc::OpcPackage& d) { replace_in_part(d, kPresentation, "<p:presentation ", "<p:presentation firstSlideNum=\"5\" "); },
       -1, -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage deck = deck_package(2);
    c.change(deck);
    // Opened after the change, on the same deck, to supply the width that the rendered pages are
    // compared with when the table gives none.
    auto pages = scene::DeckPages::open(deck);
    ASSERT_TRUE(pages);
    auto document = render_slides_document(deck, {});
    ASSERT_TRUE(document) << document.error().message();
    ASSERT_EQ(document->pages.size(), 2u);
    if (c.width > 0) {
      EXPECT_DOUBLE_EQ(document->pages[0]->width, c.width);
      EXPECT_DOUBLE_EQ(document->pages[0]->height, c.height);
    } else {
      EXPECT_DOUBLE_EQ(document->pages[0]->width, pages->width());
      // Makes sure the template is not itself 720 wide; if it were, the case without a slide size
      // could pass without the default ever being applied.
      EXPECT_NE(pages->width(), 720.0);
    }
    EXPECT_EQ(document->pages[0]->slide_number, c.first);
    // Numbering runs on from the first slide's number: with firstSlideNum 5 the two pages carry 5
    // and 6.
    EXPECT_EQ(document->pages[1]->slide_number, c.first + 1);
  }
}

// A live document renders as it stands, edits not yet saved included; the
// caller's fonts are copied, and one without faces is reported, not fatal.
TEST(DeckRenderDocument, RendersTheDocumentAsItStands) {
  auto opened = open_builtin_template();
  ASSERT_TRUE(opened) << opened.error().message();
  Presentation& presentation = *opened;
  // The template has no slides yet, so this also covers a live document that renders to no pages
  // without an error.
  auto none = render_deck_document(presentation, {});
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->pages.empty());
  for (uint64_t layout : {0u, 1u}) {
    // The position is the current slide count, 0 and then 1, so each new slide is appended behind
    // the last.
    auto added = add_slide_at(presentation, layout, presentation.slides->size());
    ASSERT_TRUE(added) << added.error().message();
  }
  const std::string junk = "not a font";
  // The entry only views the characters of junk, which must therefore stay alive and unchanged
  // while the fonts are in use.
  const BorrowedFont fonts[] = {{"junk.ttf", std::span(reinterpret_cast<const uint8_t*>(junk.data()), junk.size())}};
  auto document = render_deck_document(presentation, fonts);
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(document->pages.size(), 2u);
  // Looks for the complete text among the diagnostics, so others may stand beside it. Both pages
  // are still there, as checked just above.
  EXPECT_NE(std::ranges::find(document->diagnostics,
                              "caller fonts were not loaded: font parsing error: junk.ttf contains no supported faces"),
            document->diagnostics.end());
  // Copying does not judge the data: the entry that held no usable face still yields one pair
  // under its own name.
  auto copies = own_font_input_pairs(fonts);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].name, "junk.ttf");
}

}  // namespace
}  // namespace quarn::core
