#include "dml/text_body_model.hh"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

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

// One value handed to many boxes: read through a const box it is never
// copied; written through a box, that box gets its own first; a box with its
// own value copies it deeply, so a reference taken for writing is never seen
// through a copy.
TEST(TextBodyModel, SharedBoxCopiesOnWrite) {
  TextListStyle style;
  style.root_name = "a:lstStyle";
  auto value = std::make_shared<const TextListStyle>(style);
  SharedBox<TextListStyle> a = SharedBox<TextListStyle>::shared(value);
  SharedBox<TextListStyle> b = a;
  const SharedBox<TextListStyle>& read_a = a;
  const SharedBox<TextListStyle>& read_b = b;
  EXPECT_TRUE(a.shares() && b.shares());
  EXPECT_EQ(&*read_a, value.get());
  EXPECT_EQ(&*read_b, value.get());
  EXPECT_EQ(a, b);

  b->root_name = "changed";
  EXPECT_FALSE(b.shares());
  EXPECT_EQ(value->root_name, "a:lstStyle");
  EXPECT_EQ(read_a->root_name, "a:lstStyle");
  EXPECT_NE(a, b);

  TextListStyle& mine = *b;
  SharedBox<TextListStyle> c = b;
  mine.root_name = "later";
  EXPECT_EQ(std::as_const(c)->root_name, "changed");
  EXPECT_EQ(read_b->root_name, "later");

  SharedBox<TextListStyle> d = std::move(c);
  EXPECT_FALSE(c.has_value());  // NOLINT: the moved-from state is pinned
  SharedBox<TextListStyle> e = c;
  EXPECT_FALSE(e.has_value());
  EXPECT_EQ(std::as_const(d)->root_name, "changed");
  d = a;
  EXPECT_TRUE(d.shares());
  d = std::nullopt;
  EXPECT_FALSE(d);
  EXPECT_EQ(SharedBox<TextListStyle>(), d);
  EXPECT_EQ(d.emplace().root_name, "");
  EXPECT_FALSE(d.shares());
}

}  // namespace
}  // namespace quarn::dml
