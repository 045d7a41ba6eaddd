/*
 * Checks that modern comment lists and comment author lists can be read into typed fields and
 * written back with unknown content, spacing and attribute text intact. Samples are templates
 * whose placeholders fill() expands; a test reads one, may change the model, writes it and
 * compares bytes or reads it again. A comment's text exists both as source bytes and as a model,
 * and the text_body_edited flag decides which one is written. Much of the rest concerns namespace
 * prefixes: the writer prefers p188 and a, and has to step aside when kept attributes bind those
 * names to something else.
 */
#include <gtest/gtest.h>

#include "pml/comment_authors.hh"
#include "pml/comment_prefixes.hh"
#include "dml/text_ops.hh"
#include "pml/modern_comments.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

constexpr std::string_view kCm = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
constexpr std::string_view kDml = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The search resumes after the inserted text, so a replacement that contained the searched text
// would not be expanded again. The searched text must not be empty, since an empty match would be
// found forever.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// {CM} and {DML} stand for the two namespaces; ids are braced GUIDs.
std::string fill(std::string_view text) {
  // The order of the replacements does not matter, because no inserted value contains another
  // placeholder. Braced text that is not a placeholder, such as {X} in the samples, passes through
  // unchanged.
  std::string out = replace_all(std::string(text), "{CM}", kCm);
  out = replace_all(out, "{DML}", kDml);
  out = replace_all(out, "{ID1}", "{11111111-2222-3333-4444-555555555555}");
  out = replace_all(out, "{ID2}", "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
  out = replace_all(out, "{ID3}", "{A1B2C3D4-0000-1111-2222-333344445555}");
  out = replace_all(out, "{AU}", "{99999999-8888-7777-6666-555555555555}");
  return out;
}

// Packs the awkward inputs into one part: a leap second, a lower-case t and z in a reply's
// timestamp, a single-quoted attribute holding a double quote, p188m bound to a foreign namespace,
// an unknown element using that binding, and comments and a processing instruction between the
// p188:cm elements. The second comment has nothing but an anchor.
constexpr std::string_view kCommentPart =
    R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="{DML}" xmlns:r="urn:rel" xmlns:x="urn:x">)"
    "\n<!-- first -->\n"
    R"(<p188:cm id="{ID1}" authorId="{AU}" status="active" created="2024-02-29T23:59:60.123+05:30" x:extra='v&amp;"' xmlns:p188m="urn:shadow">)"
    "\n  "
    R"(<pc:sldMkLst xmlns:pc="http://schemas.microsoft.com/office/powerpoint/2013/main/command"><pc:docMk/><pc:sldMk cId="0" sldId="256"/></pc:sldMkLst>)"
    "\n  "
    R"(<p188:pos x="10" y="20"/>)"
    "\n  "
    R"(<p188:replyLst><p188:reply id="{ID3}" authorId="{AU}" created="2024-01-31t10:00:00z"><p188:txBody><a:bodyPr/><a:p><a:r><a:t>yes</a:t></a:r></a:p></p188:txBody></p188:reply></p188:replyLst>)"
    "\n  "
    R"(<p188:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Hello &amp; bye</a:t></a:r></a:p></p188:txBody>)"
    "\n  "
    R"(<p188m:note>kept under its own binding</p188m:note>)"
    R"(<p:extLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:ext uri="{X}"/></p:extLst>)"
    "\n</p188:cm>\n<!-- between -->\n"
    R"(<p188:cm id="{ID2}" authorId="{AU}" created="2000-02-29T00:00:00Z"><p188:unknownAnchor/></p188:cm>)"
    "\n<?pi after?>\n"
    R"(</p188:cmLst>)";

TEST(ModernComments, ReadAndWriteBackByteIdentically) {
  const std::string part = fill(kCommentPart);
  auto list = read_modern_comment_list(part);
  ASSERT_TRUE(list) << printed(list);
  ASSERT_EQ(list->comments.size(), 2u);
  const ModernComment& first = list->comments[0];
  EXPECT_EQ(first.status, "active");
  EXPECT_EQ(first.created, "2024-02-29T23:59:60.123+05:30");
  EXPECT_TRUE(first.anchor_xml.starts_with("<pc:sldMkLst"));
  EXPECT_EQ(first.position_xml, R"(<p188:pos x="10" y="20"/>)");
  ASSERT_EQ(first.replies.size(), 1u);
  // The ids of the replies as they were read are remembered beside the replies themselves, which
  // an edit may change.
  EXPECT_EQ(first.source_reply_ids, std::vector<std::string>{first.replies[0].id});
  EXPECT_TRUE(first.text_body_xml->ends_with("</p188:txBody>"));
  ASSERT_TRUE(first.text_body && first.replies[0].text_body);
  EXPECT_EQ(dml::paragraphs_plain_text(first.text_body->paragraphs), "Hello & bye");
  EXPECT_EQ(dml::paragraphs_plain_text(first.replies[0].text_body->paragraphs), "yes");
  // Parsing a text body into a model does not count as an edit. If it did, every write would
  // regenerate the bodies and lose their source bytes.
  EXPECT_FALSE(first.text_body_edited || first.replies[0].text_body_edited);
  EXPECT_FALSE(list->comments[1].text_body);
  // The known attributes are taken out and the rest stays as raw text, with its leading space,
  // quote style and entity, so it can be pasted back into the start tag.
  EXPECT_EQ(first.raw_attributes, R"( x:extra='v&amp;"' xmlns:p188m="urn:shadow")");
  // Whitespace and comments between comments: positions 0, 1 and 2.
  ASSERT_EQ(list->preserved_children.size(), 9u);
  EXPECT_EQ(list->preserved_children[1].xml, "<!-- first -->");
  EXPECT_EQ(list->preserved_children[1].position, 0u);
  EXPECT_EQ(list->preserved_children[4].xml, "<!-- between -->");
  EXPECT_EQ(list->preserved_children[4].position, 1u);
  EXPECT_EQ(list->preserved_children[7].xml, "<?pi after?>");
  EXPECT_EQ(list->preserved_children[7].position, 2u);

  auto written = write_modern_comment_list(*list);
  ASSERT_TRUE(written) << printed(written);
  EXPECT_EQ(*written, part);
}

TEST(ModernComments, PreservedContentFollowsItsComment) {
  auto list = read_modern_comment_list(fill(kCommentPart));
  ASSERT_TRUE(list);
  // Move the second comment first: "<!-- between -->" travels with it.
  std::swap(list->comments[0], list->comments[1]);
  auto moved = write_modern_comment_list(*list);
  ASSERT_TRUE(moved);
  EXPECT_LT(moved->find("<!-- between -->"), moved->find("{11111111"));
  EXPECT_LT(moved->find("<!-- first -->"), moved->find("{11111111"));
  EXPECT_GT(moved->find("<!-- first -->"), moved->find("{aaaaaaaa"));
  // Remove it: its content falls to the end, before the root's end tag.
  list->comments.erase(list->comments.begin());
  auto removed = write_modern_comment_list(*list);
  ASSERT_TRUE(removed);
  EXPECT_GT(removed->find("<!-- between -->"), removed->find("</p188:cm>"));
  EXPECT_TRUE(removed->ends_with("<?pi after?>\n</p188:cmLst>"));
  // A comment added by an edit never gets preserved content.
  ModernComment added = list->comments[0];
  added.id = "{00000000-0000-0000-0000-000000000000}";
  list->comments.insert(list->comments.begin(), added);
  auto with_added = write_modern_comment_list(*list);
  ASSERT_TRUE(with_added);
  EXPECT_LT(with_added->find("{00000000"), with_added->find("<!-- first -->"));
}

TEST(ModernComments, Prefixes) {
  // The comment namespace under another prefix: written as p188, the other
  // declaration kept in the raw attributes.
  auto other = read_modern_comment_list(fill(
      R"(<c:cmLst xmlns:c="{CM}"><c:cm id="{ID1}" authorId="{AU}" created="2024-01-01T00:00:00Z">)"
      R"(<c:unknownAnchor/></c:cm></c:cmLst>)"));
  ASSERT_TRUE(other) << printed(other);
  auto written = write_modern_comment_list(*other);
  ASSERT_TRUE(written);
  // The anchor is written with its source prefix, so the declaration of c has to survive beside
  // the new p188, although both name the same namespace.
  EXPECT_EQ(*written, fill(R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="{DML}" xmlns:c="{CM}">)"
                           R"(<p188:cm id="{ID1}" authorId="{AU}" created="2024-01-01T00:00:00Z">)"
                           R"(<c:unknownAnchor/></p188:cm></p188:cmLst>)"));

  // A used shadow of p188 on the root: the root moves to p188m, and the
  // new-style unknown anchor follows the comment's prefix.
  ModernCommentList list;
  // This list is built by hand, with p188 already taken by another namespace. Declaring p188 again
  // on the same root would repeat an attribute and break the XML, so the writer has to choose
  // another prefix.
  list.raw_attributes = R"( xmlns:p188="urn:other")";
  ModernComment comment;
  comment.id = fill("{ID1}");
  comment.author_id = fill("{AU}");
  comment.created = "2024-01-01T00:00:00Z";
  comment.anchor_xml = "<p188:unknownAnchor/>";
  list.comments.push_back(comment);
  auto shadowed = write_modern_comment_list(list);
  ASSERT_TRUE(shadowed) << printed(shadowed);
  EXPECT_TRUE(shadowed->starts_with(fill(
      R"(<p188m:cmLst xmlns:p188m="{CM}" xmlns:a="{DML}" xmlns:p188="urn:other"><p188m:cm )")));
  EXPECT_NE(shadowed->find("<p188m:unknownAnchor/>"), std::string::npos);

  // With p188, p188m and p188model all taken on the root, the write fails instead of inventing a
  // further name.
  list.raw_attributes = R"( xmlns:p188="u1" xmlns:p188m="u2" xmlns:p188model="u3")";
  EXPECT_EQ(printed(write_modern_comment_list(list)),
            "invalid value: no unshadowed modern comment model prefix is available");

  // An empty list is written with an end tag.
  auto empty = read_modern_comment_list(fill(R"(<p188:cmLst xmlns:p188="{CM}"/>)"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*write_modern_comment_list(*empty),
            fill(R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="{DML}"></p188:cmLst>)"));
}

TEST(ModernComments, InheritedShadowIsRepeatedOnTheComment) {
  // The root binds `a` elsewhere and the comment's content uses it: the
  // rewritten comment declares the binding itself.
  auto list = read_modern_comment_list(fill(
      R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="urn:not-dml"><p188:cm id="{ID1}" authorId="{AU}" )"
      R"(created="2024-01-01T00:00:00Z"><p188:unknownAnchor/><a:x/></p188:cm></p188:cmLst>)"));
  ASSERT_TRUE(list) << printed(list);
  EXPECT_EQ(list->raw_attributes, R"( xmlns:a="urn:not-dml")");
  // a:x depends on a binding made on the root. It is copied into the comment's own raw attributes,
  // so the element keeps its meaning wherever the comment is written.
  EXPECT_EQ(list->comments[0].raw_attributes, R"( xmlns:a="urn:not-dml")");
  auto written = write_modern_comment_list(*list);
  ASSERT_TRUE(written);
  // The usual declaration of a for DrawingML is left out here, because the raw attributes already
  // bind a and a second binding on one tag would not be well formed.
  EXPECT_TRUE(written->starts_with(
      fill(R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="urn:not-dml"><p188:cm)")));
}

TEST(ModernComments, ReaderErrorTexts) {
  const std::string head = R"(<p188:cmLst xmlns:p188="{CM}">)";
  // Wraps the given attributes and body in an otherwise valid part. The default body is the
  // smallest one that passes the anchor check, so a row about attributes fails on its attributes
  // alone.
  auto cm = [&](std::string_view attrs, std::string_view body = "<p188:unknownAnchor/>") {
    return fill(head + "<p188:cm " + std::string(attrs) + ">" + std::string(body) +
                "</p188:cm></p188:cmLst>");
  };
  const std::string ok_attrs = R"(id="{ID1}" authorId="{AU}" created="2024-01-01T00:00:00Z")";
  struct Case { std::string part; std::string error; };
  // The rows also fix what is checked first. The anchor must be the first child element, so a
  // p188:pos ahead of it is reported as a missing anchor. An id under a foreign prefix does not
  // count as the id. 2023 is not a leap year, so its 29 February is refused, and status values are
  // case-sensitive.
  const Case cases[] = {
      {"", "missing required element: p188:cmLst"},
      {fill(R"(<p188:cmLst xmlns:p188="urn:other"/>)"), "unexpected element: p188:cmLst"},
      {fill(head), "missing required element: closing cmLst"},
      {fill(head + "<p188:cm " + ok_attrs + "/></p188:cmLst>"),
       "missing required element: modern comment anchor"},
      {cm(ok_attrs, ""), "missing required element: modern comment anchor"},
      {cm(ok_attrs, R"(<p188:pos x="1" y="1"/><p188:unknownAnchor/>)"),
       "missing required element: modern comment anchor"},
      {cm(ok_attrs, R"(<p188:unknownAnchor/><p188:txBody/>)"),
       "missing required element: comment text body properties"},
      {fill(head + "<p188:cm " + ok_attrs + "><p188:unknownAnchor/>"),
       "missing required element: closing p188:cm"},
      {cm(R"(authorId="{AU}" created="2024-01-01T00:00:00Z")"),
       "missing required element: comment @id"},
      {cm(R"(x:id="{ID1}" xmlns:x="urn:x" authorId="{AU}" created="2024-01-01T00:00:00Z")"),
       "missing required element: comment @id"},
      {cm(R"(id="{ID1}" created="2024-01-01T00:00:00Z")"),
       "missing required element: comment @authorId"},
      {cm(R"(id="{ID1}" authorId="{AU}")"), "missing required element: comment @created"},
      {cm(R"(id="11111111-2222-3333-4444-555555555555" authorId="{AU}" created="2024-01-01T00:00:00Z")"),
       "invalid value: comment id is not a braced GUID: 11111111-2222-3333-4444-555555555555"},
      {cm(R"(id="{ID1}" authorId="{1111111122223333444455555555555555}" created="2024-01-01T00:00:00Z")"),
       "invalid value: comment author id is not a braced GUID: {1111111122223333444455555555555555}"},
      {cm(R"(id="{ID1}" authorId="{AU}" created="2023-02-29T00:00:00Z")"),
       "invalid value: comment timestamp is not RFC 3339: 2023-02-29T00:00:00Z"},
      {cm(ok_attrs + R"( status="Resolved")"),
       "invalid value: comment status is not active, resolved, or closed: Resolved"},
      {cm(R"(id="{ID1}" authorId="{AU}" authorId="{AU}" created="2024-01-01T00:00:00Z")"),
       "XML attribute error: "},
      {cm(ok_attrs, R"(<p188:unknownAnchor/><p188:replyLst><p188:reply id="{ID2}" authorId="{AU}"/></p188:replyLst>)"),
       "missing required element: comment reply @created"},
      {cm(ok_attrs, R"(<p188:unknownAnchor/><p188:replyLst><p188:reply id="x" authorId="{AU}" created="2024-01-01T00:00:00Z"/></p188:replyLst>)"),
       "invalid value: comment reply id is not a braced GUID: x"},
      {fill(head + "<p188:cm " + ok_attrs + "><p188:unknownAnchor/><p188:replyLst>"),
       "missing required element: closing replyLst"},
      // Values are read with TAB, LF and CR as spaces.
      {cm(R"(id="{ID1}" authorId="{AU}" created="2024-01-01T00:00:00Z&#9;")"),
       "invalid value: comment timestamp is not RFC 3339: 2024-01-01T00:00:00Z "},
      {cm(ok_attrs + R"( status="active&#10;")"),
       "invalid value: comment status is not active, resolved, or closed: active "},
      // A text body is read with its part, not when its text is asked for.
      {cm(ok_attrs, R"(<p188:unknownAnchor/><p188:txBody><a:p xmlns:a="{DML}"/></p188:txBody>)"),
       "invalid value: DrawingML txBody requires bodyPr"},
      {cm(ok_attrs, R"(<p188:unknownAnchor/><p188:replyLst><p188:reply id="{ID2}" authorId="{AU}" )"
                    R"(created="2024-01-01T00:00:00Z"><p188:txBody xmlns:a="{DML}"><a:bodyPr/><a:bodyPr/><a:p/>)"
                    R"(</p188:txBody></p188:reply></p188:replyLst>)"),
       "invalid value: DrawingML text contains duplicate bodyPr"},
      // Read against the bindings of the part: `a` bound elsewhere is no
      // DrawingML.
      {fill(R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="urn:not-dml"><p188:cm )" + ok_attrs +
            R"(><p188:unknownAnchor/><p188:txBody><a:bodyPr/><a:p/></p188:txBody></p188:cm></p188:cmLst>)"),
       "invalid value: DrawingML txBody requires bodyPr"},
      // The anchor is missed before the text body is read.
      {cm(ok_attrs, R"(<p188:txBody><a:p xmlns:a="{DML}"/></p188:txBody>)"),
       "missing required element: modern comment anchor"},
  };
  for (const auto& c : cases) {
    const std::string shown = printed(read_modern_comment_list(c.part));
    // An expected text ending in ": " is a prefix, used where the rest of the message comes from
    // the XML layer. The other rows must match in full.
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(shown.starts_with(c.error)) << shown;
    } else {
      EXPECT_EQ(shown, c.error) << c.part;
    }
  }
}

TEST(ModernComments, ReferencesBetweenElementsAreKept) {
  // Text between elements may hold references; dropping them would lose it.
  const std::string part = fill(
      R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="{DML}">a&amp;b&#65;<p188:cm id="{ID1}" authorId="{AU}" )"
      R"(created="2024-01-01T00:00:00Z">x&lt;<p188:unknownAnchor/>&#10;</p188:cm></p188:cmLst>)");
  auto list = read_modern_comment_list(part);
  ASSERT_TRUE(list) << printed(list);
  // The references come back as written: "&#65;" is not turned into "A". Text before the anchor
  // does not hide it, unlike an element standing there.
  EXPECT_EQ(*write_modern_comment_list(*list), part);
  const std::string authors = fill(
      R"(<p188:authorLst xmlns:p188="{CM}" xmlns:a="{DML}">&amp;<p188:author id="{AU}" name="n" )"
      R"(userId="u" providerId="p">&gt;</p188:author></p188:authorLst>)");
  auto read = read_authors_part(authors);
  ASSERT_TRUE(read) << printed(read);
  // The author list keeps references in the same way, both between authors and inside one.
  EXPECT_EQ(*write_authors_part(*read), authors);
}

TEST(ModernComments, OutOfOrderChildrenArePreserved) {
  auto list = read_modern_comment_list(fill(
      R"(<p188:cmLst xmlns:p188="{CM}" xmlns:a="{DML}"><p188:cm id="{ID1}" authorId="{AU}" created="2024-01-01T00:00:00Z">)"
      R"(<p188:unknownAnchor/><p188:txBody><a:bodyPr/><a:p/></p188:txBody><p188:txBody><a:p/></p188:txBody>)"
      R"(<p188:replyLst/></p188:cm></p188:cmLst>)"));
  ASSERT_TRUE(list) << printed(list);
  const ModernComment& c = list->comments[0];
  // The second text body has no bodyPr and would be refused if it were read as text, and the reply
  // list comes after the body, where it is not read as replies. Both are kept as bytes instead of
  // failing the part.
  ASSERT_EQ(c.preserved_children.size(), 2u);
  EXPECT_EQ(c.preserved_children[0].position, 4u);  // second text body
  EXPECT_EQ(c.preserved_children[1].xml, "<p188:replyLst/>");
  auto reply = read_modern_comment_list(fill(
      R"(<p188:cmLst xmlns:p188="{CM}"><p188:cm id="{ID1}" authorId="{AU}" created="2024-01-01T00:00:00Z">)"
      R"(<p188:unknownAnchor/><p188:replyLst><p188:reply id="{ID2}" authorId="{AU}" created="2024-01-01T00:00:00Z">)"
      R"(<p188:txBody/></p188:reply></p188:replyLst></p188:cm></p188:cmLst>)"));
  ASSERT_TRUE(reply) << printed(reply);
  // An empty text body fails the read when it stands directly in a comment. In a reply it is
  // tolerated: the reply has no text, and the element is kept as a preserved child.
  EXPECT_FALSE(reply->comments[0].replies[0].text_body_xml);
  EXPECT_EQ(reply->comments[0].replies[0].preserved_children.size(), 1u);
}

// Builds a comment the way an edit would add one: it has a model but no source bytes for its body.
// The edited flag is set so that the writer takes the text from the model.
ModernComment comment_with_text(std::string_view text) {
  ModernComment c;
  c.id = fill("{ID1}");
  c.author_id = fill("{AU}");
  c.created = "2024-01-01T00:00:00Z";
  c.anchor_xml = "<p188:unknownAnchor/>";
  c.text_body = dml::new_text_body();
  dml::replace_text_body_text(*c.text_body, text);
  c.text_body_edited = true;
  return c;
}

// The p188:txBody start tag of a written part, or the error.
std::string written_body_tag(const ModernCommentList& list) {
  auto written = write_modern_comment_list(list);
  if (!written) return printed(written);
  // Searching for the colon and the name finds the body under any prefix, and stepping back to "<"
  // takes the prefix in. The first body in the part is the one returned, so the list should hold
  // just the comment under test.
  const std::size_t at = written->find(":txBody");
  const std::size_t begin = written->rfind('<', at);
  return written->substr(begin, written->find('>', at) + 1 - begin);
}

TEST(ModernComments, TextBodiesWrittenFromTheirModel) {
  // The three raw texts are attributes kept on the list, the comment and the text body, from the
  // outside in. body_xml is the body as it was read, or empty for a body that is new.
  struct Case {
    const char* name;
    std::string root_raw, comment_raw, body_raw;
    std::optional<std::string> body_xml;
    std::string tag;  // the body's start tag as written, or the error
  };
  const std::string as_read = "<p188:txBody><a:bodyPr/><a:p><a:r><a:t>old</a:t></a:r></a:p></p188:txBody>";
  // A written body needs a to mean DrawingML. If the root or comment binds a elsewhere, the body
  // declares it again; if the body's own attributes do, nothing can be added and the write fails.
  // A comment that moves to p188m takes its body along without another declaration, while a shadow
  // on the body makes the body declare p188m itself. A body already read also fails if it relies
  // on a foreign a from outside.
  const Case cases[] = {
      {"new, nothing kept", "", "", "", std::nullopt, "<p188:txBody>"},
      {"root rebinds a", R"( xmlns:a="urn:x")", "", "", std::nullopt,
       fill(R"(<p188:txBody xmlns:a="{DML}">)")},
      {"comment rebinds a", "", R"( xmlns:a="urn:x")", "", std::nullopt,
       fill(R"(<p188:txBody xmlns:a="{DML}">)")},
      {"comment under p188m", "", R"( xmlns:p188="urn:x")", "", std::nullopt, "<p188m:txBody>"},
      {"kept attributes", "", "", R"( x:k="1" xmlns:x="urn:x")", std::nullopt,
       R"(<p188:txBody x:k="1" xmlns:x="urn:x">)"},
      {"body shadows p188", "", "", R"( xmlns:p188="urn:s")", std::nullopt,
       fill(R"(<p188m:txBody xmlns:p188m="{CM}" xmlns:p188="urn:s">)")},
      {"body declares a", "", "", R"( xmlns:a="urn:x")", std::nullopt,
       "invalid value: comment text body cannot preserve a producer-owned a prefix"},
      {"read body relying on a producer's a", R"( xmlns:a="urn:x")", "", "", as_read,
       "invalid value: cannot rewrite comment text body with producer-owned a descendants"},
      {"read body binding its own a", R"( xmlns:a="urn:x")", "", "",
       fill(R"(<p188:txBody xmlns:a="{DML}"><a:bodyPr/><a:p/></p188:txBody>)"),
       fill(R"(<p188:txBody xmlns:a="{DML}">)")},
      {"read body under the part's own a", "", "", "", as_read, "<p188:txBody>"},
  };
  for (const auto& c : cases) {
    ModernCommentList list;
    list.raw_attributes = c.root_raw;
    list.comments.push_back(comment_with_text("new\nlines"));
    ModernComment& comment = list.comments[0];
    comment.raw_attributes = c.comment_raw;
    comment.text_body_attributes = c.body_raw;
    comment.text_body_xml = c.body_xml;
    EXPECT_EQ(written_body_tag(list), c.tag) << c.name;
    // Rows that expect an error have no part to read back. The others start with "<", so the
    // prefix tells them apart.
    if (c.tag.starts_with("invalid")) continue;
    // What was written reads back, with the text of the model.
    auto again = read_modern_comment_list(*write_modern_comment_list(list));
    ASSERT_TRUE(again) << c.name << ": " << printed(again);
    EXPECT_EQ(dml::paragraphs_plain_text(again->comments[0].text_body->paragraphs), "new\nlines") << c.name;
  }

  // A reply written from its model takes the reply's prefix.
  ModernCommentList list;
  list.comments.push_back(comment_with_text("top"));
  ModernCommentReply reply;
  reply.id = fill("{ID2}");
  reply.author_id = fill("{AU}");
  reply.created = "2024-01-01T00:00:00Z";
  // The shadow sits on the reply alone, so the comment around it can stay with p188 while the
  // reply has to change.
  reply.raw_attributes = R"( xmlns:p188="urn:x")";
  reply.text_body = comment_with_text("answer").text_body;
  reply.text_body_edited = true;
  list.comments[0].replies.push_back(reply);
  auto written = write_modern_comment_list(list);
  ASSERT_TRUE(written) << printed(written);
  // The reply declares p188m on its own tag, as nothing outside it does. The body then uses that
  // prefix without declaring it again, which the next check looks for.
  EXPECT_NE(written->find("<p188m:reply xmlns:p188m="), std::string::npos) << *written;
  EXPECT_NE(written->find("<p188m:txBody><a:bodyPr"), std::string::npos) << *written;
  auto again = read_modern_comment_list(*written);
  ASSERT_TRUE(again) << printed(again);
  EXPECT_EQ(dml::paragraphs_plain_text(again->comments[0].replies[0].text_body->paragraphs), "answer");
}

TEST(ModernComments, AnEditedTextIsWrittenFromItsModelAndAnUneditedOneAsRead) {
  const std::string part = fill(kCommentPart);
  auto list = read_modern_comment_list(part);
  ASSERT_TRUE(list);
  ModernComment& first = list->comments[0];
  // The model alone changing does not reach the part.
  dml::replace_text_body_text(*first.text_body, "changed");
  EXPECT_EQ(*write_modern_comment_list(*list), part);
  // This flag is the switch between the two forms of the text. A caller that changes the model has
  // to set it, or the old bytes are written, as the comparison above shows.
  first.text_body_edited = true;
  auto written = write_modern_comment_list(*list);
  ASSERT_TRUE(written) << printed(written);
  // The reply's body comes earlier in the part but has no a:lstStyle, so this search lands on the
  // comment's own body.
  const std::size_t at = part.find("<p188:txBody><a:bodyPr/><a:lstStyle/>");
  const std::size_t end = part.find("</p188:txBody>", at) + std::string_view("</p188:txBody>").size();
  // Everything around the body stays byte for byte.
  EXPECT_EQ(written->substr(0, at), part.substr(0, at));
  EXPECT_TRUE(written->ends_with(part.substr(end)));
  auto again = read_modern_comment_list(*written);
  ASSERT_TRUE(again) << printed(again);
  EXPECT_EQ(dml::paragraphs_plain_text(again->comments[0].text_body->paragraphs), "changed");
  // The flag is held for each text body separately, so editing the comment's text leaves the
  // reply's source bytes in use.
  EXPECT_EQ(*again->comments[0].replies[0].text_body_xml, *first.replies[0].text_body_xml);
}

TEST(CommentChecks, Timestamps) {
  // Leap years follow the full rule: 2000 divides by 400 and has a 29 February, while 1900 divides
  // by 100 only and has none. Second 60 is allowed for leap seconds and 61 is not. An offset needs
  // its colon and may reach 23:59, and a fraction needs at least one digit with nothing else after
  // it. The separator may be T or t, but not a space.
  const std::pair<const char*, bool> cases[] = {
      {"2024-02-29T23:59:60.123+05:30", true}, {"2024-01-31t10:00:00z", true},
      {"2000-02-29T00:00:00Z", true},          {"0000-01-01T00:00:00-23:59", true},
      {"2024-01-01 00:00:00Z", false},         {"2024-01-01T00:00Z", false},
      {"2024-01-01T00:00:00+0530", false},     {"2024-01-01T00:00:00.Z", false},
      {"1900-02-29T00:00:00Z", false},         {"2024-01-01T00:00:00+24:00", false},
      {"2024-13-01T00:00:00Z", false},         {"2024-04-31T00:00:00Z", false},
      {"2024-01-01T24:00:00Z", false},         {"2024-01-01T00:00:61Z", false},
      {"2024-01-01T00:00:00", false},          {"2024-01-01T00:00:00\xC3\xA9Z", false},
      {"2024-01-01T00:00:00.5x+01:00", false},
  };
  for (const auto& [text, ok] : cases) {
    EXPECT_EQ(check_comment_timestamp(text).has_value(), ok) << text;
  }
  EXPECT_EQ(printed(check_comment_timestamp("x")),
            "invalid value: comment timestamp is not RFC 3339: x");
  // Hex digits may be in either case, even mixed. Hex digits without hyphens are refused, and so
  // is a letter beyond f.
  EXPECT_TRUE(is_braced_guid("{abcdef01-2345-6789-ABCD-EF0123456789}"));
  EXPECT_FALSE(is_braced_guid("{abcdef01023450678909ABCD0EF0123456789}"));
  EXPECT_FALSE(is_braced_guid("{abcdef01-2345-6789-ABCD-EF012345678g}"));
}

// Holds what a careless tag reader would trip over: an unknown attribute with spaces around its
// equals sign and a ">" inside its single-quoted value, a space before the closing slash, and an
// author with both an element and text as content.
constexpr std::string_view kAuthorsPart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<p188:authorLst xmlns:p188="{CM}" xmlns:a="{DML}" xmlns:r="urn:r">)"
    "<!-- lead -->"
    R"(<p188:author id="{AU}" name="Ann&#10;Lee&#9;x" initials="AL" userId="ann@x" providerId="AD" foo = 'a>b' />)"
    "<!-- between -->"
    R"(<p188:author id="{ID1}" name="B &amp; C" userId="b" providerId="None"><p:extLst xmlns:p="urn:p"/>text</p188:author>)"
    "\n"
    R"(</p188:authorLst>)";

TEST(CommentAuthors, ReadAndWriteBack) {
  const std::string part = fill(kAuthorsPart);
  auto list = read_authors_part(part);
  ASSERT_TRUE(list) << printed(list);
  ASSERT_EQ(list->authors.size(), 2u);
  // Character references in a name are decoded to the real line break and tab. Comment timestamps
  // and status values differ here, as those are read with such characters turned into spaces.
  EXPECT_EQ(list->authors[0].name, "Ann\nLee\tx");
  EXPECT_EQ(list->authors[0].initials, "AL");
  EXPECT_EQ(list->authors[0].raw_attributes, " foo = 'a>b' ");
  EXPECT_EQ(list->authors[1].name, "B & C");
  EXPECT_EQ(list->authors[1].preserved_children.size(), 2u);
  EXPECT_FALSE(list->modified);
  // Rewritten without the declaration; everything else byte for byte, the
  // TAB and LF of the name included.
  auto written = write_authors_part(*list);
  ASSERT_TRUE(written) << printed(written);
  // The name was decoded on reading, so this equality also shows that the line break and tab are
  // written as references again. Written raw, an XML reader would turn them into spaces.
  EXPECT_EQ(*written, part.substr(part.find("<p188:authorLst")));

  // An appended author goes after the kept content that stood before the
  // first author, and before what followed the last one.
  ModernCommentAuthor added;
  added.id = fill("{ID2}");
  added.name = "D\r";
  added.user_id = "d";
  added.provider_id = "None";
  list->authors.push_back(added);
  auto appended = write_authors_part(*list);
  ASSERT_TRUE(appended);
  // The carriage return is written as a reference for the same reason. The initials were never
  // set, and the attribute is left out rather than written empty.
  EXPECT_NE(appended->find(R"(name="D&#13;" userId="d" providerId="None"/>)" "\n</p188:authorLst>"),
            std::string::npos)
      << *appended;

  // The id is checked on writing as well as on reading, so a bad value set by an edit cannot reach
  // the part.
  list->authors[2].id = "{nope}";
  EXPECT_EQ(printed(write_authors_part(*list)),
            "invalid value: comment author id is not a braced GUID: {nope}");
}

TEST(CommentAuthors, ErrorsAndShadows) {
  const std::string head = R"(<p188:authorLst xmlns:p188="{CM}">)";
  auto one = [&](std::string_view attrs) {
    return fill(head + "<p188:author " + std::string(attrs) + "/></p188:authorLst>");
  };
  struct Case { std::string part; std::string error; };
  // Each required attribute is left out in turn. There is no row for initials, since an author may
  // lack them. A self-closed root in another namespace is refused for its namespace, although its
  // prefix is p188.
  const Case cases[] = {
      {"<!-- nothing -->", "missing required element: p188:authorLst"},
      {fill(R"(<p188:authorLst xmlns:p188="urn:other"/>)"), "unexpected element: p188:authorLst"},
      {fill(head), "missing required element: closing authorLst"},
      {fill(head + R"(<p188:author id="{AU}" name="n" userId="u" providerId="p">)"),
       "missing required element: closing author"},
      {one(R"(name="n" userId="u" providerId="p")"), "missing required element: author @id"},
      {one(R"(x:id="{AU}" xmlns:x="urn:x" name="n" userId="u" providerId="p")"),
       "missing required element: author @id"},
      {one(R"(id="AU" name="n" userId="u" providerId="p")"),
       "invalid value: comment author id is not a braced GUID: AU"},
      {one(R"(id="{AU}" userId="u" providerId="p")"), "missing required element: author @name"},
      {one(R"(id="{AU}" name="n" providerId="p")"), "missing required element: author @userId"},
      {one(R"(id="{AU}" name="n" userId="u")"), "missing required element: author @providerId"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(read_authors_part(c.part)), c.error) << c.part;

  // A root under another prefix that shadows p188 and uses it: the shadow
  // stays last in the raw text and the root moves to p188m.
  auto shadow = read_authors_part(fill(
      R"(<c:authorLst xmlns:c="{CM}" xmlns:p188="urn:old" p188:flag="1" xmlns:z="urn:z"></c:authorLst>)"));
  ASSERT_TRUE(shadow) << printed(shadow);
  EXPECT_EQ(shadow->raw_attributes,
            fill(R"( xmlns:c="{CM}" p188:flag="1" xmlns:z="urn:z" xmlns:p188="urn:old")"));
  EXPECT_TRUE(write_authors_part(*shadow)->starts_with(
      fill(R"(<p188m:authorLst xmlns:p188m="{CM}" xmlns:a="{DML}" xmlns:c=)")));
  // Without a use, the shadow is dropped and the root keeps p188.
  auto unused = read_authors_part(fill(
      R"(<c:authorLst xmlns:c="{CM}" xmlns:p188="urn:old"></c:authorLst>)"));
  ASSERT_TRUE(unused);
  // The declaration of c stays although nothing uses it. Only a binding that stands in the way of
  // p188 is removed.
  EXPECT_EQ(*write_authors_part(*unused),
            fill(R"(<p188:authorLst xmlns:p188="{CM}" xmlns:a="{DML}" xmlns:c="{CM}"></p188:authorLst>)"));
}

TEST(CommentPrefixes, RawTextAndContentUse) {
  // XML allows space before the equals sign, so this still counts. The next two do not: p188m
  // merely begins with the same letters, and a name without a value declares nothing.
  EXPECT_TRUE(raw_text_declares_prefix(R"( xmlns:p188 ="x")", "p188"));
  EXPECT_FALSE(raw_text_declares_prefix(R"( xmlns:p188m="x")", "p188"));
  EXPECT_FALSE(raw_text_declares_prefix(" xmlns:p188", "p188"));
  EXPECT_TRUE(content_uses_prefix("<x><a:b/></x>", "a"));
  // An attribute name can use a prefix too, so looking at element names alone would miss this one.
  EXPECT_TRUE(content_uses_prefix(R"(<x a:y="1"/>)", "a"));
  // A re-declaration hides the inner use from the outer binding.
  EXPECT_FALSE(content_uses_prefix(R"(<x xmlns:a="u"><a:b/></x><y/>)", "a"));
  // The inner declaration ends with its element, so the a:c that follows is again under the outer
  // binding and counts as a use.
  EXPECT_TRUE(content_uses_prefix(R"(<x xmlns:a="u"><a:b/></x><a:c/>)", "a"));
  // The prefix has to match whole: ab begins with a but is another name.
  EXPECT_FALSE(content_uses_prefix("<ab:c/>", "a"));
}

}  // namespace
}  // namespace quarn::pml
