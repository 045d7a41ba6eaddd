/*
 * Drives Writer through sequences of calls and compares the string it appends to with exact
 * expected bytes, so a change in escaping, spacing or tag closing shows up at once. Some tests
 * also feed that output to Reader, Attributes and the decode functions, to prove it can be read
 * back. A start tag stays open for attributes until content or the matching end call closes it, so
 * call order matters throughout. Calls out of order are reported through ok().
 */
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
  // Tab, newline and carriage return become character references here, because an XML parser turns
  // the raw characters into spaces in attribute values. In text, below, only the carriage return
  // needs this, and quotes stay as they are.
  w.attr("name", "a<b>&\"c'\t\n\r");
  w.start("a:t");
  w.text("x<y>&z\"'\r\n\t");
  w.end("a:t");
  w.empty("a:br");
  w.start("a:off");
  w.attr("x", "0");
  // With nothing written inside, end closes the open tag as "/>" and writes no separate end tag.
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
    // Text can arrive in pieces. "&amp; literal" is written as "&amp;amp; literal" and read as a
    // reference giving "&", then the text "amp; literal". The first event of another kind ends the
    // loop.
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

// Attribute calls for text copied from a source tag: the bytes stand as
// given (never escaped again), and a whole attribute keeps its own white
// space and quotes.
TEST(Writer, CopiedAttributesStandAsGiven) {
  struct Row {
    const char* what;
    void (*write)(Writer&);
    std::string_view expected;
  };
  const Row rows[] = {
      {"escaped value", [](Writer& w) { w.attr_raw("v", "a&amp;b&#10;"); },
       "<a v=\"a&amp;b&#10;\"/>"},
      {"attribute as written",
       [](Writer& w) { w.raw_attr_span("\n  x:v = 'q\"&lt;'"); },
       "<a\n  x:v = 'q\"&lt;'/>"},
      {"without leading space", [](Writer& w) { w.raw_attr_span("v=\"1\""); },
       "<a v=\"1\"/>"},
      {"among typed attributes",
       [](Writer& w) {
         w.attr("b", "<");
         // The span brings its own space, so none is added; a span without one gets a single space
         // before it.
         w.raw_attr_span(" c=\"2\"");
         w.attr("d", "3");
       },
       "<a b=\"&lt;\" c=\"2\" d=\"3\"/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string out;
    Writer w(out);
    w.start("a");
    row.write(w);
    w.end("a");
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(out, row.expected);
    // What was written reads back as a well-formed element.
    Reader r(out);
    auto start = r.next();
    ASSERT_TRUE(start);
    Attributes it(start->tag());
    for (;;) {
      auto a = it.next();
      ASSERT_TRUE(a);
      // A failed outer result is a parse error, while an empty inner one means the attributes have
      // run out.
      if (!*a) break;
    }
  }
}

TEST(Writer, CopiedAttributesOutsideAStartTagAreMisuse) {
  void (*const calls[])(Writer&) = {
      [](Writer& w) { w.attr_raw("v", "1"); },
      [](Writer& w) { w.raw_attr_span(" v=\"1\""); },
  };
  for (auto call : calls) {
    std::string out;
    Writer w(out);
    w.start("a");
    // Text closes the start tag, so the copied attribute has nowhere to go and must leave the
    // output unchanged.
    w.text("x");
    call(w);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(out, "<a>x");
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
  // XML forbids "--" inside a comment.
  w3.comment("a--b");
  EXPECT_FALSE(w3.ok());
}

TEST(Writer, RepeatedDeclarationsInsideADeclaringElementAreLeftOut) {
  std::string out;
  Writer w(out);
  const std::vector<std::pair<std::string_view, std::string_view>> declared{{"xmlns:q", "urn:q"},
                                                                             {"xmlns", "urn:d"}};
  w.start("root");
  w.attr("xmlns:q", "urn:q");
  w.attr("xmlns", "urn:d");
  // Set after root has written its own declarations, which therefore stay in the output.
  w.declared_inside(&declared);
  w.start("a");
  w.attr("xmlns:q", "urn:q");  // a repeat
  w.attr("xmlns", "urn:d");    // a repeat
  w.attr("id", "1");
  EXPECT_TRUE(w.declared_alike("xmlns:q", "urn:q"));  // for what goes inside a
  EXPECT_FALSE(w.declared_alike("xmlns:q", "urn:other"));
  EXPECT_FALSE(w.declared_alike("xmlns:x", "urn:x"));
  w.start("b");
  w.attr("xmlns:q", "urn:other");  // bound otherwise here ...
  EXPECT_FALSE(w.declared_alike("xmlns:q", "urn:q"));
  w.start("c");
  // Leaving this out would bind q to urn:other, inherited from b.
  w.attr("xmlns:q", "urn:q");  // ... so this one counts
  w.end("c");
  w.end("b");
  w.start("d");
  w.attr("xmlns:q", "urn:q");  // a repeat again once b has ended
  w.attr("xmlns:x", "urn:x");  // not declared outside
  w.end("d");
  w.end("a");
  w.end("root");
  // The list stops applying when root ends, so the next element must declare q itself.
  EXPECT_FALSE(w.declared_alike("xmlns:q", "urn:q"));
  // Outside the declaring element nothing is left out.
  w.start("after");
  w.attr("xmlns:q", "urn:q");
  w.end("after");
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(out,
            "<root xmlns:q=\"urn:q\" xmlns=\"urn:d\"><a id=\"1\"><b xmlns:q=\"urn:other\">"
            "<c xmlns:q=\"urn:q\"/></b><d xmlns:x=\"urn:x\"/></a></root><after xmlns:q=\"urn:q\"/>");
}

TEST(Writer, CdataSplitsTheTerminator) {
  std::string out;
  Writer w(out);
  // The split falls between "]]" and ">", so neither section contains the terminator and their
  // joined content is still "a]]>b".
  w.cdata("a]]>b");
  EXPECT_EQ(out, "<![CDATA[a]]]]><![CDATA[>b]]>");
}

}  // namespace
}  // namespace quarn::xml
