/*
 * Checks that a line model is written as one bare element without an XML declaration, and that too
 * great a width is refused.
 */
#include "dml/line_text.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

TEST(LineText, WritesOneLineElement) {
  LineProperties line;
  line.w = 12700;
  auto text = write_line_to_string(line);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("<a:ln w=\"12700\""));
  EXPECT_EQ(text->find("<?xml"), std::string::npos);
  // The namespace is spliced in right behind the tag name, ahead of the written attributes.
  auto back = read_line_properties(
      "<a:ln xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"" +
          text->substr(std::string("<a:ln").size()),
      {});
  ASSERT_TRUE(back) << fmt_line_error(back.error());
  EXPECT_EQ(back->w, 12700u);

  line.w = 20116801;  // wider than the widest line
  auto wide = write_line_to_string(line);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().kind, LineError::Kind::kWidthOutOfRange);
}

}  // namespace
}  // namespace quarn::dml
