/*
 * Reads DrawingML effect lists from XML text and compares what comes out with fixed expectations.
 * The round trip rows go through read, write and a second read, checking the written bytes and
 * then the records. The error rows stop at the first read and compare the formatted message. One
 * plain test calls the helpers for tags, slots and alignments directly, and the last table asks
 * whether a fragment holds an effectDag once its prefix is resolved. The rows share no state, so a
 * new form or message needs just a new row.
 */
#include "dml/effect.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

// A failed write is recorded with a non-fatal check, so the function still returns what reached
// the string and the caller's comparison runs as well. The error is formatted only on failure,
// since the streamed part of a passing check is not evaluated.
std::string effect_write(const EffectList& list) {
  std::string out;
  xml::Writer w(out);
  auto ok = write_effect_list(w, list);
  EXPECT_TRUE(ok) << fmt_effect_error(ok.error());
  return out;
}

// The name becomes the last part of the test's name, so it has to be unique in the table and made
// of letters, digits and underscores.
struct EffectRoundTripCase {
  const char* name;
  const char* in;
  const char* out;  // nullptr: same as in
};

class EffectRoundTrip : public ::testing::TestWithParam<EffectRoundTripCase> {};

// Written text may differ from the input, but reading it again has to give equal records. In
// reflectionBeforeShadow the shadow comes last in the input and first in the output, so the list
// compares equal only if the records do not remember the order between slots.
TEST_P(EffectRoundTrip, WritesBackInSlots) {
  auto list = read_effect_list(GetParam().in);
  // An assertion rather than an expectation, because the lines below dereference the list, which
  // is undefined when the read failed.
  ASSERT_TRUE(list) << fmt_effect_error(list.error());
  const std::string out = effect_write(*list);
  EXPECT_EQ(out, GetParam().out ? GetParam().out : GetParam().in);
  auto again = read_effect_list(out);
  ASSERT_TRUE(again) << fmt_effect_error(again.error());
  EXPECT_EQ(*again, *list);
}

// The bounds row holds the last accepted values: blurRad 27273042316900 and dir 21599999 read
// here, and one more of either is refused in the error table. For kx, -5400000 reads while 5400000
// is refused. A bare outerShdw is an error as the first shadow, yet as a second one it is kept as
// text. The extLstOnly row shows that a child which is not a colour still lets the shadow read.
INSTANTIATE_TEST_SUITE_P(
    Effect, EffectRoundTrip,
    ::testing::Values(
        EffectRoundTripCase{"emptyWithAttributes", "<a:effectLst foo=\"1\" xmlns:x=\"urn:x\"/>", nullptr},
        EffectRoundTripCase{"order",
                  "<a:effectLst><a:glow rad=\"1\"/><a:outerShdw blurRad=\"40000\" dist=\"23000\" "
                  "dir=\"5400000\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha "
                  "val=\"35000\"/></a:srgbClr></a:outerShdw><a:reflection/></a:effectLst>",
                  nullptr},
        EffectRoundTripCase{"reflectionBeforeShadow",
                  "<a:effectLst><a:reflection/><a:x/><a:outerShdw><a:prstClr val=\"black\"/>"
                  "</a:outerShdw></a:effectLst>",
                  "<a:effectLst><a:outerShdw><a:prstClr val=\"black\"/></a:outerShdw>"
                  "<a:reflection/><a:x/></a:effectLst>"},
        EffectRoundTripCase{"secondShadowIsAToken",
                  "<a:effectLst><a:outerShdw><a:prstClr val=\"black\"/></a:outerShdw>"
                  "<a:outerShdw/></a:effectLst>",
                  nullptr},
        EffectRoundTripCase{"unmodelledColour",
                  "<a:effectLst><a:outerShdw><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:outerShdw>"
                  "</a:effectLst>",
                  nullptr},
        EffectRoundTripCase{"secondColour",
                  "<a:effectLst><a:outerShdw><a:srgbClr val=\"000000\"/><a:schemeClr "
                  "val=\"tx1\"/></a:outerShdw></a:effectLst>",
                  nullptr},
        EffectRoundTripCase{"extLstOnly", "<a:effectLst><a:outerShdw><a:extLst/></a:outerShdw></a:effectLst>",
                  nullptr},
        // Unmodelled attributes of the shadow stay.
        EffectRoundTripCase{"shadowKeepsAttributes",
                  "<a:effectLst><a:outerShdw foo=\"bar\" algn=\"ctr\" rotWithShape=\"true\" "
                  "x:y=\"z\" xmlns:x=\"urn:x\"><a:prstClr val=\"black\"/></a:outerShdw>"
                  "</a:effectLst>",
                  "<a:effectLst><a:outerShdw algn=\"ctr\" rotWithShape=\"1\" foo=\"bar\" "
                  "x:y=\"z\" xmlns:x=\"urn:x\"><a:prstClr val=\"black\"/></a:outerShdw>"
                  "</a:effectLst>"},
        EffectRoundTripCase{"bounds",
                  "<a:effectLst><a:outerShdw blurRad=\"27273042316900\" dir=\"21599999\" "
                  "kx=\"-5400000\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>",
                  nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// The text is the whole message, not a part of it, so rewording a format string means changing the
// rows that show it.
struct EffectErrorCase {
  const char* in;
  const char* text;
};

class EffectErrors : public ::testing::TestWithParam<EffectErrorCase> {};

// The read has to fail before error() may be called, hence the assertion first.
TEST_P(EffectErrors, Text) {
  auto list = read_effect_list(GetParam().in);
  ASSERT_FALSE(list);
  EXPECT_EQ(fmt_effect_error(list.error()), GetParam().text);
}

// When several elements are open at the end of the input, the message names the innermost: with
// both effectLst and outerShdw open it is a:outerShdw. A self-closed shadow and one with an empty
// body give the same message. Refused values are repeated as they were written, such as 1.5 for
// sx.
INSTANTIATE_TEST_SUITE_P(
    Effect, EffectErrors,
    ::testing::Values(
        EffectErrorCase{"<!-- -->", "missing required element: DrawingML effect list"},
        EffectErrorCase{"<a:effectDag/>", "unexpected DrawingML effect element: a:effectDag"},
        EffectErrorCase{"<a:effectLst>", "missing required element: closing a:effectLst"},
        EffectErrorCase{"<a:effectLst><a:outerShdw>", "missing required element: closing a:outerShdw"},
        EffectErrorCase{"<a:effectLst><a:outerShdw/></a:effectLst>",
                  "DrawingML outerShdw requires a colour child"},
        EffectErrorCase{"<a:effectLst><a:outerShdw></a:outerShdw></a:effectLst>",
                  "DrawingML outerShdw requires a colour child"},
        EffectErrorCase{"<a:effectLst><a:outerShdw dir=\"21600000\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>",
                  "DrawingML outerShdw has invalid @dir: 21600000"},
        EffectErrorCase{"<a:effectLst><a:outerShdw blurRad=\"-1\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>",
                  "DrawingML outerShdw has invalid @blurRad: -1"},
        EffectErrorCase{"<a:effectLst><a:outerShdw blurRad=\"27273042316901\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>",
                  "DrawingML outerShdw has invalid @blurRad: 27273042316901"},
        EffectErrorCase{"<a:effectLst><a:outerShdw kx=\"5400000\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>",
                  "DrawingML outerShdw has invalid @kx: 5400000"},
        EffectErrorCase{"<a:effectLst><a:outerShdw algn=\"center\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>",
                  "DrawingML outerShdw has invalid @algn: center"},
        EffectErrorCase{"<a:effectLst><a:outerShdw sx=\"1.5\"><a:prstClr val=\"black\"/></a:outerShdw></a:effectLst>",
                  "DrawingML outerShdw has invalid @sx: 1.5"},
        EffectErrorCase{"<a:effectLst><a:outerShdw><a:srgbClr val=\"red\"/></a:outerShdw></a:effectLst>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: red"}));

// The tag helper takes raw tag text and goes by the local name: x:scrgbClr counts although nothing
// binds x. A blank right after the opening bracket means there is no name to match.
TEST(Effect, Queries) {
  EXPECT_TRUE(is_color_element_tag("<x:scrgbClr r=\"0\"/>"));
  EXPECT_TRUE(is_color_element_tag("<a:srgbClr/>"));
  EXPECT_TRUE(is_color_element_tag("<hslClr>"));
  EXPECT_FALSE(is_color_element_tag("<a:extLst/>"));
  EXPECT_FALSE(is_color_element_tag("< a:srgbClr/>"));
  // The colour is the second token, so a search that looked at the first alone would miss it.
  const OpaqueTokens tokens = {{"<a:ext/>", 0}, {"<a:hslClr/>", 1}};
  EXPECT_TRUE(opaque_tokens_contain_color(tokens));
  // Slots are found from a prefixed name as well as from a bare one.
  EXPECT_EQ(effect_slot("a:softEdge"), 1);
  EXPECT_EQ(effect_slot("glow"), 0);
  EXPECT_EQ(parse_rect_alignment("br"), RectAlignment::kBr);
  // Alignment names are case-sensitive, and an unknown one gives nullopt rather than a default.
  EXPECT_EQ(parse_rect_alignment("BR"), std::nullopt);
}

// The bindings are the prefixes in scope around the fragment; an empty set means the fragment has
// to resolve its prefix by itself.
struct DagCase {
  const char* fragment;
  NamespaceBindings bindings;
  bool expected;
};

class EffectDag : public ::testing::TestWithParam<DagCase> {};

// With no declaration at all, the prefix a still counts as DrawingML, while q and the empty prefix
// do not. Binding a to urn:x, on the element or around it, takes that default away.
TEST_P(EffectDag, Detects) {
  EXPECT_EQ(fragment_has_effect_dag(GetParam().fragment, GetParam().bindings),
            GetParam().expected);
}

// Rows that bind q or the empty prefix to this namespace turn a negative answer into a positive
// one for the same fragment.
const std::string kEffectMain = "http://schemas.openxmlformats.org/drawingml/2006/main";

INSTANTIATE_TEST_SUITE_P(
    Effect, EffectDag,
    ::testing::Values(
        DagCase{"<a:effectDag/>", {}, true},
        DagCase{"<d:effectDag xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>",
                {}, true},
        DagCase{"<effectDag/>", {}, false},
        DagCase{"<q:effectDag/>", {}, false},
        DagCase{"<a:effectDag xmlns:a=\"urn:x\"/>", {}, false},
        // The scope where the element stands resolves what the fragment
        // does not declare.
        DagCase{"<q:effectDag/>", {{"q", kEffectMain}}, true},
        DagCase{"<effectDag/>", {{"", kEffectMain}}, true},
        DagCase{"<a:effectDag/>", {{"a", "urn:x"}}, false}));

}  // namespace
}  // namespace quarn::dml
