/*
 * Feeds small XML fragments to the DrawingML text readers and checks the records they return or
 * the exact text of the error. Most cases sit in tables, and the namespaces a fragment does not
 * declare are passed in, as a binding list for whole bodies or as a scope built from one for
 * paragraphs, runs and fields. Several tests read the same text by two ways, inside a body and
 * alone, and require equal results. The list style test also relies on values that the reader
 * keeps from one call to the next.
 */
#include "dml/text_reader.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dml/text_ops.hh"

namespace quarn::dml {
namespace {

const std::string kTextReaderA(kDrawingMlMainUri);
const std::string kTextReaderP(kPresentationMlMainUri);
// Must stay below the two strings it copies, since objects at namespace scope in one file are
// initialised from top to bottom.
const BindingList kTextReaderSlide{{"a", kTextReaderA}, {"p", kTextReaderP}};
// A well-formed field id: braces around hex groups of 8, 4, 4, 4 and 12 digits. The error cases
// further down are this value with one thing spoilt.
const std::string kTextReaderId = "{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}";

// Gives "ok" for a body that reads and the error text otherwise, so one table can mix sound and
// faulty input and a mismatch shows the message itself.
std::string body_error(std::string_view xml, std::string_view expected = "txBody",
                       const BindingList& bindings = kTextReaderSlide) {
  auto r = read_text_body(xml, expected, bindings);
  return r ? std::string("ok") : to_string(r.error());
}

// The messages are compared word for word, so rewording an error in the reader means changing this
// table. The cases also fix which fault wins: a body with a paragraph but no bodyPr reports the
// missing bodyPr, and a sound body followed by anything else reports trailing content.
TEST(TextReader, BodyErrors) {
  struct Case {
    std::string_view xml;
    std::string_view message;
  } cases[] = {
      {"", "missing required element: DrawingML text body"},
      {"<p:txBody/>", "DrawingML txBody requires bodyPr"},
      {"<p:txBody><a:p/></p:txBody>", "DrawingML txBody requires bodyPr"},
      {"<p:txPr><a:bodyPr/></p:txPr>", "unexpected DrawingML text element: p:txPr"},
      {"<p:bogus/>", "unexpected DrawingML text element: p:bogus"},
      {"<p:txBody><a:bodyPr/><a:bodyPr/></p:txBody>", "DrawingML text contains duplicate bodyPr"},
      {"<p:txBody><a:bodyPr/><a:lstStyle/><a:lstStyle/></p:txBody>",
       "DrawingML text contains duplicate lstStyle"},
      {"<p:txBody><a:bodyPr/><a:p><a:endParaRPr/><a:endParaRPr/></a:p></p:txBody>",
       "DrawingML text contains duplicate endParaRPr"},
      {"<p:txBody><a:bodyPr/><a:p>", "missing required element: closing DrawingML p"},
      {"<p:txBody><a:bodyPr/>", "missing required element: closing DrawingML txBody"},
      {"<p:txBody><a:bodyPr/></p:txBody>x", "unexpected DrawingML text element: trailing XML content"},
      {"<p:txBody><a:bodyPr/></p:txBody><p:x/>",
       "unexpected DrawingML text element: trailing XML content"},
      {"<p:txBody xmlns:p=\"urn:other\"><a:bodyPr/></p:txBody>",
       "unexpected DrawingML text element: foreign text body namespace"},
      {"<txBody xmlns=\"\"><a:bodyPr/></txBody>",
       "unexpected DrawingML text element: foreign text body namespace"},
      // An a: child that rebinds a to another namespace is not ours: kept.
      {"<p:txBody><a:p xmlns:a=\"urn:x\"/><a:bodyPr/></p:txBody>", "ok"},
      {"<p:txBody><a:bodyPr/><a:p><a:r xmlns:a=\"urn:x\"><a:t/></a:r></a:p></p:txBody>", "ok"},
      {"<p:txBody><a:bodyPr/><a:p><a:pPr xmlns:a=\"urn:x\"/></a:p></p:txBody>", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(body_error(c.xml), c.message) << c.xml;
  // A DrawingML child that rebinds a, seen through another prefix.
  EXPECT_EQ(body_error("<p:txBody xmlns:d=\"" + kTextReaderA + "\"><d:bodyPr xmlns:a=\"urn:x\"/></p:txBody>"),
            "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace");
}

// Which local name is accepted depends on the namespace of the root: the chart namespace may hold
// txPr but not txBody, while the comments namespace may hold txBody and the diagram namespace t. A
// prefix bound nowhere is let through.
TEST(TextReader, ContainerNamespaces) {
  const std::string chart = "http://schemas.openxmlformats.org/drawingml/2006/chart";
  const std::string comments = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
  struct Case {
    std::string xml;
    std::string_view expected;
    bool ok;
  } cases[] = {
      {"<c:txPr xmlns:c=\"" + chart + "\"><a:bodyPr/></c:txPr>", "txPr", true},
      {"<c:txBody xmlns:c=\"" + chart + "\"><a:bodyPr/></c:txBody>", "txBody", false},
      {"<p188:txBody xmlns:p188=\"" + comments + "\"><a:bodyPr/></p188:txBody>", "txBody", true},
      {"<dgm:t xmlns:dgm=\"" + std::string(kDiagramMlUri) + "\"><a:bodyPr/></dgm:t>", "t", true},
      {"<zz:txBody><a:bodyPr/></zz:txBody>", "txBody", true},  // unbound prefix
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_text_body(c.xml, c.expected, kTextReaderSlide).has_value(), c.ok) << c.xml;
  }
  // With no bindings at all the fixed a binding types a: children; with
  // bindings that do not bind a nothing is typed.
  EXPECT_EQ(body_error("<zz:txBody><a:bodyPr/></zz:txBody>", "txBody", {}), "ok");
  // The bodyPr is there in the text, but with a unbound it is not recognised, so the body counts
  // as having none.
  EXPECT_EQ(body_error("<zz:txBody><a:bodyPr/></zz:txBody>", "txBody", {{"p", kTextReaderP}}),
            "DrawingML txBody requires bodyPr");
}

// The position of a kept node says where it stands among the recognised children. In the body,
// both comments before the first paragraph get 2, although only lstStyle has been read when the
// first is met; each paragraph then adds one, so nodes after the first get 3 and those after the
// second get 4.
TEST(TextReader, PositionsOfPreservedChildren) {
  auto body = read_text_body(
      "<p:txBody><a:lstStyle/><!--a--><a:bodyPr/><!--b--><a:p/>\n&amp;\n<a:p><!--c--><a:pPr/>"
      "<a:pPr/><a:r><a:t>x</a:t></a:r><a:bogus/><x:y xmlns:x=\"urn:x\"/><a:endParaRPr/><!--d-->"
      "</a:p><!--e--></p:txBody>",
      "txBody", kTextReaderSlide);
  // Stops here on failure, since everything below reads through body.
  ASSERT_TRUE(body) << to_string(body.error());
  std::vector<std::pair<uint64_t, std::string>> tokens;
  for (const auto& t : body->preserved_children) tokens.emplace_back(t.position, t.xml);
  EXPECT_EQ(tokens, (std::vector<std::pair<uint64_t, std::string>>{
                        {2, "<!--a-->"},
                        {2, "<!--b-->"},
                        {3, "\n"},
                        {3, "&amp;"},  // kept: dropping it would merge the texts around it
                        {3, "\n"},
                        {4, "<!--e-->"}}));
  tokens.clear();
  for (const auto& t : body->paragraphs[1].preserved_children) tokens.emplace_back(t.position, t.xml);
  // In a paragraph the properties, each run and the end properties count one each: the comment
  // before pPr gets 0, the nodes after the run get 2 and the last comment gets 3. A second pPr is
  // not an error here, unlike a second bodyPr or endParaRPr; it is kept as plain XML at position
  // 1.
  EXPECT_EQ(tokens, (std::vector<std::pair<uint64_t, std::string>>{{0, "<!--c-->"},
                                                                   {1, "<a:pPr/>"},
                                                                   {2, "<a:bogus/>"},
                                                                   {2, "<x:y xmlns:x=\"urn:x\"/>"},
                                                                   {3, "<!--d-->"}}));
}

// The local name is passed beside the XML and selects the kind of element to read, so an unknown
// name such as q fails whatever the XML holds.
TEST(TextReader, RunAndFieldErrors) {
  const TextElementScope scope = scope_from_bindings(kTextReaderSlide);
  struct Case {
    std::string xml;
    std::string_view local;
    std::string_view message;
  } cases[] = {
      {"", "r", "missing required element: r"},
      {"<a:r/>", "r", "unexpected DrawingML text element: r"},
      {"<a:r><a:rPr/></a:r>", "r", "missing required element: DrawingML run text"},
      {"<a:r><a:t/><a:t/></a:r>", "r", "DrawingML text contains duplicate t"},
      {"<a:r><a:rPr/><a:rPr/><a:t/></a:r>", "r", "DrawingML text contains duplicate rPr"},
      {"<a:r xmlns:a=\"urn:x\"><a:t/></a:r>", "r",
       "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {"<a:r><a:t>x<a:br/></a:t></a:r>", "r", "unexpected DrawingML text element: a:br"},
      {"<a:r><a:t xml:space=\"Preserve\">x</a:t></a:r>", "r",
       "DrawingML t has invalid @xml:space: Preserve"},
      {"<a:r><a:t/></a:r>junk", "r", "unexpected DrawingML text element: trailing XML content"},
      {"<a:r><a:t>x", "r", "missing required element: closing DrawingML t"},
      {"<a:fld/>", "fld", "DrawingML fld requires @id"},
      {"<a:fld id=\"\"/>", "fld", "DrawingML fld requires @id"},
      {"<a:fld id=\"B6F15528-21DE-4FAA-801E-634DDDAF4B2B\"/>", "fld",
       "DrawingML fld has invalid @id: B6F15528-21DE-4FAA-801E-634DDDAF4B2B"},
      {"<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2}\"/>", "fld",
       "DrawingML fld has invalid @id: {B6F15528-21DE-4FAA-801E-634DDDAF4B2}"},
      {"<a:fld id=\"{B6F1552-821DE-4FAA-801E-634DDDAF4B2B}\"/>", "fld",
       "DrawingML fld has invalid @id: {B6F1552-821DE-4FAA-801E-634DDDAF4B2B}"},
      {"<a:fld id=\"" + kTextReaderId + "\"><a:pPr/><a:pPr/></a:fld>", "fld",
       "DrawingML text contains duplicate pPr"},
      {"<a:br><a:rPr/><a:rPr/></a:br>", "br", "DrawingML text contains duplicate rPr"},
      {"<a:p/>", "q", "unexpected DrawingML text element: q"},
  };
  for (const auto& c : cases) {
    auto r = read_run_element(c.xml, c.local, scope);
    // Must hold before the next line, which asks for the error of a result that has to be a
    // failure.
    ASSERT_FALSE(r) << c.xml;
    EXPECT_EQ(to_string(r.error()), c.message) << c.xml;
  }
}

// A fault inside a paragraph is reported by the body exactly as by the
// paragraph read on its own, wherever it stands (run, line break, field,
// their properties and text), and a sound body reads to the same paragraphs.
TEST(TextReader, ParagraphsReadInsideABodyAsOnTheirOwn) {
  // The same two bindings as kTextReaderSlide, written as attributes so that a body can declare
  // them itself.
  const std::string slide_ns = "xmlns:a=\"" + kTextReaderA + "\" xmlns:p=\"" + kTextReaderP + "\"";
  // Leaves the field open; the cases add its children and the closing tag.
  const std::string fld_open = "<a:fld id=\"" + kTextReaderId + "\" type=\"slidenum\">";
  struct Case {
    std::string_view what;
    std::string paragraph;
    bool reads;
  } cases[] = {
      {"sound runs", "<a:p><a:r><a:rPr lang=\"en\" sz=\"1200\"><a:solidFill><a:srgbClr val=\"FF0000\"/>"
                     "</a:solidFill><a:latin typeface=\"Arial\"/></a:rPr><a:t>x</a:t></a:r>"
                     "<a:br><a:rPr lang=\"en\"/></a:br>" + fld_open + "<a:rPr/><a:t>1</a:t></a:fld>"
                     "<a:endParaRPr lang=\"en\"/></a:p>", true},
      {"own declarations", "<a:p xmlns:x=\"urn:x\"><a:r x:k=\"1\"><a:rPr xmlns:y=\"urn:y\" y:q=\"2\"/>"
                           "<a:t>x</a:t></a:r><a:r><a:t>y</a:t></a:r></a:p>", true},
      {"prefix in text only", "<a:p><a:r><a:t>x:y p:q</a:t></a:r></a:p>", true},
      {"run size", "<a:p><a:r><a:rPr sz=\"abc\"/><a:t>x</a:t></a:r></a:p>", false},
      {"run size, open rPr", "<a:p><a:r><a:rPr sz=\"5\"><a:latin typeface=\"A\"/></a:rPr><a:t/></a:r></a:p>", false},
      {"rPr child", "<a:p><a:r><a:rPr><a:solidFill><a:srgbClr val=\"XYZ\"/></a:solidFill></a:rPr>"
                    "<a:t>x</a:t></a:r></a:p>", false},
      {"rPr twice", "<a:p><a:r><a:rPr><a:latin typeface=\"A\"/></a:rPr><a:rPr/><a:t/></a:r></a:p>", false},
      {"no run text", "<a:p><a:r><a:rPr b=\"1\"></a:rPr></a:r></a:p>", false},
      {"text space", "<a:p><a:r><a:t xml:space=\"Preserve\">x</a:t></a:r></a:p>", false},
      {"element in text", "<a:p><a:r><a:t>x<a:br/></a:t></a:r></a:p>", false},
      {"foreign run root", "<a:p><a:r xmlns:a=\"urn:x\"><a:t/></a:r><a:r><a:rPr sz=\"1\"/><a:t/></a:r></a:p>", false},
      {"break rPr twice", "<a:p><a:br><a:rPr/><a:rPr/></a:br></a:p>", false},
      {"break rPr size", "<a:p><a:br><a:rPr sz=\"-3\"/></a:br></a:p>", false},
      {"field id", "<a:p><a:fld id=\"x\"><a:t/></a:fld></a:p>", false},
      {"field pPr twice", "<a:p>" + fld_open + "<a:pPr/><a:pPr/></a:fld></a:p>", false},
      {"field rPr", "<a:p>" + fld_open + "<a:rPr b=\"maybe\"/><a:t>1</a:t></a:fld></a:p>", false},
      {"second run", "<a:p><a:r><a:t>ok</a:t></a:r><a:r><a:rPr i=\"2\"/><a:t>x</a:t></a:r></a:p>", false},
      {"end properties", "<a:p><a:r><a:t/></a:r><a:endParaRPr sz=\"x\"><a:latin typeface=\"A\"/>"
                         "</a:endParaRPr></a:p>", false},
      {"empty declared prefix on run", "<a:p><a:r xmlns:=\"urn:q\"><a:t/></a:r></a:p>", true},
      // The run's and the paragraph's tags: their tokens and scope are made
      // once for the checks and again for the texts on one road only.
      {"run tag kept and declared", "<a:p><a:r xmlns:q=\"urn:q\" q:k=\"1\" lang=\"x\">"
                                    "<a:rPr q:z=\"2\"/><a:t>x</a:t></a:r></a:p>", true},
      {"paragraph tag kept and declared", "<a:p xmlns:q=\"urn:q\" q:k=\"1\"><a:r><a:rPr q:z=\"2\"/>"
                                          "<a:t>x</a:t></a:r></a:p>", true},
      {"run tag token", "<a:p><a:r k=1><a:t/></a:r></a:p>", false},
      {"run tag repeat", "<a:p><a:r k=\"1\" k=\"2\"><a:t/></a:r></a:p>", false},
      {"run tag declaration", "<a:p><a:r xmlns:q=\"&bogus;\"><a:t/></a:r></a:p>", false},
      {"run tag declaration, then token", "<a:p><a:r xmlns:q=\"&bogus;\" k=1><a:t/></a:r></a:p>", false},
      {"paragraph tag repeat", "<a:p k=\"1\" k=\"2\"><a:r><a:t/></a:r></a:p>", false},
      {"paragraph tag declaration", "<a:p xmlns:q=\"&bogus;\"><a:r><a:t/></a:r></a:p>", false},
      // Run text tags with nothing but their name, and with white space.
      {"run text tags", "<a:p><a:r><a:t>x</a:t></a:r><a:r><a:t >y</a:t></a:r>"
                        "<a:r><a:t\n>z</a:t></a:r><a:r><a:t/></a:r></a:p>", true},
  };
  // Made from the same bindings that the body gets, so the paragraph on its own sees the
  // namespaces it would see inside the body.
  const TextElementScope scope = scope_from_bindings(kTextReaderSlide);
  for (const auto& c : cases) {
    const std::string body = "<p:txBody><a:bodyPr/>" + c.paragraph + "</p:txBody>";
    auto in_body = read_text_body(body, "txBody", kTextReaderSlide);
    auto alone = read_paragraph(c.paragraph, scope);
    // Checking each side against the table, not just against the other, catches a fault that both
    // ways miss.
    ASSERT_EQ(alone.has_value(), c.reads) << c.what;
    ASSERT_EQ(in_body.has_value(), c.reads) << c.what;
    if (alone) {
      ASSERT_EQ(in_body->paragraphs.size(), 1u) << c.what;
      EXPECT_TRUE(in_body->paragraphs[0] == *alone) << c.what;
    } else {
      EXPECT_EQ(to_string(in_body.error()), to_string(alone.error())) << c.what;
    }
    // The same inside a body that declares its own namespaces.
    const std::string declared = "<p:txBody " + slide_ns + "><a:bodyPr/>" + c.paragraph + "</p:txBody>";
    // No bindings come from outside this time, so the prefixes resolve only through the body's own
    // tag. Whether it reads and the error text are compared, not the paragraph records.
    auto bare = read_text_body(declared, "txBody", {});
    ASSERT_EQ(bare.has_value(), alone.has_value()) << c.what;
    if (!alone) {
      EXPECT_EQ(to_string(bare.error()), to_string(alone.error())) << c.what;
    }
  }
}

// Equal list styles read in equal scopes are read once and share one value;
// what each body reads is still what the style gives read on its own, a
// change made through one body is not seen through another, and a faulty
// style fails on every read.
TEST(TextReader, RepeatedListStylesShareOneValue) {
  const auto body_with = [](std::string_view list_style) {
    return "<p:txBody><a:bodyPr/>" + std::string(list_style) + "<a:p/></p:txBody>";
  };
  const std::string centred = R"(<a:lstStyle><a:lvl1pPr algn="ctr"/></a:lstStyle>)";
  // One binding more than the slide list. The style does not use x, yet the scope differs, and
  // that alone is enough for a separate value.
  const BindingList other{{"a", kTextReaderA}, {"p", kTextReaderP}, {"x", "urn:x"}};
  auto one = read_text_body(body_with(centred), "txBody", kTextReaderSlide);
  auto two = read_text_body(body_with(centred), "txBody", kTextReaderSlide);
  auto elsewhere = read_text_body(body_with(centred), "txBody", other);
  ASSERT_TRUE(one && two && elsewhere);
  // The checks look at the styles through these const references, and the later change goes
  // through the non-const body.
  const TextBody& first = *one;
  const TextBody& second = *two;
  const TextBody& third = *elsewhere;
  EXPECT_TRUE(first.list_style.shares());
  // The addresses are compared because equal contents would also be found in two separate copies.
  EXPECT_EQ(&*first.list_style, &*second.list_style);
  EXPECT_NE(&*third.list_style, &*first.list_style);  // another scope
  // The second body is left out, as it holds the very object of the first. Each style is read
  // again from its own stored text and scope, so the stored pair must be enough to rebuild it.
  for (const TextBody* body : {&first, &third}) {
    const TextListStyle& style = *body->list_style;
    ASSERT_TRUE(style.source_xml);
    auto alone = read_list_style(*style.source_xml, style.read_scope);
    ASSERT_TRUE(alone) << to_string(alone.error());
    EXPECT_TRUE(*alone == style);
  }
  // Writing through one body gives it a style of its own. The style of the second body stays
  // centred, and the two bodies, equal until now, compare unequal.
  one->list_style->levels[0]->algn = TextAlignment::kLeft;
  EXPECT_FALSE(one->list_style.shares());
  EXPECT_EQ(second.list_style->levels[0]->algn, TextAlignment::kCenter);
  EXPECT_NE(*one, *two);

  // More distinct styles than are kept: each read is still its own style.
  for (int round = 0; round < 2; ++round) {
    for (int margin = 0; margin < 40; ++margin) {
      const std::string style = R"(<a:lstStyle><a:lvl2pPr marL=")" + std::to_string(margin) +
                                R"("/></a:lstStyle>)";
      auto body = read_text_body(body_with(style), "txBody", kTextReaderSlide);
      ASSERT_TRUE(body);
      const TextBody& read = *body;
      // Levels are indexed from 0, so lvl2pPr is levels[1].
      EXPECT_EQ(read.list_style->levels[1]->marL, margin);
    }
  }

  const std::string faulty = R"(<a:lstStyle><a:lvl1pPr algn="middle"/></a:lstStyle>)";
  const std::string first_error = body_error(body_with(faulty));
  // Without this check two reads that both succeed would satisfy the comparison below.
  EXPECT_NE(first_error, "ok");
  EXPECT_EQ(body_error(body_with(faulty)), first_error);
}

// Bodies are kept for the document's life: the paragraphs and each
// paragraph's run elements come back in order, in vectors with no room to
// spare, whatever their number.
TEST(TextReader, KeptParagraphsAndRunsAreExactlySized) {
  // Past 2, the counts are one above a power of two. A vector grown by doubling would hold 3 items
  // in room for 4, 5 in 8 and 9 in 16, so spare room would show.
  for (std::size_t paragraphs : {1u, 2u, 3u, 5u, 9u}) {
    SCOPED_TRACE(paragraphs);
    std::string xml = R"(<p:txBody xmlns:a=")" + kTextReaderA + R"(" xmlns:p=")" + kTextReaderP + R"("><a:bodyPr/>)";
    std::vector<std::vector<std::string>> texts(paragraphs);
    for (std::size_t k = 0; k < paragraphs; ++k) {
      xml += "<a:p>";
      // k + 1 run elements: runs, with a break after every third.
      for (std::size_t n = 0; n <= k; ++n) {
        // Breaks fall at n = 2, 5 and 8. The paragraph with k = 4, for example, gets run, run,
        // break, run, run.
        if (n % 3 == 2) {
          xml += "<a:br/>";
          texts[k].push_back("\n");
          continue;
        }
        // The text names its paragraph and its place, as in t4.1, so an element that is lost,
        // repeated or moved can be recognised.
        const std::string text = "t" + std::to_string(k) + "." + std::to_string(n);
        xml += "<a:r><a:t>" + text + "</a:t></a:r>";
        texts[k].push_back(text);
      }
      xml += "</a:p>";
    }
    xml += "</p:txBody>";
    auto body = read_text_body(xml, "txBody", kTextReaderSlide);
    ASSERT_TRUE(body) << to_string(body.error());
    // Has to stop the test on a mismatch, because the loop below indexes the paragraphs up to the
    // expected count.
    ASSERT_EQ(body->paragraphs.size(), paragraphs);
    // The standard only promises a capacity no smaller than the size; the equality is a rule of
    // this reader.
    EXPECT_EQ(body->paragraphs.capacity(), body->paragraphs.size());
    for (std::size_t k = 0; k < paragraphs; ++k) {
      const auto& runs = body->paragraphs[k].run_elements;
      EXPECT_EQ(runs.capacity(), runs.size()) << k;
      std::vector<std::string> read;
      // A break is written down as a newline, matching the expected list. Any other kind of
      // element adds nothing, and the lists then differ in length.
      for (const auto& e : runs) {
        if (const auto* r = std::get_if<TextRun>(&e)) read.push_back(r->text.text);
        else if (std::holds_alternative<TextLineBreak>(e)) read.push_back("\n");
      }
      EXPECT_EQ(read, texts[k]) << k;
    }
  }
}

// In these cases preserve follows white space at either end of the decoded text, not the xml:space
// attribute: default with outer spaces still gives true, and so does a final no-break space or a
// newline written as a reference. White space inside, as in "two words", gives false.
TEST(TextReader, RunText) {
  const TextElementScope scope = scope_from_bindings(kTextReaderSlide);
  struct Case {
    std::string_view t;
    std::string_view text;
    bool preserve;
  } cases[] = {
      {"<a:t>word</a:t>", "word", false},
      {"<a:t>  word  </a:t>", "  word  ", true},
      {"<a:t xml:space=\"preserve\">  word  </a:t>", "  word  ", true},
      {"<a:t xml:space=\"default\">  word  </a:t>", "  word  ", true},
      {"<a:t>two words</a:t>", "two words", false},
      {"<a:t>nb\xC2\xA0</a:t>", "nb\xC2\xA0", true},
      {"<a:t>lf&#10;</a:t>", "lf\n", true},
      {"<a:t>&amp;&#65;&#x42;&nbsp;&#0;</a:t>", "&AB&nbsp;&#0;", false},
      {"<a:t><![CDATA[<b>&amp;]]></a:t>", "<b>&amp;", false},
      {"<a:t>a<!--c-->b</a:t>", "ab", false},
      {"<a:t>cr\r\nlf</a:t>", "cr\nlf", false},
      // Line ends as XML reads them, each piece of character data alone.
      {"<a:t>a\rb\r\r\nc\n\rd</a:t>", "a\nb\n\nc\n\nd", false},
      {"<a:t>\r\n\r\n</a:t>", "\n\n", true},
      {"<a:t>a\r</a:t>", "a\n", true},
      {"<a:t>a\r<![CDATA[\nb\r]]>&#13;\nc</a:t>", "a\n\nb\n\r\nc", false},
      {"<a:t/>", "", false},
      {"<a:t></a:t>", "", false},
  };
  for (const auto& c : cases) {
    std::string xml = "<a:r>" + std::string(c.t) + "</a:r>";
    auto run = read_run(xml, scope);
    ASSERT_TRUE(run) << c.t << ": " << to_string(run.error());
    EXPECT_EQ(run->text.text, c.text) << c.t;
    EXPECT_EQ(run->text.preserve_space, c.preserve) << c.t;
    // Straight after reading, the text and the record of what was read are the same.
    EXPECT_EQ(run->text.source_text, run->text.text);
    // The stored source is the whole a:t element with its tags and attributes, exactly as it
    // stood.
    EXPECT_EQ(run->text.source_xml, std::optional<std::string>(std::string(c.t))) << c.t;
  }
  // Properties after the text and character data inside the run.
  auto run = read_run("<a:r>x<a:t>t</a:t><a:rPr b=\"1\"/><!--after--></a:r>", scope);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->properties->b, true);
  ASSERT_EQ(run->preserved_children.size(), 2u);
  EXPECT_EQ(run->preserved_children[0].position, 0u);
  EXPECT_EQ(run->preserved_children[1].position, 2u);
}

TEST(TextReader, Fields) {
  const TextElementScope scope = scope_from_bindings(
      {{"a", kTextReaderA}, {"r", std::string(kOfficeRelationshipsUri)}, {"p", kTextReaderP}});
  auto field = read_field("<a:fld id=\"" + kTextReaderId + "\" type=\"slidenum\"><a:rPr/><a:t>3</a:t></a:fld>",
                          scope);
  ASSERT_TRUE(field) << to_string(field.error());
  EXPECT_EQ(field->id, kTextReaderId);
  EXPECT_EQ(field->field_type, "slidenum");
  EXPECT_EQ(field->text->text, "3");
  // Every binding in force gets a declaration, in the scope's order.
  EXPECT_EQ(field->attribute_texts,
            (std::vector<std::string>{" xmlns:a=\"" + kTextReaderA + "\"",
                                      " xmlns:r=\"" + std::string(kOfficeRelationshipsUri) + "\"",
                                      " xmlns:p=\"" + kTextReaderP + "\""}));
  // The id keeps the case it was written in. An empty type is stored as an empty string, and a
  // field without a:t reads with no text, whereas a run without one is an error.
  auto own = read_field("<a:fld x=\"1\" id=\"{b6f15528-21de-4faa-801e-634dddaf4b2b}\" type=\"\" "
                        "xmlns:a=\"" + kTextReaderA + "\"/>",
                        scope);
  ASSERT_TRUE(own) << to_string(own.error());
  EXPECT_EQ(own->id, "{b6f15528-21de-4faa-801e-634dddaf4b2b}");
  EXPECT_EQ(own->field_type, "");
  EXPECT_FALSE(own->text);
  EXPECT_EQ(own->attribute_texts[0], " x=\"1\"");
  EXPECT_EQ(own->attribute_texts[1], " xmlns:a=\"" + kTextReaderA + "\"");
  // The tag's own two entries come first, x and the declaration of a. Then r and p are added from
  // the scope, while a is not added again, which makes 4.
  EXPECT_EQ(own->attribute_texts.size(), 4u);
  // No declaration for bindings of the prefixes id and type; one for a
  // prefix that merely starts alike and for the default namespace; none for
  // a binding the tag declares itself.
  const TextElementScope odd = scope_from_bindings(
      {{"id", "urn:i"}, {"type", "urn:t"}, {"ids", "urn:s&\"1"}, {"", "urn:d"}, {"q", "urn:q"}});
  auto named = read_field("<a:fld xmlns:a=\"" + kTextReaderA + "\" xmlns:q=\"urn:q2\" id=\"" + kTextReaderId + "\"/>",
                          odd);
  ASSERT_TRUE(named) << to_string(named.error());
  // Of the five bindings in the scope only ids and the default one are added: id and type are left
  // out, and q is already declared by the tag with another URI, which wins. The URI bound to ids
  // has its ampersand and quote escaped, since it is written as an attribute value.
  EXPECT_EQ(named->attribute_texts,
            (std::vector<std::string>{" xmlns:a=\"" + kTextReaderA + "\"", " xmlns:q=\"urn:q2\"",
                                      " xmlns:ids=\"urn:s&amp;&quot;1\"", " xmlns=\"urn:d\""}));
}

}  // namespace
}  // namespace quarn::dml
