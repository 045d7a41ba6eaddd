/*
 * Checks the operations that move plain text into and out of text bodies, and what formatting and
 * preserved markup survive them. Most tests parse a body with body_of, edit it in place, then
 * compare its plain text, its text_ops_shape or the XML from text_ops_written. Reading and writing
 * share kTextOpsSlide, so expected XML written through the helper needs no namespace declarations.
 */
#include "dml/text_ops.hh"

#include <gtest/gtest.h>

#include "dml/text_reader.hh"
#include "dml/text_writer.hh"

namespace quarn::dml {
namespace {

const BindingList kTextOpsSlide{{"a", std::string(kDrawingMlMainUri)},
                         {"p", std::string(kPresentationMlMainUri)}};

// inner is whatever follows a:bodyPr: a list style, paragraphs or comments. A failed read is
// recorded as a test failure and gives an empty body, so the caller still runs on.
TextBody body_of(std::string_view inner) {
  std::string xml = "<p:txBody><a:bodyPr/>" + std::string(inner) + "</p:txBody>";
  auto body = read_text_body(xml, "txBody", kTextOpsSlide);
  EXPECT_TRUE(body) << (body ? "" : to_string(body.error()));
  return body ? *body : TextBody{};
}

std::string text_ops_written(const TextBody& body) {
  auto out = write_text_body(body, "p:txBody", kTextOpsSlide);
  EXPECT_TRUE(out) << (out ? "" : to_string(out.error()));
  return out ? *out : std::string();
}

// Each run element as "r:text", "br" or "fld:text".
std::vector<std::string> text_ops_shape(const TextParagraph& p) {
  std::vector<std::string> out;
  for (const auto& e : p.run_elements) {
    if (const auto* r = std::get_if<TextRun>(&e)) {
      out.push_back("r:" + r->text.text);
    } else if (std::holds_alternative<TextLineBreak>(e)) {
      out.emplace_back("br");
    } else {
      // std::get throws on any other alternative, so a new kind of run element needs its own
      // branch above.
      const auto& f = std::get<BoxedField>(e);
      // A field may have no text at all; it then shows as "fld:".
      out.push_back("fld:" + (f->text ? f->text->text : std::string()));
    }
  }
  return out;
}

TEST(TextOps, PlainText) {
  // The newline separates paragraphs and does not end them, so "a" followed by an empty paragraph
  // gives "a\n". A line break also reads as a newline, which makes the third and fourth rows
  // equal. A field without text adds nothing, and an _x0001_ escape is not decoded.
  struct Case {
    std::string_view paragraphs;
    std::string_view text;
  } cases[] = {
      {"", ""},
      {"<a:p><a:r><a:t>a</a:t></a:r></a:p><a:p/>", "a\n"},
      {"<a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r></a:p>", "a\nb"},
      {"<a:p><a:r><a:t>a</a:t></a:r></a:p><a:p><a:r><a:t>b</a:t></a:r></a:p>", "a\nb"},
      {"<a:p><a:fld id=\"{00000000-0000-0000-0000-000000000000}\"/><a:r><a:t>x_x0001_</a:t></a:r>"
       "</a:p>",
       "x_x0001_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paragraphs_plain_text(body_of(c.paragraphs).paragraphs), c.text) << c.paragraphs;
  }
}

TEST(TextOps, Lines) {
  // Both \n and \r\n separate lines, while a lone \r stays in its line. There is one more line
  // than there are separators: "a\n\r\n" has two and gives "a", "" and "".
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a\rb"}},
      {"a\n", {"a", ""}},
      {"a\n\r\n", {"a", "", ""}},
      {"\n\n", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(text_lines(c.text), c.lines);
}

TEST(TextOps, ReplaceTextMakesParagraphsAndLineBreaks) {
  // Line ends start paragraphs and \v becomes a break inside one. Each paragraph opens with a run,
  // even an empty one, so "\vx" gives "r:", "br", "r:x"; empty pieces after a break get no run, so
  // "x\v\vy" has nothing between its breaks. Other illegal characters are escaped, which must not
  // reach \v before it is split.
  struct Case {
    std::string_view text;
    std::vector<std::vector<std::string>> paragraphs;
  } cases[] = {
      {"", {{"r:"}}},
      {"a\r\nb", {{"r:a"}, {"r:b"}}},
      {"a\rb", {{"r:a\rb"}}},
      {"a\n", {{"r:a"}, {"r:"}}},
      {"a\n\r\n", {{"r:a"}, {"r:"}, {"r:"}}},
      {"x\v\vy", {{"r:x", "br", "br", "r:y"}}},
      {"x\v", {{"r:x", "br"}}},
      {"\vx", {{"r:", "br", "r:x"}}},
      {"a\x01\v", {{"r:a_x0001_", "br"}}},
  };
  for (const auto& c : cases) {
    // The second run and second paragraph are there to be discarded: a one-line text must leave
    // one paragraph.
    TextBody body = body_of("<a:p><a:r><a:rPr b=\"1\"/><a:t>old</a:t></a:r><a:r><a:t>x</a:t></a:r>"
                            "</a:p><a:p/>");
    replace_text_body_text(body, c.text);
    ASSERT_EQ(body.paragraphs.size(), c.paragraphs.size()) << c.text;
    for (size_t i = 0; i < c.paragraphs.size(); ++i) {
      EXPECT_EQ(text_ops_shape(body.paragraphs[i]), c.paragraphs[i]) << c.text;
      // Every run and break carries the first run's formatting.
      for (const auto& e : body.paragraphs[i].run_elements) {
        // The same std::get caveat applies: a replaced paragraph holds only runs and breaks, so a
        // field here would throw.
        const auto& props = std::holds_alternative<TextRun>(e)
                                ? std::get<TextRun>(e).properties
                                : std::get<TextLineBreak>(e).properties;
        ASSERT_TRUE(props) << c.text;
        EXPECT_EQ(props->b, true);
      }
    }
  }
}

TEST(TextOps, ReplacedTextIsWrittenFreshAndEscaped) {
  TextBody body = body_of("<a:p><a:r><a:rPr b=\"1\"/><a:t>old</a:t></a:r></a:p>");
  // The leading space calls for xml:space="preserve", and quotes need no escape in element
  // content. The carriage return must be written as &#13;, because an XML parser turns a literal
  // one into a line feed.
  replace_text_body_text(body, " a&b<c>\"q\"\rz");
  EXPECT_EQ(text_ops_written(body),
            "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t xml:space=\"preserve\"> "
            "a&amp;b&lt;c&gt;\"q\"&#13;z</a:t></a:r></a:p></p:txBody>");
  // The CR survives a second read.
  auto again = read_text_body(text_ops_written(body), "txBody", kTextOpsSlide);
  ASSERT_TRUE(again);
  EXPECT_EQ(paragraphs_plain_text(again->paragraphs), " a&b<c>\"q\"\rz");
}

TEST(TextOps, ReplaceTextKeepsHyperlinksOrUsesEndProperties) {
  TextBody linked = body_of(
      "<a:p><a:r><a:rPr><a:hlinkClick xmlns:r=\"http://schemas.openxmlformats.org/"
      "officeDocument/2006/relationships\" r:id=\"rId1\"/></a:rPr><a:t>x</a:t></a:r></a:p>");
  // The first run's properties are copied whole, hyperlink included, to the run of each new
  // paragraph.
  replace_text_body_text(linked, "a\nb");
  for (const auto& p : linked.paragraphs) {
    const auto& run = std::get<TextRun>(p.run_elements.front());
    ASSERT_TRUE(run.properties && run.properties->hlink_click);
  }
  TextBody plain = body_of(
      "<a:p><a:endParaRPr sz=\"1200\"><a:hlinkClick xmlns:r=\"http://schemas.openxmlformats.org/"
      "officeDocument/2006/relationships\" r:id=\"rId1\"/></a:endParaRPr></a:p>");
  // With no run to copy from, formatting comes from a:endParaRPr, but its hyperlink is left out:
  // sz 1200 carries over and hlink_click does not.
  replace_text_body_text(plain, "a\nb");
  for (const auto& p : plain.paragraphs) {
    const auto& run = std::get<TextRun>(p.run_elements.front());
    ASSERT_TRUE(run.properties);
    EXPECT_EQ(run.properties->sz, 1200);
    EXPECT_FALSE(run.properties->hlink_click);
  }
}

TEST(TextOps, PreservedChildrenFollowTheirSlots) {
  // Body: a comment before the first paragraph stays, one between the
  // second and third of five ends up after the last.
  TextBody body = body_of(
      "<!--first--><a:p/><a:p/><!--between--><a:p/><a:p/><a:p/><!--after-->");
  replace_text_body_text(body, "x\ny");
  EXPECT_EQ(text_ops_written(body),
            "<p:txBody><a:bodyPr/><!--first--><a:p><a:r><a:t>x</a:t></a:r></a:p><a:p><a:r><a:t>"
            "y</a:t></a:r></a:p><!--between--><!--after--></p:txBody>");
  // Paragraph: tokens between run elements gather before a:endParaRPr and
  // stay there as line breaks are added.
  TextBody para = body_of(
      "<a:p><!--0--><a:r><a:t>a</a:t></a:r><!--mid--><a:r><a:t>b</a:t></a:r><a:endParaRPr/>"
      "<!--end--></a:p>");
  // Neither old run has properties, so the new runs and the break are written without a:rPr.
  fill_paragraph_from_text(para.paragraphs[0], "x\vy");
  EXPECT_EQ(text_ops_written(para),
            "<p:txBody><a:bodyPr/><a:p><!--0--><a:r><a:t>x</a:t></a:r><a:br/><a:r><a:t>y</a:t>"
            "</a:r><!--mid--><a:endParaRPr/><!--end--></a:p></p:txBody>");
}

TEST(TextOps, EscapeIllegalCharacters) {
  // Characters XML 1.0 forbids become _xHHHH_ with four uppercase hex digits. Tab, line feed,
  // carriage return, DEL and characters beyond the 16-bit range pass through, as does text that
  // already looks like an escape.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\x01", "_x0001_"},
      {"\xEF\xBF\xBF", "_xFFFF_"},
      {"\xEF\xBF\xBE", "_xFFFE_"},
      {"a\vb", "a_x000B_b"},
      {"\t\n\r\x7F\xF0\x9F\x98\x80", "\t\n\r\x7F\xF0\x9F\x98\x80"},
      {"_x0041_", "_x0041_"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_xml_illegal_chars(c.in), c.out);
  TextRun run;
  // A single run cannot hold a break, so here \v is escaped, unlike in replace_text_body_text,
  // which splits on it.
  set_run_text(run, "a\vb");
  EXPECT_EQ(run.text.text, "a_x000B_b");
}

TEST(TextOps, NewAndLikeBodies) {
  TextBody fresh = new_text_body();
  EXPECT_EQ(text_ops_written(fresh), "<p:txBody><a:bodyPr/><a:p/></p:txBody>");
  // With no prefixes in force, the root has to declare a itself.
  auto standalone = write_text_body(fresh, "a:txBody", {});
  ASSERT_TRUE(standalone);
  EXPECT_EQ(*standalone,
            "<a:txBody xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:bodyPr/><a:p/></a:txBody>");

  // The copy keeps the list style and paragraph properties but no runs, breaks or comments. The
  // run's formatting moves to the end-of-paragraph properties without its hyperlink, so b stays
  // true; the a:br ahead of it has no properties and does not stand in its way.
  TextBody like = empty_text_body_like(body_of(
      "<a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:br/><a:r><a:rPr b=\"1\"><a:hlinkClick "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "r:id=\"rId1\"/></a:rPr><a:t>x</a:t></a:r><!--k--></a:p>"));
  ASSERT_EQ(like.paragraphs.size(), 1u);
  const TextParagraph& p = like.paragraphs[0];
  EXPECT_TRUE(p.run_elements.empty());
  EXPECT_TRUE(p.preserved_children.empty());
  ASSERT_TRUE(p.properties && p.end_paragraph_properties);
  EXPECT_EQ(p.end_paragraph_properties->b, true);
  EXPECT_FALSE(p.end_paragraph_properties->hlink_click);
  EXPECT_TRUE(like.list_style);
  EXPECT_TRUE(like.element_name.empty());
}

TEST(TextOps, TransferText) {
  TextBody empty_source = body_of("<a:p/><a:p><a:r><a:t></a:t></a:r></a:p><a:p/>");
  TextBody target = body_of("<a:p><a:r><a:t>t</a:t></a:r></a:p>");
  const TextBody before = target;
  // Three paragraphs without a character of text, one holding an empty run, count as nothing to
  // transfer: the target stays equal to its copy and the source keeps its paragraphs.
  transfer_text_to_body(empty_source, target);
  EXPECT_EQ(target, before);
  EXPECT_EQ(empty_source.paragraphs.size(), 3u);

  TextBody source = body_of("<a:p><a:r><a:t>s</a:t></a:r></a:p><!--s-->");
  TextBody blank = body_of("<a:p/><!--t-->");
  // A blank target takes the source's text in place of its own empty paragraph. The source is left
  // with one empty a:p, and its comment stays behind.
  transfer_text_to_body(source, blank);
  EXPECT_EQ(paragraphs_plain_text(blank.paragraphs), "s");
  EXPECT_EQ(text_ops_written(source), "<p:txBody><a:bodyPr/><a:p/><!--s--></p:txBody>");

  TextBody more = body_of("<a:p><a:r><a:t>s</a:t></a:r></a:p>");
  TextBody filled = body_of("<a:p><a:r><a:t>t</a:t></a:r></a:p><!--after-->");
  // A target that has text keeps it and gains the source's paragraphs after it; its trailing
  // comment moves past them.
  transfer_text_to_body(more, filled);
  EXPECT_EQ(text_ops_written(filled),
            "<p:txBody><a:bodyPr/><a:p><a:r><a:t>t</a:t></a:r></a:p><a:p><a:r><a:t>s</a:t></a:r>"
            "</a:p><!--after--></p:txBody>");
}

TEST(TextOps, ParagraphPropertiesMut) {
  TextBody body = body_of("<a:p><!--x--><a:r><a:t>a</a:t></a:r></a:p>");
  TextParagraph& p = body.paragraphs[0];
  // Creating a:pPr adds a child ahead of the comment, so the comment's position must move up to 1;
  // otherwise it would be written before a:pPr.
  paragraph_properties_mut(p).algn = TextAlignment::kCenter;
  EXPECT_EQ(p.preserved_children.front().position, 1u);
  (void)paragraph_properties_mut(p);
  // The second call finds existing properties, so it must neither shift positions again nor reset
  // algn.
  EXPECT_EQ(p.preserved_children.front().position, 1u);
  EXPECT_EQ(p.properties->algn, TextAlignment::kCenter);
  EXPECT_EQ(text_ops_written(body),
            "<p:txBody><a:bodyPr/><a:p><a:pPr algn=\"ctr\"/><!--x--><a:r><a:t>a</a:t></a:r>"
            "</a:p></p:txBody>");
}

}  // namespace
}  // namespace quarn::dml
