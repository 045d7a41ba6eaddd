/*
 * Checks a style reference reader and its writer against tables of literal XML. Each row of the
 * first table is read, written and read again, so both the bytes and the record have to survive
 * the trip. Each row of the second has to be refused, with its message matched in full.
 */
#include "dml/style_reference.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

// The pointers refer to string literals, which live for the whole run, so the copies of a row that
// gtest keeps stay valid.
struct StyleReferenceRoundTripCase {
  const char* name;
  const char* in;
  const char* out;  // nullptr: same as in
};

class StyleReferenceRoundTrip : public ::testing::TestWithParam<StyleReferenceRoundTripCase> {};

TEST_P(StyleReferenceRoundTrip, WritesBack) {
  auto ref = read_style_matrix_reference(GetParam().in);
  // Stops the test here on a fault, since the lines below dereference the result.
  ASSERT_TRUE(ref) << fmt_style_reference_error(ref.error());
  std::string out;
  xml::Writer w(out);
  ASSERT_TRUE(write_style_matrix_reference(w, *ref));
  EXPECT_EQ(out, GetParam().out ? GetParam().out : GetParam().in);
  // Reads the written bytes, not the input, so rows whose text changes are held to the same
  // record: "+2" under p:lnRef is written as "2" under a:lnRef, and both must compare equal.
  auto again = read_style_matrix_reference(out);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *ref);
}

// The lambda makes each row's name part of the test's name, so names must be unique and hold only
// letters, digits or underscores. 4294967295 is the largest idx that fits 32 unsigned bits.
INSTANTIATE_TEST_SUITE_P(
    StyleReference, StyleReferenceRoundTrip,
    ::testing::Values(
        StyleReferenceRoundTripCase{"emptyFill", "<a:fillRef idx=\"0\"/>", nullptr},
        StyleReferenceRoundTripCase{"plusSign", "<p:lnRef idx=\"+2\"/>", "<a:lnRef idx=\"2\"/>"},
        StyleReferenceRoundTripCase{"leadingZeros", "<a:effectRef idx=\"007\"></a:effectRef>", "<a:effectRef idx=\"7\"/>"},
        StyleReferenceRoundTripCase{"largest", "<a:lnRef idx=\"4294967295\"/>", nullptr},
        StyleReferenceRoundTripCase{"fontWithColour",
                  "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef>", nullptr},
        StyleReferenceRoundTripCase{"twoColours",
                  "<a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/><a:srgbClr val=\"000000\"/>"
                  "</a:lnRef>",
                  nullptr},
        StyleReferenceRoundTripCase{"unmodelledColourHoldsThePlace",
                  "<a:lnRef idx=\"1\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/><a:srgbClr "
                  "val=\"000000\"/></a:lnRef>",
                  nullptr},
        StyleReferenceRoundTripCase{"tokensAround",
                  "<a:fillRef idx=\"3\"><a:x/><a:schemeClr val=\"accent1\"/><a:y/></a:fillRef>",
                  nullptr},
        StyleReferenceRoundTripCase{"otherAttributeAndCommentDropped",
                  "<a:fillRef idx=\"1\" foo=\"x\"><!-- c --></a:fillRef>", "<a:fillRef idx=\"1\"/>"}),
    [](const auto& p) { return std::string(p.param.name); });

struct StyleReferenceErrorCase {
  const char* in;
  const char* text;
};

class StyleReferenceErrors : public ::testing::TestWithParam<StyleReferenceErrorCase> {};

// The whole message is compared, so a change of wording or spacing in it fails the row.
TEST_P(StyleReferenceErrors, Text) {
  auto ref = read_style_matrix_reference(GetParam().in);
  ASSERT_FALSE(ref);
  EXPECT_EQ(fmt_style_reference_error(ref.error()), GetParam().text);
}

// No name generator is given, so gtest numbers these rows from 0, and a row put in the middle
// renumbers those after it. The value is quoted raw: " 1" leaves two spaces after the colon, and
// an empty idx ends the text with one. 4294967296 is one past the largest idx read above, and a
// lone "+" is refused although "+2" reads.
INSTANTIATE_TEST_SUITE_P(
    StyleReference, StyleReferenceErrors,
    ::testing::Values(
        StyleReferenceErrorCase{" ", "missing required element: DrawingML style reference"},
        StyleReferenceErrorCase{"<a:srgbClr val=\"000000\"/>",
                  "unexpected DrawingML style-reference element: a:srgbClr"},
        StyleReferenceErrorCase{"<a:lnRef/>", "DrawingML lnRef requires @idx"},
        StyleReferenceErrorCase{"<a:lnRef idx=\"4294967296\"/>", "DrawingML lnRef has invalid @idx: 4294967296"},
        StyleReferenceErrorCase{"<a:lnRef idx=\"-1\"/>", "DrawingML lnRef has invalid @idx: -1"},
        StyleReferenceErrorCase{"<a:lnRef idx=\"\"/>", "DrawingML lnRef has invalid @idx: "},
        StyleReferenceErrorCase{"<a:lnRef idx=\"+\"/>", "DrawingML lnRef has invalid @idx: +"},
        StyleReferenceErrorCase{"<a:lnRef idx=\" 1\"/>", "DrawingML lnRef has invalid @idx:  1"},
        StyleReferenceErrorCase{"<a:fontRef idx=\"Major\"/>", "DrawingML fontRef has invalid @idx: Major"},
        StyleReferenceErrorCase{"<a:fillRef idx=\"1\"><a:srgbClr val=\"x\"/></a:fillRef>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: x"},
        StyleReferenceErrorCase{"<a:fillRef idx=\"1\"><a:srgbClr val=\"000000\" xmlns:a=\"urn:x\"/></a:fillRef>",
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        StyleReferenceErrorCase{"<a:effectRef idx=\"1\">",
                  "missing required element: closing DrawingML effectRef"}));

}  // namespace
}  // namespace quarn::dml
