#include "dml/style_reference.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

struct RoundTrip {
  const char* name;
  const char* in;
  const char* out;  // nullptr: same as in
};

class StyleReferenceRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(StyleReferenceRoundTrip, WritesBack) {
  auto ref = read_style_matrix_reference(GetParam().in);
  ASSERT_TRUE(ref) << fmt_style_reference_error(ref.error());
  std::string out;
  xml::Writer w(out);
  ASSERT_TRUE(write_style_matrix_reference(w, *ref));
  EXPECT_EQ(out, GetParam().out ? GetParam().out : GetParam().in);
  auto again = read_style_matrix_reference(out);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *ref);
}

INSTANTIATE_TEST_SUITE_P(
    StyleReference, StyleReferenceRoundTrip,
    ::testing::Values(
        RoundTrip{"emptyFill", "<a:fillRef idx=\"0\"/>", nullptr},
        RoundTrip{"plusSign", "<p:lnRef idx=\"+2\"/>", "<a:lnRef idx=\"2\"/>"},
        RoundTrip{"leadingZeros", "<a:effectRef idx=\"007\"></a:effectRef>", "<a:effectRef idx=\"7\"/>"},
        RoundTrip{"largest", "<a:lnRef idx=\"4294967295\"/>", nullptr},
        RoundTrip{"fontWithColour",
                  "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef>", nullptr},
        RoundTrip{"twoColours",
                  "<a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/><a:srgbClr val=\"000000\"/>"
                  "</a:lnRef>",
                  nullptr},
        RoundTrip{"unmodelledColourHoldsThePlace",
                  "<a:lnRef idx=\"1\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/><a:srgbClr "
                  "val=\"000000\"/></a:lnRef>",
                  nullptr},
        RoundTrip{"tokensAround",
                  "<a:fillRef idx=\"3\"><a:x/><a:schemeClr val=\"accent1\"/><a:y/></a:fillRef>",
                  nullptr},
        RoundTrip{"otherAttributeAndCommentDropped",
                  "<a:fillRef idx=\"1\" foo=\"x\"><!-- c --></a:fillRef>", "<a:fillRef idx=\"1\"/>"}),
    [](const auto& p) { return std::string(p.param.name); });

struct ErrorCase {
  const char* in;
  const char* text;
};

class StyleReferenceErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(StyleReferenceErrors, Text) {
  auto ref = read_style_matrix_reference(GetParam().in);
  ASSERT_FALSE(ref);
  EXPECT_EQ(fmt_style_reference_error(ref.error()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    StyleReference, StyleReferenceErrors,
    ::testing::Values(
        ErrorCase{" ", "missing required element: DrawingML style reference"},
        ErrorCase{"<a:srgbClr val=\"000000\"/>",
                  "unexpected DrawingML style-reference element: a:srgbClr"},
        ErrorCase{"<a:lnRef/>", "DrawingML lnRef requires @idx"},
        ErrorCase{"<a:lnRef idx=\"4294967296\"/>", "DrawingML lnRef has invalid @idx: 4294967296"},
        ErrorCase{"<a:lnRef idx=\"-1\"/>", "DrawingML lnRef has invalid @idx: -1"},
        ErrorCase{"<a:lnRef idx=\"\"/>", "DrawingML lnRef has invalid @idx: "},
        ErrorCase{"<a:lnRef idx=\"+\"/>", "DrawingML lnRef has invalid @idx: +"},
        ErrorCase{"<a:lnRef idx=\" 1\"/>", "DrawingML lnRef has invalid @idx:  1"},
        ErrorCase{"<a:fontRef idx=\"Major\"/>", "DrawingML fontRef has invalid @idx: Major"},
        ErrorCase{"<a:fillRef idx=\"1\"><a:srgbClr val=\"x\"/></a:fillRef>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: x"},
        ErrorCase{"<a:fillRef idx=\"1\"><a:srgbClr val=\"000000\" xmlns:a=\"urn:x\"/></a:fillRef>",
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        ErrorCase{"<a:effectRef idx=\"1\">",
                  "missing required element: closing DrawingML effectRef"}));

}  // namespace
}  // namespace quarn::dml
