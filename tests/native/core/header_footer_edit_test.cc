// Applying header and footer settings to slide trees, layout and master
// trees, one slide of a deck and the whole deck.
#include "core/header_footer_edit.hh"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/build.hh"
#include "core/shape_path.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Prefixes the reader needs to resolve the a:, r: and p: names in the XML snippets built below.
const pml::NamespaceBindings kBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"}};

// A parse failure is recorded and the helper returns an empty group, because ASSERT macros cannot
// be used in a function that returns a value. The test then runs on with a tree that has no
// shapes.
pml::GroupShape header_footer_edit_tree_of(const std::string& shapes) {
  auto tree = pml::read_slide_shape_tree(tree_xml(shapes), kBindings);
  EXPECT_TRUE(tree) << xml::to_string(tree.error());
  return tree ? std::move(*tree) : pml::GroupShape{};
}

std::string run_text(const std::string& text) { return "<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p>"; }
// `before` is placed inside the same paragraph ahead of the field, so a case can mix plain text
// with a field. Each field built here carries the same id, so a test that looks at ids must tell
// copies apart by the new ids they receive.
std::string field_text(const std::string& type, const std::string& text, const std::string& before = "") {
  return "<a:p>" + before + "<a:fld id=\"{0F0F0F0F-0000-4000-8000-000000000001}\" type=\"" + type +
         "\"><a:t>" + text + "</a:t></a:fld></a:p>";
}

// A box with a width and a height above zero, so a template carrying it has geometry that a copy
// can use. The last case of the table gives its master a zero width instead and expects an error.
const std::string kBox = xfrm_xml(0, 0, 914400, 365125);
const std::string kPage = "\xE2\x80\xB9#\xE2\x80\xBA";

// The footer placeholders of a tree, in document order: "type#id name
// 'shown'", a group as "{...}"; runs as text, fields as [type:text].
std::string footers(const std::vector<pml::ShapeElement>& shapes) {
  std::vector<std::string> items;
  for (const pml::ShapeElement& element : shapes) {
    // The braces are written even when the group holds no footer placeholder, so a group emptied
    // by a removal shows as "{}" and differs from a group that was itself removed.
    if (const pml::GroupShape* group = element.group()) {
      items.push_back("{" + footers(group->children) + "}");
      continue;
    }
    const pml::SpShape* sp = element.sp();
    // Placeholders without a type attribute are skipped along with ordinary shapes, since there is
    // no type to print.
    if (sp == nullptr || !sp->non_visual.placeholder || !sp->non_visual.placeholder->ph_type) continue;
    const std::string type(pml::placeholder_type_token(*sp->non_visual.placeholder->ph_type));
    if (type != "dt" && type != "ftr" && type != "sldNum") continue;
    std::string shown;
    if (sp->text_body) {
      for (const auto& paragraph : (*sp->text_body)->paragraphs) {
        // The separator is added when something has already been shown, so empty paragraphs at the
        // start leave no mark.
        if (!shown.empty()) shown += "|";
        for (const auto& run : paragraph.run_elements) {
          if (const auto* r = std::get_if<dml::TextRun>(&run)) shown += r->text.text;
          if (const auto* f = std::get_if<dml::BoxedField>(&run)) {
            // A field without a text element prints "-", which keeps it apart from a field whose
            // cached text is empty: "[datetime7:-]" against "[datetime7:]".
            shown += "[" + (*f)->field_type.value_or("") + ":" + ((*f)->text ? (*f)->text->text : "-") + "]";
          }
        }
      }
    }
    // An unreadable id prints as 0 and a missing name as "?", so such a shape still appears in the
    // result and the comparison fails visibly.
    items.push_back(type + "#" + std::to_string(pml::parse_shape_id_attribute(element).value_or(0)) + " " +
                    pml::shape_element_name(element).value_or("?") + " '" + shown + "'");
  }
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : " ") + item;
  return out;
}

// The id of the first field of the tree's first placeholder of the type.
std::string first_field_id(const std::vector<pml::ShapeElement>& shapes, std::string_view type) {
  // This walks the top level of the tree and does not enter groups. A matching placeholder without
  // a field does not end the search; the next one of that type is tried.
  for (const pml::ShapeElement& element : shapes) {
    const pml::SpShape* sp = element.sp();
    if (sp == nullptr || !sp->text_body || !sp->non_visual.placeholder ||
        !sp->non_visual.placeholder->ph_type ||
        pml::placeholder_type_token(*sp->non_visual.placeholder->ph_type) != type) {
      continue;
    }
    for (const auto& paragraph : (*sp->text_body)->paragraphs) {
      for (const auto& run : paragraph.run_elements) {
        if (const auto* f = std::get_if<dml::BoxedField>(&run)) return (*f)->id;
      }
    }
  }
  // An empty result means no field was found, which cannot equal a formatted id.
  return "";
}

// The members are footer text, date choice and slide number, in that order. The one-letter texts
// make it easy to see in the expected strings which setting ended up where.
const HeaderFooterSettings kAll{"F", DateFixed{"D"}, true};
const HeaderFooterSettings kNone{std::nullopt, DateOff{}, false};

// Runs apply_header_footer over small slide, layout and master trees. Each row compares one
// string, either the rendered footers of the slide or the error message, so success and failure
// share the same table.
TEST(HeaderFooterApply, SlideTreeTable) {
  const std::string layout_full = ph_sp(10, "type=\"dt\" sz=\"half\" idx=\"10\"", kBox, field_text("datetime1", "1/1")) +
                                  ph_sp(11, "type=\"ftr\" idx=\"11\"", kBox, run_text("Layout footer")) +
                                  ph_sp(12, "type=\"sldNum\" idx=\"12\"", kBox, field_text("slidenum", kPage));
  // The slide number here is plain text, unlike the layout's field. The row that copies from this
  // master still expects a slidenum field showing kPage, so "M page" must not survive in the copy.
  const std::string master_full = ph_sp(2, "type=\"dt\"", kBox, run_text("M date")) +
                                  ph_sp(3, "type=\"ftr\"", kBox, run_text("M footer")) +
                                  ph_sp(4, "type=\"sldNum\"", kBox, run_text("M page"));
  // A date with a run in front of its field, used twice: when dates are outside the kinds mask the
  // text "Updated: " stays, and when the same date is applied the paragraph is replaced by the
  // field alone.
  const std::string updated = ph_sp(6, "type=\"dt\"", "", field_text("datetime4", "12/17", "<a:r><a:t>Updated: </a:t></a:r>"));
  // The quotes in the layout name come out escaped with backslashes inside the quoted name. The
  // row using this has neither a date nor a slide number template, and the error names the date.
  const std::string missing_date =
      "set the header and footer failed: layout \"Custom \\\"A\\\"\" and its master have no date placeholder "
      "to copy, add one to the master or layout first";
  // The r:id on the link has a meaning only among the relationships of the part that holds the
  // shape. Copied onto a slide as it stands, it would refer to nothing or to an unrelated target,
  // so an error is expected.
  const std::string linked_ftr =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"11\" name=\"F\"><a:hlinkClick r:id=\"rId9\"/></p:cNvPr><p:cNvSpPr/>"
      "<p:nvPr><p:ph type=\"ftr\"/></p:nvPr></p:nvSpPr><p:spPr>" + kBox + "</p:spPr></p:sp>";
  // Here the link sits on the group while the footer inside has none. Copying the template brings
  // its group along, so the group's own references have to be checked as well.
  const std::string linked_group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"20\" name=\"G\"><a:hlinkClick r:id=\"rId9\"/></p:cNvPr>"
      "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" + ph_sp(21, "type=\"ftr\"", kBox) + "</p:grpSp>";
  struct Case {
    std::string name;
    std::string slide, layout, master;
    HeaderFooterSettings settings;
    // Mask of the kinds the call may touch. A kind outside it keeps its placeholders whatever the
    // settings say, and its duplicates raise no error.
    uint8_t kinds;
    std::string expected;  // footers() of the slide, or the error message
  };
  // Expected ids follow from the ids on the slide, not from the template. On an empty slide the
  // copies get 2, 3 and 4 although the layout has 10, 11 and 12, and the copy's name ends in its
  // new id. With 5 and 6 taken by two footers, a new slide number gets 2, the gap below them,
  // rather than 7.
  const std::vector<Case> cases = {
      {"missing kinds come from the layout with fresh ids and names", "", layout_full, master_full, kAll,
       kAllFooterKinds,
       "dt#2 Date Placeholder 2 'D' ftr#3 Footer Placeholder 3 'F' sldNum#4 Slide Number Placeholder 4 '[slidenum:" +
           kPage + "]'"},
      {"the master serves when the layout has none", "", ph_sp(2, "type=\"title\""), master_full, kAll,
       kAllFooterKinds,
       "dt#2 Date Placeholder 2 'D' ftr#3 Footer Placeholder 3 'F' sldNum#4 Slide Number Placeholder 4 '[slidenum:" +
           kPage + "]'"},
      {"present kinds are updated in place, unwanted ones removed",
       ph_sp(5, "type=\"ftr\"", "", run_text("Old"), "My footer") + ph_sp(6, "type=\"dt\"") +
           group_of(7, ph_sp(8, "type=\"sldNum\"")),
       layout_full, master_full, {"New", DateOff{}, false}, kAllFooterKinds, "ftr#5 My footer 'New' {}"},
      {"a removed placeholder's id is not given to a copy (animations may name it)", ph_sp(2, "type=\"dt\""),
       layout_full, master_full, {"F", DateOff{}, false}, kAllFooterKinds, "ftr#3 Footer Placeholder 3 'F'"},
      {"an automatic date is one field with its cache", "", layout_full, master_full,
       {std::nullopt, DateAutomatic{"datetime3", "x"}, false}, kAllFooterKinds, "dt#2 Date Placeholder 2 '[datetime3:x]'"},
      {"a duplicate fails whether wanted or not", ph_sp(5, "type=\"ftr\"") + group_of(6, ph_sp(7, "type=\"ftr\"")),
       layout_full, master_full, kNone, kAllFooterKinds,
       "set the header and footer failed: duplicate slide footer placeholder"},
      {"a duplicate of a kind left alone is no error", ph_sp(5, "type=\"ftr\"") + ph_sp(6, "type=\"ftr\""), layout_full,
       master_full, kAll, kFooterSlideNumber,
       "ftr#5 Shape '' ftr#6 Shape '' sldNum#2 Slide Number Placeholder 2 '[slidenum:" + kPage + "]'"},
      {"a date left alone keeps its text", updated, layout_full, master_full, kAll, kFooterText,
       "dt#6 Shape 'Updated: [datetime4:12/17]' ftr#2 Footer Placeholder 2 'F'"},
      {"a date applied as read loses its text around the field", updated, layout_full, master_full,
       {std::nullopt, DateAutomatic{"datetime4", "12/17"}, false}, kFooterDate, "dt#6 Shape '[datetime4:12/17]'"},
      {"no template names the layout", "", ph_sp(11, "type=\"ftr\"", kBox), ph_sp(3, "type=\"ftr\"", kBox), kAll,
       kAllFooterKinds, missing_date},
      {"two layout templates are ambiguous", "", ph_sp(11, "type=\"ftr\"", kBox) + ph_sp(13, "type=\"ftr\"", kBox),
       master_full, {"F", DateOff{}, false}, kAllFooterKinds,
       "set the header and footer failed: ambiguous template footer placeholder"},
      {"two master templates without a layout one are ambiguous", "", "",
       ph_sp(3, "type=\"ftr\"", kBox) + ph_sp(5, "type=\"ftr\"", kBox), {"F", DateOff{}, false}, kAllFooterKinds,
       "set the header and footer failed: ambiguous template footer placeholder"},
      {"one layout template wins over two master ones", "", ph_sp(11, "type=\"ftr\"", kBox),
       ph_sp(3, "type=\"ftr\"", kBox) + ph_sp(5, "type=\"ftr\"", kBox), {"F", DateOff{}, false}, kAllFooterKinds,
       "ftr#2 Footer Placeholder 2 'F'"},
      {"a template with a relationship", "", linked_ftr, master_full, {"F", DateOff{}, false}, kAllFooterKinds,
       "set the header and footer failed: relationship-bearing footer template requires owner remapping"},
      {"a group with a relationship", "", linked_group, master_full, {"F", DateOff{}, false}, kAllFooterKinds,
       "set the header and footer failed: relationship-bearing footer group requires owner remapping"},
      {"a template in a group comes in a copy of the group", "", group_of(20, ph_sp(21, "type=\"ftr\"", kBox)),
       master_full, {"F", DateOff{}, false}, kAllFooterKinds, "{ftr#2 Footer Placeholder 2 'F'}"},
      {"no geometry of its own or inherited", "", ph_sp(10, "type=\"dt\""),
       ph_sp(2, "type=\"dt\"", xfrm_xml(0, 0, 0, 365125)), {std::nullopt, DateFixed{"D"}, false}, kAllFooterKinds,
       "set the header and footer failed: missing effective footer geometry"},
  };
  // The trees are parsed anew for each row because the call edits the slide in place. EXPECT with
  // the row's name lets the remaining rows run after a mismatch.
  for (const Case& c : cases) {
    pml::GroupShape slide = header_footer_edit_tree_of(c.slide);
    const pml::GroupShape layout = header_footer_edit_tree_of(c.layout);
    const pml::GroupShape master = header_footer_edit_tree_of(c.master);
    // An empty set means no field id is in use yet; the rows do not look at field ids.
    LazyFieldIds fields(FieldIds{});
    auto applied = apply_header_footer(slide, layout.children, &master.children, "Custom \"A\"", c.settings, fields,
                                       c.kinds);
    EXPECT_EQ(applied ? footers(slide.children) : applied.error().message(), c.expected) << c.name;
  }
  // Copied and new fields take the free ids in order: the copy of the
  // layout's slide-number field, then a new date field.
  pml::GroupShape slide = header_footer_edit_tree_of("");
  const pml::GroupShape layout = header_footer_edit_tree_of(layout_full);
  // Id 1 is marked as taken, so neither field may receive it.
  LazyFieldIds fields(FieldIds{format_field_id(1)});
  ASSERT_TRUE(apply_header_footer(slide, layout.children, nullptr, "", {std::nullopt, DateAutomatic{"datetime2", std::nullopt}, true},
                                  fields));
  // The expected values pin the order in which ids are drawn: 3 for the date and 4 for the slide
  // number. Id 2 ends up on neither, so a change in how many ids are drawn along the way fails
  // here.
  EXPECT_EQ(first_field_id(slide.children, "dt"), format_field_id(3));
  EXPECT_EQ(first_field_id(slide.children, "sldNum"), format_field_id(4));
}

// With an empty layout, no master tree and an empty name, the message keeps its full wording and
// the quotes stay around nothing.
TEST(HeaderFooterApply, UnnamedLayoutShowsAsEmptyQuotes) {
  pml::GroupShape slide = header_footer_edit_tree_of("");
  const pml::GroupShape empty = header_footer_edit_tree_of("");
  LazyFieldIds fields(FieldIds{});
  auto applied = apply_header_footer(slide, empty.children, nullptr, "", {std::nullopt, DateOff{}, true}, fields);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(),
            "set the header and footer failed: layout \"\" and its master have no slide number placeholder to copy, "
            "add one to the master or layout first");
}

// Collecting the field ids in use is put off until one is needed. This test observes through
// collected() which settings trigger it.
TEST(HeaderFooterApply, PlainTextNeverCollectsFieldIds) {
  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  // The templates hold plain runs, so copying them brings in no field that would need an id. What
  // triggers collection is then the setting itself.
  const std::string layout = ph_sp(10, "type=\"dt\"", kBox, run_text("d")) +
                             ph_sp(11, "type=\"ftr\"", kBox, run_text("f")) +
                             ph_sp(12, "type=\"sldNum\"", kBox, run_text("n"));
  const pml::GroupShape layout_tree = header_footer_edit_tree_of(layout);
  // Footer text and a fixed date are plain text and need no id. An automatic date and a slide
  // number each become a field, the latter even though its template holds the run "n".
  struct Case {
    HeaderFooterSettings settings;
    bool collects;
  } cases[] = {
      {{"F", DateFixed{"D"}, false}, false},
      {{std::nullopt, DateAutomatic{"datetime2", std::nullopt}, false}, true},
      {{std::nullopt, DateOff{}, true}, true},
  };
  for (const Case& c : cases) {
    pml::GroupShape slide = header_footer_edit_tree_of("");
    // Built from the open presentation rather than from a ready set, so there is something left to
    // collect later.
    LazyFieldIds fields(*p);
    ASSERT_TRUE(apply_header_footer(slide, layout_tree.children, nullptr, "", c.settings, fields));
    EXPECT_EQ(fields.collected(), c.collects);
  }
  // A slide number already shown needs no id either.
  pml::GroupShape slide = header_footer_edit_tree_of(ph_sp(5, "type=\"sldNum\"", "", field_text("slidenum", "3")));
  LazyFieldIds fields(*p);
  ASSERT_TRUE(apply_header_footer(slide, layout_tree.children, nullptr, "", {std::nullopt, DateOff{}, true}, fields));
  EXPECT_FALSE(fields.collected());
}

// In a layout or master tree, placeholders are updated where they stand, also inside a group, and
// switching a kind off does not remove them. Removal is a separate function, tried at the end.
TEST(HeaderFooterApply, LayoutAndMasterTreesAndRemoval) {
  const std::string shapes = ph_sp(2, "type=\"dt\"", kBox, field_text("datetime1", "1/1")) +
                             group_of(3, ph_sp(4, "type=\"ftr\"", kBox, run_text("old")) +
                                             ph_sp(5, "type=\"sldNum\"", kBox, run_text("n")));
  // The slide number keeps its text "n" whether it is wanted or not, and kNone leaves the whole
  // tree as it was. An automatic date without a cached text drops the old "1/1" instead of keeping
  // it under the new type.
  struct Case {
    HeaderFooterSettings settings;
    std::string expected;
  } cases[] = {
      {kAll, "dt#2 Shape 'D' {ftr#4 Shape 'F' sldNum#5 Shape 'n'}"},
      {kNone, "dt#2 Shape '[datetime1:1/1]' {ftr#4 Shape 'old' sldNum#5 Shape 'n'}"},
      {{std::nullopt, DateAutomatic{"datetime7", std::nullopt}, false},
       "dt#2 Shape '[datetime7:-]' {ftr#4 Shape 'old' sldNum#5 Shape 'n'}"},
  };
  for (const Case& c : cases) {
    pml::GroupShape tree = header_footer_edit_tree_of(shapes);
    LazyFieldIds fields(FieldIds{});
    // Receives the relationship ids that the edit no longer uses. The shapes here refer to none,
    // so it must stay empty.
    RelationshipIdSet released;
    ASSERT_TRUE(apply_footer_to_tree(tree, c.settings, fields, released));
    EXPECT_EQ(footers(tree.children), c.expected);
    EXPECT_TRUE(released.empty());
  }
  // One footer sits in the group and the added one at the top level, so the count of 2 shows that
  // removal reaches both. The group remains with its slide number.
  pml::GroupShape tree = header_footer_edit_tree_of(shapes + ph_sp(6, "type=\"ftr\""));
  EXPECT_EQ(remove_placeholders_of_type(tree.children, {pml::PlaceholderKind::Footer, {}}), 2u);
  EXPECT_EQ(footers(tree.children), "dt#2 Shape '[datetime1:1/1]' {sldNum#5 Shape 'n'}");
}

// A deck of the template with one slide on layout 2 holding `shapes`.
Presentation header_footer_edit_deck_with_slide(const std::string& shapes) {
  opc::OpcPackage package = deck_package(1);
  // The slide's XML is swapped before the package is opened, so the presentation is read from
  // these shapes and not from the slide that deck_package wrote.
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml",
                      "<p:sld " + std::string(kNs) + "><p:cSld>" + tree_xml(shapes) +
                          "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
  return open_deck(std::move(package));
}

std::string slide_footers(const Presentation& p, uint64_t slide) {
  auto tree = read_owner_shape_tree(p, {PartOwnerType::kSlide, slide});
  // A failed read returns its message in place of the footers, so the reason shows up in the
  // failing comparison.
  return tree ? footers((*tree)->children) : tree.error().message();
}

// The boolean result tells whether anything changed, and the baseline must move exactly when it
// does.
TEST(HeaderFooterEdit, OneSlideCommitsOnlyAChange) {
  Presentation p = header_footer_edit_deck_with_slide(ph_sp(5, "type=\"ftr\"", "", run_text("Same")));
  const auto baseline = p.baseline;
  // The mask limits the call to the footer, whose text is already "Same". The call succeeds,
  // returns false and commits nothing.
  auto same = edit_header_footer_setting(p, 0, {"Same", DateOff{}, false}, kFooterText);
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_FALSE(*same);
  EXPECT_EQ(p.baseline, baseline);

  // Without a mask the slide number is handled too. The footer keeps id 5 and its name, and the
  // new placeholder takes the free id 2.
  auto changed = edit_header_footer_setting(p, 0, {"Other", DateOff{}, true});
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  EXPECT_NE(p.baseline, baseline);
  const std::string shown = slide_footers(p, 0);
  // Only the start is compared, which leaves the cached page text of the slide number open.
  EXPECT_TRUE(shown.starts_with("ftr#5 Shape 'Other' sldNum#2 Slide Number Placeholder 2 '[slidenum:")) << shown;
  // The edited deck must still serialize.
  auto bytes = presentation_to_bytes(p);
  ASSERT_TRUE(bytes) << bytes.error().message();

  // The deck has one slide, so index 3 is out of range; the error carries the index asked for and
  // the slide count, 3 and 1.
  auto outside = edit_header_footer_setting(p, 3, kAll);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), PresentationError(error_fields::UnknownSlideIndex{3, 1}).message());
  // U+0001 cannot appear in an XML 1.0 document. The position in the message counts from one, so
  // the character after "a" is number 2.
  auto refused = edit_header_footer_setting(p, 0, {"a\x01", DateOff{}, false});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "set the header and footer failed: invalid value: footer text holds U+0001 at character 2, a character "
            "XML 1.0 cannot carry");
}

// Applies one setting to the whole deck with title slides left out, then repeats it to show that
// the second call finds nothing to do.
TEST(HeaderFooterEdit, DeckWideFlagsAndSecondCall) {
  opc::OpcPackage package = deck_package(2);
  // The first slide moves onto the title layout.
  opc::RelationshipSet rels;
  // The new set holds just the layout relationship and replaces the slide's previous one, so the
  // first slide now resolves to layout 1 while the second keeps its own.
  opc::add_relationship(rels, std::string(kRel) + "slideLayout", "../slideLayouts/slideLayout1.xml");
  opc::set_part_relationships(package, "/ppt/slides/slide1.xml", rels);
  Presentation p = open_deck(std::move(package));

  // The last argument leaves out slides on the title layout: the first slide must show no footers
  // and the second one all three.
  auto done = set_header_footer_core(p, {"Foot", DateAutomatic{"datetime3", "cached"}, true}, true);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_TRUE(*done);
  EXPECT_EQ(slide_footers(p, 0), "");
  const std::string content = slide_footers(p, 1);
  // The parts are searched for separately, so the check does not depend on ids, names or order
  // taken from the template.
  EXPECT_NE(content.find("dt#"), std::string::npos) << content;
  EXPECT_NE(content.find("'[datetime3:cached]'"), std::string::npos) << content;
  EXPECT_NE(content.find("'Foot'"), std::string::npos) << content;
  EXPECT_NE(content.find("[slidenum:"), std::string::npos) << content;
  for (uint64_t i = 0; i < p.layouts.size(); ++i) {
    const auto& layout = p.layouts[i].layout.get();
    ASSERT_TRUE(layout.header_footer);
    // The title layout is recognised by its part name, not by its position in the list. Its three
    // flags must be off and those of the other layouts on.
    const bool title = p.layouts[i].part_name == layout_part(1);
    EXPECT_EQ(layout.header_footer->slide_number, !title) << i;
    EXPECT_EQ(layout.header_footer->footer, !title) << i;
    EXPECT_EQ(layout.header_footer->date_time, !title) << i;
  }
  auto master = master_model(p.masters[0]);
  ASSERT_TRUE(master);
  ASSERT_TRUE((*master)->header_footer);
  EXPECT_EQ((*master)->header_footer->footer, true);
  // Stays false when the attribute is absent, so the check demands an explicit "0" on the
  // presentation root.
  bool flag = false;
  for (const auto& [name, value] : p.presentation_part.get().root_attributes) {
    if (name == "showSpecialPlsOnTitleSld") flag = value == "0";
  }
  EXPECT_TRUE(flag);

  // The same settings again must return false and leave the baseline alone, which fails if
  // placeholders, flags or field ids were rewritten on each call.
  const auto baseline = p.baseline;
  auto again = set_header_footer_core(p, {"Foot", DateAutomatic{"datetime3", "cached"}, true}, true);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_FALSE(*again);
  EXPECT_EQ(p.baseline, baseline);
}

}  // namespace
}  // namespace quarn::core
