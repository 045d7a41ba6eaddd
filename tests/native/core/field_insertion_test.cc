/*
 * Adds text fields to paragraphs of a one-slide deck built in memory and reads them back from the
 * model. A target is a slide index, a path of shape indexes, an optional table cell and a
 * paragraph index. After each accepted call the shape is resolved again by its path, and the last
 * run element of the paragraph must be the new field. Refused calls must return the exact message
 * and leave the presentation's baseline alone.
 */
#include "core/field_insertion.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/field_ids.hh"
#include "core/open.hh"
#include "dml/table.hh"
#include "opc/package.hh"
#include "deck_fixture.hh"

namespace quarn::core {
namespace {

// If opening fails, the expectation records it and an empty presentation is returned, so the test
// goes on to fail in its own assertions.
Presentation one_slide_deck() {
  auto p = inventory_opened_package(testing::deck_package(1));
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

TEST(FieldInsertion, RefusalsLeaveTheDeck) {
  struct Case {
    uint64_t slide;
    IndexPath path;
    std::optional<std::pair<uint64_t, uint64_t>> cell;
    uint64_t paragraph;
    std::string_view type;
    std::string expected;
  };
  // Messages starting with "add a field" are about the field type, and those with
  // "Paragraph.add_field" are about the target. A path is absent when it is empty, when its index
  // is past the last shape, or when it descends into a shape without children. Asking for a cell
  // of a shape that is not a table counts as having no text body. Slide indexes start at 0, so 3
  // is out of range for one slide.
  const std::vector<Case> cases = {
      {0, {0}, std::nullopt, 0, "Datetime1",
       "add a field failed: field type \"Datetime1\" is not supported, use slidenum or datetime1 to datetime13"},
      {0, {0}, std::nullopt, 0, "datetime14",
       "add a field failed: field type \"datetime14\" is not supported, use slidenum or datetime1 to datetime13"},
      {0, {}, std::nullopt, 0, "slidenum", "Paragraph.add_field failed: text owner path is absent"},
      {0, {9}, std::nullopt, 0, "slidenum", "Paragraph.add_field failed: text owner path is absent"},
      {0, {0, 0}, std::nullopt, 0, "slidenum", "Paragraph.add_field failed: text owner path is absent"},
      {0, {0}, std::pair<uint64_t, uint64_t>{0, 0}, 0, "slidenum", "Paragraph.add_field failed: owner has no text body"},
      {0, {1}, std::nullopt, 5, "slidenum", "Paragraph.add_field failed: paragraph index is absent"},
      {3, {0}, std::nullopt, 0, "slidenum", "slide index 3 is out of range for 1 slides"},
  };
  // One deck serves all cases, so a change left behind by a refused call would carry over into the
  // next.
  Presentation p = one_slide_deck();
  const auto baseline = p.baseline;
  for (const Case& c : cases) {
    auto id = add_field_core(p, c.slide, c.path, c.cell, c.paragraph, c.type, "x");
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message(), c.expected);
    EXPECT_EQ(p.baseline, baseline);
  }
}

TEST(FieldInsertion, AppendsAfterTheRunsWithTheLastRunsProperties) {
  // The deck is kept across the cases, so the fields pile up in one paragraph and each new one
  // must land behind the last.
  Presentation p = one_slide_deck();
  struct Case {
    std::string_view type;
    std::optional<std::string_view> text;
  };
  // The model holds plain text, so characters such as & and < must come back unescaped, and so
  // must the non-ASCII quotation marks.
  const std::vector<Case> cases = {{"slidenum", "\u2039#\u203a"}, {"datetime", std::nullopt}, {"datetime13", "a&<>b"}};
  uint64_t counter = 0;
  for (const Case& c : cases) {
    // Collected before the call, so the check below compares the new id with those in use until
    // then.
    auto ids = collect_field_ids(p);
    ASSERT_TRUE(ids);
    auto id = add_field_core(p, 0, {1}, std::nullopt, 0, c.type, c.text);
    ASSERT_TRUE(id) << id.error().message();
    EXPECT_FALSE(ids->contains(*id));
    // Ids come from the numbered series, so the three accepted calls must give numbers 1, 2 and 3.
    EXPECT_EQ(*id, format_field_id(++counter));
    // Looked up by path again after the call, so that the deck as edited is what gets read.
    auto shape = resolve_slide_shape_path(p, 0, {1}, "read");
    ASSERT_TRUE(shape);
    const pml::SpShape* sp = (*shape)->sp();
    ASSERT_TRUE(sp && sp->text_body);
    const dml::TextParagraph& paragraph = (*sp->text_body)->paragraphs[0];
    const auto* field = std::get_if<dml::BoxedField>(&paragraph.run_elements.back());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ((*field)->field_type, std::optional<std::string>(c.type));
    EXPECT_EQ((*field)->text.has_value(), c.text.has_value());
    if (c.text) {
      EXPECT_EQ((*field)->text->text, *c.text);
    }
    // The first field follows a run and takes its properties; later ones follow a field.
    EXPECT_EQ((*field)->properties.has_value(), counter == 1);
  }
}

}  // namespace
}  // namespace quarn::core

namespace quarn::core {
namespace {

// A table of one row and one column. Its only run carries a language and bold, which gives the new
// field distinct properties to copy. The p and a prefixes are not declared here and have to be
// bound by the slide it is inserted into.
constexpr std::string_view kTableFrame =
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table 3\"/><p:cNvGraphicFramePr/>"
    "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"370840\"/>"
    "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
    "<a:tbl><a:tblGrid><a:gridCol w=\"914400\"/></a:tblGrid><a:tr h=\"370840\"><a:tc><a:txBody>"
    "<a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>Cell</a:t></a:r></a:p>"
    "</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";

TEST(FieldInsertion, TableCellParagraph) {
  opc::OpcPackage package = testing::deck_package(1);
  std::string slide(*opc::part_bytes(package, "/ppt/slides/slide1.xml"));
  // Inserting before the closing tag makes the table the last shape. It follows the deck's shapes
  // 0 and 1, hence the path {2} below. The XML has to be changed before the package is opened,
  // because opening takes the package over.
  slide.insert(slide.find("</p:spTree>"), kTableFrame);
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", slide);
  auto opened = inventory_opened_package(std::move(package));
  ASSERT_TRUE(opened) << opened.error().message();
  Presentation p = std::move(*opened);
  // A one-by-one table has just the cell {0, 0}. A cell outside it is refused with the same
  // message as an owner without text.
  auto outside = add_field_core(p, 0, {2}, std::pair<uint64_t, uint64_t>{0, 1}, 0, "slidenum", "1");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "Paragraph.add_field failed: owner has no text body");
  auto id = add_field_core(p, 0, {2}, std::pair<uint64_t, uint64_t>{0, 0}, 0, "slidenum", "1");
  ASSERT_TRUE(id) << id.error().message();
  auto frame = resolve_slide_shape_path(p, 0, {2}, "read");
  ASSERT_TRUE(frame);
  const pml::GraphicFrameShape* shape = (*frame)->frame();
  // The payload could be something other than a table, so it is checked before it is dereferenced.
  ASSERT_TRUE(shape && shape->graphic.data.payload.table);
  const dml::TableCell& cell = (**shape->graphic.data.payload.table).rows[0].cells[0];
  ASSERT_TRUE(cell.text_body);
  const dml::TextParagraph& paragraph = cell.text_body->body().paragraphs[0];
  const auto* field = std::get_if<dml::BoxedField>(&paragraph.run_elements.back());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ((*field)->id, *id);
  ASSERT_TRUE((*field)->properties);
  // The cell started with a single run, so the front element is the one the field follows, and the
  // field must have copied its language and bold setting.
  EXPECT_EQ((*field)->properties, std::get<dml::TextRun>(paragraph.run_elements.front()).properties);
}

}  // namespace
}  // namespace quarn::core
