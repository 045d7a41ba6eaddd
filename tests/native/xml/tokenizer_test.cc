/*
 * Feeds short literal inputs to Reader, SubReader, Attributes and the decode functions and checks
 * what comes out, down to byte offsets. Two helpers flatten results into strings: events() runs a
 * Reader until its end or first fault, and attrs() does the same for the attributes of one tag, so
 * a table row can state a whole outcome as a list. Faults become the last entry of such a list.
 * The reader tests come first, then those that read through a parent Reader or step it forward,
 * then attributes and decoding, which work on raw bytes the reader leaves undecoded.
 */
#include "xml/tokenizer.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/decode.hh"

namespace quarn::xml {
namespace {

// "K@offset:raw" per event, or "error <kind>@offset" at a failure.
std::vector<std::string> events(std::string_view in, ReaderOptions opt = {}) {
  // Indexed by the numeric value of EventKind, so the order here must follow the enum. A kind
  // added in the middle of the enum would shift the labels, and one added at the end would index
  // past the array.
  static constexpr const char* kNames[] = {"Decl", "DocType", "Pi", "Comment", "Start", "Empty",
                                           "End", "Text", "CData", "Ref", "Eof"};
  std::vector<std::string> out;
  Reader r(in, opt);
  for (;;) {
    auto ev = r.next();
    if (!ev) {
      // The kind is written as its enum number, in the form err() builds, and nothing follows it.
      // A test can therefore look at back() alone for the fault.
      out.push_back("error " + std::to_string(static_cast<int>(ev.error().kind)) + "@" +
                    std::to_string(ev.error().offset));
      return out;
    }
    // The end adds no entry, so empty input gives an empty list and not one holding "Eof".
    if (ev->kind == EventKind::kEof) return out;
    // Offsets count from base_offset while `in` starts at 0, hence the subtraction: with a base of
    // 100, an event at 100 is compared with the bytes at in[0].
    EXPECT_EQ(in.substr(ev->offset - opt.base_offset, ev->raw.size()), ev->raw);
    out.push_back(std::string(kNames[static_cast<int>(ev->kind)]) + "@" +
                  std::to_string(ev->offset) + ":" + std::string(ev->raw));
  }
}

std::string err(ReaderErrorKind k, uint64_t at) {
  return "error " + std::to_string(static_cast<int>(k)) + "@" + std::to_string(at);
}

using V = std::vector<std::string>;

// The offsets pin where one event stops and the next begins: the 21-byte declaration puts the
// newline at 21 and the start tag at 22, and that tag's 13 bytes put the text at 35. Rows also
// hold terminators that must not end the markup: "]>" in a quoted entity value, "]" and a lone
// apostrophe in a comment inside a DOCTYPE, and ">" in an attribute value. "<?xml-stylesheet" is a
// processing instruction because its name goes on after "xml".
TEST(Tokenizer, EventSpans) {
  struct Case {
    std::string_view in;
    V want;
  };
  const Case cases[] = {
      {"<a/>", {"Empty@0:<a/>"}},
      {"<a></a>", {"Start@0:<a>", "End@3:</a>"}},
      {"<?xml version=\"1.0\"?>\n<p:sld a=\"1\"> t </p:sld >",
       {"Decl@0:<?xml version=\"1.0\"?>", "Text@21:\n", "Start@22:<p:sld a=\"1\">",
        "Text@35: t ", "End@38:</p:sld >"}},
      {"<a>x&amp;y&#10;</a>",
       {"Start@0:<a>", "Text@3:x", "Ref@4:&amp;", "Text@9:y", "Ref@10:&#10;", "End@15:</a>"}},
      {"<!DOCTYPE r [<!ENTITY e \"]>\">]><r/>",
       {"DocType@0:<!DOCTYPE r [<!ENTITY e \"]>\">]>", "Empty@31:<r/>"}},
      {"<!DOCTYPE r [<!-- ] ' -->]><r/>", {"DocType@0:<!DOCTYPE r [<!-- ] ' -->]>", "Empty@27:<r/>"}},
      {"<r><!-- c --><?pi x?><![CDATA[<&>]]></r>",
       {"Start@0:<r>", "Comment@3:<!-- c -->", "Pi@13:<?pi x?>", "CData@21:<![CDATA[<&>]]>",
        "End@36:</r>"}},
      {"<a b=\"x>y\" c='\"'/>", {"Empty@0:<a b=\"x>y\" c='\"'/>"}},
      {"<?xml-stylesheet href=\"a\"?><r/>",
       {"Pi@0:<?xml-stylesheet href=\"a\"?>", "Empty@27:<r/>"}},
      // Unclosed elements at the end are the caller's concern.
      {"<a><b>", {"Start@0:<a>", "Start@3:<b>"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(events(c.in), c.want) << c.in;
}

TEST(Tokenizer, ByteOrderMarkIsSkippedButCounted) {
  EXPECT_EQ(events("\xEF\xBB\xBF<a>t</a>"), (V{"Start@3:<a>", "Text@6:t", "End@7:</a>"}));
  // The declaration is still recognised behind the mark. It starts at 3 and is 21 bytes long, so
  // the element lands at 24.
  EXPECT_EQ(events("\xEF\xBB\xBF<?xml version=\"1.1\"?><a/>"),
            (V{"Decl@3:<?xml version=\"1.1\"?>", "Empty@24:<a/>"}));
  // A reader over a slice reports payload offsets and never skips a BOM.
  ReaderOptions opt;
  opt.base_offset = 100;
  EXPECT_EQ(events("<a/>", opt), (V{"Empty@100:<a/>"}));
}

TEST(Tokenizer, Utf16IsRefusedByName) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes. Built from a plain literal, a std::string would stop at the
  // first zero, leaving "<" for `le` and nothing for `be`.
  const std::string le = "<\0a\0/\0>\0"s, be = "\0<\0a\0/\0>"s;
  const std::pair<std::string, const char*> cases[] = {
      {"\xFF\xFE" + le, "UTF-16 (little-endian)"},
      {"\xFE\xFF" + be, "UTF-16 (big-endian)"},
      {le, "UTF-16 (little-endian)"},
      {be, "UTF-16 (big-endian)"},
  };
  for (const auto& [input, name] : cases) {
    Reader r(input);
    auto ev = r.next();
    ASSERT_FALSE(ev) << name;
    EXPECT_EQ(ev.error().kind, ReaderErrorKind::kUnsupportedEncoding);
    EXPECT_EQ(to_string(ev.error()), "the part is encoded in " + std::string(name) +
                                         ", which is not supported (parts are read as UTF-8)");
    // Asking again must fail too, not carry on into the UTF-16 bytes.
    EXPECT_FALSE(r.next());
  }
  // UTF-8 with its mark reads; a slice of a larger input is never judged.
  EXPECT_EQ(events("\xEF\xBB\xBF<a/>"), (V{"Empty@3:<a/>"}));
  ReaderOptions slice;
  slice.base_offset = 8;
  // The nonzero base turns the encoding check off, so the same two bytes that were refused above
  // come back as text, unvalidated.
  EXPECT_EQ(events("\xFF\xFE"s, slice), (V{"Text@8:\xFF\xFE"}));
}

TEST(Tokenizer, Errors) {
  using K = ReaderErrorKind;
  struct Case {
    std::string_view in;
    K kind;
    uint64_t at;
  };
  const Case cases[] = {
      {"<a></b>", K::kEndTagMismatch, 3},
      {"</a>", K::kUnmatchedEndTag, 0},
      {"<a", K::kUnclosedTag, 0},
      {"<a b=\"x>", K::kUnclosedTag, 0},
      {"<a <b>", K::kUnclosedTag, 0},
      {"< a>", K::kTagWithoutName, 0},
      {"<a></a", K::kUnclosedEndTag, 3},
      {"<a></a b>", K::kUnclosedEndTag, 3},
      {"<!-- x", K::kUnclosedComment, 0},
      {"<![CDATA[x", K::kUnclosedCdata, 0},
      {"<!DOCTYPE", K::kUnclosedDoctype, 0},
      {"<!DOCTYPE >", K::kDoctypeWithoutName, 0},
      {"<!ELEMENT a>", K::kMalformedMarkup, 0},
      {"<?pi x", K::kUnclosedPi, 0},
      {"<?xml version=\"1.0\"", K::kUnclosedDeclaration, 0},
      {"<?xml encoding=\"UTF-8\"?>", K::kDeclarationWithoutVersion, 0},
      {"<?xml version=\"2.0\"?>", K::kUnknownVersion, 0},
      {"<a>x & y</a>", K::kUnclosedReference, 5},
      {"<a>&#x;</a>", K::kMalformedCharReference, 3},
      {"<a>&#1a;</a>", K::kMalformedCharReference, 3},
      {"<a>&amp</a>", K::kUnclosedReference, 3},
  };
  // Events ahead of the fault are ignored; just the last entry counts. Offsets name the start of
  // the offending markup, not the byte where reading gave up: "<a></b>" fails at 3, where "</b>"
  // begins, and "<a>x & y</a>" at 5, the ampersand.
  for (const auto& c : cases) EXPECT_EQ(events(c.in).back(), err(c.kind, c.at)) << c.in;
}

TEST(Tokenizer, CommentsWithDoubleHyphenOnlyWhenAsked) {
  ReaderOptions strict;
  strict.check_comments = true;
  EXPECT_EQ(events("<!-- a -- b -->"), (V{"Comment@0:<!-- a -- b -->"}));
  EXPECT_EQ(events("<!-- a -- b -->", strict).back(),
            err(ReaderErrorKind::kDoubleHyphenInComment, 0));
  // Here the content is " a -", whose final hyphen joins the closing "-->" to make a double
  // hyphen. The empty comment on the next check passes because the hyphens of its own delimiters
  // do not count.
  EXPECT_EQ(events("<!-- a --->", strict).back(), err(ReaderErrorKind::kDoubleHyphenInComment, 0));
  EXPECT_EQ(events("<!---->", strict), (V{"Comment@0:<!---->"}));
}

// The "<c/>" after the bad end tag must never surface: the second call repeats the first error and
// does not resume behind it.
TEST(Tokenizer, ErrorIsSticky) {
  Reader r("<a></b><c/>");
  ASSERT_TRUE(r.next());
  auto e1 = r.next();
  auto e2 = r.next();
  ASSERT_FALSE(e1);
  ASSERT_FALSE(e2);
  EXPECT_EQ(e1.error(), e2.error());
  EXPECT_EQ(to_string(e1.error()),
            "closing tag does not match the open element at position 3: expected </a>, found </b>");
}

// A name or version an error quotes is text even where its bytes are not
// UTF-8: each bad sequence shows as U+FFFD, the rest as it stands.
TEST(Tokenizer, QuotedNamesAreText) {
  // "\xD3" and "ClrLst" are separate literals because C is a hex digit and would be taken into the
  // escape. The start tag is 17 bytes, which gives position 17. In the second row a three-byte
  // sequence cut to two bytes shows as one U+FFFD, not two, and in the third the valid two-byte
  // letter survives beside the bad byte.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<dgm:fill\xD3" "ClrLst></dgm:fillClrLst>",
       "closing tag does not match the open element at position 17: expected </dgm:fill\uFFFDClrLst>, "
       "found </dgm:fillClrLst>"},
      {"<a></b\xE6\x97>", "closing tag does not match the open element at position 3: expected </a>, "
                         "found </b\uFFFD>"},
      {"</\xC3\xA9\xFF>", "closing tag without an open element at position 0: </\u00E9\uFFFD>"},
      {"<?xml version=\"1\xD3\"?>", "unknown XML version at position 0: 1\uFFFD"},
  };
  for (const auto& [in, text] : cases) {
    Reader r(in);
    std::expected<Event, ReaderError> ev;
    // The fault may come on the first event or a later one, so events are read until one fails.
    // The kEof test ends the loop if an input unexpectedly reads through.
    do {
      ev = r.next();
    } while (ev && ev->kind != EventKind::kEof);
    ASSERT_FALSE(ev) << in;
    EXPECT_EQ(to_string(ev.error()), text);
  }
}

// Stepping over bytes a caller has matched leaves the reader where reading
// their events would, and refuses (moving nothing) past the input, past the
// depth limit, or once the reader has failed.
TEST(Tokenizer, StepsOverCheckedBytesOrStaysPut) {
  const std::string in = "<r><a><b x=\"1\"/></a><c/></r>";
  const std::string skipped = "<a><b x=\"1\"/></a>";
  struct Case {
    const char* what;
    uint32_t max_depth;
    size_t bytes;
    size_t depth_within;
    bool stepped;
  };
  // The reader stands at 3 of 28 bytes with one element open. Hence size() - 3, or 25 bytes,
  // reaches the end exactly and 26 is one too many. The depth rule adds depth_within to the
  // current depth: 1 + 1 fits a limit of 2 but not a limit of 1. The empty <b/> opens no level, so
  // <a> alone accounts for the 1.
  const Case cases[] = {
      {"the element", 8, skipped.size(), 1, true},
      {"nothing", 8, 0, 1, true},
      {"to the end", 8, in.size() - 3, 1, true},
      {"past the end", 8, in.size() - 2, 1, false},
      {"one level to spare", 2, skipped.size(), 1, true},
      {"a level past the limit", 1, skipped.size(), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r(in, ReaderOptions{.max_depth = c.max_depth});
    ASSERT_TRUE(r.next());  // <r>
    const uint64_t before = r.offset();
    EXPECT_EQ(r.step_over_checked(c.bytes, c.depth_within), c.stepped);
    // Depth is 1 even in the row that passes over </r>. The step does not look at the tags it
    // crosses, so it is for the caller to pass bytes that open and close the same elements.
    EXPECT_EQ(r.offset(), before + (c.stepped ? c.bytes : 0));
    EXPECT_EQ(r.depth(), 1u);
  }
  // Stepped over the element, the next events are those after it.
  Reader r(in);
  ASSERT_TRUE(r.next());
  ASSERT_TRUE(r.step_over_checked(skipped.size(), 1));
  auto c = r.next();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->raw, "<c/>");
  auto end = r.next();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, EventKind::kEnd);
  // A failed reader stays failed.
  Reader bad("<a></b>rest");
  ASSERT_TRUE(bad.next());
  ASSERT_FALSE(bad.next());
  const uint64_t at = bad.offset();
  // One byte and no added depth is as small as a request gets, so the refusal comes from the
  // earlier failure and not from the limits tested above.
  EXPECT_FALSE(bad.step_over_checked(1, 0));
  EXPECT_EQ(bad.offset(), at);
}

TEST(Tokenizer, DeepNestingFailsClearly) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  ReaderOptions opt;
  opt.max_depth = 4096;
  // The first 4096 tags fill the limit, and the next one fails where it starts, at 4096 times the
  // 3 bytes of "<a>".
  EXPECT_EQ(events(deep, opt).back(), err(ReaderErrorKind::kDepthLimit, 4096 * 3));
}

TEST(Tokenizer, VersionFromDeclaration) {
  Reader r("<?xml version='1.1' encoding='UTF-8'?><a/>");
  // Before anything is read the version is 1.0; the first next() takes in the declaration and
  // changes it. Code that decodes by version must ask after that event.
  EXPECT_EQ(r.version(), XmlVersion::k10);
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.version(), XmlVersion::k11);
}

TEST(Tokenizer, NamesAndContent) {
  // Content drops the delimiters, including the slash of an empty element and the question marks
  // of an instruction. A reference's name is what lies between "&" and ";", with the "#" kept. The
  // closing </x> is never read, so it raises no fault here.
  Reader r("<p:sp a=\"1\"/><?tgt body?>&#x41;</x>");
  auto e = r.next();
  EXPECT_EQ(e->name(), "p:sp");
  EXPECT_EQ(e->content, "p:sp a=\"1\"");
  EXPECT_EQ(e->tag().content(), "p:sp a=\"1\"");
  e = r.next();
  EXPECT_EQ(e->name(), "tgt");
  EXPECT_EQ(e->content, "tgt body");
  e = r.next();
  EXPECT_EQ(e->name(), "#x41");
}

TEST(SubReader, StopsAfterTheElementsEndTag) {
  std::string_view in = "<r><a><a/>t<b></b></a><c/></r>";
  Reader r(in);
  ASSERT_TRUE(r.next());                 // <r>
  auto a = r.next();                     // <a>
  ASSERT_EQ(a->kind, EventKind::kStart);
  // The SubReader pulls its events through r, so r moves along with it and must not be read in
  // between. The inner <a/> shares the outer name and must not close it.
  SubReader sub(r, *a);
  std::vector<EventKind> kinds;
  for (;;) {
    auto ev = sub.next();
    ASSERT_TRUE(ev);
    if (ev->kind == EventKind::kEof) break;
    kinds.push_back(ev->kind);
  }
  // The end tag of <a> itself is missing from the list: it is consumed and reported as kEof. That
  // is why end_offset() is 22, just past "</a>", and r goes on with <c/>.
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::kEmpty, EventKind::kText, EventKind::kStart,
                                           EventKind::kEnd}));
  EXPECT_TRUE(sub.closed());
  EXPECT_EQ(sub.end_offset(), 22u);
  auto c = r.next();
  EXPECT_EQ(c->name(), "c");  // the parent resumes after </a>
  // An empty element has no content.
  SubReader none(r, *c);
  EXPECT_EQ(none.next()->kind, EventKind::kEof);
  EXPECT_TRUE(none.closed());
}

TEST(SubReader, SkipLeavesParentAfterTheElement) {
  Reader r("<r><a><b>x</b></a><c/></r>");
  ASSERT_TRUE(r.next());
  auto a = r.next();
  SubReader sub(r, *a);
  // Skipping works without a prior next() on the sub-reader, and passes the nested <b> and its
  // text as well.
  ASSERT_TRUE(sub.skip());
  EXPECT_EQ(r.next()->name(), "c");
}

// Lists attributes as "name=value@position", ending with the error text if iteration fails. The
// tag is parsed as if it stood at offset 1000, which separates the two positions an attribute
// carries: value_pos counts within the tag, value_offset within the source. `dup` switches the
// duplicate check.
std::vector<std::string> attrs(std::string_view tag_text, bool dup = true) {
  std::vector<std::string> out;
  auto tag = parse_start_tag(tag_text, 1000);
  if (!tag) return {"not a tag"};
  Attributes it(*tag, dup);
  for (;;) {
    auto a = it.next();
    if (!a) {
      out.push_back(to_string(a.error()));
      return out;
    }
    if (!*a) return out;
    const Attribute& at = **a;
    EXPECT_EQ(tag_text.substr(at.value_pos, at.raw_value.size()), at.raw_value);
    EXPECT_EQ(at.value_offset, 1000 + at.value_pos);
    out.push_back(std::string(at.name) + "=" + std::string(at.raw_value) + "@" +
                  std::to_string(at.value_pos));
  }
}

TEST(Attributes, RawValuesAndOffsets) {
  struct Case {
    std::string_view tag;
    V want;
  };
  // Values are raw, so "&amp;" stays as written. Error positions count within the tag, without the
  // 1000. For a missing "=" the position is just after the name, 4 in "<a b>"; a duplicate gives
  // the start of the second name and of the first, 9 and 3.
  const Case cases[] = {
      {"<a/>", {}},
      {"<a b=\"1\" c='2'/>", {"b=1@6", "c=2@12"}},
      {"<a  b = \"x&amp;y\"\n\tr:id=\"rId1\">", {"b=x&amp;y@9", "r:id=rId1@25"}},
      {"<a b=\"\">", {"b=@6"}},
      {"<a b>", {"position 4: attribute key must be directly followed by `=` or space"}},
      {"<a b c=\"1\">", {"position 4: attribute key must be directly followed by `=` or space"}},
      {"<a b=>", {"position 5: `=` must be followed by an attribute value"}},
      {"<a b=x>", {"position 5: attribute value must be enclosed in `\"` or `'`"}},
      {"<a /x=\"1\">", {"position 3: attribute key must be directly followed by `=` or space"}},
      {"<a b=\"1\"c=\"2\">", {"b=1@6", "position 8: attributes must be separated by white space"}},
      {"<a b=\"1\" b='2'>",
       {"b=1@6", "position 9: duplicated attribute, previous declaration at position 3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(attrs(c.tag), c.want) << c.tag;
  EXPECT_EQ(attrs("<a b=\"1\" b='2'>", false), (V{"b=1@6", "b=2@12"}));
}

TEST(Attributes, DuplicateCheckScalesPastTheLinearWindow) {
  std::string tag = "<a";
  for (int i = 0; i < 40; ++i) tag += " n" + std::to_string(i) + "=\"v\"";
  // Repeats the fourth of forty names, far behind the current attribute, so a check that only
  // looked back over the last few would miss it. The 41 entries are the forty good attributes and
  // the error.
  tag += " n3=\"w\"/>";
  auto got = attrs(tag);
  ASSERT_EQ(got.size(), 41u);
  EXPECT_NE(got.back().find("duplicated attribute"), std::string::npos);
}

TEST(Attributes, UnclosedQuoteInsideTag) {
  // The tokenizer refuses the tag; parse_start_tag does too.
  EXPECT_EQ(attrs("<a b=\"1>"), (V{"not a tag"}));
}

TEST(Decode, AttributeNormalisation) {
  struct Case {
    std::string_view raw;
    std::string_view want;
    XmlVersion version;
  };
  // A literal CR LF pair is one line end and gives one space, not two. NEL (C2 85) and the line
  // separator (E2 80 A8) are line ends only under 1.1, where CR followed by NEL also counts once;
  // under 1.0 they pass through unchanged.
  const Case cases[] = {
      {"plain", "plain", XmlVersion::k10},
      {"a&#10;b\tc", "a\nb c", XmlVersion::k10},         // references keep the character
      {"a\r\nb\rc\nd", "a b c d", XmlVersion::k10},       // literal line ends read as spaces
      {"a  b", "a  b", XmlVersion::k10},                  // no collapsing
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\"", XmlVersion::k10},
      {"&#x1F600;&#65;", "\xF0\x9F\x98\x80" "A", XmlVersion::k10},
      {"&#13;&#9;", "\r\t", XmlVersion::k10},
      {"a\xC2\x85" "b\xE2\x80\xA8" "c\r\xC2\x85" "d", "a b c d", XmlVersion::k11},
      {"a\xC2\x85" "b", "a\xC2\x85" "b", XmlVersion::k10},
      {"&#1;", "\x01", XmlVersion::k11},
  };
  for (const auto& c : cases) {
    std::string scratch;
    // A changed value cannot be a view of the raw input, so it lives in scratch, which must
    // outlast v.
    auto v = decode_attribute(c.raw, scratch, c.version);
    ASSERT_TRUE(v) << c.raw;
    EXPECT_EQ(*v, c.want) << c.raw;
  }
  std::string scratch;
  std::string_view plain = "no change";
  EXPECT_EQ(decode_attribute(plain, scratch)->data(), plain.data());  // no copy
}

TEST(Decode, Errors) {
  using K = ReaderErrorKind;
  struct Case {
    std::string_view raw;
    K kind;
    uint64_t at;
  };
  // Offsets are the base of 100 plus the index of the bad byte or of the "&": "x&nbsp;" gives 101.
  // A surrogate, zero and a number too large for 32 bits are well formed but name no character, so
  // they are invalid, not malformed; "Z" is no hex digit, so that one is malformed.
  const Case cases[] = {
      {"x&nbsp;", K::kUnknownEntity, 101},
      {"x&#1;", K::kInvalidCharReference, 101},
      {"&#xD800;", K::kInvalidCharReference, 100},
      {"&#0;", K::kInvalidCharReference, 100},
      {"&#99999999999;", K::kInvalidCharReference, 100},
      {"&#xZ;", K::kMalformedCharReference, 100},
      {"a&amp", K::kUnclosedReference, 101},
      {"ab\xFF", K::kInvalidUtf8, 102},
  };
  for (const auto& c : cases) {
    std::string scratch;
    auto v = decode_attribute(c.raw, scratch, XmlVersion::k10, 100);
    ASSERT_FALSE(v) << c.raw;
    EXPECT_EQ(v.error().kind, c.kind) << c.raw;
    EXPECT_EQ(v.error().offset, c.at) << c.raw;
  }
}

TEST(Decode, TextLineEnds) {
  std::string scratch;
  // Unlike in attributes, line ends become a newline and a literal tab stays. The carriage return
  // written as a reference is kept, since only literal ones are normalised.
  EXPECT_EQ(*decode_text("a\r\nb\rc\td&#13;", scratch), "a\nb\nc\td\r");
}

}  // namespace
}  // namespace quarn::xml
