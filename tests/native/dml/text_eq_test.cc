/*
 * Checks when two pieces of parsed DrawingML text count as equal. Fragments of XML are read
 * against the namespace bindings of a slide, and the results go to the comparison functions for
 * bodies, attributes, paragraph and run properties, and list styles. The cases mark the line
 * between differences that are ignored, such as a repeated standard declaration on a paragraph,
 * and those that count, such as a moved comment. Some tests also change a field in memory after
 * reading, to reach states that a read would not give.
 */
#include "dml/text_eq.hh"

#include <gtest/gtest.h>

#include "dml/text_reader.hh"

namespace quarn::dml {
namespace {

const std::string kTextEqA(kDrawingMlMainUri);
const std::string kR(kOfficeRelationshipsUri);
const BindingList kTextEqSlide{{"a", kTextEqA}, {"r", kR}, {"p", std::string(kPresentationMlMainUri)}};
const std::string kTextEqDeclA = " xmlns:a=\"" + kTextEqA + "\"";

// The fragment carries no declarations of its own, so its a and p prefixes resolve through
// kTextEqSlide. A failed read is reported with EXPECT because ASSERT needs a function returning
// void; the empty body returned then lets the remaining cases run.
TextBody text_eq_body(std::string_view inner) {
  auto b = read_text_body("<p:txBody><a:bodyPr/>" + std::string(inner) + "</p:txBody>", "txBody",
                          kTextEqSlide);
  EXPECT_TRUE(b) << inner << (b ? "" : to_string(b.error()));
  return b ? *b : TextBody{};
}

// Attribute order is treated differently by level: swapping the unmodelled lang and altLang on
// a:rPr makes bodies differ, while swapping eaLnBrk and fontAlgn on a:pPr does not. Absent and
// false are distinct too, so a missing b is not equal to b="0".
TEST(TextEquality, Bodies) {
  struct Case {
    std::string what;
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"a declaration of a on a:p", "<a:p><a:r><a:t>x</a:t></a:r></a:p>",
       "<a:p" + kTextEqDeclA + "><a:r><a:t>x</a:t></a:r></a:p>", true},
      {"unmodelled attributes of p, r, br and fld",
       "<a:p><a:r><a:t>x</a:t></a:r><a:br/></a:p>",
       "<a:p k=\"1\"><a:r k=\"2\"><a:t>x</a:t></a:r><a:br k=\"3\"/></a:p>", true},
      {"comment moved", "<!--c--><a:p/>", "<a:p/><!--c-->", false},
      {"paragraph count", "<a:p/>", "<a:p/><a:p/>", false},
      {"run where a field stands", "<a:p><a:r><a:t>1</a:t></a:r></a:p>",
       "<a:p><a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\"><a:t>1</a:t></a:fld></a:p>",
       false},
      {"space flag", "<a:p><a:r><a:t> x</a:t></a:r></a:p>",
       "<a:p><a:r><a:t xml:space=\"preserve\"> x</a:t></a:r></a:p>", true},
      {"run properties order of unmodelled attributes",
       "<a:p><a:r><a:rPr lang=\"en\" altLang=\"de\"/><a:t>x</a:t></a:r></a:p>",
       "<a:p><a:r><a:rPr altLang=\"de\" lang=\"en\"/><a:t>x</a:t></a:r></a:p>", false},
      {"run properties with a declaration of a",
       "<a:p><a:r><a:rPr b=\"1\"/><a:t>x</a:t></a:r></a:p>",
       "<a:p><a:r><a:rPr b=\"1\"" + kTextEqDeclA + "/><a:t>x</a:t></a:r></a:p>", true},
      {"bold absent and false", "<a:p><a:r><a:rPr/><a:t>x</a:t></a:r></a:p>",
       "<a:p><a:r><a:rPr b=\"0\"/><a:t>x</a:t></a:r></a:p>", false},
      {"paragraph properties: unmodelled attributes in another order",
       "<a:p><a:pPr eaLnBrk=\"1\" fontAlgn=\"auto\"/></a:p>",
       "<a:p><a:pPr fontAlgn=\"auto\" eaLnBrk=\"1\"/></a:p>", true},
      {"spacing percent and points",
       "<a:p><a:pPr><a:lnSpc><a:spcPct val=\"100000\"/></a:lnSpc></a:pPr></a:p>",
       "<a:p><a:pPr><a:lnSpc><a:spcPts val=\"100000\"/></a:lnSpc></a:pPr></a:p>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_body_eq(text_eq_body(c.a), text_eq_body(c.b)), c.equal) << c.what;
    // Both sides are parsed separately, so this shows that equality rests on content and not on
    // sharing one parsed object.
    EXPECT_TRUE(text_body_eq(text_eq_body(c.a), text_eq_body(c.a))) << c.what;
  }
  // The space flag set where the text does not need it.
  TextBody flagged = text_eq_body("<a:p><a:r><a:t>x</a:t></a:r></a:p>");
  TextBody plain = flagged;
  // In the table, " x" with and without xml:space="preserve" is equal, but here "x" with the flag
  // differs from "x" without it. Only the flag is changed after the copy, so nothing else can
  // cause the inequality.
  std::get<TextRun>(flagged.paragraphs[0].run_elements[0]).text.preserve_space = true;
  EXPECT_FALSE(text_body_eq(flagged, plain));
}

TEST(TextEquality, AttributeComparisons) {
  const AttributePairs plain{{"x", "1"}};
  const AttributePairs with_fixed{{"xmlns:a", kTextEqA}, {"x", "1"}, {"xmlns:r", kR}};
  // Dropping xmlns:a and xmlns:r, both bound to their standard URIs, leaves x="1" on each side.
  // The next check binds a to urn:o, which is not ignored.
  EXPECT_TRUE(attributes_eq_ignoring_fixed_declarations(plain, with_fixed));
  EXPECT_FALSE(attributes_eq_ignoring_fixed_declarations(plain, {{"xmlns:a", "urn:o"}, {"x", "1"}}));
  EXPECT_TRUE(attributes_eq_ignoring_declarations(plain, {{"xmlns:q", "urn:q"}, {"x", "1"}}));
  // No declarations are involved here: the same two pairs in another order are enough to make this
  // comparison fail.
  EXPECT_FALSE(attributes_eq_ignoring_fixed_declarations({{"a", "1"}, {"b", "2"}},
                                                         {{"b", "2"}, {"a", "1"}}));
  const BindingList mc{{"mc", "urn:mc"}};
  // Each attribute list is followed by the bindings in scope around it. Unlike the comparison
  // above, this one accepts a different order.
  EXPECT_TRUE(attributes_eq_in_scope({{"b", "2"}, {"a", "1"}}, {}, {{"a", "1"}, {"b", "2"}}, {}));
  // A declaration on one side matches the same binding inherited on the other. With the scope
  // empty, as in the next check, mc is known on one side only and the lists differ.
  EXPECT_TRUE(attributes_eq_in_scope({{"xmlns:mc", "urn:mc"}}, {}, {}, mc));
  EXPECT_FALSE(attributes_eq_in_scope({{"xmlns:mc", "urn:mc"}}, {}, {}, {}));
  // The standard r declaration makes no difference even though neither scope binds r.
  EXPECT_TRUE(attributes_eq_in_scope({{"xmlns:r", kR}}, {}, {}, {}));
}

TEST(TextEquality, ParagraphPropertiesSourceBindings) {
  const TextElementScope scope = scope_from_bindings(kTextEqSlide);
  auto read = [&](const std::string& xml) {
    auto p = read_paragraph_properties(xml, scope);
    EXPECT_TRUE(p) << xml << (p ? "" : to_string(p.error()));
    return p ? *p : TextParagraphProperties{};
  };
  TextParagraphProperties made;
  made.algn = TextAlignment::kCenter;
  // Read where a is bound, from tags that do not declare a: needs nothing.
  EXPECT_TRUE(paragraph_properties_eq(made, read("<a:pPr algn=\"ctr\"/>")));
  // The first tag declares a itself, which the reading scope binds: the
  // source needs that binding, so the two differ.
  EXPECT_FALSE(paragraph_properties_eq(made, read("<a:pPr algn=\"ctr\"" + kTextEqDeclA + "/>")));
  TextParagraphProperties broken = made;
  // The kept source is cut off inside its start tag. Even comparing the object with itself gives
  // false, so a shortcut that returns true for the same address would break this rule.
  broken.source_xml = KeptBytes(std::string("<a:pPr"));
  EXPECT_FALSE(paragraph_properties_eq(broken, broken));
}

TEST(TextEquality, RunPropertiesHighlightSourceCounts) {
  const TextElementScope scope = scope_from_bindings(kTextEqSlide);
  auto a = read_default_run_properties(
      "<a:rPr><a:highlight><a:srgbClr val=\"FFFF00\"/></a:highlight></a:rPr>", scope);
  auto b = read_default_run_properties(
      "<a:rPr><a:highlight><!--k--><a:srgbClr val=\"FFFF00\"/></a:highlight></a:rPr>", scope);
  ASSERT_TRUE(a && b);
  // The comment inside a:highlight does not alter the colour that was read, so the highlight
  // values match. The properties still differ, because the text of the highlight element counts as
  // well.
  EXPECT_EQ(a->highlight, b->highlight);
  EXPECT_FALSE(character_properties_eq(*a, *b));
  // Setting a value to what it already was is no change; absent to false is.
  auto c = *a;
  // The element has no b attribute, so a->b is absent and this assignment leaves c equal to a.
  // Storing false afterwards gives b a value, which is a change.
  c.b = a->b;
  EXPECT_TRUE(character_properties_eq(*a, c));
  c.b = false;
  EXPECT_FALSE(character_properties_eq(*a, c));
}

TEST(TextEquality, ListStyleContainerDeclarations) {
  const TextElementScope scope = scope_from_bindings(kTextEqSlide);
  auto style = [&](const std::string& xml) { return *read_list_style(xml, scope); };
  // A declaration of a on the list style itself counts as a difference, unlike the same
  // declaration on a:p in the table of bodies. The standard r declaration on the same element does
  // not count.
  EXPECT_FALSE(list_style_eq(style("<a:lstStyle/>"), style("<a:lstStyle" + kTextEqDeclA + "/>")));
  EXPECT_TRUE(list_style_eq(style("<a:lstStyle/>"),
                            style("<a:lstStyle xmlns:r=\"" + kR + "\"/>")));
}

}  // namespace
}  // namespace quarn::dml
