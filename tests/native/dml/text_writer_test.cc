/*
 * Checks the text body writer, and the paragraph and run fragment writers, by their exact output.
 * A body is read or built, often edited, and then written under a container name in a list of
 * bindings that may differ from the one it was read in. That difference decides which elements
 * must declare a namespace, while the edits decide which parts keep their source form and which
 * are written afresh. Two helpers do the reading and writing and turn failures into test failures
 * or error text, so the tests can compare plain strings.
 */
#include "dml/text_writer.hh"

#include <gtest/gtest.h>

#include "dml/text_ops.hh"
#include "dml/text_reader.hh"

namespace quarn::dml {
namespace {

const std::string kTextWriterA(kDrawingMlMainUri);
const std::string kTextWriterP(kPresentationMlMainUri);
const BindingList kTextWriterSlide{{"a", kTextWriterA}, {"p", kTextWriterP}};
// Begins with a space so that it can be pasted straight after an element name in an expected tag.
const std::string kTextWriterDeclA = " xmlns:a=\"" + kTextWriterA + "\"";
const std::string kTextWriterId = "{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}";

// A failed read is reported and replaced by a new empty body, so that the function still has a
// value to return.
TextBody text_writer_read(std::string_view xml, const BindingList& bindings = kTextWriterSlide) {
  auto body = read_text_body(xml, "txBody", bindings);
  EXPECT_TRUE(body) << (body ? "" : to_string(body.error()));
  return body ? *body : new_text_body();
}

std::string text_writer_write(const TextBody& body, std::string_view name,
                  const BindingList& bindings = kTextWriterSlide) {
  auto out = write_text_body(body, name, bindings);
  // An error becomes part of the compared string, which lets a test expect a refusal in the same
  // way as it expects XML.
  return out ? *out : "error: " + to_string(out.error());
}

TEST(TextWriter, ContainerNames) {
  TextBody shape = text_writer_read("<p:txBody><a:bodyPr/><a:p/></p:txBody>");
  EXPECT_EQ(text_writer_write(shape, "p:txBody"), "<p:txBody><a:bodyPr/><a:p/></p:txBody>");
  // The container's name comes from the call, not from the body, so one body can be written under
  // either name.
  EXPECT_EQ(text_writer_write(shape, "a:txBody"), "<a:txBody><a:bodyPr/><a:p/></a:txBody>");
  // A name bound nowhere where it lands is declared.
  EXPECT_EQ(text_writer_write(shape, "p:txBody", {{"a", kTextWriterA}}),
            "<p:txBody xmlns:p=\"" + kTextWriterP + "\"><a:bodyPr/><a:p/></p:txBody>");
  // c is not bound, so the container declares it with the chart namespace; a is bound where the
  // text lands, so the children declare nothing.
  EXPECT_EQ(text_writer_write(new_text_body(), "c:txPr", {{"a", kTextWriterA}}),
            "<c:txPr xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><a:bodyPr/>"
            "<a:p/></c:txPr>");
  // The container's own declarations bind a elsewhere: a fresh prefix for
  // the container, and every typed child declares a.
  TextBody rebound =
      text_writer_read("<a:txBody xmlns:a=\"" + kTextWriterP + "\"><bodyPr xmlns=\"" + kTextWriterA + "\"/><d:p xmlns:d=\"" + kTextWriterA +
               "\"/></a:txBody>",
           {});
  // This edit forces bodyPr to be written afresh under a, with its old default declaration kept as
  // an attribute. The d:p paragraph is left alone and brings its own declaration, so only the
  // edited and the added element need a new one.
  rebound.body_properties.anchor = TextAnchor::kCenter;
  rebound.paragraphs.push_back(TextParagraph{});
  EXPECT_EQ(text_writer_write(rebound, "a:txBody", {}),
            "<a1:txBody xmlns:a=\"" + kTextWriterP + "\" xmlns:a1=\"" + kTextWriterA + "\"><a:bodyPr anchor=\"ctr\" xmlns=\"" + kTextWriterA + "\"" +
                kTextWriterDeclA + "/><d:p xmlns:d=\"" + kTextWriterA + "\"/><a:p" + kTextWriterDeclA + "/></a1:txBody>");
}

TEST(TextWriter, NothingIsWrittenUnderAnUnboundPrefix) {
  // DrawingML as the default namespace: edited text still gets a bound a.
  TextBody body = text_writer_read("<txBody><bodyPr/><p><r><t>x</t></r></p></txBody>", {{"", kTextWriterA}});
  // The existing run stays and only its text changes, so r and t keep their unprefixed names,
  // which are still right because the default namespace at the target is DrawingML.
  replace_text_body_text(body, "y");
  std::string out = text_writer_write(body, "p:txBody", {{"", kTextWriterA}, {"p", kTextWriterP}});
  EXPECT_EQ(out, "<p:txBody><bodyPr/><p><r><t>y</t></r></p></p:txBody>");
  // Where the default namespace is something else, typed elements go under a.
  TextBody fresh = new_text_body();
  replace_text_body_text(fresh, "y");
  // Neither a nor the default namespace means DrawingML here, and the container does not declare
  // a. bodyPr and p therefore each carry the declaration, and the run and its text inherit it from
  // p.
  EXPECT_EQ(text_writer_write(fresh, "p:txBody", {{"", kTextWriterP}, {"p", kTextWriterP}}),
            "<p:txBody><a:bodyPr" + kTextWriterDeclA + "/><a:p" + kTextWriterDeclA + "><a:r><a:t>y</a:t></a:r></a:p>"
            "</p:txBody>");
  // A new run inside a paragraph read under another prefix.
  TextBody other = text_writer_read("<p:txBody xmlns:d=\"" + kTextWriterA + "\"><d:bodyPr/><d:p/></p:txBody>", {{"p", kTextWriterP}});
  // The paragraph was read without a run, so one has to be created. It goes under a with its own
  // declaration, although d is already bound to the same namespace on the container.
  replace_text_body_text(other, "z");
  EXPECT_EQ(text_writer_write(other, "p:txBody", {{"p", kTextWriterP}}),
            "<p:txBody xmlns:d=\"" + kTextWriterA + "\"><d:bodyPr/><d:p><a:r" + kTextWriterDeclA +
                "><a:t>z</a:t></a:r></d:p></p:txBody>");
}

// Children are written in schema order whatever order they were read in: a field gives rPr, pPr, t
// and a run gives rPr, t. Unknown field attributes come first, then id and type. Elements left
// without content collapse to the short form, while a comment counts as content and keeps a
// paragraph open.
TEST(TextWriter, ParagraphsBreaksAndFields) {
  struct Case {
    std::string_view what;
    std::string_view in;
    std::string_view out;  // "" = unchanged
  } cases[] = {
      {"only a token", "<a:p><!--x--></a:p>", ""},
      {"only attributes", "<a:p a=\"1\"></a:p>", "<a:p a=\"1\"/>"},
      {"break without properties", "<a:p><a:br></a:br></a:p>", "<a:p><a:br/></a:p>"},
      {"break with properties", "<a:p><a:br><a:rPr/></a:br></a:p>", ""},
      {"field attributes first", "<a:p><a:fld x=\"1\" type=\"t\" id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\"/></a:p>",
       "<a:p><a:fld x=\"1\" id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"t\"/></a:p>"},
      {"field parts in schema order",
       "<a:p><a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\"><a:t>1</a:t><a:pPr/><a:rPr/>"
       "</a:fld></a:p>",
       "<a:p><a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\"><a:rPr/><a:pPr/><a:t>1</a:t>"
       "</a:fld></a:p>"},
      {"run parts in schema order", "<a:p><a:r><a:t>x</a:t><a:rPr/></a:r></a:p>",
       "<a:p><a:r><a:rPr/><a:t>x</a:t></a:r></a:p>"},
  };
  for (const auto& c : cases) {
    std::string xml = "<p:txBody><a:bodyPr/>" + std::string(c.in) + "</p:txBody>";
    std::string expected =
        "<p:txBody><a:bodyPr/>" + std::string(c.out.empty() ? c.in : c.out) + "</p:txBody>";
    EXPECT_EQ(text_writer_write(text_writer_read(xml), "p:txBody"), expected) << c.what;
  }
}

TEST(TextWriter, FieldIdChecked) {
  TextBody body = text_writer_read("<p:txBody><a:bodyPr/><a:p><a:fld id=\"" + kTextWriterId + "\"/></a:p></p:txBody>");
  // The first id is one hexadecimal digit short in its last group, and the second has the right
  // shape but starts with G, which is not a hexadecimal digit.
  for (std::string bad : {std::string("{B6F15528-21DE-4FAA-801E-634DDDAF4B2}"),
                          std::string("{G6F15528-21DE-4FAA-801E-634DDDAF4B2B}")}) {
    // The body was read with a valid id, so it is the writer that has to catch a bad one set later
    // in code.
    std::get<BoxedField>(body.paragraphs[0].run_elements[0])->id = bad;
    EXPECT_EQ(text_writer_write(body, "p:txBody"), "error: DrawingML fld has invalid @id: " + bad);
  }
}

// Text equal to what was read keeps its original escapes, so &#65; is not turned into A. Changed
// text gets xml:space when it begins or ends with a space, including a no-break space, but not for
// spaces inside. A carriage return is written as &#13; because an XML parser would turn a raw one
// into a line feed. An old xml:space value is replaced and moved to the front, and the other
// attributes keep their spacing and quotes.
TEST(TextWriter, RunText) {
  struct Case {
    std::string_view what;
    std::string_view source;
    std::string_view text;
    // True sets preserve_space before writing; false leaves the flag as the reader set it, so the
    // writer must add the attribute by itself where the text needs it.
    bool preserve;
    std::string_view out;
  } cases[] = {
      {"unchanged keeps its escaping", "<a:t>&#65;&gt;</a:t>", "A>", false, "<a:t>&#65;&gt;</a:t>"},
      {"empty", "<a:t>x</a:t>", "", false, "<a:t/>"},
      {"empty, preserved", "<a:t>x</a:t>", "", true, "<a:t xml:space=\"preserve\"/>"},
      {"leading space", "<a:t>x</a:t>", " x", false, "<a:t xml:space=\"preserve\"> x</a:t>"},
      {"trailing no-break space", "<a:t>x</a:t>", "x\xC2\xA0", false,
       "<a:t xml:space=\"preserve\">x\xC2\xA0</a:t>"},
      {"inner spaces", "<a:t>x</a:t>", "a b", false, "<a:t>a b</a:t>"},
      {"escaping", "<a:t>x</a:t>", "&<>\"'\t\n\rz", false,
       "<a:t>&amp;&lt;&gt;\"'\t\n&#13;z</a:t>"},
      {"attributes kept after xml:space", "<a:t  u:k='v' xml:space=\"default\" xmlns:u=\"urn:u\">x</a:t>",
       " y", false, "<a:t xml:space=\"preserve\"  u:k='v' xmlns:u=\"urn:u\"> y</a:t>"},
  };
  for (const auto& c : cases) {
    TextBody body = text_writer_read("<p:txBody><a:bodyPr/><a:p><a:r>" + std::string(c.source) +
                         "</a:r></a:p></p:txBody>");
    // A reference into the body, so the assignments below change the model that is then written.
    auto& text = std::get<TextRun>(body.paragraphs[0].run_elements[0]).text;
    text.text = c.text;
    if (c.preserve) text.preserve_space = true;
    EXPECT_EQ(text_writer_write(body, "p:txBody"), "<p:txBody><a:bodyPr/><a:p><a:r>" + std::string(c.out) +
                                           "</a:r></a:p></p:txBody>")
        << c.what;
  }
}

TEST(TextWriter, BodyPropertiesFromSourceWhileUnchanged) {
  const std::string xml = "<p:txBody><a:bodyPr  lIns='+0'/><a:p/></p:txBody>";
  TextBody body = text_writer_read(xml);
  EXPECT_EQ(text_writer_write(body, "p:txBody"), xml);
  // Changing one attribute rewrites the whole element: +0 was read as a number, so it comes back
  // as 0, and the doubled space is gone.
  body.body_properties.wrap = TextWrap::kNone;
  EXPECT_EQ(text_writer_write(body, "p:txBody"), "<p:txBody><a:bodyPr lIns=\"0\" wrap=\"none\"/><a:p/></p:txBody>");
  // A template read with no bindings is written afresh where a is bound.
  TextBody templ = text_writer_read("<p:txBody><a:bodyPr  /><a:p/></p:txBody>", {});
  // Nothing was edited, yet the extra spaces vanish: a was unbound at reading and is bound now, so
  // the old text is not reused.
  EXPECT_EQ(text_writer_write(templ, "p:txBody"), "<p:txBody><a:bodyPr/><a:p/></p:txBody>");
}

TEST(TextWriter, TokensPastTheLastChildSurviveFewerChildren) {
  // A foreign element after the last paragraph, run or text stays when an
  // edit leaves fewer typed children than were read; it is written last.
  struct Case {
    const char* name;
    std::string xml;
    // A plain function pointer, so the edits must be lambdas that capture nothing.
    void (*edit)(TextBody&);
    std::string expected;
  };
  // x is declared on the container, which is kept, so x:e stays bound however many paragraphs or
  // runs are removed.
  const std::string x = " xmlns:x=\"urn:x\"";
  const Case cases[] = {
      {"body loses a paragraph",
       "<p:txBody" + x + "><a:bodyPr/><a:p/><a:p/><x:e/></p:txBody>",
       [](TextBody& b) { b.paragraphs.pop_back(); },
       "<p:txBody" + x + "><a:bodyPr/><a:p/><x:e/></p:txBody>"},
      {"body loses every paragraph",
       "<p:txBody" + x + "><a:bodyPr/><a:p/><x:e/></p:txBody>",
       [](TextBody& b) { b.paragraphs.clear(); },
       "<p:txBody" + x + "><a:bodyPr/><x:e/></p:txBody>"},
      {"paragraph loses a run",
       "<p:txBody" + x + "><a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r><a:r><a:t>b</a:t></a:r>"
       "<x:e/></a:p></p:txBody>",
       [](TextBody& b) { b.paragraphs[0].run_elements.pop_back(); },
       "<p:txBody" + x + "><a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r><x:e/></a:p></p:txBody>"},
  };
  for (const Case& c : cases) {
    TextBody body = text_writer_read(c.xml);
    c.edit(body);
    EXPECT_EQ(text_writer_write(body, "p:txBody"), c.expected) << c.name;
  }
}

TEST(TextWriter, Fragments) {
  TextBody body = text_writer_read("<p:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody>");
  auto placed = write_paragraph_fragment(body.paragraphs[0], kTextWriterSlide);
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, "<a:p><a:r><a:t>x</a:t></a:r></a:p>");
  // With no bindings around it the outermost element declares a once, and the run and text inside
  // inherit it. The run fragment below follows the same rule with the run as its outermost
  // element.
  auto alone = write_paragraph_fragment(body.paragraphs[0], {});
  ASSERT_TRUE(alone);
  EXPECT_EQ(*alone, "<a:p" + kTextWriterDeclA + "><a:r><a:t>x</a:t></a:r></a:p>");
  auto run = write_run_fragment(std::get<TextRun>(body.paragraphs[0].run_elements[0]), {});
  ASSERT_TRUE(run);
  EXPECT_EQ(*run, "<a:r" + kTextWriterDeclA + "><a:t>x</a:t></a:r>");
}

}  // namespace
}  // namespace quarn::dml
