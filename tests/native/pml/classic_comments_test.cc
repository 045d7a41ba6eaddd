// Classic comment lists worked on as bytes: scanning, parent closure,
// merging authors and renumbering, with every other byte kept.

#include <gtest/gtest.h>

#include "pml/classic_comments.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::kP;
using testing::printed;

// The list root declares the prefixes for its comments. That makes a comment cut out of a list
// incomplete on its own, which is what the copying tests below depend on.
const std::string kClassicCommentsDecl = "xmlns:p=\"" + std::string(kP) + "\"";
const std::string kThreadDecl = "xmlns:p15=\"" + std::string(kCommentThreadingNs) + "\"";

// The tail is kept apart from the body so that a test can put an extension list after the
// comments, where new comments must not land.
std::string classic_comments_list_of(std::string_view body, std::string_view tail = {}) {
  return "<p:cmLst " + kClassicCommentsDecl + " " + kThreadDecl + ">" + std::string(body) + std::string(tail) +
         "</p:cmLst>";
}

// Writes one comment, identified by the pair (authorId, idx). The optional parent is the pair of
// the comment it replies to, nested in the extension path that the parent reader follows. The p15
// prefix is left undeclared here and has to come from the enclosing list.
std::string cm(std::uint32_t author, std::uint32_t idx, std::string_view text = "t",
               std::optional<std::pair<std::uint32_t, std::uint32_t>> parent = {}) {
  std::string out = "<p:cm authorId=\"" + std::to_string(author) + "\" idx=\"" +
                    std::to_string(idx) + "\"><p:text>" + std::string(text) + "</p:text>";
  if (parent) {
    out += "<p:extLst><p:ext uri=\"{C676402C-5697-4E1C-873F-D02D1690AC5C}\"><p15:threadingInfo>"
           "<p15:parentCm authorId=\"" + std::to_string(parent->first) + "\" idx=\"" +
           std::to_string(parent->second) + "\"/></p15:threadingInfo></p:ext></p:extLst>";
  }
  return out + "</p:cm>";
}

// The last argument becomes lastIdx, the highest index the author is said to have used. Merging
// continues numbering from it.
std::string author(std::uint32_t id, std::string_view name, std::uint32_t last) {
  return "<p:cmAuthor id=\"" + std::to_string(id) + "\" name=\"" + std::string(name) +
         "\" initials=\"X\" lastIdx=\"" + std::to_string(last) + "\" clrIdx=\"0\"/>";
}

std::string authors_of(std::string_view body) {
  return "<p:cmAuthorLst " + kClassicCommentsDecl + ">" + std::string(body) + "</p:cmAuthorLst>";
}

// The identities (authorId, idx) of a list's comments and their parents.
std::string identities(std::string_view list) {
  std::string out;
  auto scan = scan_classic_list(list, "cmLst", "cm", kP, ClassicScanMode::Children);
  if (!scan) return printed(scan);
  for (const auto& e : scan->elements) {
    out += "[" + e.attributes.at("authorId").value + "," + e.attributes.at("idx").value + "]";
  }
  // Parents are read in a second pass over the same bytes and printed after all the comments.
  // "[0,1][0,2]^0,1" therefore means two comments and one parent link, without saying which
  // comment holds the link.
  auto links = read_classic_parent_links(list);
  if (!links) return printed(links);
  for (const auto& e : links->elements) {
    out += "^" + e.attributes.at("authorId").value + "," + e.attributes.at("idx").value;
  }
  return out;
}

TEST(ClassicScan, InsertionPointsAndErrors) {
  struct Case {
    std::string text;
    std::string result;  // collected count and insertion point, or the error
  };
  const std::string two = cm(0, 1) + cm(0, 2);
  // The insertion point is the byte offset where a new comment would go. In an empty list that is
  // just past the ">" of the start tag. With an extension list it is where that list begins: the
  // end tag "</p:cmLst>" is 10 bytes, so the size of the same list without the extension, less 10,
  // gives the offset.
  const Case cases[] = {
      {classic_comments_list_of(""), "0@" + std::to_string(classic_comments_list_of("").find("><") + 1)},
      {classic_comments_list_of(two, "<p:extLst/>"), "2@" + std::to_string(classic_comments_list_of(two).size() - 10)},
      {"<p:cmLst " + kClassicCommentsDecl + "/>", "invalid value: invalid classic comment list root"},
      {"<p:cmAuthorLst " + kClassicCommentsDecl + "></p:cmAuthorLst>",
       "invalid value: invalid classic comment list root"},
      {"<cmLst></cmLst>", "invalid value: invalid classic comment list root"},
      {classic_comments_list_of("") + classic_comments_list_of(""), "invalid value: invalid classic comment list root"},
      {"<p:cmLst " + kClassicCommentsDecl + ">" + cm(0, 1), "invalid value: incomplete classic comment list"},
      {"", "invalid value: incomplete classic comment list"},
      // Scope derivation reads every attribute first and refuses the repeat.
      {classic_comments_list_of("<p:cm authorId=\"1\" idx=\"1\" x=\"a\" x=\"b\"/>"),
       "XML attribute error: position 33: duplicated attribute"},
      // A nested comment is no child of the list.
      {classic_comments_list_of("<p:x>" + cm(0, 1) + "</p:x>"), "0@" + std::to_string(classic_comments_list_of("").find("><") + 1)},
  };
  for (const auto& c : cases) {
    auto scan = scan_classic_list(c.text, "cmLst", "cm", kP, ClassicScanMode::Children);
    const std::string shown =
        scan ? std::to_string(scan->elements.size()) + "@" + std::to_string(scan->insertion_point)
             : printed(scan);
    // Only the start of this message is compared. Its 33 is the offset of the second x, counted
    // from the "<" of the comment tag: 6 bytes up to authorId, 13 more to idx, 8 more to the first
    // x and 6 more to the second.
    if (c.result.starts_with("XML")) {
      EXPECT_TRUE(shown.starts_with(c.result)) << c.text << ": " << shown;
    } else {
      EXPECT_EQ(shown, c.result) << c.text;
    }
  }
}

TEST(ClassicScan, NumbersAndParents) {
  struct Case {
    std::string value;
    std::string result;
  };
  // A leading plus and leading zeros are accepted, so 0004294967295 reads as the 32-bit maximum.
  // One more than that overflows, and it shares one message with a sign, a trailing space and an
  // empty value.
  const Case cases[] = {
      {"7", "7"},           {"+7", "7"},
      {"0004294967295", "4294967295"},
      {"-1", "invalid value: classic idx is not an unsigned integer"},
      {"7 ", "invalid value: classic idx is not an unsigned integer"},
      {"", "invalid value: classic idx is not an unsigned integer"},
      {"4294967296", "invalid value: classic idx is not an unsigned integer"},
  };
  for (const auto& c : cases) {
    const std::string list = classic_comments_list_of("<p:cm authorId=\"1\" idx=\"" + c.value + "\"/>");
    auto scan = scan_classic_list(list, "cmLst", "cm", kP, ClassicScanMode::Children);
    // The scan passes even for the bad numbers, because it collects attributes without
    // interpreting them. The number is checked when read_classic_u32 is asked for it.
    ASSERT_TRUE(scan) << printed(scan);
    auto value = read_classic_u32(scan->elements[0], "idx");
    EXPECT_EQ(value ? std::to_string(*value) : printed(value), c.result) << c.value;
    // An absent attribute is reported apart from a malformed one, and the message names the
    // attribute that was asked for.
    EXPECT_EQ(printed(read_classic_u32(scan->elements[0], "lastIdx")),
              "invalid value: classic lastIdx missing");
  }

  // Threading parents: only on the exact path, uri in any case.
  const std::string wrong_uri = "<p:cm authorId=\"0\" idx=\"3\"><p:extLst><p:ext uri=\"{other}\">"
                                "<p15:threadingInfo><p15:parentCm authorId=\"0\" idx=\"1\"/>"
                                "</p15:threadingInfo></p:ext></p:extLst></p:cm>";
  // This parent has the right name and attributes but stands directly in the comment, outside the
  // extension path.
  const std::string direct =
      "<p:cm authorId=\"0\" idx=\"4\"><p15:parentCm authorId=\"0\" idx=\"1\"/></p:cm>";
  // Three of the four comments contain a parentCm element, yet one link is reported: the one from
  // comment 0,2. The other two fail on the uri and on the path.
  EXPECT_EQ(identities(classic_comments_list_of(cm(0, 1) + cm(0, 2, "r", {{0, 1}}) + wrong_uri + direct)),
            "[0,1][0,2][0,3][0,4]^0,1");

  struct ParentCase {
    std::string attributes;
    std::string result;
  };
  // A parent element with neither attribute counts as having no parent, while one with just half
  // of the pair is an error.
  const ParentCase parents[] = {
      {"", "none"},
      {" authorId=\"2\" idx=\"+5\"", "2,5"},
      {" idx=\"5\"", "invalid value: incomplete classic parent identity"},
      {" authorId=\"x\" idx=\"5\"", "invalid value: classic authorId is not an unsigned integer"},
  };
  for (const auto& c : parents) {
    const std::string list = classic_comments_list_of(
        "<p:cm authorId=\"0\" idx=\"2\"><p:extLst><p:ext uri=\"" +
        std::string(kCommentThreadingUri) + "\"><p15:threadingInfo><p15:parentCm" + c.attributes +
        "/></p15:threadingInfo></p:ext></p:extLst></p:cm>");
    // Finding the links succeeds for the malformed rows too. Their attributes are judged in
    // classic_parent_identity, so a caller has to check both results.
    auto links = read_classic_parent_links(list);
    ASSERT_TRUE(links) << printed(links);
    ASSERT_EQ(links->elements.size(), 1u);
    auto id = classic_parent_identity(links->elements[0]);
    // There are three outcomes to tell apart: an error, success with an empty optional for no
    // parent, and success with an identity.
    const std::string shown =
        !id ? printed(id)
            : (*id ? std::to_string((*id)->first) + "," + std::to_string((*id)->second) : "none");
    EXPECT_EQ(shown, c.result) << c.attributes;
  }
}

TEST(ClassicComments, AuthorIdsAndSelfContainedCopies) {
  struct IdCase {
    std::set<std::uint32_t> used;
    std::uint32_t id;
  };
  // The lowest free number is taken, not the highest plus one: {0, 1, 3} gives 2 and {1, 2} gives
  // 0. With no gap, {0, 1, 2, 3} gives 4.
  const IdCase ids[] = {{{}, 0}, {{0, 1, 3}, 2}, {{0, 1, 2, 3}, 4}, {{1, 2}, 0}};
  for (const auto& c : ids) EXPECT_EQ(allocate_classic_author_id(c.used).value(), c.id);

  // The scope of a comment travels with it; declarations it writes itself stay.
  const std::string body =
      "<p:cm xmlns:p15=\"" + std::string(kCommentThreadingNs) + "\" authorId=\"0\" idx=\"1\"/>";
  // The root binds p, a default namespace and a q whose value holds an escaped ampersand. The
  // comment itself declares only p15, so the other three have to be carried over to its copy.
  const std::string list = "<p:cmLst " + kClassicCommentsDecl + " xmlns=\"urn:d\" xmlns:q=\"a&amp;b\">" + body +
                           "</p:cmLst>";
  auto scan = scan_classic_list(list, "cmLst", "cm", kP, ClassicScanMode::Children);
  ASSERT_TRUE(scan) << printed(scan);
  auto copy = self_contained_classic_element(body, scan->elements[0]);
  ASSERT_TRUE(copy) << printed(copy);
  // The missing declarations follow the comment's own attributes, prefixed ones first and the
  // default last. p15 is not added again, as a repeated attribute would make the XML invalid, and
  // the value of q stays escaped.
  EXPECT_EQ(*copy, "<p:cm xmlns:p15=\"" + std::string(kCommentThreadingNs) +
                       "\" authorId=\"0\" idx=\"1\" " + kClassicCommentsDecl +
                       " xmlns:q=\"a&amp;b\" xmlns=\"urn:d\"/>");
  EXPECT_EQ(printed(self_contained_classic_element("text", scan->elements[0])),
            "invalid value: classic element root missing");
}

TEST(ClassicComments, ParentClosure) {
  // Source: slide A holds a root comment and its reply; slide B a reply to
  // the reply. Selecting only B brings the reply and the root into B's copy.
  const std::string a = classic_comments_list_of(cm(0, 1, "root") + cm(1, 1, "reply", {{0, 1}}));
  // This reply names 1,1 as its parent, and 1,1 in turn names 0,1, so resolving it takes two steps
  // through the sources.
  const std::string b = classic_comments_list_of(cm(0, 2, "reply of reply", {{1, 1}}));
  const std::string alone = classic_comments_list_of(cm(0, 3, "alone"));
  const std::vector<ClassicCommentPart> sources = {{"a", a}, {"b", b}, {"c", alone}};

  struct Case {
    const char* name;
    std::vector<ClassicCommentPart> selected;
    std::vector<ClassicCommentPart> sources;
    std::string result;  // "part: identities, ..." or the error
  };
  // The first row passes text that is not XML as a source, which shows that sources are not parsed
  // when no selected comment has a parent. In the chain row, 1,1 is found first and its own parent
  // 0,1 second, and the additions keep that order. In the shared row, d also needs 0,1, but b has
  // already brought it in, so d receives nothing.
  const Case cases[] = {
      {"no parents", {{"c", alone}}, {{"x", "not even XML"}}, ""},
      {"chain from another slide", {{"b", b}}, sources, "b:a[1,1]^0,1 a[0,1] "},
      {"parent already selected", {{"a", a}, {"b", b}}, sources, ""},
      {"shared ancestor goes to the first",
       {{"b", b}, {"d", classic_comments_list_of(cm(2, 1, "x", {{0, 1}}))}},
       sources, "b:a[1,1]^0,1 a[0,1] "},
      {"absent parent", {{"b", b}}, {{"b", b}},
       "invalid value: classic parent comment 1,1 is absent"},
      {"duplicate source identity", {{"b", b}}, {{"a", a}, {"a2", a}},
       "invalid value: duplicate source classic parent identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto closure = collect_classic_parent_closure(c.selected, c.sources);
    std::string shown;
    if (!closure) {
      shown = printed(closure);
    } else {
      for (const auto& [part, additions] : *closure) {
        // The name is printed before its additions, so a part with an empty entry would still
        // show. The empty results above therefore mean that such parts have no entry in the map.
        shown += part + ":";
        for (const auto& addition : additions) {
          // Each copy reads alone inside a bare list: it is self-contained.
          shown += addition.source_part +
                   identities("<p:cmLst " + kClassicCommentsDecl + ">" + addition.bytes + "</p:cmLst>") + " ";
        }
      }
    }
    EXPECT_EQ(shown, c.result);
  }

  // Appending keeps a trailing extension list last.
  const std::string with_ext = classic_comments_list_of(cm(0, 5), "<p:extLst/>");
  auto appended = append_classic_comment_elements(with_ext, cm(0, 6));
  ASSERT_TRUE(appended) << printed(appended);
  EXPECT_EQ(*appended, classic_comments_list_of(cm(0, 5) + cm(0, 6), "<p:extLst/>"));
}

TEST(ClassicComments, MergeRenumbersAndKeepsBytes) {
  const std::string source_authors =
      authors_of(author(0, "Ann", 2) + author(1, "Bob", 1) + author(2, "Cyd", 0));
  const std::string destination_authors =
      authors_of(author(0, "Dee", 1) + author(1, "Eve", 0) + author(3, "Ann", 3));
  // Ann's lastIdx in the destination is 3, but this comment of hers already uses 9. New indices
  // must pass the larger of the two, or they would collide with it.
  const std::string existing = classic_comments_list_of(cm(3, 9));
  // Ann's 0,1 becomes 3,10 and Bob's 1,1 becomes 2,1. The parent link inside Bob's reply is
  // rewritten through the same mapping, from 0,1 to 3,10.
  const std::string s1 = classic_comments_list_of(cm(0, 1) + cm(1, 1, "reply", {{0, 1}}), "<p:extLst/>");
  const std::string s2 = classic_comments_list_of(cm(0, 2, "second"));

  auto merged = merge_classic_comments(source_authors, destination_authors,
                                       {{"s1", s1}, {"s2", s2}}, {existing});
  ASSERT_TRUE(merged) << printed(merged);
  // Ann is the destination's author 3, after its index 9; Bob and Cyd are
  // new, in the lowest free ids 2 and 4. Replies follow their parent.
  EXPECT_EQ(merged->comment_lists.at("s1"),
            classic_comments_list_of(cm(3, 10) + cm(2, 1, "reply", {{3, 10}}), "<p:extLst/>"));
  // Numbering runs on across the selected parts: s1 used Ann's index 10, so her comment in s2 gets
  // 11.
  EXPECT_EQ(merged->comment_lists.at("s2"), classic_comments_list_of(cm(3, 11, "second")));
  // Ann's existing entry changes only in lastIdx, which becomes the last index given out. Bob and
  // Cyd are copied from another list, so each brings its own declaration of p. Cyd is added
  // although none of the selected comments are hers.
  EXPECT_EQ(merged->author_list,
            "<p:cmAuthorLst " + kClassicCommentsDecl + ">" + author(0, "Dee", 1) + author(1, "Eve", 0) +
                author(3, "Ann", 11) +
                "<p:cmAuthor id=\"2\" name=\"Bob\" initials=\"X\" lastIdx=\"1\" clrIdx=\"0\" " +
                kClassicCommentsDecl + "/>" +
                "<p:cmAuthor id=\"4\" name=\"Cyd\" initials=\"X\" lastIdx=\"0\" clrIdx=\"0\" " +
                kClassicCommentsDecl + "/></p:cmAuthorLst>");

  // Without a destination list one is made; equal source authors are each
  // added, as new authors are compared with the destination's only.
  auto fresh = merge_classic_comments(authors_of(author(5, "Ann", 0) + author(6, "Ann", 0)),
                                      std::nullopt, {{"s", classic_comments_list_of(cm(6, 4) + cm(5, 4))}}, {});
  ASSERT_TRUE(fresh) << printed(fresh);
  // Author 5 becomes 0 and author 6 becomes 1, in the order of the source list and not of the
  // comments. Each new author counts from 1, so both comments lose their old index 4.
  EXPECT_EQ(identities(fresh->comment_lists.at("s")), "[1,1][0,1]");
  auto authors = scan_classic_list(fresh->author_list, "cmAuthorLst", "cmAuthor", kP,
                                   ClassicScanMode::Children);
  ASSERT_TRUE(authors) << printed(authors);
  ASSERT_EQ(authors->elements.size(), 2u);
  EXPECT_EQ(authors->elements[0].attributes.at("id").value, "0");
  EXPECT_EQ(authors->elements[1].attributes.at("id").value, "1");
  // The source said 0. The value is raised to the index given to the copied comment.
  EXPECT_EQ(authors->elements[1].attributes.at("lastIdx").value, "1");

  struct Case {
    const char* name;
    std::string source;
    std::optional<std::string> destination;
    std::vector<ClassicCommentPart> selected;
    std::vector<std::string> existing;
    std::string error;
  };
  const std::string one = authors_of(author(0, "Ann", 0));
  // A destination that is a self-closed list is refused, unlike an absent one, which leads to a
  // new list. In the exhausted row Ann's lastIdx is already the 32-bit maximum, so there is no
  // next index. The last row shows that merging does not fetch missing parents: the caller has to
  // add them first, as collect_classic_parent_closure does.
  const Case cases[] = {
      {"empty destination list", one, "<p:cmAuthorLst " + kClassicCommentsDecl + "/>", {}, {},
       "invalid value: invalid classic comment list root"},
      {"duplicate destination id", one, authors_of(author(0, "A", 0) + author(0, "B", 0)), {}, {},
       "invalid value: duplicate classic author id"},
      {"existing comment without author", one, one, {}, {classic_comments_list_of(cm(7, 1))},
       "invalid value: classic comment has no author"},
      {"duplicate source id", authors_of(author(0, "A", 0) + author(0, "B", 0)), std::nullopt, {},
       {}, "invalid value: duplicate source classic author id"},
      {"selected comment without author", one, std::nullopt, {{"s", classic_comments_list_of(cm(1, 1))}}, {},
       "invalid value: source classic comment has no author"},
      {"duplicate selected identity", one, std::nullopt,
       {{"s", classic_comments_list_of(cm(0, 1))}, {"t", classic_comments_list_of(cm(0, 1))}}, {},
       "invalid value: duplicate source classic comment identity"},
      {"indices exhausted", one, authors_of(author(0, "Ann", 4294967295u)),
       {{"s", classic_comments_list_of(cm(0, 1))}}, {}, "invalid value: classic comment indices exhausted"},
      {"parent not copied", one, std::nullopt, {{"s", classic_comments_list_of(cm(0, 2, "r", {{0, 1}}))}}, {},
       "invalid value: classic parent comment 0,1 is outside the selected comment graph"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These are views into the strings of the case, which outlives the call. The same holds for
    // the destination below.
    std::vector<std::string_view> lists(c.existing.begin(), c.existing.end());
    std::optional<std::string_view> destination;
    if (c.destination) destination = *c.destination;
    EXPECT_EQ(printed(merge_classic_comments(c.source, destination, c.selected, lists)),
              c.error);
  }
}

}  // namespace
}  // namespace quarn::pml
