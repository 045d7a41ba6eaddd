// Modern comment edits on decks built in code and from the corpus: authors,
// first comments with their part, relationship and slide extension, replies,
// anchors, the refusals, and that every edit reopens with unedited parts
// keeping their bytes.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/build.hh"
#include "core/comment_anchor.hh"
#include "core/comment_text.hh"
#include "core/modern_comment_edits.hh"
#include "core/open.hh"
#include "deck_fixture.hh"
#include "opc/package_reader.hh"
#include "pml/slide_part_comment_relationship.hh"

namespace quarn::core {
namespace {

using testing::deck_package;

// Puts n in hexadecimal into the first and last groups, so different small numbers give different
// ids: 10 becomes {0000000A-0000-4000-8000-00000000000A}. That is 38 characters plus the
// terminator, which fits the 40-byte buffer.
std::string guid(int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-0000-4000-8000-%012X}", n, n);
  return buffer;
}

pml::ModernCommentAuthor author(int n) {
  pml::ModernCommentAuthor a;
  a.id = guid(n);
  a.name = "Author " + std::to_string(n);
  a.initials = "A";
  a.user_id = "user" + std::to_string(n);
  a.provider_id = "None";
  return a;
}

// The id numbers are shared with reply(), and the edits refuse an id that either kind already
// uses, so a test must not repeat a number unless it wants that refusal. The anchor is a
// placeholder that add_anchored_comment replaces. The edited flag goes with a body that was set in
// the model and has no source XML behind it.
pml::ModernComment comment(int n, int author_n) {
  pml::ModernComment c;
  c.id = guid(n);
  c.author_id = guid(author_n);
  c.created = "2024-01-02T03:04:05.000Z";
  c.anchor_xml = "<p188:unknownAnchor/>";
  c.text_body = comment_text_body("note " + std::to_string(n));
  c.text_body_edited = true;
  return c;
}

pml::ModernCommentReply reply(int n, int author_n) {
  pml::ModernCommentReply r;
  r.id = guid(n);
  r.author_id = guid(author_n);
  r.created = "2024-01-02T03:04:06Z";
  r.text_body = comment_text_body("reply");
  r.text_body_edited = true;
  return r;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns one. After a failure the dereference still runs.
Presentation open_deck(opc::OpcPackage package) {
  auto opened = inventory_opened_package(std::move(package));
  EXPECT_TRUE(opened) << opened.error().message();
  return std::move(*opened);
}

// Folds success and failure into one string, so a single comparison checks the outcome and prints
// the error text when it differs.
std::string message(const Result<void>& result) {
  return result ? std::string("ok") : result.error().message();
}

// The saved deck opens again with the same comments.
Presentation reopened(const Presentation& p) {
  auto bytes = presentation_to_bytes(p);
  EXPECT_TRUE(bytes) << bytes.error().message();
  auto again = open_presentation_bytes(*bytes);
  EXPECT_TRUE(again) << again.error().message();
  return std::move(*again);
}

TEST(ModernCommentEdits, AuthorsCommentsAndReplies) {
  Presentation p = open_deck(deck_package(3));
  // The author must exist before the comment. The same comment with id 10 is accepted further
  // down, which shows that this refusal left nothing behind.
  EXPECT_EQ(message(add_modern_comment(p, 0, comment(10, 1))),
            "mutate comments failed: unknown comment author id " + guid(1));
  ASSERT_EQ(message(add_modern_comment_author(p, author(1))), "ok");
  // As the first commit wrote it; later comment edits leave it alone.
  const std::string untouched_slide(*opc::part_bytes(p.package, "/ppt/slides/slide3.xml"));
  ASSERT_EQ(message(add_modern_comment_author(p, author(2))), "ok");
  EXPECT_EQ(message(add_modern_comment_author(p, author(1))),
            "add comment author failed: duplicate author id " + guid(1));
  EXPECT_TRUE(p.comment_authors_part_name);

  ASSERT_EQ(message(add_modern_comment(p, 0, comment(10, 1))), "ok");
  ASSERT_EQ(message(add_modern_comment(p, 0, comment(11, 2))), "ok");
  ASSERT_EQ(message(add_modern_comment(p, 1, comment(12, 1))), "ok");
  ASSERT_EQ(message(reply_to_modern_comment(p, 0, guid(10), reply(13, 2))), "ok");

  // Holds the result of a call already made. The calls run in row order while the array below is
  // initialised, all on the same deck, so a call that wrongly succeeded would change what the
  // later rows see.
  struct Refusal {
    const char* name;
    Result<void> result;
    std::string message;
  };
  // Ids must be unique across the whole deck and across comments and replies together: 12 belongs
  // to a comment on another slide and 13 to a reply. The parent of a reply, though, is looked up
  // only on the given slide, so comment 10 is unknown from slides 1 and 2.
  const Refusal refusals[] = {
      {"slide index", add_modern_comment(p, 3, comment(20, 1)),
       "slide index 3 is out of range for 3 slides"},
      {"duplicate comment id", add_modern_comment(p, 1, comment(10, 1)),
       "mutate comments failed: duplicate modern comment id " + guid(10)},
      {"reply id equal to a comment on another slide", reply_to_modern_comment(p, 0, guid(10), reply(12, 1)),
       "mutate comments failed: duplicate modern comment id " + guid(12)},
      {"reply id equal to a reply", reply_to_modern_comment(p, 0, guid(11), reply(13, 1)),
       "mutate comments failed: duplicate modern comment id " + guid(13)},
      {"comment on another slide", reply_to_modern_comment(p, 1, guid(10), reply(21, 1)),
       "reply to comment failed: unknown comment id " + guid(10)},
      {"slide without comments", reply_to_modern_comment(p, 2, guid(10), reply(22, 1)),
       "reply to comment failed: unknown comment id " + guid(10)},
  };
  for (const auto& r : refusals) EXPECT_EQ(message(r.result), r.message) << r.name;

  // The remaining checks read the reopened deck, so they cover what was saved and not just the
  // model in memory.
  const Presentation again = reopened(p);
  ASSERT_EQ(again.comment_authors->authors.size(), 2u);
  EXPECT_EQ(again.comment_authors_part_name.value_or(""), "/ppt/authors.xml");
  struct Slide {
    std::string part;
    std::vector<std::string> ids;
  };
  // The second comment on a slide joins the part the first one created, while the first comment on
  // another slide gets the next part. Ids are listed in the order they were added.
  const Slide slides[] = {{"/ppt/comments/comment1.xml", {guid(10), guid(11)}},
                          {"/ppt/comments/comment2.xml", {guid(12)}}};
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(again.slides[i].comments);
    EXPECT_EQ(again.slides[i].comments->part_name, slides[i].part);
    std::vector<std::string> ids;
    for (const auto& c : again.slides[i].comments->list.get().comments) ids.push_back(c.id);
    EXPECT_EQ(ids, slides[i].ids);
    // The slide names its comment relationship in its own extension list.
    auto rel = pml::slide_comment_relationship_id(
        *opc::part_bytes(again.package, again.slides[i].part_name));
    // Both layers matter: the slide XML was read without error, and it does name a relationship.
    ASSERT_TRUE(rel && *rel);
  }
  const pml::ModernComment& first = again.slides[0].comments->list.get().comments[0];
  ASSERT_EQ(first.replies.size(), 1u);
  EXPECT_EQ(first.replies[0].id, guid(13));
  // The texts were written from their models and read back as read.
  EXPECT_EQ(comment_plain_text(first.text_body), "note 10");
  EXPECT_EQ(comment_plain_text(first.replies[0].text_body), "reply");
  // Reading clears the edited flag and keeps the source XML, unlike the bodies built by comment()
  // and reply(), which start with the flag set.
  EXPECT_FALSE(first.text_body_edited || first.replies[0].text_body_edited);
  EXPECT_TRUE(first.text_body_xml && first.replies[0].text_body_xml);
  EXPECT_FALSE(again.slides[2].comments);
  EXPECT_EQ(*opc::part_bytes(again.package, "/ppt/slides/slide3.xml"), untouched_slide);
}

TEST(ModernCommentEdits, CommentPartNamesAndCollisions) {
  // Slides 1 and 2 already hold comment parts 1 and 4: the next is 5.
  Presentation p = open_deck(deck_package(3));
  ASSERT_EQ(message(add_modern_comment_author(p, author(1))), "ok");
  ASSERT_EQ(message(add_modern_comment(p, 0, comment(10, 1))), "ok");
  {
    // Works on a copy, so p stays as it was until the commit at the end of the block takes the
    // finished state over.
    Presentation staged = p;
    // Creates the part as comment2.xml, the next free name. The test then renames it to
    // comment4.xml to leave a gap in the numbers.
    ASSERT_EQ(message(create_slide_comment_part(staged, 1)), "ok");
    // The model's part name and the relationship target describe the same part, so both have to
    // change before the commit.
    staged.slides.mut()[1].comments->part_name = "/ppt/comments/comment4.xml";
    // Re-point the relationship the staged slide got at the new name.
    opc::part_relationships_mut(staged.package, "/ppt/slides/slide2.xml")->relationships.edit_each([](opc::Relationship& rel) {
      if (rel.target == "../comments/comment2.xml") rel.target = "../comments/comment4.xml";
    });
    staged.slides.mut()[1].comments->list.edit().comments.push_back(comment(11, 1));
    ASSERT_EQ(message(commit_staged_edit(p, std::move(staged))), "ok");
  }
  {
    // Numbers of every kind count, case ignored: a classic COMMENT7.xml too.
    Presentation with_classic = p;
    opc::set_part_bytes(with_classic.package, "/ppt/comments/COMMENT7.xml",
                        std::string("<p:cmLst/>"));
    ASSERT_EQ(message(add_modern_comment(with_classic, 2, comment(12, 1))), "ok");
    EXPECT_EQ(with_classic.slides[2].comments->part_name, "/ppt/comments/comment8.xml");
  }
  // In p the numbers in use are 1 and 4. The next is one above the highest, 5, and the free
  // numbers 2 and 3 are not filled.
  ASSERT_EQ(message(add_modern_comment(p, 2, comment(12, 1))), "ok");
  EXPECT_EQ(p.slides[2].comments->part_name, "/ppt/comments/comment5.xml");

  // A foreign comment1.xml (classic comments) keeps its part; the first
  // modern list takes the next name.
  opc::OpcPackage classic = deck_package(1);
  // The part name starts with a capital C, so an exact-case check would take comment1.xml as free.
  // The expected comment2.xml shows that the two names count as the same.
  opc::set_part_bytes(classic, "/ppt/comments/Comment1.xml", std::string("<p:cmLst/>"));
  Presentation q = open_deck(std::move(classic));
  ASSERT_EQ(message(add_modern_comment_author(q, author(1))), "ok");
  ASSERT_EQ(message(add_modern_comment(q, 0, comment(10, 1))), "ok");
  EXPECT_EQ(q.slides[0].comments->part_name, "/ppt/comments/comment2.xml");
  EXPECT_EQ(opc::part_bytes(q.package, "/ppt/comments/Comment1.xml").value_or(""), "<p:cmLst/>");

  // A foreign authors.xml stops the first author only.
  opc::OpcPackage taken = deck_package(1);
  opc::set_part_bytes(taken, "/ppt/authors.xml", std::string("<x/>"));
  Presentation r = open_deck(std::move(taken));
  // The authors part has one fixed name, so there is no next number to move to as with comment
  // parts, and the call is refused.
  EXPECT_EQ(message(add_modern_comment_author(r, author(1))),
            "cannot create collaboration data at occupied package part /ppt/authors.xml");
  EXPECT_TRUE(r.comment_authors->authors.empty());
}

TEST(ModernCommentEdits, CorpusDeckWithClassicCommentPart) {
  const auto path = std::filesystem::path(QUARN_CORPUS_DIR) / "45545_Comment.pptx";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto package = opc::read_package_from_path(path);
  ASSERT_TRUE(package);
  Presentation p = open_deck(std::move(*package));
  ASSERT_EQ(message(add_modern_comment_author(p, author(1))), "ok");
  ASSERT_EQ(message(add_modern_comment(p, 0, comment(10, 1))), "ok");
  // The number is 3 and not 1 because comment parts the deck already has count towards it.
  EXPECT_EQ(p.slides[0].comments->part_name, "/ppt/comments/comment3.xml");
}

TEST(ModernCommentEdits, SlideExtensionInsertion) {
  const std::string ext = "<p:ext uri=\"{6950BFC3-D8DA-4A85-94F7-54DA5524770B}\"><p188:commentRel "
                          "xmlns:p188=\"http://schemas.microsoft.com/office/powerpoint/2018/8/main\" "
                          "r:id=\"rId9\"/></p:ext>";
  // Leaves the root element open, so each row can add its own content and closing tag, and the
  // bare head serves as truncated input.
  const std::string head = "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                           "<p:cSld/>";
  struct Case {
    // The slide XML passed in, with the value expected back in the next field: either the new XML
    // or the error text.
    std::string before;
    std::string after;
  };
  // The first three rows cover a missing list, a self-closing list that has to be opened up, and a
  // list with another entry, where the new one goes last and the odd spacing in the tags is kept.
  // An entry that already names rId9 is left as it is, so repeating the call adds nothing, while
  // one that names rId2 is refused and not overwritten.
  const Case cases[] = {
      {head + "</p:sld>", head + "<p:extLst>" + ext + "</p:extLst></p:sld>"},
      {head + "<p:extLst/></p:sld>", head + "<p:extLst>" + ext + "</p:extLst></p:sld>"},
      {head + "<p:extLst ><p:ext uri=\"x\"/></p:extLst ></p:sld>",
       head + "<p:extLst ><p:ext uri=\"x\"/>" + ext + "</p:extLst ></p:sld>"},
      {head + "<p:extLst>" + ext + "</p:extLst></p:sld>", head + "<p:extLst>" + ext + "</p:extLst></p:sld>"},
      {head + "<p:extLst>" + std::string(ext).replace(ext.find("rId9"), 4, "rId2") +
           "</p:extLst></p:sld>",
       "invalid value: slide modern-comment extension references rId2, not rId9"},
      {head, "invalid value: slide XML ended before its root closed"},
      {"<p:sldLayout xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>",
       "missing required element: closing p:sld"},
  };
  for (const auto& c : cases) {
    auto out = pml::insert_slide_comment_extension(c.before, "rId9");
    EXPECT_EQ(out ? *out : xml::to_string(out.error()), c.after) << c.before;
  }
}

// A slide whose tree holds text boxes and a group, anchored in several ways.
std::string anchored_slide() {
  // Builds one text shape whose body holds the given paragraphs, with the id repeated in its name.
  auto sp = [](int id, std::string_view paragraphs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"S" +
           std::to_string(id) + "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody>"
           "<a:bodyPr/>" + std::string(paragraphs) + "</p:txBody></p:sp>";
  };
  auto para = [](std::string_view text) {
    return "<a:p><a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p>";
  };
  // The repeats are deliberate: shapes 6 and 7 have the same text, and id 2 is used both at the
  // top level and inside group 4. The emoji literal is split before "b" because b is a hex digit
  // and would otherwise be read as part of the last escape.
  std::string tree =
      "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>" +
      sp(2, para("abc")) + sp(3, para("ab") + para("xy")) + sp(6, para("same")) +
      sp(7, para("same")) + sp(8, para("a\xF0\x9F\x98\x80" "b")) +
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr/>" + sp(5, para("in group")) + sp(2, para("dup")) + "</p:grpSp>" +
      sp(9, para("nine")) + "</p:spTree></p:cSld>";
  return tree;
}

TEST(CommentAnchors, MonikersAndTextRanges) {
  opc::OpcPackage package = deck_package(1);
  std::string slide(*opc::part_bytes(package, "/ppt/slides/slide1.xml"));
  const auto begin = slide.find("<p:cSld>");
  // 9 is the length of the closing tag, so the replacement covers the whole element. The rest of
  // the slide stays, including the root with its namespace declarations.
  const auto end = slide.find("</p:cSld>") + 9;
  std::string tree = anchored_slide();
  slide.replace(begin, end - begin, tree);
  // The new bytes must be in the package before it is opened, as the model is built from them.
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", slide);
  Presentation p = open_deck(std::move(package));
  ASSERT_EQ(message(add_modern_comment_author(p, author(1))), "ok");

  // Starts in the middle of an opening tag: the caller supplies the element name, and the text
  // closes the tag after the namespaces. This lets drawing and text anchors share it.
  const std::string head =
      "xmlns:ac=\"http://schemas.microsoft.com/office/drawing/2013/main/command\" "
      "xmlns:pc=\"http://schemas.microsoft.com/office/powerpoint/2013/main/command\">"
      "<pc:docMk/><pc:sldMk sldId=\"256\"/>";
  auto text_anchor = [&](int cp, int len, int context, std::string_view hash) {
    return "<ac:txMkLst " + head + "<ac:txMk cp=\"" + std::to_string(cp) + "\" len=\"" +
           std::to_string(len) + "\"><ac:context len=\"" + std::to_string(context) + "\" hash=\"" +
           std::string(hash) + "\"/></ac:txMk></ac:txMkLst>";
  };
  // "ab\rxy" hashed by hand: ((((97*33+98)*33+13)*33+120)*33+121).
  const uint32_t two_paragraphs = ((((97u * 33 + 98) * 33 + 13) * 33 + 120) * 33 + 121);
  // The emoji U+1F600 is the surrogates D83D DE00.
  const uint32_t emoji = (((97u * 33 + 0xD83D) * 33 + 0xDE00) * 33 + 98);
  struct Case {
    const char* name;
    uint32_t shape;
    std::optional<CommentTextRange> range;
    std::string result;  // the anchor, or the refusal
  };
  // A range may end exactly at the end of the text: in the 5-unit text, start 5 with length 0
  // passes, while 6 + 0 and 4 + 2 both reach 6 and are refused. A text anchor is refused on shape
  // 6 because its text also occurs in shape 7, yet a drawing anchor on 7 works because it goes by
  // shape id. A shape in a group is written with its group's id in front.
  const Case cases[] = {
      {"shape in a group", 5, std::nullopt,
       "<ac:deMkLst " + head + "<ac:grpSpMk id=\"4\"/><ac:spMk id=\"5\"/></ac:deMkLst>"},
      {"the group itself", 4, std::nullopt, "<ac:deMkLst " + head + "<ac:grpSpMk id=\"4\"/></ac:deMkLst>"},
      {"abc", 9, CommentTextRange{0, 4}, text_anchor(0, 4, 4, std::to_string(anchor_context_hash(u"nine")))},
      {"two paragraphs, range at the end", 3, CommentTextRange{5, 0},
       text_anchor(5, 0, 5, std::to_string(two_paragraphs))},
      {"emoji counts two units", 8, CommentTextRange{1, 2}, text_anchor(1, 2, 4, std::to_string(emoji))},
      {"beyond the text", 3, CommentTextRange{6, 0}, "comment anchor failed: text range exceeds shape text"},
      {"length beyond the text", 3, CommentTextRange{4, 2}, "comment anchor failed: text range exceeds shape text"},
      {"ambiguous text", 6, CommentTextRange{0, 1},
       "comment anchor failed: text context is ambiguous on the slide"},
      {"drawing anchor on the twin", 7, std::nullopt,
       "<ac:deMkLst " + head + "<ac:spMk id=\"7\"/></ac:deMkLst>"},
      {"id used twice", 2, std::nullopt, "comment anchor failed: shape id 2 is missing or ambiguous"},
      {"absent id", 99, std::nullopt, "comment anchor failed: shape id 99 is missing or ambiguous"},
      {"text range on a group", 4, CommentTextRange{0, 0},
       "comment anchor failed: text range requires an ordinary text shape"},
  };
  // Goes up for refused rows as well, so no row can fail because its comment id is already taken.
  int next = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = next++;
    auto done = add_anchored_comment(p, 0, comment(id, 1), c.shape, c.range);
    // One field serves both outcomes. A row refused by mistake compares its error with the anchor,
    // and a row accepted by mistake compares its anchor with the error, so either one fails.
    if (!done) {
      EXPECT_EQ(done.error().message(), c.result);
      continue;
    }
    const auto& comments = p.slides[0].comments->list.get().comments;
    ASSERT_FALSE(comments.empty());
    // New comments go to the end of the list, so the last entry must be the one just added.
    EXPECT_EQ(comments.back().id, guid(id));
    EXPECT_EQ(comments.back().anchor_xml, c.result);
  }
  // Worked through: 97 * 33 + 98 = 3299, and 3299 * 33 + 99 = 108966. This ties the hash to a
  // fixed number, where the row for shape 9 only compares the function with itself.
  EXPECT_EQ(anchor_context_hash(anchor_utf16("abc")), 108966u);
  // The anchors survive a save and reopen.
  const Presentation again = reopened(p);
  ASSERT_TRUE(again.slides[0].comments);
  EXPECT_EQ(again.slides[0].comments->list.get().comments.size(),
            p.slides[0].comments->list.get().comments.size());
}

}  // namespace
}  // namespace quarn::core
