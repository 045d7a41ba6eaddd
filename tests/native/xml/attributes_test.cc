/*
 * Checks how the attributes of a start tag are collected and looked up, how a subtree is captured
 * as a slice of its source, and how opaque tokens are put back by position. The attribute tests
 * turn a literal into a StartTag through one helper and compare lists, single values or error
 * kinds. Look-ups by name are held against a plain walk over the attributes, and captures against
 * a SubReader walk, so both ways of reading have to agree on results, errors and positions.
 */
#include "xml/attributes.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "xml/decode.hh"
#include "xml/opaque.hh"

namespace quarn::xml {
namespace {

// A text that does not parse records a test failure and yields an empty tag, so the calling
// expression still has a tag to work on.
StartTag attributes_tag_of(std::string_view text) {
  auto t = parse_start_tag(text);
  EXPECT_TRUE(t) << text;
  return t.value_or(StartTag{});
}

TEST(CollectAttributes, DecodesInDocumentOrder) {
  // Literal white space and references are treated differently: the tab in v and the CR LF pair in
  // n each become one space, while &#10; stays a line feed. The two spaces in w survive, so runs
  // are not collapsed.
  auto pairs = collect_attributes(attributes_tag_of(
      "<a:p xmlns:a=\"urn:a\" v=\"a&#10;b\tc\" w='a  b' q=\"&lt;&amp;&quot;\" n=\"x\r\ny\"/>"));
  ASSERT_TRUE(pairs);
  // Namespace declarations are listed like other attributes, under their full name.
  AttributePairs want = {{"xmlns:a", "urn:a"},
                         {"v", "a\nb c"},  // the reference keeps its line feed
                         {"w", "a  b"},
                         {"q", "<&\""},
                         {"n", "x y"}};
  EXPECT_EQ(*pairs, want);
}

TEST(CollectAttributes, Errors) {
  struct Case {
    std::string_view tag;
    OxmlError::Kind kind;
  };
  // The same stray byte gives two kinds: inside a value it is an Xml error, inside a name a Utf8
  // error. A repeated name and a name without a value are both XmlAttr.
  const Case cases[] = {
      {"<a b=\"1\" b=\"2\"/>", OxmlError::Kind::XmlAttr},
      {"<a b=\"&nbsp;\"/>", OxmlError::Kind::Xml},
      {"<a b=\"\xFF\"/>", OxmlError::Kind::Xml},
      {"<a \xFF=\"1\"/>", OxmlError::Kind::Utf8},
      {"<a b/>", OxmlError::Kind::XmlAttr},
  };
  for (const auto& c : cases) {
    auto r = collect_attributes(attributes_tag_of(c.tag));
    ASSERT_FALSE(r) << c.tag;
    EXPECT_EQ(r.error().kind(), c.kind) << c.tag;
  }
  // Just the named attribute is dropped; the rest keep their order, the namespace declaration
  // included.
  auto except = collect_attributes_except(attributes_tag_of("<c:x val=\"1\" other=\"2\" xmlns:c=\"u\"/>"), "val");
  EXPECT_EQ(*except, (AttributePairs{{"other", "2"}, {"xmlns:c", "u"}}));
}

// Lists are kept in records for the document's life: each comes at its
// exact size, and a list gathered after a failed one holds only its own.
TEST(CollectAttributes, ExactSizeAndNothingLeftFromAnEarlierTag) {
  // Five is a telling count: a list grown by doubling would pass through 1, 2 and 4 to a capacity
  // of 8, not 5.
  auto five = collect_attributes(attributes_tag_of("<x a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\"/>"));
  ASSERT_TRUE(five);
  EXPECT_EQ(five->size(), 5u);
  EXPECT_EQ(five->capacity(), 5u);
  // Fails at the third attribute, after a and b were read. Neither may turn up in the list
  // gathered next.
  ASSERT_FALSE(collect_attributes(attributes_tag_of("<x a=\"1\" b=\"2\" a=\"3\"/>")));
  auto one = collect_attributes(attributes_tag_of("<x z=\"9\"/>"));
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, (AttributePairs{{"z", "9"}}));
  EXPECT_EQ(one->capacity(), 1u);
  std::string many = "<x";
  for (int i = 0; i < 300; ++i) many += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  // The joined text is a temporary that dies at the end of this statement, while the pairs are
  // read after it.
  auto wide = collect_attributes(attributes_tag_of(many + "/>"));
  ASSERT_TRUE(wide);
  ASSERT_EQ(wide->size(), 300u);
  EXPECT_EQ(wide->back(), (AttributePair{"a299", "299"}));
  // A tag without attributes is a success with an empty list, not an error.
  EXPECT_EQ(*collect_attributes(attributes_tag_of("<x/>")), AttributePairs{});
}

TEST(FindAttributeValue, ExactQualifiedName) {
  auto t = attributes_tag_of("<c:x c:val=\"1\" val=\"a&amp;b\"/>");
  // The result has two layers: the outer one tells failure from success, the inner one tells
  // whether the attribute exists. Hence the arrow followed by value().
  EXPECT_EQ(find_attribute_value(t, "val")->value(), "a&b");
  EXPECT_EQ(find_attribute_value(t, "c:val")->value(), "1");
  EXPECT_FALSE(find_attribute_value(t, "x")->has_value());
  // The prefix is part of the name compared, so c:val does not answer for val.
  EXPECT_FALSE(find_attribute_value(attributes_tag_of("<c:x c:val=\"1\"/>"), "val")->has_value());
  // Errors before the match are reported; the walk stops at the match.
  auto bad = find_attribute_value(attributes_tag_of("<x a=\"1\" a=\"2\" val=\"3\"/>"), "val");
  EXPECT_EQ(bad.error().kind(), OxmlError::Kind::XmlAttr);
  EXPECT_EQ(find_attribute_value(attributes_tag_of("<x val=\"3\" a b/>"), "val")->value(), "3");
  EXPECT_EQ(find_attribute_value(attributes_tag_of("<x val=\"&bad;\"/>"), "val").error().kind(),
            OxmlError::Kind::Xml);
}

// What a walk that stops at the first match gives: the reference the
// look-up by name must agree with however often, and in whatever order, one
// tag is asked.
std::string walk_answer(const StartTag& tag, std::string_view name) {
  // A fresh walk for each question carries nothing over from earlier ones, which is what makes it
  // usable as the reference.
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    // Errors are tested before the end and before the name, so a fault ahead of the match decides
    // the answer.
    if (!a) return "error " + to_string(OxmlError(a.error()));
    if (!*a) return "none";
    if ((*a)->name != name) continue;
    // Declared ahead of the decoded value so that it outlives it; the answer is copied into a new
    // string before both go away.
    std::string scratch;
    auto v = decode_attribute((*a)->raw_value, scratch, XmlVersion::k10, (*a)->value_offset);
    if (!v) return "error " + to_string(OxmlError(v.error()));
    return "value " + std::string(*v);
  }
}

// Uses the same three forms as walk_answer, so plain string comparison covers value, absence and
// error text. An empty value gives "value " and stays distinct from "none".
std::string lookup_answer(const StartTag& tag, std::string_view name) {
  auto v = find_attribute_value(tag, name);
  if (!v) return "error " + to_string(v.error());
  return *v ? "value " + **v : "none";
}

TEST(FindAttributeValue, RepeatedAsksAgreeWithOneWalk) {
  // In the second tag, sz and b are answered from the attributes before the repeat, while i lies
  // behind the second sz and must give the duplicate error. The same goes for names the tag does
  // not hold.
  const std::string_view tags[] = {
      "<a:rPr lang=\"en-US\" sz=\"1800\" b=\"1\" dirty=\"0\"/>",
      "<a:rPr sz=\"1800\" b=\"1\" sz=\"2000\" i=\"0\">",  // repeated name
      "<a:pPr marL=\"1\" algn=\"ctr\" indent=x>",             // unquoted value
      "<a:pPr marL=\"&bad;\" algn=\"l\"/>",                   // bad reference
      "<x a='1' b=\"R&amp;D\" c=\"\"/>",
      "<x/>",
  };
  // sz and b are asked twice with other names between, so a repeated question does not directly
  // follow its first asking.
  const std::string_view names[] = {"sz", "b", "i", "lang", "marL", "algn", "indent",
                                    "a",  "b", "c", "dirty", "none", "sz"};
  // Every tag is read from one buffer, so consecutive tags sit at the same
  // address (and some at the same offset): they must still be told apart.
  std::string buffer;
  for (std::uint64_t offset : {0u, 7u}) {
    for (std::string_view text : tags) {
      // The tag of the previous pass is already gone here, so none is read after its bytes are
      // overwritten.
      buffer.assign(text);
      auto tag = parse_start_tag(buffer, offset);
      ASSERT_TRUE(tag) << text;
      // The second round asks each name again once all of them, failing ones included, have been
      // asked.
      for (int round = 0; round < 2; ++round) {
        for (std::string_view name : names) {
          EXPECT_EQ(lookup_answer(*tag, name), walk_answer(*tag, name))
              << text << " @" << offset << " " << name;
        }
      }
    }
  }
}

TEST(AttributeByLocalName, AnyPrefix) {
  EXPECT_EQ(attribute_by_local_name(attributes_tag_of("<a:x a:val=\"1\"/>"), "val"), "1");
  EXPECT_EQ(attribute_by_local_name(attributes_tag_of("<a:x val=\"2\"/>"), "val"), "2");
  EXPECT_EQ(attribute_by_local_name(attributes_tag_of("<a:x val=\"R&amp;D\"/>"), "val"), "R&D");
  EXPECT_EQ(attribute_by_local_name(attributes_tag_of("<a:x other=\"1\"/>"), "val"), std::nullopt);
  // A value that cannot be decoded looks the same as a missing attribute here, unlike in
  // find_attribute_value, which reports the error.
  EXPECT_EQ(attribute_by_local_name(attributes_tag_of("<a:x val=\"&zz;\"/>"), "val"), std::nullopt);
  // Repeats are no error here: the first match wins.
  EXPECT_EQ(attribute_by_local_name(attributes_tag_of("<a:x val=\"1\" val=\"2\"/>"), "val"), "1");
}

TEST(LocalNameEq, FirstColonSplits) {
  struct Case {
    std::string_view name, local;
    bool eq;
  };
  // Just the first argument is split; the second is compared whole. So "a:b:c" has the local part
  // "b:c", and "sp" does not match "p:sp".
  const Case cases[] = {{"a:b:c", "b:c", true}, {"p:sp", "sp", true}, {"sp", "p:sp", false},
                        {"sp", "sp", true},     {"", "", true},        {"", "a", false},
                        {"p:spx", "sp", false}};
  for (const auto& c : cases) EXPECT_EQ(local_name_eq(c.name, c.local), c.eq) << c.name;
}

TEST(CaptureSubtree, ExactSourceSliceAndReaderAfterIt) {
  std::string_view in =
      "<r><a:ext uri=\"1\"><a:ext/><a:ext>t<x/></a:ext></a:ext><next/></r>";
  // The captured element holds two others of the same name, so stopping at the first matching end
  // tag would cut it short. It starts at byte 3, after <r>, and is 51 bytes long, giving the span
  // 3 to 54.
  Reader r(in);
  ASSERT_TRUE(r.next());
  auto ext = r.next();
  auto sub = capture_subtree(r, *ext);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->xml, "<a:ext uri=\"1\"><a:ext/><a:ext>t<x/></a:ext></a:ext>");
  EXPECT_EQ(sub->span, (ByteSpan{3, 3 + sub->xml.size()}));
  EXPECT_EQ(in.substr(sub->span.start, sub->span.size()), sub->xml);
  // The capture consumes the element's end tag, so the next event is the sibling.
  EXPECT_EQ(r.next()->name(), "next");
}

TEST(CaptureSubtree, OffsetsOfASliceReaderAreSourceOffsets) {
  std::string_view in = "<r><p><q/></p></r>";
  ReaderOptions o;
  o.base_offset = 3;
  Reader inner(in.substr(3, 11), o);  // "<p><q/></p>"
  auto p = inner.next();
  ASSERT_TRUE(p);
  auto q = inner.next();
  // Byte 3 of the slice plus the base offset 3 gives 6, which indexes the whole input directly.
  // The four bytes of <q/> then end at 10.
  EXPECT_EQ(q->offset, 6u);
  EXPECT_EQ(in.substr(q->offset, q->raw.size()), "<q/>");
  auto sub = capture_subtree(inner, *q);
  EXPECT_EQ(sub->span, (ByteSpan{6, 10}));
}

TEST(CaptureSubtree, FailureAndEndOfInput) {
  Reader bad("<a><b></c></a>");
  auto a = bad.next();
  auto r1 = capture_subtree(bad, *a);
  ASSERT_FALSE(r1);
  EXPECT_EQ(r1.error().kind(), OxmlError::Kind::Xml);
  // An event of another reader cannot be captured from this one.
  Reader other("<x></x>");
  ReaderOptions far;
  // Moves this reader's input to offsets from 50 on, while the foreign event lies at offset 0 and
  // so cannot belong to it.
  far.base_offset = 50;
  Reader here("<a></a>", far);
  auto foreign = other.next();
  auto wrong = capture_subtree(here, *foreign);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), OxmlError::Kind::InvalidValue);
  EXPECT_EQ(StartTag{}.content(), "");
  EXPECT_EQ(StartTag{}.name(), "");
  // Running out of input is no failure: the capture ends where the input does, although two
  // elements are still open.
  Reader cut("<a><b>text");
  auto a2 = cut.next();
  EXPECT_EQ(capture_subtree(cut, *a2)->xml, "<a><b>text");
}

// A capture ends where a SubReader walk over the element ends, leaves the
// reader at the same place and fails with the same fault, wherever the
// input is cut short or loses a byte.
TEST(CaptureSubtree, EndsWhereASubReaderWalkEnds) {
  const std::string in =
      "<r><a x=\"1\"><b/>t<!--c--><?p?><c><d>&amp;</d><![CDATA[<]]></c></a><e/></r>";
  int faults = 0;
  // The bound is inclusive so that the uncut text is tried too. When a byte is dropped, the index
  // is clamped, and the last step repeats the removal of the final byte.
  for (size_t at = 0; at <= in.size(); ++at) {
    for (bool drop : {false, true}) {
      const std::string text = drop ? std::string(in).erase(std::min(at, in.size() - 1), 1)
                                    : in.substr(0, at);
      SCOPED_TRACE(text);
      // Two readers over the same text take the same steps, so any difference afterwards comes
      // from the capture or the skip.
      Reader captured_from(text), walked(text);
      (void)captured_from.next();
      (void)walked.next();
      auto start = captured_from.next();
      auto same_start = walked.next();
      // Damage near the front can leave no element as the second event; then there is nothing to
      // capture.
      if (!start || !start->is_element()) continue;
      auto captured = capture_subtree(captured_from, *start);
      SubReader sub(walked, *same_start);
      auto skipped = sub.skip();
      ASSERT_EQ(captured.has_value(), skipped.has_value());
      if (!captured) {
        ++faults;
        EXPECT_EQ(to_string(captured.error()), to_string(OxmlError(skipped.error())));
        continue;
      }
      EXPECT_EQ(captured->span.end, sub.end_offset());
      EXPECT_EQ(captured_from.offset(), walked.offset());
      EXPECT_EQ(captured_from.depth(), walked.depth());
    }
  }
  // Guards the comparison of errors above: without a single fault it would have checked nothing.
  EXPECT_GT(faults, 0);
}

TEST(OpaqueTokens, SerializeAndReemit) {
  EXPECT_EQ(serialize_empty_tag(attributes_tag_of("<a:lnRef idx=\"1\"/>")), "<a:lnRef idx=\"1\"/>");
  // The tag comes back byte for byte, with its double space, single quotes and the space before
  // the slash.
  EXPECT_EQ(serialize_empty_tag(attributes_tag_of("<a:lnRef  idx='1' />")), "<a:lnRef  idx='1' />");
  OpaqueTokens tokens;
  push_opaque_token(tokens, 1, "<x/>");
  push_opaque_token(tokens, 0, "<first/>");
  push_opaque_token(tokens, 1, "<y/>");
  // Position 9 lies past the positions visited below, so this token is absent from both the
  // written text and the ordered list.
  push_opaque_token(tokens, 9, "<late/>");
  std::string out;
  // Tokens at one position come out in the order they were pushed, x before y, though one for
  // position 0 was pushed between them. Position 2 holds none and writes nothing.
  for (uint64_t i = 0; i <= 2; ++i) {
    write_opaque_tokens_at(out, tokens, i);
    out += "|";
  }
  EXPECT_EQ(out, "<first/>|<x/><y/>||");
  auto ordered = order_tokens_by_position(tokens, 2);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].xml, "<first/>");
  EXPECT_EQ(ordered[1].xml, "<x/>");
  EXPECT_EQ(ordered[2].xml, "<y/>");
  std::string w;
  Writer writer(w);
  writer.start("e");
  write_opaque_tokens_at(writer, tokens, 1);
  writer.end("e");
  EXPECT_EQ(w, "<e><x/><y/></e>");
}

}  // namespace
}  // namespace quarn::xml
