// Notes pages and export surfaces: the neutral notes page, the merge of a
// notes slide into the master, the link checks and their texts, the header
// and footer rules, and handout masters drawn under the slides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/deck_render.hh"
#include "core/export_surface.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
#include "deck_fixture.hh"
#include "dml/text_ops.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"

namespace quarn::core {
namespace {

using testing::deck_package;
using testing::kRel;

// The string opens with a space so it can follow an element name directly, as in "<p:notes" +
// kNotesExportNs. Every fragment built below uses the prefixes a, r and p without declaring them,
// so it reads only under a root that has these three declarations.
constexpr const char* kNotesExportNs =
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";

// Describes one p:sp placeholder for notes_export_placeholder. The tests fill it by position, as
// in {"sldNum", 5, "#", "", "slidenum", true}, so a new member belongs at the end with a default;
// reordering members would silently change what the cases build.
struct Ph {
  std::string type;  // empty: no type attribute
  // An unset idx and an idx of 0 give different XML: unset leaves the attribute out, and the merge
  // then matches by kind of placeholder, with the key printed as "idx: None".
  std::optional<int> idx;
  std::string text;       // one paragraph; empty: no text body
  std::string extra = {};  // after p:spPr (a p:style, say)
  std::string field = {};  // a field type: the paragraph is that field instead
  bool placed = false;     // an a:xfrm of its own
};

// Builds the shape from left to right in schema order: non-visual properties, p:spPr, the extra
// markup, then the text body. The name is "P" plus the id, and the merge and header/footer tests
// tell by that name which shape survived: P2 came from the master, P12 from the notes slide.
std::string notes_export_placeholder(int id, const Ph& ph) {
  std::string out = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"P" + std::to_string(id) +
                    "\"/><p:cNvSpPr/><p:nvPr><p:ph";
  if (!ph.type.empty()) out += " type=\"" + ph.type + "\"";
  if (ph.idx) out += " idx=\"" + std::to_string(*ph.idx) + "\"";
  out += "/></p:nvPr></p:nvSpPr>";
  // Sizes are in EMU, 12700 to a point, so 1270000 by 635000 is a box of 100 by 50 pt. Unplaced
  // placeholders get an empty p:spPr and have no position of their own.
  out += ph.placed ? "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm></p:spPr>"
                   : "<p:spPr/>";
  out += ph.extra;
  // The field is tested before the text, so a field with an empty text still gets a body. With a
  // field, ph.text is only the cached result inside a:fld, which a renderer may replace. With
  // neither, the shape has no p:txBody at all, which the merge case "no text on the notes side"
  // relies on.
  if (!ph.field.empty()) {
    out += "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:fld id=\"{5A2E4C10-0000-4000-8000-000000000001}\" type=\"" +
           ph.field + "\"><a:t>" + ph.text + "</a:t></a:fld></a:p></p:txBody>";
  } else if (!ph.text.empty()) {
    out += "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>" + ph.text + "</a:t></a:r></a:p></p:txBody>";
  }
  return out + "</p:sp>";
}

// Unlike the placeholders, this shape has no p:ph, so no master box can match it, and it must
// carry its own position and geometry. Its name "Box" does not start with "P", which the
// header/footer test uses to tell it apart.
std::string notes_export_text_box(int id, const std::string& text) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/>"
         "<p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"635000\"/>"
         "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>"
         "<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// The root group takes id 1, so the children passed in are numbered from 2.
std::string tree(const std::string& children) {
  return "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + children + "</p:spTree>";
}

// root_attributes is pasted straight behind the namespace declarations and must therefore begin
// with a space, as " showMasterSp=\"maybe\"" does.
std::string notes_xml(const std::string& children, const std::string& root_attributes = "") {
  return std::string("<p:notes") + kNotesExportNs + root_attributes + "><p:cSld>" + tree(children) +
         "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
}

// The relationships that a notes slide itself gets. The defaults suit a deck that has a notes
// master; after drop_notes_master the master link must be switched off, or the export ends with
// the "differs from presentation master" text.
struct NotesLinks {
  bool master = true;                  // a notesMaster relationship
  std::optional<int> slide_target = 0; // the slide it names (0: its own); none: no slide relationship
};

// Adds a complete notes slide: the part's bytes, its content type, its own relationships and last
// the link from the slide, through which the export reaches it. The slide must exist and already
// have relationships, since the result of part_relationships_mut is dereferenced unchecked. Each
// call adds another notesSlide link to the slide.
void notes_export_add_notes(opc::OpcPackage& deck, int slide, const std::string& xml, NotesLinks links = {}) {
  const std::string name = "/ppt/notesSlides/notesSlide" + std::to_string(slide) + ".xml";
  opc::set_part_bytes(deck, name, xml);
  opc::set_override_content_type(deck.content_types, name,
                                 "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
  opc::RelationshipSet rels;
  if (links.master) {
    opc::add_relationship(rels, std::string(kRel) + "notesMaster", "../notesMasters/notesMaster1.xml");
  }
  if (links.slide_target) {
    // Resolves 0 to the owning slide. For slide 1, a target of 0 gives ../slides/slide1.xml, while
    // a target of 2 gives ../slides/slide2.xml and so a notes slide that disagrees with its owner.
    const int target = *links.slide_target == 0 ? slide : *links.slide_target;
    opc::add_relationship(rels, std::string(kRel) + "slide", "../slides/slide" + std::to_string(target) + ".xml");
  }
  opc::set_part_relationships(deck, name, rels);
  opc::add_relationship(*opc::part_relationships_mut(deck, "/ppt/slides/slide" + std::to_string(slide) + ".xml"),
                        std::string(kRel) + "notesSlide", "../notesSlides/notesSlide" + std::to_string(slide) + ".xml");
}

// Removes only the presentation's links to a notes master and leaves the master part in the
// package. With no link left, export_notes_pages uses its neutral master.
void drop_notes_master(opc::OpcPackage& deck) {
  opc::part_relationships_mut(deck, "/ppt/presentation.xml")->relationships.erase_if([](const opc::Relationship& r) { return r.rel_type == std::string(kRel) + "notesMaster"; });
}

// Every text a page shows, in drawing order.
std::vector<std::string> texts_of(const scene::RenderedPage& page) {
  // Holds one entry per drawn run, not per paragraph, so a line drawn as several runs gives
  // several entries.
  std::vector<std::string> out;
  scene::walk_display_items(page.items, scene::ItemTransform{},
                            [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
                              // Text reaches a page in two item kinds, plain glyph runs and shaped
                              // runs. Both are collected, because a test that looks for a hidden
                              // text would pass wrongly if one kind were overlooked.
                              if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) out.push_back(g->text);
                              if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) {
                                out.push_back(r->run.piece.text);
                              }
                            });
  return out;
}

// Searches inside each run separately. A phrase split over two runs is not found, which is why the
// notes cases look for single words such as "Remember".
bool shows(const scene::RenderedPage& page, const std::string& text) {
  for (const auto& t : texts_of(page)) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

// The white rectangle behind the slide image, placed on the page.
struct NotesExportPlaced {
  // Translation and horizontal scale of the transform that the rectangle is drawn under, in page
  // units.
  double x, y, scale;
};
// Finds the image by its background: the rectangle keeps the slide's full width, and the shrinking
// is in the transform. The result is empty when no rectangle of that width is drawn.
std::optional<NotesExportPlaced> slide_image_of(const scene::RenderedPage& page, double slide_width) {
  std::optional<NotesExportPlaced> out;
  scene::walk_display_items(page.items, scene::ItemTransform{},
                            [&](const scene::DisplayItem& item, const scene::ItemTransform& t) {
                              const auto* rect = std::get_if<scene::RectItem>(&item);
                              // The exact comparison of doubles works because the width is read
                              // before any scaling, 960 and not 432. Once out is set, later
                              // rectangles of the same width are ignored, so the first in drawing
                              // order counts.
                              if (out || rect == nullptr || rect->width != slide_width) return;
                              out = NotesExportPlaced{t.tx, t.ty, t.sx};
                            });
  return out;
}

// Neither slide has a notes slide here, so the pages consist of the neutral master's shapes alone.
// The slides are also rendered on their own, to learn which texts the small images must show.
TEST(NotesExport, NeutralNotesPageShowsTheSlideAndItsNumber) {
  opc::OpcPackage deck = deck_package(2);
  drop_notes_master(deck);
  auto document = export_notes_pages(deck, {});
  // The message is evaluated only when the assertion fails, so error() is not called on a document
  // that holds a value. The other tests rely on the same order.
  ASSERT_TRUE(document) << document.error().message();
  auto slides = render_slides_document(deck, {});
  ASSERT_TRUE(slides);
  ASSERT_EQ(document->pages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const scene::RenderedPage& page = *document->pages[i];
    // The page is 540 by 720 pt, that is 7.5 by 10 inches in portrait.
    EXPECT_DOUBLE_EQ(page.width, 540);
    EXPECT_DOUBLE_EQ(page.height, 720);
    EXPECT_EQ(page.ordinal, i + 1);
    // A 960 x 540 slide in the 432 x 243 box at (54, 90) fills it at 0.45.
    auto image = slide_image_of(page, 960);
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->x, 54, 1e-9);
    EXPECT_NEAR(image->y, 90, 1e-9);
    EXPECT_NEAR(image->scale, 0.45, 1e-12);
    // The slide's texts, the page number, and nothing else.
    std::vector<std::string> expected = texts_of(*slides->pages[i]);
    expected.push_back(std::to_string(i + 1));
    std::vector<std::string> texts = texts_of(page);
    // Both lists are sorted, which leaves open whether the page number is drawn before or after
    // the slide. Duplicates still count: a text drawn once too often makes the lists differ.
    std::ranges::sort(expected);
    std::ranges::sort(texts);
    EXPECT_EQ(texts, expected);
  }
  // A deck without slides is a success with no pages and no diagnostics, not an error.
  auto none = export_notes_pages(deck_package(0), {});
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->pages.empty());
  EXPECT_TRUE(none->diagnostics.empty());
}

// Each case puts one notes slide into a one-slide deck and looks at three results: the texts that
// appear, those that must not, and the exact diagnostics for skipped placeholders.
TEST(NotesExport, NotesSlideTextMergesIntoTheMaster) {
  struct Case {
    const char* name;
    // True keeps the deck's notes master; false removes it and exports over the neutral one.
    bool own_master;
    std::string notes;                     // children of the notes slide's tree
    std::vector<std::string> shown;        // texts on the page
    std::vector<std::string> hidden;       // texts not on it
    std::vector<std::string> diagnostics;  // placeholder diagnostics
  };
  // Matching prefers an equal idx and otherwise gives a kindred box that nobody has claimed. Over
  // the neutral body box 3, a lone body 1 takes the box. With bodies 1 and 3, body 3 takes it by
  // its equal idx, although body 1 comes first. With bodies 1 and 7 neither is equal, so body 1
  // takes it as the first, and 7 is skipped with a diagnostic.
  const Case cases[] = {
      {"neutral master, body without idx", false,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", std::nullopt, "Remember"}),
       {"Remember"}, {}, {}},
      {"neutral master, body idx 3", false,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", 3, "Remember"}),
       {"Remember"}, {}, {}},
      // PowerPoint numbers the notes slide's body 1 under a master body 3.
      {"neutral master, body idx 1 takes the unclaimed body box", false,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", 1, "Remember"}),
       {"Remember"}, {}, {}},
      {"own master, body idx 1 and date idx 12 numbered on their own", true,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", 1, "Remember"}) +
           notes_export_placeholder(4, {"dt", 12, "Today"}),
       {"Remember", "Today"}, {}, {}},
      {"an equal idx wins over the unclaimed kindred one", false,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", 1, "Aside"}) +
           notes_export_placeholder(4, {"body", 3, "Remember"}),
       {"Remember"},
       {"Aside"},
       {"notes slide placeholder PlaceholderKey { ph_type: Body, idx: Some(1) } has no matching notes-master "
        "placeholder and was skipped"}},
      {"one box for two unclaimed bodies: the first takes it", false,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", 1, "Remember"}) +
           notes_export_placeholder(4, {"body", 7, "Aside"}),
       {"Remember"},
       {"Aside"},
       {"notes slide placeholder PlaceholderKey { ph_type: Body, idx: Some(7) } has no matching notes-master "
        "placeholder and was skipped"}},
      {"date and body sharing idx 1, as real decks write them", true,
       notes_export_placeholder(2, {"dt", 1, "Today"}) + notes_export_placeholder(3, {"sldImg", std::nullopt, ""}) +
           notes_export_placeholder(4, {"body", 3, "Remember"}),
       {"Today", "Remember"}, {}, {}},
      {"a text box of the notes slide is added", true,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_text_box(5, "Aside"), {"Aside"}, {}, {}},
      {"own master without a date placeholder on the notes slide skips nothing", true,
       notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", 3, "Remember"}),
       {"Remember"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage deck = deck_package(1);
    if (!c.own_master) drop_notes_master(deck);
    // own_master also decides the notes slide's master link, because the two must agree: a link
    // under the neutral master, or none under the deck's own, ends the export before any merge can
    // be observed.
    notes_export_add_notes(deck, 1, notes_xml(c.notes), NotesLinks{c.own_master, 0});
    auto document = export_notes_pages(deck, {});
    ASSERT_TRUE(document) << document.error().message();
    ASSERT_EQ(document->pages.size(), 1u);
    for (const auto& text : c.shown) EXPECT_TRUE(shows(*document->pages[0], text)) << text;
    for (const auto& text : c.hidden) EXPECT_FALSE(shows(*document->pages[0], text)) << text;
    // Only placeholder diagnostics are compared, so messages on other subjects do not disturb a
    // case. Their order and full wording do matter, and an empty expectation means that nothing
    // was skipped.
    std::vector<std::string> placeholder_notes;
    for (const auto& d : document->diagnostics) {
      if (d.starts_with("notes slide placeholder")) placeholder_notes.push_back(d);
    }
    EXPECT_EQ(placeholder_notes, c.diagnostics);
  }
}

// Each case damages one thing in a fresh two-slide deck and expects the whole export to fail with
// one exact text. A fault on slide 1 is enough; no document with the remaining page comes back.
TEST(NotesExport, FaultsEndTheExportWithTheirTexts) {
  // The lambdas below capture image and notes_type by reference, so both must be declared before
  // the cases and live until the loop has run.
  const std::string image = notes_export_placeholder(2, {"sldImg", std::nullopt, ""});
  const std::string notes_type = std::string(kRel) + "notesMaster";
  struct Case {
    const char* name;
    std::function<void(opc::OpcPackage&)> prepare;
    // Most faults carry the common prefix, so the cases leave it out. The leading '!' marks a text
    // that comes without it and is itself removed before the comparison.
    std::string message;  // after "presentation render failed: " unless it starts with '!'
  };
  const std::vector<Case> cases = {
      {"notes slide without a slide image", [&](opc::OpcPackage& d) {
         // The notes slide has a body only. A master placeholder without a counterpart is removed
         // in the merge, so the master's slide image goes too and the count afterwards is 0.
         notes_export_add_notes(d, 1, notes_xml(notes_export_placeholder(3, {"body", std::nullopt, "x"})));
       },
       "notes master has 0 visible slide-image placeholders, expected exactly one"},
      {"two notes masters", [&](opc::OpcPackage& d) {
         // The deck already has one link of this type, so this addition makes two.
         opc::add_relationship(*opc::part_relationships_mut(d, "/ppt/presentation.xml"), notes_type,
                               "notesMasters/notesMaster1.xml");
       },
       "/ppt/presentation.xml: found 2 relationships of type " + notes_type + ", expected exactly one"},
      {"own master, notes slide without its master link", [&](opc::OpcPackage& d) {
         // The slide link is correct here, so the absent master link is the only fault.
         notes_export_add_notes(d, 1, notes_xml(image), NotesLinks{false, 0});
       },
       "/ppt/notesSlides/notesSlide1.xml: found 0 relationships of type " + notes_type +
           ", expected exactly one"},
      {"neutral master, notes slide with a master link", [&](opc::OpcPackage& d) {
         // The notes slide names the deck's master while the presentation no longer does, so the
         // master it is compared with is the neutral one, under the part name in the message.
         drop_notes_master(d);
         notes_export_add_notes(d, 1, notes_xml(image), NotesLinks{true, 0});
       },
       "/ppt/notesSlides/notesSlide1.xml: notes master /ppt/notesMasters/notesMaster1.xml differs from "
       "presentation master /ppt/fenra-neutral-notes-export.xml"},
      {"notes slide of another slide", [&](opc::OpcPackage& d) {
         // The deck has two slides, so the named slide2.xml exists; the fault is only that slide 1
         // owns the notes slide.
         notes_export_add_notes(d, 1, notes_xml(image), NotesLinks{true, 2});
       },
       "/ppt/notesSlides/notesSlide1.xml: source slide /ppt/slides/slide2.xml differs from owner "
       "/ppt/slides/slide1.xml"},
      {"showMasterSp maybe", [&](opc::OpcPackage& d) {
         notes_export_add_notes(d, 1, notes_xml(image, " showMasterSp=\"maybe\""));
       },
       "invalid value: invalid notes showMasterSp Boolean"},
      {"two notes-slide bodies", [&](opc::OpcPackage& d) {
         // Two bodies with the same type and the same idx cannot be told apart, and that is an
         // error. Two bodies with different idx values are not: the merge cases above merely skip
         // the surplus one.
         notes_export_add_notes(d, 1, notes_xml(image + notes_export_placeholder(3, {"body", 3, "a"}) + notes_export_placeholder(4, {"body", 3, "b"})));
       },
       "notes slide has ambiguous placeholder PlaceholderKey { ph_type: Body, idx: Some(3) }"},
      {"master with a repeated relationship id", [&](opc::OpcPackage& d) {
         auto& rels = *opc::part_relationships_mut(d, "/ppt/notesMasters/notesMaster1.xml");
         // Copies the first relationship to keep its id, then changes type, target and mode. The
         // two links thus differ in everything but the id, and only the repeated id can cause the
         // failure.
         opc::Relationship link = rels.relationships.front();
         link.rel_type = std::string(kRel) + "hyperlink";
         link.target = "https://example.com/";
         link.target_mode = "External";
         rels.relationships.push_back(link);
       },
       "/ppt/notesMasters/notesMaster1.xml: duplicate relationship id rId1"},
      {"slide-image placeholder of width 0", [&](opc::OpcPackage& d) {
         // Written out by hand because notes_export_placeholder knows only one size. The width is
         // 0 and the height positive, so one empty dimension is enough to leave no area for the
         // slide.
         notes_export_add_notes(d, 1, notes_xml("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Img\"/><p:cNvSpPr/><p:nvPr><p:ph "
                                   "type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                                   "<a:ext cx=\"0\" cy=\"1000\"/></a:xfrm></p:spPr></p:sp>"));
       },
       "notes surface and slide-image placeholder do not correspond"},
      {"two notes slides", [&](opc::OpcPackage& d) {
         notes_export_add_notes(d, 1, notes_xml(image));
         // The second link names the same part as the first. The links are counted, not the
         // distinct notes slides behind them.
         opc::add_relationship(*opc::part_relationships_mut(d, "/ppt/slides/slide1.xml"),
                               std::string(kRel) + "notesSlide", "../notesSlides/notesSlide1.xml");
       },
       "!/ppt/slides/slide1.xml: found 2 notes-slide relationships, expected at most one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage deck = deck_package(2);
    c.prepare(deck);
    auto document = export_notes_pages(deck, {});
    ASSERT_FALSE(document);
    const std::string expected =
        c.message.starts_with('!') ? c.message.substr(1) : "presentation render failed: " + c.message;
    EXPECT_EQ(document.error().message(), expected);
  }
}

// The master's sldImg placeholder of a notes slide with showMasterSp off
// stays; its other shapes go.
// The sizes of the runs that show a text, in drawing order.
std::vector<double> sizes_of(const scene::RenderedPage& page, const std::string& text) {
  // The sizes are the runs' own, in points, before the item transform is applied.
  std::vector<double> out;
  scene::walk_display_items(page.items, scene::ItemTransform{},
                            [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
                              if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) {
                                if (g->text.find(text) != std::string::npos) out.push_back(g->size);
                              }
                              if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) {
                                if (r->run.piece.text.find(text) != std::string::npos) out.push_back(r->run.piece.size);
                              }
                            });
  return out;
}

// The same notes slide is exported under three forms of the master's p:notesStyle. The sizes must
// follow that style, both for a placeholder and for a text box that has no master counterpart.
TEST(NotesExport, NotesTextTakesTheNotesStyleSize) {
  const std::string master_name = "/ppt/notesMasters/notesMaster1.xml";
  struct Case {
    const char* name;
    std::function<std::string(std::string)> change;  // of the notes master's XML
    // 18 doubles as the mark of the case without a notes style; the check after the change relies
    // on no other case using it.
    double size;
  };
  // Returns an edit that rewrites the 12 pt sizes of the notes style. The sz attribute counts
  // hundredths of a point, so "2000" means 20 pt. The size must have four digits and must not be
  // "1200", for the reasons given at the loop.
  const auto style_size = [](const char* size) {
    return [size](std::string xml) {
      const size_t start = xml.find("<p:notesStyle>");
      const size_t end = xml.find("</p:notesStyle>");
      // The old and the new attribute are both 9 characters long, so end stays valid across
      // replacements. The search resumes at the replaced spot and moves on only because the new
      // text no longer matches. When no match is left, find returns npos, which is not below end,
      // and the loop stops.
      for (size_t at = xml.find("sz=\"1200\"", start); at < end; at = xml.find("sz=\"1200\"", at)) {
        xml.replace(at, 9, std::string("sz=\"") + size + "\"");
      }
      return xml;
    };
  };
  const Case cases[] = {
      {"the template's notes style", [](std::string xml) { return xml; }, 12},
      {"a notes style of 20 pt", style_size("2000"), 20},
      // Without a notes style, the presentation's default text style holds.
      {"no notes style",
       [](std::string xml) {
         // Erases from the opening tag through the closing one: the length is the position of the
         // closing tag plus its own length, minus start.
         const size_t start = xml.find("<p:notesStyle>");
         const std::string close = "</p:notesStyle>";
         return xml.erase(start, xml.find(close) + close.size() - start);
       },
       18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage deck = deck_package(1);
    const std::string master(*opc::part_bytes(deck, master_name));
    const std::string changed = c.change(master);
    // Checks that the edit did what the case says, so that a master without p:notesStyle cannot
    // make a size case pass or fail for the wrong reason.
    ASSERT_EQ(changed.find("<p:notesStyle>") != std::string::npos, c.size != 18);
    opc::set_part_bytes(deck, master_name, changed);
    notes_export_add_notes(deck, 1,
              notes_xml(notes_export_placeholder(2, {"sldImg", std::nullopt, ""}) + notes_export_placeholder(3, {"body", 3, "Remember"}) +
                        notes_export_text_box(5, "Aside")));
    auto document = export_notes_pages(deck, {});
    ASSERT_TRUE(document) << document.error().message();
    ASSERT_EQ(document->pages.size(), 1u);
    // The body placeholder and a text box alike.
    EXPECT_EQ(sizes_of(*document->pages[0], "Remember"), std::vector<double>{c.size});
    // Comparing with a one-element list also demands that the text is drawn exactly once; a second
    // copy or a split run fails even at the right size.
    EXPECT_EQ(sizes_of(*document->pages[0], "Aside"), std::vector<double>{c.size});
  }
}

// The tree has four children: a text box, a group holding only a text box, a group holding a
// placeholder, and a placeholder. The filter looks into groups, so the second group stays for the
// sake of its content while the first goes with the text box.
TEST(NotesExport, ShowMasterShapesOffKeepsOnlyPlaceholders) {
  std::vector<pml::ShapeElement> shapes;
  auto parsed = pml::parse_notes_slide(pml::SharedBytes(notes_xml(
      notes_export_text_box(7, "Logo") + "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"8\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>" + notes_export_text_box(9, "Inner") + "</p:grpSp>" +
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"10\" name=\"H\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
      notes_export_placeholder(11, {"sldImg", 2, ""}) + "</p:grpSp>" + notes_export_placeholder(12, {"body", 3, "x"}))));
  ASSERT_TRUE(parsed);
  // From here on the name tree means this result and hides the helper function of the same name,
  // so the XML has to be built before it.
  auto tree = pml::read_shape_tree(parsed->common);
  ASSERT_TRUE(tree);
  retain_placeholder_shapes(tree->children);
  ASSERT_EQ(tree->children.size(), 2u);
  // The kept group remains a group with its placeholder inside; the placeholder is not lifted to
  // the top level.
  ASSERT_NE(tree->children[0].group(), nullptr);
  EXPECT_EQ(tree->children[0].group()->children.size(), 1u);
  EXPECT_NE(tree->children[1].sp(), nullptr);
}

// A slide-number field outside the page-number placeholder shows 1 on
// every page: the surface is drawn as the first and only slide.
TEST(NotesExport, SlideNumberFieldsOutsideThePageNumberBoxShowOne) {
  opc::OpcPackage deck = deck_package(2);
  const std::string master = "/ppt/notesMasters/notesMaster1.xml";
  std::string xml(*opc::part_bytes(deck, master));
  // The field's cached text is 9, a number that nothing else on the two pages shows, so a 9 in the
  // output would mean that the cached text was drawn instead of the computed one.
  const std::string box =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"90\" name=\"Counter\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
      "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p>"
      "<a:fld id=\"{5A2E4C10-0000-4000-8000-000000000009}\" type=\"slidenum\"><a:t>9</a:t></a:fld></a:p>"
      "</p:txBody></p:sp>";
  const size_t at = xml.find("</p:spTree>");
  // Needed before the insert, since std::string::insert throws for a position of npos.
  ASSERT_NE(at, std::string::npos);
  xml.insert(at, box);
  opc::set_part_bytes(deck, master, xml);
  auto document = export_notes_pages(deck, {});
  ASSERT_TRUE(document) << document.error().message();
  ASSERT_EQ(document->pages.size(), 2u);
  // The second page is the telling one: on the first, the page number is itself 1 and would hide
  // where a "1" comes from.
  const auto second = texts_of(*document->pages[1]);
  // The box's field and the page number; the slide's own texts say 2.
  EXPECT_EQ(std::count(second.begin(), second.end(), "1"), 1);
  // The field must be computed anew, so its cached text may not appear.
  EXPECT_EQ(std::count(second.begin(), second.end(), "9"), 0);
}

// Master placeholders take their counterparts' text, or their whole shape
// when the counterpart has a style of its own; a counterpart claimed twice
// or twice over fails.
TEST(NotesExport, PlaceholderMergeRules) {
  // All the references have idx 0 or name the minor font, so the style changes little in looks.
  // What counts is that p:style is there at all, since that switches the merge from copying text
  // to replacing the shape.
  const std::string style =
      "<p:style><a:lnRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"0\">"
      "<a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
      "</a:effectRef><a:fontRef idx=\"minor\"/></p:style>";
  struct Case {
    const char* name;
    // The children of the two shape trees. Ids from 2 stand on the master side and ids from 12 on
    // the notes side.
    std::string master, notes;
    std::string result;  // "name:text" per remaining shape, or the failure text
  };
  // The name in a result tells whose shape remains. "P2:New" is the master's shape with the notes
  // text, "P12:New" the notes slide's own shape, and "P2:" shows that a counterpart without text
  // clears the master's "Old". The two failures rest on kindred types: a master body without idx
  // matches both a body and a subTitle, and a body matches both a master body and an obj.
  const Case cases[] = {
      {"text only", notes_export_placeholder(2, {"body", 3, "Old"}), notes_export_placeholder(12, {"body", 3, "New"}), "P2:New"},
      {"own style replaces the shape", notes_export_placeholder(2, {"body", 3, "Old"}),
       notes_export_placeholder(12, {"body", 3, "New", style}), "P12:New"},
      {"no text on the notes side", notes_export_placeholder(2, {"body", 3, "Old"}), notes_export_placeholder(12, {"body", 3, ""}), "P2:"},
      {"no counterpart removes the master's", notes_export_placeholder(2, {"body", 3, "Old"}) + notes_export_placeholder(3, {"hdr", {}, "H"}),
       notes_export_placeholder(12, {"hdr", {}, "Head"}), "P3:Head"},
      {"one master placeholder, two counterparts", notes_export_placeholder(2, {"body", {}, "Old"}),
       notes_export_placeholder(12, {"body", 1, "a"}) + notes_export_placeholder(13, {"subTitle", 2, "b"}),
       "presentation render failed: notes master placeholder PlaceholderKey { ph_type: Body, idx: None } matches "
       "multiple notes-slide placeholders"},
      {"two master placeholders, one counterpart", notes_export_placeholder(2, {"body", {}, "a"}) + notes_export_placeholder(3, {"obj", {}, "b"}),
       notes_export_placeholder(12, {"body", {}, "New"}),
       "presentation render failed: notes master has duplicate placeholder PlaceholderKey { ph_type: Object, idx: "
       "None }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The master side is parsed as a notes slide as well. Only its shape tree is used, so the kind
    // of root does not matter, and one helper builds both sides.
    auto master = pml::parse_notes_slide(pml::SharedBytes(notes_xml(c.master)));
    auto notes = pml::parse_notes_slide(pml::SharedBytes(notes_xml(c.notes)));
    ASSERT_TRUE(master && notes);
    auto shapes = pml::read_shape_tree(master->common);
    auto notes_shapes = pml::read_shape_tree(notes->common);
    ASSERT_TRUE(shapes && notes_shapes);
    auto placeholders = collect_notes_placeholders(notes_shapes->children);
    ASSERT_TRUE(placeholders);
    std::set<size_t> used;
    // The merge changes shapes->children in place, and the loop below reads the outcome from
    // there. After a failure the shapes are not looked at, and the error text becomes the result.
    auto merged = merge_notes_placeholders(shapes->children, *placeholders, used);
    std::string result;
    if (!merged) {
      result = merged.error().message();
    } else {
      for (const auto& element : shapes->children) {
        // Dereferenced without a test, so a case may contain only p:sp elements and no groups or
        // pictures.
        const pml::SpShape& sp = *element.sp();
        if (!result.empty()) result += " ";
        // The parentheses matter, since + binds tighter than ?:. A shape without a text body adds
        // an empty text, which gives "P2:" with nothing behind it.
        result += *pml::shape_element_name(element) + ":" +
                  (sp.text_body ? dml::paragraphs_plain_text((*sp.text_body)->paragraphs) : "");
      }
    }
    EXPECT_EQ(result, c.result);
  }
}

// Runs one set of seven shapes through retain_export_shapes with different p:hf flags. Header,
// date, footer and page number follow their flags, the body follows has_notes, and the text box
// stays in every case.
TEST(ExportSurface, HeaderFooterAndPageNumberRules) {
  // Two shapes probe edges. The number field's type is written in capitals and must still be
  // recognized. P7 is a body whose text is a single space, and it appears in none of the expected
  // lists, even with a notes slide.
  const std::string shapes_xml = notes_export_placeholder(2, {"hdr", std::nullopt, "Head"}) + notes_export_placeholder(3, {"dt", 1, "Day"}) +
                                 notes_export_placeholder(4, {"body", 3, "Words"}) + notes_export_placeholder(5, {"ftr", 4, "Foot"}) +
                                 notes_export_placeholder(6, {"sldNum", 5, "#", "", "SLIDENUM"}) +
                                 notes_export_placeholder(7, {"body", 8, " "}) + notes_export_text_box(9, "Always");
  struct Case {
    const char* name;
    std::string hf;  // a p:hf element, or none
    bool has_notes;
    std::vector<std::string> names;  // kept, in order
    std::string number_text;         // the page-number placeholder's plain text
  };
  // Without p:hf all four kinds stay, and a flag that is not written counts as on: with sldNum="0"
  // and hdr="false", P6 and P2 go while the date P3 and the footer P5 remain. Both spellings of
  // false, "0" and "false", are covered.
  const Case cases[] = {
      {"no flags, no notes slide", "", false, {"P2", "P3", "P5", "P6", "Box"}, "3"},
      {"no flags, with notes slide", "", true, {"P2", "P3", "P4", "P5", "P6", "Box"}, "3"},
      {"sldNum 0 and hdr false", R"(<p:hf sldNum="0" hdr="false"/>)", true, {"P3", "P4", "P5", "Box"}, ""},
      {"dt and ftr off", R"(<p:hf dt="0" ftr="0"/>)", false, {"P2", "P6", "Box"}, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = pml::parse_notes_master(pml::SharedBytes(
        std::string("<p:notesMaster") + kNotesExportNs + "><p:cSld>" + tree(shapes_xml) +
        "</p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
        "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
        "hlink=\"hlink\" folHlink=\"folHlink\"/>" + c.hf + "</p:notesMaster>"));
    ASSERT_TRUE(parsed) << xml::to_string(parsed.error());
    auto shapes = pml::read_shape_tree(parsed->common);
    ASSERT_TRUE(shapes);
    // A null pointer stands for a master without p:hf, which is different from one with all flags
    // off. The final 3 is the page number that the placeholder must show.
    retain_export_shapes(shapes->children, parsed->header_footer ? &*parsed->header_footer : nullptr, c.has_notes,
                         3);
    std::vector<std::string> names;
    std::string number;
    for (const auto& element : shapes->children) {
      const auto name = pml::shape_element_name(element);
      // Any shape without a name in "P" is listed as "Box", which here is only the text box.
      names.push_back(name && name->starts_with("P") ? *name : "Box");
      if (name == "P6") {
        const pml::SpShape& sp = *element.sp();
        // The kept placeholder no longer has its old type but the export's own page-number type.
        // An ordinary slide-number field would show 1 on every page, so the page number needs a
        // type of its own.
        EXPECT_EQ(pml::placeholder_type_token(*sp.non_visual.placeholder->ph_type), kExportPageNumberType);
        number = dml::paragraphs_plain_text((*sp.text_body)->paragraphs);
        if (c.has_notes) {
          // std::get throws unless the first run element is a field, so this also checks that the
          // number remains a field and is not turned into a plain run.
          const auto& field = std::get<dml::BoxedField>((*sp.text_body)->paragraphs[0].run_elements[0]);
          EXPECT_EQ(field->field_type, std::string(kExportPageNumberType));
        }
      }
    }
    EXPECT_EQ(names, c.names);
    // number stays empty when the loop does not meet P6, which is what the case with sldNum="0"
    // expects.
    EXPECT_EQ(number, c.number_text);
  }
}

// A handout master's page-number placeholder counts the pages; its
// shapes are drawn under the slides.
TEST(HandoutExport, OwnHandoutMasterNumbersItsPages) {
  // Seven slides give two pages, so the page number has to change from 1 to 2, and the second page
  // holds slide 7 alone.
  opc::OpcPackage deck = deck_package(7);
  const std::string master = "/ppt/handoutMasters/handoutMaster1.xml";
  // Both placeholders have positions of their own, so each could be drawn. The header is held back
  // only by hdr="0" in p:hf; without a position its absence would prove nothing.
  opc::set_part_bytes(deck, master,
                      std::string("<p:handoutMaster") + kNotesExportNs + "><p:cSld>" +
                          tree(notes_export_placeholder(2, {"sldNum", 5, "#", "", "slidenum", true}) +
                               "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Head\"/><p:cNvSpPr/><p:nvPr><p:ph "
                               "type=\"hdr\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                               "<a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/>"
                               "<a:lstStyle/><a:p><a:r><a:t>Header text</a:t></a:r></a:p></p:txBody></p:sp>") +
                          "</p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                          "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
                          "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/><p:hf hdr=\"0\"/>"
                          "</p:handoutMaster>");
  opc::set_override_content_type(deck.content_types, master,
                                 "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml");
  opc::RelationshipSet rels;
  // The handout master has its own theme link, since the scheme colors in its p:clrMap are looked
  // up in a theme.
  opc::add_relationship(rels, std::string(kRel) + "theme", "../theme/theme2.xml");
  opc::set_part_relationships(deck, master, rels);
  // The export finds the master through this link from the presentation; the part and its content
  // type alone would not bring it into use.
  opc::add_relationship(*opc::part_relationships_mut(deck, "/ppt/presentation.xml"),
                        std::string(kRel) + "handoutMaster", "handoutMasters/handoutMaster1.xml");
  auto document = export_handout_pages(deck, 4, {});
  ASSERT_TRUE(document) << document.error().message();
  ASSERT_EQ(document->pages.size(), 2u);
  for (size_t p = 0; p < 2; ++p) {
    const auto texts = texts_of(*document->pages[p]);
    ASSERT_FALSE(texts.empty());
    // The master's page number first, the slide numbers after it.
    EXPECT_EQ(texts.front(), std::to_string(p + 1));
    // The last text belongs to the last slide drawn on the page: slide 6 on the first page and
    // slide 7 on the second.
    EXPECT_EQ(texts.back(), std::to_string(p == 0 ? 6 : 7));
    EXPECT_FALSE(shows(*document->pages[p], "Header text"));
  }

  // A slide-image placeholder of positive size has no slide to show.
  std::string with_image(*opc::part_bytes(deck, master));
  // Inserted as the last child of the tree. Relationships and content type stay as set above, so
  // the only difference from the successful export is this placeholder.
  with_image.insert(with_image.find("</p:spTree>"),
                    "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Img\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"sldImg\"/>"
                    "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1000\" cy=\"1000\"/>"
                    "</a:xfrm></p:spPr></p:sp>");
  opc::set_part_bytes(deck, master, with_image);
  auto refused = export_handout_pages(deck, 4, {});
  // The handout export refuses the master outright instead of leaving the box empty, and with the
  // same text that the notes export gives for a placeholder of width 0.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "presentation render failed: notes surface and slide-image placeholder do not correspond");
}

}  // namespace
}  // namespace quarn::core
