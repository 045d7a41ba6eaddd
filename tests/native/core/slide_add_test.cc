// New slides: placeholder names and ids, part names, slide ids, the footer
// placeholders the header/footer flags ask for, and adding at a position.
#include "core/slide_add.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build.hh"
#include "core/field_ids.hh"
#include "core/footer_placeholders.hh"
#include "core/part_owners.hh"
#include "opc/content_types.hh"
#include "pml/shape_id.hh"
#include "pml/slide_part_shape_tree.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// (name, id) of the top-level shapes of a slide, groups as their own name
// followed by their children's.
std::vector<std::string> shape_names(const pml::SlidePart& slide) {
  std::vector<std::string> out;
  auto tree = pml::shared_shape_tree(slide.common);
  EXPECT_TRUE(tree);
  // The failed expectation above is already recorded, so an empty list is returned instead of
  // reading a tree that is not there.
  if (!tree) return out;
  // The walk calls itself for nested groups, so it needs a named std::function; a lambda stored
  // with auto could not refer to itself here.
  std::function<void(const std::vector<pml::ShapeElement>&)> walk = [&](const auto& shapes) {
    for (const pml::ShapeElement& e : shapes) {
      // A missing name shows as a question mark and a missing id as 0, so a flawed shape turns up
      // in the comparison instead of vanishing from the list.
      out.push_back(pml::shape_element_name(e).value_or("?") + "#" +
                    std::to_string(pml::parse_shape_id_attribute(e).value_or(0)));
      if (const auto* g = e.group()) walk(g->children);
    }
  };
  walk((*tree)->children);
  return out;
}

// Replaces the second layout, which is layout index 1 in the calls to add_slide, and rewrites the
// master only if shapes or flags are given for it. Both parts are replaced before the deck is
// opened, so the opened presentation is read from the new content.
Presentation deck_with_layout(int slides, const std::string& layout, std::string_view master_shapes = "",
                              std::string_view master_hf = "") {
  opc::OpcPackage package = deck_package(slides);
  opc::set_part_bytes(package, layout_part(2), layout);
  if (!master_shapes.empty() || !master_hf.empty()) {
    opc::set_part_bytes(package, "/ppt/slideMasters/slideMaster1.xml",
                        master_with(package, master_shapes, master_hf));
  }
  return open_deck(std::move(package));
}

// The table fixes three rules. No type at all means a content placeholder, an unknown type falls
// back to the bare word and is numbered by the shape id, and a vertical orientation puts Vertical
// in front. A type that is vertical by itself does not get the word twice: vertTitle with the
// vertical orientation stays Vertical Title.
TEST(PlaceholderNames, TypeAndOrientChooseTheBase) {
  struct Case {
    std::optional<std::string_view> type;
    bool vertical;
    std::string_view base;
    bool by_id;
  } cases[] = {
      {"title", false, "Title", false},          {"ctrTitle", false, "Title", false},
      {"subTitle", false, "Subtitle", false},    {"body", false, "Text Placeholder", false},
      {std::nullopt, false, "Content Placeholder", false},
      {"obj", false, "Content Placeholder", false},
      {"chart", false, "Chart Placeholder", false}, {"tbl", false, "Table Placeholder", false},
      {"clipArt", false, "ClipArt Placeholder", false}, {"dgm", false, "SmartArt Placeholder", false},
      {"media", false, "Media Placeholder", false}, {"sldImg", false, "Slide Image Placeholder", false},
      {"pic", false, "Picture Placeholder", false}, {"hdr", false, "Header Placeholder", false},
      {"dt", false, "Date Placeholder", false},  {"sldNum", false, "Slide Number Placeholder", false},
      {"ftr", false, "Footer Placeholder", false}, {"vertTitle", false, "Vertical Title", false},
      {"vertBody", false, "Vertical Text Placeholder", false},
      {"vertObj", false, "Vertical Content Placeholder", false},
      {"somethingElse", false, "Placeholder", true},
      {"body", true, "Vertical Text Placeholder", false}, {"title", true, "Vertical Title", false},
      {"subTitle", true, "Vertical Subtitle", false}, {"vertTitle", true, "Vertical Title", false},
      {"somethingElse", true, "Vertical Placeholder", true},
  };
  for (const Case& c : cases) {
    pml::PlaceholderRef ph;
    // Without a type the field stays unset, which is a different input from an unknown token, as
    // the two rows with Content Placeholder and the plain Placeholder show.
    if (c.type) ph.ph_type = pml::placeholder_type_from_token(*c.type);
    // The orientation is passed as a raw attribute, so the function under test has to look it up
    // by name.
    if (c.vertical) ph.attributes.push_back({"orient", "vert"});
    PlaceholderNameBase base = placeholder_name_base(ph);
    EXPECT_EQ(base.base, c.base) << c.type.value_or("(none)") << " vertical " << c.vertical;
    EXPECT_EQ(base.numbered_by_id, c.by_id) << c.type.value_or("(none)");
  }
}

TEST(AddSlide, CopiesTopLevelContentPlaceholdersWithNamesFromTheirIds) {
  // The layout mixes what is copied with what is not. The title, the untyped, the vertical body
  // and the unknown placeholder come over; the date belongs to the footer kinds, the body in the
  // group is not at the top level, and the last one is a picture element instead of a shape.
  const std::string shapes =
      ph_sp(2, "type=\"title\"") + ph_sp(3, "idx=\"1\"") + ph_sp(4, "type=\"body\" orient=\"vert\" idx=\"2\"") +
      ph_sp(5, "type=\"dt\" idx=\"10\"", xfrm_xml(0, 0, 10, 10)) + ph_sp(6, "type=\"fancy\" idx=\"3\"") +
      group_of(7, ph_sp(8, "type=\"body\" idx=\"4\"")) +
      "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr><p:ph type=\"pic\" idx=\"5\"/>"
      "</p:nvPr></p:nvPicPr><p:blipFill/><p:spPr/></p:pic>";
  Presentation p = deck_with_layout(1, layout_xml(shapes));
  auto entry = add_slide(p, 1);
  ASSERT_TRUE(entry) << entry.error().message();
  // Ids are given out anew from 2 without gaps, so the layout's shape 6 becomes 5. Known kinds
  // carry the id less one in their name, as in Title 1 with id 2, while the unknown kind carries
  // the id itself, as in Placeholder 5 with id 5.
  EXPECT_EQ(shape_names(entry->slide.get()),
            (std::vector<std::string>{"Title 1#2", "Content Placeholder 2#3",
                                      "Vertical Text Placeholder 3#4", "Placeholder 5#5"}));
  EXPECT_EQ(entry->part_name, "/ppt/slides/slide2.xml");
  EXPECT_EQ(p.slides.size(), 2u);
  // The presentation part keeps its own list of slide ids, and its last entry must name the new
  // slide; otherwise the two lists would drift apart.
  EXPECT_EQ(p.presentation_part.get().slides.back().id, entry->slide_id);
  // The part, its relationships and content type are in the staged package.
  const opc::RelationshipSet* rels = opc::part_relationships(p.package, entry->part_name);
  ASSERT_NE(rels, nullptr);
  ASSERT_EQ(rels->relationships.size(), 1u);
  // The one relationship leads to the layout, and its target is written relative to the folder of
  // the slide.
  EXPECT_EQ(rels->relationships[0].id, "rId1");
  EXPECT_EQ(rels->relationships[0].target, "../slideLayouts/slideLayout2.xml");
  EXPECT_EQ(opc::content_type_of(*p.package.content_types, entry->part_name), kSlideContentType);
}

// Each case is named as opened, and again with the name index the first
// commit is prepared with, parts added after it (`late_parts`) included.
TEST(AddSlide, PartNamesAndSlideIds) {
  // A new part takes the highest slide number plus one. The extension, the case and leading zeros
  // do not matter: slide9.bin leads to slide10.xml and slide007.xml to slide8.xml. Subfolders,
  // other folders and numbers beyond 64 bits are ignored. The largest 64-bit number leaves no
  // successor, so with 1 to 3 taken the name becomes slide4.xml.
  struct Case {
    std::vector<std::string> extra_parts;  // added beside slide1..2
    // A new id is the highest one plus one but at least 256, so 5 and 7 give 256. It may reach
    // 2147483647 and no more: once an existing slide has that id or a higher one, adding fails
    // even though lower ids are free.
    std::vector<uint32_t> ids;             // of the existing slides
    std::string part;
    std::optional<uint32_t> id;            // nothing: SlideIdExhausted
    std::vector<std::string> late_parts = {};  // added after opening
  } cases[] = {
      {{"/ppt/slides/slide5.xml"}, {256, 300}, "/ppt/slides/slide6.xml", 301},
      {{"/ppt/slides/slide9.bin"}, {5, 7}, "/ppt/slides/slide10.xml", 256},
      {{"/PPT/Slides/Slide4.XML"}, {256, 2147483646u}, "/ppt/slides/slide5.xml", 2147483647u},
      // The largest number is the very top: numbering wraps to the first free.
      {{"/ppt/slides/slide18446744073709551615.xml", "/ppt/slides/slide3.xml"}, {256, 257},
       "/ppt/slides/slide4.xml", 258},
      {{"/ppt/slides/slide18446744073709551616.xml", "/ppt/slides/slide007.xml"}, {256, 257},
       "/ppt/slides/slide8.xml", 258},
      {{"/ppt/slides/sub/slide40.xml", "/ppt/slideLayouts/slide30.xml", "/ppt/slides/slide0.xml"}, {256, 257},
       "/ppt/slides/slide3.xml", 258},
      {{}, {256, 2147483647u}, "", std::nullopt},
      {{}, {4294967295u, 256}, "", std::nullopt},
      {{"/ppt/slides/slide5.xml"}, {256, 257}, "/ppt/slides/slide8.xml", 258, {"/ppt/slides/slide7.xml"}},
      {{}, {256, 257}, "/ppt/slides/slide3.xml", 258, {"/ppt/slides/slide18446744073709551615.xml"}},
  };
  // Both rounds must give the same answers, so the index built for commits cannot differ from a
  // scan of the part names.
  for (const bool indexed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.part + (indexed ? " indexed" : " scanned"));
      opc::OpcPackage package = deck_package(2);
      for (const std::string& name : c.extra_parts) opc::set_part_bytes(package, name, std::string("x"));
      Presentation p = open_deck(std::move(package));
      if (indexed) {
        prepare_first_commit(p);
        // Without this check the second round could quietly fall back to scanning and prove
        // nothing about the index.
        ASSERT_TRUE(p.committed && p.committed->numbered);
      }
      // These parts arrive when the index already exists, so slide7.xml must still push the new
      // name from slide6.xml to slide8.xml.
      for (const std::string& name : c.late_parts) opc::set_part_bytes(p.package, name, std::string("x"));
      auto& ids = p.presentation_part.edit().slides;
      for (size_t i = 0; i < c.ids.size(); ++i) {
        // The entry is copied, given its new id and put back, so its other fields, such as the
        // relationship to its slide part, stay as they were.
        pml::SlideIdEntry entry = ids[i];
        entry.id = c.ids[i];
        ids.set(i, std::move(entry));
      }
      const size_t parts_before = p.package.parts.size();
      // Any layout would do here, since names and ids do not depend on it; index 0 is always
      // present in these decks.
      auto entry = add_slide(p, 0);
      if (!c.id) {
        ASSERT_FALSE(entry);
        EXPECT_EQ(entry.error().code(), PresentationErrorCode::kSlideIdExhausted);
        EXPECT_EQ(p.package.parts.size(), parts_before);  // nothing written
        continue;
      }
      ASSERT_TRUE(entry) << entry.error().message();
      EXPECT_EQ(entry->part_name, c.part);
      EXPECT_EQ(entry->slide_id, *c.id);
    }
  }
}

TEST(AddSlide, NoSlidesGivesTheFirstNameAndId) {
  Presentation p = open_deck(deck_package(0));
  auto entry = add_slide(p, 0);
  ASSERT_TRUE(entry) << entry.error().message();
  EXPECT_EQ(entry->part_name, "/ppt/slides/slide1.xml");
  // With no slide to count from, the id starts at the lower bound of the permitted range, which
  // IdRange below checks directly.
  EXPECT_EQ(entry->slide_id, 256u);
  EXPECT_EQ(shape_names(entry->slide.get()),
            (std::vector<std::string>{"Title 1#2", "Subtitle 2#3"}));  // the title layout
}

// Footer placeholders of the master and layout, by the flags.
TEST(AddSlide, FooterPlaceholdersFollowTheFlags) {
  // The three templates have a geometry of their own, because a footer placeholder without an
  // effective size is refused, as the zero-width case shows.
  const std::string footers = ph_sp(20, "type=\"dt\" idx=\"10\"", xfrm_xml(0, 0, 100, 10)) +
                              ph_sp(21, "type=\"ftr\" idx=\"11\"", xfrm_xml(0, 0, 100, 10)) +
                              ph_sp(22, "type=\"sldNum\" idx=\"12\"", xfrm_xml(0, 0, 100, 10));
  const std::string title = ph_sp(2, "type=\"title\"");
  // The flags come from the layout if it has them, else from the master, and without flags in
  // either nothing is added. A flag left out counts as on, so an empty flags element enables the
  // date, the footer and the slide number. The template is looked for in the layout before the
  // master, and two in the layout are ambiguous, while one there settles the matter whatever the
  // master holds.
  struct Case {
    std::string name;
    std::string layout;
    std::string master_hf;
    std::string master_shapes;
    // Matters for title layouts: 0 hides the footer placeholders, true shows them, and a word that
    // is no boolean makes the call fail.
    std::string show_special;  // showSpecialPlsOnTitleSld, or empty
    // Added footers carry the id itself as their number: after Title 1 with id 2 comes Date
    // Placeholder 3 with id 3. In the grouped case the placeholder gets id 3, the inner group 4
    // and the outer group 5, yet the list starts at the outer group because the walk goes from the
    // outside in.
    std::vector<std::string> names;
    std::string error;
  } cases[] = {
      {"master flags, all enabled", layout_xml(title), "<p:hf/>", footers, "",
       {"Title 1#2", "Date Placeholder 3#3", "Footer Placeholder 4#4", "Slide Number Placeholder 5#5"}, ""},
      {"no hf anywhere", layout_xml(title + footers), "", "", "", {"Title 1#2"}, ""},
      {"layout flags win", layout_xml(title, "", "<p:hf dt=\"0\"/>"), "<p:hf/>", footers, "",
       {"Title 1#2", "Footer Placeholder 3#3", "Slide Number Placeholder 4#4"}, ""},
      {"layout ftr off", layout_xml(title, "", "<p:hf ftr=\"0\" dt=\"0\" sldNum=\"0\"/>"), "", footers, "",
       {"Title 1#2"}, ""},
      {"enabled kind without template is skipped", layout_xml(title), "<p:hf hdr=\"0\"/>",
       ph_sp(22, "type=\"sldNum\" idx=\"12\"", xfrm_xml(0, 0, 100, 10)), "",
       {"Title 1#2", "Slide Number Placeholder 3#3"}, ""},
      {"two in the layout", layout_xml(title + footers + ph_sp(30, "type=\"ftr\" idx=\"13\"", xfrm_xml(0, 0, 1, 1)),
                                       "", "<p:hf/>"),
       "", "", "", {}, "add slide failed: ambiguous enabled footer template"},
      {"two in the master, one in the layout", layout_xml(title + ph_sp(30, "type=\"ftr\"", xfrm_xml(0, 0, 5, 5))),
       "<p:hf dt=\"0\" sldNum=\"0\"/>", footers + ph_sp(31, "type=\"ftr\"", xfrm_xml(0, 0, 1, 1)), "",
       {"Title 1#2", "Footer Placeholder 3#3"}, ""},
      {"zero-width master geometry", layout_xml(title + ph_sp(30, "type=\"dt\" idx=\"10\"")),
       "<p:hf ftr=\"0\" sldNum=\"0\"/>", ph_sp(20, "type=\"dt\" idx=\"10\"", xfrm_xml(0, 0, 0, 10)), "", {},
       "set the header and footer failed: missing effective footer geometry"},
      {"title layout hidden by 0", layout_xml(title, "type=\"title\""), "<p:hf/>", footers, "0",
       {"Title 1#2"}, ""},
      {"title layout shown by true", layout_xml(title, "type=\"title\""), "<p:hf ftr=\"0\" dt=\"0\"/>", footers,
       "true", {"Title 1#2", "Slide Number Placeholder 3#3"}, ""},
      {"title layout with yes", layout_xml(title, "type=\"title\""), "<p:hf/>", footers, "yes", {},
       "add slide failed: invalid value: invalid title-placeholder visibility"},
      {"hyperlink in the template", layout_xml(title), "<p:hf dt=\"0\" sldNum=\"0\"/>",
       ph_sp(21, "type=\"ftr\"", xfrm_xml(0, 0, 9, 9),
             "<a:p><a:r><a:rPr><a:hlinkClick r:id=\"rId9\"/></a:rPr><a:t>x</a:t></a:r></a:p>"),
       "", {}, "add slide failed: relationship-bearing footer template requires owner remapping"},
      {"group-wrapped template, ids inside out", layout_xml(title), "<p:hf dt=\"0\" ftr=\"0\"/>",
       group_of(40, group_of(41, ph_sp(22, "type=\"sldNum\"", xfrm_xml(0, 0, 9, 9)))), "",
       {"Title 1#2", "Group#5", "Group#4", "Slide Number Placeholder 3#3"}, ""},
  };
  for (const Case& c : cases) {
    // Index 1 in add_slide below is the layout replaced here, so the flags and shapes of the case
    // are the ones in effect.
    Presentation p = deck_with_layout(1, c.layout, c.master_shapes, c.master_hf);
    if (!c.show_special.empty()) {
      // The attribute is added to the opened presentation and not to the package bytes, so adding
      // a slide has to consult the current state of the presentation part.
      p.presentation_part.edit().root_attributes.push_back({"showSpecialPlsOnTitleSld", c.show_special});
    }
    auto entry = add_slide(p, 1);
    if (!c.error.empty()) {
      ASSERT_FALSE(entry) << c.name;
      EXPECT_EQ(entry.error().message(), c.error) << c.name;
      // A refused slide leaves no entry to list shapes from, so the case ends with the message.
      continue;
    }
    ASSERT_TRUE(entry) << c.name << ": " << entry.error().message();
    EXPECT_EQ(shape_names(entry->slide.get()), c.names) << c.name;
  }
}

// The slide number shows a field with an id no part uses yet.
TEST(AddSlide, SlideNumberFieldTakesAFreshId) {
  // Counter 1 is the first id that would be handed out, so a master that already uses it forces
  // the new field on to the next one.
  const std::string used = format_field_id(1);
  struct Case {
    std::string body;
    std::string expected_type;
  } cases[] = {
      {"<a:p><a:r><a:t>page</a:t></a:r></a:p>", "slidenum"},
      {"<a:p><a:fld id=\"" + used + "\" type=\"slidenum\"><a:t>7</a:t></a:fld></a:p>", "slidenum"},
  };
  for (const Case& c : cases) {
    // The body of the case becomes the text of the master's slide number template, which the new
    // slide starts from.
    const std::string master_shapes = ph_sp(22, "type=\"sldNum\"", xfrm_xml(0, 0, 9, 9), c.body);
    Presentation p = deck_with_layout(1, layout_xml(ph_sp(2, "type=\"title\"")), master_shapes,
                                      "<p:hf dt=\"0\" ftr=\"0\"/>");
    auto entry = add_slide(p, 1);
    ASSERT_TRUE(entry) << entry.error().message();
    auto tree = pml::shared_shape_tree(entry->slide.get().common);
    ASSERT_TRUE(tree);
    // Footer placeholders are appended after the layout's content, so the slide number is the last
    // shape and the title comes before it.
    const pml::SpShape* sp = (*tree)->children.back().sp();
    ASSERT_TRUE(sp && sp->text_body);
    const auto& paragraphs = (*sp->text_body)->paragraphs;
    // One paragraph with a single element means that the field replaced the plain run and was not
    // added beside it.
    ASSERT_EQ(paragraphs.size(), 1u);
    ASSERT_EQ(paragraphs[0].run_elements.size(), 1u);
    // The variant holds the field in a box, hence the second dereference when its members are
    // read.
    const auto* field = std::get_if<dml::BoxedField>(&paragraphs[0].run_elements[0]);
    ASSERT_NE(field, nullptr) << c.body;
    EXPECT_EQ((*field)->field_type, c.expected_type);
    // The master's own field keeps counter 1 where it has one.
    EXPECT_EQ((*field)->id, format_field_id(c.body.find(used) == std::string::npos ? 1 : 2)) << c.body;
    // A template with plain text has no field to take over, so the word page gives way to the
    // standard number text between angle quotes. The case with its own field is not checked for
    // its text.
    if (c.body.find("page") != std::string::npos) {
      ASSERT_TRUE((*field)->text);
      EXPECT_EQ((*field)->text->text, "\xE2\x80\xB9#\xE2\x80\xBA");
    }
  }
}

TEST(AddSlideAt, PositionsAndBounds) {
  struct Case {
    uint64_t position;
    bool ok;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    Presentation p = open_deck(deck_package(2));
    const std::vector<std::string> before = {p.slides[0].part_name, p.slides[1].part_name};
    // The position is counted in the deck after adding: with two slides, 0 puts the new one first
    // and 2 puts it last.
    auto at = add_slide_at(p, 1, c.position);
    if (!c.ok) {
      ASSERT_FALSE(at);
      const auto* e = at.error().get<error_fields::UnknownSlideIndex>();
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->index, 3u);
      // The count in the error includes the slide being added, so three is reported although the
      // deck has two. The next check shows that the deck itself is back to, or still at, two
      // slides.
      EXPECT_EQ(e->slide_count, 3u);
      EXPECT_EQ(p.slides.size(), 2u);
      continue;
    }
    ASSERT_TRUE(at) << at.error().message();
    ASSERT_EQ(p.slides.size(), 3u);
    // The part number and the id do not follow the position: the new slide is slide3.xml with id
    // 258 even when it comes first.
    EXPECT_EQ(p.slides[c.position].part_name, "/ppt/slides/slide3.xml");
    EXPECT_EQ(p.slides[c.position].slide_id, 258u);
    // The slide list and the id list of the presentation part must agree on the position, or the
    // slides would be saved in a different order from the one shown in memory.
    EXPECT_EQ(p.presentation_part.get().slides[c.position].id, 258u);
    EXPECT_EQ(slide_layout_index(p, c.position), 1u);
  }
  Presentation p = open_deck(deck_package(1));
  // The position is valid, so the layout index alone causes the error.
  auto bad = add_slide_at(p, 11, 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), PresentationErrorCode::kUnknownLayoutIndex);
}

// Tests both ends of the range from either side: 256 and 2147483647 are accepted, and the
// neighbours 255 and 2147483648 are not.
TEST(SlideRecord, IdRange) {
  struct Case {
    uint32_t id;
    bool ok;
  } cases[] = {{255, false}, {256, true}, {2147483647u, true}, {2147483648u, false}};
  for (const Case& c : cases) {
    auto record = new_slide_record(c.id, "rId4");
    EXPECT_EQ(record.has_value(), c.ok) << c.id;
    if (record) {
      EXPECT_EQ(record->id, c.id);
      EXPECT_EQ(record->relationship_id, "rId4");
    } else {
      // The message prints the id as a signed 32-bit number, so 2147483648 appears as -2147483648,
      // while 255 looks the same either way.
      EXPECT_EQ(xml::to_string(record.error()),
                "invalid value: PowerPoint slide id " + std::to_string(static_cast<int32_t>(c.id)) +
                    " is outside 256..=2147483647");
    }
  }
}

}  // namespace
}  // namespace quarn::core
