#include "xml/writer.hh"

#include <gtest/gtest.h>

#include "xml/decode.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {
namespace {

TEST(Writer, ElementsAttributesText) {
  std::string out;
  Writer w(out);
  w.start("p:sp");
  w.attr("name", "a<b>&\"c'\t\n\r");
  w.start("a:t");
  w.text("x<y>&z\"'\r\n\t");
  w.end("a:t");
  w.empty("a:br");
  w.start("a:off");
  w.attr("x", "0");
  w.end("a:off");
  w.raw_span("<keep  me=\"1\"/>");
  w.end("p:sp");
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(out,
            "<p:sp name=\"a&lt;b&gt;&amp;&quot;c&apos;&#9;&#10;&#13;\">"
            "<a:t>x&lt;y&gt;&amp;z\"'&#13;\n\t</a:t><a:br/><a:off x=\"0\"/>"
            "<keep  me=\"1\"/></p:sp>");
}

TEST(Writer, ValuesSurviveWriteAndRead) {
  const std::string_view values[] = {"line\nbreak", "tab\there", "cr\r\nlf", "  spaces  ",
                                     "&amp; literal", "\xE2\x82\xAC"};
  for (auto v : values) {
    std::string out;
    Writer w(out);
    w.start("a");
    w.attr("v", v);
    w.text(v);
    w.end("a");
    Reader r(out);
    auto start = r.next();
    Attributes it(start->tag());
    auto a = it.next();
    ASSERT_TRUE(a && *a);
    std::string scratch;
    EXPECT_EQ(*decode_attribute((*a)->raw_value, scratch), v);
    std::string text;
    for (;;) {
      auto ev = r.next();
      ASSERT_TRUE(ev);
      if (ev->kind == EventKind::kText) {
        std::string s;
        text += *decode_text(ev->raw, s);
      } else if (ev->kind == EventKind::kReference) {
        ASSERT_TRUE(append_reference(ev->name(), text));
      } else {
        break;
      }
    }
    EXPECT_EQ(text, v);
  }
}

TEST(Writer, MisuseIsSticky) {
  std::string out;
  Writer w(out);
  w.start("a");
  w.text("x");
  w.attr("late", "1");
  EXPECT_FALSE(w.ok());
  std::string out2;
  Writer w2(out2);
  w2.end("a");
  EXPECT_FALSE(w2.ok());
  std::string out3;
  Writer w3(out3);
  w3.comment("a--b");
  EXPECT_FALSE(w3.ok());
}

TEST(Writer, CdataSplitsTheTerminator) {
  std::string out;
  Writer w(out);
  w.cdata("a]]>b");
  EXPECT_EQ(out, "<![CDATA[a]]]]><![CDATA[>b]]>");
}

}  // namespace
}  // namespace quarn::xml
