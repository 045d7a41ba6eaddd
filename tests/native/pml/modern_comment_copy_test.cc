// Copied modern comments retargeted to their new presentation, and the edit
// applier they share with classic comments.

#include <gtest/gtest.h>

#include "pml/modern_comment_copy.hh"
#include "pml/namespaces.hh"
#include "pml/text_edits.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Checks two layers of text rewriting: applying a set of byte-range edits to a string, and moving
// copied comments to new ids, authors, slide and shapes. The comment tests build a small
// ModernCommentList, run the retargeting with the fixed maps below, and compare the fields, raw
// attributes and anchor XML that were changed in place. A value without a map entry is kept,
// except for an assignee, which makes the call fail.
const std::string kPc = "xmlns:pc=\"" + std::string(kPowerPoint2013CommandNs) + "\"";
const std::string kAc = "xmlns:ac=\"" + std::string(kDrawing2013CommandNs) + "\"";

TEST(TextEdits, SortedDisjointAndAtomic) {
  struct Case {
    std::vector<TextEdit> edits;
    std::string result;
  };
  // Ranges are half-open byte offsets into a six-character text, and an empty range such as 3 to 3
  // inserts. A range past the end (5 to 7) and a reversed one (3 to 2) are reported with the same
  // error as a real overlap.
  const Case cases[] = {
      {{}, "abcdef"},
      {{{4, 5, "E"}, {0, 1, "A"}}, "AbcdEf"},                  // out of order
      {{{1, 2, "B"}, {2, 3, "C"}}, "aBCdef"},                  // touching
      {{{3, 3, "x"}, {3, 3, "y"}, {6, 6, "!"}}, "abcxydef!"},  // insertions keep order
      {{{1, 3, "X"}, {2, 4, "Y"}}, "invalid value: overlapping classic XML edit"},
      {{{5, 7, "X"}}, "invalid value: overlapping classic XML edit"},
      {{{3, 2, "X"}}, "invalid value: overlapping classic XML edit"},
  };
  for (const auto& c : cases) {
    auto out = apply_sorted_edits("abcdef", c.edits);
    EXPECT_EQ(out ? *out : printed(out), c.result);
  }
}

// The reply {R1} is in kComments but the source id {R9} is not, so one call shows both a replaced
// and an untouched id.
ModernComment comment_with(std::string raw_attributes, std::string anchor) {
  ModernComment comment;
  comment.id = "{C1}";
  comment.author_id = "{A1}";
  comment.raw_attributes = std::move(raw_attributes);
  comment.anchor_xml = std::move(anchor);
  ModernCommentReply reply;
  reply.id = "{R1}";
  reply.author_id = "{A2}";
  comment.replies.push_back(reply);
  comment.source_reply_ids = {"{R1}", "{R9}"};
  return comment;
}

const TextMap kComments = {{"{C1}", "{N1}"}, {"{R1}", "{N2}"}};
// {S} maps to itself, which lets the cases below tell a changed list of assignees from one whose
// authors merely stay the same.
const TextMap kAuthors = {{"{A1}", "{B1}"}, {"{A2}", "{B2}"}, {"{S}", "{S}"}};
// Only shape ids 4 and 5 have a new number; any other id in an anchor must be left as written.
const std::map<std::uint32_t, std::uint32_t> kShapes = {{4, 40}, {5, 50}};

TEST(ModernCommentCopy, IdsAuthorsAndAssignees) {
  struct Case {
    std::string raw;
    std::string result;  // new raw attributes or the error
  };
  // Assignees are split on white space, mapped and joined with single spaces. Extra spaces and a
  // line break between two {S} entries therefore collapse. With &#32; the joined list equals the
  // decoded value, and the attribute keeps its original spelling. A prefixed assignedTo is a
  // different attribute, so its unmapped {Z} causes no error.
  const Case cases[] = {
      {R"( x="1")", R"( x="1")"},
      {R"( assignedTo="{A1} {A2}" x="1")", R"( assignedTo="{B1} {B2}" x="1")"},
      {" assignedTo=\"{S}  \n{S}\"", R"( assignedTo="{S} {S}")"},
      {R"( assignedTo="{S}&#32;{S}")", R"( assignedTo="{S}&#32;{S}")"},
      {R"( assignedTo="")", R"( assignedTo="")"},
      {R"( assignedTo="  ")", R"( assignedTo="")"},
      {R"( p:assignedTo="{Z}")", R"( p:assignedTo="{Z}")"},
      {R"( assignedTo="{Z}")", "invalid value: assigned comment author {Z} was not mapped"},
      {R"( a="1" a="2")", "XML attribute error"},
      {R"(><x)", "invalid value: invalid comment attributes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    ModernCommentList list;
    list.source_comment_ids = {"{C1}", "{C7}"};
    list.comments.push_back(comment_with(c.raw, "<p188:unknownAnchor/>"));
    auto ok = retarget_copied_modern_comments(list, kComments, kAuthors, 300, kShapes);
    if (!ok) {
      // The result column holds just the start of the message for XML faults. A row that should
      // succeed but fails is caught here too, as its error text does not start with the expected
      // attributes.
      EXPECT_TRUE(printed(ok).starts_with(c.result)) << printed(ok);
      continue;
    }
    const ModernComment& comment = list.comments[0];
    EXPECT_EQ(comment.raw_attributes, c.result);
    EXPECT_EQ(list.source_comment_ids, (std::vector<std::string>{"{N1}", "{C7}"}));
    EXPECT_EQ(comment.id, "{N1}");
    EXPECT_EQ(comment.author_id, "{B1}");
    EXPECT_EQ(comment.source_reply_ids, (std::vector<std::string>{"{N2}", "{R9}"}));
    EXPECT_EQ(comment.replies[0].id, "{N2}");
    EXPECT_EQ(comment.replies[0].author_id, "{B2}");
    EXPECT_EQ(comment.anchor_xml, "<p188:unknownAnchor/>");
  }

  // An author the map lacks stays; only assignees must map.
  ModernCommentList list;
  list.comments.push_back(comment_with("", ""));
  list.comments[0].author_id = "{Q}";
  ASSERT_TRUE(retarget_copied_modern_comments(list, {}, {}, 1, {}));
  EXPECT_EQ(list.comments[0].author_id, "{Q}");
}

TEST(ModernCommentCopy, Anchors) {
  // The slide id is replaced whatever it held, so even text that is not a number becomes 300.
  auto slide = [](std::string_view id) {
    return "<pc:sldMk " + kPc + " cId=\"0\" sldId=\"" + std::string(id) + "\"/>";
  };
  auto shape = [](std::string_view kind, std::string_view id, std::string_view decl = kAc) {
    return "<ac:" + std::string(kind) + " " + std::string(decl) + " id=\"" + std::string(id) +
           "\" creationId=\"{X}\"/>";
  };
  struct Case {
    std::string anchor;
    std::string result;
  };
  // Shape ids are parsed before the lookup: "+05" reads as 5 and is written as plain 50. A minus
  // sign, a leading space or a value beyond 32 bits does not read, and the text stays. 4294967300
  // would become 4 if it wrapped, so it guards against a false match. Elements are recognised by
  // namespace, so the same ac prefix bound to another URI is ignored.
  const Case cases[] = {
      {"<pc:docMk " + kPc + "/>" + slide("256"), "<pc:docMk " + kPc + "/>" + slide("300")},
      {slide("not a number"), slide("300")},
      {shape("spMk", "4"), shape("spMk", "40")},
      {shape("picMk", "+05"), shape("picMk", "50")},
      {shape("graphicFrameMk", "-4"), shape("graphicFrameMk", "-4")},
      {shape("cxnSpMk", " 4"), shape("cxnSpMk", " 4")},
      {shape("grpSpMk", "4294967300"), shape("grpSpMk", "4294967300")},
      {shape("spMk", "6"), shape("spMk", "6")},
      {shape("spMk", "4", "xmlns:ac=\"urn:other\""), shape("spMk", "4", "xmlns:ac=\"urn:other\"")},
      // Nested monikers rewritten in one pass, text monikers left alone.
      {"<pc:sldMkLst " + kPc + " " + kAc + "><pc:sldMk sldId=\"1\"/><ac:spMk id=\"5\">"
       "<ac:txMk cp=\"3\" len=\"4\"/></ac:spMk></pc:sldMkLst>",
       "<pc:sldMkLst " + kPc + " " + kAc + "><pc:sldMk sldId=\"300\"/><ac:spMk id=\"50\">"
       "<ac:txMk cp=\"3\" len=\"4\"/></ac:spMk></pc:sldMkLst>"},
      {"<ac:spMk id=\"4\"/>", "<ac:spMk id=\"4\"/>"},  // prefix bound nowhere inside
      {"<a></a></a><ac:spMk " + kAc + " id=\"4\"/>", "XML error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchor);
    ModernCommentList list;
    list.comments.push_back(comment_with("", c.anchor));
    auto ok = retarget_copied_modern_comments(list, kComments, kAuthors, 300, kShapes);
    if (!ok) {
      EXPECT_TRUE(printed(ok).starts_with(c.result)) << printed(ok);
      continue;
    }
    EXPECT_EQ(list.comments[0].anchor_xml, c.result);
  }
}

}  // namespace
}  // namespace quarn::pml
