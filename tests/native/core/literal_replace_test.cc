/*
 * Checks literal text replacement at each level it is offered: a list of paragraphs, one text
 * frame, a shape tree, and the slides of a deck with their notes. Bodies are built from small XML
 * pieces and read back through items_of, which draws the run items as one string and so shows
 * where the new text landed. Copies of a tree or presentation share their data until one is
 * changed, and several tests check that an edit stays out of the other copy and that unmatched
 * slides stay shared. The rest covers paragraph helpers and margin lengths.
 */
#include "core/literal_replace.hh"

#include <gtest/gtest.h>

#include "core/build.hh"
#include "core/shape_path.hh"
#include "dml/table.hh"
#include "dml/text_reader.hh"
#include "pml/slide_part_shape_tree.hh"
#include "shape_tree_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

// Left open on purpose: literal_replace_body appends the paragraphs and the closing tag. It
// declares both namespaces because the body is parsed on its own, outside a slide.
constexpr std::string_view kBodyOpen =
    R"(<p:txBody xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:bodyPr/><a:lstStyle/>)";

// A run whose properties name it, so the test sees formatting stay put.
std::string literal_replace_run(std::string_view text, int tag = 0) {
  // The tag ends up in the font size: tag 2 gives 1002. Runs of one paragraph can then be told
  // apart by their properties.
  return R"(<a:r><a:rPr lang="en-US" sz=")" + std::to_string(1000 + tag) + R"("/><a:t>)" +
         std::string(text) + "</a:t></a:r>";
}
std::string br() { return "<a:br/>"; }
std::string fld(std::string_view text) {
  return R"(<a:fld id="{00000000-0000-0000-0000-000000000001}" type="slidenum"><a:t>)" +
         std::string(text) + "</a:t></a:fld>";
}
std::string para(std::string_view items) { return "<a:p>" + std::string(items) + "</a:p>"; }

dml::TextBody literal_replace_body(std::string_view paragraphs) {
  auto read = dml::read_text_body(std::string(kBodyOpen) + std::string(paragraphs) + "</p:txBody>",
                                  "txBody", {});
  EXPECT_TRUE(read) << dml::to_string(read.error());
  // A parse failure is reported above and gives an empty body, so the test goes on without
  // touching a missing value.
  return read ? std::move(*read) : dml::TextBody{};
}

// "Hel|lo W|orld" for runs, "<br>" and "<fld:x>" for the other items;
// paragraphs joined by " // ".
std::string items_of(const dml::TextBody& b) {
  std::string out;
  for (size_t p = 0; p < b.paragraphs.size(); ++p) {
    if (p > 0) out += " // ";
    const auto& items = b.paragraphs[p].run_elements;
    for (size_t i = 0; i < items.size(); ++i) {
      // The separator is written for empty items too, so a run that lost all its text still shows,
      // as in "HeX||ld".
      if (i > 0) out += "|";
      if (const auto* r = std::get_if<dml::TextRun>(&items[i])) {
        out += r->text.text;
      } else if (std::holds_alternative<dml::TextLineBreak>(items[i])) {
        out += "<br>";
      } else {
        // What is neither a run nor a break is taken to be a field; its text is optional and shows
        // as empty when absent.
        const auto& f = std::get<dml::BoxedField>(items[i]);
        out += "<fld:" + (f->text ? f->text->text : std::string()) + ">";
      }
    }
  }
  return out;
}

// The count is the number of matches the call must report, and the last member is how items_of
// must draw the body afterwards.
struct ReplaceCase {
  const char* name;
  std::string paragraphs;
  const char* placeholder;
  const char* replacement;
  uint64_t count;
  const char* after;
};

// Adjoining runs are searched as one text, and a break or a field ends that stretch. The
// replacement goes into the run where the match starts; later runs lose their matched part but
// stay, even when empty.
TEST(LiteralReplace, ParagraphTable) {
  // For "Hel|lo W|orld" and "llo Wor", the match begins after "He", so the first run becomes
  // "HeX", the second is used up and the third keeps "ld". Searching goes on behind a match: "aaa"
  // with "aa" gives "xa", and an "a" turned into "aa" is not matched again.
  const ReplaceCase cases[] = {
      {"no overlap", para(literal_replace_run("aaa")), "aa", "x", 1, "xa"},
      {"every match", para(literal_replace_run("abab")), "ab", "x", 2, "xx"},
      {"replacement not searched again", para(literal_replace_run("a")), "a", "aa", 1, "aa"},
      {"inside one run", para(literal_replace_run("say Name now")), "Name", "Ada", 1, "say Ada now"},
      {"across two runs", para(literal_replace_run("Hel") + literal_replace_run("lo W", 1) + literal_replace_run("orld", 2)), "lo Wo", "X", 1,
       "Hel|X|rld"},
      {"across three runs", para(literal_replace_run("Hel") + literal_replace_run("lo W", 1) + literal_replace_run("orld", 2)), "llo Wor", "X", 1,
       "HeX||ld"},
      {"empty run inside a match", para(literal_replace_run("ab") + literal_replace_run("", 1) + literal_replace_run("cd", 2)), "bc", "X", 1,
       "aX||d"},
      {"line break splits segments", para(literal_replace_run("ab") + br() + literal_replace_run("cd")), "bc", "X", 0, "ab|<br>|cd"},
      {"field splits segments", para(literal_replace_run("ab") + fld("c") + literal_replace_run("de")), "bcd", "X", 0,
       "ab|<fld:c>|de"},
      {"field text untouched", para(literal_replace_run("1") + fld("1") + literal_replace_run("1")), "1", "2", 2, "2|<fld:1>|2"},
      {"case matters", para(literal_replace_run("name")), "Name", "X", 0, "name"},
      {"no runs", para(""), "a", "b", 0, ""},
      {"deletion", para(literal_replace_run("a{x}b") + literal_replace_run("{x}", 1)), "{x}", "", 2, "ab|"},
      {"matches in later segments and paragraphs",
       para(literal_replace_run("xa") + br() + literal_replace_run("ax")) + para(literal_replace_run("a")), "a", "b", 3, "xb|<br>|bx // b"},
      {"multibyte bytes", para(literal_replace_run("\xc3\xa9t\xc3\xa9")), "\xc3\xa9", "e", 2, "ete"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    dml::TextBody b = literal_replace_body(c.paragraphs);
    // The edit happens in place, so the original is copied first for the comparisons below.
    const dml::TextBody before = b;
    EXPECT_EQ(replace_literal_in_paragraphs(b.paragraphs, c.placeholder, c.replacement), c.count);
    EXPECT_EQ(items_of(b), c.after);
    // Formatting, item kinds and their number never change.
    ASSERT_EQ(b.paragraphs.size(), before.paragraphs.size());
    for (size_t p = 0; p < b.paragraphs.size(); ++p) {
      const auto& now = b.paragraphs[p].run_elements;
      const auto& was = before.paragraphs[p].run_elements;
      ASSERT_EQ(now.size(), was.size());
      for (size_t i = 0; i < now.size(); ++i) {
        // The index tells which kind of item the variant holds. It is asserted before the std::get
        // below, which would throw on a different kind.
        ASSERT_EQ(now[i].index(), was[i].index());
        if (const auto* r = std::get_if<dml::TextRun>(&now[i])) {
          EXPECT_EQ(r->properties, std::get<dml::TextRun>(was[i]).properties);
        }
      }
    }
    if (c.count == 0) {
      // Without a match the whole body must be equal, not just its visible text.
      EXPECT_EQ(b, before);
    }
  }
}

// The text frame call adds three things to the paragraph one: it refuses an empty placeholder, it
// can require a certain number of matches, and it escapes the replacement.
TEST(LiteralReplace, TextFrame) {
  dml::TextBody b = literal_replace_body(para(literal_replace_run("a-a-a")));
  auto empty = replace_literal_in_text_frame(b, "", "x", std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code(), PresentationErrorCode::kInvalidSlideMutation);
  EXPECT_EQ(empty.error().message(), "replace text failed: placeholder must not be empty");

  // A count other than the expected one leaves the body as it was.
  auto wrong = replace_literal_in_text_frame(b, "a", "b", 2);
  ASSERT_TRUE(wrong);
  EXPECT_EQ(*wrong, 3u);
  EXPECT_EQ(items_of(b), "a-a-a");
  auto right = replace_literal_in_text_frame(b, "a", "b", 3);
  ASSERT_TRUE(right);
  EXPECT_EQ(items_of(b), "b-b-b");
  // What XML cannot carry is escaped once, before any paragraph is visited.
  auto escaped = replace_literal_in_text_frame(b, "-", "a\x01", std::nullopt);
  ASSERT_TRUE(escaped);
  EXPECT_EQ(*escaped, 2u);
  EXPECT_EQ(items_of(b), "ba_x0001_ba_x0001_b");
}

// One row with two cells, the second without any text body, so replacement also has to get past a
// cell that has no text.
std::string literal_replace_table_frame(int id, std::string_view cell_text) {
  return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="T"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
         R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></p:xfrm><a:graphic>)"
         R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>)"
         R"(<a:tblGrid><a:gridCol w="100"/><a:gridCol w="100"/></a:tblGrid><a:tr h="50">)"
         R"(<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>)" +
         std::string(cell_text) +
         R"(</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc><a:tc><a:tcPr/></a:tc></a:tr></a:tbl>)"
         R"(</a:graphicData></a:graphic></p:graphicFrame>)";
}

std::string text_para(std::string_view text) { return "<a:p><a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p>"; }

// Slide 0 holds NAME in a shape, in a shape two groups down, in a table
// cell, and inside alternate content (never changed).
std::string text_tree() {
  // The child indexes are used as paths later: 0 the shape, 1 the outer group, 2 the table, 3 the
  // alternate content and 4 the picture.
  return tree_sp(2, "", text_para("Dear NAME")) +
         tree_group(3, tree_group(4, tree_sp(5, "", text_para("NAME and NAME")))) +
         literal_replace_table_frame(6, "cell NAME") + tree_alternate(tree_sp(7, "", text_para("NAME"))) +
         tree_pic(8);
}

// For a table this is the text of the first cell alone; shapes without text, such as pictures,
// give an empty string.
std::string text_of(const pml::ShapeElement& shape) {
  if (const auto* sp = shape.sp(); sp && sp->text_body) return items_of(**sp->text_body);
  if (const auto* frame = shape.frame(); frame && frame->graphic.data.payload.table) {
    const auto& cell = (**frame->graphic.data.payload.table).rows[0].cells[0];
    return items_of(cell.text_body->body());
  }
  return "";
}

TEST(LiteralReplace, ShapesTablesAndGroups) {
  auto p = deck_with_trees({text_tree()});
  ASSERT_TRUE(p) << p.error().message();
  auto read = read_owner_shape_tree(*p, {PartOwnerType::kSlide, 0});
  ASSERT_TRUE(read);
  // The owner's tree is read-only here, so the test edits a copy of its own.
  pml::GroupShape tree = **read;
  // A copy made before the edit shares the cell bodies; it must not see it.
  const pml::GroupShape copy = tree;
  // One match in the shape, two in the grouped shape and one in the cell. The one inside alternate
  // content is not counted.
  EXPECT_EQ(replace_literal_in_shapes(tree.children, "NAME", "Ada"), 4u);
  EXPECT_EQ(text_of(tree.children[0]), "Dear Ada");
  // The path goes through the outer group, then the inner group, to its first shape.
  EXPECT_EQ(text_of(*shape_at_path(tree.children, {1, 0, 0})), "Ada and Ada");
  EXPECT_EQ(text_of(tree.children[2]), "cell Ada");
  // Reaches into the alternate content to show that its text is still the old one.
  EXPECT_EQ(text_of(*reading_walk(tree.children, {3, 0})), "NAME");
  EXPECT_EQ(text_of(copy.children[2]), "cell NAME");
  // A second pass finds nothing, since the one NAME left is in the alternate content.
  EXPECT_EQ(replace_literal_in_shapes(tree.children, "NAME", "Ada"), 0u);
}

// Adds a notes slide holding `text` to slide 1 of the package.
void literal_replace_add_notes(opc::OpcPackage& package, std::string_view text) {
  const std::string notes = "/ppt/notesSlides/notesSlide1.xml";
  opc::set_part_bytes(
      package, notes,
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      R"(<p:notes xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
      R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
      R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
          tree_sp(2, "", text_para(text)) + "</p:spTree></p:cSld></p:notes>");
  // Notes do not have the plain xml content type, so the part needs an override under its own
  // name.
  opc::set_override_content_type(
      package.content_types, notes,
      "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
  // The link has to exist in both directions: the notes point to their master and slide, and the
  // slide points back to the notes. Opening must find them, as the test checks before it replaces
  // anything.
  opc::RelationshipSet rels;
  opc::add_relationship(rels, std::string(kRel) + "notesMaster", "../notesMasters/notesMaster1.xml");
  opc::add_relationship(rels, std::string(kRel) + "slide", "../slides/slide1.xml");
  opc::set_part_relationships(package, notes, rels);
  opc::add_relationship(*opc::part_relationships_mut(package, "/ppt/slides/slide1.xml"),
                        std::string(kRel) + "notesSlide", "../notesSlides/notesSlide1.xml");
}

TEST(LiteralReplace, SlidesAndNotesSurviveACommit) {
  opc::OpcPackage package = deck_package(3);
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", slide_with_tree(text_tree()));
  // The third slide also holds a no-break space and escaped markup characters, which must come
  // through the commit next to the replaced text.
  opc::set_part_bytes(package, "/ppt/slides/slide3.xml",
                      slide_with_tree(tree_sp(2, "", text_para("NAME\xc2\xa0&lt;&amp;&gt;"))));
  literal_replace_add_notes(package, "notes for NAME");
  auto opened = inventory_opened_package(std::move(package));
  ASSERT_TRUE(opened) << opened.error().message();
  // Kept const, so the models of later copies can be compared with it.
  const Presentation original = std::move(*opened);
  ASSERT_TRUE(original.slides[0].notes);

  Presentation working = original;
  auto count = replace_literal_in_slides(working.slides.mut(), "NAME", "A&B <x>");
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, 6u);  // 4 on slide 1, 1 in its notes, 1 on slide 3
  // Slide 2 held no match: its model is still the one the original shares.
  EXPECT_EQ(working.slides[1].slide.model, original.slides[1].slide.model);
  EXPECT_TRUE(working.slides[1].slide.untouched());
  EXPECT_NE(working.slides[0].slide.model, original.slides[0].slide.model);
  // Layouts and masters are never changed.
  for (size_t i = 0; i < working.layouts.size(); ++i) {
    EXPECT_EQ(working.layouts[i].layout.model, original.layouts[i].layout.model);
  }

  // Saving and reopening shows that the edits were written into the parts and do not live in
  // memory alone.
  auto bytes = presentation_to_bytes(working);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto reopened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(reopened) << reopened.error().message();
  // A path that does not resolve yields its error text, so the failing comparison says why.
  auto text_at = [&](PartOwnerKind owner, const IndexPath& path) {
    auto shape = resolve_shape_path(*reopened, owner, path);
    return shape ? text_of(**shape) : shape.error().message();
  };
  // The replacement holds an ampersand and angle brackets. They must be escaped on writing, or the
  // slide would not read back as this same text.
  EXPECT_EQ(text_at({PartOwnerType::kSlide, 0}, {0}), "Dear A&B <x>");
  EXPECT_EQ(text_at({PartOwnerType::kSlide, 0}, {1, 0, 0}), "A&B <x> and A&B <x>");
  EXPECT_EQ(text_at({PartOwnerType::kSlide, 0}, {2}), "cell A&B <x>");
  EXPECT_EQ(text_at({PartOwnerType::kSlide, 0}, {3, 0}), "NAME");
  EXPECT_EQ(text_at({PartOwnerType::kSlide, 2}, {0}), "A&B <x>\xc2\xa0<&>");
  auto notes_tree = pml::read_shape_tree(reopened->slides[0].notes->notes.get().common);
  ASSERT_TRUE(notes_tree);
  EXPECT_EQ(text_of(notes_tree->children[0]), "notes for A&B <x>");

  // Nothing to replace, or an empty placeholder: nothing is taken for
  // writing.
  Presentation untouched = original;
  for (std::string_view placeholder : {"absent", ""}) {
    // For slides an empty placeholder counts as zero matches, whereas the text frame call treats
    // it as an error.
    auto none = replace_literal_in_slides(untouched.slides.mut(), placeholder, "x");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u);
  }
  for (size_t i = 0; i < untouched.slides.size(); ++i) {
    EXPECT_EQ(untouched.slides[i].slide.model, original.slides[i].slide.model);
    EXPECT_TRUE(untouched.slides[i].slide.untouched());
  }
  SlideEntries no_slides;
  // The fallback of 99 keeps a failed call from passing as zero.
  EXPECT_EQ(replace_literal_in_slides(no_slides, "a", "b").value_or(99), 0u);
}

TEST(ParagraphText, LineEndsBecomeBreaks) {
  dml::TextBody b = literal_replace_body(para(literal_replace_run("old", 5) + br() + fld("7")));
  // The pair \r\n gives one break and \n gives one, but a lone \r stays in the text as a
  // character. The old run, break and field are all replaced.
  set_paragraph_text(b.paragraphs[0], "a\r\nb\nc\rd");
  EXPECT_EQ(items_of(b), "a|<br>|b|<br>|c\rd");
  // The new runs carry the first run's formatting.
  const auto* first = nth_run_item(b.paragraphs[0].run_elements, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->properties);
}

// The items are a run, a break, a field and a run, so run 1 is item 3.
TEST(ParagraphText, NthRunCountsRunsOnly) {
  dml::TextBody b = literal_replace_body(para(literal_replace_run("r0") + br() + fld("f") + literal_replace_run("r1")));
  auto& items = b.paragraphs[0].run_elements;
  ASSERT_NE(nth_run_item(items, 0), nullptr);
  EXPECT_EQ(nth_run_item(items, 0)->text.text, "r0");
  ASSERT_NE(nth_run_item(items, 1), nullptr);
  // Compares addresses: the result points into the list itself, so an edit through it changes the
  // paragraph.
  EXPECT_EQ(nth_run_item(items, 1), &std::get<dml::TextRun>(items[3]));
  EXPECT_EQ(nth_run_item(items, 2), nullptr);
  // The largest 64-bit index must come out as not found, without wrapping round to a valid run.
  EXPECT_EQ(nth_run_item(b.paragraphs[0].run_elements, 18446744073709551615ull), nullptr);
}

TEST(ParagraphText, PropertiesAndDefaultRunProperties) {
  dml::TextBody b = literal_replace_body(para(literal_replace_run("x")));
  dml::TextParagraph& p = b.paragraphs[0];
  EXPECT_FALSE(p.properties);
  // Creates the paragraph properties and the default run properties when they are missing, and
  // returns a reference to the stored record instead of a copy.
  dml::TextCharacterProperties& def = ensure_run_properties(p);
  ASSERT_TRUE(p.properties);
  ASSERT_TRUE(p.properties->defRPr);
  EXPECT_EQ(&def, &*p.properties->defRPr);
  EXPECT_EQ(def, dml::TextCharacterProperties{});
  // A second call hands out the same record.
  EXPECT_EQ(&ensure_run_properties(p), &def);

  dml::TextParagraphProperties replacement;
  // The properties are replaced as a whole, not merged, so the default run properties made above
  // are gone and def must not be used from here on.
  set_paragraph_properties(p, replacement);
  ASSERT_TRUE(p.properties);
  EXPECT_EQ(*p.properties, replacement);
  EXPECT_FALSE(p.properties->defRPr);
}

TEST(ParagraphText, MarginLengths) {
  // Results are in EMU: 914400 to the inch, 12700 to the point, 36000 to the millimetre and 152400
  // to the pica, so 1.5in is 1371600. Fractions round to the nearest whole, so 0.36 gives 0.
  // Numbers too large stop at the limits of the 64-bit type. Units must be lower case and follow
  // the number directly, and a doubled sign or a hex number is refused.
  const std::pair<dml::BodyInset, std::optional<int64_t>> cases[] = {
      {dml::BodyInsetEmu{-91440}, -91440},
      {dml::BodyInsetMeasure{"1.5in"}, 1371600},
      {dml::BodyInsetMeasure{"12pt"}, 152400},
      {dml::BodyInsetMeasure{"0.5mm"}, 18000},
      {dml::BodyInsetMeasure{"2cm"}, 720000},
      {dml::BodyInsetMeasure{"2pc"}, 304800},
      {dml::BodyInsetMeasure{"2pi"}, 304800},
      {dml::BodyInsetMeasure{"-1e-1in"}, -91440},
      {dml::BodyInsetMeasure{"+.5pt"}, 6350},
      {dml::BodyInsetMeasure{"0.00001mm"}, 0},
      {dml::BodyInsetMeasure{"0.0000139mm"}, 1},  // 0.5004: rounds up
      {dml::BodyInsetMeasure{"1e300in"}, std::numeric_limits<int64_t>::max()},
      {dml::BodyInsetMeasure{"-1e400in"}, std::numeric_limits<int64_t>::min()},
      {dml::BodyInsetMeasure{"1IN"}, std::nullopt},
      {dml::BodyInsetMeasure{"in"}, std::nullopt},
      {dml::BodyInsetMeasure{"1 in"}, std::nullopt},
      {dml::BodyInsetMeasure{"1.5em"}, std::nullopt},
      {dml::BodyInsetMeasure{"n"}, std::nullopt},
      {dml::BodyInsetMeasure{"+-1in"}, std::nullopt},
      {dml::BodyInsetMeasure{"0x10pt"}, std::nullopt},
  };
  for (const auto& [inset, expected] : cases) {
    // On failure the measure text names the case; plain EMU values have no text and show as "emu".
    EXPECT_EQ(parse_margin_length(inset), expected)
        << (std::holds_alternative<dml::BodyInsetMeasure>(inset)
                ? std::get<dml::BodyInsetMeasure>(inset).text
                : "emu");
  }
}

}  // namespace
}  // namespace quarn::core
