// Notes slides made on first need, from the deck's notes master or the
// template's, and their text.
#include "core/notes_slide.hh"

#include <gtest/gtest.h>

#include <functional>

#include "core/notes_master_registration.hh"
#include "dml/text_ops.hh"
#include "opc/content_types.hh"
#include "pml/shape_id.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_part_shape_tree.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Writes each top-level shape as "name#id", with "+text" when the shape is an sp that has a text
// body. One list comparison thus checks order, names, ids and text bodies together. A shape
// without a name shows as "?", one without a readable id as 0.
std::vector<std::string> notes_shapes(const pml::NotesSlidePart& notes) {
  std::vector<std::string> out;
  auto tree = pml::shared_shape_tree(notes.common);
  EXPECT_TRUE(tree);
  for (const auto& e : (*tree)->children) {
    out.push_back(pml::shape_element_name(e).value_or("?") + "#" +
                  std::to_string(pml::parse_shape_id_attribute(e).value_or(0)) +
                  (e.sp() && e.sp()->text_body ? "+text" : ""));
  }
  return out;
}

// Lists the text of the body placeholder's paragraphs, one entry per paragraph. The slide must
// already have notes, since they are dereferenced without a check, and a shape that counts as a
// body must have a text body.
std::vector<std::string> notes_paragraphs(const Presentation& p, uint64_t slide) {
  std::vector<std::string> out;
  auto tree = pml::shared_shape_tree(p.slides[slide].notes->notes.get().common);
  EXPECT_TRUE(tree);
  for (const auto& e : (*tree)->children) {
    const auto* sp = e.sp();
    // A placeholder with no written type is passed over here, not taken for a body. That is the
    // same line the Refusals test draws for add_notes_slide.
    if (!sp || !sp->non_visual.placeholder || !sp->non_visual.placeholder->ph_type ||
        sp->non_visual.placeholder->ph_type->kind != pml::PlaceholderKind::Body) {
      continue;
    }
    for (const auto& paragraph : (*sp->text_body)->paragraphs) {
      // The paragraphs go in one at a time, as a list of one, so an empty paragraph stays visible
      // as its own "" entry and is not merged into its neighbours' text.
      out.push_back(dml::paragraphs_plain_text({paragraph}));
    }
  }
  return out;
}

// The deck without any notes master.
opc::OpcPackage deck_without_notes_master(int slides) {
  // Four things tie the master to the deck: its bytes, its own relationships, the presentation's
  // relationship to it and the entry in presentation.xml. All four go, so nothing is left that
  // points at a missing part. The master's theme is left in place, and
  // TemplateNotesMasterForADeckWithout depends on that name staying taken.
  opc::OpcPackage package = deck_package(slides);
  (void)opc::remove_part_bytes(package, "/ppt/notesMasters/notesMaster1.xml");
  (void)opc::remove_part_relationships(package, "/ppt/notesMasters/notesMaster1.xml");
  // Matched by target and not by id, so the helper does not depend on how the fixture numbers its
  // relationships.
  opc::part_relationships_mut(package, "/ppt/presentation.xml")->relationships.erase_if([](const opc::Relationship& r) { return r.target.find("notesMaster") != std::string::npos; });
  std::string xml(*opc::part_bytes(package, "/ppt/presentation.xml"));
  const size_t begin = xml.find("<p:notesMasterIdLst>");
  // Points just past the closing tag, so the erase takes the whole element, tags included.
  const size_t end = xml.find("</p:notesMasterIdLst>") + std::string_view("</p:notesMasterIdLst>").size();
  xml.erase(begin, end - begin);
  opc::set_part_bytes(package, "/ppt/presentation.xml", std::move(xml));
  return package;
}

TEST(NotesSlide, MadeFromTheNotesMasterWithTheText) {
  struct Case {
    std::string text;
    // Each line break starts a new paragraph: "one\ntwo\n" gives three, the last one empty, "\r\n"
    // counts as one break, and a text without characters still gives one empty paragraph.
    std::vector<std::string> paragraphs;
  } cases[] = {
      {"", {""}},
      {"one\ntwo\n", {"one", "two", ""}},
      {"one\r\ntwo", {"one", "two"}},
  };
  for (const Case& c : cases) {
    Presentation p = open_deck(deck_package(2));
    // Slide indexes count from 0, so this is slide2.xml. Its notes part is still notesSlide1.xml,
    // because notes parts are numbered among themselves and not after their slide.
    auto done = add_notes_slide(p, 1, c.text);
    ASSERT_TRUE(done) << done.error().message();
    ASSERT_TRUE(p.slides[1].notes);
    EXPECT_FALSE(p.slides[0].notes);
    EXPECT_EQ(p.slides[1].notes->part_name, "/ppt/notesSlides/notesSlide1.xml");
    // The names count from 1 and the ids from 2, in tree order. Of the three shapes, just the
    // notes placeholder gets a text body.
    EXPECT_EQ(notes_shapes(p.slides[1].notes->notes.get()),
              (std::vector<std::string>{"Slide Image Placeholder 1#2", "Notes Placeholder 2#3+text",
                                        "Slide Number Placeholder 3#4"}));
    EXPECT_EQ(notes_paragraphs(p, 1), c.paragraphs) << c.text;
    EXPECT_EQ(opc::content_type_of(*p.package.content_types, "/ppt/notesSlides/notesSlide1.xml"),
              kNotesSlideContentType);
    const opc::RelationshipSet* rels = opc::part_relationships(p.package, "/ppt/notesSlides/notesSlide1.xml");
    // Both checks must stop the test, because the lines after them dereference the set and index
    // its first two entries.
    ASSERT_NE(rels, nullptr);
    ASSERT_EQ(rels->relationships.size(), 2u);
    // Targets are relative to the notes slide's own folder: "../" leaves /ppt/notesSlides for
    // /ppt. The master's relationship comes first, then the one back to the slide.
    EXPECT_EQ(rels->relationships[0].target, "../notesMasters/notesMaster1.xml");
    EXPECT_EQ(rels->relationships[1].target, "../slides/slide2.xml");
    // A second text replaces the first in place.
    ASSERT_TRUE(add_notes_slide(p, 1, "again"));
    EXPECT_EQ(notes_paragraphs(p, 1), std::vector<std::string>{"again"});
  }
}

TEST(NotesSlide, TemplateNotesMasterForADeckWithout) {
  Presentation p = open_deck(deck_without_notes_master(1));
  // Makes sure the fixture really lost its master. Otherwise the call below would use the deck's
  // own and the test would pass without touching the template's.
  ASSERT_FALSE(p.notes_master);
  auto done = add_notes_slide(p, 0, "hello");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(p.notes_master_part_name, "/ppt/notesMasters/notesMaster1.xml");
  const opc::RelationshipSet* master_rels =
      opc::part_relationships(p.package, "/ppt/notesMasters/notesMaster1.xml");
  ASSERT_NE(master_rels, nullptr);
  // The theme is the one part the imported master refers to, and it starts a relationship set of
  // its own, hence rId1.
  ASSERT_EQ(master_rels->relationships.size(), 1u);
  EXPECT_EQ(master_rels->relationships[0].id, "rId1");
  EXPECT_EQ(master_rels->relationships[0].target, "../theme/theme3.xml");  // theme2 stayed behind
  EXPECT_EQ(opc::content_type_of(*p.package.content_types, "/ppt/theme/theme3.xml"), kThemeContentType);
  EXPECT_EQ(notes_paragraphs(p, 0), std::vector<std::string>{"hello"});
}

// A refused call must report an error and leave the notes model equal to what it was. The loop
// covers notes that cannot take text, the end an index with no slide.
TEST(NotesSlide, Refusals) {
  // A notes slide without a body placeholder, and one whose body has no type.
  for (const std::string& shapes : {std::string(), ph_sp(2, "idx=\"1\"")}) {
    opc::OpcPackage package = deck_package(1);
    const std::string notes = "/ppt/notesSlides/notesSlide1.xml";
    // The notes part is put together by hand: bytes, content type, a relationship to the master
    // and one from the slide. The open finds the notes through the slide's relationship, which the
    // first assertion after it confirms.
    opc::set_part_bytes(package, notes,
                        "<p:notes " + std::string(kNs) + "><p:cSld>" + tree_xml(shapes) + "</p:cSld></p:notes>");
    opc::set_override_content_type(package.content_types, notes, kNotesSlideContentType);
    auto& rels = opc::part_relationships_entry(package, notes);
    opc::add_relationship(rels, std::string(kRel) + "notesMaster", "../notesMasters/notesMaster1.xml");
    opc::add_relationship(opc::part_relationships_entry(package, "/ppt/slides/slide1.xml"),
                          std::string(kRel) + "notesSlide", "../notesSlides/notesSlide1.xml");
    Presentation p = open_deck(std::move(package));
    ASSERT_TRUE(p.slides[0].notes);
    const auto before = p.slides[0].notes->notes.model;
    auto done = add_notes_slide(p, 0, "x");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "set notes text failed: notes slide has no body placeholder");
    EXPECT_EQ(p.slides[0].notes->notes.model, before);
  }
  Presentation p = open_deck(deck_package(1));
  // In a deck of one slide the valid index is 0, so 1 is the first one out of range.
  auto bad = add_notes_slide(p, 1, "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), PresentationErrorCode::kUnknownSlideIndex);
}

// The call is for slide 2, but what stops it is slide 1: its notes have no notesMaster
// relationship, and listing the master now would change what they inherit.
TEST(NotesMaster, RegistrationRefusedWhenItWouldChangeInheritance) {
  // An unlisted notes master, and a notes slide that does not follow it.
  opc::OpcPackage package = deck_package(2);
  std::string xml(*opc::part_bytes(package, "/ppt/presentation.xml"));
  const size_t begin = xml.find("<p:notesMasterIdLst>");
  const size_t end = xml.find("</p:notesMasterIdLst>") + std::string_view("</p:notesMasterIdLst>").size();
  // Here only the list entry goes. The master's part and the presentation's relationship to it
  // stay, which makes the master unlisted, whereas deck_without_notes_master leaves none at all.
  xml.erase(begin, end - begin);
  opc::set_part_bytes(package, "/ppt/presentation.xml", std::move(xml));
  const std::string notes = "/ppt/notesSlides/notesSlide1.xml";
  opc::set_part_bytes(package, notes,
                      "<p:notes " + std::string(kNs) + "><p:cSld>" + tree_xml(ph_sp(2, "type=\"body\"")) +
                          "</p:cSld></p:notes>");
  opc::set_override_content_type(package.content_types, notes, kNotesSlideContentType);
  // The slide relationship is the only one these notes get. With a notesMaster relationship as
  // well they would follow the master, and the case would no longer be the one meant.
  opc::add_relationship(opc::part_relationships_entry(package, notes), std::string(kRel) + "slide",
                        "../slides/slide1.xml");
  opc::add_relationship(opc::part_relationships_entry(package, "/ppt/slides/slide1.xml"),
                        std::string(kRel) + "notesSlide", "../notesSlides/notesSlide1.xml");
  Presentation p = open_deck(std::move(package));
  auto done = add_notes_slide(p, 1, "x");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(),
            "malformed PresentationML part /ppt/presentation.xml: registering a notes master would change "
            "existing notes inheritance");
  EXPECT_FALSE(p.slides[1].notes);
}

// Registration leaves a listed notes master and its part as they are, lists
// an unlisted one, and refuses a list naming another relationship.
TEST(NotesMaster, RegistrationListsOnlyWhatIsMissing) {
  const std::string list_open = "<p:notesMasterIdLst>";
  const std::string list_close = "</p:notesMasterIdLst>";
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;  // of presentation.xml's notes master list
    std::string error;                        // empty: registration succeeds
    bool edited;                              // the presentation part is edited
  };
  const std::string disagrees =
      "malformed PresentationML part /ppt/presentation.xml: invalid value: notes master list disagrees "
      "with its global relationship";
  const std::vector<Case> cases = {
      {"listed", [](std::string&) {}, "", false},
      {"unlisted",
       [&](std::string& xml) {
         const size_t begin = xml.find(list_open);
         xml.erase(begin, xml.find(list_close) + list_close.size() - begin);
       },
       "", true},
      {"listed under another relationship",
       [&](std::string& xml) {
         // The 6 is the length of r:id=" and moves the position to the first character of the
         // value. The replacement runs up to the closing quote, so the list names rId999 while the
         // relationship keeps its own id.
         const size_t id = xml.find("r:id=\"", xml.find(list_open)) + 6;
         xml.replace(id, xml.find('"', id) - id, "rId999");
       },
       disagrees, false},
      {"listed twice",
       [&](std::string& xml) {
         // Copies what stands between the tags and inserts it before the closing one, so one entry
         // becomes two equal ones. Both name the right relationship, yet a list of two is refused.
         const size_t begin = xml.find(list_open) + list_open.size();
         const size_t end = xml.find(list_close);
         xml.insert(end, xml.substr(begin, end - begin));
       },
       disagrees, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opc::OpcPackage package = deck_package(2);
    std::string xml(*opc::part_bytes(package, "/ppt/presentation.xml"));
    // The edits search for this tag and use the position unchecked, so a fixture without the list
    // has to stop the test here.
    ASSERT_NE(xml.find(list_open), std::string::npos);
    c.edit(xml);
    opc::set_part_bytes(package, "/ppt/presentation.xml", xml);
    Presentation p = open_deck(std::move(package));
    // Held as a value and not as a reference, so it still shows the old state after registration
    // has edited the part.
    const pml::PresentationPart before = p.presentation_part.get();
    auto done = register_notes_master(p);
    ASSERT_EQ(bool(done), c.error.empty()) << (done ? "" : done.error().message());
    if (!done) {
      EXPECT_EQ(done.error().message(), c.error);
    }
    // The edit mark and the content are checked apart: a part marked as edited but equal fails
    // here, and one changed without the mark fails here too.
    EXPECT_EQ(!p.presentation_part.untouched(), c.edited);
    EXPECT_EQ(p.presentation_part.get() == before, !c.edited);
    if (c.edited) {
      const opc::Relationship* link = nullptr;
      // The id is looked up in the relationships, so the expected XML below follows whatever
      // number the fixture gave the master.
      for (const auto& r : opc::part_relationships(p.package, "/ppt/presentation.xml")->relationships) {
        if (r.target.find("notesMaster") != std::string::npos) link = &r;
      }
      ASSERT_NE(link, nullptr);
      auto written = pml::write_presentation(p.presentation_part.get());
      ASSERT_TRUE(written);
      EXPECT_NE(written->find("<p:notesMasterIdLst><p:notesMasterId r:id=\"" + link->id + "\"/></p:notesMasterIdLst>"),
                std::string::npos);
    }
  }
}

// Inheritance needs exactly one notesMaster relationship that resolves to the given master. A
// missing target mode and "Internal" both count as internal, while "internal" does not, since the
// case matters. Two relationships to the same master are refused as well.
TEST(NotesMaster, InheritanceTest) {
  using R = opc::Relationship;
  const std::string nm = std::string(kRel) + "notesMaster";
  struct Case {
    std::vector<R> relationships;
    bool inherits;
  } cases[] = {
      {{}, false},
      {{R{"rId1", nm, "../notesMasters/notesMaster1.xml", std::nullopt}}, true},
      {{R{"rId1", nm, "../notesMasters/notesMaster1.xml", "Internal"}}, true},
      {{R{"rId1", nm, "../notesMasters/notesMaster1.xml", "internal"}}, false},
      {{R{"rId1", nm, "../notesMasters/notesMaster2.xml", std::nullopt}}, false},
      {{R{"rId1", nm, "../notesMasters/notesMaster1.xml", std::nullopt},
        R{"rId2", nm, "../notesMasters/notesMaster1.xml", std::nullopt}},
       false},
  };
  for (const Case& c : cases) {
    // Targets resolve against the notes part's folder: from /ppt/notesSlides,
    // "../notesMasters/notesMaster1.xml" is /ppt/notesMasters/notesMaster1.xml, the name passed
    // in.
    EXPECT_EQ(inherits_notes_master("/ppt/notesSlides/notesSlide1.xml", "/ppt/notesMasters/notesMaster1.xml",
                                    c.relationships),
              c.inherits);
  }
}

// There are three outcomes: one direct body gives its text, no body gives success without a text,
// and two bodies or a body inside a group give an error.
TEST(NotesTextFrame, OneDirectBodyOrARefusal) {
  const std::string long_message =
      "notes text frame failed: notes_text_frame requires one direct Body placeholder without grouped or "
      "alternate bodies; use Slide.notes_text for aggregate reads (its existing setter selects the first "
      "writable body)";
  struct Case {
    std::string shapes;
    std::optional<std::string> text;
    bool refused;
  } cases[] = {
      {ph_sp(2, "type=\"body\"", "", "<a:p><a:r><a:t>Hello</a:t></a:r></a:p>"), "Hello", false},
      {ph_sp(2, "type=\"sldImg\""), std::nullopt, false},
      {ph_sp(2, "type=\"body\"") + ph_sp(3, "type=\"body\""), std::nullopt, true},
      {group_of(4, ph_sp(2, "type=\"body\"")), std::nullopt, true},
  };
  for (const Case& c : cases) {
    auto notes = pml::parse_notes_slide(pml::SharedBytes(
        "<p:notes " + std::string(kNs) + "><p:cSld>" + tree_xml(c.shapes) + "</p:cSld></p:notes>"));
    ASSERT_TRUE(notes);
    auto text = notes_text_frame_owner(&*notes);
    if (c.refused) {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().message(), long_message);
    } else {
      ASSERT_TRUE(text);
      // Compared as optionals, so "no body" matches only nullopt and a body with empty text would
      // not pass for it.
      EXPECT_EQ(*text, c.text);
    }
  }
}

}  // namespace
}  // namespace quarn::core
