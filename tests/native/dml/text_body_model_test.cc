#include "dml/text_body_model.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

TEST(TextBodyModel, AppendedRunKeepsPreservedChildrenInPlace) {
  TextParagraph p;
  p.run_elements.push_back(new_text_run("a"));
  // One comment between the last run and endParaRPr, one after endParaRPr.
  p.preserved_children = {{"<!--before end-->", 2}, {"<!--after end-->", 3}};
  TextRun& run = append_text_run(p, "b");
  EXPECT_EQ(run.text.text, "b");
  EXPECT_FALSE(run.properties);
  ASSERT_EQ(p.run_elements.size(), 2u);
  // The first now stands before the new run, the second still after endParaRPr.
  EXPECT_EQ(p.preserved_children[0].position, 2u);
  EXPECT_EQ(p.preserved_children[1].position, 4u);
}

TEST(TextBodyModel, NewRunEscapesWhatXmlCannotCarry) {
  auto r = new_text_run(std::string("a\x01" "b\tc\xEF\xBF\xBF", 8));
  EXPECT_EQ(std::get<TextRun>(r).text.text, "a_x0001_b\tc_xFFFF_");
}

TEST(TextBodyModel, CopiesAreDeep) {
  TextBody body;
  body.list_style.emplace();
  TextParagraph p;
  TextField f;
  f.id = "{00000000-0000-0000-0000-000000000000}";
  p.run_elements.emplace_back(BoxedField(f));
  body.paragraphs.push_back(p);
  TextBody copy = body;
  std::get<BoxedField>(copy.paragraphs[0].run_elements[0])->id = "{changed}";
  copy.list_style->levels[0].emplace();
  EXPECT_EQ(std::get<BoxedField>(body.paragraphs[0].run_elements[0])->id, f.id);
  EXPECT_FALSE(body.list_style->levels[0]);
  EXPECT_NE(copy, body);
}

}  // namespace
}  // namespace quarn::dml
